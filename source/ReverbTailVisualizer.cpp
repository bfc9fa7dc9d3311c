#include "ReverbTailVisualizer.h"

#include "ExactlyEqual.h"
#include "OrvaneLookAndFeel.h"
#include "PluginProcessor.h"

#include <algorithm>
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

    // What one frame draws from: each parameter loaded once, and the geometry that follows.
    struct TailFrame
    {
        float preDelay, damping, width, freeze;
        float w, h;
        float preDelayShare;
        float decayRate;
        Envelope envelope;

        // A frame may mix values from before and after a change; each is still one load.
        static TailFrame read (juce::AudioProcessorValueTreeState& state, int componentWidth, int componentHeight)
        {
            const auto load = [&state] (const char* id)
            {
                return state.getRawParameterValue (id)->load();
            };
            const auto roomSize = load (ParamIds::roomSize);
            const auto preDelay = load (ParamIds::preDelay);
            const auto damping = load (ParamIds::damping);
            const auto width = load (ParamIds::width);
            const auto mix = load (ParamIds::mix);
            const auto freeze = load (ParamIds::freeze);

            const auto w = (float) componentWidth;
            const auto h = (float) componentHeight;
            const auto preDelayShare = preDelay / kMaxPreDelayMs * kPreDelayWidthShare;
            const Envelope envelope { preDelayShare, juce::jmax (1.0f - preDelayShare, kMinDecayWidth),
                                      kMinHeightScale + kMixHeightScale * mix, w, h };

            return { preDelay, damping, width,         freeze,
                     w,        h,       preDelayShare, kSlowestDecay + kDecaySpread * (1.0f - roomSize),
                     envelope };
        }
    };

    // The picture in words, for screen readers.
    constexpr float kSlowDecayRate = kSlowestDecay + kDecaySpread / 3.0f;
    constexpr float kQuickDecayRate = kSlowestDecay + 2.0f * kDecaySpread / 3.0f;
    constexpr float kSpokenPercent = 100.0f;

    juce::String describeTail (const TailFrame& frame)
    {
        const auto pace = frame.decayRate <= kSlowDecayRate    ? "slowly"
                          : frame.decayRate <= kQuickDecayRate ? "at a moderate pace"
                                                               : "quickly";
        const auto percent = [] (float value)
        {
            return juce::String (juce::roundToInt (value * kSpokenPercent)) + "%";
        };

        auto text = "A reverb tail that sets in after " + juce::String ((double) frame.preDelay) + " ms and fades "
                    + pace + "; damping " + percent (frame.damping) + ", width " + percent (frame.width) + ".";

        if (frame.freeze > kSwitchThreshold)
            text << " Frozen: the tail is held.";

        return text;
    }

    class TailAccessibilityHandler final : public juce::AccessibilityHandler
    {
    public:
        TailAccessibilityHandler (juce::Component& display, juce::AudioProcessorValueTreeState& stateToDescribe)
            : AccessibilityHandler (display, juce::AccessibilityRole::image), state (stateToDescribe)
        {
        }

        juce::String getDescription() const override
        {
            return describeTail (TailFrame::read (state, getComponent().getWidth(), getComponent().getHeight()));
        }

    private:
        juce::AudioProcessorValueTreeState& state;
    };

    // The layers, back to front.

    void paintPanelAndGrid (juce::Graphics& g, const TailFrame& frame)
    {
        g.setColour (kColourPanel);
        g.fillRoundedRectangle (0.0f, 0.0f, frame.w, frame.h, kCornerSize);

        g.setColour (kColourOutline.withAlpha (kGridDotAlpha));

        for (auto x = kGridStepX; x < frame.w - kGridStepX; x += kGridStepX)
            for (auto y = kGridStepY; y < frame.h - kGridStepY; y += kGridStepY)
                g.fillEllipse (x - 0.5f * kGridDotDiameter, y - 0.5f * kGridDotDiameter, kGridDotDiameter,
                               kGridDotDiameter);
    }

    void paintPreDelayMarker (juce::Graphics& g, const TailFrame& frame)
    {
        if (frame.preDelay <= kMarkerMinimumMs)
            return;

        g.setColour (kColourTextDim.withAlpha (kMarkerAlpha));
        const auto markerX = (float) juce::roundToInt (frame.preDelayShare * frame.w);

        for (auto y = 0.0f; y < frame.h; y += kDashPitch)
        {
            const auto dashEnd = juce::jmin (y + kDashLength, frame.h);

            if (dashEnd > y)
                g.fillRect (markerX, y, 1.0f, dashEnd - y);
        }

        g.setFont (makeOrvaneFont (kMarkerFontHeight));
        g.setColour (kColourTextDim);
        const juce::Rectangle<float> labelArea (
            (float) (juce::roundToInt (frame.preDelayShare * frame.w + (float) kMarkerLabelOffsetX)), kMarkerLabelY,
            kMarkerLabelWidth, kMarkerLabelHeight);
        g.drawText (juce::String (juce::roundToInt (frame.preDelay)) + "ms", labelArea,
                    juce::Justification::centredLeft, false);
    }

    void paintTailFill (juce::Graphics& g, const TailFrame& frame, const juce::Path& tail)
    {
        auto fill = tail;
        fill.lineTo (frame.w, frame.h);
        fill.lineTo (0.0f, frame.h);
        fill.closeSubPath();
        g.setGradientFill (juce::ColourGradient (kColourAccent.withAlpha (kFillTopAlpha), 0.0f, 0.0f,
                                                 juce::Colours::transparentBlack, 0.0f, frame.h, false));
        g.fillPath (fill);
    }

    // Between the tail and a faster-decaying tail: damping shortens the high end of the decay.
    void paintDampingBand (juce::Graphics& g, const TailFrame& frame, const juce::Path& tail)
    {
        if (frame.damping <= kOverlayThreshold)
            return;

        const auto dampedRate = frame.decayRate * (1.0f + kDampingDecayBoost * frame.damping);
        auto band = tail;

        for (int i = kCurveSegments; i >= 0; --i)
            band.lineTo (Envelope::tAt (i) * frame.w, frame.envelope.yAt (Envelope::tAt (i), dampedRate, 1.0f));

        band.closeSubPath();
        g.setColour (kColourActive.withAlpha (kDampingAlphaBase + kDampingAlphaSpan * frame.damping));
        g.fillPath (band);
    }

    // A line above and a fainter one below the tail, further apart the wider the stereo image.
    void paintWidthLines (juce::Graphics& g, const TailFrame& frame)
    {
        if (frame.width <= kOverlayThreshold)
            return;

        const auto spread = kWidthSpread * frame.width;
        const auto alpha = kWidthAlphaBase + kWidthAlphaSpan * frame.width;

        g.setColour (kColourAccentLight.withAlpha (alpha));
        g.strokePath (frame.envelope.curve (frame.decayRate, 1.0f + spread), roundedStroke (kWidthLineThickness));
        g.setColour (kColourAccent.withAlpha (kWidthLowerAlphaScale * alpha));
        g.strokePath (frame.envelope.curve (frame.decayRate, 1.0f - kWidthLowerScale * spread),
                      roundedStroke (kWidthLineThickness));
    }

    void paintTailLine (juce::Graphics& g, const juce::Path& tail)
    {
        g.setColour (kColourAccent.withAlpha (kGlowAlpha));
        g.strokePath (tail, roundedStroke (kGlowThickness));
        g.setColour (kColourAccent.withAlpha (kTailAlpha));
        g.strokePath (tail, roundedStroke (kTailThickness));
    }

    void paintFreezeStep (juce::Graphics& g, const TailFrame& frame, float animationTime)
    {
        if (frame.freeze <= kSwitchThreshold)
            return;

        const auto freezeX = frame.preDelayShare * frame.w;
        juce::Path step;
        step.startNewSubPath (freezeX, frame.h);
        step.lineTo (freezeX, kFreezeLevel * frame.h);
        step.lineTo (frame.w, kFreezeLevel * frame.h);

        const auto pulse = kFreezeAlphaBase + kFreezeAlphaSwing * std::sin (kFreezePulseRate * animationTime);
        g.setColour (kColourActive.withAlpha (pulse));
        g.strokePath (step, roundedStroke (kFreezeThickness));
    }

    void paintBorder (juce::Graphics& g, const TailFrame& frame)
    {
        g.setColour (kColourOutline);
        g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (frame.w - 1.0f, 0.0f), juce::jmax (frame.h - 1.0f, 0.0f),
                                kCornerSize, kBorderThickness);
    }

    // Everything that does not move: all of it but the freeze line, and the border unless the
    // freeze line is drawn under it.
    void paintStillLayers (juce::Graphics& g, const TailFrame& frame)
    {
        const auto tail = frame.envelope.curve (frame.decayRate, 1.0f);

        paintPanelAndGrid (g, frame);
        paintPreDelayMarker (g, frame);
        paintTailFill (g, frame, tail);
        paintDampingBand (g, frame, tail);
        paintWidthLines (g, frame);
        paintTailLine (g, tail);

        if (frame.freeze <= kSwitchThreshold)
            paintBorder (g, frame);
    }

    // The still layers from the copy made for this frame's values, size and screen scale (made
    // afresh when any of them differs). The copy lands on whole screen pixels only at whole-number
    // scales (the display sits on whole editor pixels); elsewhere (150 %) it would be resampled and
    // blurred, so there the layers are drawn afresh each time.
    void drawStillLayers (juce::Graphics& g, const TailFrame& frame, juce::Image& layers, std::array<float, 9>& key)
    {
        const auto scale = (float) g.getInternalContext().getPhysicalPixelScaleFactor();

        if (! exactlyEqual (scale, std::round (scale)))
        {
            paintStillLayers (g, frame);
            return;
        }

        const std::array<float, 9> wanted {
            frame.preDelay, frame.damping, frame.width, frame.decayRate, frame.envelope.heightScale, frame.freeze,
            frame.w,        frame.h,       scale
        };

        if (! layers.isValid() || wanted != key)
        {
            // Opaque, over the window's colour that the editor shows behind the display's rounded
            // corners: an opaque copy is a plain copy of pixels, several times cheaper than blending.
            layers = juce::Image (juce::Image::RGB, juce::jmax (1, (int) std::ceil (frame.w * scale)),
                                  juce::jmax (1, (int) std::ceil (frame.h * scale)), false);
            key = wanted;

            juce::Graphics layerGraphics (layers);
            layerGraphics.fillAll (kColourWindow);
            layerGraphics.addTransform (juce::AffineTransform::scale (scale));
            paintStillLayers (layerGraphics, frame);
        }

        g.drawImageTransformed (layers, juce::AffineTransform::scale (1.0f / scale));
    }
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

// Only a picture that changes is painted again: while frozen (the pulse), or when a value it is
// drawn from (freeze among them) has moved since it was last painted.
void ReverbTailVisualizer::timerCallback()
{
    animationTime += kSecondsPerTick;

    const auto frame = TailFrame::read (valueTreeState, getWidth(), getHeight());
    const std::array<float, 8> drawnFrom {
        frame.preDelay, frame.damping, frame.width, frame.decayRate, frame.envelope.heightScale,
        frame.freeze,   frame.w,       frame.h
    };

    if (frame.freeze > kSwitchThreshold || ! std::equal (drawnFrom.begin(), drawnFrom.end(), stillLayersKey.begin()))
        repaint();
}

std::unique_ptr<juce::AccessibilityHandler> ReverbTailVisualizer::createAccessibilityHandler()
{
    return std::make_unique<TailAccessibilityHandler> (*this, valueTreeState);
}

//==============================================================================
void ReverbTailVisualizer::paint (juce::Graphics& g)
{
    const auto frame = TailFrame::read (valueTreeState, getWidth(), getHeight());

    drawStillLayers (g, frame, stillLayers, stillLayersKey);

    // Frozen, the pulsing line goes between the copy and the border.
    if (frame.freeze > kSwitchThreshold)
    {
        paintFreezeStep (g, frame, animationTime);
        paintBorder (g, frame);
    }
}
