#include "ProcessorTestHelpers.h"
#include "StereoReverb.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    //==============================================================================
    // A noise burst, then silence, in blocks, with the parameters changed between blocks as a
    // host's automation does (the frozen stretch included).
    struct Case
    {
        const char* name;
        double rate;
        int channels;
        int blockSize;
        bool resetHalfway;
    };

    constexpr int kBlocks = 120;
    constexpr int kNoiseBlocks = 10;

    juce::Reverb::Parameters parametersForBlock (int block)
    {
        juce::Reverb::Parameters parameters;
        parameters.wetLevel = 1.0f;
        parameters.dryLevel = 0.0f;
        parameters.roomSize = 0.3f + 0.6f * (float) ((block / 7) % 3) / 2.0f;
        parameters.damping = (block % 11 < 5) ? 0.2f : 0.8f;
        parameters.width = (block % 13 < 6) ? 1.0f : 0.35f;
        parameters.freezeMode = (block >= 40 && block < 55) ? 1.0f : 0.0f;
        return parameters;
    }

    template <typename Reverb>
    juce::AudioBuffer<float> render (const Case& c)
    {
        Reverb reverb;
        reverb.prepare ({ c.rate, (juce::uint32) c.blockSize, (juce::uint32) c.channels });
        reverb.reset();

        juce::Random random (20251214);
        juce::AudioBuffer<float> output (c.channels, kBlocks * c.blockSize);
        output.clear();

        for (int block = 0; block < kBlocks; ++block)
        {
            if (c.resetHalfway && block == kBlocks / 2)
                reverb.reset();

            const auto start = block * c.blockSize;
            if (block < kNoiseBlocks)
                for (int channel = 0; channel < c.channels; ++channel)
                    for (int i = 0; i < c.blockSize; ++i)
                        output.setSample (channel, start + i, random.nextFloat() * 2.0f - 1.0f);

            reverb.setParameters (parametersForBlock (block));
            juce::dsp::AudioBlock<float> audio (output.getArrayOfWritePointers(), (size_t) c.channels, (size_t) start,
                                                (size_t) c.blockSize);
            reverb.process (juce::dsp::ProcessContextReplacing<float> (audio));
        }

        return output;
    }

    const Case kCases[] = {
        { "stereo 48 kHz, blocks of 512", 48000.0, 2, 512, false },
        { "mono 44.1 kHz, blocks of 64", 44100.0, 1, 64, false },
        { "stereo 96 kHz, blocks of 1000, reset halfway", 96000.0, 2, 1000, true },
        { "stereo 22.05 kHz, blocks of 1", 22050.0, 2, 1, false },
    };
} // namespace

//==============================================================================
// The plug-in's reverb replaced the framework's without changing a sample of what the Intel build
// made: on Intel the two must agree to the bit, whatever the rate, layout, cut or automation.
TEST (StereoReverb, MatchesTheFrameworkReverbBitForBitOnIntel)
{
#if JUCE_INTEL
    for (const auto& c : kCases)
        EXPECT_TRUE (testing_helpers::isBitIdentical (render<StereoReverb> (c), render<juce::dsp::Reverb> (c)))
            << c.name;
#else
    GTEST_SKIP() << "the framework's reverb rounds differently off Intel processors by design";
#endif
}

// The feedback never holds a denormal, even where nothing flushes them (no ScopedNoDenormals
// here): a tail left alone for ten seconds settles at the filters' smallest step (far above any
// denormal) instead of decaying into denormals, which are slow on many processors and, flushed or
// not depending on the processor, would round differently.
TEST (StereoReverb, TailNeverDecaysIntoDenormals)
{
    constexpr double kRate = 22050.0;
    constexpr int kBlockSize = 2205;
    constexpr int kSilentBlocks = 100; // ten seconds: long enough to reach denormals unflushed

    StereoReverb reverb;
    reverb.prepare ({ kRate, (juce::uint32) kBlockSize, 2 });
    reverb.reset();

    juce::Reverb::Parameters parameters;
    parameters.wetLevel = 1.0f;
    parameters.dryLevel = 0.0f;
    parameters.roomSize = 0.2f;
    parameters.damping = 0.5f;

    juce::AudioBuffer<float> block (2, kBlockSize);
    block.clear();
    block.setSample (0, 0, 1.0f);
    block.setSample (1, 0, -1.0f);
    block.setSample (0, 1, 0.5f);

    auto denormals = 0;

    for (int index = 0; index <= kSilentBlocks; ++index)
    {
        reverb.setParameters (parameters);
        juce::dsp::AudioBlock<float> audio (block);
        reverb.process (juce::dsp::ProcessContextReplacing<float> (audio));

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < kBlockSize; ++i)
                denormals += std::fpclassify (block.getSample (channel, i)) == FP_SUBNORMAL ? 1 : 0;

        block.clear();
    }

    EXPECT_EQ (denormals, 0);
}
