#pragma once

#include "EditorScale.h"
#include "LevelMeter.h" // the editor's meters; reachable through this header
#include "OrvaneLookAndFeel.h"
#include "OwnedEditor.h"
#include "PluginDescription.h" // the parameters the controls show, the presets the menu offers
#include "PluginProcessor.h"
#include "ReverbTailVisualizer.h"

#include <array>
#include <optional>

//==============================================================================
// The text a knob's readout shows for a plain value: the pre-delay in milliseconds ("25 ms"), the
// values from 0 to 1 in percent ("72%").
juce::String readoutText (const ParameterDescription&, float plainValue);

// A value typed into a readout, in the readout's own terms: the number alone or followed by the
// unit, with or without a space ("72", "72 %", "72%"; "25", "25 ms", "25.0ms"), as a plain value
// held to the parameter's range. Anything else reads as no value at all.
std::optional<float> valueFromReadoutText (const ParameterDescription&, const juce::String& typed);

//==============================================================================
// A control that remembers whether the keyboard (Tab) gave it the keyboard focus, so that the
// look-and-feel draws its focus ring then and only then: a click takes the ring away, also from
// the control that has the focus already. Focus lost and given back with the window keeps its
// ring, or its lack of one.
template <typename Control>
class KeyboardFocusRing : public Control
{
public:
    using Control::Control;

    void focusGained (juce::Component::FocusChangeType cause) override
    {
        if (cause != juce::Component::focusChangedDirectly)
            OrvaneLookAndFeel::setFocusRingShown (*this, cause == juce::Component::focusChangedByTabKey);

        Control::focusGained (cause);
        this->repaint();
    }

    void focusLost (juce::Component::FocusChangeType cause) override
    {
        if (cause != juce::Component::focusChangedDirectly)
            OrvaneLookAndFeel::setFocusRingShown (*this, false);

        Control::focusLost (cause);
        this->repaint();
    }

    void mouseDown (const juce::MouseEvent& event) override
    {
        OrvaneLookAndFeel::setFocusRingShown (*this, false);
        Control::mouseDown (event);
    }
};

//==============================================================================
// A rotary knob as musicians expect one to behave. A click gives it the keyboard focus; with it,
// the arrow keys step it (a step is its interval, or 1 % of its range where it has none), Page Up
// and Down move it by a tenth of its range, Home and End take it to its ends, Delete and Backspace
// back to its default. Shift makes a key, a drag or the wheel move a tenth as far. Ctrl-click
// (Cmd-click on macOS) and Alt-click reset it like a double-click. Every key press, wheel notch
// and reset is one change gesture for the host, a drag one from press to release.
class Knob final : public KeyboardFocusRing<juce::Slider>
{
public:
    Knob();
    ~Knob() override;

    // How far Shift lets a key, a drag or the wheel move, as a share of the plain move.
    static constexpr double kFineShare = 0.1;

    // Takes the parameter's range: the knob's travel, snapping and step (which its keys take, and
    // screen readers are told) are the parameter's own.
    void followParameterRange (const juce::NormalisableRange<float>&);

    // Sets the value as one change gesture; nothing at all when the value stays as it is.
    void setValueAsOneGesture (double newValue);

    bool keyPressed (const juce::KeyPress&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    double keyStep() const;
    void moveToward (double target, double direction);

    // The parameter's range, for snapping a value before it is set.
    juce::NormalisableRange<double> range;

    // A drag of the knob's own (the rotary drag styles): the travel followed unsnapped, so a
    // slow fine drag adds up to a step rather than being rounded away at every move.
    bool followingDrag = false;
    bool clickReset = false;
    double dragProportion = 0.0;
    juce::Point<float> lastDragPosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

//==============================================================================
// The preset menu. Screen readers hear it called by its title, "Preset", with the preset it shows
// as its value (the framework's own menu would be called by the preset's name).
class PresetBox final : public KeyboardFocusRing<juce::ComboBox>
{
public:
    using KeyboardFocusRing::KeyboardFocusRing;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};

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

    // With the keyboard focus on the editor itself (after a click on its background, its display
    // or a label), Tab enters the controls: the first, or with Shift the last.
    bool keyPressed (const juce::KeyPress&) override;

    // One knob per continuous parameter of the description.
    static constexpr int kNumSliders = kNumContinuousParameters;

private:
    AudioPluginAudioProcessor& pluginProcessor;

    // Declared before every child so that it outlives all of them.
    OrvaneLookAndFeel editorLookAndFeel;

    // The hover help: one window on the desktop for every editor of the process, so two open
    // editors never show a tip twice; never a child of the editor.
    juce::SharedResourcePointer<juce::TooltipWindow> tooltipWindow;

    ReverbTailVisualizer tailVisualizer;
    LevelMeter meterLeft;
    LevelMeter meterRight;

    std::array<Knob, kNumSliders> sliders;
    std::array<juce::Label, kNumSliders> sliderNameLabels;
    std::array<juce::Label, kNumSliders> sliderValueLabels;
    std::array<std::unique_ptr<juce::SliderParameterAttachment>, kNumSliders> sliderAttachments;

    // Each attachment follows the control it binds, so it is destroyed first.
    KeyboardFocusRing<juce::TextButton> freezeButton;
    std::unique_ptr<juce::ButtonParameterAttachment> freezeAttachment;
    KeyboardFocusRing<juce::TextButton> activeButton;
    std::unique_ptr<juce::ButtonParameterAttachment> activeAttachment;
    KeyboardFocusRing<juce::TextButton> monoButton;
    std::unique_ptr<juce::ButtonParameterAttachment> monoAttachment;

    PresetBox presetBox { juce::String() };

    // A value typed into a readout (double-click it): set as one gesture, or the readout shows the
    // value again when the text is none.
    void applyTypedValue (size_t slot);
    void showReadout (size_t slot);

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
