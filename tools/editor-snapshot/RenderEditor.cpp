// render-editor: draws the editor of a fresh plug-in instance into a PNG file, as a user sees it
// just after opening the window. Usage: render-editor OUTPUT.png

#include "PluginEditor.h"

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: render-editor OUTPUT.png" << std::endl;
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    AudioPluginAudioProcessor processor;
    auto editor = openEditor (processor);

    // The readouts fill in on the first refresh, 33 ms after the window opens.
    if (auto* pluginEditor = dynamic_cast<AudioPluginAudioProcessorEditor*> (editor.get()))
        pluginEditor->timerCallback();

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    editor.reset();

    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1]));
    output.deleteFile();
    juce::FileOutputStream stream (output);

    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
    {
        std::cerr << "render-editor: cannot write " << output.getFullPathName() << std::endl;
        return 1;
    }

    std::cout << output.getFullPathName() << std::endl;
    return 0;
}
