#!/usr/bin/env bash
# Starts the Windows Standalone app under Wine at three display scales (100, 150 and 200 %, that is
# 96, 144 and 192 dots per inch) and checks at each what a user sees: the window has the editor's
# size times the scale, the readouts under the knobs are drawn, the picture is drawn at the scale
# rather than stretched from a 100 % bitmap, and a click on FREEZE shows on screen. Each time it
# then closes the window, as a window manager's close button does, and expects the app to quit
# with status 0.
#
# Repaints are the part at risk: under Wine the framework dispatches none after the first paint
# (Wine has no vertical blank to wait for), so the editor has to repaint itself when the screen
# stays still. Without that, the readouts, which get their text on the editor's first timer tick,
# stay empty, and a click changes nothing on screen.
#
# Usage: standalone_check.sh STANDALONE_EXE [SCREENSHOT_DIR]
#
# Runs on a virtual X display of its own. Wine's prefix comes from WINEPREFIX, which must be set
# up (wineboot -i); the check works in a scratch copy of it, so that the scale it sets reaches no
# other program using that prefix. With SCREENSHOT_DIR, the pictures are kept there as
# windows-standalone-100.png, -150.png and -200.png. Without a sound card the app still opens its
# window; its audio device errors are not our concern.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: standalone_check.sh STANDALONE_EXE [SCREENSHOT_DIR]" >&2
    exit 2
fi

exe="$(realpath "$1")"
shot_dir="${2:+$(realpath -m "$2")}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
window_name="OrvaneReverb"
wait_steps=600   # of 0.1 s, for the window and for the exit: a cold start under Wine on a busy machine is slow
settle_seconds=3 # the editor's 33 ms timer and its 250 ms repaint fallback run many times over in this
click_settle_seconds=1.5
scales=(100 150 200)

if [ -z "${WINEPREFIX:-}" ] || [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "FAIL: WINEPREFIX must name a Wine prefix that is set up (wineboot -i)" >&2
    exit 2
fi

# A screen large enough for the window at 200 %.
if [ "${ORVANE_WINDOWS_CHECK_ON_XVFB:-}" != 1 ]; then
    exec env ORVANE_WINDOWS_CHECK_ON_XVFB=1 xvfb-run -a -s "-screen 0 2400x1600x24" "$0" "$exe" ${shot_dir:+"$shot_dir"}
fi

export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

work="$(mktemp -d)"
app_pid=""
cleanup() {
    if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
        kill -KILL "$app_pid" 2>/dev/null || true
    fi
    # Only this check's own scratch prefix: its server and whatever still runs in it.
    if [ -f "$work/prefix/system.reg" ]; then
        WINEPREFIX="$work/prefix" timeout 20 wineserver -k >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# A prefix is its registry and its drives; the copy leaves out anything else kept there.
mkdir -p "$work/prefix"
cp -a "$WINEPREFIX"/system.reg "$WINEPREFIX"/user.reg "$WINEPREFIX"/userdef.reg "$WINEPREFIX"/drive_c \
    "$WINEPREFIX"/dosdevices "$work/prefix/"
if [ -f "$WINEPREFIX/.update-timestamp" ]; then
    cp -a "$WINEPREFIX/.update-timestamp" "$work/prefix/"
fi
export WINEPREFIX="$work/prefix"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Wine 8 takes the display scale from the user's LogPixels under Control Panel\Desktop, as Windows
# does, and only when that is missing from the machine-wide Hardware Profiles\Current\Software\Fonts.
set_scale() {
    wine reg add "HKCU\\Control Panel\\Desktop" /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}

# A line of the tree reads: 0xa00005 "OrvaneReverb": ("orvanereverb.exe" "orvanereverb.exe")  762x548+819+526 ...
window_id() {
    xwininfo -root -tree 2>/dev/null | awk -v name="\"$window_name\":" '$2 == name { print $1; exit }'
}

# What a window manager sends when its close button is clicked: WM_DELETE_WINDOW, which Wine turns
# into the window's own close command and the app into an orderly quit. Only the main window gets
# it. (taskkill without /F is no substitute: it sends WM_CLOSE to every top-level window of the
# process, the framework's hidden message window among them, which then closes before it can
# deliver the quit, and the app hangs now and then.)
ask_window_to_close() {
    python3 - "$1" <<'EOF'
import ctypes
import sys
from ctypes import POINTER, c_char_p, c_int, c_long, c_ulong, c_void_p

CLIENT_MESSAGE = 33


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int), ("display", c_void_p),
                ("window", c_ulong), ("message_type", c_ulong), ("format", c_int), ("data", c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", c_long * 24)]


xlib = ctypes.cdll.LoadLibrary("libX11.so.6")
xlib.XOpenDisplay.restype = c_void_p
xlib.XOpenDisplay.argtypes = [c_char_p]
xlib.XInternAtom.restype = c_ulong
xlib.XInternAtom.argtypes = [c_void_p, c_char_p, c_int]
xlib.XSendEvent.argtypes = [c_void_p, c_ulong, c_int, c_long, POINTER(XEvent)]
xlib.XFlush.argtypes = [c_void_p]
xlib.XCloseDisplay.argtypes = [c_void_p]

display = xlib.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the X display")
window = int(sys.argv[1], 0)
event = XEvent()
event.xclient.type = CLIENT_MESSAGE
event.xclient.window = window
event.xclient.message_type = xlib.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.xclient.format = 32
event.xclient.data[0] = xlib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
sent = xlib.XSendEvent(display, window, 0, 0, ctypes.byref(event))
xlib.XFlush(display)
xlib.XCloseDisplay(display)
sys.exit(0 if sent else "the close request was not sent")
EOF
}

# Clicks the editor's FREEZE button (x 92, y 399, 72x30 in the editor), then moves the pointer off
# the window so that no hover highlight stays in the picture. On its way out the pointer first
# rests on the editor's bare background (x 4, y 4): a pointer that jumps straight out of the window
# leaves the app under Wine believing it still hovers over FREEZE, which then shows its tooltip.
# The editor sits at the bottom of the window, inside a frame as wide on every side.
click_freeze() {
    local id="$1" percent="$2" width="${3%x*}" height="${3#*x}"
    local logical_width=$((width * 100 / percent)) logical_height=$((height * 100 / percent))
    local frame=$(((logical_width - 760) / 2))
    local top=$((logical_height - frame - 490))
    xdotool mousemove --window "$id" $(((frame + 92 + 36) * percent / 100)) $(((top + 399 + 15) * percent / 100)) \
        click 1 mousemove --window "$id" $(((frame + 4) * percent / 100)) $(((top + 4) * percent / 100)) \
        sleep 0.5 mousemove 0 0
}

stop_app() {
    kill -KILL "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
}

pictures=()
for percent in "${scales[@]}"; do
    dpi=$((96 * percent / 100))
    set_scale "$dpi"

    (cd "$work" && exec wine "$exe") >"$work/app-$percent.log" 2>&1 &
    app_pid=$!

    id=""
    for _ in $(seq "$wait_steps"); do
        kill -0 "$app_pid" 2>/dev/null || break
        id="$(window_id)"
        [ -n "$id" ] && break
        sleep 0.1
    done
    if [ -z "$id" ]; then
        fail "$percent %: no window named $window_name appeared"
        tail -n 20 "$work/app-$percent.log" | sed 's/^/    /'
        stop_app
        continue
    fi

    # The first window of that name can be a short-lived one, so it is looked up again afterwards.
    sleep "$settle_seconds"
    id="$(window_id)"
    shot="$work/windows-standalone-$percent.png"
    if [ -z "$id" ] || ! xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable" \
        || ! import -window "$id" "PNG24:$shot" 2>/dev/null; then
        fail "$percent %: the window $window_name was not there to take a picture of"
        stop_app
        continue
    fi
    geometry="$(xwininfo -id "$id" | awk '/^  Width:/ { w = $2 } /^  Height:/ { h = $2 } END { print w "x" h }')"
    echo "$percent % ($dpi dpi): window $id is $geometry"
    if [ -n "$shot_dir" ]; then
        mkdir -p "$shot_dir"
        cp "$shot" "$shot_dir/"
    fi

    # Repaints after the first one: FREEZE clicked on shows at once (lit, and a level line across
    # the tail drawing), clicked off again gives back the first picture, and leaves the saved state
    # as it was for the next start.
    frozen="$work/frozen-$percent.png"
    restored="$work/restored-$percent.png"
    if click_freeze "$id" "$percent" "$geometry" && sleep "$click_settle_seconds" &&
        import -window "$id" "PNG24:$frozen" 2>/dev/null &&
        click_freeze "$id" "$percent" "$geometry" && sleep "$click_settle_seconds" &&
        import -window "$id" "PNG24:$restored" 2>/dev/null; then
        pictures+=("$percent:$shot:$frozen:$restored")
    else
        fail "$percent %: could not click FREEZE and take pictures of it"
    fi

    if ! ask_window_to_close "$id"; then
        fail "$percent %: could not ask the window to close"
        stop_app
        continue
    fi
    status=""
    for _ in $(seq "$wait_steps"); do
        if ! kill -0 "$app_pid" 2>/dev/null; then
            status=0
            wait "$app_pid" || status=$?
            break
        fi
        sleep 0.1
    done
    if [ -z "$status" ]; then
        fail "$percent %: the app did not quit when its window was closed"
        stop_app
    else
        app_pid=""
        if [ "$status" != 0 ]; then
            fail "$percent %: the app exited with status $status when its window was closed"
        else
            echo "PASS: $percent %: the app quit with status 0 when its window was closed"
        fi
    fi
done

if [ "${#pictures[@]}" = "${#scales[@]}" ]; then
    python3 - "$here" "${pictures[@]}" <<'EOF' || failures=$((failures + 1))
"""Checks the three pictures of the window. Coordinates below are the editor's own (its layout in
source/PluginEditor.cpp); a picture at scale s has them times s."""

import sys
from collections import Counter

sys.dont_write_bytecode = True  # nothing left behind in the source tree
sys.path.insert(0, sys.argv[1])
from editor_render_check import read_png  # noqa: E402

EDITOR_WIDTH, EDITOR_HEIGHT = 760, 490
READOUT_Y, READOUT_HEIGHT = 354, 16  # kReadoutY, kReadoutHeight
COLUMN_X, COLUMN_PITCH, COLUMN_WIDTH = 112, 112, 88  # kColumnX, kColumnPitch, kColumnWidth
COLUMNS = 5

# The Standalone's window is the editor with a frame and, above it, the app's own bar (Options,
# title, buttons) and its notice about muted input. Measured at 100 %: 762x548, a 1-pixel frame
# and 56 pixels of bars. Allowed: a frame of up to 2 pixels a side and bars of 20 to 120 pixels.
MAX_FRAME = 2
MIN_BARS, MAX_BARS = 20, 120
SIZE_SLACK = 2  # pixels, for the rounding of a scaled size

# A readout's text: pixels further than TEXT_LEVELS (in a channel) from the box's background.
# Measured 59 to 71 per box at 100 % ("0 ms" to "80%"), times s squared at scale s; an empty box
# has none. Required: a third of the fewest.
TEXT_LEVELS = 60
MIN_TEXT_PIXELS = 20

# The same layout: the 150 and 200 % pictures, averaged down to 100 %, against the 100 % one, in
# grey levels over the editor. Measured: mean 0.54 (150 %) and 0.18 (200 %), and 0.02 to 0.05 % of
# the pixels apart by more than 48 levels (glyphs fall on other pixels at another size). The 100 %
# picture against itself moved by one pixel gives a mean of 1.4 to 2.3 and 0.8 to 1.4 % apart.
MAX_MEAN_LEVELS = 1.0
FAR_LEVELS = 48
MAX_FAR_FRACTION = 0.003

# Crisp, not stretched: steps of at least EDGE_LEVELS between neighbouring pixels, over the
# editor, divided by the scale (an edge at scale s is s times as long). Measured about 2500 at
# every scale; the 100 % picture stretched smoothly to 150 and 200 % gives 160 and 7. Required:
# 60 % of the 100 % count.
EDGE_LEVELS = 96
MIN_EDGE_RATIO = 0.6

# FREEZE clicked on and off again (kFreezeButtonBounds). Pixels further than CHANGE_LEVELS apart:
# measured 570 of the button's 2160 at 100 % (2187 at 200 %) with FREEZE on, and none in the whole
# window once it is off again. Required: at least 100 in the button, at most 20 in the window,
# times s squared; a window that is not repainted after its first paint shows no change at all.
FREEZE_BOUNDS = (92, 399, 72, 30)
CHANGE_LEVELS = 48
MIN_CHANGED_PIXELS = 100
MAX_LEFT_CHANGED_PIXELS = 20


def grey(picture):
    return [[(299 * row[3 * i] + 587 * row[3 * i + 1] + 114 * row[3 * i + 2]) / 1000 for i in range(picture.width)]
            for row in picture.rows]


def average_down(rows, factor, width, height):
    """Area average: each output pixel is the mean of the factor x factor square it covers."""
    def weights(count, source_count):
        result = []
        for index in range(count):
            start, end = index * factor, (index + 1) * factor
            taps, source = [], int(start)
            while source < end and source < source_count:
                cover = min(end, source + 1) - max(start, source)
                if cover > 1e-9:
                    taps.append((source, cover / factor))
                source += 1
            result.append(taps)
        return result

    across, down = weights(width, len(rows[0])), weights(height, len(rows))
    narrowed = [[sum(row[i] * w for i, w in taps) for taps in across] for row in rows]
    return [[sum(narrowed[j][x] * w for j, w in taps) for x in range(width)] for taps in down]


def crop(rows, x, y, width, height):
    return [row[x:x + width] for row in rows[y:y + height]]


def changed_pixels(first, second, x, y, width, height):
    count = 0
    for row in range(y, y + height):
        a, b = first.rows[row], second.rows[row]
        for column in range(x, x + width):
            count += max(abs(a[3 * column + i] - b[3 * column + i]) for i in range(3)) > CHANGE_LEVELS
    return count


def steep_edges(rows):
    count = 0
    for row in rows:
        count += sum(1 for a, b in zip(row, row[1:]) if abs(a - b) >= EDGE_LEVELS)
    for upper, lower in zip(rows, rows[1:]):
        count += sum(1 for a, b in zip(upper, lower) if abs(a - b) >= EDGE_LEVELS)
    return count


pictures, clicked = {}, {}
for argument in sys.argv[2:]:
    percent, path, frozen, restored = argument.split(":")
    pictures[int(percent)] = read_png(path)
    clicked[int(percent)] = (read_png(frozen), read_png(restored))

failures = []
wrong_size = set()
base = pictures[100]
frame = (base.width - EDITOR_WIDTH) // 2
bars = base.height - EDITOR_HEIGHT - 2 * frame
print(f"100 %: window {base.width}x{base.height}: editor {EDITOR_WIDTH}x{EDITOR_HEIGHT}, frame {frame}, bars {bars}")
if not (0 <= base.width - EDITOR_WIDTH <= 2 * MAX_FRAME and MIN_BARS <= bars <= MAX_BARS):
    failures.append(f"100 %: a {base.width}x{base.height} window does not hold"
                    f" the {EDITOR_WIDTH}x{EDITOR_HEIGHT} editor")
# The editor sits at the bottom of the window, inside the frame.
left, top = frame, base.height - frame - EDITOR_HEIGHT

for percent, picture in sorted(pictures.items()):
    scale = percent / 100
    expected = (round(base.width * scale), round(base.height * scale))
    print(f"{percent} %: window {picture.width}x{picture.height}, expected {expected[0]}x{expected[1]};"
          f" editor width {EDITOR_WIDTH * scale:g} + frame")
    if abs(picture.width - expected[0]) > SIZE_SLACK or abs(picture.height - expected[1]) > SIZE_SLACK:
        failures.append(f"{percent} %: the window is {picture.width}x{picture.height}, not {expected[0]}x{expected[1]}")
        wrong_size.add(percent)
        continue

    counts = []
    for column in range(COLUMNS):
        x, y = left + COLUMN_X + COLUMN_PITCH * column, top + READOUT_Y
        box = [picture.pixel(px, py)
               for py in range(round(y * scale), round((y + READOUT_HEIGHT) * scale))
               for px in range(round(x * scale), round((x + COLUMN_WIDTH) * scale))]
        background = Counter(box).most_common(1)[0][0]
        counts.append(sum(1 for p in box if max(abs(p[i] - background[i]) for i in range(3)) > TEXT_LEVELS))
    least = MIN_TEXT_PIXELS * scale * scale
    print(f"{percent} %: readout text pixels {counts} (at least {least:g} each)")
    if min(counts) < least:
        failures.append(f"{percent} %: readouts under the knobs are not drawn: {counts}")

    frozen, restored = clicked[percent]
    if (frozen.width, frozen.height) != (picture.width, picture.height) or \
            (restored.width, restored.height) != (picture.width, picture.height):
        failures.append(f"{percent} %: the window changed size when FREEZE was clicked")
        continue
    x, y, width, height = FREEZE_BOUNDS
    changed = changed_pixels(picture, frozen, round((left + x) * scale), round((top + y) * scale),
                             round(width * scale), round(height * scale))
    left_changed = changed_pixels(picture, restored, 0, 0, picture.width, picture.height)
    print(f"{percent} %: FREEZE on changed {changed} pixels of the button"
          f" (at least {MIN_CHANGED_PIXELS * scale * scale:g}); off again left {left_changed} changed"
          f" in the window (at most {MAX_LEFT_CHANGED_PIXELS * scale * scale:g})")
    if changed < MIN_CHANGED_PIXELS * scale * scale:
        failures.append(f"{percent} %: a click on FREEZE did not show: the editor is not repainted")
    if left_changed > MAX_LEFT_CHANGED_PIXELS * scale * scale:
        failures.append(f"{percent} %: FREEZE clicked off did not give back the first picture")

greys = {percent: grey(picture) for percent, picture in pictures.items()}
reference = crop(greys[100], left, top, EDITOR_WIDTH, EDITOR_HEIGHT)
reference_edges = steep_edges(reference)
print(f"100 %: {reference_edges} steep edges")
for percent in sorted(pictures):
    if percent == 100 or percent in wrong_size:
        continue
    scale = percent / 100
    down = crop(average_down(greys[percent], scale, base.width, base.height), left, top, EDITOR_WIDTH, EDITOR_HEIGHT)
    differences = [abs(a - b) for row_a, row_b in zip(reference, down) for a, b in zip(row_a, row_b)]
    mean = sum(differences) / len(differences)
    far = sum(1 for d in differences if d > FAR_LEVELS) / len(differences)
    print(f"{percent} %: averaged down to 100 %: mean difference {mean:.2f} levels (limit {MAX_MEAN_LEVELS}),"
          f" {100 * far:.3f}% of pixels apart by more than {FAR_LEVELS} (limit {100 * MAX_FAR_FRACTION:g}%)")
    if mean > MAX_MEAN_LEVELS or far > MAX_FAR_FRACTION:
        failures.append(f"{percent} %: the editor's layout differs from the 100 % one")

    editor = crop(greys[percent], round(left * scale), round(top * scale),
                  round(EDITOR_WIDTH * scale), round(EDITOR_HEIGHT * scale))
    edges = steep_edges(editor) / scale
    print(f"{percent} %: {edges:.0f} steep edges per unit of scale"
          f" ({edges / reference_edges:.2f} of 100 %'s, at least {MIN_EDGE_RATIO})")
    if edges < MIN_EDGE_RATIO * reference_edges:
        failures.append(f"{percent} %: the editor looks stretched from a smaller picture, not drawn at the scale")

for failure in failures:
    print("FAIL: " + failure)
if failures:
    sys.exit(1)
print("PASS: the window's size, readouts and drawing at every scale")
EOF
else
    fail "not every scale gave a picture, so the pictures are not compared"
fi

if [ "$failures" != 0 ]; then
    echo "FAIL: $failures check(s) failed"
    exit 1
fi
echo "PASS: the Windows Standalone app at 100, 150 and 200 %"
