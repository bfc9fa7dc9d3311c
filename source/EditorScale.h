#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

//==============================================================================
// The editor's scale, in one place for every path that sets it: the desktop's scale, a host's scale
// (the VST3 content scale, the LV2 ui:scaleFactor) and the user's zoom.
//
// - A scale is taken only if it is finite and inside [kMinimumScale, kMaximumScale]; anything else
//   (0, negatives, NaN, infinities, absurd sizes) is ignored and the last good scale kept.
// - The window is the 760 x 490 design times the effective scale, rounded once from the design (up
//   to whole pixels, as the framework measures a scaled component). It is never derived from the
//   window's current size, so no sequence of scales can make it drift.
namespace editorscale
{
    constexpr int kDesignWidth = 760;
    constexpr int kDesignHeight = 490;

    constexpr float kMinimumScale = 0.5f;
    constexpr float kMaximumScale = 8.0f;

    bool isAcceptable (float scale) noexcept;

    // The window's size at a scale: the design times the scale, each side rounded up to a whole
    // pixel (products within a thousandth of a pixel above one count as that pixel). The scale
    // must be acceptable.
    juce::Rectangle<int> windowAt (float scale) noexcept;

    // The uniform transform the editor is drawn with: the scale, less any single-precision excess
    // that would make the framework's measure of the window (the smallest whole-pixel area holding
    // the transformed design) larger than windowAt.
    float transformFor (float scale) noexcept;

    // The largest scale at which the window plus a frame of `frame` pixels (at 1x, scaled with the
    // window) fits inside `area`; at least kMinimumScale.
    float largestFitting (juce::Rectangle<int> area, juce::Point<int> frame) noexcept;

    //==============================================================================
    // The user's zoom, on top of the host's or the desktop's scale. One choice for every editor of
    // the process, kept in memory only (the plug-in writes no files, and its saved state holds
    // the eight parameters and nothing else).
    constexpr std::array<int, 5> kZoomPercents { 100, 125, 150, 175, 200 };

    bool isOfferedZoom (int percent) noexcept;
    void setZoomPercent (int percent) noexcept; // ignores anything that is not offered
    int getZoomPercent() noexcept;

    //==============================================================================
    // One editor's scale: the last good scale its host (or the desktop) gave, times the zoom.
    class EditorScale
    {
    public:
        // False (and nothing changes) when the scale is not acceptable.
        bool setHostScale (float scale) noexcept;
        float getHostScale() const noexcept { return hostScale; }

        // The host's scale times the zoom, the zoom's part limited to kMaximumScale and to `limit`.
        float effectiveAt (int zoomPercent, float limit = kMaximumScale) const noexcept;

    private:
        float hostScale = 1.0f;
    };

    //==============================================================================
    // The Standalone app is its own host. On Linux the framework applies the desktop's window
    // scaling factor itself where a window manager publishes the work area, without any limit, and
    // not at all elsewhere. This makes the app's scale the desktop's scale through the same rule,
    // whichever path applied it, and never so large that the window (with `frame`, its title bar
    // and borders at 1x) leaves the user area of the screen. Returns the app's scale.
    float applyDesktopScaleToApp (juce::Point<int> frame);

    // The largest scale of an editor's own at which its window fits the user area of the screen it
    // is on (the main screen before it shows): in the Standalone app the whole window, frame and
    // all; in a plug-in, whose host frames it, the editor alone, and only once it is on a screen
    // (kMaximumScale before).
    float largestZoomScaleOnScreen (const juce::AudioProcessorEditor& editor);

    // The Standalone app's window around an editor at 1x (title bar, the muted-input notice,
    // border): measured once the editor is in it, estimated before.
    juce::Point<int> appWindowFrame (const juce::AudioProcessorEditor& editor);

    // Moves the Standalone app's window holding the editor so that all of it (its title bar first)
    // is inside the user area of its screen. Does nothing for plug-ins.
    void keepAppWindowOnScreen (juce::AudioProcessorEditor& editor);

    // The part of a screen left to windows, in the framework's units for that screen: the work area
    // a window manager publishes, else the whole screen (the framework itself gives the whole screen
    // on Linux).
    juce::Rectangle<int> userAreaOf (const juce::Displays::Display& display);
} // namespace editorscale
