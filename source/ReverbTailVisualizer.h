#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

//==============================================================================
// A stylised, animated picture of the reverb's decay drawn from the live parameter values: a
// pre-delay gap, an envelope whose decay follows the room size, and overlays for damping, stereo
// width and freeze. It never sees the audio and never writes a parameter.
class ReverbTailVisualizer final : public juce::Component, public juce::Timer
{
public:
    explicit ReverbTailVisualizer (juce::AudioProcessorValueTreeState& state);
    ~ReverbTailVisualizer() override;

    void paint (juce::Graphics&) override;

    // For screen readers: a picture whose description says in words what it draws (when the tail
    // sets in, how fast it fades, its damping and width, whether it is held). Its owner gives it
    // its title.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void timerCallback() override;

    juce::AudioProcessorValueTreeState& valueTreeState;

    // Seconds of animation; only the freeze line's pulse depends on it.
    float animationTime = 0.0f;

    // Everything under the freeze line depends on the parameters alone: drawn once for each set
    // of values, size and whole-number screen scale, in the screen's pixels, and copied on every
    // other tick.
    juce::Image stillLayers;
    std::array<float, 9> stillLayersKey {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbTailVisualizer)
};
