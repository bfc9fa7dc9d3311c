#include "BenchmarkSummary.h"
#include "Benchmarks.h"

#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    // The editor benchmarks build components; the framework's GUI side must be up for that.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    registerProcessorBenchmarks();
    registerEditorBenchmarks();

    SummaryReporter reporter (measureBytesPerInstance());
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
