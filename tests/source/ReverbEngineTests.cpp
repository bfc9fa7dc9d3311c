#include "ProcessorTestHelpers.h"
#include "ScalarReferenceReverb.h"
#include "StereoReverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace
{
    using Engine = StereoReverb::Engine;

    //==============================================================================
    // A long, varied run through both reverbs: preparations at many rates (the same one twice, a
    // rate below any audio rate where the all-passes are shorter than a vector), stretches of
    // signals that stress the arithmetic at both ends of the float range, blocks of every length
    // (one frame, odd lengths, longer than a piece), parameters changed between any two calls, so
    // also within what a host would call one block, freeze, mono calls, resets, and flush-to-zero
    // on for some preparations and off for others.
    struct Preparation
    {
        double rate;
        double seconds;
        int channels;
        bool flushToZero;
    };

    // 47 seconds of audio (1.4 million frames) at rates from 1 kHz to 768 kHz: a fraction of a
    // second per width natively, some seconds under qemu.
    constexpr Preparation kPreparations[] = {
        { 44100.0, 3.0, 2, true },  { 8000.0, 9.0, 2, false },    { 48000.0, 2.5, 1, true },
        { 48000.0, 2.5, 2, false }, { 1000.0, 12.0, 2, true },    { 96000.0, 1.5, 2, true },
        { 22050.0, 4.5, 1, false }, { 768000.0, 0.35, 2, false }, { 192000.0, 0.75, 2, true },
        { 11025.0, 6.0, 2, false }, { 88200.0, 1.5, 1, true },    { 44100.0, 3.0, 2, false },
    };

    enum class Signal
    {
        noise,     // any level from the denormal range to 1e30
        denormals, // nothing but denormal samples
        impulses,  // a few clicks in silence
        silence,   // long enough for the tail to decay to exact zero at low rates
        antiPhase, // right = -left: the reverb's input cancels to exact zero
        sweep,     // a triangle wave rising in pitch
        numSignals
    };

    class SignalSource
    {
    public:
        explicit SignalSource (juce::Random& randomToUse) : random (randomToUse) {}

        void startStretch()
        {
            signal = (Signal) random.nextInt ((int) Signal::numSignals);
            // 2^-147 (a denormal) up to 2^100 (about 1e30), exactly: ldexp only moves the exponent.
            level = std::ldexp (1.0f, random.nextInt ({ -147, 101 }));
            phase = 0.0f;
            increment = 0.0001f + 0.01f * random.nextFloat();
        }

        void fill (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const auto left = next();
                buffer.setSample (0, i, left);

                if (numChannels > 1)
                    buffer.setSample (1, i, signal == Signal::antiPhase ? -left : next());
            }
        }

    private:
        float next()
        {
            constexpr float kSmallestNormal = 1.17549435e-38f;

            switch (signal)
            {
                case Signal::noise:
                case Signal::antiPhase: return level * (random.nextFloat() * 2.0f - 1.0f);
                case Signal::denormals: return kSmallestNormal * (random.nextFloat() * 2.0f - 1.0f);
                case Signal::impulses: return random.nextInt (500) == 0 ? (random.nextBool() ? 0.9f : -0.7f) : 0.0f;
                case Signal::sweep:
                    phase += increment;
                    phase -= (float) (int) phase;
                    increment *= 1.0001f;
                    return 2.0f * std::abs (2.0f * phase - 1.0f) - 1.0f;
                case Signal::silence:
                case Signal::numSignals: break;
            }

            return 0.0f;
        }

        juce::Random& random;
        Signal signal = Signal::silence;
        float level = 1.0f, phase = 0.0f, increment = 0.0f;
    };

    juce::Reverb::Parameters randomParameters (juce::Random& random)
    {
        juce::Reverb::Parameters parameters;
        parameters.roomSize = random.nextFloat();
        parameters.damping = random.nextFloat();
        parameters.wetLevel = random.nextFloat();
        parameters.dryLevel = random.nextFloat();
        parameters.width = random.nextFloat();
        // One change in five freezes, at values on either side of the switch's threshold.
        parameters.freezeMode = random.nextInt (5) == 0 ? 0.5f + 0.5f * random.nextFloat() : 0.49f * random.nextFloat();
        return parameters;
    }

    int randomBlockLength (juce::Random& random)
    {
        switch (random.nextInt (6))
        {
            case 0: return 1 + random.nextInt (7);
            case 1: return 64;
            case 2: return 256;
            case 3: return 1024;
            case 4: return 257 + random.nextInt (1800);
            default: return 9 + random.nextInt (300);
        }
    }

    template <typename Reverb>
    void processBlock (Reverb& reverb, juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
    {
        juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) numChannels,
                                            (size_t) numSamples);
        reverb.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    //==============================================================================
    class ReverbEngine : public testing::TestWithParam<Engine>
    {
    };

    std::string engineName (const testing::TestParamInfo<Engine>& engine)
    {
        switch (engine.param)
        {
            case Engine::oneFrame: return "oneFrame";
            case Engine::fourLanes: return "fourLanes";
            case Engine::avx: return "avx";
            case Engine::automatic: break;
        }

        return "automatic";
    }
} // namespace

// Every width of the block engine gives the scalar reverb's bytes, sample for sample, through
// everything a host and the processor can do to it.
TEST_P (ReverbEngine, GivesTheScalarReverbsBytesThroughAnything)
{
    const auto engine = GetParam();
    if (! StereoReverb::isAvailable (engine))
        GTEST_SKIP() << "this build or processor has no such engine";

    constexpr int kMaxBlockLength = 2100;
    constexpr int kStretchBlocks = 24;

    juce::Random random (37);
    SignalSource source (random);
    ScalarReferenceReverb reference;
    StereoReverb reverb;
    reverb.setEngine (engine);
    juce::AudioBuffer<float> input (2, kMaxBlockLength), expected (2, kMaxBlockLength), actual (2, kMaxBlockLength);
    auto frames = 0;

    for (const auto& preparation : kPreparations)
    {
        const juce::dsp::ProcessSpec spec { preparation.rate, (juce::uint32) kMaxBlockLength,
                                            (juce::uint32) preparation.channels };
        reference.prepare (spec);
        reverb.prepare (spec);
        ASSERT_EQ (reverb.getEngine(), engine);

        const auto length = (int) (preparation.rate * preparation.seconds);

        for (int done = 0, block = 0; done < length; ++block)
        {
            if (block % kStretchBlocks == 0)
                source.startStretch();

            if (random.nextInt (2) == 0)
            {
                const auto parameters = randomParameters (random);
                reference.setParameters (parameters);
                reverb.setParameters (parameters);
            }

            if (random.nextInt (100) == 0)
            {
                reference.reset();
                reverb.reset();
            }

            // Now and then a mono call on a stereo preparation, which runs the left channel's filters.
            const auto channels = random.nextInt (40) == 0 ? 1 : preparation.channels;
            const auto numSamples = std::min (randomBlockLength (random), length - done);
            source.fill (input, channels, numSamples);
            expected.makeCopyOf (input, true);
            actual.makeCopyOf (input, true);

            {
                std::optional<juce::ScopedNoDenormals> noDenormals;
                if (preparation.flushToZero)
                    noDenormals.emplace();

                processBlock (reference, expected, channels, numSamples);
                processBlock (reverb, actual, channels, numSamples);
            }

            ASSERT_TRUE (testing_helpers::isBitIdentical (actual, expected, numSamples))
                << "at " << preparation.rate << " Hz, " << channels << " channel(s), block " << block << " of "
                << numSamples << " samples, " << done << " samples into the preparation";

            done += numSamples;
            frames += numSamples;
        }
    }

    RecordProperty ("frames", frames);
}

INSTANTIATE_TEST_SUITE_P (Widths, ReverbEngine, testing::Values (Engine::oneFrame, Engine::fourLanes, Engine::avx),
                          engineName);
