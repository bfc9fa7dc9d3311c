/*
 * Draws a vertical level meter from the linear gain in the meter's level member, mapped onto
 * decibels between -60 dB and 0 dB. The same reading goes to screen readers as a read-only
 * progress bar whose text is the level in decibels to one decimal. paint draws the background, the
 * bar, the marks and the border in that order, so the marks and the outline sit on top of the bar.
 */
#include "LevelMeter.h"
#include "OrvaneLookAndFeel.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>

namespace
{
    // Level meter
    constexpr float kMeterCornerSize = 3.0f;
    constexpr juce::uint8 kMeterBackgroundAlpha = 0xd9;
    constexpr float kMeterFloorDb = -60.0f;
    constexpr float kMeterMinimumBar = 0.5f; // a sliver this thin would only smear the bottom edge
    constexpr juce::uint8 kMeterMarkAlpha = 0xb2;
    constexpr std::array<float, 3> kMeterMarks { 0.9f, 0.8f, 0.6f }; // -6, -12 and -24 dB
    constexpr float kMeterMarkThickness = 1.0f;
    constexpr float kMeterBorderThickness = 1.0f;
    constexpr int kSpokenDecimals = 1;

    // Reads the meter's level on every request instead of caching it; the gain is clamped to the
    // floor before formatting.
    class LevelText final : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit LevelText (const LevelMeter& meterToRead) : meter (meterToRead) {}

        bool isReadOnly() const override { return true; }
        void setValueAsString (const juce::String&) override {}

        juce::String getCurrentValueAsString() const override
        {
            return juce::Decibels::toString (juce::Decibels::gainToDecibels (meter.level, kMeterFloorDb),
                                             kSpokenDecimals, kMeterFloorDb);
        }

    private:
        const LevelMeter& meter;
    };
} // namespace

//==============================================================================
LevelMeter::LevelMeter() = default;
LevelMeter::~LevelMeter() = default;

std::unique_ptr<juce::AccessibilityHandler> LevelMeter::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::progressBar, juce::AccessibilityActions(),
        juce::AccessibilityHandler::Interfaces { std::make_unique<LevelText> (*this) });
}

void LevelMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (kColourPanel.withAlpha (kMeterBackgroundAlpha));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, kMeterCornerSize);

    // Silence and negative values go straight to the floor and never reach log10. For example, a
    // level of 0.5 gives about -6 dB, so the proportion is (-6 + 60) / 60 = 0.9 and the bar fills
    // 90 % of the height.
    const auto db = level > 0.0f ? juce::jmax (20.0f * std::log10 (level), kMeterFloorDb) : kMeterFloorDb;
    const auto proportion = juce::jlimit (0.0f, 1.0f, (db - kMeterFloorDb) / -kMeterFloorDb);
    const auto barHeight = proportion * h;

    // Heights of half a pixel or less draw no bar at all.
    if (barHeight > kMeterMinimumBar)
    {
        const auto top = h - barHeight;

        // The gradient spans the bar, not the meter: the top of the bar is always the light end.
        g.setGradientFill (juce::ColourGradient (kColourMeterLight, 0.0f, top, kColourMeter, 0.0f, h, false));
        g.fillRoundedRectangle (0.0f, top, w, juce::jmax (h - top, 0.0f), kMeterCornerSize);
    }

    if (w > 0.0f)
    {
        g.setColour (kColourPanel.withAlpha (kMeterMarkAlpha));

        // Each mark is placed by its proportion up from the bottom and rounded to a whole pixel,
        // so the one-pixel line stays crisp; at a height of 100 the 0.9 mark sits at y 10.
        for (const auto mark : kMeterMarks)
            g.fillRect (0.0f, (float) juce::roundToInt (-mark * h + h), w, kMeterMarkThickness);
    }

    g.setColour (kColourOutline);
    // Inset by half a pixel so the one-pixel stroke falls inside the component's bounds.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), kMeterCornerSize,
                            kMeterBorderThickness);
}
