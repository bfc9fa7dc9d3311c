#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>

// Each file registers its benchmarks under explicit names ("processor/44100/512"); the summary
// printed after the run pairs them up by those names.
void registerProcessorBenchmarks();
void registerEditorBenchmarks();

// Heap bytes held by one prepared processor at 192 kHz with 4096-sample blocks.
std::size_t measureBytesPerInstance();
