/*
 * Gives the editor its dark, orange-accented style. The constructor sets colour defaults for
 * labels, buttons, combo boxes, menus, text editors and tooltips, and the draw overrides paint
 * text buttons, the combo box's focus ring and rotary knobs. Focus rings depend on a per-component
 * property: setFocusRingShown writes it, and showsFocusRing reads it together with real keyboard
 * focus inside each draw method. Fonts all come from makeOrvaneFont, so framework text and the
 * editor's own text share one typeface.
 */
#include "OrvaneLookAndFeel.h"

namespace
{
    // Labels and buttons share one text height; the combo box's text scales with the box's height,
    // up to kComboBoxMaxFontHeight.
    constexpr float kLabelFontHeight = 11.0f;
    constexpr float kButtonFontHeight = 11.0f;
    constexpr float kComboBoxMaxFontHeight = 16.0f;
    constexpr float kComboBoxFontScale = 0.85f;
    constexpr float kPopupMenuFontHeight = 17.0f;

    // Text buttons
    constexpr float kButtonInset = 1.0f;
    constexpr float kButtonCornerSize = 4.0f;
    constexpr float kToggledOutlineThickness = 1.5f;
    constexpr float kPlainOutlineThickness = 1.0f;
    constexpr juce::uint8 kToggledFillAlpha = 0x26;

    // Rotary knobs
    constexpr float kKnobTrackInset = 6.0f;
    constexpr float kKnobArcThickness = 3.0f;
    constexpr float kKnobBodyScale = 0.58f;
    constexpr float kKnobRimThickness = 1.5f;
    constexpr float kPointerInnerScale = 0.18f;
    constexpr float kPointerOuterScale = 0.88f;
    constexpr float kPointerThickness = 2.5f;
    constexpr juce::uint8 kPointerAlpha = 0xf2;
    constexpr juce::uint8 kHighlightAlpha = 0x4c;

    // Focus ring: a knob's sits just outside its track, a button's or the preset menu's inside its outline.
    constexpr float kKnobFocusRingGap = 4.0f;
    constexpr float kFocusRingThickness = 2.0f;
    constexpr float kBoxFocusRingInset = 4.0f;
    constexpr float kBoxFocusRingCornerSize = 3.0f;
    // Kept in the component's own property set; a component that never had it set reads back as a
    // void var, which converts to false, so it shows no ring.
    const juce::Identifier kFocusRingProperty { "orvaneFocusRing" };

    // A value being typed into a readout, and the hover help.
    constexpr juce::uint8 kTextSelectionAlpha = 0x66;

    // The bounds are the whole control. Reducing them on every side puts the ring inside the
    // outline: a 100 x 30 button gets a 92 x 22 ring.
    void drawBoxFocusRing (juce::Graphics& g, juce::Rectangle<float> bounds)
    {
        g.setColour (kColourAccentLight);
        g.drawRoundedRectangle (bounds.reduced (kBoxFocusRingInset), kBoxFocusRingCornerSize, kFocusRingThickness);
    }

    // Rounded caps paint a dot even for a zero-length path, which is why drawRotarySlider skips
    // its value arc at position 0.
    juce::PathStrokeType roundedStroke (float thickness)
    {
        return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
    }
} // namespace

//==============================================================================
OrvaneLookAndFeel::OrvaneLookAndFeel()
{
    // The framework's own text (menu headings among it) in the editor's typeface too.
    useOrvaneTypefaceAsDefault();

    // These are only defaults. findColour checks the component's own colour for an ID before the
    // look-and-feel's, so a button given its own buttonOnColourId overrides kColourActive.
    setColour (juce::Label::textColourId, kColourText);
    setColour (juce::TextButton::textColourOffId, kColourTextDim);
    setColour (juce::TextButton::textColourOnId, kColourActive);
    setColour (juce::TextButton::buttonColourId, kColourPanel);
    setColour (juce::TextButton::buttonOnColourId, kColourActive);
    setColour (juce::PopupMenu::backgroundColourId, kColourPanel);
    setColour (juce::PopupMenu::textColourId, kColourText);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, kColourAccent.withAlpha (kHighlightAlpha));
    setColour (juce::PopupMenu::highlightedTextColourId, kColourText);
    setColour (juce::ComboBox::backgroundColourId, kColourPanel);
    setColour (juce::ComboBox::textColourId, kColourText);
    setColour (juce::ComboBox::outlineColourId, kColourOutline);
    setColour (juce::ComboBox::arrowColourId, kColourAccent);
    setColour (juce::ComboBox::buttonColourId, kColourPanel);

    // Colours for a label while its text is being typed, and for the text editor it opens.
    setColour (juce::Label::backgroundWhenEditingColourId, kColourPanel);
    setColour (juce::Label::textWhenEditingColourId, kColourText);
    setColour (juce::Label::outlineWhenEditingColourId, kColourAccent);
    setColour (juce::TextEditor::backgroundColourId, kColourPanel);
    setColour (juce::TextEditor::textColourId, kColourText);
    setColour (juce::TextEditor::highlightColourId, kColourAccent.withAlpha (kTextSelectionAlpha));
    setColour (juce::TextEditor::highlightedTextColourId, kColourText);
    setColour (juce::TextEditor::outlineColourId, kColourOutline);
    setColour (juce::TextEditor::focusedOutlineColourId, kColourAccent);
    setColour (juce::CaretComponent::caretColourId, kColourAccent);
    setColour (juce::TooltipWindow::backgroundColourId, kColourPanel);
    setColour (juce::TooltipWindow::textColourId, kColourText);
    setColour (juce::TooltipWindow::outlineColourId, kColourOutline);
}

void OrvaneLookAndFeel::setFocusRingShown (juce::Component& component, bool shown)
{
    component.getProperties().set (kFocusRingProperty, shown);
    // Changing a property does not repaint anything, so without this the ring would only appear or
    // vanish on the next unrelated paint.
    component.repaint();
}

bool OrvaneLookAndFeel::showsFocusRing (const juce::Component& component)
{
    // Passing false counts only focus held by this component itself, not by one of its children.
    return component.hasKeyboardFocus (false) && (bool) component.getProperties()[kFocusRingProperty];
}

OrvaneLookAndFeel::~OrvaneLookAndFeel() = default;

//==============================================================================
// Toggled buttons take their colour from the button itself, so one switch can glow green and
// another orange; the framework's background colour and the pressed state are deliberately unused.
void OrvaneLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool shouldDrawButtonAsHighlighted, bool)
{
    const auto bounds = button.getLocalBounds().toFloat();
    // Insets by kButtonInset on every side, clamped at zero so tiny buttons get no negative size:
    // a 40 x 20 button draws on 38 x 18 at (1, 1).
    const juce::Rectangle<float> surface (kButtonInset, kButtonInset,
                                          juce::jmax (bounds.getWidth() - 2.0f * kButtonInset, 0.0f),
                                          juce::jmax (bounds.getHeight() - 2.0f * kButtonInset, 0.0f));

    if (button.getToggleState())
    {
        // The button's own on-colour if it has one, otherwise the kColourActive set in the
        // constructor; the fill uses it faint and the outline uses it opaque.
        const auto onColour = button.findColour (juce::TextButton::buttonOnColourId);
        g.setColour (onColour.withAlpha (kToggledFillAlpha));
        g.fillRoundedRectangle (surface, kButtonCornerSize);
        g.setColour (onColour);
        g.drawRoundedRectangle (surface, kButtonCornerSize, kToggledOutlineThickness);
    }
    else
    {
        // Only untoggled buttons react to the mouse hovering over them.
        g.setColour (shouldDrawButtonAsHighlighted ? kColourHover : kColourPanel);
        g.fillRoundedRectangle (surface, kButtonCornerSize);
        g.setColour (kColourOutline);
        g.drawRoundedRectangle (surface, kButtonCornerSize, kPlainOutlineThickness);
    }

    // Drawn last, so the ring sits over both the fill and the outline.
    if (showsFocusRing (button))
        drawBoxFocusRing (g, bounds);
}

void OrvaneLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Text colour follows the toggle state, matching the background above.
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId));
    g.setFont (makeOrvaneFont (kButtonFontHeight, true));
    // The text is held to a single line, centred in the whole button.
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1, 0.0f);
}

// One font for every label: whatever font a label was given, it paints in this one.
juce::Font OrvaneLookAndFeel::getLabelFont (juce::Label&)
{
    return makeOrvaneFont (kLabelFontHeight);
}

// The preset menu's text at the framework's sizes, in the editor's typeface.
juce::Font OrvaneLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // Scaled from the box height and capped: a 16-pixel box gets 13.6, while a 24-pixel box would
    // get 20.4 and is held at 16.
    return makeOrvaneFont (juce::jmin (kComboBoxMaxFontHeight, (float) box.getHeight() * kComboBoxFontScale));
}

juce::Font OrvaneLookAndFeel::getPopupMenuFont()
{
    return makeOrvaneFont (kPopupMenuFontHeight);
}

void OrvaneLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX,
                                      int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    // The framework draws the box, text area and arrow first, and the ring goes on top so it is
    // not covered.
    LookAndFeel_V4::drawComboBox (g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);

    if (showsFocusRing (box))
        drawBoxFocusRing (g, juce::Rectangle<int> (width, height).toFloat());
}

//==============================================================================
void OrvaneLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const auto w = (float) width;
    const auto h = (float) height;
    // Fits the largest circle that the rectangle allows, then insets it: 60 x 80 gives min(30, 40)
    // - 6 = 24.
    const auto radius = juce::jmin (w * 0.5f, h * 0.5f) - kKnobTrackInset;
    const auto centreX = (float) x + w * 0.5f;
    const auto centreY = (float) y + h * 0.5f;

    juce::Path track;
    // The full travel in the outline colour; the accent arc below covers the part up to the
    // current value.
    track.addCentredArc (centreX, centreY, radius, radius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (kColourOutline);
    g.strokePath (track, roundedStroke (kKnobArcThickness));

    if (showsFocusRing (slider))
    {
        // With radius 24, the ring is drawn at radius 28, just outside the track.
        const auto ringRadius = radius + kKnobFocusRingGap;
        g.setColour (kColourAccentLight);
        g.drawEllipse (centreX - ringRadius, centreY - ringRadius, 2.0f * ringRadius, 2.0f * ringRadius,
                       kFocusRingThickness);
    }

    // A linear blend between the end angles: start -2.5, end 2.5 and sliderPos 0.5 give 0,
    // straight up.
    const auto valueAngle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    // At the very start there is no arc at all, not even a dot from the rounded caps.
    if (sliderPos > 0.0f)
    {
        juce::Path valueArc;
        valueArc.addCentredArc (centreX, centreY, radius, radius, 0.0f, rotaryStartAngle, valueAngle, true);
        g.setColour (kColourAccent);
        g.strokePath (valueArc, roundedStroke (kKnobArcThickness));
    }

    // The body is a fixed share of the track radius: 0.58 x 24 = 13.92.
    const auto knobRadius = kKnobBodyScale * radius;
    const juce::Rectangle<float> body (centreX - knobRadius, centreY - knobRadius, 2.0f * knobRadius,
                                       2.0f * knobRadius);

    // Linear, lighter at the top: the knob looks lit from above.
    g.setGradientFill (juce::ColourGradient (kColourKnobLight, centreX, centreY - knobRadius, kColourKnobShade, centreX,
                                             centreY + knobRadius, false));
    g.fillEllipse (body);

    g.setColour (kColourKnobRim);
    g.drawEllipse (body, kKnobRimThickness);

    const auto pointAt = [&] (float distance)
    {
        // Angles run clockwise from twelve o'clock, so x uses sine and y subtracts cosine, because
        // screen y grows downward.
        return juce::Point<float> (centreX + distance * std::sin (valueAngle),
                                   centreY - distance * std::cos (valueAngle));
    };

    g.setColour (kColourWhite.withAlpha (kPointerAlpha));
    // The pointer starts short of the centre and stops short of the rim: with knob radius 13.92 it
    // runs from about 2.5 to 12.25.
    g.drawLine (
        juce::Line<float> (pointAt (kPointerInnerScale * knobRadius), pointAt (kPointerOuterScale * knobRadius)),
        kPointerThickness);
}
