/*
 * Checks the processor bit for bit against reference::SignalPath over sample rates, block sizes
 * and layouts under random automation. It then tests single behaviours: bypass, pre-delay timing,
 * the dry share, freeze, mono fold, level metering, re-preparation, splitting of over-long blocks,
 * processing before preparation, damaged input and the range of accepted rates and block sizes.
 * The reference model takes settings as plain values, so readSettings is called after each
 * automation step and before the block is processed. Most tests run two processors side by side,
 * with the same or swapped input, and compare their outputs exactly.
 */
#include "ProcessorTestHelpers.h"
#include "ReferenceSignalPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

using namespace testing_helpers;

namespace
{
    //==============================================================================
    using reference::Settings;

    // Packs the eight plain values into Settings in the model's field order; each of the three
    // switches counts as on above 0.5.
    Settings readSettings (AudioPluginAudioProcessor& processor)
    {
        return { plainValue (processor, ParamIds::preDelay),      plainValue (processor, ParamIds::roomSize),
                 plainValue (processor, ParamIds::damping),       plainValue (processor, ParamIds::width),
                 plainValue (processor, ParamIds::mix),           plainValue (processor, ParamIds::freeze) > 0.5f,
                 plainValue (processor, ParamIds::active) > 0.5f, plainValue (processor, ParamIds::mono) > 0.5f };
    }

    // Moves a few parameters at random, as automation would between blocks.
    void automateRandomly (AudioPluginAudioProcessor& processor, juce::Random& random)
    {
        // Each of the five continuous parameters gets a new normalised value with a one-in-three
        // chance per call.
        static const char* const continuous[] = { ParamIds::preDelay, ParamIds::roomSize, ParamIds::damping,
                                                  ParamIds::width, ParamIds::mix };
        static const char* const switches[] = { ParamIds::freeze, ParamIds::active, ParamIds::mono };

        for (const auto* id : continuous)
            if (random.nextInt (3) == 0)
                parameter (processor, id).setValueNotifyingHost (random.nextFloat());

        // Switches flip rarely so that long stretches run in every mode.
        for (const auto* id : switches)
            if (random.nextInt (12) == 0)
            {
                auto& sw = parameter (processor, id);
                // Flips by the normalised value: above 0.5 goes to 0, otherwise to 1.
                sw.setValueNotifyingHost (sw.getValue() > 0.5f ? 0.0f : 1.0f);
            }
    }

    void fillTestSignal (juce::AudioBuffer<float>& buffer, juce::Random& random, int blockIndex)
    {
        // Cycles four signals by block index: full noise, one impulse per channel at a random
        // position (0.9 left, −0.7 right), digital silence, and noise at level argument 0.05.
        switch (blockIndex % 4)
        {
            case 0: fillNoise (buffer, random); break;
            case 1:
                buffer.clear();
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    buffer.setSample (c, random.nextInt (buffer.getNumSamples()), c == 0 ? 0.9f : -0.7f);
                break;
            case 2: buffer.clear(); break;
            default: fillNoise (buffer, random, 0.05f); break;
        }
    }

    // Returns the index of the first sample that is not exactly zero, or −1 for an all-zero
    // channel.
    int firstNonZeroSample (const juce::AudioBuffer<float>& buffer, int channel)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            // Exact: silence is bit-exact zero until the tail arrives (std::equal_to, as no tolerance is meant).
            if (! std::equal_to<float>() (buffer.getSample (channel, i), 0.0f))
                return i;
        return -1;
    }

    // Runs an impulse through a prepared processor whose reverb has settled on its own gains, and
    // returns where the reverberated impulse first appears.
    int impulseOnset (double sampleRate, float preDelayMs)
    {
        constexpr int blockSize = 512;
        // Half a second of output: 22050 samples at 44100 Hz.
        const auto length = (int) (sampleRate * 0.5);

        AudioPluginAudioProcessor processor;
        setPlainValue (processor, ParamIds::mix, 1.0f);
        setPlainValue (processor, ParamIds::preDelay, preDelayMs);
        prepare (processor, sampleRate, blockSize, 2);

        // Let the reverb's own dry path finish closing (it glides over 10 ms) before the impulse.
        for (int settled = 0; settled < (int) (sampleRate * 0.05); settled += blockSize)
        {
            // Silence in whole blocks for at least 50 ms: at 44100 Hz, 2205 samples round up to
            // five 512-sample blocks.
            juce::AudioBuffer<float> silence (2, blockSize);
            silence.clear();
            process (processor, silence);
        }

        juce::AudioBuffer<float> output (2, length);
        output.clear();

        for (int start = 0; start < length; start += blockSize)
        {
            juce::AudioBuffer<float> block (2, blockSize);
            block.clear();
            // Only the first block carries the impulse, 1.0 at sample 0 on the left; the right
            // channel stays silent and is never measured.
            if (start == 0)
                block.setSample (0, 0, 1.0f);
            process (processor, block);
            // Copies only what fits in length: at 44100 Hz the last block starts at 22016 and
            // contributes 34 of its 512 samples.
            output.copyFrom (0, start, block, 0, 0, juce::jmin (blockSize, length - start));
        }

        return firstNonZeroSample (output, 0);
    }

    struct PathCase
    {
        double sampleRate;
        int blockSize;
        int channels;
    };

    // Lets gtest print a case readably in failure messages; gtest finds it by argument-dependent
    // lookup, hence maybe_unused.
    [[maybe_unused]] void PrintTo (const PathCase& c, std::ostream* os)
    {
        *os << c.sampleRate << " Hz, block " << c.blockSize << ", " << c.channels << " channel(s)";
    }

    std::string describe (const testing::TestParamInfo<PathCase>& info)
    {
        // Builds names such as 44100Hz_77_stereo; casting the rate to int is exact for every rate
        // used here.
        return std::to_string ((int) info.param.sampleRate) + "Hz_" + std::to_string (info.param.blockSize) + "_"
               + (info.param.channels == 1 ? "mono" : "stereo");
    }

    class SignalPath : public testing::TestWithParam<PathCase>
    {
    };

    std::vector<PathCase> allPathCases()
    {
        std::vector<PathCase> cases;
        // 4 rates × 3 block sizes × 2 layouts give 24 cases, with block lengths from a single
        // sample to 4096.
        for (const auto rate : { 22050.0, 44100.0, 96000.0, 192000.0 })
            for (const auto block : { 1, 77, 4096 })
                for (const auto channels : { 1, 2 })
                    cases.push_back ({ rate, block, channels });
        return cases;
    }
} // namespace

//==============================================================================
TEST_P (SignalPath, MatchesTheReferenceModelToTheBitUnderAutomation)
{
    const auto [sampleRate, blockSize, channels] = GetParam();
    // At least 300 blocks and about 30000 samples: block 77 runs 389 blocks, block 4096 runs 300,
    // block 1 runs 30000.
    const auto numBlocks = juce::jmax (300, 30000 / blockSize);

    AudioPluginAudioProcessor processor;
    prepare (processor, sampleRate, blockSize, channels);
    reference::SignalPath model;
    // Prepared on the processor's initial settings, so model and processor start from the same
    // state.
    model.prepare (sampleRate, blockSize, channels, readSettings (processor));

    juce::Random random (0x5eed + blockSize);
    juce::AudioBuffer<float> input (channels, blockSize), expected (channels, blockSize);

    for (int blockIndex = 0; blockIndex < numBlocks; ++blockIndex)
    {
        automateRandomly (processor, random);
        fillTestSignal (input, random, blockIndex);
        expected.makeCopyOf (input);

        // Read after this block's automation and before processing, the values the processor uses
        // for the block.
        const auto settings = readSettings (processor);
        // Saved to check that a bypassed block, or the right level in mono, is left as it was.
        const auto levelsBefore = std::make_pair (processor.outputLevelLeft.load(), processor.outputLevelRight.load());

        process (processor, input);
        model.process (expected, settings);

        // ASSERT, so a failure reports the first block that differs rather than every block after
        // it.
        ASSERT_TRUE (isBitIdentical (input, expected)) << "block " << blockIndex;
        ASSERT_TRUE (isAllFinite (input)) << "block " << blockIndex;

        // Levels are the peaks of the block just processed; a bypassed block leaves them alone.
        if (settings.active)
        {
            // Exact equality: the published level is the peak over the processed block; in mono
            // the right level is not updated.
            EXPECT_EQ (processor.outputLevelLeft.load(), input.getMagnitude (0, 0, blockSize));
            EXPECT_EQ (processor.outputLevelRight.load(),
                       channels == 2 ? input.getMagnitude (1, 0, blockSize) : levelsBefore.second);
        }
        else
        {
            EXPECT_EQ (processor.outputLevelLeft.load(), levelsBefore.first);
            EXPECT_EQ (processor.outputLevelRight.load(), levelsBefore.second);
        }
    }
}

TEST_P (SignalPath, MixZeroReturnsTheDryInputExactly)
{
    const auto [sampleRate, blockSize, channels] = GetParam();

    AudioPluginAudioProcessor processor;
    // Mix 0 must give the input back bit for bit even with a full room, a 12.3 ms pre-delay and
    // noise at level argument 2.0.
    setPlainValue (processor, ParamIds::mix, 0.0f);
    setPlainValue (processor, ParamIds::roomSize, 1.0f);
    setPlainValue (processor, ParamIds::preDelay, 12.3f);
    prepare (processor, sampleRate, blockSize, channels);

    juce::Random random (42);
    juce::AudioBuffer<float> buffer (channels, blockSize), original (channels, blockSize);

    for (int blockIndex = 0; blockIndex < juce::jmax (50, 5000 / blockSize); ++blockIndex)
    {
        // Mono fold changes every ten blocks: on at blocks 5, 25 and 45, off at 15 and 35.
        if (blockIndex % 10 == 5)
            setPlainValue (processor, ParamIds::mono, blockIndex % 20 == 5 ? 1.0f : 0.0f);

        fillNoise (buffer, random, 2.0f);
        original.makeCopyOf (buffer);
        process (processor, buffer);
        ASSERT_TRUE (isBitIdentical (buffer, original)) << "block " << blockIndex;
    }
}

INSTANTIATE_TEST_SUITE_P (RatesBlocksAndLayouts, SignalPath, testing::ValuesIn (allPathCases()), describe);

//==============================================================================
TEST (BlockProcessing, BypassPassesAudioUntouchedAndFreezesTheState)
{
    constexpr int blockSize = 256;
    juce::Random random (7);

    // Both get the same settings and input; one is bypassed for 30 blocks in between and must then
    // sound exactly like the one that never stopped.
    AudioPluginAudioProcessor bypassed, uninterrupted;
    for (auto* p : { &bypassed, &uninterrupted })
    {
        setPlainValue (*p, ParamIds::preDelay, 20.0f);
        prepare (*p, 48000.0, blockSize, 2);
    }

    juce::AudioBuffer<float> signal (2, blockSize), copy (2, blockSize);
    for (int i = 0; i < 20; ++i)
    {
        fillNoise (signal, random);
        copy.makeCopyOf (signal);
        process (bypassed, signal);
        process (uninterrupted, copy);
    }

    // Levels from the last active block; the bypassed blocks must leave them unchanged.
    const auto levelLeft = bypassed.outputLevelLeft.load();
    const auto levelRight = bypassed.outputLevelRight.load();

    setPlainValue (bypassed, ParamIds::active, 0.0f);
    for (int i = 0; i < 30; ++i)
    {
        fillNoise (signal, random, 3.0f);
        copy.makeCopyOf (signal);
        process (bypassed, signal);
        ASSERT_TRUE (isBitIdentical (signal, copy));
    }
    EXPECT_EQ (bypassed.outputLevelLeft.load(), levelLeft);
    EXPECT_EQ (bypassed.outputLevelRight.load(), levelRight);

    // Back on, the tail and the delayed input resume exactly where they stopped.
    setPlainValue (bypassed, ParamIds::active, 1.0f);
    for (int i = 0; i < 20; ++i)
    {
        fillNoise (signal, random);
        copy.makeCopyOf (signal);
        process (bypassed, signal);
        process (uninterrupted, copy);
        ASSERT_TRUE (isBitIdentical (signal, copy)) << "block " << i;
    }
}

TEST (BlockProcessing, PreDelayShiftsTheReverbByTheRoundedAmount)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        // 0 ms still delays the reverb's input by one sample; 150 ms by 0.15 s more than that minus one.
        const auto shortest = impulseOnset (rate, 0.0f);
        const auto longest = impulseOnset (rate, 150.0f);
        ASSERT_GT (shortest, 0);
        // Each extra millisecond span moves the onset by its sample count minus one: at 48000 Hz,
        // 150 ms is 7200 samples, so the onset moves by 7199.
        EXPECT_EQ (longest - shortest, (int) (0.15 * rate) - 1) << rate << " Hz";
        // At 48000 Hz, 10 ms rounds to 480 samples, so the onset moves by 479.
        EXPECT_EQ (impulseOnset (rate, 10.0f) - shortest, (int) std::lround (0.01 * rate) - 1) << rate << " Hz";
    }
}

TEST (BlockProcessing, FirstOutputSampleIsTheDryShareBecauseTheReverbInputIsDelayed)
{
    AudioPluginAudioProcessor processor;
    prepare (processor, 44100.0, 64, 2);

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, -0.5f);
    process (processor, buffer);

    // The reverb contributes nothing yet, so the first sample is the dry share alone (0.7 at the
    // default mix).
    const auto dryGain = 1.0f - plainValue (processor, ParamIds::mix);
    // Near, not equal, for the default mix; the sample checks below use the value read back, so
    // they can compare exactly.
    EXPECT_NEAR (dryGain, 0.7f, 1.0e-6f);
    EXPECT_EQ (buffer.getSample (0, 0), dryGain);
    EXPECT_EQ (buffer.getSample (1, 0), -0.5f * dryGain);
}

// Fully wet, nothing may come out before the reverb's first echo, also in the first 10 ms after
// preparation, while the reverb would still be gliding its gains if it had been prepared on
// settings other than ours. Every factory preset, at its own pre-delay, and the shortest one.
TEST (BlockProcessing, FullyWetGivesSilenceBeforeTheFirstEchoRightAfterPreparation)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    // 100 ms at 48000 Hz is 4800 samples, processed as 256-sample views; the last view holds 4800
    // − 18 × 256 = 192 samples.
    const auto length = (int) (rate * 0.1);

    // Each preset, then the defaults with no pre-delay at all.
    std::vector<const FactoryPreset*> cases;
    for (const auto& preset : kPresets)
        cases.push_back (&preset);
    // nullptr marks the extra case: default settings with the pre-delay set to 0.
    cases.push_back (nullptr);

    for (const auto* preset : cases)
    {
        const juce::String name = preset != nullptr ? preset->name : "defaults, no pre-delay";
        AudioPluginAudioProcessor processor;
        if (preset != nullptr)
            applyFactoryPreset (processor.parameters, *preset);
        else
            setPlainValue (processor, ParamIds::preDelay, 0.0f);
        // Set after the preset is applied, so the preset cannot change the mix back.
        setPlainValue (processor, ParamIds::mix, 1.0f);
        const auto preDelayMs = plainValue (processor, ParamIds::preDelay);
        // Settings are in place before prepare, so the processor is prepared on them and its first
        // 10 ms after preparation are checked too.
        prepare (processor, rate, blockSize, 2);

        juce::AudioBuffer<float> output (2, length);
        output.clear();
        // Impulse of 1.0 left and −0.5 right at sample 0; each block is processed in place inside
        // this buffer.
        output.setSample (0, 0, 1.0f);
        output.setSample (1, 0, -0.5f);

        for (int start = 0; start < length; start += blockSize)
        {
            // A view onto output starting at sample start, so each block's result lands back in
            // output without a copy.
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start,
                                            juce::jmin (blockSize, length - start));
            process (processor, block);
        }

        // The left channel must be exactly zero up to the first echo that firstReverbEcho gives
        // for this rate and pre-delay, and non-zero at it.
        const auto echo = firstReverbEcho (rate, preDelayMs);
        EXPECT_EQ (firstNonZeroSample (output, 0), echo) << name;
        const auto right = firstNonZeroSample (output, 1);
        // The right channel may stay silent throughout (−1) or start at the echo or later, never
        // before.
        EXPECT_TRUE (right < 0 || right >= echo) << name << ": right channel at " << right;
    }
}

TEST (BlockProcessing, FreezeKeepsNewInputOutAndHoldsThePreDelay)
{
    constexpr int blockSize = 128;
    juce::Random random (3);

    // A fresh, frozen reverb has nothing to sustain: with the wet signal alone, the output is silence.
    {
        AudioPluginAudioProcessor processor;
        setPlainValue (processor, ParamIds::freeze, 1.0f);
        setPlainValue (processor, ParamIds::mix, 1.0f);
        prepare (processor, 44100.0, blockSize, 2);

        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int i = 0; i < 100; ++i)
        {
            fillNoise (buffer, random);
            process (processor, buffer);
            // Exactly zero, not just quiet, for all 100 noise blocks.
            ASSERT_EQ (buffer.getMagnitude (0, blockSize), 0.0f);
        }
    }

    // Impulse into a 50 ms pre-delay, then freeze before it leaves the line: the impulse must
    // emerge only after the line has run for its 50 ms of unfrozen time.
    {
        // One processor is frozen part-way, the other keeps running; both are mono, fully wet,
        // with room size 0.
        AudioPluginAudioProcessor processor, reference;
        for (auto* p : { &processor, &reference })
        {
            setPlainValue (*p, ParamIds::mix, 1.0f);
            setPlainValue (*p, ParamIds::preDelay, 50.0f);
            setPlainValue (*p, ParamIds::roomSize, 0.0f);
            prepare (*p, 48000.0, blockSize, 1);
        }

        juce::AudioBuffer<float> buffer (1, blockSize), referenceBuffer (1, blockSize);
        auto runBoth = [&] (bool impulse)
        {
            buffer.clear();
            referenceBuffer.clear();
            if (impulse)
            {
                buffer.setSample (0, 0, 1.0f);
                referenceBuffer.setSample (0, 0, 1.0f);
            }
            process (processor, buffer);
            process (reference, referenceBuffer);
        };

        // The impulse goes in at block 0; ten blocks are 1280 samples, still inside the 50 ms line
        // of 2400 samples at 48000 Hz.
        runBoth (true);
        for (int i = 1; i < 10; ++i)
            runBoth (false);

        // Frozen for a second: input (and the pre-delay) stands still in the frozen processor.
        setPlainValue (processor, ParamIds::freeze, 1.0f);
        // 375 blocks of 128 samples is 48000 samples, one second. Each carries a 1.0 at sample 5
        // that, frozen, must not reach the reverb.
        for (int i = 0; i < 375; ++i)
        {
            buffer.clear();
            buffer.setSample (0, 5, 1.0f);
            process (processor, buffer);
        }
        setPlainValue (processor, ParamIds::freeze, 0.0f);

        // The frozen reverb was empty of the impulse, so after release both run in step again
        // apart from the reverb's glide back out of freeze: the impulse appears at the same place.
        int processorOnset = -1, referenceOnset = -1;
        // Both resume from block index 10, so onsets count only unfrozen time; the loop stops once
        // both are found, or after 390 blocks.
        for (int i = 10; i < 400 && (processorOnset < 0 || referenceOnset < 0); ++i)
        {
            runBoth (false);
            if (processorOnset < 0 && firstNonZeroSample (buffer, 0) >= 0)
                processorOnset = i * blockSize + firstNonZeroSample (buffer, 0);
            if (referenceOnset < 0 && firstNonZeroSample (referenceBuffer, 0) >= 0)
                referenceOnset = i * blockSize + firstNonZeroSample (referenceBuffer, 0);
        }

        ASSERT_GT (referenceOnset, 0);
        EXPECT_EQ (processorOnset, referenceOnset);
    }
}

TEST (BlockProcessing, MonoFoldFeedsBothReverbInputsTheSameSignal)
{
    constexpr int blockSize = 300;
    juce::Random random (11);

    AudioPluginAudioProcessor straight, swapped;
    // Both fold to mono, fully wet at width 1; swapped gets the channels exchanged.
    for (auto* p : { &straight, &swapped })
    {
        setPlainValue (*p, ParamIds::mono, 1.0f);
        setPlainValue (*p, ParamIds::mix, 1.0f);
        setPlainValue (*p, ParamIds::width, 1.0f);
        prepare (*p, 44100.0, blockSize, 2);
    }

    // Folded, the reverb cannot tell left from right: swapping the inputs changes nothing.
    juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
    for (int block = 0; block < 40; ++block)
    {
        fillNoise (a, random);
        // b is a with left and right swapped.
        b.copyFrom (0, 0, a, 1, 0, blockSize);
        b.copyFrom (1, 0, a, 0, 0, blockSize);
        process (straight, a);
        process (swapped, b);
        ASSERT_TRUE (isBitIdentical (a, b)) << "block " << block;
    }

    // The dry share stays stereo: with the wet parts equal, the outputs differ by the dry difference.
    for (auto* p : { &straight, &swapped })
        setPlainValue (*p, ParamIds::mix, 0.5f);

    // At mix 0.5 the dry gain is 0.5, so a's left minus b's left should be (inL − inR) × 0.5 once
    // the equal wet parts cancel.
    const auto dryGain = 1.0f - plainValue (straight, ParamIds::mix);
    fillNoise (a, random);
    b.copyFrom (0, 0, a, 1, 0, blockSize);
    b.copyFrom (1, 0, a, 0, 0, blockSize);
    juce::AudioBuffer<float> input;
    // Saved before a is processed in place.
    input.makeCopyOf (a);
    process (straight, a);
    process (swapped, b);

    for (int i = 0; i < blockSize; ++i)
        ASSERT_NEAR (a.getSample (0, i) - b.getSample (0, i),
                     (input.getSample (0, i) - input.getSample (1, i)) * dryGain, 1.0e-6f);
}

TEST (BlockProcessing, EmptyBlockPublishesSilentLevels)
{
    // After a loud block, a zero-length block must publish 0 for both levels, in mono too.
    for (const auto channels : { 1, 2 })
    {
        AudioPluginAudioProcessor processor;
        prepare (processor, 44100.0, 64, channels);

        juce::AudioBuffer<float> loud (channels, 64);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (loud.getWritePointer (c), 0.8f, 64);
        process (processor, loud);
        ASSERT_GT (processor.outputLevelLeft.load(), 0.0f);

        juce::AudioBuffer<float> empty (channels, 0);
        process (processor, empty);
        EXPECT_EQ (processor.outputLevelLeft.load(), 0.0f);
        EXPECT_EQ (processor.outputLevelRight.load(), 0.0f) << channels << " channel(s)";
    }
}

TEST (BlockProcessing, NewSampleRateClearsTheTail)
{
    AudioPluginAudioProcessor processor;
    // A full room and a 100 ms pre-delay leave a tail that is still sounding in the silent block
    // after fifty noise blocks.
    setPlainValue (processor, ParamIds::roomSize, 1.0f);
    setPlainValue (processor, ParamIds::preDelay, 100.0f);
    prepare (processor, 44100.0, 512, 2);

    juce::Random random (5);
    juce::AudioBuffer<float> buffer (2, 512);
    for (int i = 0; i < 50; ++i)
    {
        fillNoise (buffer, random);
        process (processor, buffer);
    }

    buffer.clear();
    process (processor, buffer);
    ASSERT_GT (buffer.getMagnitude (0, 512), 0.0f);

    // Re-preparing at a new rate must drop that tail: twenty silent blocks must come out exactly
    // silent.
    prepare (processor, 96000.0, 512, 2);
    for (int i = 0; i < 20; ++i)
    {
        buffer.clear();
        process (processor, buffer);
        ASSERT_EQ (buffer.getMagnitude (0, 512), 0.0f) << "block " << i;
    }
}

TEST (BlockProcessing, BlocksLongerThanPreparedAreProcessedInPiecesWithoutChangingTheSound)
{
    constexpr int preparedSize = 100;
    constexpr int hostBlock = 357;
    juce::Random random (9);

    AudioPluginAudioProcessor small, large;
    // small is prepared for 100 samples yet gets 357-sample blocks; large is prepared for the
    // whole host block.
    prepare (small, 44100.0, preparedSize, 2);
    prepare (large, 44100.0, hostBlock, 2);

    juce::AudioBuffer<float> a (2, hostBlock), b (2, hostBlock);
    for (int i = 0; i < 30; ++i)
    {
        // small's parameters move at random and large copies all eight plain values, so both see
        // the same settings each block.
        automateRandomly (small, random);
        for (const auto* id : { ParamIds::preDelay, ParamIds::roomSize, ParamIds::damping, ParamIds::width,
                                ParamIds::mix, ParamIds::freeze, ParamIds::active, ParamIds::mono })
            setPlainValue (large, id, plainValue (small, id));

        fillNoise (a, random);
        b.makeCopyOf (a);
        process (small, a);
        process (large, b);
        ASSERT_TRUE (isBitIdentical (a, b)) << "block " << i;
        // The level published after a block that was split must equal the level from processing it
        // whole.
        EXPECT_EQ (small.outputLevelLeft.load(), large.outputLevelLeft.load());
    }
}

TEST (BlockProcessing, BlockBeforePreparationPassesDry)
{
    AudioPluginAudioProcessor processor;
    juce::Random random (1);
    juce::AudioBuffer<float> buffer (2, 256), original (2, 256);
    fillNoise (buffer, random);
    original.makeCopyOf (buffer);

    // Without prepare, processing must leave the input untouched.
    process (processor, buffer);
    EXPECT_TRUE (isBitIdentical (buffer, original));
}

TEST (BlockProcessing, SilentFlaggedBufferGivesSilentDryCopy)
{
    AudioPluginAudioProcessor processor;
    setPlainValue (processor, ParamIds::mix, 0.0f);
    prepare (processor, 44100.0, 128, 2);

    juce::AudioBuffer<float> buffer (2, 128);
    // clear also marks the buffer as silent in JUCE; with mix 0 the output and the published level
    // must both stay 0.
    buffer.clear(); // flagged as silent
    process (processor, buffer);
    EXPECT_EQ (buffer.getMagnitude (0, 128), 0.0f);
    EXPECT_EQ (processor.outputLevelLeft.load(), 0.0f);
}

//==============================================================================
// A glitching upstream plug-in may hand us a NaN or an infinity, or two huge samples whose mono
// fold overflows. None of it may stay in the reverb: the processor must sound exactly like one
// fed silence at those samples, except at the damaged samples themselves, whose dry share is the
// host's own audio.
struct DamagedInputCase
{
    const char* name;
    int channels;
    // Sets the mono parameter, so the two damaged samples are summed into the reverb's input.
    bool monoFold;
    float left, right; // written over the input at the damaged samples
};

void PrintTo (const DamagedInputCase& damagedCase, std::ostream* out)
{
    *out << damagedCase.name;
}

class DamagedInput : public testing::TestWithParam<DamagedInputCase>
{
};

TEST_P (DamagedInput, SoundsLikeSilenceAtTheDamagedSamplesAndLeavesAFiniteTail)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int damagedBlock = 10;
    constexpr int blocks = 60; // 0.32 s: well past the pre-delay and into the tail
    // Damage at both edges of the block (0 and 255) and at two adjacent samples, 17 and 18.
    const int damagedSamples[] = { 0, 17, 18, 255 };
    const auto& param = GetParam();

    AudioPluginAudioProcessor damaged, silenced;
    for (auto* p : { &damaged, &silenced })
    {
        setPlainValue (*p, ParamIds::preDelay, 20.0f);
        setPlainValue (*p, ParamIds::mix, 0.5f);
        setPlainValue (*p, ParamIds::mono, param.monoFold ? 1.0f : 0.0f);
        prepare (*p, sampleRate, blockSize, param.channels);
    }

    juce::Random random (21);
    juce::AudioBuffer<float> input (param.channels, blockSize), a, b;
    float tailAfterDamage = 0.0f;

    for (int block = 0; block < blocks; ++block)
    {
        // The noise level drops to 0 from block 15, so the final block holds only the reverb's
        // tail.
        fillNoise (input, random, block < damagedBlock + 5 ? 0.5f : 0.0f);
        a.makeCopyOf (input);
        b.makeCopyOf (input);

        // a gets the damaged values on every channel and b gets zeros there: the silence the
        // damage must sound like.
        if (block == damagedBlock)
            for (const auto i : damagedSamples)
                for (int channel = 0; channel < param.channels; ++channel)
                {
                    a.setSample (channel, i, channel == 0 ? param.left : param.right);
                    b.setSample (channel, i, 0.0f);
                }

        process (damaged, a);
        process (silenced, b);

        for (int channel = 0; channel < param.channels; ++channel)
            for (int i = 0; i < blockSize; ++i)
            {
                // Only the four damaged positions in block 10 are exempt; every other sample of
                // every block must match bit for bit.
                const auto isDamagedSample = block == damagedBlock
                                             && std::find (std::begin (damagedSamples), std::end (damagedSamples), i)
                                                    != std::end (damagedSamples);

                if (! isDamagedSample)
                {
                    ASSERT_EQ (a.getSample (channel, i), b.getSample (channel, i))
                        << "block " << block << ", channel " << channel << ", sample " << i;
                }
            }

        // Only the blocks after the damage must be finite; block 10 still passes the damaged
        // values through its dry share.
        if (block > damagedBlock)
        {
            ASSERT_TRUE (isAllFinite (a)) << "block " << block;
        }

        if (block == blocks - 1)
            tailAfterDamage = a.getMagnitude (0, 0, blockSize);
    }

    EXPECT_GT (tailAfterDamage, 0.0f) << "the reverb went silent instead of carrying the finite part's tail";
}

INSTANTIATE_TEST_SUITE_P (
    NonFiniteAndOverflowingSamples, DamagedInput,
    testing::Values (DamagedInputCase { "NaNStereo", 2, false, std::numeric_limits<float>::quiet_NaN(),
                                        std::numeric_limits<float>::quiet_NaN() },
                     DamagedInputCase { "InfinitiesStereo", 2, false, std::numeric_limits<float>::infinity(),
                                        -std::numeric_limits<float>::infinity() },
                     DamagedInputCase { "NaNAndInfinityMonoFold", 2, true, std::numeric_limits<float>::quiet_NaN(),
                                        std::numeric_limits<float>::infinity() },
                     DamagedInputCase { "NaNMonoLayout", 1, false, std::numeric_limits<float>::quiet_NaN(), 0.0f },
                     DamagedInputCase { "FoldThatOverflows", 2, true, std::numeric_limits<float>::max(),
                                        std::numeric_limits<float>::max() }),
    [] (const testing::TestParamInfo<DamagedInputCase>& caseInfo) { return std::string (caseInfo.param.name); });

// Finite input near the top of the float range can overflow the reverb's own sums. What comes out
// of such a block is lost, but the reverb must not keep circulating the overflow afterwards.
TEST (BlockProcessing, ReverbRecoversFromInputLoudEnoughToOverflowIt)
{
    constexpr int blockSize = 512;
    constexpr int blocksAfter = 40;

    AudioPluginAudioProcessor processor;
    setPlainValue (processor, ParamIds::roomSize, 1.0f);
    setPlainValue (processor, ParamIds::mix, 1.0f);
    prepare (processor, 48000.0, blockSize, 2);

    juce::Random random (8);
    juce::AudioBuffer<float> buffer (2, blockSize);

    // Both channels alternate between +max and −max on every sample.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (channel, i, (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::max());

    process (processor, buffer);

    // Forty noise blocks must all be finite, and the last must still carry sound.
    for (int block = 0; block < blocksAfter; ++block)
    {
        fillNoise (buffer, random);
        process (processor, buffer);
        ASSERT_TRUE (isAllFinite (buffer)) << "block " << block << " after the overflow";
    }

    EXPECT_GT (buffer.getMagnitude (0, 0, blockSize), 0.0f) << "the reverb went silent for good";
}

//==============================================================================
// Hosts and damaged files can announce any sample rate and block size. Inside the supported range
// the processor is prepared and reverberates; outside it, it is left unprepared, also after an
// earlier good preparation, and every block passes dry. Nothing may crash, divide by zero or
// allocate without bound on the way.
struct PreparationCase
{
    const char* name;
    double sampleRate;
    int blockSize;
    bool prepared;
};

void PrintTo (const PreparationCase& preparationCase, std::ostream* out)
{
    *out << preparationCase.name;
}

class Preparation : public testing::TestWithParam<PreparationCase>
{
};

TEST_P (Preparation, PreparesOnlyForSupportedRatesAndBlockSizesAndOtherwisePassesDry)
{
    constexpr int hostBlock = 700;
    constexpr int blocks = 4;
    const auto& param = GetParam();

    for (const auto channels : { 1, 2 })
    {
        AudioPluginAudioProcessor processor;
        setPlainValue (processor, ParamIds::mix, 0.5f);
        setPlainValue (processor, ParamIds::preDelay, 0.0f);

        // A good stream first, so that a bad preparation has a tail and a prepared state to undo.
        prepare (processor, 48000.0, 512, channels);
        juce::Random random (3);
        // 700 samples, more than the 512 of the first preparation.
        juce::AudioBuffer<float> buffer (channels, hostBlock), original;
        fillNoise (buffer, random);
        process (processor, buffer);

        // Re-prepares the same processor on the case's rate and block size after the good stream.
        prepare (processor, param.sampleRate, param.blockSize, channels);
        // Matches the expected result, except that BlockOfZero, BlockNegative and BlockSmallestInt
        // use the supported 48000 Hz yet leave the processor unprepared.
        EXPECT_EQ (AudioPluginAudioProcessor::isSupportedSampleRate (param.sampleRate),
                   param.prepared || param.blockSize < 1);

        for (int block = 0; block < blocks; ++block)
        {
            fillNoise (buffer, random);
            original.makeCopyOf (buffer);
            process (processor, buffer);

            ASSERT_TRUE (isAllFinite (buffer)) << channels << " channel(s), block " << block;
            // Prepared cases must change the audio, since mix is 0.5 with no pre-delay; unprepared
            // cases must pass all four blocks bit for bit.
            ASSERT_EQ (isBitIdentical (buffer, original), ! param.prepared)
                << channels << " channel(s), block " << block;
        }
    }
}

// The cases bound the supported rates at 8000 and 768000 Hz inclusive (7999 and 768001 fail); any
// block size from 1 up to the largest int is accepted.
INSTANTIATE_TEST_SUITE_P (
    RatesAndBlockSizes, Preparation,
    testing::Values (
        PreparationCase { "Rate8k", 8000.0, 512, true }, PreparationCase { "Rate11025", 11025.0, 512, true },
        PreparationCase { "Rate44100", 44100.0, 512, true }, PreparationCase { "Rate96k", 96000.0, 512, true },
        PreparationCase { "Rate192k", 192000.0, 512, true }, PreparationCase { "Rate384k", 384000.0, 512, true },
        PreparationCase { "Rate768k", 768000.0, 512, true }, PreparationCase { "RateZero", 0.0, 512, false },
        PreparationCase { "RateNegative", -48000.0, 512, false },
        PreparationCase { "RateNaN", std::numeric_limits<double>::quiet_NaN(), 512, false },
        PreparationCase { "RateInfinite", std::numeric_limits<double>::infinity(), 512, false },
        PreparationCase { "RateMinusInfinite", -std::numeric_limits<double>::infinity(), 512, false },
        PreparationCase { "Rate1Hz", 1.0, 512, false }, PreparationCase { "Rate30Hz", 30.0, 512, false },
        PreparationCase { "RateJustBelow8k", 7999.0, 512, false },
        PreparationCase { "RateJustAbove768k", 768001.0, 512, false },
        PreparationCase { "Rate1GHz", 1.0e9, 512, false },
        PreparationCase { "RateLargestDouble", std::numeric_limits<double>::max(), 512, false },
        PreparationCase { "BlockOfOne", 48000.0, 1, true }, PreparationCase { "BlockOfZero", 48000.0, 0, false },
        PreparationCase { "BlockNegative", 48000.0, -512, false },
        PreparationCase { "BlockSmallestInt", 48000.0, std::numeric_limits<int>::min(), false },
        PreparationCase { "BlockLargestPrepared", 48000.0, AudioPluginAudioProcessor::maxPreparedBlockSize, true },
        PreparationCase { "BlockLargestInt", 48000.0, std::numeric_limits<int>::max(), true }),
    [] (const testing::TestParamInfo<PreparationCase>& caseInfo) { return std::string (caseInfo.param.name); });
