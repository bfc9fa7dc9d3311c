#!/usr/bin/env bash
# Installs and uninstalls the Windows installer silently under Wine, in a Wine prefix of its own
# that is thrown away afterwards, and checks what lands on drive C: and in the registry.
#
# Usage: installer_check.sh INSTALLER.exe [STAGE_DIR]
#
#   1. A clean prefix: the install adds exactly the plug-in bundle, the CLAP, the factory presets, the program
#      folder (the two apps, LICENSE.txt, DejaVuFonts-LICENSE.txt, Uninstall.exe) and the Start-menu shortcut, and the
#      Apps & features key with its values; with STAGE_DIR (the folder the installer was made from)
#      the bundle and the presets must hold exactly the stage's files, byte for byte. The silent
#      uninstall then leaves drive C: as it was before, folder for folder, and takes the key away.
#   2. The same prefix with another vendor's plug-in and presets, another product of ours and a
#      preset the user saved in our preset folder: the uninstall leaves all of them in place.
#
# Needs wine (64-bit) and no display. Prints a PASS or FAIL line for each check; exits 1 on failure.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
license_file="$here/../../LICENSE"

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: installer_check.sh INSTALLER.exe [STAGE_DIR]" >&2
    exit 2
fi
installer="$(realpath "$1")"
stage="${2:+$(realpath "$2")}"
[ -f "$installer" ] || { echo "FAIL: no installer at $1"; exit 1; }
[ -z "$stage" ] || [ -d "$stage" ] || { echo "FAIL: no stage folder at $2"; exit 1; }

# Where the installer puts things, relative to drive_c, and what it registers.
bundle="Program Files/Common Files/VST3/OrvaneReverb.vst3"
bundle_dll="Contents/x86_64-win/OrvaneReverb.vst3"
clap_file="Program Files/Common Files/CLAP/OrvaneReverb.clap"
preset_dir="ProgramData/VST3 Presets/Vantorika/OrvaneReverb"
preset_count=8 # the factory presets the product ships
app_dir="Program Files/Vantorika/OrvaneReverb"
app_files=(OrvaneReverb.exe orvane-render.exe LICENSE.txt DejaVuFonts-LICENSE.txt Uninstall.exe)
shortcut="ProgramData/Microsoft/Windows/Start Menu/Programs/OrvaneReverb.lnk"
app_dir_win='C:\Program Files\Vantorika\OrvaneReverb'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\OrvaneReverb'

# The version the installer registers (a regular expression): the one in its file name
# (OrvaneReverb-X.Y.Z-win64-setup.exe) when it has that form, otherwise any X.Y.Z.
version_pattern='[0-9]+\.[0-9]+\.[0-9]+'
if [[ "$(basename "$installer")" =~ ^OrvaneReverb-($version_pattern)-win64-setup\.exe$ ]]; then
    version_pattern="${BASH_REMATCH[1]//./\\.}"
fi

# Generous bounds: a Wine prefix takes about 15 s to make; an install or uninstall a few seconds.
boot_timeout=180
run_timeout=120

work="$(mktemp -d "${TMPDIR:-/tmp}/orvane-installer-check.XXXXXX")"
export WINEPREFIX="$work/prefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko set-up prompt, and no menu entries written into the host's home for the
# shortcut (winemenubuilder would put a .desktop file there that outlives the prefix).
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Silent installs need no window; without a display nothing can wait for a click either.
unset DISPLAY WAYLAND_DISPLAY

cleanup()
{
    # Ends only this prefix's Wine processes.
    timeout 30 wineserver -k >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

started=$SECONDS
failures=0

pass()
{
    echo "PASS: $*"
}

fail()
{
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Failures after which nothing further can be checked.
give_up()
{
    echo "FAIL: $*"
    exit 1
}

# Waits until every process of the prefix has ended and its wineserver has gone (it lingers a few
# seconds after the last one). The uninstaller relaunches itself from a temporary copy and returns
# at once, so this is the only sound way to know it has finished.
wait_for_wine()
{
    timeout "$run_timeout" wineserver -w || give_up "Wine processes still running after ${run_timeout} s ($1)"
}

# Runs a Windows program (and waits for all it started); its output goes to a log shown on failure.
run_wine()
{
    local what="$1" log="$work/$2.log"
    shift 2
    local status=0
    timeout "$run_timeout" wine "$@" >"$log" 2>&1 || status=$?
    wait_for_wine "$what"
    if [ "$status" != 0 ]; then
        cat "$log"
        give_up "$what exited with status $status"
    fi
}

# Every file and folder on drive C:, one relative path a line, sorted. Left out: the copy of itself
# that the NSIS uninstaller runs from, %TEMP%\~nsuN.tmp\Un.exe, which it can only schedule for
# deletion at the next restart (a restart of the prefix with wineboot -r still leaves the folder).
drive_c()
{
    (cd "$WINEPREFIX/drive_c" && find . -mindepth 1) | sed 's|^\./||' |
        grep -v -E '^users/[^/]+/Temp/~nsu[^/]*\.tmp(/[^/]*)?$' | LC_ALL=C sort
}

# A path and each of its parent folders, one a line.
with_parents()
{
    local path="$1"
    while [ "$path" != . ]; do
        printf '%s\n' "$path"
        path="$(dirname "$path")"
    done
}

# Compares two sorted lists; prints a diff (- missing, + unexpected) when they differ.
same_list()
{
    local what="$1" expected="$2" actual="$3"
    if diff -u --label expected --label actual "$expected" "$actual" >"$work/diff.txt"; then
        pass "$what"
    else
        fail "$what (- missing, + unexpected):"
        tail -n +3 "$work/diff.txt" | grep '^[-+]'
    fi
}

# The values of a registry key as "name<TAB>type<TAB>data" lines; fails when there is no such key.
registry_values()
{
    wine reg query "$1" /reg:64 2>/dev/null | tr -d '\r' |
        sed -n 's/^    \([^ ]*\)    \(REG_[A-Z_]*\)    \(.*\)$/\1\t\2\t\3/p'
    return "${PIPESTATUS[0]}"
}

registry_value()
{
    awk -F '\t' -v name="$2" '$1 == name { print $2 " " $3 }' "$1"
}

# --- A fresh prefix ------------------------------------------------------------------------------

timeout "$boot_timeout" wineboot -i >"$work/wineboot.log" 2>&1 ||
    { cat "$work/wineboot.log"; give_up "wineboot could not make a Wine prefix"; }
wait_for_wine "wineboot"
echo "Wine prefix ready after $((SECONDS - started)) s"

drive_c >"$work/before.txt"

# --- Install -------------------------------------------------------------------------------------

step=$SECONDS
run_wine "the silent install" install "$installer" /S
drive_c >"$work/installed.txt"
LC_ALL=C comm -13 "$work/before.txt" "$work/installed.txt" >"$work/added.txt"
echo "Silent install took $((SECONDS - step)) s and added $(wc -l <"$work/added.txt") files and folders:"
sed 's/^/    /' "$work/added.txt"

# What the bundle and the presets should hold: the stage's files when it is given, otherwise what
# was installed (then only the fixed files below and the preset count are checked there).
if [ -n "$stage" ]; then
    (cd "$stage/OrvaneReverb.vst3" && find . -mindepth 1 | sed 's|^\./||') >"$work/bundle.txt"
    (cd "$stage/presets" && find . -maxdepth 1 -type f -name '*.vstpreset' | sed 's|^\./||') >"$work/presets.txt"
else
    sed -n "s|^$bundle/||p" "$work/added.txt" >"$work/bundle.txt"
    sed -n "s|^$preset_dir/\([^/]*\.vstpreset\)$|\1|p" "$work/added.txt" >"$work/presets.txt"
fi

if grep -qxF "$bundle_dll" "$work/bundle.txt"; then
    pass "the bundle holds $bundle_dll"
else
    fail "the bundle has no $bundle_dll"
fi
presets_found="$(wc -l <"$work/presets.txt")"
if [ "$presets_found" = "$preset_count" ]; then
    pass "$preset_count factory presets"
else
    fail "$presets_found factory presets instead of $preset_count"
fi

{
    with_parents "$bundle"
    sed "s|^|$bundle/|" "$work/bundle.txt"
    with_parents "$clap_file"
    with_parents "$preset_dir"
    sed "s|^|$preset_dir/|" "$work/presets.txt"
    with_parents "$app_dir"
    printf "%s\n" "${app_files[@]}" | sed "s|^|$app_dir/|"
    with_parents "$shortcut"
} | LC_ALL=C sort -u | LC_ALL=C comm -23 - "$work/before.txt" >"$work/expected-added.txt"
same_list "the install added exactly the expected files and folders" "$work/expected-added.txt" "$work/added.txt"

c="$WINEPREFIX/drive_c"
same_content()
{
    local source="$1" installed="$2"
    if ! cmp -s "$source" "$c/$installed"; then
        fail "$installed differs from $source"
        return 1
    fi
}
if [ -n "$stage" ]; then
    mismatches=0
    while IFS= read -r file; do
        [ -d "$stage/OrvaneReverb.vst3/$file" ] ||
            same_content "$stage/OrvaneReverb.vst3/$file" "$bundle/$file" || mismatches=$((mismatches + 1))
    done <"$work/bundle.txt"
    while IFS= read -r file; do
        same_content "$stage/presets/$file" "$preset_dir/$file" || mismatches=$((mismatches + 1))
    done <"$work/presets.txt"
    for file in OrvaneReverb.exe orvane-render.exe; do
        same_content "$stage/$file" "$app_dir/$file" || mismatches=$((mismatches + 1))
    done
    same_content "$stage/OrvaneReverb.clap" "$clap_file" || mismatches=$((mismatches + 1))
    [ "$mismatches" != 0 ] || pass "the bundle, the CLAP, the presets and the apps are the stage's files, byte for byte"
fi
same_content "$license_file" "$app_dir/LICENSE.txt" && pass "LICENSE.txt is the project's LICENSE"
same_content "$here/../../source/DejaVuFonts-LICENSE.txt" "$app_dir/DejaVuFonts-LICENSE.txt" \
    && pass "DejaVuFonts-LICENSE.txt is the built-in typeface's licence"

# A .lnk keeps its target's local path as plain text; the working folder follows it.
if grep -qaF "$app_dir_win\\OrvaneReverb.exe" "$c/$shortcut" 2>/dev/null; then
    pass "the Start-menu shortcut starts $app_dir_win\\OrvaneReverb.exe"
else
    fail "the Start-menu shortcut does not point to $app_dir_win\\OrvaneReverb.exe"
fi

if registry_values "$uninstall_key" >"$work/key.txt"; then
    check_value()
    {
        local name="$1" expected="$2" actual
        actual="$(registry_value "$work/key.txt" "$name")"
        if [ "$actual" = "$expected" ]; then
            pass "$name: $actual"
        else
            fail "$name is '${actual:-(missing)}', expected '$expected'"
        fi
    }
    check_value DisplayName 'REG_SZ OrvaneReverb'
    check_value Publisher 'REG_SZ Vantorika'
    check_value DisplayIcon "REG_SZ $app_dir_win\\OrvaneReverb.exe"
    check_value InstallLocation "REG_SZ $app_dir_win"
    check_value UninstallString "REG_SZ \"$app_dir_win\\Uninstall.exe\""
    check_value QuietUninstallString "REG_SZ \"$app_dir_win\\Uninstall.exe\" /S"
    check_value NoModify 'REG_DWORD 0x1'
    check_value NoRepair 'REG_DWORD 0x1'

    registered_version="$(registry_value "$work/key.txt" DisplayVersion)"
    if [[ "$registered_version" =~ ^REG_SZ\ $version_pattern$ ]]; then
        pass "DisplayVersion: $registered_version"
    else
        fail "DisplayVersion is '${registered_version:-(missing)}', expected to match '$version_pattern'"
    fi

    # EstimatedSize is in KiB: the installed files' size, give or take rounding per file.
    read -r total_bytes file_count < <(
        cd "$c" && find "$bundle" "$clap_file" "$preset_dir" "$app_dir" -type f -printf '%s\n' |
            awk '{ sum += $1; n++ } END { print sum + 0, n + 0 }')
    size="$(registry_value "$work/key.txt" EstimatedSize)"
    kib=-1
    if [[ "$size" =~ ^REG_DWORD\ (0x[0-9a-f]+)$ ]]; then
        kib=$((BASH_REMATCH[1]))
    fi
    if [ "$kib" -ge $((total_bytes / 1024 - file_count)) ] && [ "$kib" -le $((total_bytes / 1024 + file_count + 1)) ]; then
        pass "EstimatedSize: $kib KiB for $total_bytes bytes in $file_count files"
    else
        fail "EstimatedSize is '${size:-(missing)}' for $total_bytes bytes in $file_count files"
    fi
else
    fail "no key $uninstall_key in the 64-bit registry"
fi

# --- Uninstall -----------------------------------------------------------------------------------

uninstall()
{
    local step=$SECONDS
    [ -f "$c/$app_dir/Uninstall.exe" ] || give_up "no $app_dir/Uninstall.exe to run"
    run_wine "the silent uninstall" "uninstall-$1" "$app_dir_win\\Uninstall.exe" /S
    echo "Silent uninstall took $((SECONDS - step)) s"
}

uninstall 1
drive_c >"$work/uninstalled.txt"
same_list "the uninstall left drive C: exactly as before the install" "$work/before.txt" "$work/uninstalled.txt"

# The key's absence means something only if the registry can be read at all.
if registry_values "$uninstall_key" >/dev/null; then
    fail "the key $uninstall_key is still there"
elif ! registry_values 'HKLM\Software\Microsoft\Windows\CurrentVersion' >/dev/null; then
    fail "the registry cannot be read"
else
    pass "the uninstall key is gone"
fi

# --- Neighbours: what is not ours stays ----------------------------------------------------------

mkdir -p "$c/Program Files/Common Files/VST3/Other Vendor Plug-in.vst3/Contents/x86_64-win" \
    "$c/Program Files/Common Files/CLAP" \
    "$c/ProgramData/VST3 Presets/Other Vendor/Other Plug-in" \
    "$c/$preset_dir" \
    "$c/Program Files/Vantorika/Another Product"
touch "$c/Program Files/Common Files/VST3/Other Vendor Plug-in.vst3/Contents/x86_64-win/Other Vendor Plug-in.vst3" \
    "$c/Program Files/Common Files/VST3/Another.vst3" \
    "$c/Program Files/Common Files/CLAP/Other Vendor.clap" \
    "$c/ProgramData/VST3 Presets/Other Vendor/Other Plug-in/Theirs.vstpreset" \
    "$c/$preset_dir/My Own Hall.vstpreset" \
    "$c/Program Files/Vantorika/Another Product/Another.exe"
drive_c >"$work/neighbours.txt"

step=$SECONDS
run_wine "the second silent install" install-2 "$installer" /S
echo "Silent install beside other files took $((SECONDS - step)) s"
uninstall 2
drive_c >"$work/neighbours-after.txt"
same_list "the uninstall kept other vendors' plug-ins and presets, our other folders and the user's preset" \
    "$work/neighbours.txt" "$work/neighbours-after.txt"

# --- Result --------------------------------------------------------------------------------------

echo "Installer check took $((SECONDS - started)) s"
if [ "$failures" != 0 ]; then
    echo "FAIL: $failures check(s) of $(basename "$installer") failed"
    exit 1
fi
echo "PASS: $(basename "$installer") installs and uninstalls cleanly"
