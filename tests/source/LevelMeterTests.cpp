/*
 * Checks how the level meter draws by rendering it into an image and comparing single pixels
 * against colours rebuilt from the shared palette. renderMeter paints a 10 by 100 meter at a
 * chosen level and can save the image as a PNG. The first test walks every inner row of the middle
 * column, and the second compares whole images. levelForBar inverts the meter's 60 dB scale so
 * that a test can ask for a bar of a given height.
 */
#include "GuiTestSupport.h"
#include "PluginEditor.h"

#include <optional>

namespace
{
    using guitest::pixelNear;

    constexpr int kWidth = 10;
    constexpr int kHeight = 100;
    // One column is enough because each row of the bar and of the marks is a single flat colour
    // across the width.
    constexpr int kProbeX = kWidth / 2; // clear of the rounded corners
    constexpr int kMarkRows[] = { 10, 20, 40 };

    // Every inner row that lies outside the bar expects this colour: the panel colour, partly
    // transparent, laid over the window colour.
    const auto kBackground = kColourWindow.overlaidWith (kColourPanel.withAlpha ((juce::uint8) 0xd9));
    const auto kMark = kColourPanel.withAlpha ((juce::uint8) 0xb2);

    juce::Image renderMeter (float level, const juce::String& pngName = {})
    {
        LevelMeter meter;
        meter.setBounds (0, 0, kWidth, kHeight);
        meter.level = level;
        auto image = guitest::render (meter, kColourWindow);

        if (pngName.isNotEmpty())
            guitest::savePng (image, pngName);

        return image;
    }

    bool isMarkRow (int row)
    {
        return std::find (std::begin (kMarkRows), std::end (kMarkRows), row) != std::end (kMarkRows);
    }

    // The level whose bar is this many pixels high on the 100-pixel meter.
    float levelForBar (float pixels)
    {
        // Linear in dB from -60 at zero pixels to 0 at the full 100. For example, 40 pixels gives
        // -36 dB, which is a level of about 0.0158.
        const auto db = pixels / (float) kHeight * 60.0f - 60.0f;
        return std::pow (10.0f, db / 20.0f);
    }

    TEST (LevelMeter, BarTopFollowsTheDecibelScaleUnderTheMarks)
    {
        struct Case
        {
            float level;
            std::optional<float> barTop;
        };

        // A level with no barTop expects no bar at all. For the others, barTop = 100 - height,
        // where height = (dB + 60) / 60 * 100. For example, 0.1 is -20 dB, which gives a height of
        // 66.67 and a top of 33.33.
        const Case cases[] = {
            { 0.0f, std::nullopt },   { -0.5f, std::nullopt },
            { 0.001f, std::nullopt }, // -60 dB: the bottom of the scale
            { 0.1f, 100.0f / 3.0f },  // -20 dB
            { 0.25118864f, 20.0f },   // -12 dB: the top edge lies on the second mark
            { 0.5f, 10.034f },        // about -6.02 dB: just under 90 % of the height
            { 1.0f, 0.0f },           { 4.0f, 0.0f },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.level);
            const auto image = renderMeter (c.level, "meter-" + juce::String (c.level));

            // Rows 0 and 99 belong to the border.
            for (int row = 1; row < kHeight - 1; ++row)
            {
                auto expected = kBackground;

                if (c.barTop)
                {
                    const auto top = *c.barTop;
                    // A top that falls inside a row, such as 33.33 inside row 33, makes that row a
                    // blend, so it is skipped. A top of exactly 20 skips nothing, and row 20 is
                    // fully filled.
                    if (row < top && (float) row + 1.0f > top)
                        continue; // the bar's anti-aliased top edge

                    // The gradient is sampled at pixel centres, running from light at the top to
                    // dark at the bottom. With a top of 20, row 20 uses a fraction of 0.5 / 80.
                    if ((float) row >= top)
                        expected = kColourMeterLight.interpolatedWith (kColourMeter, ((float) row + 0.5f - top)
                                                                                         / ((float) kHeight - top));
                }

                // The marks sit on top of both the background and the bar, so each one is overlaid
                // last.
                if (isMarkRow (row))
                    expected = expected.overlaidWith (kMark);

                EXPECT_TRUE (pixelNear (image, kProbeX, row, expected, 3)) << "row " << row;
            }

            // The border rows must match the outline colour exactly, with a tolerance of 0.
            EXPECT_TRUE (pixelNear (image, kProbeX, 0, kColourOutline, 0));
            EXPECT_TRUE (pixelNear (image, kProbeX, kHeight - 1, kColourOutline, 0));
        }
    }

    TEST (LevelMeter, BarsOfHalfAPixelOrLessAreNotDrawn)
    {
        const auto empty = renderMeter (0.0f);

        // A bar of 0.45 pixels must leave the image unchanged, while a bar of 2 pixels must change
        // it.
        EXPECT_TRUE (guitest::sameImages (empty, renderMeter (levelForBar (0.45f))));
        EXPECT_FALSE (guitest::sameImages (empty, renderMeter (levelForBar (2.0f))));
    }
} // namespace
