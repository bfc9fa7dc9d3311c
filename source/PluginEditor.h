#pragma once

#include "OrvaneLookAndFeel.h"
#include "PluginProcessor.h"
#include "ReverbTailVisualizer.h"

#include <array>

//==============================================================================
// The factory presets offered by the editor's preset menu (and by the command-line renderer).
// Values are plain parameter values: milliseconds for the pre-delay, 0 to 1 for the rest.
struct FactoryPreset
{
    const char* name;
    float preDelay;
    float roomSize;
    float damping;
    float width;
    float mix;
};

inline constexpr std::array<FactoryPreset, 8> kPresets { {
    { "Small Room", 5.0f, 0.25f, 0.72f, 0.6f, 0.2f },
    { "Studio", 10.0f, 0.4f, 0.6f, 0.75f, 0.28f },
    { "Chamber", 15.0f, 0.55f, 0.5f, 0.8f, 0.33f },
    { "Hall", 25.0f, 0.72f, 0.35f, 0.9f, 0.38f },
    { "Cathedral", 40.0f, 0.92f, 0.18f, 1.0f, 0.42f },
    { "Plate", 8.0f, 0.45f, 0.28f, 0.95f, 0.33f },
    { "Spring", 0.0f, 0.35f, 0.82f, 0.45f, 0.38f },
    { "Dark Ambience", 30.0f, 0.8f, 0.75f, 0.85f, 0.45f },
} };

//==============================================================================
// One vertical output-level bar on a decibel scale from -60 dB (empty) to 0 dB (full). The owner
// writes `level` (linear peak gain; above 1.0 shows a full bar) and repaints; the meter keeps no
// other state and reads nothing itself.
class LevelMeter final : public juce::Component
{
public:
    LevelMeter();
    ~LevelMeter() override;

    void paint (juce::Graphics&) override;

    float level = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};
