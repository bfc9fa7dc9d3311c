#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
// One vertical output-level bar on a decibel scale from -60 dB (empty) to 0 dB (full). The owner
// writes `level` (linear peak gain; above 1.0 shows a full bar) and repaints; the meter keeps no
// other state and reads nothing itself. Its owner gives it its title for screen readers.
class LevelMeter final : public juce::Component
{
public:
    LevelMeter();
    ~LevelMeter() override;

    void paint (juce::Graphics&) override;

    // For screen readers: a read-only level bar whose value is the level in decibels ("-12.0 dB").
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // The highest level the bar can show; anything above it looks the same.
    static constexpr float kFullScale = 1.0f;

    float level = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};
