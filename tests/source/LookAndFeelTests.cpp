/*
 * Checks OrvaneLookAndFeel in two ways: by reading its colour table, and by drawing buttons,
 * rotary sliders and labels through it into images whose pixels are compared with palette colours.
 * Each fixture owns one look-and-feel instance. ButtonDrawingTest attaches it to a single reused
 * button in SetUp and detaches it in TearDown, so every case must first clear any colour an
 * earlier case set on that button. KnobDrawingTest draws the slider directly and turns a share of
 * the track's sweep into pixel coordinates for probing.
 */
#include "GuiTestSupport.h"
#include "OrvaneLookAndFeel.h"

#include <optional>

namespace
{
    using guitest::pixelNear;

    // The knob's track runs clockwise from 1.2π to 2.8π, a sweep of 1.6π, so its midpoint at 2π
    // points straight up.
    constexpr float kStartAngle = juce::MathConstants<float>::pi * 1.2f;
    constexpr float kEndAngle = juce::MathConstants<float>::pi * 2.8f;

    class LookAndFeelTest : public ::testing::Test
    {
    protected:
        OrvaneLookAndFeel lookAndFeel;
    };

    //==============================================================================
    TEST_F (LookAndFeelTest, ReplacesTheBaseColoursOfLabelsButtonsMenusAndComboBoxes)
    {
        struct Setting
        {
            int colourId;
            juce::uint32 argb;
        };

        const Setting settings[] = {
            { juce::Label::textColourId, 0xffcac6bc },
            { juce::TextButton::textColourOffId, 0xff50505a },
            { juce::TextButton::textColourOnId, 0xff50c890 },
            { juce::TextButton::buttonColourId, 0xff151519 },
            { juce::TextButton::buttonOnColourId, 0xff50c890 },
            { juce::PopupMenu::backgroundColourId, 0xff151519 },
            { juce::PopupMenu::textColourId, 0xffcac6bc },
            { juce::PopupMenu::highlightedBackgroundColourId, 0x4cd4783a },
            { juce::PopupMenu::highlightedTextColourId, 0xffcac6bc },
            { juce::ComboBox::backgroundColourId, 0xff151519 },
            { juce::ComboBox::textColourId, 0xffcac6bc },
            { juce::ComboBox::outlineColourId, 0xff252530 },
            { juce::ComboBox::arrowColourId, 0xffd4783a },
            { juce::ComboBox::buttonColourId, 0xff151519 },
        };

        // Each expected value is compared as a whole ARGB word, so a change in alpha alone also
        // fails the check.
        for (const auto& setting : settings)
            EXPECT_EQ (lookAndFeel.findColour (setting.colourId).getARGB(), setting.argb)
                << "colour id 0x" << juce::String::toHexString (setting.colourId);
    }

    //==============================================================================
    class ButtonDrawingTest : public LookAndFeelTest
    {
    protected:
        static constexpr int kWidth = 72;
        static constexpr int kHeight = 30;

        void SetUp() override
        {
            button.setLookAndFeel (&lookAndFeel);
            button.setBounds (0, 0, kWidth, kHeight);
        }

        // Clears the button's pointer to the fixture's look-and-feel before the fixture is
        // destroyed.
        void TearDown() override { button.setLookAndFeel (nullptr); }

        // Draws only the background, with no text, so the fill and outline pixels can be probed
        // without glyphs in the way.
        juce::Image background (bool highlighted, bool down)
        {
            // The framework's own background colour is passed as red to show that it is not used.
            return guitest::renderWith (kWidth, kHeight, kColourWindow, [&] (juce::Graphics& g)
            { lookAndFeel.drawButtonBackground (g, button, juce::Colours::red, highlighted, down); });
        }

        juce::TextButton button { "FREEZE" };
    };

    TEST_F (ButtonDrawingTest, ToggledButtonIsFilledAndOutlinedInItsOwnOnColour)
    {
        struct Case
        {
            const char* text;
            std::optional<juce::uint32> ownOnColour;
            juce::uint32 expected;
        };

        // With no colour of its own, the button must fall back to the look-and-feel's
        // buttonOnColourId, which the colour table test above lists as 0xff50c890.
        const Case cases[] = {
            { "ON", 0xff3ec870, 0xff3ec870 },
            { "MONO", 0xffd4783a, 0xffd4783a },
            { "FREEZE", std::nullopt, 0xff50c890 },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.text);
            // The same button serves every case, so the colour left by the previous case is
            // removed first.
            button.removeColour (juce::TextButton::buttonOnColourId);
            if (c.ownOnColour)
                button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (*c.ownOnColour));

            button.setToggleState (true, juce::dontSendNotification);
            const auto image = background (false, false);
            guitest::savePng (image, juce::String ("button-toggled-") + c.text);

            const juce::Colour onColour (c.expected);
            // The inside of a toggled button is its on colour, with a low alpha, laid over the
            // window.
            const auto fill = kColourWindow.overlaidWith (onColour.withAlpha ((juce::uint8) 0x26));
            EXPECT_TRUE (pixelNear (image, kWidth / 2, kHeight / 2, fill));

            // The 1.5-pixel outline is centred on x = 1: it covers three quarters of column 1 and
            // ends before column 2.
            EXPECT_TRUE (pixelNear (image, 1, kHeight / 2, fill.overlaidWith (onColour.withAlpha (0.75f)), 4));
            EXPECT_TRUE (pixelNear (image, 2, kHeight / 2, fill));
        }
    }

    TEST_F (ButtonDrawingTest, UntoggledButtonHasAPanelSurfaceAndAThinOutline)
    {
        const auto image = background (false, false);
        guitest::savePng (image, "button-untoggled");

        // Tolerance 0: the untoggled interior must be exactly the panel colour, with no tint.
        // Column 1 takes a half-alpha outline and column 2 is clear of it.
        EXPECT_TRUE (pixelNear (image, kWidth / 2, kHeight / 2, kColourPanel, 0));
        EXPECT_TRUE (pixelNear (image, 1, kHeight / 2, kColourPanel.overlaidWith (kColourOutline.withAlpha (0.5f)), 4));
        EXPECT_TRUE (pixelNear (image, 2, kHeight / 2, kColourPanel, 0));
    }

    TEST_F (ButtonDrawingTest, HoverChangesOnlyAnUntoggledButtonAndPressingChangesNothing)
    {
        for (const auto toggled : { false, true })
        {
            SCOPED_TRACE (toggled ? "toggled" : "untoggled");
            button.setToggleState (toggled, juce::dontSendNotification);

            const auto plain = background (false, false);
            const auto hovered = background (true, false);

            // For both toggle states, the pressed image must equal the unpressed one, both with
            // and without hover.
            EXPECT_TRUE (guitest::sameImages (plain, background (false, true)));
            EXPECT_TRUE (guitest::sameImages (hovered, background (true, true)));

            if (toggled)
            {
                EXPECT_TRUE (guitest::sameImages (plain, hovered));
            }
            else
            {
                EXPECT_TRUE (pixelNear (plain, kWidth / 2, kHeight / 2, kColourPanel, 0));
                EXPECT_TRUE (pixelNear (hovered, kWidth / 2, kHeight / 2, kColourHover, 0));
            }
        }
    }

    TEST_F (ButtonDrawingTest, TextIsDrawnInTheButtonsOwnOnOrOffTextColour)
    {
        struct Case
        {
            const char* text;
            bool toggled;
            std::optional<juce::uint32> ownTextOnColour;
            juce::uint32 expected;
            juce::uint32 other;
        };

        // Here expected is the colour the text must be drawn in, and other is the nearest wrong
        // choice: the shared on colour, or the colour of the opposite toggle state.
        const Case cases[] = {
            { "ON", true, 0xff3ec870, 0xff3ec870, 0xff50c890 },
            { "MONO", true, 0xffd4783a, 0xffd4783a, 0xff50c890 },
            { "FREEZE", true, std::nullopt, 0xff50c890, 0xff50505a },
            { "FREEZE", false, std::nullopt, 0xff50505a, 0xff50c890 },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.text) + (c.toggled ? " toggled" : " untoggled"));
            button.setButtonText (c.text);
            // The same button is reused across cases, so the text colour from the previous case is
            // removed first.
            button.removeColour (juce::TextButton::textColourOnId);
            if (c.ownTextOnColour)
                button.setColour (juce::TextButton::textColourOnId, juce::Colour (*c.ownTextOnColour));

            button.setToggleState (c.toggled, juce::dontSendNotification);

            const auto withoutText = background (false, false);
            const auto image = guitest::render (button, kColourWindow);
            guitest::savePng (image, juce::String ("button-text-") + c.text + (c.toggled ? "-on" : "-off"));

            // The surface colour is sampled at row 3 of a background-only render, above where the
            // text sits. This lets the glyph colour be measured against the real fill of each
            // state.
            const auto surface = withoutText.getPixelAt (kWidth / 2, 3);
            const auto ink = guitest::strongestInk (image, { 4, 4, kWidth - 8, kHeight - 8 }, surface);
            // The ink must be closer to the expected colour than to the other one, and also within
            // 24 of it. Both checks are needed because close colours could otherwise pass the
            // wrong way.
            EXPECT_LT (guitest::channelDistance (ink, juce::Colour (c.expected)),
                       guitest::channelDistance (ink, juce::Colour (c.other)));
            EXPECT_LE (guitest::channelDistance (ink, juce::Colour (c.expected)), 24);
        }
    }

    TEST_F (ButtonDrawingTest, TooLongTextStaysOnOneLineInsideTheButton)
    {
        button.setButtonText ("FREEZE FREEZE FREEZE FREEZE");
        const auto image = guitest::render (button, kColourWindow);
        guitest::savePng (image, "button-squeezed");

        const auto ink = guitest::inkBounds (image, { 3, 3, kWidth - 6, kHeight - 6 }, kColourPanel);
        ASSERT_FALSE (ink.isEmpty());
        // An ink height of at most 11 pixels means a single line of text. The x bounds keep that
        // line within a 3-pixel inset of the button's edges.
        EXPECT_LE (ink.getHeight(), 11);
        EXPECT_GE (ink.getX(), 3);
        EXPECT_LE (ink.getRight(), kWidth - 3);
    }

    //==============================================================================
    class KnobDrawingTest : public LookAndFeelTest
    {
    protected:
        static constexpr int kSize = 88;
        static constexpr float kCentre = 44.0f;
        // kRadius is 44 minus a 6-pixel inset. kBodyRadius comes to about 22.04.
        static constexpr float kRadius = 38.0f; // half the size less the track inset
        static constexpr float kBodyRadius = 0.58f * 38.0f;

        juce::Image knob (float position)
        {
            return guitest::renderWith (kSize, kSize, kColourWindow, [&] (juce::Graphics& g)
            { lookAndFeel.drawRotarySlider (g, 0, 0, kSize, kSize, position, kStartAngle, kEndAngle, slider); });
        }

        // The pixel that holds the point of the track at this share of its sweep: the 3-pixel stroke
        // covers it completely.
        static juce::Point<int> trackPixel (float share)
        {
            // The angle is measured clockwise from straight up, because y subtracts the cosine.
            // For example, a share of 0 gives 1.2π, which maps to the pixel at about (21, 74).
            const auto angle = kStartAngle + share * (kEndAngle - kStartAngle);
            return { (int) std::floor (kCentre + kRadius * std::sin (angle)),
                     (int) std::floor (kCentre - kRadius * std::cos (angle)) };
        }

        juce::Slider slider { juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox };
    };

    TEST_F (KnobDrawingTest, ValueArcCoversTheTrackUpToThePosition)
    {
        const float shares[] = { 0.1f, 0.3f, 0.45f, 0.55f, 0.7f, 0.9f };

        for (const auto position : { 0.0f, 0.5f, 1.0f })
        {
            SCOPED_TRACE (position);
            const auto image = knob (position);
            guitest::savePng (image, "knob-" + juce::String (position));

            for (const auto share : shares)
            {
                const auto p = trackPixel (share);
                // A probe before the position must be the accent colour, and one at or after it
                // must be the track outline colour. At position 0, every probe expects the
                // outline.
                EXPECT_TRUE (pixelNear (image, p.x, p.y, share < position ? kColourAccent : kColourOutline))
                    << "at " << share << " of the track";
            }
        }
    }

    TEST_F (KnobDrawingTest, AtPositionZeroNoArcShowsEvenAtTheStart)
    {
        const auto start = trackPixel (0.0f);
        const auto image = knob (0.0f);

        // Around the start of the track nothing is orange: not even a rounded cap of the value arc.
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
            {
                const auto pixel = image.getPixelAt (start.x + dx, start.y + dy);
                // A red channel more than 16 above the blue channel is taken as a sign of the
                // orange accent.
                EXPECT_LT ((int) pixel.getRed() - (int) pixel.getBlue(), 16) << "at offset " << dx << ", " << dy;
            }
    }

    TEST_F (KnobDrawingTest, BodyIsLitFromAboveAndThePointerIsNearlyWhite)
    {
        // Halfway, the pointer stands straight up, away from the probes left and right of centre.
        const auto image = knob (0.5f);
        // With a body radius of 22.04, top comes out as 21. bodyAt blends from the light colour to
        // the shade colour over the 44.08-pixel body height, sampling at pixel centres.
        const auto top = (int) (kCentre - kBodyRadius);
        const auto bodyHeight = 2.0f * kBodyRadius;
        const auto bodyAt = [&] (int y)
        {
            return kColourKnobLight.interpolatedWith (kColourKnobShade, ((float) y + 0.5f - (float) top) / bodyHeight);
        };

        const auto left = (int) (kCentre - 0.5f * kBodyRadius);
        // The probes sit in column 32, at rows 27, 44 and 60, which are the upper, middle and
        // lower parts of the body.
        for (const auto y : { top + 6, (int) kCentre, (int) (kCentre + kBodyRadius) - 6 })
            EXPECT_TRUE (pixelNear (image, left, y, bodyAt (y), 3)) << "row " << y;

        // The pointer is probed at (43, 32), halfway between the centre and the body's edge on the
        // upright pointer. There it must be nearly opaque white over the body gradient.
        const auto pointerY = (int) (kCentre - 0.5f * kBodyRadius);
        EXPECT_TRUE (pixelNear (image, (int) kCentre - 1, pointerY,
                                bodyAt (pointerY).overlaidWith (kColourWhite.withAlpha ((juce::uint8) 0xf2)), 3));
    }

    //==============================================================================
    TEST_F (LookAndFeelTest, EveryLabelPaintsInTheElevenPixelFontWhateverFontItWasGiven)
    {
        const auto paintLabel = [this] (std::optional<juce::Font> font)
        {
            juce::Label label ({}, "PRE-DLY 150 ms");
            label.setLookAndFeel (&lookAndFeel);
            label.setBounds (0, 0, 120, 40);
            if (font)
                label.setFont (*font);

            auto image = guitest::render (label, kColourWindow);
            label.setLookAndFeel (nullptr);
            return image;
        };

        // A fresh label must get an 11-pixel font from the look-and-feel.
        EXPECT_EQ (lookAndFeel.getLabelFont (*std::make_unique<juce::Label>()).getHeight(), 11.0f);

        const auto plain = paintLabel (std::nullopt);
        const auto large = paintLabel (makeOrvaneFont (30.0f, true));
        guitest::savePng (large, "label-with-large-font");

        // Images that are identical show that the label's own 30-pixel bold font is ignored when
        // it paints.
        EXPECT_TRUE (guitest::sameImages (plain, large));

        // The painted text must fit within 11 pixels of height and be drawn in the text colour, to
        // within 24.
        const auto ink = guitest::inkBounds (plain, plain.getBounds(), kColourWindow);
        ASSERT_FALSE (ink.isEmpty());
        EXPECT_LE (ink.getHeight(), 11);
        EXPECT_LE (
            guitest::channelDistance (guitest::strongestInk (plain, plain.getBounds(), kColourWindow), kColourText),
            24);
    }
} // namespace
