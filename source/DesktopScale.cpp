// The framework's X11 classes are declared only for units that ask for the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "DesktopScale.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    // XSETTINGS gives the font DPI in 1024ths of a dot per inch; 96 DPI is 100 %.
    constexpr double kDpiUnitsPerDot = 1024.0;
    constexpr double kUnscaledDpi = 96.0;

    // Outside this the setting is taken for a mistake, not a desktop scale.
    constexpr double kMinimumScale = 1.0;
    constexpr double kMaximumScale = 4.0;

    bool isPlausibleScale (double scale)
    {
        return scale >= kMinimumScale && scale <= kMaximumScale;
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
