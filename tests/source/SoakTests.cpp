#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>

// Long renders at the extremes of the parameters, sample rates, block sizes and layouts, and with
// inputs far outside the normal range: the output must stay finite and bounded, and a tail that is
// not frozen must die away once the input stops.

using testing_helpers::setPlainValue;

namespace
{
    //==============================================================================
    // The output bound, from the reverb's structure (StereoReverb, with wet level 1):
    // - each of the 8 comb filters per channel feeds back at most 0.98 (room size 1) and takes its
    //   input scaled by 0.015, so with input peak X its buffer stays within 0.015 X / (1 - 0.98)
    //   = 0.75 X. Leaving freeze ramps the feedback from 1 back to 0.98 over 10 ms while input is let
    //   in again; each comb is longer than 10 ms, so a cell is written at most once in the ramp and
    //   grows by at most 0.015 X per unfreeze. We allow 1.5 X, room for 50 unfreezes at full input.
    // - the 4 all-pass stages (feedback 0.5) each give at most 1 + 1 / (1 - 0.5) = 3 times their
    //   input's peak;
    // - the two wet gains add up to at most the wet scale factor 3.
    // The wet output is therefore within 8 x 1.5 x 3^4 x 3 = 2916 X; pre-delay (linear
    // interpolation), mono fold (an average) and the linear mix never exceed their inputs' peak.
    // Far above anything audible, the bound still catches a runaway feedback loop, an Inf or a NaN.
    constexpr int kCombs = 8;
    constexpr float kCombPeakPerInputPeak = 1.5f;
    constexpr float kAllPassGain = 3.0f;
    constexpr float kWetScale = 3.0f;
    constexpr float kOutputBoundPerInputPeak =
        kCombs * kCombPeakPerInputPeak * kAllPassGain * kAllPassGain * kAllPassGain * kAllPassGain * kWetScale;

    // -200 dB: where we call an unfrozen tail silent.
    const float kSilenceThreshold = juce::Decibels::decibelsToGain (-200.0f, -1000.0f);

    // The framework's reverb keeps its comb and all-pass states out of the denormal range by
    // adding and subtracting 0.1 (JUCE_UNDENORMALISE), which rounds them to multiples of about
    // 7.5e-9. Once a comb's decay per pass (1 - feedback) is below that step the comb stops
    // decaying, so with room size 1 (feedback 0.98) the tail does not reach -200 dB: it settles
    // into a tiny limit cycle, measured between -100 and -89 dBFS across the cases below. The tail
    // must get below -200 dB or settle under this floor, and must stay there.
    const float kResidualFloor = juce::Decibels::decibelsToGain (-80.0f, -1000.0f);

    // How long we wait for the tail: room size 1 with no damping reaches its residual floor (or
    // -200 dB) within about 30 s at any of the rates below.
    constexpr double kMaxTailSeconds = 60.0;
    constexpr double kSettledSeconds = 10.0; // the last stretch of the wait, checked to stay low

    std::atomic<double> secondsRendered { 0.0 };

    enum class Signal
    {
        noise,    // full-scale white noise
        square,   // full-scale square wave at 100 Hz
        hotPeaks, // noise at -20 dBFS with +24 dB spikes every 50 ms
        dc        // constant +24 dB
    };

    struct SoakCase
    {
        const char* name;
        double sampleRate;
        int blockSize;
        int channels; // 1 = mono layout, 2 = stereo
        float width;
        bool monoFold;
        double freezeTogglePeriod; // seconds between freeze toggles, 0 = never frozen
        Signal signal;
        double inputSeconds;
    };

    // Names the case in test listings instead of dumping its bytes.
    void PrintTo (const SoakCase& soak, std::ostream* stream)
    {
        *stream << soak.name;
    }

    float inputPeak (Signal signal)
    {
        return signal == Signal::noise || signal == Signal::square ? 1.0f : juce::Decibels::decibelsToGain (24.0f);
    }

    float sampleOf (Signal signal, juce::Random& random, juce::int64 index, double sampleRate)
    {
        constexpr double squareHz = 100.0;
        constexpr double spikeSpacingSeconds = 0.05;
        const auto hot = juce::Decibels::decibelsToGain (24.0f);

        switch (signal)
        {
            case Signal::noise: return random.nextFloat() * 2.0f - 1.0f;
            case Signal::square: return std::fmod ((double) index * squareHz / sampleRate, 1.0) < 0.5 ? 1.0f : -1.0f;
            case Signal::hotPeaks:
                if (index % (juce::int64) (spikeSpacingSeconds * sampleRate) == 0)
                    return (index / 7) % 2 == 0 ? hot : -hot;
                return (random.nextFloat() * 2.0f - 1.0f) * 0.1f;
            case Signal::dc: return hot;
        }

        return 0.0f;
    }

    class SoakTest : public testing::TestWithParam<SoakCase>
    {
    };
} // namespace

TEST_P (SoakTest, OutputStaysFiniteAndBoundedAndTheTailDies)
{
    const auto& soak = GetParam();
    AudioPluginAudioProcessor processor;

    const auto layout = soak.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout);
    buses.outputBuses.add (layout);
    ASSERT_TRUE (processor.setBusesLayout (buses));

    setPlainValue (processor, ParamIds::roomSize, 1.0f);
    setPlainValue (processor, ParamIds::damping, 0.0f);
    setPlainValue (processor, ParamIds::width, soak.width);
    setPlainValue (processor, ParamIds::mix, 1.0f);
    setPlainValue (processor, ParamIds::mono, soak.monoFold ? 1.0f : 0.0f);
    setPlainValue (processor, ParamIds::freeze, 0.0f);

    processor.setRateAndBufferSizeDetails (soak.sampleRate, soak.blockSize);
    processor.prepareToPlay (soak.sampleRate, soak.blockSize);

    juce::AudioBuffer<float> buffer (soak.channels, soak.blockSize);
    juce::MidiBuffer midi;
    juce::Random random (42);

    const auto bound = inputPeak (soak.signal) * kOutputBoundPerInputPeak;
    const auto inputSamples = (juce::int64) (soak.inputSeconds * soak.sampleRate);
    const auto toggleEvery = (juce::int64) (soak.freezeTogglePeriod * soak.sampleRate);
    const auto maxTailSamples = (juce::int64) (kMaxTailSeconds * soak.sampleRate);

    auto frozen = false;
    auto peak = 0.0f;
    juce::int64 position = 0;
    juce::int64 nextToggle = toggleEvery > 0 ? toggleEvery : inputSamples + 1;

    const auto checkBlock = [&] (juce::int64 at) -> bool
    {
        for (int channel = 0; channel < soak.channels; ++channel)
        {
            const auto* samples = buffer.getReadPointer (channel);

            for (int i = 0; i < soak.blockSize; ++i)
            {
                if (! std::isfinite (samples[i]) || std::abs (samples[i]) > bound)
                {
                    ADD_FAILURE() << "sample " << (at + i) << " on channel " << channel << " is " << samples[i]
                                  << " (bound " << bound << ")";
                    return false;
                }

                peak = juce::jmax (peak, std::abs (samples[i]));
            }
        }

        return true;
    };

    // The input phase, freeze toggled between blocks as a host's automation would.
    while (position < inputSamples)
    {
        if (position >= nextToggle)
        {
            frozen = ! frozen;
            setPlainValue (processor, ParamIds::freeze, frozen ? 1.0f : 0.0f);
            nextToggle += toggleEvery;
        }

        for (int i = 0; i < soak.blockSize; ++i)
        {
            const auto index = position + i;
            for (int channel = 0; channel < soak.channels; ++channel)
                buffer.setSample (channel, i,
                                  index < inputSamples ? sampleOf (soak.signal, random, index, soak.sampleRate) : 0.0f);
        }

        processor.processBlock (buffer, midi);

        if (! checkBlock (position))
            return;

        position += soak.blockSize;
    }

    // The tail: unfrozen, with silence in, it must fall below -200 dB (or to exact zero) in time.
    setPlainValue (processor, ParamIds::freeze, 0.0f);
    juce::int64 tail = 0;
    auto blockPeak = 0.0f;
    auto settledPeak = 0.0f;
    const auto settledFrom = maxTailSamples - (juce::int64) (kSettledSeconds * soak.sampleRate);

    do
    {
        buffer.clear();
        processor.processBlock (buffer, midi);

        if (! checkBlock (position))
            return;

        blockPeak = 0.0f;
        for (int channel = 0; channel < soak.channels; ++channel)
            blockPeak = juce::jmax (blockPeak, buffer.getMagnitude (channel, 0, soak.blockSize));

        if (tail >= settledFrom)
            settledPeak = juce::jmax (settledPeak, blockPeak);

        position += soak.blockSize;
        tail += soak.blockSize;
    } while (blockPeak >= kSilenceThreshold && tail < maxTailSamples);

    const auto reachedSilence = blockPeak < kSilenceThreshold;
    EXPECT_TRUE (reachedSilence || settledPeak < kResidualFloor)
        << "the tail is still at " << juce::Decibels::gainToDecibels (settledPeak, -1000.0f) << " dBFS after "
        << kMaxTailSeconds << " s";
    EXPECT_GT (peak, 0.0f) << "the reverb produced nothing at all";

    const auto seconds = (double) position / soak.sampleRate;
    secondsRendered.store (secondsRendered.load() + seconds);
    std::printf ("[ soak     ] %s: %.1f s of audio, peak %.3f (bound %.0f), tail %s %.1f dBFS after %.1f s; "
                 "%.1f s rendered so far\n",
                 soak.name, seconds, (double) peak, (double) bound, reachedSilence ? "silent at" : "settled at",
                 (double) juce::Decibels::gainToDecibels (reachedSilence ? blockPeak : settledPeak, -1000.0f),
                 (double) tail / soak.sampleRate, secondsRendered.load());
}

// Room size 1 and damping 0 throughout: the longest, least damped tail the reverb can make.
INSTANTIATE_TEST_SUITE_P (
    Extremes, SoakTest,
    testing::Values (
        // name, rate, block, channels, width, mono fold, freeze toggle period, signal, input seconds
        SoakCase { "r22050_b1_stereo_w1_freeze", 22050.0, 1, 2, 1.0f, false, 0.5, Signal::noise, 30.0 },
        SoakCase { "r44100_b7_stereo_w0_monofold", 44100.0, 7, 2, 0.0f, true, 0.0, Signal::noise, 90.0 },
        SoakCase { "r44100_b4096_mono_w1_freeze", 44100.0, 4096, 1, 1.0f, false, 1.3, Signal::noise, 90.0 },
        SoakCase { "r48000_b441_mono_w0", 48000.0, 441, 1, 0.0f, false, 0.0, Signal::noise, 60.0 },
        SoakCase { "r96000_b64_stereo_w1", 96000.0, 64, 2, 1.0f, false, 0.0, Signal::noise, 90.0 },
        SoakCase { "r192000_b4096_stereo_w0_freeze", 192000.0, 4096, 2, 0.0f, false, 0.7, Signal::noise, 60.0 },
        SoakCase { "r192000_b1_stereo_w1_monofold", 192000.0, 1, 2, 1.0f, true, 0.0, Signal::noise, 10.0 }),
    [] (const testing::TestParamInfo<SoakCase>& caseInfo) { return std::string (caseInfo.param.name); });

// Inputs outside the normal range: full-scale square waves, +24 dB peaks and +24 dB DC.
INSTANTIATE_TEST_SUITE_P (
    OutOfRangeInput, SoakTest,
    testing::Values (
        SoakCase { "square_r44100_b512_stereo", 44100.0, 512, 2, 1.0f, false, 0.0, Signal::square, 20.0 },
        SoakCase { "square_r96000_b33_mono_freeze", 96000.0, 33, 1, 0.0f, false, 0.9, Signal::square, 10.0 },
        SoakCase { "hot_peaks_r48000_b256_stereo_monofold", 48000.0, 256, 2, 0.5f, true, 0.0, Signal::hotPeaks, 20.0 },
        SoakCase { "hot_peaks_r22050_b4096_stereo_freeze", 22050.0, 4096, 2, 1.0f, false, 0.4, Signal::hotPeaks, 20.0 },
        SoakCase { "dc_r44100_b128_stereo", 44100.0, 128, 2, 1.0f, false, 0.0, Signal::dc, 20.0 },
        SoakCase { "dc_r192000_b1024_mono_freeze", 192000.0, 1024, 1, 0.0f, false, 1.1, Signal::dc, 10.0 }),
    [] (const testing::TestParamInfo<SoakCase>& caseInfo) { return std::string (caseInfo.param.name); });
