#include "Benchmarks.h"

#include "PluginEditor.h"
#include "ReverbTailVisualizer.h"

#include <ctime>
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

    // The dirty area of one refresh tick: the tail display and the two meters.
    juce::RectangleList<int> refreshedArea (OpenEditor& open)
    {
        juce::RectangleList<int> dirty;
        std::vector<ReverbTailVisualizer*> tails;
        std::vector<LevelMeter*> meters;
        findAll (*open.editor, tails);
        findAll (*open.editor, meters);

        for (auto* tail : tails)
            dirty.add (open.boundsInEditor (*tail));

        for (auto* meter : meters)
            dirty.add (open.boundsInEditor (*meter));

        return dirty;
    }

    // What one tick of the refresh timers repaints once nothing else changes: the tail display
    // (its animation) and the two meters, each with whatever lies under it.
    void paintSteadyFrame (benchmark::State& state, float scale)
    {
        OpenEditor open (scale);
        const auto dirty = refreshedArea (open);

        if (dirty.isEmpty())
        {
            state.SkipWithError ("no tail display or meters found in the editor");
            return;
        }

        open.paintOnce();

        for (auto _ : state)
            open.paint (dirty);
    }

    double threadCpuMicroseconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec * 1.0e6 + (double) now.tv_nsec * 1.0e-3;
    }

    // One refresh tick at 1x and at 2x in alternation, so that whatever else the machine does falls
    // on both alike: the time of each (1x_us, 2x_us), their ratio, and the share of a core the 2x
    // refresh takes at 30 frames a second (2x_core_percent).
    void paintSteadyFramePaired (benchmark::State& state)
    {
        OpenEditor at1x (1.0f), at2x (2.0f);
        const auto dirty1x = refreshedArea (at1x);
        const auto dirty2x = refreshedArea (at2x);
        at1x.paintOnce();
        at2x.paintOnce();

        double microseconds1x = 0.0, microseconds2x = 0.0;
        auto twoFirst = false;

        for (auto _ : state)
        {
            const auto start = threadCpuMicroseconds();
            twoFirst ? at2x.paint (dirty2x) : at1x.paint (dirty1x);
            const auto middle = threadCpuMicroseconds();
            twoFirst ? at1x.paint (dirty1x) : at2x.paint (dirty2x);
            const auto end = threadCpuMicroseconds();

            (twoFirst ? microseconds2x : microseconds1x) += middle - start;
            (twoFirst ? microseconds1x : microseconds2x) += end - middle;
            twoFirst = ! twoFirst;
        }

        const auto runs = (double) juce::jmax ((benchmark::IterationCount) 1, state.iterations());
        constexpr double kFramesPerSecond = 30.0;
        state.counters["1x_us"] = microseconds1x / runs;
        state.counters["2x_us"] = microseconds2x / runs;
        state.counters["ratio"] = microseconds1x > 0.0 ? microseconds2x / microseconds1x : 0.0;
        state.counters["2x_core_percent"] = microseconds2x / runs * 1.0e-6 * kFramesPerSecond * 100.0;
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
    benchmark::RegisterBenchmark ("editor/paired-steady", paintSteadyFramePaired)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("editor/tail", paintTailDisplay)->Unit (benchmark::kMicrosecond);
}
