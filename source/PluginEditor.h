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

// One value of a preset and the parameter it sets.
struct PresetParameterValue
{
    const char* parameterId;
    float plainValue;
};

// A preset's five values with their parameters, in the order the editor sets them. Everything that
// applies or writes out a preset goes through this, so a preset can never touch a switch.
inline constexpr std::array<PresetParameterValue, 5> presetParameterValues (const FactoryPreset& preset)
{
    return { { { ParamIds::preDelay, preset.preDelay },
               { ParamIds::roomSize, preset.roomSize },
               { ParamIds::damping, preset.damping },
               { ParamIds::width, preset.width },
               { ParamIds::mix, preset.mix } } };
}

// Sets the preset's five values, in the order above, each through the host-notifying path, so the
// host hears of every change; the switches stay as they are. The editor's menu, the render tool
// and the preset files all apply a preset with this.
void applyFactoryPreset (juce::AudioProcessorValueTreeState& parameters, const FactoryPreset& preset);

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

//==============================================================================
// The plug-in window: a fixed 760 x 490 editor with five rotary controls and their readouts, the
// ON / FREEZE / MONO switches, the factory preset menu, the tail display and two output meters.
// Every control is bound to the processor's parameters; a 33 ms timer moves the meters and
// rewrites the readouts.
class AudioPluginAudioProcessorEditor final : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit AudioPluginAudioProcessorEditor (AudioPluginAudioProcessor&);
    ~AudioPluginAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The refresh step, normally run by the editor's own timer.
    void timerCallback() override;

    // Sets the five continuous parameters from the preset behind a menu item id (2 to 9); the
    // placeholder item and "nothing selected" change nothing.
    void applyPreset (int menuItemId);

    static constexpr int kNumSliders = 5;

private:
    AudioPluginAudioProcessor& pluginProcessor;

    // Declared before every child so that it outlives all of them.
    OrvaneLookAndFeel editorLookAndFeel;

    ReverbTailVisualizer tailVisualizer;
    LevelMeter meterLeft;
    LevelMeter meterRight;

    std::array<juce::Slider, kNumSliders> sliders;
    std::array<juce::Label, kNumSliders> sliderNameLabels;
    std::array<juce::Label, kNumSliders> sliderValueLabels;
    std::array<std::unique_ptr<juce::SliderParameterAttachment>, kNumSliders> sliderAttachments;

    // Each attachment follows the control it binds, so it is destroyed first.
    juce::TextButton freezeButton;
    std::unique_ptr<juce::ButtonParameterAttachment> freezeAttachment;
    juce::TextButton activeButton;
    std::unique_ptr<juce::ButtonParameterAttachment> activeAttachment;
    juce::TextButton monoButton;
    std::unique_ptr<juce::ButtonParameterAttachment> monoAttachment;

    juce::ComboBox presetBox { juce::String() };

    // When the window last saw a screen refresh (milliseconds on the framework's counter). On
    // Windows the framework holds every repaint until the next refresh, and some set-ups never
    // report one (virtual machines, remote desktops, Wine): the refresh step then paints itself.
    juce::uint32 lastScreenRefreshMs = 0;
    juce::VBlankAttachment screenRefreshWatch;
    void paintWhenScreenDoesNotRefresh();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessorEditor)
};
