// The framework's X11 classes are declared only for units that ask for the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "DesktopScale.h"
#include "EditorScale.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    // XSETTINGS gives the font DPI in 1024ths of a dot per inch; 96 DPI is 100 %.
    constexpr double kDpiUnitsPerDot = 1024.0;
    constexpr double kUnscaledDpi = 96.0;

    bool isPlausibleScale (double scale)
    {
        return editorscale::isAcceptable ((float) scale);
    }
} // namespace

float desktopScaleFactor()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* settings = windowSystem != nullptr ? windowSystem->getXSettings() : nullptr;

    if (settings == nullptr)
        return 1.0f;

    const auto windowScaling = settings->getSetting (juce::XWindowSystem::getWindowScalingFactorSettingName());

    if (windowScaling.isValid() && isPlausibleScale ((double) windowScaling.integerValue))
        return (float) windowScaling.integerValue;

    const auto fontDpi = settings->getSetting ("Xft/DPI");

    if (fontDpi.isValid() && fontDpi.integerValue > 0)
    {
        const auto scale = (double) fontDpi.integerValue / kDpiUnitsPerDot / kUnscaledDpi;

        if (isPlausibleScale (scale))
            return (float) scale;
    }
#endif

    return 1.0f;
}

juce::Rectangle<int> desktopWorkArea()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return {};

    const juce::XWindowSystemUtilities::ScopedXLock xLock;
    auto* x11 = juce::X11Symbols::getInstance();
    const auto workAreaAtom = x11->xInternAtom (display, "_NET_WORKAREA", True);

    if (workAreaAtom == None)
        return {};

    const auto root = x11->xRootWindow (display, x11->xDefaultScreen (display));
    const juce::XWindowSystemUtilities::GetXProperty property (display, root, workAreaAtom, 0, 4, false, XA_CARDINAL);

    if (! property.success || property.actualType != XA_CARDINAL || property.actualFormat != 32
        || property.numItems < 4)
        return {};

    // Format-32 properties come as longs, whatever their size.
    const auto* values = reinterpret_cast<const long*> (property.data);
    const juce::Rectangle<int> area ((int) values[0], (int) values[1], (int) values[2], (int) values[3]);
    return area.getWidth() > 0 && area.getHeight() > 0 ? area : juce::Rectangle<int>();
#else
    return {};
#endif
}

void createWindowManagerAtoms()
{
#if JUCE_LINUX || JUCE_BSD
    // The names the framework looks up without creating them.
    static constexpr const char* names[] { "WM_PROTOCOLS",        "WM_TAKE_FOCUS",   "WM_DELETE_WINDOW",
                                           "_NET_WM_PING",        "WM_CHANGE_STATE", "WM_STATE",
                                           "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",   "_NET_WM_STATE_HIDDEN" };

    // The framework loads Xlib's functions when it opens its display; this comes first.
    auto* x11 = juce::X11Symbols::getInstance();

    if (x11 == nullptr || ! x11->loadAllSymbols())
        return;

    // A connection of our own: atoms outlive it for as long as the server runs with other clients
    // (the host's own connection, for one).
    if (auto* display = x11->xOpenDisplay (nullptr))
    {
        for (const auto* name : names)
            x11->xInternAtom (display, name, False);

        x11->xSync (display, False);
        x11->xCloseDisplay (display);
    }
#endif
}
