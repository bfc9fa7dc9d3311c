/*
 * Checks the LV2 adapter against the processor it wraps, driven as a host would drive it. Each
 * test builds an lv2test::Host, sets control ports, activates and runs, then compares what the
 * adapter wrote with a reference rendered by calling the processor directly in one block. The
 * helpers share one layout: host.audio[0] and [1] are the inputs and [2] and [3] the outputs, and
 * the comparison is bit for bit. Further cases cover the port table against the processor's
 * parameters, the block length taken from host options, in-place buffers, control snapping, level
 * outputs and runs before activation or with a port unconnected.
 */
#include "Lv2TestHost.h"
#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace testing_helpers;

namespace
{
    // One rate for every host and for the direct reference, so that both sides prepare the
    // processor identically.
    constexpr double kSampleRate = 48000.0;

    // Writes seeded noise into the two input buffers only. nextFloat() lies in [0, 1), so after
    // mapping and halving each sample lies in [-0.5, 0.5).
    void fillNoise (lv2test::Host& host, int frames, int seed)
    {
        // A fixed seed gives the same samples on every run, so a failure repeats.
        juce::Random random (seed);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < frames; ++i)
                host.audio[(size_t) channel][(size_t) i] = (random.nextFloat() * 2.0f - 1.0f) * 0.5f;
    }

    // The processor driven directly, with the same values and the same input, in one block. The
    // values are set after preparing, as the adapter only reads its ports when it runs.
    juce::AudioBuffer<float> renderDirectly (const lv2test::Host& host, int frames,
                                             const std::vector<std::pair<const char*, float>>& values)
    {
        // A fresh processor with its default state each time, so nothing from earlier renders
        // carries over.
        AudioPluginAudioProcessor processor;
        // Prepared with the whole length as its block size, so the process call below handles
        // every frame at once.
        prepare (processor, kSampleRate, frames, 2);

        for (const auto& [id, value] : values)
            setPlainValue (processor, id, value);

        // The reference works on a copy of the host's inputs, which leaves host.audio free for the
        // adapter's own run.
        juce::AudioBuffer<float> buffer (2, frames);

        for (int channel = 0; channel < 2; ++channel)
            buffer.copyFrom (channel, 0, host.audio[(size_t) channel].data(), frames);

        process (processor, buffer);
        return buffer;
    }

    ::testing::AssertionResult outputEquals (const lv2test::Host& host, const juce::AudioBuffer<float>& expected)
    {
        // Only the first expected.getNumSamples() frames of output buffers 2 and 3 are compared.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < expected.getNumSamples(); ++i)
            {
                const auto got = host.audio[2 + (size_t) channel][(size_t) i];
                const auto want = expected.getSample (channel, i);

                // memcmp compares the bit patterns, so 0.0f and -0.0f count as different, and two
                // NaNs with equal bits count as equal. Any rounding difference between the two
                // paths fails here.
                if (std::memcmp (&got, &want, sizeof (float)) != 0)
                    return ::testing::AssertionFailure()
                           << "channel " << channel << ", sample " << i << ": " << got << " instead of " << want;
            }

        return ::testing::AssertionSuccess();
    }
} // namespace

//==============================================================================
// The port table is what hosts read from the Turtle and what run() applies: it must describe the
// processor's own parameters, in the processor's order, with their ranges, defaults and steps.
TEST (Lv2Ports, EachParameterPortDescribesTheProcessorsParameter)
{
    // The reference processor only supplies the expected names, ranges and defaults; nothing runs
    // through it.
    AudioPluginAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // ASSERT, not EXPECT: with a count mismatch the loop below would index ports that do not
    // exist.
    ASSERT_EQ (parameters.size(), (int) lv2ports::kNumParameters);

    for (int index = 0; index < parameters.size(); ++index)
    {
        // Assumes every parameter is a RangedAudioParameter; the range and the 0-to-1 conversion
        // come from that type.
        const auto& parameter = *dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
        const auto& port = lv2ports::kPorts[lv2ports::portOfParameter (index)];
        const auto& range = parameter.getNormalisableRange();
        // Steps are range length over interval, plus one. A range of 0 to 150 with an interval of
        // 0.1 gives 1500 intervals, so 1501 steps. Booleans and parameters with no interval expect
        // 0.
        const auto steps = range.interval > 0.0f && ! parameter.isBoolean()
                               ? (int) std::lround ((range.end - range.start) / range.interval) + 1
                               : 0;

        EXPECT_EQ (port.kind, lv2ports::PortKind::controlInput) << port.symbol;
        // The port's slot indexes kParameters, so the ID found there must be the parameter the
        // port index maps to.
        EXPECT_EQ (juce::String (kParameters[(size_t) port.slot].id), parameter.paramID) << port.symbol;
        EXPECT_EQ (juce::String (port.name), parameter.getName (1024)) << port.symbol;
        EXPECT_EQ (juce::String (unitLabel (port.unit)), parameter.getLabel()) << port.symbol;
        EXPECT_EQ (port.minimum, range.start) << port.symbol;
        EXPECT_EQ (port.maximum, range.end) << port.symbol;
        // The parameter's default is normalised, while the port holds a plain value, so it is
        // converted before comparing.
        EXPECT_EQ (port.defaultValue, parameter.convertFrom0to1 (parameter.getDefaultValue())) << port.symbol;
        EXPECT_EQ (port.toggled, parameter.isBoolean()) << port.symbol;
        EXPECT_EQ (port.rangeSteps, steps) << port.symbol;
    }
}

// One host configuration and the block length the instance must prepare for it.
struct BlockLengthCase
{
    const char* what;
    // Whether the host offers urid:map. Without it, option keys cannot be mapped, so the options
    // go unread.
    bool offerMap;
    std::vector<lv2test::OptionSpec> options;
    int expected;
};

TEST (Lv2Adapter, TakesTheHostsBlockLengthInAnyWidthAndFallsBackSafely)
{
    using lv2test::option;
    const auto maxLength = LV2_BUF_SIZE__maxBlockLength;
    const auto nominal = LV2_BUF_SIZE__nominalBlockLength;
    constexpr auto kDefault = Lv2PluginInstance::kDefaultBlockLength;
    constexpr auto kMax = Lv2PluginInstance::kMaxPreparedBlockLength;

    // Lengths given as 32- or 64-bit integers, float or double are accepted. The maximum outranks
    // the nominal length even when it comes second, and a huge value is capped at kMax. Zero,
    // negative, NaN, an unknown type or a size that does not match its type all fall back to
    // kDefault.
    const std::vector<BlockLengthCase> cases {
        { "no features", false, {}, kDefault },
        { "options without urid:map", false, { option (maxLength, LV2_ATOM__Int, (int32_t) 256) }, kDefault },
        { "32-bit maximum", true, { option (maxLength, LV2_ATOM__Int, (int32_t) 256) }, 256 },
        { "64-bit maximum typed Int", true, { option (maxLength, LV2_ATOM__Int, (int64_t) 512) }, 512 },
        { "64-bit maximum typed Long", true, { option (maxLength, LV2_ATOM__Long, (int64_t) 1024) }, 1024 },
        { "float maximum", true, { option (maxLength, LV2_ATOM__Float, 300.0f) }, 300 },
        { "double maximum", true, { option (maxLength, LV2_ATOM__Double, 333.0) }, 333 },
        { "maximum before nominal",
          true,
          { option (nominal, LV2_ATOM__Int, (int32_t) 64), option (maxLength, LV2_ATOM__Int, (int32_t) 128) },
          128 },
        { "nominal only", true, { option (nominal, LV2_ATOM__Int, (int32_t) 64) }, 64 },
        { "huge maximum", true, { option (maxLength, LV2_ATOM__Long, (int64_t) 1 << 40) }, kMax },
        { "zero maximum", true, { option (maxLength, LV2_ATOM__Int, (int32_t) 0) }, kDefault },
        { "negative maximum", true, { option (maxLength, LV2_ATOM__Int, (int32_t) -5) }, kDefault },
        { "NaN maximum",
          true,
          { option (maxLength, LV2_ATOM__Float, std::numeric_limits<float>::quiet_NaN()) },
          kDefault },
        { "maximum of an unknown type", true, { option (maxLength, LV2_ATOM__String, (int32_t) 256) }, kDefault },
        { "maximum of an odd size", true, { option (maxLength, LV2_ATOM__Int, (int16_t) 256) }, kDefault },
    };

    for (const auto& testCase : cases)
    {
        // A fresh host for each case. The prepared length is read right after construction, before
        // any activation.
        lv2test::Host host (kSampleRate, testCase.offerMap, testCase.options);
        EXPECT_EQ (host.instance().getPreparedBlockLength(), testCase.expected) << testCase.what;
    }
}

TEST (Lv2Adapter, RendersBitForBitAsTheProcessorDrivenDirectlyWhateverTheRunLength)
{
    const std::vector<std::pair<const char*, float>> values {
        { ParamIds::mix, 0.6f }, { ParamIds::roomSize, 0.8f }, { ParamIds::preDelay, 12.5f }, { ParamIds::mono, 1.0f }
    };
    // With a prepared maximum of 512, every run length above 512 forces the adapter to split a run
    // internally.
    constexpr int kFrames = 9000; // longer than the longest prepared block: run in pieces

    // 1 is the smallest run, 37 does not divide 512, 512 matches the prepared maximum exactly, and
    // 4096 and 9000 exceed it.
    for (const int runLength : { 1, 37, 512, 4096, kFrames })
    {
        // The host's buffers hold kFrames samples, so one run can cover the whole signal.
        lv2test::Host host (kSampleRate, true,
                            { lv2test::option (LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, (int32_t) 512) }, kFrames);
        fillNoise (host, kFrames, 3);
        // The reference uses the same noise and the same parameter values, applied after
        // preparing.
        const auto expected = renderDirectly (host, kFrames, values);

        for (const auto& [id, value] : values)
            host.control (id) = value;

        // The ports are set before activation; the adapter reads them on the first run.
        host.activate();

        // The host's buffers move on by the run length, as a host's would with one long file.
        auto input = host.audio;

        // Runs of 37 give 243 full runs of 37 frames (8991 frames), then one run of the remaining
        // 9.
        for (int start = 0; start < kFrames; start += runLength)
        {
            const auto length = std::min (runLength, kFrames - start);

            for (int channel = 0; channel < 2; ++channel)
            {
                // The adapter's ports point at the start of host.audio, so each slice of input is
                // copied there before the run.
                std::copy_n (input[(size_t) channel].begin() + start, length, host.audio[(size_t) channel].begin());
            }

            host.run ((uint32_t) length);

            // The output slice goes to the matching place in the copy, which gathers the whole
            // output piece by piece.
            for (int channel = 0; channel < 2; ++channel)
                std::copy_n (host.audio[2 + (size_t) channel].begin(), length,
                             input[2 + (size_t) channel].begin() + start);
        }

        // Puts the full gathered output back where outputEquals reads it.
        host.audio = input;
        EXPECT_TRUE (outputEquals (host, expected)) << "runs of " << runLength;
    }
}

// Right after activation, fully wet: nothing before the reverb's first echo, whatever the
// preset, although the ports reach the processor only with the first run.
TEST (Lv2Adapter, FullyWetGivesSilenceBeforeTheFirstEchoRightAfterActivation)
{
    // 4800 frames is 0.1 s at 48 kHz.
    constexpr int kFrames = 4800;

    for (const auto& preset : kPresets)
    {
        lv2test::Host host (kSampleRate, false, {}, kFrames);

        for (const auto& value : presetParameterValues (preset))
            host.control (value.parameterId) = value.plainValue;

        // Set after the preset's values, so a preset's own mix cannot keep any dry signal.
        host.control (ParamIds::mix) = 1.0f;
        // A single impulse at the first frame of each channel, with different amplitudes on the
        // two sides.
        host.audio[0][0] = 1.0f;
        host.audio[1][0] = -0.5f;
        host.activate();
        host.run (kFrames);

        // The expected first echo follows from the preset's pre-delay and the sample rate.
        const auto echo = firstReverbEcho (kSampleRate, findPresetValue (preset, ParamIds::preDelay)->plainValue);
        // Left must start exactly at the echo. Right must not start earlier, but may start later.
        EXPECT_EQ (firstNonZeroIndex (host.audio[2].data(), kFrames), echo) << preset.name;
        EXPECT_GE (firstNonZeroIndex (host.audio[3].data(), kFrames), echo) << preset.name;
    }
}

TEST (Lv2Adapter, ProcessesInPlaceWhenTheHostPassesOneBufferForInputAndOutput)
{
    constexpr int kFrames = 2000;
    lv2test::Host host (kSampleRate, false, {}, kFrames);
    fillNoise (host, kFrames, 5);
    // The reference is rendered from the inputs before the in-place run overwrites them.
    const auto expected = renderDirectly (host, kFrames, {});

    // Reconnecting the output ports to the input buffers makes input and output share memory, as
    // some hosts arrange.
    auto* descriptor = orvaneLv2Descriptor();
    LV2_Handle handle = &host.instance();

    for (uint32_t channel = 0; channel < 2; ++channel)
        descriptor->connect_port (handle, lv2ports::kAudioOut + channel, host.audio[channel].data());

    host.activate();
    host.run (kFrames);

    // The result now sits in buffers 0 and 1; it is copied to 2 and 3, where outputEquals reads.
    host.audio[2] = host.audio[0];
    host.audio[3] = host.audio[1];
    EXPECT_TRUE (outputEquals (host, expected));
}

TEST (Lv2Adapter, ControlPortsReachTheProcessorSnappedAndTheLevelsComeBack)
{
    lv2test::Host host (kSampleRate, true);
    host.activate();

    host.control (ParamIds::mix) = 0.456f;      // snapped to the 0.01 step
    host.control (ParamIds::preDelay) = 400.0f; // clamped to the range
    host.control (ParamIds::freeze) = 1.0f;
    fillNoise (host, 256, 9);
    host.run (256);

    // The reference applies the same 0.456 through the processor's own parameter, so both sides
    // are expected to snap to the same value.
    AudioPluginAudioProcessor reference;
    setPlainValue (reference, ParamIds::mix, 0.456f);
    EXPECT_EQ (host.plainValue (ParamIds::mix), plainValue (reference, ParamIds::mix));
    // The port value of 400 is expected to end at the range maximum of 150.
    EXPECT_FLOAT_EQ (host.plainValue (ParamIds::preDelay), 150.0f);
    EXPECT_EQ (host.plainValue (ParamIds::freeze), 1.0f);

    // A NaN from the host is ignored; the value stays as it was.
    host.control (ParamIds::mix) = std::numeric_limits<float>::quiet_NaN();
    host.run (256);
    EXPECT_EQ (host.plainValue (ParamIds::mix), plainValue (reference, ParamIds::mix));

    // The peak is taken over the output of the last 256-frame run.
    float peak = 0.0f;

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 256; ++i)
            peak = std::max (peak, std::abs (host.audio[2 + (size_t) channel][(size_t) i]));

    // The reported levels must be positive and must not exceed the largest output sample.
    EXPECT_GT (host.levelLeft, 0.0f);
    EXPECT_LE (std::max (host.levelLeft, host.levelRight), peak);
}

TEST (Lv2Adapter, UnconnectedOrUnpreparedRunsDoNotCrash)
{
    // No urid:map is offered, so the host gives the plain feature set.
    lv2test::Host host (kSampleRate, false);
    fillNoise (host, 64, 1);

    // Before activation the input passes through untouched.
    host.run (64);
    // The output buffer must equal the input buffer exactly.
    EXPECT_EQ (host.audio[2], host.audio[0]);

    host.activate();
    // After activation, the input port is disconnected. The two runs that follow, one of them of
    // zero frames, are checked only for finishing without a crash.
    orvaneLv2Descriptor()->connect_port (&host.instance(), lv2ports::kAudioIn, nullptr);
    host.run (64);
    host.run (0);
}
