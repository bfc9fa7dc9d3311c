#!/usr/bin/env bash
# Builds every test suite with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan) and
# the stress test with ThreadSanitizer (build-tsan), with clang, and runs them. Any report fails.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
asan_dir="${ORVANE_ASAN_BUILD_DIR:-$orvane_root/build-asan}"
tsan_dir="${ORVANE_TSAN_BUILD_DIR:-$orvane_root/build-tsan}"

configure()
{
    local dir="$1" sanitizers="$2"
    shift 2
    orvane_configure "$dir" "$@" \
        -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
        -DORVANE_SANITIZERS="$sanitizers" -DORVANE_HOST_CHECKS=OFF
}

# Leak checking stays on: the framework's singletons are all released by the test runner's
# initialiser before exit, so a leak report is ours.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$orvane_root/scripts/tsan.supp"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: every test suite (the render tool's included) and both fuzzers"
configure "$asan_dir" "address,undefined" -DORVANE_BUILD_FUZZER=ON
cmake --build "$asan_dir" --target orvane_all_tests orvane_state_fuzzer orvane_render_input_fuzzer
ctest --test-dir "$asan_dir" --output-on-failure
# The figures repeat exactly from run to run of a commit on one machine (tests/fuzz/RunFuzzer.cmake
# says what that takes); another kernel, C library or compiler can give other figures for the same
# commit. They are shown for comparison only: a run passes or fails on its findings alone.
for run in orvane_state_fuzz orvane_render_input_fuzz; do
    echo "Figures of $run (for comparison between runs on this machine; findings alone fail a run):"
    cat "$asan_dir/tests/fuzz/$run-run/figures.txt"
done

echo "== ThreadSanitizer: the stress test"
configure "$tsan_dir" "thread"
cmake --build "$tsan_dir" --target orvane_stress_tests
"$tsan_dir/tests/source/orvane_stress_tests"
