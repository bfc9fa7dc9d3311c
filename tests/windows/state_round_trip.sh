#!/usr/bin/env bash
# Projects move between platforms: the framework host saves the Linux VST3's state with settings
# away from every default, the Windows VST3 (the framework host cross-built, under Wine) restores
# it with the same values and saves the very same bytes, and the Linux VST3 restores those again.
# The two saved files must be identical.
#
# The same check serves the Linux ARM64 build: ORVANE_OTHER_PLATFORM names the other build (by
# default Windows) and ORVANE_OTHER_RUNNER the command its host runs under (by default wine; for
# ARM64 the emulator).
#
# Usage: state_round_trip.sh WORK_DIR LINUX_HOST_CHECK LINUX_VST3_BUNDLE WINDOWS_HOST_CHECK WINDOWS_VST3_MODULE
#                            PRESET_TABLE LINUX_PRESET_FOLDER WINDOWS_PRESET_FOLDER
# Runs with the display of its own that xvfb-run gives each host.
set -euo pipefail

work="$1" linux_check="$2" linux_vst3="$3" windows_check="$4" windows_vst3="$5"
table="$6" linux_presets="$7" windows_presets="$8"
mkdir -p "$work"
rm -f "$work"/*.vst3state
xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24")
save_filter="--gtest_filter=*SavedStateGivesASecondInstance*"
other="${ORVANE_OTHER_PLATFORM:-Windows}"
read -r -a other_runner <<<"${ORVANE_OTHER_RUNNER:-wine}"
restore_filter="--gtest_filter=*StateSavedByAnotherBuild*"

echo "== Linux VST3 saves"
ORVANE_HOST_CHECK_SAVE_STATE="$work/linux.vst3state" HOME="$work" \
    "${xvfb[@]}" "$linux_check" "$save_filter" VST3 "$linux_vst3" "$table" "$linux_presets"

echo "== $other VST3 restores the Linux state and saves its own"
ORVANE_HOST_CHECK_RESTORE_STATE="$work/linux.vst3state" ORVANE_HOST_CHECK_SAVE_STATE="$work/windows.vst3state" \
    "${xvfb[@]}" "${other_runner[@]}" "$windows_check" "$restore_filter:*SavedStateGivesASecondInstance*" VST3 "$windows_vst3" \
    "$table" "$windows_presets"

echo "== Linux VST3 restores the $other state"
ORVANE_HOST_CHECK_RESTORE_STATE="$work/windows.vst3state" HOME="$work" \
    "${xvfb[@]}" "$linux_check" "$restore_filter" VST3 "$linux_vst3" "$table" "$linux_presets"

if ! cmp "$work/linux.vst3state" "$work/windows.vst3state"; then
    echo "FAIL: the Linux and $other VST3 save different states for the same settings"
    exit 1
fi
echo "PASS: one state, $(stat -c %s "$work/linux.vst3state") bytes, saved and restored alike on Linux and $other"
