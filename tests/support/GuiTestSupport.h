#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>

// Shared by the look-and-feel, component and editor tests: headless rendering into images,
// pixel probes, and PNG copies of what was rendered for a reviewer to look at.
namespace guitest
{
    // Renders with the drawing function over an opaque base, as the pixels would show in the editor.
    inline juce::Image renderWith (int width, int height, juce::Colour base,
                                   const std::function<void (juce::Graphics&)>& draw)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        g.fillAll (base);
        draw (g);
        return image;
    }

    // Paints the component and its children, as the framework does when it shows on screen.
    inline juce::Image render (juce::Component& component, juce::Colour base)
    {
        return renderWith (component.getWidth(), component.getHeight(), base,
                           [&component] (juce::Graphics& g) { component.paintEntireComponent (g, true); });
    }

    inline int channelDistance (juce::Colour a, juce::Colour b)
    {
        return juce::jmax (
            std::abs ((int) a.getRed() - (int) b.getRed()), std::abs ((int) a.getGreen() - (int) b.getGreen()),
            std::abs ((int) a.getBlue() - (int) b.getBlue()), std::abs ((int) a.getAlpha() - (int) b.getAlpha()));
    }

    inline juce::String describe (juce::Colour c)
    {
        return "0x" + juce::String::toHexString ((juce::int64) c.getARGB()).paddedLeft ('0', 8);
    }

    // Blending rounds slightly differently from Colour::overlaidWith, hence the tolerance.
    inline ::testing::AssertionResult pixelNear (const juce::Image& image, int x, int y, juce::Colour expected,
                                                 int tolerance = 2)
    {
        const auto actual = image.getPixelAt (x, y);
        if (channelDistance (actual, expected) <= tolerance)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") is " << describe (actual).toStdString() << ", expected "
               << describe (expected).toStdString() << " within " << tolerance;
    }

    inline bool sameImages (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    inline bool sameImages (const juce::Image& a, const juce::Image& b)
    {
        return a.getBounds() == b.getBounds() && sameImages (a, b, a.getBounds());
    }

    // The pixel of the area that differs most from the background: the full-strength ink of text or lines.
    inline juce::Colour strongestInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
    {
        auto strongest = background;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (channelDistance (image.getPixelAt (x, y), background) > channelDistance (strongest, background))
                    strongest = image.getPixelAt (x, y);

        return strongest;
    }

    // Bounds of every pixel that differs from the background by more than a faint anti-aliasing trace.
    inline juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
    {
        constexpr int faintest = 24;
        juce::Rectangle<int> bounds;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (channelDistance (image.getPixelAt (x, y), background) > faintest)
                    bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });

        return bounds;
    }

    // Keeps a PNG of a rendered image in the build tree so that reviewers can see what was tested.
    inline void savePng (const juce::Image& image, const juce::String& name)
    {
        const juce::File directory (ORVANE_RENDER_DIR);
        directory.createDirectory();
        const auto file = directory.getChildFile (name + ".png");
        file.deleteFile();

        if (auto stream = file.createOutputStream())
            juce::PNGImageFormat().writeImageToStream (image, *stream);
    }
} // namespace guitest
