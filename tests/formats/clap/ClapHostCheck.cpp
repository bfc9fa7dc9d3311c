#include "ClapTestHost.h"
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

// Our own CLAP host check: the plug-in driven only through its CLAP entry, as a host drives it,
// and held to the processor itself. With ORVANE_CLAP_BINARY set it checks the built .clap file.
using namespace testing_helpers;

namespace
{
    clap_id clapIdOf (const char* parameterId)
    {
        return clapparams::kClapIds[(std::size_t) parameterIndexOf (parameterId)].clapId;
    }

    // Settings away from every default, for the state and the processing checks.
    struct Setting
    {
        const char* parameterId;
        float plainValue;
    };

    constexpr std::array<Setting, 5> kNonDefaultSettings { {
        { ParamIds::preDelay, 26.5f },
        { ParamIds::roomSize, 0.72f },
        { ParamIds::damping, 0.35f },
        { ParamIds::mix, 0.41f },
        { ParamIds::mono, 1.0f },
    } };

    void applySettings (AudioPluginAudioProcessor& processor)
    {
        for (const auto& setting : kNonDefaultSettings)
            setPlainValue (processor, setting.parameterId, setting.plainValue);
    }

    void queueSettings (claptest::InputEvents& events)
    {
        for (const auto& setting : kNonDefaultSettings)
            events.addParameterValue (0, clapIdOf (setting.parameterId), setting.plainValue);
    }

    juce::AudioBuffer<float> makeNoise (int numSamples, int seed)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> buffer (2, numSamples);
        fillNoise (buffer, random);
        return buffer;
    }

    // The CLAP instance over the whole input in blocks of blockSize, the non-default settings sent
    // as events at the first frame.
    juce::AudioBuffer<float> renderThroughClap (const juce::AudioBuffer<float>& input, double sampleRate, int blockSize)
    {
        claptest::Instance instance;
        EXPECT_TRUE (instance.isReady());
        EXPECT_TRUE (instance.activate (sampleRate, (uint32_t) blockSize));

        auto output = input;
        claptest::InputEvents settings;
        queueSettings (settings);

        for (int start = 0; start < output.getNumSamples(); start += blockSize)
        {
            const auto length = std::min (blockSize, output.getNumSamples() - start);
            EXPECT_EQ (instance.process (output.getWritePointer (0, start), output.getWritePointer (1, start),
                                         (uint32_t) length, start == 0 ? &settings : nullptr),
                       CLAP_PROCESS_CONTINUE);
        }

        instance.deactivate();
        return output;
    }

    juce::AudioBuffer<float> renderThroughProcessor (const juce::AudioBuffer<float>& input, double sampleRate,
                                                     int blockSize)
    {
        // The settings after preparing, as the CLAP gets them with the first block.
        AudioPluginAudioProcessor processor;
        prepare (processor, sampleRate, blockSize, 2);
        applySettings (processor);

        auto output = input;

        for (int start = 0; start < output.getNumSamples(); start += blockSize)
        {
            const auto length = std::min (blockSize, output.getNumSamples() - start);
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, length);
            process (processor, view);
        }

        return output;
    }
} // namespace

//==============================================================================
TEST (ClapHostCheck, TheEntryOffersOnePluginWithItsDescriptorAndFeatures)
{
    const auto* pluginFactory = claptest::factory();
    ASSERT_NE (pluginFactory, nullptr);
    ASSERT_EQ (pluginFactory->get_plugin_count (pluginFactory), 1u);
    EXPECT_EQ (pluginFactory->get_plugin_descriptor (pluginFactory, 1), nullptr);

    const auto* descriptor = pluginFactory->get_plugin_descriptor (pluginFactory, 0);
    ASSERT_NE (descriptor, nullptr);
    EXPECT_TRUE (clap_version_is_compatible (descriptor->clap_version));
    EXPECT_STREQ (descriptor->id, "audio.vantorika.orvanereverb");
    EXPECT_STREQ (descriptor->name, "OrvaneReverb");
    EXPECT_STREQ (descriptor->vendor, "Vantorika");
    EXPECT_STREQ (descriptor->version, ORVANE_PROJECT_VERSION);

    std::vector<std::string> features;
    for (auto** feature = descriptor->features; feature != nullptr && *feature != nullptr; ++feature)
        features.emplace_back (*feature);

    EXPECT_EQ (features, (std::vector<std::string> { "audio-effect", "reverb", "stereo" }));

    claptest::Host host;
    EXPECT_EQ (pluginFactory->create_plugin (pluginFactory, &host.host, "audio.vantorika.other"), nullptr);
}

TEST (ClapHostCheck, PortsLatencyAndTailAreWhatTheProcessorReports)
{
    claptest::Instance instance;
    ASSERT_TRUE (instance.isReady());

    const auto* ports = instance.extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE (ports, nullptr);

    for (const auto isInput : { true, false })
    {
        ASSERT_EQ (ports->count (instance.plugin, isInput), 1u);
        clap_audio_port_info_t info {};
        ASSERT_TRUE (ports->get (instance.plugin, 0, isInput, &info));
        EXPECT_EQ (info.channel_count, 2u);
        EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
        EXPECT_NE (info.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
        EXPECT_STREQ (info.name, isInput ? "Input" : "Output");
        EXPECT_FALSE (ports->get (instance.plugin, 1, isInput, &info));
    }

    const auto* latency = instance.extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY);
    ASSERT_NE (latency, nullptr);
    EXPECT_EQ (latency->get (instance.plugin), 0u);

    const auto* tail = instance.extension<clap_plugin_tail_t> (CLAP_EXT_TAIL);
    ASSERT_NE (tail, nullptr);

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        ASSERT_TRUE (instance.activate (rate, 512));
        EXPECT_EQ (tail->get (instance.plugin), (uint32_t) (10.0 * rate)) << rate;
        instance.deactivate();
    }
}

//==============================================================================
TEST (ClapHostCheck, ParametersHaveTheirFixedIdsNamesRangesAndDefaults)
{
    claptest::Instance instance;
    ASSERT_TRUE (instance.isReady());
    const auto& params = instance.params();
    ASSERT_EQ (params.count (instance.plugin), kParameters.size());

    // The numbers hosts store in projects: fixed for good, whatever the table says.
    constexpr std::array<clap_id, 8> kFixedIds { 1, 2, 3, 4, 5, 6, 7, 8 };

    for (uint32_t index = 0; index < kParameters.size(); ++index)
    {
        const auto& description = kParameters[index];
        SCOPED_TRACE (description.id);
        clap_param_info_t info {};
        ASSERT_TRUE (params.get_info (instance.plugin, index, &info));
        EXPECT_EQ (info.id, kFixedIds[index]);
        EXPECT_STREQ (info.name, description.name);
        EXPECT_EQ (info.min_value, (double) description.minimum);
        EXPECT_EQ (info.max_value, (double) description.maximum);
        EXPECT_EQ (info.default_value, (double) description.defaultValue);
        EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, description.kind == ParameterKind::toggle);
        // The live value is the default as the parameter stores it: snapped to its step, in floats.
        EXPECT_FLOAT_EQ ((float) instance.value (info.id), description.defaultValue);
    }

    clap_param_info_t info {};
    EXPECT_FALSE (params.get_info (instance.plugin, (uint32_t) kParameters.size(), &info));
    double value = 0.0;
    EXPECT_FALSE (params.get_value (instance.plugin, 99, &value));
}

TEST (ClapHostCheck, ParameterTextsAreTheVst3TextsWithTheUnitAndReadBack)
{
    claptest::Instance instance;
    ASSERT_TRUE (instance.isReady());
    const auto& params = instance.params();

    struct TextCase
    {
        const char* parameterId;
        double value;
        const char* text;
    };

    const std::array<TextCase, 9> cases { {
        { ParamIds::preDelay, 26.5, "26.5 ms" },
        { ParamIds::preDelay, 0.0, "0.0 ms" },
        { ParamIds::preDelay, 150.0, "150.0 ms" },
        { ParamIds::roomSize, 0.72, "0.72" },
        { ParamIds::mix, 0.3, "0.30" },
        { ParamIds::width, 1.0, "1.00" },
        { ParamIds::freeze, 1.0, "On" },
        { ParamIds::active, 0.0, "Off" },
        { ParamIds::mono, 0.0, "Off" },
    } };

    AudioPluginAudioProcessor reference;

    for (const auto& textCase : cases)
    {
        SCOPED_TRACE (std::string (textCase.parameterId) + " " + textCase.text);
        const auto id = clapIdOf (textCase.parameterId);
        char text[CLAP_NAME_SIZE] {};
        ASSERT_TRUE (params.value_to_text (instance.plugin, id, textCase.value, text, sizeof (text)));
        EXPECT_STREQ (text, textCase.text);

        // The VST3's text for the same value, and its unit.
        auto& parameter = testing_helpers::parameter (reference, textCase.parameterId);
        const auto vst3Text = parameter.getText (parameter.convertTo0to1 ((float) textCase.value), 0);
        EXPECT_TRUE (juce::String (text).startsWith (vst3Text));

        double readBack = -1.0;
        ASSERT_TRUE (params.text_to_value (instance.plugin, id, text, &readBack));
        EXPECT_FLOAT_EQ ((float) readBack, (float) textCase.value);
    }

    // Read back without the unit too, clamped and snapped as a typed value always is.
    double value = -1.0;
    ASSERT_TRUE (params.text_to_value (instance.plugin, clapIdOf (ParamIds::preDelay), "200", &value));
    EXPECT_FLOAT_EQ ((float) value, 150.0f);
    ASSERT_TRUE (params.text_to_value (instance.plugin, clapIdOf (ParamIds::mix), "0.333", &value));
    EXPECT_FLOAT_EQ ((float) value, 0.33f);
    EXPECT_FALSE (params.text_to_value (instance.plugin, clapIdOf (ParamIds::mix), "", &value));
    EXPECT_FALSE (params.text_to_value (instance.plugin, 99, "1", &value));
}

TEST (ClapHostCheck, FlushAppliesEventsWhileNotProcessing)
{
    claptest::Instance instance;
    ASSERT_TRUE (instance.isReady());

    claptest::InputEvents events;
    events.addParameterValue (0, clapIdOf (ParamIds::mix), 0.8);
    events.addParameterValue (0, clapIdOf (ParamIds::freeze), 1.0);
    events.addParameterValue (0, 99, 0.5); // not ours: ignored
    instance.params().flush (instance.plugin, &events.list, &instance.outputEvents.list);

    EXPECT_FLOAT_EQ ((float) instance.value (clapIdOf (ParamIds::mix)), 0.8f);
    EXPECT_EQ (instance.value (clapIdOf (ParamIds::freeze)), 1.0);
    // The host's own changes are not sent back to it.
    EXPECT_TRUE (instance.outputEvents.received.empty());
}

//==============================================================================
// Without an event inside a block the output is processBlock's, bit for bit, at every block size
// and rate; the settings sent as events at the first frame equal settings made before.
TEST (ClapHostCheck, ProcessingIsTheProcessorsBitForBit)
{
    constexpr int kFrames = 6000;
    const auto input = makeNoise (kFrames, 41);

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto blockSize : { 1, 64, 256, 4096 })
        {
            SCOPED_TRACE (std::to_string ((int) rate) + " Hz, blocks of " + std::to_string (blockSize));
            const auto throughClap = renderThroughClap (input, rate, blockSize);
            const auto throughProcessor = renderThroughProcessor (input, rate, blockSize);
            EXPECT_TRUE (isBitIdentical (throughClap, throughProcessor));
            EXPECT_FALSE (isBitIdentical (throughClap, input)) << "the reverb never ran";
        }
}

// Right after activation, fully wet: nothing before the reverb's first echo, whatever the preset,
// although the settings arrive as events with the first block.
TEST (ClapHostCheck, FullyWetGivesSilenceBeforeTheFirstEchoRightAfterActivation)
{
    constexpr double kRate = 48000.0;
    constexpr int kFrames = 4800;

    for (const auto& preset : kPresets)
    {
        claptest::Instance instance;
        ASSERT_TRUE (instance.activate (kRate, (uint32_t) kFrames));

        claptest::InputEvents settings;
        for (const auto& value : presetParameterValues (preset))
            settings.addParameterValue (0, clapIdOf (value.parameterId), value.plainValue);
        settings.addParameterValue (0, clapIdOf (ParamIds::mix), 1.0);

        std::vector<float> left ((size_t) kFrames, 0.0f), right ((size_t) kFrames, 0.0f);
        left[0] = 1.0f;
        right[0] = -0.5f;
        EXPECT_EQ (instance.process (left.data(), right.data(), (uint32_t) kFrames, &settings), CLAP_PROCESS_CONTINUE);
        instance.deactivate();

        const auto echo = firstReverbEcho (kRate, findPresetValue (preset, ParamIds::preDelay)->plainValue);
        EXPECT_EQ (firstNonZeroIndex (left.data(), kFrames), echo) << preset.name;
        EXPECT_GE (firstNonZeroIndex (right.data(), kFrames), echo) << preset.name;
    }
}

// An event takes effect at its own frame: the same as the processor given the block in pieces
// that end there, with the value set in between.
TEST (ClapHostCheck, ParameterEventsTakeEffectAtTheirFrame)
{
    constexpr int kBlock = 512;
    constexpr double kRate = 48000.0;
    const auto input = makeNoise (kBlock * 3, 43);

    struct Change
    {
        uint32_t frame;
        const char* parameterId;
        float plainValue;
    };

    // Two changes at one frame, one at the block's first frame, one at its last.
    const std::array<Change, 5> changes { {
        { 0, ParamIds::roomSize, 0.9f },
        { 100, ParamIds::mix, 0.0f },
        { 300, ParamIds::mix, 0.7f },
        { 300, ParamIds::preDelay, 12.0f },
        { kBlock - 1, ParamIds::freeze, 1.0f },
    } };

    claptest::Instance instance;
    ASSERT_TRUE (instance.activate (kRate, kBlock));
    auto throughClap = input;
    claptest::InputEvents events;

    for (const auto& change : changes)
        events.addParameterValue (change.frame, clapIdOf (change.parameterId), change.plainValue);

    for (int block = 0; block < 3; ++block)
        instance.process (throughClap.getWritePointer (0, block * kBlock),
                          throughClap.getWritePointer (1, block * kBlock), kBlock, block == 1 ? &events : nullptr);

    AudioPluginAudioProcessor processor;
    prepare (processor, kRate, kBlock, 2);
    auto throughProcessor = input;

    const auto processRange = [&] (int start, int end)
    {
        if (end <= start)
            return;

        juce::AudioBuffer<float> view (throughProcessor.getArrayOfWritePointers(), 2, start, end - start);
        process (processor, view);
    };

    processRange (0, kBlock);
    int position = kBlock;

    for (const auto& change : changes)
    {
        processRange (position, kBlock + (int) change.frame);
        position = std::max (position, kBlock + (int) change.frame);
        setPlainValue (processor, change.parameterId, change.plainValue);
    }

    processRange (position, 3 * kBlock);

    EXPECT_TRUE (isBitIdentical (throughClap, throughProcessor));
}

// Hosts deactivate (sometimes without stopping first) and activate again at another rate: each
// activation starts afresh, as a new processor prepared at that rate would.
TEST (ClapHostCheck, ActivationCyclesAtChangingRatesStartAfresh)
{
    constexpr int kBlock = 256;
    constexpr int kFrames = 4096;
    const auto input = makeNoise (kFrames, 47);

    claptest::Instance instance;
    ASSERT_TRUE (instance.isReady());
    claptest::InputEvents settings;
    queueSettings (settings);
    instance.params().flush (instance.plugin, &settings.list, &instance.outputEvents.list);

    for (const auto rate : { 44100.0, 96000.0, 48000.0, 44100.0 })
    {
        SCOPED_TRACE (rate);
        ASSERT_TRUE (instance.activate (rate, kBlock));
        auto throughClap = input;

        for (int start = 0; start < kFrames; start += kBlock)
            instance.process (throughClap.getWritePointer (0, start), throughClap.getWritePointer (1, start), kBlock);

        // No stop_processing before this.
        instance.deactivate();

        EXPECT_TRUE (isBitIdentical (throughClap, renderThroughProcessor (input, rate, kBlock)));
    }

    EXPECT_FALSE (instance.plugin->activate (instance.plugin, 0.0, 1, kBlock));
    EXPECT_FALSE (instance.plugin->activate (instance.plugin, 48000.0, 1, 0));
}

// A host resets on the audio thread (after a jump in its timeline, say): the tail stops at once,
// frozen or not, and the settings stay.
TEST (ClapHostCheck, ResetSilencesTheTailAndKeepsTheSettings)
{
    // Longer than the pre-delay, so that the reverb has heard the input before the reset.
    constexpr uint32_t kBlock = 4096;
    const auto input = makeNoise ((int) kBlock, 53);

    for (const auto frozen : { false, true })
    {
        SCOPED_TRACE (frozen ? "frozen" : "not frozen");
        claptest::Instance instance;
        ASSERT_TRUE (instance.activate (48000.0, kBlock));
        claptest::InputEvents settings;
        queueSettings (settings);
        // Frozen once the reverb has heard the input: frozen from the start it would hold nothing.
        settings.addParameterValue (kBlock - 1, clapIdOf (ParamIds::freeze), frozen ? 1.0f : 0.0f);

        auto block = input;
        instance.process (block.getWritePointer (0), block.getWritePointer (1), kBlock, &settings);

        const auto silenceAfter = [&instance]
        {
            juce::AudioBuffer<float> silence (2, (int) kBlock);
            silence.clear();
            instance.process (silence.getWritePointer (0), silence.getWritePointer (1), kBlock);
            return silence.getMagnitude (0, (int) kBlock);
        };

        ASSERT_GT (silenceAfter(), 0.0f) << "no tail to reset";
        instance.plugin->reset (instance.plugin);
        EXPECT_EQ (silenceAfter(), 0.0f);

        for (const auto& setting : kNonDefaultSettings)
            EXPECT_FLOAT_EQ ((float) instance.value (clapIdOf (setting.parameterId)), setting.plainValue);
    }
}

//==============================================================================
TEST (ClapHostCheck, StateIsTheProcessorsBlobAndRoundTrips)
{
    claptest::Instance first;
    ASSERT_TRUE (first.isReady());
    claptest::InputEvents settings;
    queueSettings (settings);
    first.params().flush (first.plugin, &settings.list, &first.outputEvents.list);

    const auto saved = first.save();
    ASSERT_FALSE (saved.empty());

    // The very bytes the processor saves for the VST3 with the same settings.
    AudioPluginAudioProcessor reference;
    applySettings (reference);
    juce::MemoryBlock referenceBlob;
    reference.getStateInformation (referenceBlob);
    EXPECT_EQ (juce::MemoryBlock (saved.data(), saved.size()), referenceBlob);

    claptest::Instance second;
    ASSERT_TRUE (second.isReady());
    const auto rescansBefore = second.host.rescans;
    ASSERT_TRUE (second.load (saved));
    EXPECT_GT (second.host.rescans, rescansBefore) << "the host was not told the values changed";

    for (const auto& setting : kNonDefaultSettings)
        EXPECT_FLOAT_EQ ((float) second.value (clapIdOf (setting.parameterId)), setting.plainValue)
            << setting.parameterId;

    EXPECT_EQ (second.save(), saved);
    EXPECT_TRUE (second.outputEvents.received.empty());
}

// A blob the VST3's restore refuses changes nothing here either, and the load says it failed.
TEST (ClapHostCheck, DamagedStatesAreRefusedAndChangeNothing)
{
    AudioPluginAudioProcessor reference;
    applySettings (reference);
    juce::MemoryBlock blob;
    reference.getStateInformation (blob);
    const std::vector<char> good (static_cast<const char*> (blob.getData()),
                                  static_cast<const char*> (blob.getData()) + blob.getSize());

    auto truncated = good;
    truncated.resize (good.size() / 2);
    auto badMagic = good;
    badMagic[0] = 'X';
    auto brokenXml = good;
    const auto element = std::search (brokenXml.begin(), brokenXml.end(), std::begin ("PARAM"), std::end ("PARAM") - 1);
    ASSERT_NE (element, brokenXml.end());
    std::fill (element, element + 5, '<');

    const std::array<std::pair<const char*, std::vector<char>>, 5> damaged { {
        { "empty", {} },
        { "truncated", truncated },
        { "wrong magic", badMagic },
        { "broken XML", brokenXml },
        { "random bytes", std::vector<char> (300, '\x7f') },
    } };

    for (const auto& [name, bytes] : damaged)
    {
        SCOPED_TRACE (name);
        claptest::Instance instance;
        ASSERT_TRUE (instance.isReady());
        const auto before = instance.save();

        // The processor's own restore (the VST3's) keeps every value too.
        AudioPluginAudioProcessor vst3Side;
        vst3Side.setStateInformation (bytes.data(), (int) bytes.size());
        EXPECT_FLOAT_EQ (plainValue (vst3Side, ParamIds::mix), kParameters[4].defaultValue);

        EXPECT_FALSE (instance.load (bytes));
        EXPECT_EQ (instance.save(), before);
    }
}

// The blob the VST3 keeps in a project is the processor's blob followed by its wrapper's own
// trailer ("JUCEPrivateData"); the CLAP takes it, and the VST3 side takes the CLAP's blob.
TEST (ClapHostCheck, StateMovesBetweenTheVst3AndTheClap)
{
    AudioPluginAudioProcessor vst3Side;
    applySettings (vst3Side);
    juce::MemoryBlock vst3Blob;
    vst3Side.getStateInformation (vst3Blob);

    // The wrapper's trailer: 8 zero bytes, its private tree, that tree's size, the identifier.
    juce::MemoryOutputStream trailer;
    trailer.writeInt64 (0);
    juce::ValueTree privateData ("JUCEPrivateData");
    privateData.setProperty ("Bypass", false, nullptr);
    privateData.writeToStream (trailer);
    trailer.writeInt64 ((juce::int64) trailer.getDataSize() - (juce::int64) sizeof (juce::int64));
    trailer << "JUCEPrivateData";
    vst3Blob.append (trailer.getData(), trailer.getDataSize());

    claptest::Instance clap;
    ASSERT_TRUE (clap.isReady());
    ASSERT_TRUE (clap.load (std::vector<char> (static_cast<const char*> (vst3Blob.getData()),
                                               static_cast<const char*> (vst3Blob.getData()) + vst3Blob.getSize())));

    for (const auto& setting : kNonDefaultSettings)
        EXPECT_FLOAT_EQ ((float) clap.value (clapIdOf (setting.parameterId)), setting.plainValue)
            << setting.parameterId;

    // And back: the CLAP's blob restored by the processor as the VST3 restores it.
    claptest::InputEvents change;
    change.addParameterValue (0, clapIdOf (ParamIds::width), 0.25);
    clap.params().flush (clap.plugin, &change.list, &clap.outputEvents.list);
    const auto clapBlob = clap.save();

    AudioPluginAudioProcessor restored;
    restored.setStateInformation (clapBlob.data(), (int) clapBlob.size());
    EXPECT_FLOAT_EQ (plainValue (restored, ParamIds::width), 0.25f);

    for (const auto& setting : kNonDefaultSettings)
        EXPECT_FLOAT_EQ (plainValue (restored, setting.parameterId), setting.plainValue) << setting.parameterId;
}

//==============================================================================
// Some hosts first create an instance with a host that offers nothing, only to look at it.
TEST (ClapHostCheck, AProbeInstanceWithNoHostExtensionWorks)
{
    claptest::Instance probe (false);
    ASSERT_TRUE (probe.isReady());
    EXPECT_EQ (probe.params().count (probe.plugin), kParameters.size());

    const auto saved = probe.save();
    EXPECT_FALSE (saved.empty());
    EXPECT_TRUE (probe.load (saved));

    ASSERT_TRUE (probe.activate (48000.0, 256));
    auto buffer = makeNoise (256, 53);
    EXPECT_EQ (probe.process (buffer.getWritePointer (0), buffer.getWritePointer (1), 256), CLAP_PROCESS_CONTINUE);
    probe.deactivate();

#if defined(_WIN32)
    // The host's own message loop runs the editor's messages: the gui needs nothing of the host.
    EXPECT_FALSE (probe.gui().create (probe.plugin, CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE (probe.gui().create (probe.plugin, CLAP_WINDOW_API_WIN32, false));
    probe.gui().destroy (probe.plugin);
#else
    // No timer to run the editor's messages from: no gui, and no harm done.
    EXPECT_FALSE (probe.gui().create (probe.plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (probe.gui().create (probe.plugin, CLAP_WINDOW_API_WIN32, false));
#endif
}

// A block whose buffers the host did not hand over is an error, never a crash.
TEST (ClapHostCheck, BlocksWithoutUsableBuffersAreRefused)
{
    claptest::Instance instance;
    ASSERT_TRUE (instance.activate (48000.0, 64));

    std::array<float, 64> left {}, right {};
    std::array<float*, 2> channels { left.data(), right.data() };
    clap_audio_buffer_t mono { channels.data(), nullptr, 1, 0, 0 };
    clap_audio_buffer_t stereo { channels.data(), nullptr, 2, 0, 0 };
    claptest::InputEvents none;

    clap_process_t process {};
    process.frames_count = 64;
    process.audio_inputs = &mono;
    process.audio_outputs = &stereo;
    process.audio_inputs_count = 1;
    process.audio_outputs_count = 1;
    process.in_events = &none.list;
    process.out_events = &instance.outputEvents.list;
    EXPECT_EQ (instance.plugin->process (instance.plugin, &process), CLAP_PROCESS_ERROR);

    process.audio_inputs_count = 0;
    EXPECT_EQ (instance.plugin->process (instance.plugin, &process), CLAP_PROCESS_ERROR);
}
