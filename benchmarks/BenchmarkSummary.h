#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

//==============================================================================
// The console output as usual, then the figures paired up by benchmark name and compared with the
// goals (reported, never enforced): medians when the run repeats.
class SummaryReporter final : public benchmark::ConsoleReporter
{
public:
    explicit SummaryReporter (std::size_t bytesPerInstanceToReport);

    void ReportRuns (const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    // Microseconds of CPU per iteration, or a negative value when the benchmark did not run.
    double timeOf (const std::string& name) const;

    // The "ratio" counter of a paired benchmark, or a negative value.
    double ratioOf (const std::string& name) const;

    void printProcessorTable() const;
    void printEngineTable() const;
    void printLv2Ratios() const;
    void printClapRatios() const;
    void printTailAndInstances() const;
    void printEditorCost() const;

    std::size_t bytesPerInstance;
    std::map<std::string, double> medians;
    std::map<std::string, std::vector<double>> samples;
    std::map<std::string, double> medianRatios;
    std::map<std::string, std::vector<double>> ratioSamples;
};
