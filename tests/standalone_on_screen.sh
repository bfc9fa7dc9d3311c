#!/usr/bin/env bash
# The Standalone app's window stays on the screen whatever scale the desktop asks for: on a virtual
# X display of its own of the given size, for each desktop window scaling factor in turn (announced
# by an XSETTINGS daemon), the app must open with its whole window (its title bar first) inside the
# screen, and quit cleanly when asked. With "workarea" the root window publishes the work area as a
# window manager does, and the framework applies the factor itself; without it, the app does.
#
# Usage: standalone_on_screen.sh <app> <screen WIDTHxHEIGHT> <factor,...> [workarea|none]
set -euo pipefail

app="$1" screen="$2" factors="$3" workarea="${4:-}"
window_name="OrvaneReverb"
wait_steps=600 # of 0.1 s: a cold start on a busy CI machine can be slow

if [ "${ORVANE_ON_SCREEN_ON_XVFB:-}" != 1 ]; then
    exec env ORVANE_ON_SCREEN_ON_XVFB=1 xvfb-run -a -s "-screen 0 ${screen}x24" "$0" "$@"
fi

screen_width="${screen%%x*}" screen_height="${screen##*x}"
[ "$workarea" = workarea ] || workarea=""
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

if [ "$workarea" = workarea ]; then
    xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0, 0, $screen_width, $screen_height"
fi

# wait_for COMMAND...: true once the command succeeds, false after the wait.
wait_for()
{
    for _ in $(seq "$wait_steps"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

failed=0
for factor in ${factors//,/ }; do
    echo "Gdk/WindowScalingFactor $factor" >"$work/xsettingsd.conf"
    : >"$work/xsettingsd.log"
    xsettingsd -c "$work/xsettingsd.conf" 2>"$work/xsettingsd.log" &
    settings_pid=$!
    pids+=("$settings_pid")
    if ! wait_for grep -q "Took ownership of selection" "$work/xsettingsd.log"; then
        echo "FAIL: xsettingsd did not start" >&2
        exit 1
    fi

    # A HOME of its own: the app keeps its audio settings and window position there.
    mkdir -p "$work/home-$factor"
    HOME="$work/home-$factor" "$app" >/dev/null 2>&1 &
    app_pid=$!
    pids+=("$app_pid")

    if ! wait_for bash -c "xwininfo -root -tree 2>/dev/null | grep -q '\"$window_name\"'"; then
        echo "FAIL: factor $factor: no window named $window_name appeared" >&2
        exit 1
    fi
    # The app moves its window onto the screen once it is shown: take the place once it holds.
    sleep 1
    id="$(xwininfo -root -tree | grep "\"$window_name\"" | head -n 1 | awk '{print $1}')"
    info="$(xwininfo -id "$id")"
    x="$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")"
    y="$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")"
    width="$(awk '/Width:/ {print $2}' <<<"$info")"
    height="$(awk '/Height:/ {print $2}' <<<"$info")"

    echo "screen $screen${workarea:+ with a work area}, factor $factor: window ${width}x${height} at $x,$y"
    if [ "$x" -lt 0 ] || [ "$y" -lt 0 ] || [ $((x + width)) -gt "$screen_width" ] \
        || [ $((y + height)) -gt "$screen_height" ]; then
        echo "FAIL: factor $factor: the window leaves the screen" >&2
        failed=1
    fi

    kill -INT "$app_pid"
    if ! wait_for bash -c "! kill -0 $app_pid 2>/dev/null"; then
        echo "FAIL: factor $factor: the app did not quit" >&2
        exit 1
    fi
    status=0
    wait "$app_pid" || status=$?
    if [ "$status" != 0 ]; then
        echo "FAIL: factor $factor: the app exited with status $status" >&2
        failed=1
    fi

    kill "$settings_pid" 2>/dev/null || true
    wait "$settings_pid" 2>/dev/null || true
done

[ "$failed" = 0 ] && echo "PASS"
exit "$failed"
