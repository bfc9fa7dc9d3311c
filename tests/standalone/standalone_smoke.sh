#!/usr/bin/env bash
# Starts the Standalone app on a virtual X display, waits until its window is mapped, asks it to
# quit (SIGINT, which the framework turns into an orderly application quit) and expects exit 0.
# Without a sound card the app still opens its window; its audio device errors are not our concern.
#
# Usage: standalone_smoke.sh <app> [command that runs the app, e.g. valgrind and its options]
# ORVANE_SMOKE_HOLD_SECONDS keeps the window open that long before quitting (default 0).
set -euo pipefail

app="$1"
shift
runner=("$@")
hold_seconds="${ORVANE_SMOKE_HOLD_SECONDS:-0}"
window_name="OrvaneReverb"
wait_steps=600 # of 0.1 s: generous, a cold start on a busy CI machine can be slow

if [ "${ORVANE_SMOKE_ON_XVFB:-}" != 1 ]; then
    exec env ORVANE_SMOKE_ON_XVFB=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$app" "${runner[@]}"
fi

"${runner[@]}" "$app" &
pid=$!

shown=0
for _ in $(seq "$wait_steps"); do
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "FAIL: the app exited before showing its window" >&2
        wait "$pid" || true
        exit 1
    fi
    if xwininfo -root -tree 2>/dev/null | grep -q "\"$window_name\""; then
        shown=1
        break
    fi
    sleep 0.1
done

if [ "$shown" != 1 ]; then
    echo "FAIL: no window named $window_name appeared" >&2
    kill -KILL "$pid" 2>/dev/null || true
    exit 1
fi

xwininfo -root -tree | grep "\"$window_name\"" | head -n 1
sleep "$hold_seconds"
echo "window shown; asking the app to quit"
kill -INT "$pid"

status=0
for _ in $(seq "$wait_steps"); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done

if kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: the app did not quit" >&2
    kill -KILL "$pid" 2>/dev/null || true
    exit 1
fi

wait "$pid" || status=$?
if [ "$status" != 0 ]; then
    echo "FAIL: the app exited with status $status" >&2
    exit 1
fi

echo "PASS: clean exit"
