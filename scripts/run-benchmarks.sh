#!/usr/bin/env bash
# Builds the Google Benchmark suite in its own Release build directory and runs it; the summary
# at the end pairs the figures up (ours / framework, tail / signal, 64 instances / 64 x one,
# memory per instance, editor painting) against their goals. Nothing fails on a slow figure.
#
#   scripts/run-benchmarks.sh            full run: 5 repetitions, interleaved, medians reported
#   scripts/run-benchmarks.sh --smoke    a few milliseconds per benchmark, to check that they run
#   further arguments go to the benchmark binary (e.g. --benchmark_filter=processor)
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build_dir="${ORVANE_BENCH_BUILD_DIR:-$orvane_root/build-bench}"

mode=full
if [ "${1:-}" = "--smoke" ]; then
    mode=smoke
    shift
fi

orvane_install_deps
orvane_configure "$build_dir" -DORVANE_BUILD_BENCHMARKS=ON -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_TOOLS=OFF
cmake --build "$build_dir" --target orvane_benchmarks

if [ "$mode" = smoke ]; then
    options=(--benchmark_min_time=0.01)
else
    options=(--benchmark_min_time=0.5 --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
        --benchmark_report_aggregates_only=true)
fi

echo "Machine: $(lscpu | sed -n 's/^Model name: *//p' | head -n 1), $(nproc) cores; load average: $(cut -d ' ' -f 1-3 /proc/loadavg)"
"$build_dir/benchmarks/orvane_benchmarks" "${options[@]}" "$@"
