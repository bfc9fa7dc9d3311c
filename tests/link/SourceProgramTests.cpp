#include "PluginEditor.h"

#include <gtest/gtest.h>

// Built from every file of source/ at once: the processor there has the editor there, through the
// one definition of createEditor that the program has.
TEST (SourceProgram, TheProcessorOpensTheEditorOfSource)
{
    AudioPluginAudioProcessor processor;
    EXPECT_TRUE (processor.hasEditor());

    const auto editor = openEditor (processor);
    EXPECT_NE (dynamic_cast<AudioPluginAudioProcessorEditor*> (editor.get()), nullptr);
}
