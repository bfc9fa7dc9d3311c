#!/usr/bin/env python3
"""The Standalone app driven with real X events (xdotool) on a virtual display, as a user drives it.

A click on a knob and then Return leave the ON switch as it was (the knob takes the click's focus
and uses no Return); a double-click on the SIZE readout, "72" typed and Return set the room size to
0.72, which the app's saved state holds once its window is closed.

Usage: standalone_keys_check.py APP [SCREENSHOT_DIR]   (run it under xvfb-run; needs xdotool,
xwininfo and ImageMagick's import, convert and compare). With SCREENSHOT_DIR it also keeps the
window while a value is typed and with a focus ring there.
"""

import ctypes
import ctypes.util
import os
import re
import subprocess
import sys
import tempfile
import time

WINDOW_NAME = "OrvaneReverb"
EDITOR_WIDTH = 760
UNDERLINE_Y = 71  # the orange line under the editor's header, the whole width of the editor
ACCENT = "D4783A"
ON_BUTTON = (24, 399, 60, 30)
DAMP_KNOB_CENTRE = (380, 292)
SIZE_READOUT_CENTRE = (268, 362)
BACKGROUND = (5, 300)
JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


class CheckFailed(Exception):
    pass


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


class Display:
    """Our own connection to the X server. It creates the window manager's atoms before the app
    looks them up (a bare virtual display has none), stays open so the server keeps them, and
    closes the app's window as a window manager does: WM_DELETE_WINDOW."""

    def __init__(self):
        self.x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XInternAtom.restype = ctypes.c_ulong
        self.x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            raise CheckFailed("no X display")
        for name in ("WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                     "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                     "_NET_WM_WINDOW_TYPE_NORMAL", "_MOTIF_WM_HINTS", "_NET_FRAME_EXTENTS", "_NET_WORKAREA"):
            self.x11.XInternAtom(self.display, name.encode(), 0)
        self.x11.XFlush(self.display)

    def close_window(self, window):
        event = XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = self.x11.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = self.x11.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)
        self.x11.XSendEvent(self.display, window, 0, 0, ctypes.byref(event))
        self.x11.XFlush(self.display)


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def find_window():
    for _ in range(600):
        for line in run("xwininfo", "-root", "-tree").splitlines():
            if f'"{WINDOW_NAME}"' in line:
                return int(line.split()[0], 16)
        time.sleep(0.1)
    raise CheckFailed(f"no window named {WINDOW_NAME} appeared")


def pixel_rows(image, x, height):
    """The colours of one column of the image, top to bottom, as RRGGBB."""
    text = run("convert", image, "-crop", f"1x{height}+{x}+0", "+repage", "txt:-")
    return [match.group(1).upper() for match in re.finditer(r"#([0-9A-Fa-f]{6})", text)]


def editor_origin(image, width, height):
    """Where the editor sits in the window: its header's underline is the first full-width orange row."""
    column = pixel_rows(image, width // 2, height)
    if ACCENT not in column:
        raise CheckFailed("the editor's header underline is not in the window")
    top = column.index(ACCENT) - UNDERLINE_Y
    return ((width - EDITOR_WIDTH) // 2, top)


def crop(image, area, out):
    x, y, w, h = area
    run("convert", image, "-crop", f"{w}x{h}+{x}+{y}", "+repage", out)
    return out


def same_pictures(a, b):
    result = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True, text=True)
    return result.stderr.strip().split()[0] == "0"


def juce_base64_decode(text):
    size, _, data = text.partition(".")
    number = 0
    for index, character in enumerate(data):
        number |= JUCE_BASE64.index(character) << (6 * index)
    return (number & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


def saved_value(home, parameter):
    settings = open(os.path.join(home, ".config", f"{WINDOW_NAME}.settings"), encoding="utf-8").read()
    state = re.search(r'name="filterState" val="([^"]*)"', settings)
    if state is None:
        raise CheckFailed("the app saved no state")
    xml = juce_base64_decode(state.group(1)).decode("utf-8", errors="replace")
    value = re.search(rf'id="{parameter}" value="([^"]*)"', xml)
    if value is None:
        raise CheckFailed(f"the saved state has no {parameter}: {xml}")
    return float(value.group(1))


def main():
    app = sys.argv[1]
    screenshots = sys.argv[2] if len(sys.argv) > 2 else None
    display = Display()

    with tempfile.TemporaryDirectory() as home:
        process = subprocess.Popen([app], env=dict(os.environ, HOME=home), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            window = find_window()
            time.sleep(2.0)
            geometry = run("xwininfo", "-id", str(window))
            width = int(re.search(r"Width: (\d+)", geometry).group(1))
            height = int(re.search(r"Height: (\d+)", geometry).group(1))

            def shot(name):
                path = os.path.join(home, name + ".png")
                run("import", "-window", str(window), path)
                return path

            def at(point):
                return (origin[0] + point[0], origin[1] + point[1])

            def click(point, repeat=1):
                x, y = at(point)
                run("xdotool", "mousemove", "--window", str(window), str(x), str(y))
                run("xdotool", "click", "--repeat", str(repeat), "--delay", "80", "1")
                time.sleep(0.3)

            before = shot("before")
            origin = editor_origin(before, width, height)
            on_area = (*at(ON_BUTTON[:2]), *ON_BUTTON[2:])
            on_before = crop(before, on_area, os.path.join(home, "on-before.png"))

            click(DAMP_KNOB_CENTRE)
            run("xdotool", "key", "Return")
            run("xdotool", "key", "space")
            time.sleep(0.5)
            on_after = crop(shot("after"), on_area, os.path.join(home, "on-after.png"))
            if not same_pictures(on_before, on_after):
                raise CheckFailed("Return or Space after a click on a knob changed the ON switch")
            print("click on a knob, Return, Space: ON as it was")

            click(SIZE_READOUT_CENTRE, repeat=2)
            run("xdotool", "type", "--delay", "80", "72")
            time.sleep(0.3)
            if screenshots:
                run("cp", shot("typing"), os.path.join(screenshots, "linux-standalone-readout-typing.png"))
            run("xdotool", "key", "Return")
            time.sleep(0.5)

            # Tab from the editor's background walks to the third knob, which shows the focus ring.
            if screenshots:
                click(BACKGROUND)
                run("xdotool", "key", "Tab", "Tab", "Tab")
                time.sleep(0.3)
                run("cp", shot("ring"), os.path.join(screenshots, "linux-standalone-focus-ring.png"))

            display.close_window(window)
            process.wait(timeout=60)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()

        room_size = saved_value(home, "room_size")
        print(f"double-click on the SIZE readout, 72, Return: room_size reads {room_size}")
        if abs(room_size - 0.72) > 1e-6:
            raise CheckFailed(f"room_size is {room_size}, not 0.72")

    print("PASS")


if __name__ == "__main__":
    try:
        main()
    except (CheckFailed, subprocess.CalledProcessError, subprocess.TimeoutExpired) as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        sys.exit(1)
