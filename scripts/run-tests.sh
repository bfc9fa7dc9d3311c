#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds the plug-in and its tests, runs the
# sanitizer builds and then every test with CTest. Each stage says how long it took.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build_dir="${ORVANE_BUILD_DIR:-$orvane_root/build}"

# stage NAME COMMAND...: runs one command as a named stage and prints how long it took, also when
# it fails (the script then stops with its status).
stage()
{
    local name="$1" start=$SECONDS status=0
    shift
    echo "== $name"
    "$@" || status=$?
    echo "== $name: $((SECONDS - start)) s$([ "$status" = 0 ] || echo ", failed with status $status")"
    return "$status"
}

stage "dependencies" "$orvane_root/scripts/install-deps.sh"
# Formatting first: it takes seconds, and a badly formatted change need not wait for a build.
stage "format check" "$orvane_root/scripts/check-format.sh"
stage "configure" orvane_configure "$build_dir" -DORVANE_BUILD_TESTS=ON -DORVANE_BUILD_BENCHMARKS=ON
stage "build" cmake --build "$build_dir"

# The sanitizer builds run before CTest so that this script still ends on CTest's summary line,
# which gives the CTest stage's time itself.
if [ "${ORVANE_SKIP_SANITIZERS:-0}" != "1" ]; then
    stage "sanitizers" "$orvane_root/scripts/run-sanitizers.sh"
fi

# The Windows build, cross-built and checked under Wine (scripts/check-windows.sh). A contributor
# who works on Linux alone can leave it out with ORVANE_SKIP_WINDOWS=1; CI cannot.
if [ "${ORVANE_SKIP_WINDOWS:-0}" = "1" ]; then
    if [ "${ORVANE_REQUIRE_ALL_CHECKS:-OFF}" = "ON" ]; then
        echo "ORVANE_SKIP_WINDOWS=1 cannot be used when every check is required (CI)" >&2
        exit 1
    fi
    echo "== windows: left out (ORVANE_SKIP_WINDOWS=1)"
else
    stage "windows" "$orvane_root/scripts/check-windows.sh" "$build_dir"
fi

# The Linux ARM64 build (Raspberry Pi and other 64-bit ARM machines), cross-built and checked
# under qemu (scripts/check-arm64.sh). ORVANE_SKIP_ARM64=1 leaves it out, except in CI.
if [ "${ORVANE_SKIP_ARM64:-0}" = "1" ]; then
    if [ "${ORVANE_REQUIRE_ALL_CHECKS:-OFF}" = "ON" ]; then
        echo "ORVANE_SKIP_ARM64=1 cannot be used when every check is required (CI)" >&2
        exit 1
    fi
    echo "== arm64: left out (ORVANE_SKIP_ARM64=1)"
else
    stage "arm64" "$orvane_root/scripts/check-arm64.sh" "$build_dir"
fi

echo "== tests"
ctest --test-dir "$build_dir" --output-on-failure
