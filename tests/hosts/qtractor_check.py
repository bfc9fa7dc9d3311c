#!/usr/bin/env python3
"""Renders a test signal through the built CLAP and the built LV2 in Qtractor, a real DAW, and
compares Qtractor's own export with the processor driven directly (orvane-render).

For each format the check writes a Qtractor session: one stereo audio track playing the signal
as a clip, with our plug-in on it, set away from its defaults (a factory preset, a switch and a knob on top).
The CLAP gets its settings through the state extension alone: Qtractor drops parameter values it
queues before the plug-in's first process call, and restores a saved session through the state.
The LV2 gets them through its control ports. Qtractor opens the session, exports the Master bus
to a 32-bit float WAV and saves the session itself (SIGUSR1 saves without a dialog). The saved
session must hold the settings (the CLAP's state blob, the LV2's port values); it is then opened
in a second Qtractor, whose export must be the same again. Every export must equal orvane-render's
render of the same signal with the same settings, sample for sample, over the session's whole
length; the largest difference is reported. Qtractor must quit cleanly after each run.

Qtractor runs on a virtual X display of its own, with its own JACK server (the dummy backend) and
a scratch HOME whose settings file turns off autosave, sets the export format and gives the export
command a key. It is driven with synthetic key presses (XTEST): the export dialog has no command
line. Its engine will not start without an ALSA sequencer, which containers and CI machines lack,
so a stand-in for the sequencer calls it makes is preloaded into it.

Usage: qtractor_check.py <OrvaneReverb.clap> <folder holding OrvaneReverb.lv2> <orvane-render>
                         <sequencer stand-in library> <scratch dir> <description> [--editor-screenshot PNG]

The description is the JSON of the plug-in's parameters and factory presets that the build writes.
The scratch dir is recreated on every run and kept afterwards, with every program's log, for a
look at a failure. With --editor-screenshot the CLAP's editor is also opened from Qtractor's track
(a click where Qtractor's default layout shows the plug-in, which depends on the fonts, so the
check itself never relies on it) and a picture of Qtractor's window with it written, for docs/.
"""

import base64
import ctypes
import ctypes.util
import math
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import time
import xml.etree.ElementTree as ET
import zlib
from xml.sax.saxutils import escape

from hostcheck import (LV2_URI, SAMPLE_RATE, TAIL_SIGNAL, Checker, Processes, float_text, load_description,
                       read_float_wav, write_float_wav)

# The signal starts and ends in silence longer than the 256-frame ramps Qtractor puts on a
# clip's edges, so the ramps cannot alter what reaches the plug-in.
SIGNAL = TAIL_SIGNAL
LENGTH = SIGNAL.length

# A factory preset (every continuous parameter away from its default) and, on top of it, a switch
# and a knob away from the preset's value. MONO alone would not show in the audio: the reverb
# already feeds both its channels the sum of both inputs.
PRESET_NAME = "Hall"
ON_TOP = {"mono": 1.0, "width": 0.3}

# Qtractor writes back every CLAP parameter's value as it read it when it saves, and the plug-in
# keeps a value a host writes on its parameter's steps: the preset's 0.72 comes back one float
# step lower, the value the plug-in already ran with (the reopened session's export shows it).
SAVED_VALUE_TOLERANCE = 1e-6

REQUIRED_TOOLS = [("qtractor", "qtractor"), ("jackd", "jackd2"), ("jack_wait", "jackd2"), ("Xvfb", "xvfb"),
                  ("xwininfo", "x11-utils")]

JACK_PERIOD_FRAMES = 1024
START_TIMEOUT_SECONDS = 30
EXPORT_TIMEOUT_SECONDS = 60
QUIT_TIMEOUT_SECONDS = 15
POLL_SECONDS = 0.1
# Time for Qt to take a focus change, and between key presses (Qtractor handles each in turn).
FOCUS_SETTLE_SECONDS = 0.3
KEY_GAP_SECONDS = 0.2

# The key the scratch settings give Qtractor's Track > Export Tracks > Audio command, which has
# none by default. (Settings that name any command's key leave the others without theirs.)
EXPORT_KEY = "F12"
# Qtractor's export format setting for 32-bit float samples.
EXPORT_FORMAT_FLOAT = 3

SESSION_NAME = "check"
# Qtractor's messages (its Messages window's lines), in the scratch dir.
MESSAGES_LOG = "qtractor-messages.log"


class SetupFault(Exception):
    """Qtractor, its display or JACK server, or the reference renders could not be set up, or
    Qtractor stopped answering: the checks cannot go on."""


def stop_on_signal(signum, _frame):
    """A check stopped from outside (CTest's timeout, Ctrl+C) still ends what it started."""
    raise SetupFault(f"stopped by signal {signum}")


# ---------------------------------------------------------------------------------------------
# The plug-in's settings

def settings_of(description):
    """Every parameter's plain value by ID: the preset's values and those on top, on the defaults."""
    values = description.defaults()
    values.update(description.preset(PRESET_NAME))
    values.update(ON_TOP)
    return values


def render_options():
    """orvane-render's options for the same settings."""
    return ["--preset", PRESET_NAME] + [f"--{key}={float_text(value)}" for key, value in ON_TOP.items()]


def state_blob(values):
    """The plug-in's saved state with these values, as the VST3 and the CLAP save it: the
    framework's XML container ("VC2!", the text's length, the text and a zero byte) around the
    parameters' tree. orvane-render reads it back before the check uses it."""
    text = "".join(f'<PARAM id="{key}" value="{float_text(value)}"/>' for key, value in values.items())
    xml = f'<?xml version="1.0" encoding="UTF-8"?>\n\n<Parameters>{text}</Parameters>'.encode()
    return b"VC2!" + struct.pack("<I", len(xml)) + xml + b"\0"


def state_values(blob):
    """The parameter values (by ID) inside a saved state blob; none if it is not one."""
    if blob[:4] != b"VC2!" or len(blob) < 8:
        return {}
    length = struct.unpack("<I", blob[4:8])[0]
    try:
        root = ET.fromstring(blob[8:8 + length].rstrip(b"\0"))
    except ET.ParseError:
        return {}
    return {node.get("id"): float(node.get("value")) for node in root.iter("PARAM")}


def qt_compress(data):
    """Qt's qCompress format: the length as a big-endian 32-bit number, then a zlib stream."""
    return struct.pack(">I", len(data)) + zlib.compress(data)


def qt_uncompress(data):
    return zlib.decompress(data[4:])


def lv2_port_indices(lv2_dir):
    """The LV2 control ports' indices by symbol, from the bundle's own description."""
    with open(os.path.join(lv2_dir, "OrvaneReverb.lv2", "OrvaneReverb.ttl")) as ttl:
        text = ttl.read()
    return {symbol: int(index) for index, symbol in re.findall(r'lv2:index (\d+) ;\s*lv2:symbol "(\w+)"', text)}


def mismatches(found, expected):
    """The parameters whose value in found is not expected's (to SAVED_VALUE_TOLERANCE), as text."""
    wrong = [f"{key} = {found.get(key)}, not {value}" for key, value in expected.items()
             if key not in found or not math.isclose(found[key], value, rel_tol=SAVED_VALUE_TOLERANCE)]
    return "; ".join(wrong)


# ---------------------------------------------------------------------------------------------
# Qtractor's session and settings files

def clap_plugin_element(clap_file, blob):
    """Our CLAP by its file and index, with its settings as a state blob (Qtractor's config "state"
    holds the blob compressed and in base 64)."""
    state = base64.b64encode(qt_compress(blob)).decode()
    return (f'<plugin type="CLAP"><filename>{escape(clap_file)}</filename><index>0</index><activated>1</activated>'
            f'<configs><config key="state">{state}</config></configs></plugin>')


def lv2_plugin_element(ports, values, description):
    """Our LV2 by its URI, with its settings as control port values."""
    params = "".join(f'<param index="{ports[description.symbol(key)]}">{float_text(value)}</param>'
                     for key, value in values.items())
    return (f'<plugin type="LV2"><filename>{LV2_URI}</filename><index>0</index><activated>1</activated>'
            f'<params>{params}</params></plugin>')


def write_session(path, plugin_element):
    """A session of one stereo audio track on the Master bus, playing the signal from the start,
    with the plug-in on the track."""
    session = f"""<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE qtractorSession>
<session name="{SESSION_NAME}" version="0.9">
 <properties><directory>{escape(os.path.dirname(path))}</directory><sample-rate>{SAMPLE_RATE}</sample-rate></properties>
 <tracks>
  <track name="Verb" type="audio">
   <properties><input-bus>Master</input-bus><output-bus>Master</output-bus></properties>
   <state><mute>0</mute><solo>0</solo><record>0</record><monitor>0</monitor><gain>1</gain><panning>0</panning></state>
   <clips>
    <clip name="signal">
     <properties><start>0</start><offset>0</offset><length>{LENGTH}</length><gain>1</gain><panning>0</panning>
      <fade-in type="Linear">0</fade-in><fade-out type="Linear">0</fade-out></properties>
     <audio-clip><filename>signal.wav</filename></audio-clip>
    </clip>
   </clips>
   <plugins>{plugin_element}</plugins>
  </track>
 </tracks>
</session>
"""
    with open(path, "w") as out:
        out.write(session)


def write_settings(home, messages_log):
    """Qtractor's settings in the scratch HOME: no autosave, its messages also in a file of their
    own (where the check reads when an export is done), 32-bit float export and a key for the
    export command."""
    folder = os.path.join(home, ".config", "rncbc.org")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Qtractor.conf"), "w") as conf:
        conf.write(f"""[AutoSave]
Enabled=false

[Options]
Audio\\ExportFormat={EXPORT_FORMAT_FLOAT}
Display\\StdoutCapture=false
Logging\\MessagesLog=true
Logging\\MessagesLogPath={messages_log}

[Shortcuts]
qtractorMainForm\\trackExportAudioAction={EXPORT_KEY}
""")


def saved_plugin(session_path):
    """The saved session's plug-in element."""
    plugin = ET.parse(session_path).getroot().find("tracks/track/plugins/plugin")
    if plugin is None:
        raise ValueError(f"{session_path} holds no plug-in")
    return plugin


def saved_clap_values(session_path):
    """The parameter values in the CLAP's state blob that Qtractor saved in the session."""
    config = saved_plugin(session_path).find("configs/config[@key='state']")
    if config is None or not (config.text or "").strip():
        return {}
    blob = qt_uncompress(base64.b64decode("".join(config.text.split())))
    return state_values(blob)


def saved_lv2_values(session_path, ports, description):
    """The control port values Qtractor saved in the session, by parameter ID."""
    by_index = {index: symbol for symbol, index in ports.items()}
    values = {}
    for param in saved_plugin(session_path).iter("param"):
        parameter = description.by_symbol(by_index.get(int(param.get("index")), ""))
        if parameter is not None:
            values[parameter.id] = float(param.text)
    return values


# ---------------------------------------------------------------------------------------------
# The X display: windows by title, focus and key presses

class Display:
    """A connection to the virtual display, through Xlib and its XTEST extension."""

    def __init__(self, name):
        self.name = name
        x11, xtst = ctypes.util.find_library("X11"), ctypes.util.find_library("Xtst")
        if x11 is None or xtst is None:
            raise SetupFault("libX11 or libXtst not found: install the Debian packages libx11-6 and libxtst6")
        self.x11, self.xtst = ctypes.CDLL(x11), ctypes.CDLL(xtst)
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        # Xlib's own error handler ends the process; a window that goes between a look and a
        # focus request (a dialog closing) is no error worth ending the check for.
        self.ignore_errors = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda *_: 0)
        self.x11.XSetErrorHandler(self.ignore_errors)
        self.connection = self.x11.XOpenDisplay(name.encode())
        if not self.connection:
            raise SetupFault(f"cannot open the display {name}")

    def close(self):
        self.x11.XCloseDisplay(self.connection)

    def windows(self):
        """The top-level windows: (id, title, x, y, width, height), as xwininfo lists them."""
        listing = subprocess.run(["xwininfo", "-root", "-children", "-display", self.name],
                                 capture_output=True, text=True, timeout=10).stdout
        found = re.findall(r'^\s+(0x[0-9a-f]+) "([^"]*)":.*?(\d+)x(\d+)\+(-?\d+)\+(-?\d+)', listing, re.M)
        return [(int(w, 16), title, int(x), int(y), int(width), int(height))
                for w, title, width, height, x, y in found]

    def titles(self):
        return [title for _, title, *_ in self.windows() if title]

    def viewable(self, window):
        answer = subprocess.run(["xwininfo", "-id", hex(window[0]), "-display", self.name],
                                capture_output=True, text=True, timeout=10).stdout
        return "IsViewable" in answer

    def wait_for_window(self, part, timeout, process):
        """The first window whose title holds part, once it is on screen (it may be listed a
        moment before: it can take the input focus only once it is)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for window in self.windows():
                if part in window[1] and self.viewable(window):
                    return window
            if process.poll() is not None:
                raise SetupFault(f"Qtractor quit (exit code {process.returncode}) while we waited for {part!r}")
            time.sleep(POLL_SECONDS)
        raise SetupFault(f"no window {part!r} after {timeout} s (windows: {self.titles()})")

    def wait_until_gone(self, part, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not any(part in title for title in self.titles()):
                return True
            time.sleep(POLL_SECONDS)
        return False

    def focus(self, window):
        """Gives the window the keyboard. With no window manager nothing else would: a Qt window
        takes key presses only once it has the input focus."""
        revert_to_parent, current_time = 2, 0
        self.x11.XSetInputFocus(self.connection, window[0], revert_to_parent, current_time)
        self.x11.XSync(self.connection, 0)
        time.sleep(FOCUS_SETTLE_SECONDS)

    def press(self, *chords):
        """Presses and releases each chord ("Tab", "Alt_L+d") in turn."""
        for chord in chords:
            codes = [self.x11.XKeysymToKeycode(self.connection, self.x11.XStringToKeysym(key.encode()))
                     for key in chord.split("+")]
            if not all(codes):
                raise SetupFault(f"the display has no key for {chord!r}")
            for code in codes:
                self.xtst.XTestFakeKeyEvent(self.connection, code, 1, 0)
            for code in reversed(codes):
                self.xtst.XTestFakeKeyEvent(self.connection, code, 0, 0)
            self.x11.XSync(self.connection, 0)
            time.sleep(KEY_GAP_SECONDS)

    def double_click(self, x, y):
        screen, left_button = 0, 1
        self.xtst.XTestFakeMotionEvent(self.connection, screen, x, y, 0)
        for _ in range(2):
            self.xtst.XTestFakeButtonEvent(self.connection, left_button, 1, 0)
            self.xtst.XTestFakeButtonEvent(self.connection, left_button, 0, 0)
        self.x11.XSync(self.connection, 0)


# ---------------------------------------------------------------------------------------------
# Processes: the display, the JACK server and Qtractor

def start_display(processes):
    """A virtual X server on a free display number, which Xvfb reports once it accepts clients."""
    ready_read, ready_write = os.pipe()
    xvfb = processes.start(["Xvfb", "-displayfd", str(ready_write), "-nolisten", "tcp", "-screen", "0",
                            "1280x1024x24"], pass_fds=(ready_write,))
    os.close(ready_write)
    with os.fdopen(ready_read) as ready:
        readable, _, _ = select.select([ready], [], [], START_TIMEOUT_SECONDS)
        number = ready.readline().strip() if readable else ""
    if not number.isdigit():
        processes.end(xvfb)
        raise SetupFault("Xvfb did not start")
    return f":{number}"


def start_jack(processes, server, env):
    """A JACK server on the dummy backend (no sound card) at the check's rate."""
    jackd = processes.start(["jackd", "-n", server, "--no-realtime", "-d", "dummy", "-r", str(SAMPLE_RATE),
                             "-p", str(JACK_PERIOD_FRAMES)], env=env)
    deadline = time.monotonic() + START_TIMEOUT_SECONDS
    while time.monotonic() < deadline:
        if jackd.poll() is not None:
            raise SetupFault(f"the JACK server {server} quit at its start (exit code {jackd.returncode})")
        answer = subprocess.run(["jack_wait", "-s", server, "-c"], env=env, capture_output=True, text=True)
        if answer.stdout.strip() == "running":
            return
        time.sleep(POLL_SECONDS)
    raise SetupFault(f"the JACK server {server} did not start in {START_TIMEOUT_SECONDS} s")


def remove_jack_files(server):
    """A killed JACK server leaves its sockets and semaphores behind; they carry its name."""
    for entry in os.listdir("/dev/shm"):
        if f"_{server}_" in entry:
            path = os.path.join("/dev/shm", entry)
            shutil.rmtree(path, ignore_errors=True) if os.path.isdir(path) else os.remove(path)


class Messages:
    """Qtractor's messages file, read from where the last look left off."""

    def __init__(self, path):
        self.path, self.offset = path, 0

    def skip_to_end(self):
        self.offset = os.path.getsize(self.path) if os.path.exists(self.path) else 0

    def wait_for(self, pattern, timeout, process):
        """The first match of the regular expression in the messages that came since the last
        look; the look then goes on after it."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if os.path.exists(self.path):
                with open(self.path, errors="replace") as messages:
                    messages.seek(self.offset)
                    text = messages.read()
                found = re.search(pattern, text)
                if found:
                    self.offset += len(text[:found.end()].encode())
                    return found
            if process.poll() is not None:
                raise SetupFault(f"Qtractor quit (exit code {process.returncode}) while we waited for {pattern!r}")
            time.sleep(POLL_SECONDS)
        raise SetupFault(f"Qtractor did not say {pattern!r} in {timeout} s (its messages: {self.path})")


class Qtractor:
    """One run of Qtractor on a session, on the check's display and JACK server."""

    def __init__(self, processes, display, env, session_path, messages):
        self.processes, self.display, self.session_path, self.messages = processes, display, session_path, messages
        messages.skip_to_end()
        self.process = processes.start(["qtractor", session_path], env=env)
        messages.wait_for(r'Open session: "' + re.escape(session_path) + '"', START_TIMEOUT_SECONDS, self.process)
        self.main_window = display.wait_for_window(os.path.basename(session_path), START_TIMEOUT_SECONDS,
                                                   self.process)

    def export(self):
        """Exports the Master bus over the session's range with Qtractor's export dialog; returns
        the exported file. The dialog opens with the file name filled in and no output chosen:
        Alt+D goes to the range's end, Tab on to the outputs, Space picks Master, Return exports."""
        self.display.focus(self.main_window)
        self.display.press(EXPORT_KEY)
        dialog = self.display.wait_for_window("Export Audio", START_TIMEOUT_SECONDS, self.process)
        self.display.focus(dialog)
        self.display.press("Alt_L+d", "Tab", "space", "Return")
        done = self.messages.wait_for(r'Audio file export:\s*"([^"]*)"\s*(complete|failed)', EXPORT_TIMEOUT_SECONDS,
                                      self.process)
        if done.group(2) != "complete":
            raise SetupFault(f"Qtractor's export of {done.group(1)} failed")
        if not self.display.wait_until_gone("Export Audio", START_TIMEOUT_SECONDS):
            raise SetupFault(f"Qtractor's export dialog stayed open (windows: {self.display.titles()})")
        return done.group(1)

    def save(self):
        """Has Qtractor save the session (SIGUSR1 saves without a dialog); waits until it has."""
        os.kill(self.process.pid, signal.SIGUSR1)
        self.messages.wait_for(r'Save session: "' + re.escape(self.session_path) + '"', START_TIMEOUT_SECONDS,
                               self.process)

    def quit(self):
        """Quits as a user would, discarding changes if Qtractor asks (Tab, Space: its Discard
        button); returns Qtractor's exit code."""
        self.process.terminate()
        deadline = time.monotonic() + QUIT_TIMEOUT_SECONDS
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                return self.process.returncode
            question = [w for w in self.display.windows() if w[1].startswith("Warning")]
            if question:
                self.display.focus(question[0])
                self.display.press("Tab", "space")
            time.sleep(POLL_SECONDS)
        raise SetupFault(f"Qtractor did not quit in {QUIT_TIMEOUT_SECONDS} s (windows: {self.display.titles()})")


# ---------------------------------------------------------------------------------------------
# The check

def compare(check, label, rendered, reference):
    """Expects Qtractor's export to equal the reference to the bit over the whole session.
    Returns the largest difference, or None if the export has the wrong shape."""
    shape = f"{len(rendered)} channels of {len(rendered[0]) if rendered else 0} frames"
    if len(rendered) != 2 or any(len(channel) != LENGTH for channel in rendered):
        check.expect(False, f"{label}: Qtractor exports the session, 2 channels of {LENGTH} frames (got {shape})")
        return None
    differing = [(index, channel) for channel in range(2) for index in range(LENGTH)
                 if rendered[channel][index] != reference[channel][index]]
    largest = max((abs(got - want) for channel in range(2)
                   for got, want in zip(rendered[channel], reference[channel])), default=0.0)
    detail = ""
    if differing:
        index, channel = min(differing)
        detail = (f" (first difference: channel {channel + 1}, frame {index}: {rendered[channel][index]!r}, "
                  f"not {reference[channel][index]!r}; {len(differing)} samples differ)")
    check.expect(not differing, f"{label}: Qtractor's export ({shape}) equals orvane-render's bit for bit; "
                 f"largest difference {largest:.3g}{detail}")
    return largest


class Run:
    """What every Qtractor run of the check shares: the display, the environment (JACK server,
    scratch HOME, plug-in folders), the settings and the reference render."""

    def __init__(self, check, processes, display, env, values, reference, log, messages):
        self.check, self.processes, self.display, self.env = check, processes, display, env
        self.values, self.reference, self.log, self.messages = values, reference, log, messages
        self.differences = []

    def session(self, label, session_path, saved_values, screenshot=None):
        """Opens the session in Qtractor, exports, saves and quits; checks the export, and the
        settings in the saved session (saved_values reads them, by parameter ID)."""
        qtractor = Qtractor(self.processes, self.display, self.env, session_path, self.messages)
        try:
            exported = qtractor.export()
            qtractor.save()
            if screenshot:
                take_editor_picture(self.display, qtractor, screenshot, self.log)
            code = qtractor.quit()
        finally:
            self.processes.end(qtractor.process)
        try:
            rendered = read_float_wav(exported)
        except ValueError as error:
            self.check.expect(False, f"{label}: Qtractor exports a 32-bit float WAV at {SAMPLE_RATE} Hz ({error})")
        else:
            self.differences.append(compare(self.check, label, rendered, self.reference))
        wrong = mismatches(saved_values(session_path), self.values)
        self.check.expect(not wrong, f"{label}: the session Qtractor saved holds the settings"
                          + (f" ({wrong})" if wrong else ""))
        self.check.expect(code == 0, f"{label}: Qtractor quits cleanly (exit code {code})")

    def both_sessions(self, format_name, session_path, saved_values, screenshot=None):
        """The session the check wrote, then the session as Qtractor saved it, opened anew. A copy
        of what Qtractor saved the first time stays beside it, for a look at a failure."""
        self.session(f"{format_name}, written session", session_path, saved_values, screenshot)
        shutil.copy(session_path, os.path.join(os.path.dirname(session_path), "saved-by-qtractor.qtr"))
        self.session(f"{format_name}, session saved by Qtractor and opened again", session_path, saved_values)


# Where Qtractor's track list shows the track's first plug-in, from its main window's corner, at
# the window's default size with Debian's default fonts; a double click there opens the editor.
PLUGIN_ENTRY_X, PLUGIN_ENTRY_Y = 183, 179
EDITOR_SETTLE_SECONDS = 2


def take_editor_picture(display, qtractor, picture, log):
    """Opens the plug-in's editor from the track and takes a picture of Qtractor's main window
    with the editor over it."""
    _, _, x, y, width, height = qtractor.main_window
    display.focus(qtractor.main_window)
    display.double_click(x + PLUGIN_ENTRY_X, y + PLUGIN_ENTRY_Y)
    display.wait_for_window("OrvaneReverb", START_TIMEOUT_SECONDS, qtractor.process)
    time.sleep(EDITOR_SETTLE_SECONDS)
    subprocess.run(["import", "-display", display.name, "-window", "root", "-crop", f"{width}x{height}+{x}+{y}",
                    "+repage", picture], stdout=log, stderr=log, check=True, timeout=30)


def render(renderer, arguments, log):
    """orvane-render over the signal, to its end and no further."""
    command = [renderer, *arguments, "--tail", "0"]
    log.write("$ " + " ".join(command) + "\n")
    log.flush()
    result = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=log, stderr=log, timeout=60)
    if result.returncode != 0:
        raise SetupFault(f"{' '.join(command)} exited with {result.returncode}")


def references(renderer, work, blob, log):
    """The signal, and orvane-render's render of it with the settings. The state blob the CLAP
    gets must render the same, or the check's own blob would be at fault."""
    signal_path = os.path.join(work, "signal.wav")
    write_float_wav(signal_path, SIGNAL.channels())
    reference_path = os.path.join(work, "reference.wav")
    render(renderer, [signal_path, reference_path] + render_options(), log)
    state_path = os.path.join(work, "state.bin")
    with open(state_path, "wb") as out:
        out.write(blob)
    state_reference_path = os.path.join(work, "reference-state.wav")
    render(renderer, [signal_path, state_reference_path, "--state", state_path], log)
    reference = read_float_wav(reference_path)
    if read_float_wav(state_reference_path) != reference:
        raise SetupFault("the state blob the check writes for the CLAP does not render as the settings do")
    return signal_path, reference


def qtractor_environment(work, display, server, clap_file, lv2_dir, stand_in):
    """A scratch HOME with the check's Qtractor settings, and only the build's plug-ins in sight."""
    home = os.path.join(work, "home")
    write_settings(home, os.path.join(work, MESSAGES_LOG))
    runtime = os.path.join(work, "runtime")
    os.makedirs(runtime, mode=0o700)
    return dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_DATA_HOME=os.path.join(home, ".local"),
                XDG_RUNTIME_DIR=runtime, DISPLAY=display, JACK_DEFAULT_SERVER=server, JACK_NO_START_SERVER="1",
                JACK_NO_AUDIO_RESERVATION="1", LD_PRELOAD=stand_in, CLAP_PATH=os.path.dirname(clap_file),
                LV2_PATH=lv2_dir)


def check_everything(check, processes, log, paths, description, screenshot):
    clap_file, lv2_dir, renderer, stand_in, work = paths
    values = settings_of(description)
    blob = state_blob(values)
    signal_path, reference = references(renderer, work, blob, log)
    ports = lv2_port_indices(lv2_dir)

    server = f"orvane-qtractor-{os.getpid()}"  # a name of its own: checks run side by side
    display = None
    try:
        env = qtractor_environment(work, start_display(processes), server, clap_file, lv2_dir, stand_in)
        display = Display(env["DISPLAY"])
        start_jack(processes, server, {key: value for key, value in env.items() if key != "LD_PRELOAD"})
        run = Run(check, processes, display, env, values, reference, log, Messages(os.path.join(work, MESSAGES_LOG)))
        cases = [("CLAP", clap_plugin_element(clap_file, blob), saved_clap_values, screenshot),
                 ("LV2", lv2_plugin_element(ports, values, description),
                  lambda path: saved_lv2_values(path, ports, description), None)]
        for format_name, element, saved_values, picture in cases:
            folder = os.path.join(work, format_name.lower())
            os.makedirs(folder)
            shutil.copy(signal_path, folder)
            session_path = os.path.join(folder, SESSION_NAME + ".qtr")
            write_session(session_path, element)
            run.both_sessions(format_name, session_path, saved_values, picture)
        differences = [difference for difference in run.differences if difference is not None]
        if differences:
            print(f"largest difference from orvane-render over {len(differences)} exports: {max(differences):.3g}")
    finally:
        if display is not None:
            display.close()
        processes.end_all()
        remove_jack_files(server)


def main():
    arguments = sys.argv[1:]
    screenshot = None
    if len(arguments) == 8 and arguments[6] == "--editor-screenshot":
        screenshot = os.path.abspath(arguments[7])
        arguments = arguments[:6]
    if len(arguments) != 6:
        sys.exit(__doc__)
    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, stop_on_signal)
    *paths, description_path = (os.path.abspath(argument) for argument in arguments)
    description = load_description(description_path, PRESET_NAME)

    work = paths[4]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    log_path = os.path.join(work, "qtractor.log")
    started = time.monotonic()
    check = Checker()
    with open(log_path, "w") as log:
        processes = Processes(log)
        try:
            for tool, package in REQUIRED_TOOLS:
                if shutil.which(tool) is None:
                    raise SetupFault(f"{tool} not found: install the Debian package {package}")
            check_everything(check, processes, log, paths, description, screenshot)
        except (SetupFault, OSError, ValueError, ET.ParseError, subprocess.SubprocessError) as fault:
            check.expect(False, f"cannot run the check: {fault}")
        finally:
            for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
                signal.signal(signum, signal.SIG_IGN)  # let the clean-up finish
            processes.end_all()
    print(f"{len(check.failures)} failed in {time.monotonic() - started:.0f} s (the programs' output: {log_path})")
    return 1 if check.failures else 0


if __name__ == "__main__":
    sys.exit(main())
