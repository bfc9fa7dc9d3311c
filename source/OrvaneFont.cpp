#include "OrvaneFont.h"

#if ORVANE_EMBEDDED_FONT
#include <OrvaneFonts.h>

// Windows' default sans-serif is another typeface with other widths; the Linux one, built in,
// keeps text where the layout puts it. Loaded once, on first use, and kept for the process.
static juce::Typeface::Ptr embeddedTypeface (bool bold)
{
    static const juce::Typeface::Ptr regular =
        juce::Typeface::createSystemTypefaceFor (OrvaneFonts::DejaVuSans_ttf, OrvaneFonts::DejaVuSans_ttfSize);
    static const juce::Typeface::Ptr boldFace =
        juce::Typeface::createSystemTypefaceFor (OrvaneFonts::DejaVuSansBold_ttf, OrvaneFonts::DejaVuSansBold_ttfSize);
    return bold ? boldFace : regular;
}
#endif

juce::Font makeOrvaneFont (float height, bool bold)
{
#if ORVANE_EMBEDDED_FONT && JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (embeddedTypeface (bold)).withHeight (height));
#elif ORVANE_EMBEDDED_FONT
    return juce::Font (embeddedTypeface (bold)).withHeight (height);
#elif JUCE_MAJOR_VERSION >= 8
    auto options = juce::FontOptions (height);
    return juce::Font (bold ? options.withStyle ("Bold") : options);
#else
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
#endif
}
