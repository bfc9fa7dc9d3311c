#include "ProcessorTestHelpers.h"
#include "SavedStateReader.h"

#include <gtest/gtest.h>

#include <string>

// The reader on its own: what it hands the parameter state, before any parameter changes.
using testing_helpers::setPlainValue;

namespace
{
    juce::MemoryBlock makeBlob (const juce::String& rootElement)
    {
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (rootElement), blob);
        return blob;
    }

    juce::ValueTree read (AudioPluginAudioProcessor& processor, const juce::MemoryBlock& blob)
    {
        return readSavedState (blob.getData(), (int) blob.getSize(), processor.parameters);
    }
} // namespace

TEST (SavedStateReader, MendsTheTreeAndLeavesTheParametersAlone)
{
    AudioPluginAudioProcessor processor;
    setPlainValue (processor, ParamIds::mix, 0.75f);
    setPlainValue (processor, ParamIds::width, 0.25f);

    const auto tree = read (processor, makeBlob ("<Parameters><PARAM id=\"shimmer\" value=\"nan\"/>"
                                                 "<PARAM id=\"mix\" value=\"-inf\"/>"
                                                 "<PARAM id=\"room_size\" value=\"2\"/></Parameters>"));
    ASSERT_TRUE (tree.isValid());

    // Given nodes first, as they came, except that a non-finite value of a known parameter becomes
    // its current one; an unknown node is not ours to mend. Then one node per missing parameter,
    // in code-point order of the IDs, holding its current value.
    const std::pair<const char*, juce::var> expected[] = {
        { "shimmer", "nan" },      { ParamIds::mix, 0.75 },     { ParamIds::roomSize, "2" },
        { ParamIds::active, 1.0 }, { ParamIds::damping, 0.5 },  { ParamIds::freeze, 0.0 },
        { ParamIds::mono, 0.0 },   { ParamIds::preDelay, 0.0 }, { ParamIds::width, 0.25 },
    };

    ASSERT_EQ (tree.getNumChildren(), (int) std::size (expected));

    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto node = tree.getChild (i);
        SCOPED_TRACE (expected[i].first);
        EXPECT_EQ (node.getType().toString(), "PARAM");
        EXPECT_EQ (node.getProperty ("id").toString(), expected[i].first);

        if (expected[i].second.isString())
            EXPECT_EQ (node.getProperty ("value").toString(), expected[i].second.toString());
        else
            EXPECT_FLOAT_EQ ((float) node.getProperty ("value"), (float) expected[i].second);
    }

    // Reading changes nothing by itself: replacing the state is the caller's step.
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (ParamIds::roomSize)->load(), 0.5f);
}

TEST (SavedStateReader, RefusedBlobsGiveNoTree)
{
    AudioPluginAudioProcessor processor;
    const auto valid = makeBlob ("<Parameters/>");
    ASSERT_TRUE (read (processor, valid).isValid());

    EXPECT_FALSE (readSavedState (nullptr, 0, processor.parameters).isValid());
    EXPECT_FALSE (readSavedState (valid.getData(), 8, processor.parameters).isValid());
    EXPECT_FALSE (read (processor, makeBlob ("<State/>")).isValid());
    EXPECT_FALSE (
        read (processor, makeBlob ("<Parameters><PARAM id=\"mix\" value=\"1e-9999999999\"/></Parameters>")).isValid());
}
