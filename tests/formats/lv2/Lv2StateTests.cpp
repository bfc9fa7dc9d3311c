#include "Lv2TestHost.h"
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace testing_helpers;

// The state extension as a host uses it: sessions from before the parameters were ports, values a
// restored state holds over the ports, and what is saved again.
namespace
{
    constexpr double kSampleRate = 48000.0;

    // A state blob as the framework's LV2 client saved it: the processor's state, base-64 text.
    std::string legacyStateText (const std::vector<std::pair<const char*, float>>& values)
    {
        AudioPluginAudioProcessor processor;

        for (const auto& [id, value] : values)
            setPlainValue (processor, id, value);

        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return blob.toBase64Encoding().toStdString();
    }

    void putLegacyState (lv2test::Host& host, lv2test::StateStore& store, const std::string& text)
    {
        auto& entry = store.entries[host.map (Lv2State::kLegacyStateKey)];
        entry.value.assign (text.c_str(), text.c_str() + text.size() + 1);
        entry.type = host.map (LV2_ATOM__String);
    }
} // namespace

TEST (Lv2State, ASessionFromTheFrameworkClientKeepsItsValuesUntilTheHostMovesAPort)
{
    lv2test::Host host (kSampleRate, true);
    host.activate();
    host.run (16); // the host's port values (defaults) are in force

    lv2test::StateStore legacy;
    putLegacyState (
        host, legacy,
        legacyStateText ({ { ParamIds::mix, 0.7f }, { ParamIds::roomSize, 0.9f }, { ParamIds::mono, 1.0f } }));
    ASSERT_EQ (host.restore (legacy), LV2_STATE_SUCCESS);

    // The ports still hold the defaults, which the restored values outrank.
    host.run (16);
    EXPECT_FLOAT_EQ (host.plainValue (ParamIds::mix), 0.7f);
    EXPECT_FLOAT_EQ (host.plainValue (ParamIds::roomSize), 0.9f);
    EXPECT_EQ (host.plainValue (ParamIds::mono), 1.0f);

    // Moving one port takes that one over; the others stay held, and saved.
    host.control (ParamIds::mix) = 0.2f;
    host.run (16);
    EXPECT_FLOAT_EQ (host.plainValue (ParamIds::mix), 0.2f);
    EXPECT_FLOAT_EQ (host.plainValue (ParamIds::roomSize), 0.9f);

    lv2test::StateStore saved;
    ASSERT_EQ (host.save (saved), LV2_STATE_SUCCESS);
    EXPECT_EQ (saved.entries.count (host.map ("https://vantorika.audio/plugins/orvanereverb#mix")), 0u);

    // The saved state reopens as it was, ports at their defaults again.
    lv2test::Host reopened (kSampleRate, true);
    reopened.activate();
    reopened.control (ParamIds::mix) = 0.2f;
    ASSERT_EQ (reopened.restore (saved), LV2_STATE_SUCCESS);
    reopened.run (16);

    for (const auto* id : { ParamIds::preDelay, ParamIds::roomSize, ParamIds::damping, ParamIds::width, ParamIds::mix,
                            ParamIds::freeze, ParamIds::active, ParamIds::mono })
        EXPECT_EQ (reopened.plainValue (id), host.plainValue (id)) << id;
}

TEST (Lv2State, ASessionMadeWithPortsSavesNoStateAndDamagedStatesChangeNothing)
{
    lv2test::Host host (kSampleRate, true);
    host.activate();
    host.control (ParamIds::width) = 0.25f;
    host.run (16);

    lv2test::StateStore saved;
    ASSERT_EQ (host.save (saved), LV2_STATE_SUCCESS);
    EXPECT_TRUE (saved.entries.empty());

    // A preset or state with no property of ours leaves the ports in charge.
    EXPECT_EQ (host.restore (saved), LV2_STATE_ERR_NO_PROPERTY);
    host.control (ParamIds::width) = 0.5f;
    host.run (16);
    EXPECT_FLOAT_EQ (host.plainValue (ParamIds::width), 0.5f);

    for (const std::string& damaged :
         { std::string ("not base64 at all!"), std::string ("12.abc"), legacyStateText ({}).substr (0, 20) })
    {
        lv2test::StateStore store;
        putLegacyState (host, store, damaged);
        EXPECT_NE (host.restore (store), LV2_STATE_SUCCESS) << damaged;
        host.run (16);
        EXPECT_FLOAT_EQ (host.plainValue (ParamIds::width), 0.5f) << damaged;
    }

    lv2test::Host withoutMap (kSampleRate, false);
    EXPECT_EQ (withoutMap.save (saved), LV2_STATE_ERR_NO_FEATURE);
    EXPECT_EQ (withoutMap.restore (saved), LV2_STATE_ERR_NO_FEATURE);
}
