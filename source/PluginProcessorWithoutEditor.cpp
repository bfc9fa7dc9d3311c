#include "PluginProcessor.h"

// Linked instead of the editor library into the binaries that carry only the sound: the LV2
// plug-in binary (its editor is a binary of its own), the render tool and the preset writer. They
// never open a window, so they need neither the editor's code nor the framework's widgets.
juce::AudioProcessorEditor* AudioPluginAudioProcessor::createEditor()
{
    return nullptr;
}

bool AudioPluginAudioProcessor::hasEditor() const
{
    return false;
}
