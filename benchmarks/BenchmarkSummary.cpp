/*
 * Collects each benchmark's CPU time and "ratio" counter while Google Benchmark reports its runs,
 * then after the last run prints a summary that lines the figures up by benchmark name against
 * fixed goals. ReportRuns fills four maps keyed by name and passes every run on to the console
 * output unchanged. Finalize prints the console reporter's closing output, then the sections one
 * after another: processor table, engine speed-ups, LV2 and CLAP ratios, tail and instance
 * scaling, heap per instance, editor cost. The section printers read only through timeOf and
 * ratioOf, which prefer a median aggregate and otherwise take the middle single run, returning a
 * negative value that prints as "-" when nothing was measured.
 */
#include "BenchmarkSummary.h"

#include <algorithm>
#include <cstdio>

namespace
{
    // Goals the figures are compared with in the summary. They are reported, never enforced:
    // a shared or busy machine must not turn a benchmark run into a failure.
    constexpr double kProcessorRatioGoal = 1.05;
    // Applied to each CLAP block size; the line shows "ok" only when every measured one is within.
    constexpr double kAdapterRatioGoal = 1.03;
    constexpr int kSmallestBlockWithGoal = 128;
    constexpr double kInstanceScalingGoal = 1.10;
    constexpr double kBytesPerInstanceGoal = 1024.0 * 1024.0;
    constexpr double kEditorCoreShareGoalPercent = 3.0;
    constexpr double kFramesPerSecond = 30.0;
    // Minimum scalar-over-engine speed-up for the reverb alone with four lanes.
    constexpr double kReverbSpeedUpGoal = 3.0;
    // Minimum speed-up for the whole processBlock against the model path with the scalar reverb.
    constexpr double kProcessorSpeedUpGoal = 2.0;

    // These must match the rates and block sizes in the registered names, or the table rows stay
    // empty.
    constexpr int kRates[] = { 44100, 96000 };
    constexpr int kBlockSizes[] = { 32, 128, 512, 2048 };

    // Whether a run ended early. Google Benchmark 1.8 replaced the run's error_occurred with skipped
    // (Debian 12 ships 1.7, Debian 13 1.9): whichever member the installed version has is read.
    template <typename BenchmarkRun>
    auto endedEarly (const BenchmarkRun& run, int) -> decltype (static_cast<bool> (run.skipped))
    {
        // Only chosen when the call compiles with run.skipped; the literal 0 is an int and so
        // prefers this overload.
        return static_cast<bool> (run.skipped);
    }

    // Fallback through the int-to-long conversion, used when the first overload drops out because
    // run.skipped does not exist.
    template <typename BenchmarkRun>
    bool endedEarly (const BenchmarkRun& run, long)
    {
        return run.error_occurred;
    }

    // Every goal check in the summary goes through here, so each one prints as "ok" or "OVER".
    const char* verdict (bool met)
    {
        return met ? "ok" : "OVER";
    }

    // A figure with the given decimals, or "-" when it was not measured (negative).
    std::string figure (double value, int decimals)
    {
        // Every lookup returns -1 for a missing figure, so this check alone turns it into a dash.
        if (value < 0.0)
            return "-";

        // 32 bytes holds any of these figures; snprintf truncates rather than overruns if one were
        // longer.
        char text[32];
        std::snprintf (text, sizeof (text), "%.*f", decimals, value);
        return text;
    }

    // Builds the "rate/block" part of a name, e.g. 44100 and 512 give "44100/512".
    std::string rateAndBlock (int rate, int block)
    {
        return std::to_string (rate) + "/" + std::to_string (block);
    }

    // The median of the figures of one name, or a negative value when there are none.
    template <typename Map>
    double medianOf (const Map& figures, const std::string& name)
    {
        // Works for both sample maps, since it needs only find and a sortable vector of values.
        const auto found = figures.find (name);

        // A name that never ran and an empty list both give -1.
        if (found == figures.end() || found->second.empty())
            return -1.0;

        // Sorted on a copy, so the stored samples keep their order and the method stays const.
        auto values = found->second;
        std::sort (values.begin(), values.end());
        // Upper middle for even counts: {3,1,4,2} sorts to {1,2,3,4} and gives 3.
        return values[values.size() / 2];
    }
} // namespace

//==============================================================================
SummaryReporter::SummaryReporter (std::size_t bytesPerInstanceToReport) : bytesPerInstance (bytesPerInstanceToReport) {}

// Called once per benchmark with its repetitions and, when repeated, its aggregates.
void SummaryReporter::ReportRuns (const std::vector<Run>& runs)
{
    for (const auto& run : runs)
    {
        // Runs ended by SkipWithError add nothing, so their figures read as missing.
        if (endedEarly (run, 0))
            continue;

        const auto& name = run.run_name.function_name;
        // Only paired benchmarks set this counter; others leave hasRatio false.
        const auto ratio = run.counters.find ("ratio");
        const auto hasRatio = ratio != run.counters.end();

        // Single runs are listed so a median can still be taken when the run is not repeated.
        if (run.run_type != Run::RT_Aggregate)
        {
            samples[name].push_back (run.GetAdjustedCPUTime());

            if (hasRatio)
                ratioSamples[name].push_back (ratio->second.value);
        }
        else if (run.aggregate_name == "median")
        {
            // Mean, spread and other aggregates go only to the console; the summary uses the
            // median.
            medians[name] = run.GetAdjustedCPUTime();

            if (hasRatio)
                medianRatios[name] = ratio->second.value;
        }
    }

    // Printed after recording, so the console output is exactly what the plain reporter would
    // give.
    ConsoleReporter::ReportRuns (runs);
}

// The console reporter finishes first, so the summary follows all of its output.
void SummaryReporter::Finalize()
{
    ConsoleReporter::Finalize();

    // Each printer below decides for itself whether its figures exist and may print nothing.
    std::printf ("\n== Summary (CPU time per iteration; median when repeated) ==\n");
    printProcessorTable();
    printEngineTable();
    printLv2Ratios();
    printClapRatios();
    printTailAndInstances();
    printEditorCost();
    std::fflush (stdout);
}

// Microseconds, because every benchmark is registered with kMicrosecond as its unit.
double SummaryReporter::timeOf (const std::string& name) const
{
    if (const auto found = medians.find (name); found != medians.end())
        return found->second;

    return medianOf (samples, name);
}

// Same lookup as timeOf, over the ratio maps.
double SummaryReporter::ratioOf (const std::string& name) const
{
    if (const auto found = medianRatios.find (name); found != medianRatios.end())
        return found->second;

    return medianOf (ratioSamples, name);
}

//==============================================================================
void SummaryReporter::printProcessorTable() const
{
    // For the "paired" names the counter is processor over framework, so at or below the goal
    // means the processor is close to the bare path.
    std::printf ("\nprocessBlock, stereo, Hall preset, against the bare framework path (goal: ours / framework"
                 " <= %.2f for blocks >= %d)\n",
                 kProcessorRatioGoal, kSmallestBlockWithGoal);
    std::printf ("ratio: both run in alternation inside one benchmark (paired); separate: the two benchmarks\n");
    std::printf ("%8s %6s %14s %10s %9s %9s %12s  %s\n", "rate", "block", "framework us", "ours us", "separate",
                 "ratio", "ours x RT", "goal");

    for (auto rate : kRates)
        for (auto block : kBlockSizes)
        {
            const auto suffix = "/" + rateAndBlock (rate, block);
            const auto framework = timeOf ("framework" + suffix);
            const auto ours = timeOf ("processor" + suffix);
            const auto paired = ratioOf ("paired" + suffix);

            // A row appears when any of its three figures exists, e.g. with a filter that runs
            // only the paired ones.
            if (framework <= 0.0 && ours <= 0.0 && paired <= 0.0)
                continue;

            // Audio seconds per CPU second: 512 samples at 44100 Hz is 11.6 ms, so at 100 us per
            // block this gives about 116.
            const auto realTime = ours > 0.0 ? ((double) block / rate) / (ours * 1.0e-6) : -1.0;
            // Dividing two benchmarks run apart, shown next to the paired ratio for comparison.
            const auto separate = framework > 0.0 && ours > 0.0 ? ours / framework : -1.0;
            // Below kSmallestBlockWithGoal, or without a paired ratio, no verdict is given.
            const auto goal =
                block >= kSmallestBlockWithGoal && paired > 0.0 ? verdict (paired <= kProcessorRatioGoal) : "-";

            std::printf ("%8d %6d %14s %10s %9s %9s %12s  %s\n", rate, block, figure (framework, 2).c_str(),
                         figure (ours, 2).c_str(), figure (separate, 3).c_str(), figure (paired, 3).c_str(),
                         figure (realTime, 0).c_str(), goal);
        }
}

// The reverb's block engine against the scalar reverb it replaced, as speed-ups (scalar time / engine
// time, from the paired ratios), alone and inside processBlock.
void SummaryReporter::printEngineTable() const
{
    // The pairs run scalar first and engine second, so the ratio is engine over scalar and its
    // inverse is the speed-up: a ratio of 0.25 gives 4x.
    const auto speedUp = [this] (const std::string& name)
    {
        const auto ratio = ratioOf (name);
        return ratio > 0.0 ? 1.0 / ratio : -1.0;
    };

    std::printf ("\nreverb block engine: speed-up over the scalar reverb (paired; stereo, 48 kHz, Hall; goals: reverb"
                 " >= %.0fx with four lanes, processBlock >= %.0fx)\n",
                 kReverbSpeedUpGoal, kProcessorSpeedUpGoal);
    std::printf ("%6s %11s %9s %18s %14s %13s  %s\n", "block", "four lanes", "avx", "four lanes, autom.", "avx, autom.",
                 "processBlock", "goals");

    // These block sizes match those of the engine benchmark names.
    for (auto block : { 64, 256, 1024 })
    {
        const auto suffix = "/48000/" + std::to_string (block);
        // Only the four-lanes and processBlock figures enter the verdict; the other columns are
        // shown for reference.
        const auto fourLanes = speedUp ("reverb-four-lanes" + suffix);
        const auto processor = speedUp ("processor-engine" + suffix);

        // Skips block sizes where neither measured figure exists; the AVX columns may still print
        // "-" when AVX was not available.
        if (fourLanes <= 0.0 && processor <= 0.0)
            continue;

        // Both goals at once; a missing figure is negative and so counts as not met.
        const auto met = fourLanes >= kReverbSpeedUpGoal && processor >= kProcessorSpeedUpGoal;
        std::printf ("%6d %11s %9s %18s %14s %13s  %s\n", block, figure (fourLanes, 2).c_str(),
                     figure (speedUp ("reverb-avx" + suffix), 2).c_str(),
                     figure (speedUp ("reverb-four-lanes-automated" + suffix), 2).c_str(),
                     figure (speedUp ("reverb-avx-automated" + suffix), 2).c_str(), figure (processor, 2).c_str(),
                     met ? "met" : "not met");
    }
}

// Our LV2 adapter around the same processor, paired with the processor driven directly.
void SummaryReporter::printLv2Ratios() const
{
    // Unmeasured combinations are left out rather than shown as dashes.
    std::string lv2Ratios;

    for (auto rate : kRates)
        for (auto block : kBlockSizes)
            if (const auto ratio = ratioOf ("paired-lv2/" + rateAndBlock (rate, block)); ratio > 0.0)
                lv2Ratios += " " + rateAndBlock (rate, block) + " " + figure (ratio, 3);

    if (! lv2Ratios.empty())
        std::printf ("\nLV2 run / processBlock driven directly (paired ratio, rate/block):%s\n", lv2Ratios.c_str());
}

// Our CLAP adapter around the same processor, paired with the processor driven directly, at the
// block sizes CLAP hosts typically run at.
void SummaryReporter::printClapRatios() const
{
    // Starts true so the verdict reflects only the block sizes that were measured.
    std::string clapRatios;
    auto clapWithinGoal = true;

    for (auto block : { 64, 256, 1024 })
        if (const auto ratio = ratioOf ("paired-clap/48000/" + std::to_string (block)); ratio > 0.0)
        {
            clapRatios += " " + std::to_string (block) + " " + figure (ratio, 3);
            // One block size over the goal turns the whole line's verdict to "OVER".
            clapWithinGoal = clapWithinGoal && ratio <= kAdapterRatioGoal;
        }

    // Without any measured CLAP ratio the line is left out.
    if (! clapRatios.empty())
        std::printf (
            "CLAP process / processBlock driven directly (paired ratio, 48 kHz, block):%s (goal <= %.2f: %s)\n",
            clapRatios.c_str(), kAdapterRatioGoal, verdict (clapWithinGoal));
}

// Tail, instance scaling and heap figures share one section; the heap line is always printed.
void SummaryReporter::printTailAndInstances() const
{
    const auto signal = timeOf ("signal/48000/512");
    const auto tail = timeOf ("tail/48000/512");
    const auto tailRatio = ratioOf ("paired-tail/48000/512");

    // The line needs both direct times; the verdict needs the paired ratio present and within
    // kProcessorRatioGoal.
    if (signal > 0.0 && tail > 0.0)
        std::printf ("\ndecayed tail / signal, 48 kHz, 512: %.2f us / %.2f us; paired ratio %.3f (goal: not "
                     "above signal, within 5 %% noise: %s)\n",
                     tail, signal, tailRatio, verdict (tailRatio > 0.0 && tailRatio <= kProcessorRatioGoal));

    const auto one = timeOf ("instances/1");
    const auto many = timeOf ("instances/64");
    const auto instanceRatio = ratioOf ("paired-instances/64");

    // Printed when either the two direct times or the paired ratio exist; missing parts show as
    // "-".
    if ((one > 0.0 && many > 0.0) || instanceRatio > 0.0)
        std::printf ("64 instances in turn / (64 x one): %s us / (64 x %s us); paired ratio %s (goal <= %.2f: %s)\n",
                     figure (many, 1).c_str(), figure (one, 2).c_str(), figure (instanceRatio, 3).c_str(),
                     kInstanceScalingGoal, verdict (instanceRatio > 0.0 && instanceRatio <= kInstanceScalingGoal));

    for (auto count : { 4, 16 })
        if (const auto ratio = ratioOf ("paired-instances/" + std::to_string (count)); ratio > 0.0)
            std::printf ("  %d instances in turn / (%d x one): paired ratio %.3f\n", count, count, ratio);

    // The same scaling for the bare framework path, which has no goal.
    const auto frameworkOne = timeOf ("framework-instances/1");
    const auto frameworkMany = timeOf ("framework-instances/64");

    if (frameworkOne > 0.0 && frameworkMany > 0.0)
        std::printf ("  the same for the bare framework path: %.1f us / (64 x %.2f us) = %.3f\n", frameworkMany,
                     frameworkOne, frameworkMany / (64.0 * frameworkOne));

    // Bytes shown as KiB; e.g. 524288 bytes print as 512 KiB, under the 1024 KiB goal.
    std::printf ("heap per instance, stereo, 192 kHz, 4096-sample blocks: %.0f KiB (goal < %.0f KiB: %s)\n",
                 (double) bytesPerInstance / 1024.0, kBytesPerInstanceGoal / 1024.0,
                 verdict ((double) bytesPerInstance < kBytesPerInstanceGoal));
}

// The editor lines turn each per-frame time into a share of one core at kFramesPerSecond.
void SummaryReporter::printEditorCost() const
{
    const auto editorLine = [this] (const char* name, const char* description)
    {
        const auto time = timeOf (name);

        if (time <= 0.0)
            return;

        // E.g. 500 us per refresh at 30 frames a second is 500e-6 * 30 * 100 = 1.5 %.
        const auto percent = time * 1.0e-6 * kFramesPerSecond * 100.0;
        std::printf ("%-44s %8.1f us = %5.2f %% of a core at 30 fps", description, time, percent);

        // Only the steady refreshes carry a goal; the other lines are shown for reference.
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
    if (const auto at1x = timeOf ("editor/steady/1x"), at2x = timeOf ("editor/steady/2x"); at1x > 0.0 && at2x > 0.0)
        std::printf ("one refresh at 2x / at 1x: %.2f\n", at2x / at1x);

    // The same two in alternation inside one benchmark (its counters give both times).
    if (const auto paired = ratioOf ("editor/paired-steady"); paired > 0.0)
        std::printf ("one refresh at 2x / at 1x, paired: %.2f\n", paired);
}
