#pragma once

#include "OrvaneFont.h"

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
// The palette. All of the editor's own painting picks its colours from here, opaque or with an
// alpha byte given where the colour is used.
inline const juce::Colour kColourWindow { 0xff0d0d0fu };      // window background, readout plates
inline const juce::Colour kColourKnobShade { 0xff111118u };   // knob body gradient, bottom
inline const juce::Colour kColourPanel { 0xff151519u };       // surfaces: buttons, menus, meter, display
inline const juce::Colour kColourHeader { 0xff1c1c22u };      // header and footer bands
inline const juce::Colour kColourHover { 0xff222228u };       // hovered, untoggled button
inline const juce::Colour kColourOutline { 0xff252530u };     // outlines, knob track, grid dots
inline const juce::Colour kColourKnobLight { 0xff282832u };   // knob body gradient, top
inline const juce::Colour kColourKnobRim { 0xff383845u };     // knob rim
inline const juce::Colour kColourTextDim { 0xff50505au };     // secondary text, markers
inline const juce::Colour kColourText { 0xffcac6bcu };        // primary text
inline const juce::Colour kColourAccent { 0xffd4783au };      // accent orange
inline const juce::Colour kColourAccentLight { 0xffdd9767u }; // light orange
inline const juce::Colour kColourActive { 0xff50c890u };      // on-state green
inline const juce::Colour kColourMeter { 0xff3ec870u };       // meter bar bottom, the ON switch
inline const juce::Colour kColourMeterLight { 0xff6ad491u };  // meter bar top
inline const juce::Colour kColourWhite { 0xffffffffu };       // knob pointer

//==============================================================================
// The editor's dark, orange-accented style: colours of labels, text buttons, the combo box and
// its menu, plus its own drawing of text buttons and rotary knobs.
class OrvaneLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    OrvaneLookAndFeel();
    ~OrvaneLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    juce::Font getLabelFont (juce::Label&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // A control shows a focus ring while it holds the keyboard focus and the keyboard gave it that
    // focus: the control says which (see KeyboardFocusRing in PluginEditor.h); a click gives focus
    // without a ring, so the editor looks after a click as it did before.
    static void setFocusRingShown (juce::Component&, bool shown);
    static bool showsFocusRing (const juce::Component&);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneLookAndFeel)
};
