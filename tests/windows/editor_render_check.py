#!/usr/bin/env python3
"""Draws the editor with the Linux render-editor and with the Windows one under Wine, and checks
that the two pictures match: the same size (the editor's fixed 760x490) and the same pixels, up to
the small differences that text antialiasing leaves between the two builds.

Both programs draw a fresh instance's editor offscreen, with the same font, so a real
difference means the Windows build draws something else: a missing or misplaced readout, another
font, a wrong colour or a part of the editor left undrawn.

Each program runs on a virtual X display of its own (the Windows one needs one for Wine's window
system even though it opens no window). Wine uses WINEPREFIX, WINEDEBUG and WINEDLLOVERRIDES from
the environment.

Usage: editor_render_check.py LINUX_RENDER_EDITOR WINDOWS_RENDER_EDITOR_EXE WORK_DIR

WORK_DIR is created if needed and keeps linux.png, windows.png and diff.png (the differences,
brightened) for a look at a failure. Prints the measured figures; exits non-zero on a failure.

The PNG reading and writing here are plain standard library, so that the check needs python3 and
nothing else; tests/windows/standalone_check.sh uses them too.
"""

import os
import signal
import struct
import subprocess
import sys
import zlib

EDITOR_SIZE = (760, 490)
RUN_TIMEOUT_S = 180  # a first start in a fresh Wine prefix on a busy machine can take a while

# Limits, from what the two builds draw. Both draw with the same software renderer and the same
# embedded font, so they differ only at a few glyph edges, by rounding. Measured (Wine 8, MinGW 12
# against GCC 12): a mean of 0.046 levels per channel, 27 pixels (0.007 %) apart by more than 48
# levels, none by more than 74. A readout left empty, moved by one pixel or showing another value
# puts 45 to 57 pixels more than 100 levels apart; a background 3 levels lighter, a mean of 3.
#   - the mean absolute difference per channel, for a change spread over the whole editor;
#   - pixels apart by more than NOTICEABLE_LEVELS, for scattered differences beyond glyph edges;
#   - pixels apart by more than FAR_LEVELS, for a glyph or a line missing or misplaced: a glyph
#     edge never gets there, one missing word far exceeds the few allowed.
MAX_MEAN_ABS_DIFF = 0.5
NOTICEABLE_LEVELS = 48
MAX_NOTICEABLE_FRACTION = 0.0005
FAR_LEVELS = 100
MAX_FAR_PIXELS = 10


# ---------------------------------------------------------------------------------------------
# PNG

class Picture:
    """An 8-bit RGB picture: rows of bytes, three per pixel."""

    def __init__(self, width, height, rows):
        self.width = width
        self.height = height
        self.rows = rows

    def pixel(self, x, y):
        row = self.rows[y]
        return row[3 * x], row[3 * x + 1], row[3 * x + 2]

    def crop(self, x, y, width, height):
        return Picture(width, height, [bytes(row[3 * x:3 * (x + width)]) for row in self.rows[y:y + height]])


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(path):
    """Reads an 8-bit, non-interlaced PNG (grey, RGB, palette, with or without alpha) as RGB.
    Alpha is dropped: the pictures checked here are opaque."""
    with open(path, "rb") as stream:
        data = stream.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")

    header, palette, compressed, offset = None, None, [], 8
    while offset < len(data):
        length, kind = struct.unpack(">I4s", data[offset:offset + 8])
        body = data[offset + 8:offset + 8 + length]
        offset += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            compressed.append(body)
        elif kind == b"IEND":
            break

    width, height, depth, colour_type, _, _, interlace = header
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}.get(colour_type)
    if depth != 8 or channels is None or interlace != 0:
        raise ValueError(f"{path}: unsupported PNG (depth {depth}, colour type {colour_type}, interlace {interlace})")

    raw = zlib.decompress(b"".join(compressed))
    stride = width * channels
    previous = bytearray(stride)
    rows = []
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1:start + 1 + stride])
        if kind == 1:
            for i in range(channels, stride):
                line[i] = (line[i] + line[i - channels]) & 0xFF
        elif kind == 2:
            line = bytearray((a + b) & 0xFF for a, b in zip(line, previous))
        elif kind == 3:
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                line[i] = (line[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                up_left = previous[i - channels] if i >= channels else 0
                line[i] = (line[i] + _paeth(left, previous[i], up_left)) & 0xFF
        elif kind != 0:
            raise ValueError(f"{path}: bad PNG filter {kind} in row {y}")
        previous = line

        if colour_type == 2:
            rgb = bytes(line)
        elif colour_type == 6:
            rgb = bytes(b for i, b in enumerate(line) if i % 4 != 3)
        elif colour_type == 3:
            rgb = b"".join(palette[3 * index:3 * index + 3] for index in line)
        else:  # grey, with alpha or not
            rgb = bytes(v for v in line[::channels] for _ in range(3))
        rows.append(rgb)
    return Picture(width, height, rows)


def write_png(path, picture):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    raw = b"".join(b"\x00" + row for row in picture.rows)
    with open(path, "wb") as stream:
        stream.write(b"\x89PNG\r\n\x1a\n")
        stream.write(chunk(b"IHDR", struct.pack(">IIBBBBB", picture.width, picture.height, 8, 2, 0, 0, 0)))
        stream.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        stream.write(chunk(b"IEND", b""))


# ---------------------------------------------------------------------------------------------
# Comparison

class Difference:
    def __init__(self, first, second):
        """Per-pixel comparison of two pictures of one size; a pixel's difference is its largest
        channel difference."""
        self.total = 0
        self.noticeable = 0
        self.far = 0
        self.largest = 0
        self.far_box = None  # (left, top, right, bottom) around the far pixels
        diff_rows = []
        for y in range(first.height):
            deltas = bytes(abs(p - q) for p, q in zip(first.rows[y], second.rows[y]))
            self.total += sum(deltas)
            diff_rows.append(bytes(min(255, 4 * d) for d in deltas))
            if not any(deltas):
                continue
            for x in range(first.width):
                delta = max(deltas[3 * x:3 * x + 3])
                self.largest = max(self.largest, delta)
                self.noticeable += delta > NOTICEABLE_LEVELS
                if delta > FAR_LEVELS:
                    self.far += 1
                    box = self.far_box or (x, y, x, y)
                    self.far_box = (min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y))
        self.pixels = first.width * first.height
        self.mean = self.total / (3 * self.pixels)
        self.noticeable_fraction = self.noticeable / self.pixels
        self.picture = Picture(first.width, first.height, diff_rows)


# ---------------------------------------------------------------------------------------------

def run_on_own_display(command, cwd):
    """Runs one program on a virtual X display of its own, bounded in time."""
    full = ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24"] + command
    # A session of its own, so that a program that hangs goes with its display and Wine's helpers.
    process = subprocess.Popen(full, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
    try:
        output, _ = process.communicate(timeout=RUN_TIMEOUT_S)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate()
        return None, f"did not finish within {RUN_TIMEOUT_S} s"
    return process.returncode, output.decode(errors="replace").strip()


def main(argv):
    if len(argv) != 4:
        print("usage: editor_render_check.py LINUX_RENDER_EDITOR WINDOWS_RENDER_EDITOR_EXE WORK_DIR", file=sys.stderr)
        return 2
    linux_tool, windows_tool, work_dir = os.path.abspath(argv[1]), os.path.abspath(argv[2]), os.path.abspath(argv[3])
    os.makedirs(work_dir, exist_ok=True)

    os.environ.setdefault("WINEDEBUG", "-all")
    os.environ.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")

    failures = []
    pictures = {}
    # render-editor writes its output relative to its working folder, so the same relative name
    # works for both, with no Windows path to spell for Wine.
    for name, command in (("linux", [linux_tool]), ("windows", ["wine", windows_tool])):
        output = os.path.join(work_dir, name + ".png")
        if os.path.exists(output):
            os.remove(output)
        status, log = run_on_own_display(command + [name + ".png"], work_dir)
        if status != 0 or not os.path.exists(output):
            failures.append(f"{name} render-editor failed (status {status}): {log[-2000:]}")
            continue
        pictures[name] = read_png(output)
        print(f"{name}: {pictures[name].width}x{pictures[name].height} from {os.path.basename(command[-1])}")

    for name, picture in pictures.items():
        if (picture.width, picture.height) != EDITOR_SIZE:
            failures.append(f"{name} picture is {picture.width}x{picture.height},"
                            f" not {EDITOR_SIZE[0]}x{EDITOR_SIZE[1]}")

    if not failures:
        difference = Difference(pictures["linux"], pictures["windows"])
        write_png(os.path.join(work_dir, "diff.png"), difference.picture)
        print(f"mean absolute difference per channel: {difference.mean:.4f} levels (limit {MAX_MEAN_ABS_DIFF})")
        print(f"pixels apart by more than {NOTICEABLE_LEVELS} levels: {difference.noticeable} of {difference.pixels}"
              f" = {100 * difference.noticeable_fraction:.4f}% (limit {100 * MAX_NOTICEABLE_FRACTION:g}%)")
        print(f"pixels apart by more than {FAR_LEVELS} levels: {difference.far} (limit {MAX_FAR_PIXELS})"
              + (f", within {difference.far_box}" if difference.far_box else ""))
        print(f"largest difference: {difference.largest} levels")
        if difference.mean > MAX_MEAN_ABS_DIFF:
            failures.append("the Windows editor differs from the Linux one on average")
        if difference.noticeable_fraction > MAX_NOTICEABLE_FRACTION:
            failures.append("the Windows editor differs from the Linux one in too many pixels")
        if difference.far > MAX_FAR_PIXELS:
            failures.append("the Windows editor draws something the Linux one does not, or elsewhere"
                            " (see diff.png)")

    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        return 1
    print("PASS: the Windows editor draws as the Linux one does")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
