#include "EditorScale.h"
#include "DesktopScale.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace editorscale
{
    namespace
    {
        // The zoom chosen last in this process.
        std::atomic<int> chosenZoomPercent { kZoomPercents.front() };

        constexpr float kPercent = 100.0f;

        // Products this close above a whole pixel are single-precision noise, not a pixel more.
        constexpr double kPixelTolerance = 0.001;

        int scaledSide (int designSide, float scale) noexcept
        {
            return (int) std::ceil ((double) designSide * (double) scale - kPixelTolerance);
        }

        // The smallest whole-pixel span holding a side of the design at a transform's scale, as
        // the framework measures a transformed component (in single precision).
        int measuredSide (int designSide, float transformScale) noexcept
        {
            return (int) std::ceil ((float) designSide * transformScale);
        }

    } // namespace

    bool isAcceptable (float scale) noexcept
    {
        return std::isfinite (scale) && scale >= kMinimumScale && scale <= kMaximumScale;
    }

    juce::Rectangle<int> windowAt (float scale) noexcept
    {
        return { scaledSide (kDesignWidth, scale), scaledSide (kDesignHeight, scale) };
    }

    float transformFor (float scale) noexcept
    {
        const auto window = windowAt (scale);

        // The scale itself, stepped down past any single-precision excess that would make the
        // framework add a pixel; a few steps at most, far too few to show in the drawing.
        auto transform = scale;

        while (measuredSide (kDesignWidth, transform) > window.getWidth()
               || measuredSide (kDesignHeight, transform) > window.getHeight())
            transform = std::nextafter (transform, 0.0f);

        return transform;
    }

    float largestFitting (juce::Rectangle<int> area, juce::Point<int> frame) noexcept
    {
        const auto across = (float) area.getWidth() / (float) (kDesignWidth + frame.x);
        const auto down = (float) area.getHeight() / (float) (kDesignHeight + frame.y);
        const auto largest = std::min (across, down);
        return std::isfinite (largest) ? std::max (largest, kMinimumScale) : kMinimumScale;
    }

    //==============================================================================
    bool isOfferedZoom (int percent) noexcept
    {
        return std::find (kZoomPercents.begin(), kZoomPercents.end(), percent) != kZoomPercents.end();
    }

    void setZoomPercent (int percent) noexcept
    {
        if (isOfferedZoom (percent))
            chosenZoomPercent.store (percent);
    }

    int getZoomPercent() noexcept
    {
        return chosenZoomPercent.load();
    }

    //==============================================================================
    bool EditorScale::setHostScale (float scale) noexcept
    {
        if (! isAcceptable (scale))
            return false;

        hostScale = scale;
        return true;
    }

    float EditorScale::effectiveAt (int zoomPercent, float limit) const noexcept
    {
        // The host's own scale is never cut (it is acceptable, and in the Standalone app already
        // fitted to the screen); only the zoom on top of it is held to the limit.
        const auto wanted = hostScale * (float) zoomPercent / kPercent;
        const auto largest = std::clamp (std::max (limit, hostScale), kMinimumScale, kMaximumScale);
        return std::clamp (wanted, kMinimumScale, largest);
    }

    //==============================================================================
    namespace
    {
        // The screen's user area in physical pixels: the work area a window manager publishes,
        // else the whole screen. The framework gives every display's user area as its total area
        // on Linux, in its own scaled units.
        juce::Rectangle<int> physicalUserArea (const juce::Displays::Display& display)
        {
            const auto workArea = desktopWorkArea();
            return workArea.isEmpty() ? (display.totalArea.toDouble() * display.scale).toNearestInt() : workArea;
        }

        const juce::Displays::Display* appDisplay()
        {
            return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        }
    } // namespace

    float applyDesktopScaleToApp (juce::Point<int> frame)
    {
        auto& desktop = juce::Desktop::getInstance();
        const auto* display = appDisplay();

        if (display == nullptr)
            return 1.0f;

        // The framework's own scale for the display, without the app's global scale of ours.
        const auto globalScale = desktop.getGlobalScaleFactor();
        const auto frameworkScale = (float) display->scale / globalScale;
        const auto frameworkApplied = std::isfinite (frameworkScale) && std::abs (frameworkScale - 1.0f) > 0.001f;

        EditorScale desktopScale;
        desktopScale.setHostScale (frameworkApplied ? frameworkScale : desktopScaleFactor());

        // The app's scale for the window at 100 %: the editor's zoom comes on top, limited to
        // what still fits (the zoom items that would not are disabled).
        const auto fitting = largestFitting (physicalUserArea (*display), frame);
        const auto appScale = std::min (desktopScale.getHostScale(), fitting);
        const auto wantedGlobal =
            appScale / (std::isfinite (frameworkScale) && frameworkScale > 0.0f ? frameworkScale : 1.0f);

        if (std::abs (wantedGlobal - globalScale) > 0.0001f)
            desktop.setGlobalScaleFactor (wantedGlobal);

        return appScale;
    }

    juce::Rectangle<int> userAreaOf (const juce::Displays::Display& display)
    {
        if (display.scale <= 0.0)
            return display.userArea;

        return (physicalUserArea (display).toDouble() / display.scale).toNearestInt();
    }

    namespace
    {
        // The Standalone app's window around the editor at 1x, until the window is there to measure.
        const juce::Point<int> kAppFrameEstimate { 2, 58 };

        bool isInStandaloneApp (const juce::AudioProcessorEditor& editor)
        {
            return editor.processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
        }
    } // namespace

    float largestZoomScaleOnScreen (const juce::AudioProcessorEditor& editor)
    {
        const auto inApp = isInStandaloneApp (editor);

        if (! inApp && ! editor.isShowing())
            return kMaximumScale;

        const auto& displays = juce::Desktop::getInstance().getDisplays();
        const auto* display =
            editor.isShowing() ? displays.getDisplayForRect (editor.getScreenBounds()) : displays.getPrimaryDisplay();

        if (display == nullptr)
            return kMaximumScale;

        return largestFitting (userAreaOf (*display), inApp ? appWindowFrame (editor) : juce::Point<int>());
    }

    juce::Point<int> appWindowFrame (const juce::AudioProcessorEditor& editor)
    {
        const auto* window = editor.getTopLevelComponent();

        if (window == &editor || ! isInStandaloneApp (editor))
            return kAppFrameEstimate;

        const auto area = window->getLocalArea (&editor, editor.getLocalBounds());
        return { window->getWidth() - area.getWidth(), window->getHeight() - area.getHeight() };
    }

    void keepAppWindowOnScreen (juce::AudioProcessorEditor& editor)
    {
        auto* window = editor.getTopLevelComponent();

        if (window == &editor || ! window->isOnDesktop() || ! isInStandaloneApp (editor))
            return;

        const auto bounds = window->getBounds();
        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (bounds);

        if (display == nullptr)
            return;

        const auto area = userAreaOf (*display);
        const auto x =
            juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - bounds.getWidth()), bounds.getX());
        const auto y =
            juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - bounds.getHeight()), bounds.getY());

        if (x != bounds.getX() || y != bounds.getY())
            window->setTopLeftPosition (x, y);
    }
} // namespace editorscale
