#!/usr/bin/env bash
# Installs what is missing, builds the plug-in and its tests, and runs every test with CTest.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${ORVANE_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"

launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_TESTS=ON -DORVANE_BUILD_BENCHMARKS=ON "${launcher[@]}"
cmake --build "$build_dir"

# The sanitizer builds run first so that this script still ends on CTest's summary line.
if [ "${ORVANE_SKIP_SANITIZERS:-0}" != "1" ]; then
    "$root/scripts/run-sanitizers.sh"
fi

cd "$build_dir"
ctest --output-on-failure
