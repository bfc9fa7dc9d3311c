#include "BuggyHostScales.h"
#include "GuiTestSupport.h"
#include "PluginEditor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

namespace
{
    constexpr int kDesignWidth = 760;
    constexpr int kDesignHeight = 490;

    // How far a scaled rendering, brought back to the design's size, may stray from the design
    // rendered at 1x: text and curves are drawn afresh at each size, so edges never match exactly,
    // but a control that is cropped, missing or out of place changes whole tiles.
    constexpr int kTileSize = 20;
    constexpr double kMaxMeanDistance = 1.0;  // per channel, over the whole window, 0 to 255
    constexpr double kMaxTileDistance = 15.0; // per channel, the worst tile (2x: about 6; a knob 12 px off: 28)

    // An editor as hosts show it: inside a window of their own, which the editor's scale sizes.
    struct HostedEditor
    {
        AudioPluginAudioProcessor processor;
        OwnedEditor editor = openEditor (processor);
        juce::Component window;

        AudioPluginAudioProcessorEditor& pluginEditor()
        {
            return dynamic_cast<AudioPluginAudioProcessorEditor&> (*editor);
        }

        HostedEditor()
        {
            window.addAndMakeVisible (*editor);
            fitWindow();
        }

        ~HostedEditor() { window.removeChildComponent (editor.get()); }

        void fitWindow()
        {
            const auto area = windowArea();
            window.setSize (area.getWidth(), area.getHeight());
        }

        juce::Rectangle<int> windowArea() { return window.getLocalArea (editor.get(), editor->getLocalBounds()); }

        // What a host's wrapper does with a new scale (the framework's VST3 wrapper, for one): it
        // keeps the editor's bounds brought back from its window through the old scale, gives the
        // scale, sets those bounds again, sizes its window from the editor, and when the host
        // confirms that size sets the editor's bounds from it through the new scale. Every step
        // rounds outwards: an editor that took its size from them would creep.
        void scaleAsAHostDoes (float scale)
        {
            const auto before = editor->getLocalArea (&window, window.getLocalBounds());
            editor->setScaleFactor (scale);
            editor->setBounds (before.withPosition (0, 0));
            fitWindow();
            editor->setBounds (editor->getLocalArea (&window, window.getLocalBounds()).withPosition (0, 0));
            fitWindow();
        }

        juce::Image render()
        {
            pluginEditor().timerCallback();
            return guitest::render (window, kColourWindow);
        }
    };

    // A menu drawn item by item through the look-and-feel that draws it on screen, at 2x: what a
    // popup shows, without a window (these tests have no display).
    juce::Image renderMenu (juce::PopupMenu& menu, juce::LookAndFeel& lookAndFeel)
    {
        constexpr float kPictureScale = 2.0f;
        auto& menuLook = dynamic_cast<juce::PopupMenu::LookAndFeelMethods&> (lookAndFeel);
        const juce::PopupMenu::Options options;
        const auto border = menuLook.getPopupMenuBorderSizeWithOptions (options);

        std::vector<std::pair<const juce::PopupMenu::Item*, juce::Rectangle<int>>> items;
        int width = 0, y = border;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            int itemWidth = 0, itemHeight = 0;
            const auto& item = it.getItem();
            menuLook.getIdealPopupMenuItemSizeWithOptions (item.text, item.isSeparator, -1, itemWidth, itemHeight,
                                                           options);
            items.emplace_back (&item, juce::Rectangle<int> (border, y, 0, itemHeight));
            width = juce::jmax (width, itemWidth);
            y += itemHeight;
        }

        const auto menuWidth = width + 2 * border;
        const auto menuHeight = y + border;
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) menuWidth * kPictureScale),
                           juce::roundToInt ((float) menuHeight * kPictureScale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (kPictureScale));
        menuLook.drawPopupMenuBackgroundWithOptions (g, menuWidth, menuHeight, options);

        for (auto& [item, area] : items)
        {
            area.setWidth (width);

            if (item->isSectionHeader)
                menuLook.drawPopupMenuSectionHeaderWithOptions (g, area, item->text, options);
            else
                menuLook.drawPopupMenuItemWithOptions (g, area, false, *item, options);
        }

        return image;
    }

    struct Difference
    {
        double mean = 0.0;
        double worstTile = 0.0;
        juce::Point<int> worstTileAt;
    };

    double meanDistance (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        double sum = 0.0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = a.getPixelAt (x, y);
                const auto q = b.getPixelAt (x, y);
                sum +=
                    (std::abs ((int) p.getRed() - (int) q.getRed()) + std::abs ((int) p.getGreen() - (int) q.getGreen())
                     + std::abs ((int) p.getBlue() - (int) q.getBlue()))
                    / 3.0;
            }

        return sum / (double) (area.getWidth() * area.getHeight());
    }

    // The scaled image brought down to the design's size, compared with the design at 1x.
    Difference compareWithDesign (const juce::Image& scaled, const juce::Image& design)
    {
        const auto reduced =
            scaled.rescaled (design.getWidth(), design.getHeight(), juce::Graphics::highResamplingQuality);
        Difference difference;
        difference.mean = meanDistance (reduced, design, design.getBounds());

        for (int y = 0; y < design.getHeight(); y += kTileSize)
            for (int x = 0; x < design.getWidth(); x += kTileSize)
            {
                const auto tile =
                    juce::Rectangle<int> (x, y, kTileSize, kTileSize).getIntersection (design.getBounds());
                const auto distance = meanDistance (reduced, design, tile);

                if (distance > difference.worstTile)
                {
                    difference.worstTile = distance;
                    difference.worstTileAt = { x, y };
                }
            }

        return difference;
    }

    class EditorScaleTest : public ::testing::Test
    {
    protected:
        // The zoom is one choice for the whole process: every test starts and ends at 100 %.
        void SetUp() override { resetZoom(); }
        void TearDown() override { resetZoom(); }

        static void resetZoom()
        {
            AudioPluginAudioProcessor processor;
            auto editor = openEditor (processor);
            dynamic_cast<AudioPluginAudioProcessorEditor&> (*editor).setZoomPercent (100);
        }
    };

    struct ScaleCase
    {
        float hostScale;
        int zoomPercent;
        int expectedWidth;
        int expectedHeight;
    };

    TEST_F (EditorScaleTest, HostScaleTimesZoomSizesTheWholeWindowAndKeepsTheDesign)
    {
        const ScaleCase cases[] = {
            { 1.0f, 100, 760, 490 },   { 2.0f, 100, 1520, 980 }, { 1.5f, 100, 1140, 735 },   { 1.0f, 150, 1140, 735 },
            { 2.0f, 150, 2280, 1470 }, { 1.0f, 200, 1520, 980 }, { 1.25f, 175, 1663, 1072 },
        };

        for (const auto& scaleCase : cases)
        {
            HostedEditor hosted;
            hosted.pluginEditor().setZoomPercent (scaleCase.zoomPercent);
            hosted.editor->setScaleFactor (scaleCase.hostScale);
            hosted.fitWindow();

            const auto area = hosted.windowArea();
            EXPECT_EQ (area.getWidth(), scaleCase.expectedWidth)
                << scaleCase.hostScale << " x " << scaleCase.zoomPercent;
            EXPECT_EQ (area.getHeight(), scaleCase.expectedHeight)
                << scaleCase.hostScale << " x " << scaleCase.zoomPercent;

            // The design itself never changes: the same 760 x 490 layout, drawn larger.
            EXPECT_EQ (hosted.editor->getWidth(), kDesignWidth);
            EXPECT_EQ (hosted.editor->getHeight(), kDesignHeight);
        }
    }

    // Every scale from the least to the largest accepted, in hundredths: the framework measures the
    // transformed design (rounding outwards, in single precision) at exactly the design times the
    // scale rounded up once, so no host or zoom ever sees a pixel more (1.1 is 836 x 539, not 540).
    TEST (EditorScaleRule, TheWindowIsTheDesignTimesTheScaleRoundedOnceAtEveryScale)
    {
        for (int hundredths = 50; hundredths <= 800; ++hundredths)
        {
            const auto scale = (float) hundredths / 100.0f;
            ASSERT_TRUE (editorscale::isAcceptable (scale)) << scale;

            const auto window = editorscale::windowAt (scale);
            EXPECT_EQ (window.getWidth(), (int) std::ceil (kDesignWidth * hundredths / 100.0 - 0.001)) << scale;
            EXPECT_EQ (window.getHeight(), (int) std::ceil (kDesignHeight * hundredths / 100.0 - 0.001)) << scale;
            EXPECT_NEAR (editorscale::transformFor (scale), scale, 1.0e-6f) << scale;

            const auto measured = juce::Rectangle<int> (kDesignWidth, kDesignHeight)
                                      .transformedBy (juce::AffineTransform::scale (editorscale::transformFor (scale)));
            EXPECT_EQ (measured, window) << scale;
        }
    }

    // Beyond what buggy hosts send: what lies just outside the accepted range, and the float edges.
    const float kOutsideTheRange[] = {
        24.0f, 0.49f, 8.01f, std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(),
    };

    TEST_F (EditorScaleTest, ScalesNoHostOrDesktopMeansAreIgnoredAndTheLastGoodOneKept)
    {
        EXPECT_TRUE (editorscale::isAcceptable (0.5f));
        EXPECT_TRUE (editorscale::isAcceptable (8.0f));

        HostedEditor hosted;
        hosted.scaleAsAHostDoes (1.5f);
        ASSERT_EQ (hosted.windowArea(), juce::Rectangle<int> (1140, 735));

        const auto checkIgnored = [&hosted] (float scale)
        {
            EXPECT_FALSE (editorscale::isAcceptable (scale)) << scale;
            hosted.scaleAsAHostDoes (scale);
            EXPECT_EQ (hosted.windowArea(), juce::Rectangle<int> (1140, 735)) << scale;
            EXPECT_EQ (hosted.editor->getLocalBounds(), juce::Rectangle<int> (kDesignWidth, kDesignHeight)) << scale;
        };

        for (const auto scale : testing_helpers::kScalesBuggyHostsSend)
            checkIgnored (scale);

        for (const auto scale : kOutsideTheRange)
            checkIgnored (scale);

        // Back at 1 after all of them: the design itself.
        hosted.scaleAsAHostDoes (1.0f);
        EXPECT_EQ (hosted.windowArea(), juce::Rectangle<int> (kDesignWidth, kDesignHeight));
    }

    // Hosts send a scale again each time a window moves between screens: a hundred round trips
    // between 1 and each scale end at the design's size and at the very picture of the design.
    TEST_F (EditorScaleTest, HundredRoundTripsEndExactlyAtTheDesignAndItsPicture)
    {
        constexpr int kRoundTrips = 100;

        for (const auto scale : { 1.25f, 1.5f, 1.75f, 2.0f })
        {
            HostedEditor hosted;
            const auto design = hosted.render();
            const auto scaledWindow = editorscale::windowAt (scale);
            auto sizesHeld = true;

            for (int trip = 0; trip < kRoundTrips; ++trip)
            {
                hosted.scaleAsAHostDoes (scale);
                sizesHeld = sizesHeld && hosted.windowArea() == scaledWindow;
                hosted.scaleAsAHostDoes (1.0f);
                sizesHeld = sizesHeld && hosted.windowArea() == design.getBounds();
            }

            std::printf ("[ scale    ] %d round trips 1 -> %.2f -> 1: %dx%d at %.2f, %dx%d at the end\n", kRoundTrips,
                         (double) scale, scaledWindow.getWidth(), scaledWindow.getHeight(), (double) scale,
                         hosted.windowArea().getWidth(), hosted.windowArea().getHeight());
            EXPECT_TRUE (sizesHeld) << scale;
            EXPECT_EQ (hosted.windowArea(), juce::Rectangle<int> (kDesignWidth, kDesignHeight)) << scale;
            EXPECT_EQ (hosted.editor->getLocalBounds(), juce::Rectangle<int> (kDesignWidth, kDesignHeight)) << scale;
            EXPECT_TRUE (guitest::sameImages (hosted.render(), design)) << scale;
        }
    }

    // Without a screen to measure (these tests), only the largest accepted scale limits the zoom.
    TEST_F (EditorScaleTest, ZoomsBeyondTheLargestScaleAreShownDisabledAndNeverApplied)
    {
        HostedEditor hosted;
        hosted.scaleAsAHostDoes (5.0f);

        std::vector<std::pair<int, bool>> enabled;
        auto menu = hosted.pluginEditor().createZoomMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID != 0)
                enabled.emplace_back (it.getItem().itemID, it.getItem().isEnabled);

        const std::vector<std::pair<int, bool>> expected {
            { 100, true }, { 125, true }, { 150, true }, { 175, false }, { 200, false }
        };
        EXPECT_EQ (enabled, expected);

        // The menu as the user sees it, for a reviewer (build/tests/rendered/zoom-menu-disabled.png).
        guitest::savePng (renderMenu (menu, hosted.editor->getLookAndFeel()), "zoom-menu-disabled");

        // Chosen in another editor all the same (the zoom is one for the process): held to the limit.
        hosted.pluginEditor().setZoomPercent (200);
        EXPECT_EQ (hosted.windowArea(), editorscale::windowAt (editorscale::kMaximumScale));
    }

    TEST_F (EditorScaleTest, ZoomIsOneChoiceForThisEditorAndTheNextOnesAndRefusesOtherValues)
    {
        {
            HostedEditor first;
            first.pluginEditor().setZoomPercent (150);
            EXPECT_FLOAT_EQ (first.editor->getTransform().mat00, 1.5f);

            first.pluginEditor().setZoomPercent (130); // not offered: nothing changes
            first.pluginEditor().setZoomPercent (0);   // a dismissed menu
            EXPECT_EQ (AudioPluginAudioProcessorEditor::getZoomPercent(), 150);
        }

        HostedEditor next;
        EXPECT_FLOAT_EQ (next.editor->getTransform().mat00, 1.5f);
        EXPECT_EQ (next.windowArea().getWidth(), 1140);
    }

    TEST_F (EditorScaleTest, BackgroundMenuOffersTheZoomsWithTheCurrentOneTicked)
    {
        HostedEditor hosted;
        hosted.pluginEditor().setZoomPercent (175);

        std::vector<std::pair<int, juce::String>> items;
        int tickedId = 0;

        auto menu = hosted.pluginEditor().createZoomMenu();

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();

            if (item.itemID == 0)
                continue; // the heading

            items.emplace_back (item.itemID, item.text);

            if (item.isTicked)
                tickedId = item.itemID;
        }

        const std::vector<std::pair<int, juce::String>> expected { { 100, "100 % (follow the host or desktop)" },
                                                                   { 125, "125 %" },
                                                                   { 150, "150 %" },
                                                                   { 175, "175 %" },
                                                                   { 200, "200 %" } };
        EXPECT_EQ (items, expected);
        EXPECT_EQ (tickedId, 175);
    }

    TEST_F (EditorScaleTest, At2xTheEditorLooksLikeTheDesignAndCatchesAControlOutOfPlace)
    {
        HostedEditor atDesign;
        const auto design = atDesign.render();
        guitest::savePng (design, "editor-1x");

        HostedEditor doubled;
        doubled.editor->setScaleFactor (2.0f);
        doubled.fitWindow();
        const auto scaled = doubled.render();
        ASSERT_EQ (scaled.getWidth(), 2 * kDesignWidth);
        ASSERT_EQ (scaled.getHeight(), 2 * kDesignHeight);
        guitest::savePng (scaled, "editor-2x");

        const auto difference = compareWithDesign (scaled, design);
        std::printf ("[ scale    ] 2x brought back to 1x: mean distance %.2f, worst %dx%d tile %.2f at (%d, %d)\n",
                     difference.mean, kTileSize, kTileSize, difference.worstTile, difference.worstTileAt.x,
                     difference.worstTileAt.y);
        EXPECT_LE (difference.mean, kMaxMeanDistance);
        EXPECT_LE (difference.worstTile, kMaxTileDistance);

        // The comparison must see a fault of the kind it is there for: one knob moved by 12 pixels.
        juce::Slider* knob = nullptr;
        for (auto* child : doubled.editor->getChildren())
            if (knob == nullptr)
                knob = dynamic_cast<juce::Slider*> (child);
        ASSERT_NE (knob, nullptr);
        knob->setTopLeftPosition (knob->getPosition() + juce::Point<int> (12, 0));
        const auto misplaced = compareWithDesign (doubled.render(), design);
        std::printf ("[ scale    ] with a knob 12 px out of place: worst tile %.2f\n", misplaced.worstTile);
        EXPECT_GT (misplaced.worstTile, kMaxTileDistance);
    }
} // namespace
