#include "ReverbTailVisualizer.h"

#include "OrvaneLookAndFeel.h"
#include "PluginProcessor.h"

#include <cmath>

namespace
{
    constexpr int kRefreshIntervalMs = 33;
    constexpr float kSecondsPerTick = 1.0f / 30.0f;

    constexpr float kCornerSize = 4.0f;
    constexpr float kBorderThickness = 1.0f;

    // Dot grid
    constexpr float kGridStepX = 20.0f;
    constexpr float kGridStepY = 16.0f;
    constexpr float kGridDotDiameter = 1.2f;
    constexpr juce::uint8 kGridDotAlpha = 0x59;

    // Pre-delay marker: a dashed line with its value in milliseconds beside it
    constexpr float kPreDelayWidthShare = 0.2f; // of the width, at the longest pre-delay (kMaxPreDelayMs)
    constexpr float kMarkerMinimumMs = 1.0f;
    constexpr float kDashLength = 4.0f;
    constexpr float kDashPitch = 8.0f;
    constexpr juce::uint8 kMarkerAlpha = 0x80;
    constexpr float kMarkerFontHeight = 9.0f;
    constexpr int kMarkerLabelOffsetX = 3;
    constexpr float kMarkerLabelY = 4.0f;
    constexpr float kMarkerLabelWidth = 36.0f;
    constexpr float kMarkerLabelHeight = 12.0f;

    // Envelope
    constexpr int kCurveSegments = 200;
    constexpr float kSlowestDecay = 2.0f;
    constexpr float kDecaySpread = 9.0f;
    constexpr float kMinHeightScale = 0.3f;
    constexpr float kMixHeightScale = 0.7f;
    constexpr float kMinDecayWidth = 0.01f;
    constexpr float kAttackRate = 50.0f;
    constexpr float kCurveHeightShare = 0.85f;

    // Overlays
    constexpr float kOverlayThreshold = 0.02f;
    constexpr float kDampingDecayBoost = 3.0f;
    constexpr float kDampingAlphaBase = 0.12f;
    constexpr float kDampingAlphaSpan = 0.28f;
    constexpr float kWidthSpread = 0.14f;
    constexpr float kWidthLowerScale = 0.6f;
    constexpr float kWidthAlphaBase = 0.25f;
    constexpr float kWidthAlphaSpan = 0.35f;
    constexpr float kWidthLowerAlphaScale = 0.75f;
    constexpr float kWidthLineThickness = 1.2f;

    constexpr juce::uint8 kFillTopAlpha = 0x1f;
    constexpr juce::uint8 kGlowAlpha = 0x1a;
    constexpr float kGlowThickness = 6.0f;
    constexpr juce::uint8 kTailAlpha = 0xcc;
    constexpr float kTailThickness = 2.0f;

    // Freeze: a step-shaped line that pulses while the tail is held
    constexpr float kSwitchThreshold = 0.5f;
    constexpr float kFreezeLevel = 0.25f;
    constexpr float kFreezeAlphaBase = 0.5f;
    constexpr float kFreezeAlphaSwing = 0.2f;
    constexpr float kFreezePulseRate = 3.0f;
    constexpr float kFreezeThickness = 2.5f;

    juce::PathStrokeType roundedStroke (float thickness)
    {
        return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
    }

    // The drawn envelope: silent during the pre-delay, then a fast attack and an exponential decay.
    struct Envelope
    {
        float preDelayShare; // f
        float decayWidth;    // D
        float heightScale;   // a
        float width;
        float height;

        float value (float t, float decayRate) const
        {
            if (t < preDelayShare)
                return 0.0f;

            const auto u = (t - preDelayShare) / decayWidth;
            return std::exp (-decayRate * u) * (1.0f - std::exp (-kAttackRate * u));
        }

        float yAt (float t, float decayRate, float heightFactor) const
        {
            return height - kCurveHeightShare * height * heightScale * heightFactor * value (t, decayRate);
        }

        static float tAt (int index) { return (float) index / (float) kCurveSegments; }

        // Follows the envelope from left to right as one open sub-path.
        juce::Path curve (float decayRate, float heightFactor) const
        {
            juce::Path path;
            path.startNewSubPath (tAt (0) * width, yAt (tAt (0), decayRate, heightFactor));

            for (int i = 1; i <= kCurveSegments; ++i)
                path.lineTo (tAt (i) * width, yAt (tAt (i), decayRate, heightFactor));

            return path;
        }
    };
} // namespace

//==============================================================================
ReverbTailVisualizer::ReverbTailVisualizer (juce::AudioProcessorValueTreeState& state) : valueTreeState (state)
{
    startTimer (kRefreshIntervalMs);
}

ReverbTailVisualizer::~ReverbTailVisualizer()
{
    stopTimer();
}

void ReverbTailVisualizer::timerCallback()
{
    animationTime += kSecondsPerTick;
    repaint();
}

//==============================================================================
void ReverbTailVisualizer::paint (juce::Graphics& g)
{
    // One load of each value per frame; a frame may mix values from before and after a change.
    const auto roomSize = valueTreeState.getRawParameterValue (ParamIds::roomSize)->load();
    const auto preDelay = valueTreeState.getRawParameterValue (ParamIds::preDelay)->load();
    const auto damping = valueTreeState.getRawParameterValue (ParamIds::damping)->load();
    const auto width = valueTreeState.getRawParameterValue (ParamIds::width)->load();
    const auto mix = valueTreeState.getRawParameterValue (ParamIds::mix)->load();
    const auto freeze = valueTreeState.getRawParameterValue (ParamIds::freeze)->load();

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    const auto preDelayShare = preDelay / kMaxPreDelayMs * kPreDelayWidthShare;
    const auto decayRate = kSlowestDecay + kDecaySpread * (1.0f - roomSize);
    const Envelope envelope { preDelayShare, juce::jmax (1.0f - preDelayShare, kMinDecayWidth),
                              kMinHeightScale + kMixHeightScale * mix, w, h };

    g.setColour (kColourPanel);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, kCornerSize);

    g.setColour (kColourOutline.withAlpha (kGridDotAlpha));

    for (auto x = kGridStepX; x < w - kGridStepX; x += kGridStepX)
        for (auto y = kGridStepY; y < h - kGridStepY; y += kGridStepY)
            g.fillEllipse (x - 0.5f * kGridDotDiameter, y - 0.5f * kGridDotDiameter, kGridDotDiameter,
                           kGridDotDiameter);

    if (preDelay > kMarkerMinimumMs)
    {
        g.setColour (kColourTextDim.withAlpha (kMarkerAlpha));
        const auto markerX = (float) juce::roundToInt (preDelayShare * w);

        for (auto y = 0.0f; y < h; y += kDashPitch)
        {
            const auto dashEnd = juce::jmin (y + kDashLength, h);

            if (dashEnd > y)
                g.fillRect (markerX, y, 1.0f, dashEnd - y);
        }

        g.setFont (makeOrvaneFont (kMarkerFontHeight));
        g.setColour (kColourTextDim);
        const juce::Rectangle<float> labelArea (
            (float) (juce::roundToInt (preDelayShare * w + (float) kMarkerLabelOffsetX)), kMarkerLabelY,
            kMarkerLabelWidth, kMarkerLabelHeight);
        g.drawText (juce::String (juce::roundToInt (preDelay)) + "ms", labelArea, juce::Justification::centredLeft,
                    false);
    }

    const auto tail = envelope.curve (decayRate, 1.0f);

    auto fill = tail;
    fill.lineTo (w, h);
    fill.lineTo (0.0f, h);
    fill.closeSubPath();
    g.setGradientFill (juce::ColourGradient (kColourAccent.withAlpha (kFillTopAlpha), 0.0f, 0.0f,
                                             juce::Colours::transparentBlack, 0.0f, h, false));
    g.fillPath (fill);

    if (damping > kOverlayThreshold)
    {
        // Between the tail and a faster-decaying tail: damping shortens the high end of the decay.
        const auto dampedRate = decayRate * (1.0f + kDampingDecayBoost * damping);
        auto band = tail;

        for (int i = kCurveSegments; i >= 0; --i)
            band.lineTo (Envelope::tAt (i) * w, envelope.yAt (Envelope::tAt (i), dampedRate, 1.0f));

        band.closeSubPath();
        g.setColour (kColourActive.withAlpha (kDampingAlphaBase + kDampingAlphaSpan * damping));
        g.fillPath (band);
    }

    if (width > kOverlayThreshold)
    {
        const auto spread = kWidthSpread * width;
        const auto alpha = kWidthAlphaBase + kWidthAlphaSpan * width;

        g.setColour (kColourAccentLight.withAlpha (alpha));
        g.strokePath (envelope.curve (decayRate, 1.0f + spread), roundedStroke (kWidthLineThickness));
        g.setColour (kColourAccent.withAlpha (kWidthLowerAlphaScale * alpha));
        g.strokePath (envelope.curve (decayRate, 1.0f - kWidthLowerScale * spread),
                      roundedStroke (kWidthLineThickness));
    }

    g.setColour (kColourAccent.withAlpha (kGlowAlpha));
    g.strokePath (tail, roundedStroke (kGlowThickness));
    g.setColour (kColourAccent.withAlpha (kTailAlpha));
    g.strokePath (tail, roundedStroke (kTailThickness));

    if (freeze > kSwitchThreshold)
    {
        const auto freezeX = preDelayShare * w;
        juce::Path step;
        step.startNewSubPath (freezeX, h);
        step.lineTo (freezeX, kFreezeLevel * h);
        step.lineTo (w, kFreezeLevel * h);

        const auto pulse = kFreezeAlphaBase + kFreezeAlphaSwing * std::sin (kFreezePulseRate * animationTime);
        g.setColour (kColourActive.withAlpha (pulse));
        g.strokePath (step, roundedStroke (kFreezeThickness));
    }

    g.setColour (kColourOutline);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), kCornerSize,
                            kBorderThickness);
}
