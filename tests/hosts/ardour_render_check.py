#!/usr/bin/env python3
"""Renders a test signal through the built LV2 and VST3 in Ardour, headless, and checks the audio.

For every case the plug-in is inserted on a stereo track by an Ardour Lua script, its parameters
are set through Ardour's own controls and the session is saved; Ardour then reloads the saved
session from disk and renders it offline. A parameter that shows up in the rendered audio has
therefore gone through the plug-in's state save and restore inside the host.

The LV2 bundle's factory presets must all be listed by Ardour, and one of them, applied by Ardour
on top of a switch set away from its default, must render exactly as its values set directly.

Ardour's Lua API cannot import audio, so the test signal is added to the saved session file as a
region by this script. Ardour's configuration and plug-in cache go to a scratch HOME, and Ardour
only sees the bundles of the build under test.

A session saved with the LV2 of earlier releases (the framework's client, whose parameters were
not ports and whose whole state was one blob) is kept as a fixture: it must open with the values it
was saved with, and render exactly as those values set through the ports of today's LV2.

Usage: ardour_render_check.py <LV2 bundle dir's parent> <VST3 bundle> <scratch dir> <description> <old session>
                               <ardourN-lua> <ardourN-export>

The two tools are Ardour's own (ardour7-* on Debian 12, ardour8-* on Debian 13); their version
says where Ardour keeps its libraries and its plug-in cache.

The description is the JSON of the plug-in's parameters and factory presets that the build
writes: the controls are set by the names and checked against the defaults it gives, and the
presets are those it lists.
"""

import base64
import json
import math
import os
import re
import select
import shutil
import struct
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

from hostcheck import (IMPULSE_LEFT, IMPULSE_RIGHT, LV2_URI, PLUGIN_NAME, SAMPLE_RATE, TAIL_SIGNAL, Checker, f32,
                       load_description, read_float_wav, write_float_wav)

SUPERCLOCK_RATE = 282240000  # Ardour 7's superclock ticks per second
SUPERCLOCKS_PER_SAMPLE = SUPERCLOCK_RATE // SAMPLE_RATE

# The test signal ends in silence long enough for the default room's tail to die away. Silence at
# both ends keeps the region's short default fades on zeros, so they cannot alter the audio we compare.
SIGNAL = TAIL_SIGNAL
LENGTH, IMPULSE_AT, BURST_AT, BURST_LENGTH = SIGNAL.length, SIGNAL.impulse_at, SIGNAL.burst_at, SIGNAL.burst_length

# Relative difference allowed where a gain comes from a host-set parameter: a few float ulps.
GAIN_TOLERANCE = 1e-6

# Seconds Ardour needs to hand a set LV2 property to the plug-in before the state is saved
# (about 0.5 s on an idle machine; more here for a loaded CI machine).
PROPERTY_SETTLE_SECONDS = 1.5

CASES = {
    "defaults": {},
    "dry": {"mix": 0.0},
    "wet_large": {"mix": 1.0, "room_size": 1.0},
    "freeze": {"freeze": 1.0},
}

# The values the old-session fixture was saved with (tests/hosts/fixtures/lv2_framework_session).
OLD_SESSION_NAME = "lv2_framework_session"
OLD_SESSION_SETTINGS = {"pre_delay": 20.0, "room_size": 0.85, "damping": 0.2, "width": 0.6, "mix": 0.45,
                        "mono": 1.0}

# The factory preset applied through Ardour (every one of its five values differs from the
# default), and the switches set before it, which the preset must leave alone. FREEZE shows in the
# audio (the reverb hears nothing, only the preset's dry share comes out); MONO would not, as the
# reverb already feeds both its channels the sum of both inputs.
PRESET_NAME = "Dark Ambience"
PRESET_SWITCHES = {"mono": 1.0, "freeze": 1.0}


# A render takes about 6 s. Now and then Ardour's export tool never finishes a render: it has
# written the file header and its main thread waits in Session::start_audio_export for the butler
# thread, which waits on a lock inside Session::butler_transport_work, while the audio threads and
# the plug-in's own threads sit idle (thread stacks of such runs go to the log). It also aborts on
# its way out at times. Both are the host's, so a stuck or crashed run is tried again; an error it
# reports itself is not.
RUN_TIMEOUT_SECONDS = 45
RUN_ATTEMPTS = 4
# Ardour 8's Lua and export tools (8.12, Debian 13) abort now and then on their way through a
# session ("terminate called ... exception not rethrown"), about 10 runs in 25 here, whatever the
# plug-in; every run that completes renders correctly. Enough attempts that a check fails only
# when the host never completes (0.4 ** 10: about one case in 10,000 by chance).
RUN_ATTEMPTS_ARDOUR_8 = 10

# The Ardour tools in use (main() sets them from the command line) and the major version they are.
ARDOUR = {"lua": "ardour7-lua", "export": "ardour7-export", "major": 7}


def dump_threads(pid, out):
    """Writes every thread's stack of a stuck process to the log, so a hang can be told apart."""
    if shutil.which("gdb") is None:
        return
    out.write(f"---- threads of the stuck process {pid}\n")
    out.flush()
    try:
        subprocess.run(["gdb", "-p", str(pid), "-batch", "-nx", "-ex", "thread apply all bt 30"],
                       stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT, timeout=60)
    except subprocess.TimeoutExpired:
        out.write("gdb did not finish\n")


class HostGlitch(Exception):
    """The host hung or crashed, or lost a value that was set: the whole case is set up again."""


def run(command, env, log):
    with open(log, "a") as out:
        out.write("$ " + " ".join(command) + "\n")
        out.flush()
        process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        try:
            returncode = process.wait(timeout=RUN_TIMEOUT_SECONDS)
        except subprocess.TimeoutExpired:
            dump_threads(process.pid, out)
            process.kill()
            process.wait()
            out.write(f"timed out after {RUN_TIMEOUT_SECONDS} s\n")
            raise HostGlitch(f"{command[0]} stuck")
        if returncode < 0:
            out.write(f"killed by signal {-returncode}\n")
            raise HostGlitch(f"{command[0]} crashed (signal {-returncode})")
    if returncode != 0:
        with open(log) as text:
            sys.stderr.write(text.read()[-4000:])
        raise RuntimeError(f"{command[0]} exited with {returncode}")


def lua_preset_script(preset, listed):
    """Lua that asserts Ardour lists every one of the presets, then applies one of them."""
    labels = ", ".join(json.dumps(label) for label in listed)
    return f"""
local plugin = p:to_insert ():plugin (0)
for _, label in ipairs ({{ {labels} }}) do
  local record = plugin:preset_by_label (label)
  assert (record and record.valid, "the host does not list the preset " .. label)
  print ("preset listed: " .. label)
end
assert (plugin:load_preset (plugin:preset_by_label ({json.dumps(preset)})), "the host could not apply the preset")
"""


def lua_session_script(session_dir, name, plugin_type, plugin_id, settings, names, preset=None, listed=()):
    """An Ardour Lua script that makes the session, inserts the plug-in, sets it up and saves.
    With a preset, the script then checks that Ardour lists the presets and applies that one."""
    assignments = "\n".join(
        f'  if ac:name () == "{names[key]}" then ac:set_value ({value!r}, PBD.GroupControlDisposition.NoGroup); '
        f'found["{key}"] = true end' for key, value in settings.items())
    checks = "\n".join(f'assert (found["{key}"], "no control named {names[key]}")' for key in settings)
    if preset is not None:
        checks += lua_preset_script(preset, listed)
    return f"""
local s = create_session ("{session_dir}", "{name}", {SAMPLE_RATE})
assert (s, "could not create the session")
local t = s:new_audio_track (2, 2, nil, 1, "Verb", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local p = ARDOUR.LuaAPI.new_plugin (s, "{plugin_id}", ARDOUR.PluginType.{plugin_type}, "")
assert (not p:isnil (), "the host could not load the plug-in")
assert (t:add_processor_by_index (p, 0, nil, true) == 0, "the host could not insert the plug-in")
local automatable = p:to_automatable ()
local found = {{}}
for param in automatable:all_automatable_params ():iter () do
  local ac = automatable:automation_control (param, false)
{assignments}
end
{checks}
ARDOUR.LuaAPI.usleep ({int(PROPERTY_SETTLE_SECONDS * 1e6)})
s:save_state ("", false, false, false, false, false)
close_session ()
"""


def add_region(session_file, wav_name):
    """Places the test signal at the start of the track's playlist and sets the session range."""
    tree = ET.parse(session_file)
    root = tree.getroot()
    next_id = 1 + max(int(e.get("id")) for e in root.iter() if (e.get("id") or "").isdigit())
    length = f"a{LENGTH * SUPERCLOCKS_PER_SAMPLE}"

    sources = root.find("Sources")
    source_ids = []
    for channel in range(2):
        source_ids.append(str(next_id))
        ET.SubElement(sources, "Source", {
            "name": wav_name, "type": "audio", "flags": "", "id": str(next_id), "captured-for": "",
            "take-id": "", "channel": str(channel), "origin": "", "gain": "1"})
        next_id += 1

    region = {
        "name": "signal", "muted": "0", "opaque": "1", "locked": "0", "video-locked": "0", "automatic": "0",
        "whole-file": "0", "import": "0", "external": "0", "sync-marked": "0", "left-of-split": "0",
        "right-of-split": "0", "hidden": "0", "position-locked": "0", "valid-transients": "0",
        # Ardour 7 keeps a region's position inside its length ("distance@position").
        "start": "a0", "length": length + "@a0", "stretch": "1", "shift": "1",
        "layering-index": "0", "tags": "", "envelope-active": "0", "default-fade-in": "1",
        "default-fade-out": "1", "fade-in-active": "1", "fade-out-active": "1", "scale-amplitude": "1",
        "id": str(next_id), "type": "audio", "channels": "2",
    }
    for channel, source_id in enumerate(source_ids):
        region[f"source-{channel}"] = source_id
        region[f"master-source-{channel}"] = source_id
    next_id += 1

    track = next(r for r in root.find("Routes") if r.get("name") == "Verb")
    playlist = next(p for p in root.find("Playlists") if p.get("id") == track.get("audio-playlist"))
    ET.SubElement(playlist, "Region", region)

    locations = root.find("Locations")
    ET.SubElement(locations, "Location", {
        "id": str(next_id), "name": "session", "start": "a0", "end": length, "flags": "IsSessionRange",
        "locked": "0", "timestamp": str(int(time.time())), "cue": "0"})
    tree.write(session_file, encoding="UTF-8", xml_declaration=True)


# The framework's own base-64 flavour, in which the LV2 wrapper stores the state blob: "size.chars",
# six bits a character, least significant first.
JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64_decode(text):
    size, _, chars = text.partition(".")
    value = 0
    for i, char in enumerate(chars):
        value |= JUCE_BASE64.index(char) << (6 * i)
    return value.to_bytes((len(chars) * 6 + 7) // 8, "little")[:int(size)]


def saved_plugin_state(session_dir, name, format_name, description):
    """The plug-in's parameter values (plain, by ID) in the state that the saved session will restore."""
    if format_name == "VST3":
        with open(os.path.join(session_dir, name + ".ardour")) as session:
            chunk = re.search(r"<chunk>([^<]*)</chunk>", session.read())
        blob = base64.b64decode(chunk.group(1)) if chunk else b""
    else:
        ports = lv2_port_values(os.path.join(session_dir, name + ".ardour"), description)
        if ports:
            return ports
        blob = b""
        for folder, _, files in os.walk(os.path.join(session_dir, "plugins")):
            if "state.ttl" in files:
                with open(os.path.join(folder, "state.ttl")) as ttl:
                    found = re.search(r':StateString> "([^"]*)"', ttl.read())
                if found:
                    blob = juce_base64_decode(found.group(1))
    start = blob.find(b"VC2!")
    if start < 0:
        return {}
    length = struct.unpack("<I", blob[start + 4:start + 8])[0]
    xml = blob[start + 8:start + 8 + length].rstrip(b"\0")
    return {p.get("id"): float(p.get("value")) for p in ET.fromstring(xml).iter("PARAM")}


def lv2_port_values(session_file, description):
    """The parameters' values Ardour saved for our LV2's control ports (by parameter ID), if it has ports."""
    root = ET.parse(session_file).getroot()
    for processor in root.iter("Processor"):
        if processor.get("unique-id") == LV2_URI:
            values = {}
            for port in processor.iter("Port"):
                parameter = description.by_symbol(port.get("symbol"))
                if parameter is not None:
                    values[parameter.id] = float(port.get("value"))
            return values
    return {}


def expected_state(description, settings, preset=None):
    """Every parameter's plain value by ID once the settings, then the named preset, are applied."""
    return {**description.defaults(), **settings, **(description.preset(preset) if preset is not None else {})}


def state_mismatches(saved, expected):
    return [f"{key} is {saved.get(key)}, not {value}" for key, value in expected.items()
            if key not in saved or not math.isclose(saved[key], f32(value), rel_tol=GAIN_TOLERANCE, abs_tol=1e-9)]


# The framework's VST3 client connects to an X display even without its editor, to ":0.0" when
# DISPLAY is unset, and the host dies with that display; so VST3 runs get a display of their own.
# The LV2 needs none, and runs with no DISPLAY at all.
VST3_DISPLAY = None


def start_display():
    """An Xvfb on a free display number, which it reports through a pipe once it is ready."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "640x480x24", "-nolisten", "tcp"],
                              pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    os.close(write_end)
    text = b""
    deadline = time.monotonic() + RUN_TIMEOUT_SECONDS
    while not text.endswith(b"\n") and time.monotonic() < deadline:
        ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
        chunk = os.read(read_end, 64) if ready else b""
        if not chunk:
            break
        text += chunk
    os.close(read_end)
    if not text.strip():
        server.kill()
        raise RuntimeError("the virtual display for the VST3 runs did not start")
    return server, ":" + text.decode().strip()


def host_environment(work, format_name, **extra):
    """Ardour's environment: the scratch HOME with its own configuration, cache and data folders,
    the display the format needs (none for the LV2), and the extra variables given."""
    home = os.path.join(work, "home")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               **extra)
    env.pop("DISPLAY", None)
    if format_name == "VST3":
        env["DISPLAY"] = VST3_DISPLAY
    return env


def render(work, format_name, case, settings, lv2_dir, vst3_bundle, wav_path, log, description, preset=None):
    """Renders the signal through the plug-in with the settings set through Ardour's controls and,
    if a preset is named, that factory preset applied by Ardour after them."""
    home = os.path.join(work, "home")
    env = host_environment(work, format_name, LV2_PATH=lv2_dir)

    # Both formats show the parameters to Ardour under their names (the LV2's port names).
    names = {parameter.id: parameter.name for parameter in description.parameters}
    if format_name == "VST3":
        plugin_type, plugin_id = "VST3", vst3_uid(home)
    else:
        plugin_type, plugin_id = "LV2", LV2_URI

    name = f"{format_name.lower()}_{case}"
    session_dir = os.path.join(work, name)
    script = os.path.join(work, name + ".lua")
    with open(script, "w") as out:
        out.write(lua_session_script(session_dir, name, plugin_type, plugin_id, settings, names, preset,
                                     description.presets))
    expected = expected_state(description, settings, preset)

    # A stuck or crashed run may leave the session half written (one retried export on the same
    # session once came out 16 samples early), so every attempt starts from a new session.
    for attempt in range(1, run_attempts() + 1):
        try:
            return render_once(session_dir, name, format_name, script, expected, description, env, wav_path,
                               work, log)
        except HostGlitch as glitch:
            with open(log, "a") as out:
                out.write(f"{name}: {glitch} (attempt {attempt} of {run_attempts()})\n")
            print(f"     {name}: {glitch}, attempt {attempt} of {run_attempts()}", flush=True)
    raise RuntimeError(f"no clean render in {run_attempts()} attempts")


def render_once(session_dir, name, format_name, script, expected, description, env, wav_path, work, log):
    shutil.rmtree(session_dir, ignore_errors=True)
    run([ARDOUR["lua"], script], env, log)

    # The render proves what the plug-in restored only if the session holds what was set.
    mismatches = state_mismatches(saved_plugin_state(session_dir, name, format_name, description), expected)
    if mismatches:
        raise HostGlitch(f"saved plug-in state wrong: {'; '.join(mismatches)}")

    return export_session(session_dir, name, env, wav_path, work, log)


def export_session(session_dir, name, env, wav_path, work, log):
    audio_dir = os.path.join(session_dir, "interchange", name, "audiofiles")
    os.makedirs(audio_dir, exist_ok=True)
    shutil.copy(wav_path, os.path.join(audio_dir, "signal.wav"))
    add_region(os.path.join(session_dir, name + ".ardour"), "signal.wav")

    output = os.path.join(work, name + ".wav")
    if os.path.exists(output):
        os.remove(output)
    run([ARDOUR["export"], "-b", "float", "-o", output, session_dir, name], env, log)
    rendered = read_float_wav(output)

    # Ardour's export now and then places the whole render a few samples early (16 when seen),
    # more often on a loaded machine. The plug-in has no latency and cannot answer before it is
    # spoken to, so sound before the input's first sample is the host's slip: set up again.
    early = [c for c, samples in enumerate(rendered) if any(x != 0.0 for x in samples[:IMPULSE_AT])]
    if early:
        raise HostGlitch(f"the export came out early (sound before the input in channel {early[0]})")
    return rendered


def render_old_session(work, fixture, lv2_dir, wav_path, log):
    """Opens the fixture (saved with the framework's LV2 client) with today's LV2 and renders it."""
    env = host_environment(work, "LV2", LV2_PATH=lv2_dir)
    session_dir = os.path.join(work, OLD_SESSION_NAME)
    for attempt in range(1, run_attempts() + 1):
        shutil.rmtree(session_dir, ignore_errors=True)
        shutil.copytree(fixture, session_dir)
        # Only files are kept in the repository; Ardour wants a session's empty folders too.
        for folder in ("peaks", "dead", "externals", "export", "analysis",
                       os.path.join("interchange", OLD_SESSION_NAME, "midifiles")):
            os.makedirs(os.path.join(session_dir, folder), exist_ok=True)
        try:
            return export_session(session_dir, OLD_SESSION_NAME, env, wav_path, work, log)
        except HostGlitch as glitch:
            print(f"     old session: {glitch}, attempt {attempt} of {run_attempts()}", flush=True)
    raise RuntimeError(f"no clean render in {run_attempts()} attempts")


def vst3_uid(home):
    cache_dir = os.path.join(home, ".cache", f"ardour{ARDOUR['major']}", "vst")
    for entry in os.listdir(cache_dir):
        info = ET.parse(os.path.join(cache_dir, entry)).getroot().find("VST3Info")
        if info is not None and info.get("name") == PLUGIN_NAME:
            return info.get("uid")
    raise RuntimeError("the VST3 scanner did not list the plug-in")


def scan_vst3(work, vst3_bundle, log):
    """Ardour's Lua sessions read only the VST3 cache, so the bundle is scanned first."""
    home = os.path.join(work, "home")
    env = host_environment(work, "VST3", LD_LIBRARY_PATH=ardour_library_dir())
    # Sessions search the usual VST3 folders and key their cache by the path they find, so the
    # bundle is linked into this HOME's folder and scanned under that path.
    os.makedirs(os.path.join(home, ".vst3"), exist_ok=True)
    link = os.path.join(home, ".vst3", os.path.basename(vst3_bundle))
    if not os.path.lexists(link):
        os.symlink(vst3_bundle, link)
    for attempt in range(1, run_attempts() + 1):
        try:
            run([os.path.join(ardour_library_dir(), "ardour-vst3-scanner"), "-f", link], env, log)
            return
        except HostGlitch as glitch:
            print(f"     VST3 scan: {glitch}, attempt {attempt} of {run_attempts()}", flush=True)
    raise RuntimeError(f"the VST3 scanner failed {run_attempts()} times")


def window_energy(samples, start, length):
    return sum(x * x for x in samples[start:start + length])


def check_render(check, label, rendered, signal, state):
    """What every render must show, whatever the host: the state is every parameter's plain value."""
    left_in, right_in = signal
    check.expect(len(rendered) == 2, f"{label}: stereo render")
    check.expect(all(len(ch) >= LENGTH for ch in rendered), f"{label}: render covers the signal")
    check.expect(all(math.isfinite(x) for ch in rendered for x in ch), f"{label}: every sample finite")
    out_l, out_r = rendered[0][:LENGTH], rendered[1][:LENGTH]
    mix = state["mix"]

    if mix == 0.0:
        check.expect(out_l == left_in and out_r == right_in, f"{label}: mix 0 returns the input bit for bit")
        return

    # The host hands the plug-in a normalised value, which the plug-in snaps to its 0.01 step in
    # 32-bit float arithmetic: the dry gain is 1 - mix to within float rounding, not to the bit.
    dry_gain = 1.0 - mix
    check.expect(all(x == 0.0 for ch in (out_l, out_r) for x in ch[:IMPULSE_AT]),
                 f"{label}: silence before the input stays silent")
    # The reverb's input is delayed by at least one sample, so the first output sample carries only
    # the dry share of the input.
    check.expect(math.isclose(out_l[IMPULSE_AT], IMPULSE_LEFT * dry_gain, rel_tol=GAIN_TOLERANCE, abs_tol=0.0)
                 and math.isclose(out_r[IMPULSE_AT], IMPULSE_RIGHT * dry_gain, rel_tol=GAIN_TOLERANCE, abs_tol=0.0),
                 f"{label}: first output sample is {dry_gain:.3g} x the input "
                 f"(got {out_l[IMPULSE_AT]:.9g}, {out_r[IMPULSE_AT]:.9g})")

    input_end = BURST_AT + BURST_LENGTH
    if state["freeze"] == 1.0:
        # Frozen from the start, the reverb never lets input in and holds an empty tail: only the
        # dry share of the input comes out, and nothing after it.
        dry_share = all(math.isclose(o, i * dry_gain, rel_tol=GAIN_TOLERANCE, abs_tol=0.0)
                        for ch_out, ch_in in ((out_l, left_in), (out_r, right_in)) for o, i in zip(ch_out, ch_in))
        check.expect(dry_share, f"{label}: frozen from the start, the output is the dry share alone")
        return

    window = SAMPLE_RATE // 4
    energies = [window_energy(out_l, s, window) + window_energy(out_r, s, window)
                for s in range(input_end, LENGTH - window + 1, window)]
    check.expect(energies[0] > 0.0, f"{label}: a tail follows the input")
    check.expect(all(b < a for a, b in zip(energies, energies[1:]) if a > 0.0),
                 f"{label}: the tail's energy falls window after window")
    check.expect(energies[-1] < energies[0], f"{label}: the tail decays "
                 f"({10 * math.log10(max(energies[-1], 1e-300) / energies[0]):.1f} dB over the render)")


def compare_renders(check, label, first, second):
    """Expects two renders to be identical over the signal's length, sample for sample."""
    first, second = ([ch[:LENGTH] for ch in render] for render in (first, second))
    differing = [(c, i) for c in range(2) for i in range(LENGTH) if first[c][i] != second[c][i]]
    detail = (f" (first difference: channel {differing[0][0]}, sample {differing[0][1]}, "
              f"{len(differing)} samples differ)" if differing else "")
    check.expect(not differing, f"{label} identical{detail}")


def ardour_library_dir():
    return f"/usr/lib/ardour{ARDOUR['major']}"


def run_attempts():
    return RUN_ATTEMPTS_ARDOUR_8 if ARDOUR["major"] >= 8 else RUN_ATTEMPTS


def main():
    if len(sys.argv) != 8:
        sys.exit(__doc__)
    lv2_dir, vst3_bundle, work, description_path, old_session = (os.path.abspath(a) for a in sys.argv[1:6])
    ARDOUR["lua"], ARDOUR["export"] = sys.argv[6:8]
    version = re.fullmatch(r"ardour(\d+)-lua", os.path.basename(ARDOUR["lua"]))
    if version is None:
        sys.exit(f"{ARDOUR['lua']}: not an Ardour Lua tool (ardourN-lua)")
    ARDOUR["major"] = int(version.group(1))
    description = load_description(description_path, PRESET_NAME)
    for tool in (ARDOUR["lua"], ARDOUR["export"]):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} not found: scripts/install-deps.sh installs Ardour")

    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    log = os.path.join(work, "ardour.log")
    signal = SIGNAL.channels()
    wav_path = os.path.join(work, "signal.wav")
    write_float_wav(wav_path, signal)
    global VST3_DISPLAY
    display_server, VST3_DISPLAY = start_display()
    try:
        return check_everything(lv2_dir, vst3_bundle, work, description, old_session, signal, wav_path, log)
    finally:
        display_server.kill()
        display_server.wait()


def check_everything(lv2_dir, vst3_bundle, work, description, old_session, signal, wav_path, log):
    scan_vst3(work, vst3_bundle, log)

    check = Checker()
    renders = {}

    def render_case(format_name, case, settings, preset=None):
        started = time.monotonic()
        label = f"{format_name} {case}"
        try:
            renders[(format_name, case)] = render(work, format_name, case, settings, lv2_dir, vst3_bundle,
                                                  wav_path, log, description, preset)
        except Exception as error:  # report every case, not just the first failure
            check.expect(False, f"{label}: rendered ({error})")
            return
        print(f"---- {label}: rendered in {time.monotonic() - started:.1f} s")
        check_render(check, label, renders[(format_name, case)], signal,
                     expected_state(description, settings, preset))

    for format_name in ("LV2", "VST3"):
        for case, settings in CASES.items():
            render_case(format_name, case, settings)

    for case in CASES:
        if ("LV2", case) in renders and ("VST3", case) in renders:
            compare_renders(check, f"{case}: LV2 and VST3 renders", renders[("LV2", case)], renders[("VST3", case)])

    # The preset applied by Ardour (which first has to list all of them) against its values set
    # directly; the saved state of each must hold the switch as set before the preset.
    render_case("LV2", "preset_applied", PRESET_SWITCHES, PRESET_NAME)
    render_case("LV2", "preset_set_directly", {**PRESET_SWITCHES, **description.preset(PRESET_NAME)})
    if ("LV2", "preset_applied") in renders and ("LV2", "preset_set_directly") in renders:
        compare_renders(check, f"{PRESET_NAME} applied as a preset and set directly: renders",
                        renders[("LV2", "preset_applied")], renders[("LV2", "preset_set_directly")])

    # The session saved before the parameters were ports: its values, rendered through the ports.
    try:
        started = time.monotonic()
        renders[("LV2", "old_session")] = render_old_session(work, old_session, lv2_dir, wav_path, log)
        print(f"---- LV2 old session: rendered in {time.monotonic() - started:.1f} s")
        check_render(check, "LV2 old session", renders[("LV2", "old_session")], signal,
                     expected_state(description, OLD_SESSION_SETTINGS))
    except Exception as error:
        check.expect(False, f"LV2 old session: rendered ({error})")
    render_case("LV2", "old_session_values_set", OLD_SESSION_SETTINGS)
    if ("LV2", "old_session") in renders and ("LV2", "old_session_values_set") in renders:
        compare_renders(check, "the old session and its values set through the ports: renders",
                        renders[("LV2", "old_session")], renders[("LV2", "old_session_values_set")])

    if ("LV2", "defaults") in renders and ("LV2", "wet_large") in renders:
        tail_at = LENGTH - SAMPLE_RATE // 4
        default_tail = window_energy(renders[("LV2", "defaults")][0], tail_at, SAMPLE_RATE // 4)
        large_tail = window_energy(renders[("LV2", "wet_large")][0], tail_at, SAMPLE_RATE // 4)
        check.expect(large_tail > default_tail, "the wet large room rings longer than the default room")

    print(f"{len(check.failures)} failed")
    return 1 if check.failures else 0


if __name__ == "__main__":
    sys.exit(main())
