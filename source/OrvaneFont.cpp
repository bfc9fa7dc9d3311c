#include "OrvaneFont.h"
#include "OrvaneFontData.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    // Loaded once, on first use, and kept for the process.
    juce::Typeface::Ptr embeddedTypeface (bool bold)
    {
        static const juce::Typeface::Ptr regular = juce::Typeface::createSystemTypefaceFor (
            OrvaneFontData::dejaVuSans, (size_t) OrvaneFontData::dejaVuSansSize);
        static const juce::Typeface::Ptr boldFace = juce::Typeface::createSystemTypefaceFor (
            OrvaneFontData::dejaVuSansBold, (size_t) OrvaneFontData::dejaVuSansBoldSize);
        return bold ? boldFace : regular;
    }

    // The framework asks its default look-and-feel for the typeface behind every font that names
    // no typeface of its own (and behind ours once a copy of it is made bold, which keeps the name
    // and drops the typeface). A single default typeface would draw bold text regular.
    class EmbeddedTypefaceLookAndFeel final : public juce::LookAndFeel_V4
    {
    public:
        juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override
        {
            const auto name = font.getTypefaceName();

            if (name == juce::Font::getDefaultSansSerifFontName() || name == embeddedTypeface (false)->getName())
                return embeddedTypeface (font.isBold());

            return LookAndFeel_V4::getTypefaceForFont (font);
        }
    };
} // namespace

juce::Font makeOrvaneFont (float height, bool bold)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (embeddedTypeface (bold)).withHeight (height));
#else
    return juce::Font (embeddedTypeface (bold)).withHeight (height);
#endif
}

void useOrvaneTypefaceAsDefault()
{
    // One for the process: the framework keeps only a weak reference to its default look-and-feel,
    // and a plug-in's framework may shut down and start again (with a new default) in one process.
    static EmbeddedTypefaceLookAndFeel defaults;

    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &defaults)
        return;

    juce::LookAndFeel::setDefaultLookAndFeel (&defaults);
    juce::Typeface::clearTypefaceCache();
}
