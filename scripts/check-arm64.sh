#!/usr/bin/env bash
# Cross-builds the Linux ARM64 binaries with the suites the emulator runs and checks them under
# qemu-aarch64-static: the unit suites (engine, state, allocation, render tool, LV2 and CLAP
# adapters, source/ as one program), the framework's host loading the ARM64 VST3 and LV2, the
# arm64 package (contents, lintian, unpacked and loaded), the release files' hardening, Debian's
# ARM64 lv2apply running the ARM64 LV2, and, against the x86-64 build in LINUX_BUILD_DIR (by default
# build/, made by scripts/run-tests.sh), the same sound, the same saved state and the same Turtle.
# Ends on CTest's summary of the ARM64 checks.
#
# Usage: check-arm64.sh [LINUX_BUILD_DIR]
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

linux_build="$(cd "${1:-$orvane_root/build}" && pwd)"
out_dir="${ORVANE_ARM64_BUILD_DIR:-$orvane_root/build-arm64}"
export ORVANE_LINUX_BUILD_DIR="$linux_build"

# The display checks, and python3 for the comparisons.
orvane_install_deps --build-only xvfb xauth python3 lintian

start=$SECONDS
"$orvane_root/scripts/build-arm64.sh" --with-tests
echo "== ARM64 build with its tests: $((SECONDS - start)) s"

# The suites and checks that build-arm64.sh built, by name: the tree registers others (the
# x86-64 build's hosts, the editor's pictures) that are not built for ARM64.
echo "== ARM64 checks under qemu"
ctest --test-dir "$out_dir/build" --output-on-failure \
    -R '^(orvane_(engine|state|allocation|render|lv2|clap)_tests|host_juce_(vst3|lv2)|package_.*|arm64_.*)$'
