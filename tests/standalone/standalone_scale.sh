#!/usr/bin/env bash
# The Standalone app at the desktop's scale: on a virtual X display of its own, with an XSETTINGS
# daemon announcing the desktop's settings, the app's window must open at the expected size (the
# window at 1x is 762x548: the 760x490 editor, the window's frame and its notification bar).
#
# Usage: standalone_scale.sh <app> <settings> <expected WIDTHxHEIGHT> [workarea]
#   settings   XSETTINGS lines joined by ',' (e.g. "Gdk/WindowScalingFactor 2"), or "none" for no
#              settings daemon at all
#   workarea   publish the desktop's work area on the root window, as a window manager does (the
#              framework then applies the desktop's window scaling itself)
set -euo pipefail

app="$1" settings="$2" expected="$3" workarea="${4:-}"
window_name="OrvaneReverb"
wait_steps=600 # of 0.1 s: a cold start on a busy CI machine can be slow
screen="2400x1600x24"

if [ "${ORVANE_SCALE_ON_XVFB:-}" != 1 ]; then
    exec env ORVANE_SCALE_ON_XVFB=1 xvfb-run -a -s "-screen 0 $screen" "$0" "$@"
fi

work="$(mktemp -d)"
pids=()
cleanup()
{
    for pid in "${pids[@]}"; do
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

if [ "$settings" != none ]; then
    tr ',' '\n' <<<"$settings" >"$work/xsettingsd.conf"
    xsettingsd -c "$work/xsettingsd.conf" 2>"$work/xsettingsd.log" &
    pids+=($!)
    # The app reads the settings when it starts: start it only once the daemon serves them.
    for _ in $(seq "$wait_steps"); do
        grep -q "Took ownership of selection" "$work/xsettingsd.log" && break
        sleep 0.1
    done
    if ! grep -q "Took ownership of selection" "$work/xsettingsd.log"; then
        echo "FAIL: xsettingsd did not start" >&2
        cat "$work/xsettingsd.log" >&2
        exit 1
    fi
fi

if [ "$workarea" = workarea ]; then
    xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0, 0, ${screen%%x*}, $(cut -dx -f2 <<<"$screen")"
fi

# A HOME of its own: the app keeps its audio settings there.
HOME="$work" "$app" >/dev/null 2>&1 &
app_pid=$!
pids+=("$app_pid")

size=""
for _ in $(seq "$wait_steps"); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
        echo "FAIL: the app exited before showing its window" >&2
        exit 1
    fi
    line="$(xwininfo -root -tree 2>/dev/null | grep "\"$window_name\"" | head -n 1 || true)"
    if [ -n "$line" ]; then
        # The framework may resize the window once after mapping it: take the size once it holds.
        sleep 1
        line="$(xwininfo -root -tree | grep "\"$window_name\"" | head -n 1)"
        size="$(grep -o '[0-9]*x[0-9]*+' <<<"$line" | head -n 1 | tr -d +)"
        break
    fi
    sleep 0.1
done

if [ -z "$size" ]; then
    echo "FAIL: no window named $window_name appeared" >&2
    exit 1
fi

echo "settings '$settings'${workarea:+ with a work area}: window $size"
if [ "$size" != "$expected" ]; then
    echo "FAIL: expected $expected" >&2
    exit 1
fi
echo "PASS"
