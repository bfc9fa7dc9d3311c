#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// JUCE is initialised once for the whole run, as a host does before it loads a plug-in.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
