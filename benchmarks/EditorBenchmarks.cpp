#include "Benchmarks.h"

#include "PluginEditor.h"
#include "ReverbTailVisualizer.h"

#include <memory>
#include <string>
#include <utility>

namespace
{
    template <typename ComponentType>
    void findAll (juce::Component& parent, std::vector<ComponentType*>& found)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* match = dynamic_cast<ComponentType*> (child))
                found.push_back (match);

            findAll (*child, found);
        }
    }

    // An editor painted as a window at the given scale paints it: into an image of the scaled
    // size, through a scaled graphics context (vector drawing and text at the new size).
    struct OpenEditor
    {
        explicit OpenEditor (float scaleToPaintAt = 1.0f) : scale (scaleToPaintAt) {}

        AudioPluginAudioProcessor processor;
        OwnedEditor editor { processor.createEditor() };
        float scale;
        juce::Image image { juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) editor->getWidth() * scale)),
                            juce::jmax (1, juce::roundToInt ((float) editor->getHeight() * scale)), true };

        void paint (const juce::RectangleList<int>& area = {})
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));

            if (! area.isEmpty())
                g.reduceClipRegion (area);

            editor->paintEntireComponent (g, true);
        }

        void paintOnce() { paint(); }

        juce::Rectangle<int> boundsInEditor (juce::Component& child) const
        {
            return editor->getLocalArea (&child, child.getLocalBounds());
        }
    };

    void paintWholeEditor (benchmark::State& state, float scale)
    {
        OpenEditor open (scale);
        open.paintOnce(); // the first paint also loads the typeface and fills the glyph cache

        for (auto _ : state)
            open.paint();
    }

    // What one tick of the refresh timers repaints once nothing else changes: the tail display
    // (its animation) and the two meters, each with whatever lies under it.
    void paintSteadyFrame (benchmark::State& state, float scale)
    {
        OpenEditor open (scale);
        juce::RectangleList<int> dirty;
        std::vector<ReverbTailVisualizer*> tails;
        std::vector<LevelMeter*> meters;
        findAll (*open.editor, tails);
        findAll (*open.editor, meters);

        for (auto* tail : tails)
            dirty.add (open.boundsInEditor (*tail));

        for (auto* meter : meters)
            dirty.add (open.boundsInEditor (*meter));

        if (dirty.isEmpty())
        {
            state.SkipWithError ("no tail display or meters found in the editor");
            return;
        }

        open.paintOnce();

        for (auto _ : state)
            open.paint (dirty);
    }

    void paintTailDisplay (benchmark::State& state)
    {
        OpenEditor open;
        std::vector<ReverbTailVisualizer*> tails;
        findAll (*open.editor, tails);

        if (tails.empty())
        {
            state.SkipWithError ("no tail display found in the editor");
            return;
        }

        open.paintOnce();
        auto& tail = *tails.front();
        juce::Image image (juce::Image::ARGB, juce::jmax (1, tail.getWidth()), juce::jmax (1, tail.getHeight()), true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            tail.paintEntireComponent (g, true);
        }
    }
} // namespace

void registerEditorBenchmarks()
{
    // At 1x and at 2x (a 200 % screen or zoom), where every frame has four times the pixels.
    for (const auto& [suffix, scale] : { std::pair { "1x", 1.0f }, std::pair { "2x", 2.0f } })
    {
        benchmark::RegisterBenchmark ((std::string ("editor/full/") + suffix).c_str(), paintWholeEditor, scale)
            ->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark ((std::string ("editor/steady/") + suffix).c_str(), paintSteadyFrame, scale)
            ->Unit (benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark ("editor/tail", paintTailDisplay)->Unit (benchmark::kMicrosecond);
}
