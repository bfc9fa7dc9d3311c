#include "GuiTestSupport.h"
#include "PluginEditor.h"

#include <gtest/gtest.h>

#include <cstdio>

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

        juce::Image render()
        {
            pluginEditor().timerCallback();
            return guitest::render (window, kColourWindow);
        }
    };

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
            EXPECT_NEAR (area.getWidth(), scaleCase.expectedWidth, 1)
                << scaleCase.hostScale << " x " << scaleCase.zoomPercent;
            EXPECT_NEAR (area.getHeight(), scaleCase.expectedHeight, 1)
                << scaleCase.hostScale << " x " << scaleCase.zoomPercent;

            // The design itself never changes: the same 760 x 490 layout, drawn larger.
            EXPECT_EQ (hosted.editor->getWidth(), kDesignWidth);
            EXPECT_EQ (hosted.editor->getHeight(), kDesignHeight);
        }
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

        const auto menu = hosted.pluginEditor().createZoomMenu();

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
