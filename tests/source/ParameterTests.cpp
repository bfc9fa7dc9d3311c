/*
 * Checks the processor's parameter layout against a fixed table, then probes how parameters
 * convert between normalised, plain and text values. The first test walks getParameters() by index
 * and compares each entry's ID, name, label, version hint, type, range and default with
 * expectedParameters. The other tests set values through setValueNotifyingHost and read them back
 * as plain values with plainValue. Each test builds its own processor, and the text-entry test
 * builds one per case so that no earlier case's value carries over.
 */
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

namespace
{
    // One row of the expected layout. defaultValue is in plain units and is compared for every
    // row. The range fields are compared only for rows whose isSwitch is false.
    struct ExpectedParameter
    {
        const char* id;
        const char* name;
        bool isSwitch;
        // These map onto NormalisableRange start, end, interval and skew, and are compared with
        // exact float equality.
        float minimum, maximum, step, skew, defaultValue;
        const char* label;
    };

    // Index order is the host's parameter order and the order saved automation refers to.
    const ExpectedParameter expectedParameters[] = {
        { "pre_delay", "Pre-Delay", false, 0.0f, 150.0f, 0.1f, 0.4f, 0.0f, "ms" },
        { "room_size", "Room Size", false, 0.0f, 1.0f, 0.01f, 1.0f, 0.5f, "" },
        { "damping", "Damping", false, 0.0f, 1.0f, 0.01f, 1.0f, 0.5f, "" },
        { "width", "Width", false, 0.0f, 1.0f, 0.01f, 1.0f, 0.8f, "" },
        { "mix", "Mix", false, 0.0f, 1.0f, 0.01f, 1.0f, 0.3f, "" },
        { "freeze", "Freeze", true, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "" },
        { "active", "Active", true, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, "" },
        { "mono", "Mono", true, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "" },
    };
} // namespace

TEST (Parameters, LayoutMatchesTheTableInIndexOrder)
{
    AudioPluginAudioProcessor processor;
    const auto& params = processor.getParameters();
    // The size is asserted first so the indexed loop below cannot read past the end of the table.
    ASSERT_EQ (params.size(), (int) std::size (expectedParameters));

    for (int index = 0; index < params.size(); ++index)
    {
        const auto& expected = expectedParameters[index];
        // Tags every failure in this iteration with the parameter's id.
        SCOPED_TRACE (expected.id);

        // ASSERT_NE ends the test on a non-ranged parameter instead of dereferencing null below.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[index]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), expected.id);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        // A maximum length of 100 leaves every name in the table untruncated.
        EXPECT_EQ (ranged->getName (100), expected.name);
        EXPECT_EQ (ranged->getLabel(), expected.label);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);

        // Switches are only checked for being AudioParameterBool; their range fields in the table
        // are not compared.
        if (expected.isSwitch)
        {
            EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (ranged), nullptr);
        }
        else
        {
            auto* floatParam = dynamic_cast<juce::AudioParameterFloat*> (ranged);
            ASSERT_NE (floatParam, nullptr);
            const auto& range = floatParam->getNormalisableRange();
            EXPECT_EQ (range.start, expected.minimum);
            EXPECT_EQ (range.end, expected.maximum);
            EXPECT_EQ (range.interval, expected.step);
            EXPECT_EQ (range.skew, expected.skew);
            EXPECT_FALSE (range.symmetricSkew);
        }

        // The default is checked twice: the parameter's normalised default mapped back to plain,
        // and the live plain value of a freshly built processor.
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), expected.defaultValue);
        EXPECT_FLOAT_EQ (plainValue (processor, expected.id), expected.defaultValue);
        // getRawParameterValue returns null for an id the state does not know.
        EXPECT_NE (processor.parameters.getRawParameterValue (expected.id), nullptr);
    }
}

// The saved tree orders children by id in code-point order, not in the host's index order. For
// example, "pre_delay" comes before "room_size" because 'p' sorts before 'r'.
TEST (Parameters, FreshStateTreeListsParametersInCodePointOrder)
{
    AudioPluginAudioProcessor processor;
    const auto state = processor.parameters.copyState();
    EXPECT_EQ (state.getType().toString(), "Parameters");

    const juce::StringArray expectedOrder { "active", "damping",   "freeze",    "mix",
                                            "mono",   "pre_delay", "room_size", "width" };
    ASSERT_EQ (state.getNumChildren(), expectedOrder.size());

    for (int i = 0; i < state.getNumChildren(); ++i)
    {
        const auto child = state.getChild (i);
        EXPECT_EQ (child.getType().toString(), "PARAM");
        // Each PARAM child must list its properties as id first, then value.
        EXPECT_EQ (child.getPropertyName (0).toString(), "id");
        EXPECT_EQ (child.getPropertyName (1).toString(), "value");
        EXPECT_EQ (child["id"].toString(), expectedOrder[i]);
    }
}

// With range 0 to 150 and skew 0.4, plain = 150 * n^(1/0.4). At n = 0.5 this gives 150 * 0.1768 =
// 26.52, which snaps to the 0.1 step as 26.5, so the lower half of the control covers only the
// first 26.5 ms.
TEST (Parameters, PreDelaySkewGivesShortDelaysHalfTheTravel)
{
    const struct
    {
        float normalised, expectedMs;
    } cases[] = { { 0.0f, 0.0f }, { 0.5f, 26.5f }, { 1.0f, 150.0f } };

    AudioPluginAudioProcessor processor;
    auto& preDelay = parameter (processor, ParamIds::preDelay);

    for (const auto& c : cases)
    {
        preDelay.setValueNotifyingHost (c.normalised);
        EXPECT_FLOAT_EQ (plainValue (processor, ParamIds::preDelay), c.expectedMs) << "normalised " << c.normalised;
    }
}

// Out-of-range text clamps to the ends (200 becomes 150, -3 becomes 0, 2 becomes 1). In-range text
// snaps to the nearest step (0.333 becomes 0.33, 0.077 becomes 0.08). Text with no number lands on
// 0.
TEST (Parameters, TextEntryIsClampedAndSnappedToTheStep)
{
    const struct
    {
        const char* id;
        const char* text;
        float expectedPlain;
    } cases[] = {
        { "pre_delay", "200", 150.0f },     { "pre_delay", "-3", 0.0f },    { "pre_delay", "0.05", 0.1f },
        { "pre_delay", "no number", 0.0f }, { "pre_delay", "37.5", 37.5f }, { "mix", "0.333", 0.33f },
        { "room_size", "2", 1.0f },         { "width", "0.077", 0.08f },
    };

    for (const auto& c : cases)
    {
        // A new processor per case, so a failed case cannot leave a value behind for the next.
        AudioPluginAudioProcessor processor;
        auto& param = parameter (processor, c.id);
        param.setValueNotifyingHost (param.getValueForText (c.text));
        // The 1e-5 tolerance absorbs float rounding left over from step snapping.
        EXPECT_NEAR (plainValue (processor, c.id), c.expectedPlain, 1.0e-5f) << c.id << " <- \"" << c.text << "\"";
    }
}

// The number of decimals follows the step (0.1 gives one, 0.01 gives two), no "ms" unit is
// appended, and switches read On or Off.
TEST (Parameters, DefaultTextsCarryTheStepsDecimalsWithoutUnit)
{
    const struct
    {
        const char* id;
        float plain;
        const char* expectedText;
    } cases[] = {
        { "pre_delay", 26.5f, "26.5" }, { "pre_delay", 0.0f, "0.0" },  { "pre_delay", 150.0f, "150.0" },
        { "mix", 0.3f, "0.30" },        { "room_size", 0.5f, "0.50" }, { "width", 1.0f, "1.00" },
        { "freeze", 1.0f, "On" },       { "active", 0.0f, "Off" },
    };

    AudioPluginAudioProcessor processor;

    for (const auto& c : cases)
    {
        auto& param = parameter (processor, c.id);
        EXPECT_EQ (param.getText (param.convertTo0to1 (c.plain), 1024), c.expectedText) << c.id;
    }
}

// On, yes and true in any case switch on, off, no and false switch off, a non-zero number counts
// as on, and unrecognised text counts as off.
TEST (Parameters, SwitchesReadTextAndThresholdsAsHostsExpect)
{
    const struct
    {
        const char* text;
        bool expectedOn;
    } textCases[] = { { "on", true },     { "YES", true }, { "True", true }, { "off", false },   { "No", false },
                      { "false", false }, { "7", true },   { "0", false },   { "banana", false } };

    AudioPluginAudioProcessor processor;
    auto& mono = parameter (processor, ParamIds::mono);

    for (const auto& c : textCases)
    {
        mono.setValueNotifyingHost (mono.getValueForText (c.text));
        EXPECT_EQ (plainValue (processor, ParamIds::mono), c.expectedOn ? 1.0f : 0.0f) << "\"" << c.text << "\"";
    }

    // The stored plain value of a switch is only ever exactly 0 or 1.
    const struct
    {
        float normalised, expectedPlain;
    } thresholdCases[] = { { 0.499f, 0.0f }, { 0.5f, 1.0f }, { 0.01f, 0.0f }, { 0.93f, 1.0f } };

    for (const auto& c : thresholdCases)
    {
        mono.setValueNotifyingHost (c.normalised);
        // A normalised value of 0.5 or more stores 1 and anything below stores 0, so 0.499 is off
        // and 0.5 is on.
        EXPECT_EQ (plainValue (processor, ParamIds::mono), c.expectedPlain) << "normalised " << c.normalised;
    }
}
