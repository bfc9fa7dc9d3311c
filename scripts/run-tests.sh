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

# other_platform NAME SKIP_VARIABLE SCRIPT: the stage that cross-builds and checks another platform
# with SCRIPT. A contributor who works on Linux alone can leave it out with SKIP_VARIABLE=1; CI,
# which requires every check, cannot.
other_platform()
{
    local name="$1" skip_variable="$2" script="$3"
    if [ "${!skip_variable:-0}" != "1" ]; then
        stage "$name" "$script" "$build_dir"
    elif [ "${ORVANE_REQUIRE_ALL_CHECKS:-OFF}" = "ON" ]; then
        echo "$skip_variable=1 cannot be used when every check is required (CI)" >&2
        return 1
    else
        echo "== $name: left out ($skip_variable=1)"
    fi
}

# Windows x64, cross-built and checked under Wine.
other_platform "windows" ORVANE_SKIP_WINDOWS "$orvane_root/scripts/check-windows.sh"
# Linux ARM64 (Raspberry Pi and other 64-bit ARM machines), cross-built and checked under qemu.
other_platform "arm64" ORVANE_SKIP_ARM64 "$orvane_root/scripts/check-arm64.sh"

echo "== tests"
ctest --test-dir "$build_dir" --output-on-failure
