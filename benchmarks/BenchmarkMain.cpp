/*
 * Collects each benchmark's CPU time and "ratio" counter as Google Benchmark reports runs, passes
 * the runs on to the console output unchanged, and after the last run prints a summary that lines
 * the figures up by benchmark name against fixed goals. main starts the framework's GUI side,
 * registers the processor and editor benchmarks, measures heap per instance once, and hands that
 * figure to the reporter before any benchmark runs. ReportRuns fills four maps keyed by name.
 * Finalize reads them through timeOf and ratioOf, which prefer a median aggregate and otherwise
 * take the middle single run. A figure that never arrived reads as negative and prints as "-".
 */
#include "Benchmarks.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
    // Goals the figures are compared with in the summary. They are reported, never enforced:
    // a shared or busy machine must not turn a benchmark run into a failure.
    constexpr double kProcessorRatioGoal = 1.05;
    // Blocks smaller than this still get a row, but their goal column shows "-".
    constexpr int kSmallestBlockWithGoal = 128;
    // Applied to the paired ratio of 64 instances against one instance doing as many blocks.
    constexpr double kInstanceScalingGoal = 1.10;
    // One MiB, compared with the bytes measured per prepared instance.
    constexpr double kBytesPerInstanceGoal = 1024.0 * 1024.0;
    // Percent of one core that a steady editor refresh may take at kFramesPerSecond.
    constexpr double kEditorCoreShareGoalPercent = 3.0;
    // Converts a per-frame time into a share of a core: time in seconds times frames per second.
    constexpr double kFramesPerSecond = 30.0;

    // Every goal check in the summary goes through here, so each one prints as "ok" or "OVER".
    const char* verdict (bool met)
    {
        return met ? "ok" : "OVER";
    }

    // A figure with the given decimals, or "-" when it was not measured (negative).
    std::string figure (double value, int decimals)
    {
        // Every lookup below returns -1 for a missing figure, so this check alone turns it into a
        // dash.
        if (value < 0.0)
            return "-";

        // 32 bytes holds any of these figures; snprintf truncates rather than overruns if one were
        // longer.
        char text[32];
        std::snprintf (text, sizeof (text), "%.*f", decimals, value);
        return text;
    }

    // The console output as usual, then the figures paired up: medians when the run repeats.
    class SummaryReporter final : public benchmark::ConsoleReporter
    {
    public:
        // The heap figure is measured before the run and only stored here for the summary.
        explicit SummaryReporter (std::size_t bytesPerInstanceToReport) : bytesPerInstance (bytesPerInstanceToReport) {}

        // Called once per benchmark with its repetitions and, when repeated, its aggregates;
        // records figures and still prints everything.
        void ReportRuns (const std::vector<Run>& runs) override
        {
            for (const auto& run : runs)
            {
                // A benchmark that called SkipWithError contributes nothing, so its rows fall back
                // to "-".
                if (run.error_occurred)
                    continue;

                // The registrations pass explicit names such as "processor/44100/512", so this is
                // the key the summary looks up.
                const auto& name = run.run_name.function_name;

                const auto ratio = run.counters.find ("ratio");

                // Of the aggregates, only the median is kept; mean and spread go to the console
                // only.
                if (run.run_type == Run::RT_Aggregate)
                {
                    if (run.aggregate_name == "median")
                    {
                        // In microseconds, because every benchmark is registered with kMicrosecond
                        // as its unit.
                        medians[name] = run.GetAdjustedCPUTime();

                        if (ratio != run.counters.end())
                            medianRatios[name] = ratio->second.value;
                    }
                }
                else
                {
                    // Single runs are gathered in a list, so a median can still be taken when no
                    // median aggregate is reported.
                    samples[name].push_back (run.GetAdjustedCPUTime());

                    if (ratio != run.counters.end())
                        ratioSamples[name].push_back (ratio->second.value);
                }
            }

            // Printed after recording, so the console output is exactly what the plain reporter
            // would give.
            ConsoleReporter::ReportRuns (runs);
        }

        void Finalize() override
        {
            // Lets the console reporter finish first, so the summary follows all of its output.
            ConsoleReporter::Finalize();
            printSummary();
        }

    private:
        // Microseconds of CPU per iteration, or a negative value when the benchmark did not run.
        double timeOf (const std::string& name) const
        {
            // A median aggregate wins over the raw runs when both exist.
            if (const auto found = medians.find (name); found != medians.end())
                return found->second;

            if (const auto found = samples.find (name); found != samples.end() && ! found->second.empty())
            {
                auto values = found->second;
                std::sort (values.begin(), values.end());
                // Middle element after sorting; with an even count it is the upper of the two
                // middle values, e.g. {3,1,4,2} gives 3.
                return values[values.size() / 2];
            }

            // No entry means the benchmark was filtered out, skipped or not registered.
            return -1.0;
        }

        // The "ratio" counter of a paired benchmark, or a negative value.
        double ratioOf (const std::string& name) const
        {
            if (const auto found = medianRatios.find (name); found != medianRatios.end())
                return found->second;

            if (const auto found = ratioSamples.find (name); found != ratioSamples.end() && ! found->second.empty())
            {
                auto values = found->second;
                std::sort (values.begin(), values.end());
                return values[values.size() / 2];
            }

            // Negative rather than zero, since a zero ratio is what the paired benchmarks write
            // when their first workload took no time.
            return -1.0;
        }

        // Fixed sections in a fixed order; each row or line appears only when its figures exist.
        void printSummary() const
        {
            std::printf ("\n== Summary (CPU time per iteration; median when repeated) ==\n");
            std::printf ("\nprocessBlock, stereo, Hall preset, against the bare framework path (goal: ours / framework"
                         " <= %.2f for blocks >= %d)\n",
                         kProcessorRatioGoal, kSmallestBlockWithGoal);
            std::printf (
                "ratio: both run in alternation inside one benchmark (paired); separate: the two benchmarks\n");
            std::printf ("%8s %6s %14s %10s %9s %9s %12s  %s\n", "rate", "block", "framework us", "ours us", "separate",
                         "ratio", "ours x RT", "goal");

            // These rates and block sizes must match the names the processor benchmarks register,
            // or the rows stay empty.
            for (auto rate : { 44100, 96000 })
                for (auto block : { 32, 128, 512, 2048 })
                {
                    const auto suffix = "/" + std::to_string (rate) + "/" + std::to_string (block);
                    const auto framework = timeOf ("framework" + suffix);
                    const auto ours = timeOf ("processor" + suffix);
                    const auto paired = ratioOf ("paired" + suffix);

                    // Drops rows where nothing ran, e.g. under a benchmark filter.
                    if (framework <= 0.0 && ours <= 0.0 && paired <= 0.0)
                        continue;

                    // Audio seconds per CPU second: 512 samples at 44100 Hz is 11.6 ms, and at 100
                    // us per block that gives about 116.
                    const auto realTime = ours > 0.0 ? ((double) block / rate) / (ours * 1.0e-6) : -1.0;
                    // "separate" divides two benchmarks run apart; the verdict uses only the
                    // paired ratio, which for "paired" is processor over framework.
                    std::printf ("%8d %6d %14s %10s %9s %9s %12s  %s\n", rate, block, figure (framework, 2).c_str(),
                                 figure (ours, 2).c_str(),
                                 figure (framework > 0.0 && ours > 0.0 ? ours / framework : -1.0, 3).c_str(),
                                 figure (paired, 3).c_str(), figure (realTime, 0).c_str(),
                                 block >= kSmallestBlockWithGoal && paired > 0.0
                                     ? verdict (paired <= kProcessorRatioGoal)
                                     : "-");
                }

            // Our LV2 adapter around the same processor, paired with the processor driven directly.
            std::string lv2Ratios;

            // Only rows with a measured ratio are appended, so without LV2 benchmarks the string
            // stays empty.
            for (auto rate : { 44100, 96000 })
                for (auto block : { 32, 128, 512, 2048 })
                    if (const auto ratio =
                            ratioOf ("paired-lv2/" + std::to_string (rate) + "/" + std::to_string (block));
                        ratio > 0.0)
                        lv2Ratios +=
                            " " + std::to_string (rate) + "/" + std::to_string (block) + " " + figure (ratio, 3);

            // No LV2 line at all when no LV2 ratio was measured.
            if (! lv2Ratios.empty())
                std::printf ("\nLV2 run / processBlock driven directly (paired ratio, rate/block):%s\n",
                             lv2Ratios.c_str());

            const auto signal = timeOf ("signal/48000/512");
            const auto tail = timeOf ("tail/48000/512");
            const auto tailRatio = ratioOf ("paired-tail/48000/512");

            // The line needs both direct times; the verdict needs the paired ratio to be present
            // and within kProcessorRatioGoal.
            if (signal > 0.0 && tail > 0.0)
                std::printf ("\ndecayed tail / signal, 48 kHz, 512: %.2f us / %.2f us; paired ratio %.3f (goal: not "
                             "above signal, within 5 %% noise: %s)\n",
                             tail, signal, tailRatio, verdict (tailRatio > 0.0 && tailRatio <= kProcessorRatioGoal));

            const auto one = timeOf ("instances/1");
            const auto many = timeOf ("instances/64");
            const auto instanceRatio = ratioOf ("paired-instances/64");

            // Printed when either the two direct times or the paired ratio exist; the missing
            // parts show as "-".
            if ((one > 0.0 && many > 0.0) || instanceRatio > 0.0)
                std::printf (
                    "64 instances in turn / (64 x one): %s us / (64 x %s us); paired ratio %s (goal <= %.2f: %s)\n",
                    figure (many, 1).c_str(), figure (one, 2).c_str(), figure (instanceRatio, 3).c_str(),
                    kInstanceScalingGoal, verdict (instanceRatio > 0.0 && instanceRatio <= kInstanceScalingGoal));

            // The counts 4 and 16 have no goal; only whether their ratios grow is of interest.
            for (auto count : { 4, 16 })
                if (const auto ratio = ratioOf ("paired-instances/" + std::to_string (count)); ratio > 0.0)
                    std::printf ("  %d instances in turn / (%d x one): paired ratio %.3f\n", count, count, ratio);

            const auto frameworkOne = timeOf ("framework-instances/1");
            const auto frameworkMany = timeOf ("framework-instances/64");

            // E.g. 640 us for 64 instances against 10 us for one gives 640 / 640 = 1.000.
            if (frameworkOne > 0.0 && frameworkMany > 0.0)
                std::printf ("  the same for the bare framework path: %.1f us / (64 x %.2f us) = %.3f\n", frameworkMany,
                             frameworkOne, frameworkMany / (64.0 * frameworkOne));

            // Bytes are shown as KiB; e.g. 524288 bytes print as 512 KiB, under the 1024 KiB goal.
            std::printf ("heap per instance, stereo, 192 kHz, 4096-sample blocks: %.0f KiB (goal < %.0f KiB: %s)\n",
                         (double) bytesPerInstance / 1024.0, kBytesPerInstanceGoal / 1024.0,
                         verdict ((double) bytesPerInstance < kBytesPerInstanceGoal));

            // Takes this so it can call timeOf; prints nothing for an editor benchmark that did
            // not run.
            auto editorLine = [this] (const char* name, const char* description)
            {
                const auto time = timeOf (name);

                if (time <= 0.0)
                    return;

                // E.g. 500 us per refresh at 30 frames a second is 500e-6 * 30 * 100 = 1.5 %.
                const auto percent = time * 1.0e-6 * kFramesPerSecond * 100.0;
                std::printf ("%-44s %8.1f us = %5.2f %% of a core at 30 fps", description, time, percent);

                // Only the steady refreshes have a goal; whole-window paints and the tail display
                // are shown for reference.
                if (std::string (name) == "editor/steady/1x" || std::string (name) == "editor/steady/2x")
                    std::printf (" (goal < %.0f %%: %s)", kEditorCoreShareGoalPercent,
                                 verdict (percent < kEditorCoreShareGoalPercent));

                std::printf ("\n");
            };

            // The leading newline separates the editor block from the lines above.
            editorLine ("editor/full/1x", "\neditor, whole window painted");
            editorLine ("editor/full/2x", "  the same at 2x");
            editorLine ("editor/steady/1x", "editor, one refresh (tail display + meters)");
            editorLine ("editor/steady/2x", "  the same at 2x");
            editorLine ("editor/tail", "tail display alone");

            // Four times the pixels at 2x; vector drawing should cost well under four times as much.
            if (const auto at1x = timeOf ("editor/steady/1x"), at2x = timeOf ("editor/steady/2x");
                at1x > 0.0 && at2x > 0.0)
                std::printf ("one refresh at 2x / at 1x: %.2f\n", at2x / at1x);

            // The same two in alternation inside one benchmark (its counters give both times).
            if (const auto paired = ratioOf ("editor/paired-steady"); paired > 0.0)
                std::printf ("one refresh at 2x / at 1x, paired: %.2f\n", paired);
            // Flushed so the summary is out before Shutdown and the process exit.
            std::fflush (stdout);
        }

        // Set once in the constructor; the four maps below fill only through ReportRuns.
        std::size_t bytesPerInstance;
        // Median CPU time per name, from aggregates of repeated runs.
        std::map<std::string, double> medians;
        // CPU time of each single run per name, used when no median aggregate exists.
        std::map<std::string, std::vector<double>> samples;
        // Median of the "ratio" counter per name.
        std::map<std::string, double> medianRatios;
        // "ratio" counter of each single run per name.
        std::map<std::string, std::vector<double>> ratioSamples;
    };
} // namespace

// Order matters: the GUI side and flag parsing come before registration, and registration before
// the run.
int main (int argc, char** argv)
{
    // The editor benchmarks build components; the framework's GUI side must be up for that.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // Removes the flags Google Benchmark recognises from argc and argv.
    benchmark::Initialize (&argc, argv);

    // Anything left over is an unknown argument; it is reported and the program exits with 1
    // instead of running.
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    // Registration has to happen before RunSpecifiedBenchmarks, which runs only what is registered
    // by then.
    registerProcessorBenchmarks();
    registerEditorBenchmarks();

    // The heap is measured here, before any benchmark has run.
    SummaryReporter reporter (measureBytesPerInstance());
    // Every run goes through the summary reporter, which also prints the usual console output.
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    // Returns 0 whether or not goals were met, since they are only reported.
    return 0;
}
