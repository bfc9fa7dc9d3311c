/*
 * Checks the fixed answers the processor gives a host: its name, MIDI flags, latency, buses and
 * layouts, tail length, programs and editor creation. Each test builds a fresh processor and
 * queries it without calling prepareToPlay first.
 */
#include "ProcessorTestHelpers.h"
#include "PluginEditor.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

// No MIDI in or out, zero latency, no bypass parameter of its own and float-only processing.
TEST (ProcessorShell, AnswersTheHostsFixedQuestions)
{
    AudioPluginAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "OrvaneReverb");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());

    // ASSERT rather than EXPECT so the getBus (…, 0) calls below never dereference a missing bus.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    // Both buses start out stereo.
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    // The bus count is fixed: none can be added and none removed.
    EXPECT_FALSE (processor.canAddBus (true));
    EXPECT_FALSE (processor.canRemoveBus (false));
}

// The reported tail stays at 10 s for every combination of freeze and room size tried, freeze on
// included.
TEST (ProcessorShell, TailIsTenSecondsWhateverTheParameters)
{
    AudioPluginAudioProcessor processor;

    for (const auto freeze : { 0.0f, 1.0f })
        for (const auto roomSize : { 0.0f, 0.5f, 1.0f })
        {
            setPlainValue (processor, ParamIds::freeze, freeze);
            setPlainValue (processor, ParamIds::roomSize, roomSize);
            EXPECT_EQ (processor.getTailLengthSeconds(), 10.0);
        }
}

TEST (ProcessorShell, HasOneProgramNamedUntitledThatCannotChange)
{
    AudioPluginAudioProcessor processor;

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // Out-of-range indices such as -1, 3 and 5 are ignored by setCurrentProgram, and
    // getProgramName answers "Untitled" for any of them.
    for (const auto index : { -1, 0, 3, 5 })
    {
        processor.setCurrentProgram (index);
        EXPECT_EQ (processor.getCurrentProgram(), 0);
        EXPECT_EQ (processor.getProgramName (index), "Untitled");
    }

    // Renaming is ignored, so the single program keeps its name.
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getProgramName (0), "Untitled");
}

// A layout is accepted only when input and output are both mono or both stereo. Disabled, surround
// and discrete layouts are refused even when input and output match.
TEST (ProcessorShell, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;

    const struct
    {
        const char* description;
        Set input, output;
        bool accepted;
    } cases[] = {
        { "stereo -> stereo", Set::stereo(), Set::stereo(), true },
        { "mono -> mono", Set::mono(), Set::mono(), true },
        { "mono -> stereo", Set::mono(), Set::stereo(), false },
        { "stereo -> mono", Set::stereo(), Set::mono(), false },
        { "disabled -> stereo", Set::disabled(), Set::stereo(), false },
        { "disabled -> disabled", Set::disabled(), Set::disabled(), false },
        { "5.1 -> 5.1", Set::create5point1(), Set::create5point1(), false },
        { "2 discrete -> 2 discrete", Set::discreteChannels (2), Set::discreteChannels (2), false },
    };

    AudioPluginAudioProcessor processor;

    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (layoutWith (c.input, c.output)), c.accepted) << c.description;

    // A refused layout leaves the previous one in place.
    EXPECT_FALSE (processor.setBusesLayout (layoutWith (Set::mono(), Set::stereo())));
    // After the refused mono-to-stereo request the input is still the default stereo pair; a
    // mono-to-mono request then succeeds and leaves one output channel.
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_TRUE (processor.setBusesLayout (layoutWith (Set::mono(), Set::mono())));
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 1);
}

TEST (ProcessorShell, CreatesAnEditorOwnedByTheCaller)
{
    AudioPluginAudioProcessor processor;
    // createEditor returns a new editor owned by the caller; OwnedEditor holds it for the rest of
    // the test.
    const OwnedEditor editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);
    // The editor must point back at the processor that created it.
    EXPECT_EQ (editor->getAudioProcessor(), &processor);
}
