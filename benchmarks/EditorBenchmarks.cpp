#include "Benchmarks.h"

#include "PluginEditor.h"
#include "ReverbTailVisualizer.h"

#include <memory>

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

    struct OpenEditor
    {
        AudioPluginAudioProcessor processor;
        OwnedEditor editor { processor.createEditor() };
        juce::Image image { juce::Image::ARGB, juce::jmax (1, editor->getWidth()), juce::jmax (1, editor->getHeight()),
                            true };

        void paintOnce()
        {
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
        }

        juce::Rectangle<int> boundsInEditor (juce::Component& child) const
        {
            return editor->getLocalArea (&child, child.getLocalBounds());
        }
    };

    void paintWholeEditor (benchmark::State& state)
    {
        OpenEditor open;
        open.paintOnce(); // the first paint also loads the typeface and fills the glyph cache

        for (auto _ : state)
        {
            juce::Graphics g (open.image);
            open.editor->paintEntireComponent (g, true);
        }
    }

    // What one tick of the refresh timers repaints once nothing else changes: the tail display
    // (its animation) and the two meters, each with whatever lies under it.
    void paintSteadyFrame (benchmark::State& state)
    {
        OpenEditor open;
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
        {
            juce::Graphics g (open.image);
            g.reduceClipRegion (dirty);
            open.editor->paintEntireComponent (g, true);
        }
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
    benchmark::RegisterBenchmark ("editor/full", paintWholeEditor)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("editor/steady", paintSteadyFrame)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("editor/tail", paintTailDisplay)->Unit (benchmark::kMicrosecond);
}
