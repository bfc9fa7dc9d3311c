/*
 * Gives tests a host's handles on the processor. Parameters are looked up by ID and set through
 * their normalised range, a mono or stereo layout is applied before the rate and block size, and
 * blocks run with an empty MIDI buffer. The remaining helpers fill buffers with uniform noise and
 * check outputs, either for finite samples or for exact bit equality.
 */
#pragma once

#include "PluginProcessor.h"

#include <cmath>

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
        auto& param = parameter (processor, id);
        // The plain value goes through the parameter's own range, so any snapping or skew it
        // applies is part of what the host sends.
        param.setValueNotifyingHost (param.convertTo0to1 (plainValue));
    }

    inline float plainValue (AudioPluginAudioProcessor& processor, const char* id)
    {
        // The raw atomic value, in plain units rather than normalised.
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
        // Any count other than 1 is treated as stereo.
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        const auto accepted = processor.setBusesLayout (layoutWith (set, set));
        // jassertquiet keeps accepted in use in builds where the assertion compiles away.
        jassertquiet (accepted);
        // The processor's reported rate and block size are set before prepareToPlay receives them.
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

    // Stops at the first NaN or infinity in any channel; an empty buffer counts as finite.
    inline bool isAllFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (channel, i)))
                    return false;
        return true;
    }

    inline bool isBitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;

        for (int channel = 0; channel < a.getNumChannels(); ++channel)
            if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel),
                             sizeof (float) * (size_t) a.getNumSamples())
                != 0)
                return false;

        return true;
    }
} // namespace testing_helpers
