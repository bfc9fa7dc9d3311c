#!/usr/bin/env bash
# Installs what is missing, builds the plug-in and its tests, and runs every test with CTest.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build_dir="${ORVANE_BUILD_DIR:-$orvane_root/build}"

orvane_install_deps
orvane_configure "$build_dir" -DORVANE_BUILD_TESTS=ON -DORVANE_BUILD_BENCHMARKS=ON
cmake --build "$build_dir"

# The sanitizer builds run first so that this script still ends on CTest's summary line.
if [ "${ORVANE_SKIP_SANITIZERS:-0}" != "1" ]; then
    "$orvane_root/scripts/run-sanitizers.sh"
fi

cd "$build_dir"
ctest --output-on-failure
