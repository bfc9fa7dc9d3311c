#!/usr/bin/env bash
# Cross-builds the Windows binaries with their tests and checks them under Wine: the unit suites,
# the framework's VST3 host loading the Windows VST3, the Standalone on a virtual display, the
# installer, the release files themselves, and, against the Linux build in LINUX_BUILD_DIR (by
# default build/, made by scripts/run-tests.sh), the same sound, the same saved state and the same
# editor. Ends on CTest's summary of the Windows checks.
#
# Usage: check-windows.sh [LINUX_BUILD_DIR]
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

linux_build="$(cd "${1:-$orvane_root/build}" && pwd)"
out_dir="${ORVANE_WINDOWS_BUILD_DIR:-$orvane_root/build-windows}"

export ORVANE_LINUX_BUILD_DIR="$linux_build"
orvane_use_wine "$out_dir/wine"

# The display checks, and python3 for the comparisons.
orvane_install_deps --build-only xvfb xauth x11-utils xdotool imagemagick python3

start=$SECONDS
"$orvane_root/scripts/build-windows.sh" --with-tests
echo "== Windows build with its tests: $((SECONDS - start)) s"

# A Wine prefix made once, before the tests: the first program started in a new prefix otherwise
# spends its time setting it up.
start=$SECONDS
wineboot -i >/dev/null 2>&1 || true
wineserver -w
echo "== Wine prefix ready in $WINEPREFIX: $((SECONDS - start)) s"

echo "== Windows checks under Wine"
ctest --test-dir "$out_dir/build" --output-on-failure
