#pragma once

#include <juce_dsp/juce_dsp.h>

#include "ScalarReferenceReverb.h"

#include <algorithm>

//==============================================================================
// An independent model of the signal path, written from the documented order of stages straight
// on the framework's delay line and reverb, with nothing of the plug-in's own code. The tests hold
// the processor to it bit for bit; the benchmarks time it beside the processor, as what
// processBlock costs at the least, and with the scalar reverb as what processBlock cost before the
// reverb's block engine.
namespace reference
{
#if JUCE_INTEL
    using DefaultReverb = juce::dsp::Reverb;
#else
    // The framework's reverb keeps its feedback free of denormals on Intel processors alone, so
    // elsewhere it rounds differently by design; the scalar reverb that the plug-in's reverb
    // replaced (held to the framework's on Intel by the engine tests) stands in for it there.
    using DefaultReverb = ScalarReferenceReverb;
#endif

    // Every parameter as the audio path reads it once per block: plain values, switches as bools.
    struct Settings
    {
        float preDelayMs, roomSize, damping, width, mix;
        bool freeze, active, mono;
    };

    template <typename Reverb>
    class SignalPathWith final
    {
    public:
        SignalPathWith() = default;

        // The reverb is handed the settings before it is prepared, which starts its smoothed
        // gains at them rather than gliding in from its own defaults.
        void prepare (double rate, int maxBlock, int channels, const Settings& settings)
        {
            constexpr double kLongestPreDelaySeconds = 0.15;

            sampleRate = rate;
            const juce::dsp::ProcessSpec spec { rate, (juce::uint32) maxBlock, (juce::uint32) channels };
            delayLine.setMaximumDelayInSamples ((int) (kLongestPreDelaySeconds * rate) + 1);
            delayLine.prepare (spec);
            delayLine.reset();
            setReverbParameters (settings);
            reverb.prepare (spec);
            reverb.reset();
            dry.setSize (channels, maxBlock);
        }

        // Processes one block of one or two channels in place; a bypassed block is left untouched.
        void process (juce::AudioBuffer<float>& buffer, const Settings& settings)
        {
            if (! settings.active)
                return;

            juce::ScopedNoDenormals noDenormals;
            setReverbParameters (settings);

            const auto channels = buffer.getNumChannels();
            const auto numSamples = buffer.getNumSamples();

            for (int channel = 0; channel < channels; ++channel)
                dry.copyFrom (channel, 0, buffer, channel, 0, numSamples);

            // Frozen, the reverb hears nothing new and only holds its tail.
            if (settings.freeze)
                buffer.clear();
            else
                delayInput (buffer, settings);

            juce::dsp::AudioBlock<float> block (buffer);
            reverb.process (juce::dsp::ProcessContextReplacing<float> (block));

            for (int channel = 0; channel < channels; ++channel)
            {
                auto* out = buffer.getWritePointer (channel);
                const auto* in = dry.getReadPointer (channel);

                for (int i = 0; i < numSamples; ++i)
                    out[i] = out[i] * settings.mix + in[i] * (1.0f - settings.mix);
            }
        }

    private:
        void setReverbParameters (const Settings& settings)
        {
            juce::Reverb::Parameters parameters;
            parameters.roomSize = settings.roomSize;
            parameters.damping = settings.damping;
            parameters.wetLevel = 1.0f;
            parameters.dryLevel = 0.0f;
            parameters.width = settings.width;
            parameters.freezeMode = settings.freeze ? 1.0f : 0.0f;
            reverb.setParameters (parameters);
        }

        // The mono fold (stereo only), then the pre-delay, at least one sample long.
        void delayInput (juce::AudioBuffer<float>& buffer, const Settings& settings)
        {
            const auto channels = buffer.getNumChannels();
            const auto numSamples = buffer.getNumSamples();

            if (settings.mono && channels == 2)
            {
                auto* left = buffer.getWritePointer (0);
                auto* right = buffer.getWritePointer (1);

                for (int i = 0; i < numSamples; ++i)
                    left[i] = right[i] = (left[i] + right[i]) * 0.5f;
            }

            delayLine.setDelay (std::max (1.0f, (settings.preDelayMs * 0.001f) * (float) sampleRate));

            for (int channel = 0; channel < channels; ++channel)
            {
                auto* samples = buffer.getWritePointer (channel);

                for (int i = 0; i < numSamples; ++i)
                {
                    delayLine.pushSample (channel, samples[i]);
                    samples[i] = delayLine.popSample (channel);
                }
            }
        }

        double sampleRate = 44100.0;
        Reverb reverb;
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> delayLine;
        juce::AudioBuffer<float> dry;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SignalPathWith)
    };

    using SignalPath = SignalPathWith<DefaultReverb>;
} // namespace reference
