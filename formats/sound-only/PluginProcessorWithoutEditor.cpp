#include "PluginProcessor.h"

// The processor's "no editor", linked instead of the editor library into the binaries that carry
// only the sound: the LV2 plug-in binary (its editor is a binary of its own), the render tool, the
// preset and Turtle writers and the fuzzers. They never open a window, so they need neither the
// editor's code nor the framework's widgets. It lives outside source/ so that source/ stays one
// program, with the editor's createEditor as the only one there.
juce::AudioProcessorEditor* AudioPluginAudioProcessor::createEditor()
{
    return nullptr;
}

bool AudioPluginAudioProcessor::hasEditor() const
{
    return false;
}
