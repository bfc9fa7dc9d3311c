/*
 * Builds the synthetic signals rendered by --synth and the name shown for each kind. synthesise
 * dispatches on the kind to one of three generators: a one-sample unit impulse on every channel, a
 * burst of seeded noise with short fades, or an arpeggiated chord panned across two channels.
 * SynthKind::none yields an empty buffer with the requested channel count. Each generator depends
 * only on its kind, rate and channel count, so repeated calls give the same samples.
 */
#include "TestSignals.h"

#include <array>
#include <cmath>

namespace render
{
    namespace
    {
        juce::AudioBuffer<float> makeImpulse (int numChannels)
        {
            // One sample of 1.0 per channel, the same length at any sample rate.
            juce::AudioBuffer<float> buffer (numChannels, 1);

            for (int channel = 0; channel < numChannels; ++channel)
                buffer.setSample (channel, 0, 1.0f);

            return buffer;
        }

        juce::AudioBuffer<float> makeBurst (double sampleRate, int numChannels)
        {
            // A fixed seed: the same command renders the same file every time.
            constexpr juce::int64 kSeed = 0x0a7e5eed;
            constexpr double kBurstSeconds = 0.3;
            constexpr double kFadeSeconds = 0.005;
            constexpr float kBurstGain = 0.5f; // -6 dBFS
            juce::Random random (kSeed);
            // 0.3 s rounded to samples, e.g. 14400 at 48000 Hz; the fade is 240 samples there and
            // at least one at any rate, so the division below never divides by zero.
            const auto length = (int) std::lround (kBurstSeconds * sampleRate);
            const auto fade = juce::jmax (1, (int) std::lround (kFadeSeconds * sampleRate));
            juce::AudioBuffer<float> buffer (numChannels, length);

            for (int channel = 0; channel < numChannels; ++channel)
                for (int i = 0; i < length; ++i)
                {
                    // Linear ramp from both ends, the distance to the nearer end over fade, capped
                    // at 1; sample 0 and the last sample are 0, and i = 120 with a 240-sample fade
                    // gives 0.5.
                    const auto ramp = juce::jmin (1.0f, (float) juce::jmin (i, length - 1 - i) / (float) fade);
                    // Random draws run through each channel in turn, so every channel gets
                    // different noise.
                    buffer.setSample (channel, i, kBurstGain * ramp * (random.nextFloat() * 2.0f - 1.0f));
                }

            return buffer;
        }

        // An arpeggiated A major chord of decaying harmonic tones, spread across the stereo field.
        juce::AudioBuffer<float> makePluck (double sampleRate, int numChannels)
        {
            constexpr std::array<double, 4> kNotesHz { 220.0, 277.18, 329.63, 440.0 };
            constexpr double kNoteSpacingSeconds = 0.25;
            constexpr double kLengthSeconds = 1.6;
            constexpr double kDecaySeconds = 0.22;
            constexpr float kNoteGain = 0.18f;
            constexpr int kHarmonics = 6;
            const auto length = (int) std::lround (kLengthSeconds * sampleRate);
            juce::AudioBuffer<float> buffer (numChannels, length);
            buffer.clear();

            for (size_t note = 0; note < kNotesHz.size(); ++note)
            {
                // Notes start 0.25 s apart, at samples 0, 12000, 24000 and 36000 at 48000 Hz, and
                // each rings on to the end of the buffer.
                const auto start = (int) std::lround ((double) note * kNoteSpacingSeconds * sampleRate);
                const auto pan = (float) note / (float) (kNotesHz.size() - 1); // 0 left .. 1 right

                for (int i = start; i < length; ++i)
                {
                    const auto t = (double) (i - start) / sampleRate;
                    double sample = 0.0;

                    // Harmonic h has amplitude 1/h and decays h times faster than the fundamental,
                    // so the upper partials fade first.
                    for (int harmonic = 1; harmonic <= kHarmonics; ++harmonic)
                        sample += std::sin (juce::MathConstants<double>::twoPi * kNotesHz[note] * harmonic * t)
                                  * std::exp (-t * harmonic / kDecaySeconds) / harmonic;

                    const auto value = kNoteGain * (float) sample;

                    // A mono buffer gets every note at full gain with no panning.
                    if (numChannels == 1)
                        buffer.addSample (0, i, value);
                    else
                    {
                        // Equal-power pan: the squared gains sum to 1, so pan 1/3 gives about
                        // 0.816 left and 0.577 right.
                        buffer.addSample (0, i, value * std::sqrt (1.0f - pan));
                        buffer.addSample (1, i, value * std::sqrt (pan));
                    }
                }
            }

            return buffer;
        }
    } // namespace

    juce::String synthName (SynthKind kind)
    {
        switch (kind)
        {
            case SynthKind::impulse: return "impulse";
            case SynthKind::burst: return "burst";
            case SynthKind::pluck: return "pluck";
            // none falls through to "input", the name used when the signal comes from a file.
            case SynthKind::none: break;
        }

        return "input";
    }

    juce::AudioBuffer<float> synthesise (SynthKind kind, double sampleRate, int numChannels)
    {
        switch (kind)
        {
            case SynthKind::impulse: return makeImpulse (numChannels);
            case SynthKind::burst: return makeBurst (sampleRate, numChannels);
            case SynthKind::pluck: return makePluck (sampleRate, numChannels);
            case SynthKind::none: break;
        }

        // Reached for none or any value the switch does not list: an empty buffer that keeps the
        // requested channel count.
        return juce::AudioBuffer<float> (numChannels, 0);
    }
} // namespace render
