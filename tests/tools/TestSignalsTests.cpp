/*
 * Checks the render tool's synthesised test signals. For burst and pluck it tries two sample rates
 * and mono and stereo, and checks the channel count, the length, the peak level range and a zero
 * first sample. It also checks that a second synthesis gives bit-identical samples. The impulse
 * must be a single full-scale sample on each channel, and the none kind must be empty.
 */
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
    // Bit-exact comparison with memcmp, one channel at a time; buffers of different shape count as
    // different before any sample is looked at.
    bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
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

    TEST (TestSignals, EachHasItsLengthAndLevelAndIsTheSameOnEveryRun)
    {
        struct SignalCase
        {
            render::SynthKind kind;
            double seconds; // length
            float maxPeak;  // at most
        };

        for (const auto rate : { 44100.0, 96000.0 })
            for (const auto channels : { 1, 2 })
                for (const auto& signal : { SignalCase { render::SynthKind::burst, 0.3, 0.5f },
                                            SignalCase { render::SynthKind::pluck, 1.6, 1.0f } })
                {
                    SCOPED_TRACE (render::synthName (signal.kind) + " " + juce::String (rate) + " Hz, "
                                  + juce::String (channels) + " channels");
                    const auto buffer = render::synthesise (signal.kind, rate, channels);

                    EXPECT_EQ (buffer.getNumChannels(), channels);
                    // The length is the duration rounded to whole samples: burst at 0.3 s and
                    // 44100 Hz gives 13230 samples, and pluck at 1.6 s and 96000 Hz gives 153600.
                    EXPECT_EQ (buffer.getNumSamples(), (int) std::lround (signal.seconds * rate));
                    // Determinism: a fresh synthesis with the same arguments must match bit for
                    // bit.
                    EXPECT_TRUE (sameSamples (buffer, render::synthesise (signal.kind, rate, channels)));

                    for (int channel = 0; channel < channels; ++channel)
                    {
                        // A peak above 0.01 means no channel is left silent.
                        EXPECT_GT (buffer.getMagnitude (channel, 0, buffer.getNumSamples()), 0.01f);
                        EXPECT_LE (buffer.getMagnitude (channel, 0, buffer.getNumSamples()), signal.maxPeak);
                        EXPECT_EQ (buffer.getSample (channel, 0), 0.0f); // faded in, or a note starting at zero phase
                    }
                }

        const auto impulse = render::synthesise (render::SynthKind::impulse, 48000.0, 2);
        // ASSERT rather than EXPECT, so the sample reads below never index an empty buffer.
        ASSERT_EQ (impulse.getNumSamples(), 1);
        EXPECT_EQ (impulse.getSample (0, 0), 1.0f);
        EXPECT_EQ (impulse.getSample (1, 0), 1.0f);
        EXPECT_EQ (render::synthesise (render::SynthKind::none, 48000.0, 2).getNumSamples(), 0);
    }
} // namespace
