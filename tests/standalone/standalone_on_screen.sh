#!/usr/bin/env bash
# The Standalone app's window stays on the screen whatever scale the desktop asks for: on a virtual
# X display of its own of the given size, for each desktop window scaling factor in turn (announced
# by an XSETTINGS daemon), the app must open with its whole window (its title bar first) inside the
# screen (inside the work area, when there is one), and quit cleanly when asked. With "workarea"
# the root window publishes a work area as a window manager does (the screen less a panel), and
# the framework applies the factor itself; without it, the app does.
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

# wait_for COMMAND...: true once the command succeeds, false after the wait.
wait_for()
{
    for _ in $(seq "$wait_steps"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# A client that stays connected for the whole run: a virtual server that loses its last client
# resets, and forgets the work area with it.
xprop -root -spy >/dev/null 2>&1 &
pids+=($!)

# The part of the screen windows may use: all of it, or what a window manager leaves beside a
# panel along the top, as desktops commonly have.
area_x=0 area_y=0 area_width="$screen_width" area_height="$screen_height"
if [ "$workarea" = workarea ]; then
    area_y=32 area_height=$((screen_height - 32))
    publish_work_area()
    {
        xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "$area_x, $area_y, $area_width, $area_height"
        xprop -root _NET_WORKAREA | grep -q "= $area_x, $area_y, $area_width, $area_height"
    }
    if ! wait_for publish_work_area; then
        echo "FAIL: the work area could not be published" >&2
        exit 1
    fi
fi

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

    echo "screen $screen${workarea:+ with a work area below a 32-pixel panel}, factor $factor:" \
        "window ${width}x${height} at $x,$y"
    if [ "$x" -lt "$area_x" ] || [ "$y" -lt "$area_y" ] || [ $((x + width)) -gt $((area_x + area_width)) ] \
        || [ $((y + height)) -gt $((area_y + area_height)) ]; then
        echo "FAIL: factor $factor: the window leaves the part of the screen left to windows" >&2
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
