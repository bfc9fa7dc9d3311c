#!/usr/bin/env bash
# Screenshots of the editor at 100 %, 150 % and 200 % for docs/, each on a virtual display of its
# own: the Standalone app on a desktop that announces its scale (XSETTINGS), and the VST3 and the
# LV2 UI in the framework's host (the host check in build/) as it sets each scale; and the CLAP's
# editor opened in Qtractor, by the Qtractor check's own run (its display and JACK server).
#
# Usage: scripts/editor-screenshots.sh [BUILD_DIR]   (default build/; needs xvfb, x11-utils,
# xsettingsd and imagemagick, and qtractor and jackd2 for the Qtractor picture)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
docs="$root/docs"
standalone="$build/OrvaneReverb_artefacts/Release/Standalone/OrvaneReverb"
host_check="$build/tests/hosts/orvane_juce_host_check_artefacts/Release/orvane_juce_host_check"
description="$build/OrvaneReverb-description.json"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for tool in Xvfb xsettingsd xwininfo import; do
    command -v "$tool" >/dev/null || { echo "$tool not found" >&2; exit 1; }
done

# window_id NAME: the first window of that name on $DISPLAY, once it is there.
window_id()
{
    for _ in $(seq 100); do
        local line
        line="$(xwininfo -root -tree 2>/dev/null | grep "\"$1\"" | head -n 1 || true)"
        [ -n "$line" ] && { awk '{print $1}' <<<"$line"; return; }
        sleep 0.1
    done
    echo "no window named $1" >&2
    return 1
}

# with_display COMMAND...: runs the command with a virtual display of its own in DISPLAY.
with_display()
{
    local number=$((90 + RANDOM % 100))
    Xvfb ":$number" -screen 0 2400x1600x24 -nolisten tcp >/dev/null 2>&1 &
    local server=$!
    sleep 1
    DISPLAY=":$number" "$@" || true
    kill "$server"
    wait "$server" 2>/dev/null || true
}

standalone_at()
{
    local percent="$1"
    printf 'Xft/DPI %d\n' $((percent * 96 * 1024 / 100)) >"$work/xsettings"
    xsettingsd -c "$work/xsettings" 2>/dev/null &
    local settings=$!
    sleep 0.5
    HOME="$work" "$standalone" >/dev/null 2>&1 &
    local app=$!
    local id
    id="$(window_id OrvaneReverb)"
    sleep 2
    import -window "$id" "$docs/linux-standalone-$percent.png"
    echo "Standalone at $percent %: $(xwininfo -id "$id" | awk '/Width|Height/ {printf "%s ", $2}')"
    kill "$app" "$settings"
    wait "$app" "$settings" 2>/dev/null || true
}

host_at_scales()
{
    local format="$1" location="$2" name="$3"
    local presets=()
    [ "$format" = VST3 ] && presets=("$build/presets/vst3")
    HOME="$work" ORVANE_HOST_CHECK_HOLD_MS=2500 "$host_check" --gtest_filter='*EditorOpens*' "$format" "$location" \
        "$description" "${presets[@]}" >"$work/$format.log" 2>&1 &
    local check=$!
    local taken=0
    while kill -0 "$check" 2>/dev/null && [ "$taken" -lt 3 ]; do
        local lines
        lines="$(grep -c 'editor at scale' "$work/$format.log" || true)"
        if [ "$lines" -gt "$taken" ]; then
            taken=$((taken + 1))
            local line percent
            line="$(grep 'editor at scale' "$work/$format.log" | sed -n "${taken}p")"
            percent="$(awk '{printf "%d", $7 * 100}' <<<"$line")"
            sleep 1.2
            import -window "$(window_id OrvaneReverb)" "$docs/$name-$percent.png"
            echo "$format at $percent %: ${line##*: }"
        fi
        sleep 0.1
    done
    wait "$check" || true
}

for percent in 100 150 200; do
    with_display standalone_at "$percent"
done
with_display host_at_scales VST3 "$build/OrvaneReverb_artefacts/Release/VST3/OrvaneReverb.vst3" vst3-editor
with_display host_at_scales LV2 "$build/OrvaneReverb_artefacts/LV2" lv2-ui

python3 "$root/tests/hosts/qtractor_check.py" "$build/OrvaneReverb_artefacts/CLAP/OrvaneReverb.clap" \
    "$build/OrvaneReverb_artefacts/LV2" "$build/tools/orvane-render" \
    "$build/tests/hosts/liborvane_alsa_sequencer_stand_in.so" "$work/qtractor" "$description" \
    --editor-screenshot "$docs/qtractor-clap-editor.png" >"$work/qtractor.log" \
    && echo "CLAP in Qtractor: docs/qtractor-clap-editor.png" || echo "Qtractor picture failed: see $work/qtractor.log"
