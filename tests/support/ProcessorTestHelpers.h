#pragma once

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <optional>

// Small helpers shared by the processor test suites: a host's view of the plug-in.
namespace testing_helpers
{
    inline juce::RangedAudioParameter& parameter (AudioPluginAudioProcessor& processor, const char* id)
    {
        auto* found = processor.parameters.getParameter (id);
        jassert (found != nullptr);
        return *found;
    }

    // Sets a parameter the way a host does: a normalised value through the host-notifying path.
    inline void setPlainValue (AudioPluginAudioProcessor& processor, const char* id, float plainValue)
    {
        setPlainValueNotifyingHost (processor.parameters, id, plainValue);
    }

    inline float plainValue (AudioPluginAudioProcessor& processor, const char* id)
    {
        return processor.parameters.getRawParameterValue (id)->load();
    }

    inline juce::AudioProcessor::BusesLayout layoutWith (const juce::AudioChannelSet& input,
                                                         const juce::AudioChannelSet& output)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (output);
        return layout;
    }

    // Prepares a processor as a host does: layout first, then the stream's rate and block size.
    inline void prepare (AudioPluginAudioProcessor& processor, double sampleRate, int blockSize, int channels)
    {
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        const auto accepted = processor.setBusesLayout (layoutWith (set, set));
        jassertquiet (accepted);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    inline void process (AudioPluginAudioProcessor& processor, juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    inline void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float gain = 0.5f)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * gain);
    }

    //==============================================================================
    struct SamplePosition
    {
        int channel, sample;
    };

    // The first sample that is infinite or not a number, if any. Allocates nothing, so an audio
    // thread of a test can call it.
    inline std::optional<SamplePosition> firstNonFiniteSample (const juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (channel, i)))
                    return SamplePosition { channel, i };

        return std::nullopt;
    }

    // For EXPECT_TRUE / ASSERT_TRUE: a failure names the channel and sample, and the value there.
    inline ::testing::AssertionResult isAllFinite (const juce::AudioBuffer<float>& buffer)
    {
        if (const auto position = firstNonFiniteSample (buffer))
            return ::testing::AssertionFailure() << "channel " << position->channel << ", sample " << position->sample
                                                 << " is " << buffer.getSample (position->channel, position->sample);

        return ::testing::AssertionSuccess();
    }

    // The first numSamples samples of every channel (all of them when negative) hold the same bits
    // in both buffers. A failure names the first channel and sample that differ and both values,
    // printed exactly, or the shapes when those differ.
    inline ::testing::AssertionResult isBitIdentical (const juce::AudioBuffer<float>& actual,
                                                      const juce::AudioBuffer<float>& expected, int numSamples = -1)
    {
        const auto length = numSamples < 0 ? expected.getNumSamples() : numSamples;

        if (actual.getNumChannels() != expected.getNumChannels() || actual.getNumSamples() < length
            || expected.getNumSamples() < length || (numSamples < 0 && actual.getNumSamples() != length))
            return ::testing::AssertionFailure()
                   << "shapes differ: " << actual.getNumChannels() << " x " << actual.getNumSamples() << " against "
                   << expected.getNumChannels() << " x " << expected.getNumSamples() << " (comparing " << length << ")";

        for (int channel = 0; channel < actual.getNumChannels(); ++channel)
        {
            const auto* a = actual.getReadPointer (channel);
            const auto* b = expected.getReadPointer (channel);

            for (int i = 0; i < length; ++i)
                if (std::memcmp (a + i, b + i, sizeof (float)) != 0)
                    return ::testing::AssertionFailure()
                           << "channel " << channel << ", sample " << i << ": " << std::setprecision (9) << a[i]
                           << " where " << b[i] << " was expected";
        }

        return ::testing::AssertionSuccess();
    }

    // Where an impulse at frame 0 first comes out of the reverb: after the pre-delay in whole
    // samples (the interpolating line lets the impulse through from there) and the left channel's
    // shortest comb filter, 1116 samples at the reverb's 44.1 kHz tuning rate. Fully wet, every
    // sample before it is exactly zero.
    inline int firstReverbEcho (double sampleRate, float preDelayMs)
    {
        const auto delayInSamples = std::max (1.0f, (preDelayMs * 0.001f) * (float) sampleRate);
        return (int) delayInSamples + ((int) sampleRate * 1116) / 44100;
    }

    // The index of the first sample that is not exactly zero, or -1 if there is none.
    inline int firstNonZeroIndex (const float* samples, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
            if (std::fpclassify (samples[i]) != FP_ZERO)
                return i;
        return -1;
    }
} // namespace testing_helpers
