#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

//==============================================================================
// Built-in test signals, so a demo or a measurement needs no audio file. Each is the same on
// every run (noise comes from a fixed seed).
namespace render
{
    enum class SynthKind
    {
        none,
        impulse, // one full-scale sample
        burst,   // 0.3 s of noise at -6 dBFS with 5 ms fades
        pluck    // an arpeggiated chord of decaying harmonic tones
    };

    // "impulse", "burst", "pluck" ("input" for none).
    juce::String synthName (SynthKind kind);

    // The signal at the given rate; an empty buffer for SynthKind::none.
    juce::AudioBuffer<float> synthesise (SynthKind kind, double sampleRate, int numChannels);
} // namespace render
