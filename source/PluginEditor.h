#pragma once

#include "EditorScale.h"
#include "LevelMeter.h" // the editor's meters; reachable through this header
#include "OrvaneLookAndFeel.h"
#include "OwnedEditor.h"
#include "PluginDescription.h" // the parameters the controls show, the presets the menu offers
#include "PluginProcessor.h"
#include "ReverbTailVisualizer.h"

#include <array>

//==============================================================================
// The plug-in window: a fixed 760 x 490 editor with a rotary control and readout for each
// continuous parameter, the ON / FREEZE / MONO switches, the factory preset menu, the tail display
// and two output meters; captions, sections and units come from the plug-in's description.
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

    // Sets the parameters the preset behind a menu item id (2 to 9) names; the placeholder item and
    // "nothing selected" change nothing.
    void applyPreset (int menuItemId);

    // The scale the host (or our LV2 UI, from its host) gives the editor. The editor is drawn at
    // that scale times the user's zoom; everything scales together, nothing is laid out anew. A
    // scale outside the rule of EditorScale.h is ignored and the last good one kept.
    void setScaleFactor (float newScale) override;

    // The user's zoom, on top of the host's or the desktop's scale: 100 % follows them as they
    // are. One choice for every editor of the process, this one and those opened later.
    static constexpr auto kZoomPercents = editorscale::kZoomPercents;
    void setZoomPercent (int percent);
    static int getZoomPercent();

    // The right-click menu of the editor's background: the zoom choices, the current one ticked,
    // those whose window would not fit the screen disabled.
    juce::PopupMenu createZoomMenu();
    void mouseDown (const juce::MouseEvent&) override;

    // One knob per continuous parameter of the description.
    static constexpr int kNumSliders = kNumContinuousParameters;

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

    void followDesktopScaleInStandalone();

    // The background (header, sections, footer) as last drawn, at the screen scale it was drawn for.
    juce::Image background;
    float backgroundScale = 0.0f;
    void paintBackground (juce::Graphics&);

    editorscale::EditorScale scale;
    void applyScale();
    float largestScaleOnScreen() const;
    void keepWindowOnScreen();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPluginAudioProcessorEditor)
};
