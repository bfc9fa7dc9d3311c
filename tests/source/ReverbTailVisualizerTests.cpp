/*
 * Renders ReverbTailVisualizer at the editor's size and checks pixels against the picture the
 * parameters should give: panel and border, the tail curve, the pre-delay marker and label, the
 * damping and width overlays, the pulsing freeze line and the dot grid. The fixture builds the
 * visualizer on a fresh processor's parameter state, so set() moves a parameter as a host would
 * and the next paint() shows it. tick() steps the display's timer by hand because no message loop
 * runs, which makes the freeze pulse's phase predictable. A named paint also saves the render as
 * PNG for inspection.
 */
#include "GuiTestSupport.h"
#include "OrvaneLookAndFeel.h"
#include "PluginProcessor.h"
#include "ReverbTailVisualizer.h"

#include <cmath>

namespace
{
    using guitest::pixelNear;

    // The size the editor gives the display.
    constexpr int kWidth = 708;
    // Together with kWidth, this size fixes every pixel coordinate used below.
    constexpr int kHeight = 138;

    class ReverbTailVisualizerTest : public ::testing::Test
    {
    protected:
        // Every test starts at the editor's size; the dot-grid test later resizes the display
        // itself.
        void SetUp() override { visualizer.setBounds (0, 0, kWidth, kHeight); }

        // plainValue is in the parameter's own units (ms for pre-delay, 0 to 1 for the rest).
        void set (const char* id, float plainValue)
        {
            setPlainValueNotifyingHost (processor.parameters, id, plainValue);
        }

        // An empty name renders without writing a file.
        juce::Image paint (const juce::String& pngName = {})
        {
            auto image = guitest::render (visualizer, kColourWindow);
            if (pngName.isNotEmpty())
                guitest::savePng (image, pngName);
            return image;
        }

        // One step of the display's own animation timer, as the message loop would deliver it.
        void tick() { static_cast<juce::Timer&> (visualizer).timerCallback(); }

        // The processor is declared first, so its parameters exist when the visualizer is built
        // from them and outlive it on destruction.
        AudioPluginAudioProcessor processor;
        ReverbTailVisualizer visualizer { processor.parameters };
    };

    //==============================================================================
    TEST_F (ReverbTailVisualizerTest, DefaultPictureShowsThePanelWithItsBorder)
    {
        const auto image = paint ("tail-defaults");

        // Inside the panel the pixels are exactly the panel colour, while the top and left edges
        // carry the outline colour.
        EXPECT_TRUE (pixelNear (image, 10, 8, kColourPanel, 0));
        EXPECT_TRUE (pixelNear (image, kWidth / 2, 8, kColourPanel, 0));
        EXPECT_TRUE (pixelNear (image, kWidth / 2, 0, kColourOutline, 0));
        EXPECT_TRUE (pixelNear (image, 0, kHeight / 2, kColourOutline, 0));
    }

    TEST_F (ReverbTailVisualizerTest, TailCurveRisesFromTheBottomLeftAndDecaysWithTheRoomSize)
    {
        // Overlays off, so only the tail line is orange.
        set (ParamIds::damping, 0.0f);
        set (ParamIds::width, 0.0f);

        struct Case
        {
            float roomSize;
            float mix;
        };

        const Case cases[] = { { 1.0f, 1.0f }, { 0.0f, 1.0f }, { 0.5f, 0.0f }, { 0.8f, 0.4f } };
        // Columns 2 and 6 lie in the attack, which rises from the bottom-left corner.
        const int columns[] = { 2, 6, 30, 120, 300, 500, kWidth - 4 };

        for (const auto& c : cases)
        {
            SCOPED_TRACE ("room " + juce::String (c.roomSize) + ", mix " + juce::String (c.mix));
            set (ParamIds::roomSize, c.roomSize);
            set (ParamIds::mix, c.mix);
            const auto image = paint ("tail-room-" + juce::String (c.roomSize) + "-mix-" + juce::String (c.mix));

            // This mirrors the expected curve. Room 1 decays at rate 2 and room 0 at rate 11, and
            // mix scales the height from 0.3 to 1.
            const auto decayRate = 2.0f + 9.0f * (1.0f - c.roomSize);
            const auto heightScale = 0.3f + 0.7f * c.mix;
            const auto orangeness = [&] (int x, int y)
            {
                const auto pixel = image.getPixelAt (x, juce::jlimit (0, kHeight - 1, y));
                // Red minus blue is large only on the orange line, which separates it from the
                // panel and grid.
                return (int) pixel.getRed() - (int) pixel.getBlue();
            };

            for (const auto x : columns)
            {
                const auto t = ((float) x + 0.5f) / (float) kWidth;
                // The exponential decay is multiplied by a fast attack, 1 - exp(-50t), so the
                // curve starts at zero in the bottom-left corner. For room 1 and mix 1 at column
                // 120, t = 0.170 and the envelope is 0.711.
                const auto envelope = std::exp (-decayRate * t) * (1.0f - std::exp (-50.0f * t));
                // Continuing that example, y = 138 - 117.3 * 0.711 = 54.5, so the line is expected
                // around row 54.
                const auto y = (float) kHeight - 0.85f * (float) kHeight * heightScale * envelope;

                // The bottom row is the border; a tail that has died away runs under it.
                if (y > (float) kHeight - 3.0f)
                    continue;

                const auto row = (int) y;
                // Checking one row either side tolerates anti-aliasing that spreads the line over
                // neighbouring rows.
                EXPECT_GT (juce::jmax (orangeness (x, row - 1), orangeness (x, row), orangeness (x, row + 1)), 90)
                    << "column " << x << ", expected row " << row;

                // In the steep attack the glow reaches further sideways; elsewhere the picture
                // above the line is plain.
                if (x >= 30)
                {
                    // Eight rows above the line must be almost free of orange, so the curve is a
                    // thin line, not a filled area.
                    EXPECT_LT (orangeness (x, row - 8), 30) << "column " << x;
                }
            }
        }
    }

    //==============================================================================
    TEST_F (ReverbTailVisualizerTest, PreDelayMarkerIsADashedLineAtItsShareOfTheWidth)
    {
        set (ParamIds::preDelay, 150.0f);
        const auto image = paint ("tail-predelay-150");

        // One fifth of 708 is 141.6: the marker column is 142, dashes 4 long every 8 rows.
        const auto dash = kColourPanel.overlaidWith (kColourTextDim.withAlpha ((juce::uint8) 0x80));
        // Dash rows 9 and 10 sit in the first dash, and rows 17, 25, 33 and 41 repeat it every 8
        // rows.
        for (const auto row : { 9, 10, 17, 25, 33, 41 })
            EXPECT_TRUE (pixelNear (image, 142, row, dash)) << "row " << row;

        // Gap rows between dashes stay plain panel.
        for (const auto row : { 5, 13, 21, 29 })
            EXPECT_TRUE (pixelNear (image, 142, row, kColourPanel, 0)) << "row " << row;

        // Columns 141 and 143 are plain, so the marker is a single pixel wide.
        EXPECT_TRUE (pixelNear (image, 141, 9, kColourPanel, 0));
        EXPECT_TRUE (pixelNear (image, 143, 9, kColourPanel, 0));
    }

    // The whole milliseconds are rounded half to even: 2.5 becomes 2 and 3.5 becomes 4, while 37.5
    // becomes 38.
    TEST_F (ReverbTailVisualizerTest, PreDelayLabelShowsTheWholeMillisecondsRoundedToEven)
    {
        struct Case
        {
            float preDelay;
            const char* text;
            const char* wrongText;
        };

        const Case cases[] = {
            { 150.0f, "150ms", "150.0ms" },
            { 2.5f, "2ms", "3ms" },
            { 3.5f, "4ms", "3ms" },
            { 37.5f, "38ms", "37ms" },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.text);
            set (ParamIds::preDelay, c.preDelay);
            const auto image = paint (juce::String ("tail-label-") + c.text);

            // The label starts 3 px right of the marker. At 37.5 ms: 37.5 / 150 * 0.2 * 708 =
            // 35.4, plus 3 is 38.4, which rounds to column 38.
            const auto labelX = juce::roundToInt (c.preDelay / 150.0f * 0.2f * (float) kWidth + 3.0f);
            const auto expectedWith = [&] (const char* text)
            {
                return guitest::renderWith (kWidth, kHeight, kColourPanel, [&] (juce::Graphics& g)
                {
                    g.setColour (kColourTextDim);
                    g.setFont (makeOrvaneFont (9.0f));
                    g.drawText (text, juce::Rectangle<float> ((float) labelX, 4.0f, 36.0f, 12.0f),
                                juce::Justification::centredLeft, false);
                });
            };

            // Rows 15 and 16 hold the first row of grid dots.
            const juce::Rectangle<int> labelArea (labelX, 4, 36, 11);
            // The rendered label must match a reference drawn with the right text in the same font
            // and box.
            EXPECT_TRUE (guitest::sameImages (image, expectedWith (c.text), labelArea));
            // It must also differ from the wrong rounding, which shows that the area compared is
            // able to tell the two apart.
            EXPECT_FALSE (guitest::sameImages (image, expectedWith (c.wrongText), labelArea));
        }
    }

    // At 0 and 1 ms the top-left strip up to column 48 holds neither marker nor label.
    TEST_F (ReverbTailVisualizerTest, NoMarkerOrLabelAtOneMillisecondOrLess)
    {
        for (const auto preDelay : { 0.0f, 1.0f })
        {
            SCOPED_TRACE (preDelay);
            set (ParamIds::preDelay, preDelay);
            const auto image = paint();

            // The rounded top-left corner of the border is left out.
            for (int y = 1; y < 15; ++y)
                for (int x = y < 5 ? 5 : 1; x < 48; ++x)
                    ASSERT_TRUE (pixelNear (image, x, y, kColourPanel, 0));
        }

        set (ParamIds::preDelay, 1.1f);
        // Just above 1 ms something is drawn at column 1, row 9, which lies on a dash row.
        EXPECT_FALSE (pixelNear (paint(), 1, 9, kColourPanel, 0));
    }

    //==============================================================================
    TEST_F (ReverbTailVisualizerTest, DampingBandAndWidthLinesAppearOnlyAboveTwoPercent)
    {
        // The damping band and the width lines are each tested alone, with the other overlay off.
        for (const auto* id : { ParamIds::damping, ParamIds::width })
        {
            SCOPED_TRACE (id);
            set (ParamIds::damping, 0.0f);
            set (ParamIds::width, 0.0f);
            const auto without = paint();

            set (id, 0.02f);
            // At 0.02 the picture must be identical to the one at 0, so nothing is drawn yet.
            EXPECT_TRUE (guitest::sameImages (without, paint()));

            set (id, 0.03f);
            // At 0.03 the picture must change, which places the threshold between 2 and 3 percent.
            EXPECT_FALSE (guitest::sameImages (without, paint (juce::String ("tail-faint-") + id)));
        }
    }

    //==============================================================================
    TEST_F (ReverbTailVisualizerTest, FreezeLinePulsesFromTickToTickAndNothingElseMoves)
    {
        // A point on the horizontal part of the step, a quarter of the height down, far right of the curve.
        constexpr int probeX = 410;
        constexpr int probeY = 34;

        // Without freeze, a tick leaves the picture unchanged and the probe point is plain panel.
        const auto still = paint();
        tick();
        EXPECT_TRUE (guitest::sameImages (still, paint()));
        EXPECT_TRUE (pixelNear (still, probeX, probeY, kColourPanel, 0));

        set (ParamIds::freeze, 1.0f);

        // The animation clock now stands at 1/30 s: alpha 0.5 + 0.2 sin (0.1).
        const auto first = paint ("tail-freeze");
        // sin(0.1) is about 0.0998, giving alpha about 0.520; a tolerance of 1 per channel absorbs
        // rounding.
        EXPECT_TRUE (pixelNear (first, probeX, probeY,
                                kColourPanel.overlaidWith (kColourActive.withAlpha (0.5f + 0.2f * std::sin (0.1f))),
                                1));

        tick();
        const auto second = paint();
        // One more tick moves the pulse to sin(0.2), about 0.199, giving alpha about 0.540, so the
        // frames differ.
        EXPECT_FALSE (guitest::sameImages (first, second));
        EXPECT_TRUE (pixelNear (second, probeX, probeY,
                                kColourPanel.overlaidWith (kColourActive.withAlpha (0.5f + 0.2f * std::sin (0.2f))),
                                1));
    }

    //==============================================================================
    TEST_F (ReverbTailVisualizerTest, DotGridIsEmptyOnATinyDisplay)
    {
        // The first dot sits at (20, 16) once the display is wider than 40 and taller than 32.
        const auto dotArea = [this] (int width, int height)
        {
            visualizer.setBounds (0, 0, width, height);
            const auto image = paint();
            bool allPanel = true;

            // The probe is the 2 by 2 block around the first dot position.
            for (int y = 15; y <= 16; ++y)
                for (int x = 19; x <= 20; ++x)
                    allPanel = allPanel && image.getPixelAt (x, y) == kColourPanel;

            return allPanel;
        };

        // At 40 by 32 or smaller in either direction the probe stays plain; only 41 by 33 shows a
        // dot.
        EXPECT_TRUE (dotArea (40, 32));
        EXPECT_TRUE (dotArea (40, 60));
        EXPECT_TRUE (dotArea (80, 32));
        EXPECT_FALSE (dotArea (41, 33));
    }
} // namespace
