#!/usr/bin/env python3
"""Loads the built LV2 in Audacity, headless, applies it through Audacity's scripting pipe and
compares what Audacity renders with the processor driven directly (orvane-render).

Audacity runs on a virtual X display of its own, with a scratch HOME and its mod-script-pipe
module enabled in that HOME's configuration. It is started twice: the first start registers the
new plug-in (Audacity checks new plug-ins in a second process of its own, which opens the script
pipes too, so that start cannot be driven), the second is driven through the pipe.

Checked: the plug-in is registered and enabled (not found incompatible); Audacity's command list
holds the effect, and Audacity's parameters of it are the input control ports, by name, with their
defaults; the effect applied at its defaults, with two parameters set (through a user preset:
Audacity 3.2 ignores the parameters given with an LV2 effect's command) and with a factory preset
renders the test signal exactly as orvane-render does with the same settings; Audacity quits
cleanly.

Usage: audacity_check.py <folder holding OrvaneReverb.lv2> <orvane-render> <scratch dir> <description>

The description is the JSON of the plug-in's parameters and factory presets that the build writes:
Audacity's parameters of the effect must be its parameters, by name, with its defaults. The
scratch dir is recreated on every run and kept afterwards, with Audacity's log, for a look at a
failure.
"""

import base64
import errno
import glob
import json
import math
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import time

from hostcheck import (LV2_URI, TAIL_SIGNAL, Checker, Processes, load_description, read_float_wav,
                       write_float_wav)

# Relative difference allowed between a default Audacity reads from the bundle and the parameter's
# default: the Turtle holds the value the plug-in's float parameter gives, to a float's precision.
DEFAULT_TOLERANCE = 1e-6

# Two continuous parameters changed, every switch left as it is.
SETTINGS = {"mix": 0.5, "room_size": 0.7}
USER_PRESET = "check"
PRESET_NAME = "Hall"

# What Audacity applies (label, file name) and orvane-render's options for the same.
CASES = [("defaults", "defaults", []),
         ("parameters set", "parameters", [f"--{parameter_id}={value}" for parameter_id, value in SETTINGS.items()]),
         (f"factory preset {PRESET_NAME}", "preset", ["--preset", PRESET_NAME])]

# Folders Audacity adds to LV2_PATH itself ($HOME/.lv2 is the scratch HOME's): another copy of the
# plug-in in one of them could be the one Audacity loads.
AUDACITY_LV2_FOLDERS = ["/usr/local/lib64/lv2", "/usr/lib64/lv2", "/usr/local/lib/lv2", "/usr/lib/lv2"]

# What the check runs besides Python and the renderer, and the Debian package of each.
REQUIRED_TOOLS = [("audacity", "audacity"), ("Xvfb", "xvfb"), ("unshare", "util-linux"), ("dpkg-query", "dpkg")]

START_TIMEOUT_SECONDS = 30
COMMAND_TIMEOUT_SECONDS = 20
QUIT_TIMEOUT_SECONDS = 10
FIRST_DISPLAY = 99


# A reply ends with the command's status line and an empty line.
REPLY_END = re.compile(rb"BatchCommand finished: ([^\n]*)\n\n")


class CommandFailed(Exception):
    """Audacity answered a scripting command with a failure."""


class SetupFault(Exception):
    """Audacity, its virtual display or the reference renders could not be set up, or Audacity
    stopped answering: the checks cannot go on."""


def start_display(processes, log):
    """A virtual X server on the first free display number from FIRST_DISPLAY on. Xvfb writes the
    display number to the given pipe once it accepts clients."""
    for number in range(FIRST_DISPLAY, FIRST_DISPLAY + 100):
        if os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}"):
            continue
        ready_read, ready_write = os.pipe()
        xvfb = processes.start(["Xvfb", f":{number}", "-displayfd", str(ready_write), "-nolisten", "tcp",
                                "-screen", "0", "1280x1024x24"],
                               pass_fds=(ready_write,), stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        os.close(ready_write)
        with os.fdopen(ready_read) as ready:
            readable, _, _ = select.select([ready], [], [], START_TIMEOUT_SECONDS)
            answer = ready.readline().strip() if readable else ""
        if answer == str(number):
            return f":{number}"
        # Taken by another server started since the look, or Xvfb failed: try the next one.
        processes.end(xvfb, grace=0)
    raise SetupFault("no free X display number for Xvfb")


def installed_audacity():
    """Audacity's version (major, minor, micro) and its mod-script-pipe module's path."""
    binary = shutil.which("audacity")
    if binary is None:
        raise SetupFault("audacity not found: install the Debian package audacity")
    version = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "audacity"],
                             capture_output=True, text=True).stdout
    found = re.match(r"(?:\d+:)?(\d+)\.(\d+)\.(\d+)", version)
    if found is None:
        raise SetupFault(f"cannot tell the installed Audacity's version (dpkg says {version!r})")
    prefix = os.path.dirname(os.path.dirname(os.path.realpath(binary)))
    modules = glob.glob(os.path.join(prefix, "lib*", "audacity", "modules", "mod-script-pipe.so"))
    modules += glob.glob(os.path.join(prefix, "lib", "*", "audacity", "modules", "mod-script-pipe.so"))
    if not modules:
        raise SetupFault(f"Audacity's mod-script-pipe module is not installed under {prefix}")
    return found.groups(), modules[0]


def write_config(home, temp_dir, version, module):
    """Audacity's settings: the scripting module enabled (Audacity loads a module only when its
    path and modification time match what was enabled), no welcome dialog (it also appears when
    the settings hold no version), projects' temporary files in the scratch dir, and WAV export
    as 32-bit float."""
    major, minor, micro = version
    modified = time.strftime("%Y-%m-%dT%H:%M:%S", time.localtime(os.path.getmtime(module)))
    config_dir = os.path.join(home, ".config", "audacity")
    os.makedirs(config_dir, exist_ok=True)
    sf_format_wav, sf_format_float = 0x10000, 6
    with open(os.path.join(config_dir, "audacity.cfg"), "w") as config:
        config.write(f"""[Version]
Major={major}
Minor={minor}
Micro={micro}
[GUI]
ShowSplashScreen=0
[Directories]
TempDir={temp_dir}
[Module]
mod-script-pipe=1
[ModulePath]
mod-script-pipe={module}
[ModuleDateTime]
mod-script-pipe={modified}
[SamplingRate]
DefaultProjectSampleRate=48000
[FileFormats/ExportFormat_SF1_Type]
WAV_{sf_format_wav:x}={sf_format_float}
""")


def script_pipe_user():
    """The command prefix that runs Audacity under a user ID of its own, and that ID. Audacity's
    script pipes have fixed names in /tmp, one pair per user ID, so another Audacity of the same
    user would take them, or an earlier run's stale pipes block them. A user namespace mapping
    this user to an ID made from this process's ID keeps them apart; where user namespaces are not
    allowed, Audacity runs as this user."""
    uid = 100000 + os.getpid()
    command = ["unshare", "--user", f"--map-user={uid}", f"--map-group={uid}"]
    if subprocess.run([*command, "true"], capture_output=True).returncode == 0:
        return command, uid
    print("note: no user namespace for Audacity: it uses this user's script pipes", flush=True)
    return [], os.getuid()


class Audacity:
    """Audacity under a scratch HOME, seeing only the given LV2 folder (and the system's LV2
    folders, which Audacity always adds), started as often as needed."""

    def __init__(self, processes, work, lv2_dir, display):
        self.processes = processes
        self.work = work
        self.version, self.module = installed_audacity()
        self.home = os.path.join(work, "home")
        # Nothing of the user's session either: no session bus, no accessibility bus, no runtime dir.
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        self.env = dict(os.environ, HOME=self.home, LV2_PATH=lv2_dir, DISPLAY=display,
                        XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                        XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
                        XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
                        XDG_RUNTIME_DIR=runtime, DBUS_SESSION_BUS_ADDRESS="disabled:", NO_AT_BRIDGE="1")
        self.env.pop("XAUTHORITY", None)
        self.user_command, uid = script_pipe_user()
        self.pipes = [f"/tmp/audacity_script_pipe.{way}.{uid}" for way in ("to", "from")]
        self.process = None
        self.reader = self.writer = None

    def start(self, log):
        """Starts Audacity with settings written afresh: a run that was ended leaves its project
        listed in them, which the next start would offer to recover."""
        write_config(self.home, os.path.join(self.work, "projects"), self.version, self.module)
        self.remove_pipes()
        self.process = self.processes.start([*self.user_command, "audacity"], env=self.env, cwd=self.work,
                                            stdin=subprocess.DEVNULL, stdout=log, stderr=log)

    def remove_pipes(self):
        """Audacity removes its pipes when the script closes them; a run that was ended leaves them."""
        for pipe in self.pipes:
            if os.path.exists(pipe):
                os.remove(pipe)

    def registry_entry(self, uri):
        """The plug-in's entry in Audacity's plug-in registry, or None if there is none yet."""
        path = os.path.join(self.home, ".config", "audacity", "pluginregistry.cfg")
        return next((values for _, values in config_groups(path) if values.get("Path") == uri), None)

    def wait_for_registration(self, uri):
        """The plug-in's registry entry once Audacity has checked it; None and the windows open
        (a dialog shows what Audacity found) if it did not register it in time."""
        deadline = time.monotonic() + START_TIMEOUT_SECONDS
        while time.monotonic() < deadline:
            entry = self.registry_entry(uri)
            if entry is not None:
                return entry, ""
            if self.process.poll() is not None:
                raise SetupFault(f"Audacity exited with {self.process.returncode} while registering plug-ins")
            time.sleep(0.2)
        return None, open_windows(self.env["DISPLAY"])

    def connect(self):
        """Opens the script pipes. Audacity opens its reading end first and then blocks until its
        writing end has a reader, so ours are opened without blocking, the reader first."""
        deadline = time.monotonic() + START_TIMEOUT_SECONDS
        self.reader = self.writer = None
        while self.writer is None:
            if self.process.poll() is not None:
                raise SetupFault(f"Audacity exited with {self.process.returncode} before opening its script pipe")
            if time.monotonic() > deadline:
                raise SetupFault(f"Audacity did not open its script pipe in {START_TIMEOUT_SECONDS} s")
            if self.reader is None and all(os.path.exists(p) for p in self.pipes):
                self.reader = os.open(self.pipes[1], os.O_RDONLY | os.O_NONBLOCK)
            if self.reader is not None:
                try:
                    self.writer = os.open(self.pipes[0], os.O_WRONLY | os.O_NONBLOCK)
                    break
                except OSError as error:
                    if error.errno != errno.ENXIO:  # no reader yet
                        raise
            time.sleep(0.1)
        self.pending = b""
        self.synchronise()

    def send(self, command):
        os.write(self.writer, command.encode() + b"\n")

    def receive(self, timeout):
        """The next reply: its lines, and the status of the line that ends it (OK or Failed),
        or None when none is complete within the timeout."""
        deadline = time.monotonic() + timeout
        while True:
            ended = REPLY_END.search(self.pending)
            if ended:
                text = self.pending[:ended.start()].decode(errors="replace")
                self.pending = self.pending[ended.end():]
                return text, ended.group(1).decode()
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            if self.process.poll() is not None:
                raise SetupFault(f"Audacity exited with {self.process.returncode} while a command ran")
            readable, _, _ = select.select([self.reader], [], [], min(left, 0.5))
            if readable:
                data = os.read(self.reader, 65536)
                if data:
                    self.pending += data
                else:
                    # No writer on Audacity's side yet: a FIFO then reads as ended.
                    time.sleep(0.05)

    def synchronise(self):
        """Waits until Audacity answers commands. The first command after the pipe opens can go
        unanswered for a while (or for good), and a late answer would be taken for the reply to a
        later command, so the replies are read up to one that names a marker sent after the
        probes."""
        for _ in range(5):
            self.send("Help: Command=Help")
            if self.receive(timeout=3) is not None:
                break
        else:
            raise SetupFault("Audacity does not answer on its script pipe")
        marker = f"pipe-synchronised-{os.getpid()}"
        self.send(f'Message: Text="{marker}"')
        deadline = time.monotonic() + COMMAND_TIMEOUT_SECONDS
        while time.monotonic() < deadline:
            reply = self.receive(timeout=deadline - time.monotonic())
            if reply is not None and marker in reply[0]:
                return
        raise SetupFault("Audacity's script pipe did not carry the marker command's reply")

    def command(self, command, timeout=COMMAND_TIMEOUT_SECONDS):
        """Runs one scripting command; returns its output, or raises CommandFailed."""
        self.send(command)
        reply = self.receive(timeout)
        if reply is None:
            raise SetupFault(f"Audacity did not answer {command!r} in {timeout} s{open_windows(self.env['DISPLAY'])}")
        text, status = reply
        if status != "OK":
            raise CommandFailed(f"{command}: {status}: {text.strip()}")
        return text

    def quit(self, signal_path):
        """Quits and returns Audacity's exit code. A project that was changed makes Audacity ask
        whether to save it, even once its tracks are removed, and saving an empty one asks too: so
        the project is given a track and saved to the scratch dir first."""
        self.command(f'Import2: Filename="{signal_path}"')
        self.command(f'SaveProject2: Filename="{os.path.join(self.work, "closing.aup3")}"')
        self.send("Exit:")
        self.close_pipes()
        try:
            return self.process.wait(timeout=QUIT_TIMEOUT_SECONDS)
        except subprocess.TimeoutExpired:
            raise SetupFault(f"Audacity did not quit in {QUIT_TIMEOUT_SECONDS} s{open_windows(self.env['DISPLAY'])}")

    def stop(self):
        """Ends this run of Audacity without asking, with every process it started."""
        self.close_pipes()
        self.processes.end(self.process, grace=0)
        self.remove_pipes()

    def close_pipes(self):
        for fd in (self.reader, self.writer):
            if fd is not None:
                os.close(fd)
        self.reader = self.writer = None


def open_windows(display):
    """The titles of the windows open on the display (a dialog Audacity waits on shows here)."""
    if shutil.which("xwininfo") is None:
        return ""
    tree = subprocess.run(["xwininfo", "-root", "-children", "-display", display],
                          capture_output=True, text=True, timeout=10).stdout
    titles = re.findall(r'^\s+0x[0-9a-f]+ "([^"]*)"', tree, re.M)
    return f" (windows open: {', '.join(repr(t) for t in titles if t != 'audacity')})" if titles else ""


def config_groups(path):
    """An Audacity settings file as (group, {key: value}) pairs in file order; none if there is no file.
    Audacity may replace the file while we look (it writes it anew while registering plug-ins), so
    a file that goes between the look and the open counts as not there yet."""
    groups = []
    try:
        with open(path) as config:
            for line in config:
                line = line.rstrip("\n")
                if line.startswith("[") and line.endswith("]"):
                    groups.append((line[1:-1], {}))
                elif groups and "=" in line:
                    key, _, value = line.partition("=")
                    groups[-1][1][key] = value
    except FileNotFoundError:
        return []
    return groups


def settings_groups(home):
    """Audacity's stored settings of every effect: {effect ID: {group: Parameters text}}."""
    stored = {}
    for group, values in config_groups(os.path.join(home, ".config", "audacity", "pluginsettings.cfg")):
        found = re.fullmatch(r"pluginsettings/base64\\:([^/]*)/private/(\w+)", group)
        if found and "Parameters" in values:
            effect = base64.b64decode(found.group(1).replace("\\", "")).decode(errors="replace")
            stored.setdefault(effect, {})[found.group(2)] = values["Parameters"]
    return stored


def parse_parameters(text):
    """Audacity's parameter text (Key="value" ...) as an ordered dict."""
    return {key: value for key, value in re.findall(r'(\S+?)="([^"]*)"', text)}


def normalised(name):
    """A parameter name as Audacity's scripting spells it."""
    return re.sub(r"[ /\\:=]", "_", name.strip())


def settings_id(entry):
    """The key of an effect's stored settings, made from its registry entry."""
    return f"Effect_{entry.get('EffectFamily', '')}_{entry.get('Vendor', '')}_{entry.get('Name', '')}"


def add_user_preset(home, entry, name, values):
    """Stores a user preset of the effect in Audacity's settings, as its preset dialog would.
    Audacity 3.2 ignores parameters given with an LV2 effect's command (the effect then runs with
    its current settings; its macros store no LV2 settings either), but applies a preset's, so
    the parameters are set through a preset. The name must need no escaping in the file."""
    encoded = base64.b64encode(settings_id(entry).encode()).decode()
    group = "pluginsettings/base64:" + encoded
    # The settings file escapes the characters of a group's name that are not alphanumeric or safe.
    escaped = re.sub(r"([^A-Za-z0-9@_/\-!.*%()])", r"\\\1", group)
    text = " ".join(f'{key}="{value}"' for key, value in values.items())
    with open(os.path.join(home, ".config", "audacity", "pluginsettings.cfg"), "a") as settings:
        settings.write(f"[{escaped}/private/UserPresets/{name}]\nParameters={text}\n")


def other_copies(lv2_dir):
    """Bundles of the plug-in in the folders Audacity searches besides LV2_PATH."""
    own = os.path.realpath(lv2_dir)
    copies = []
    for folder in AUDACITY_LV2_FOLDERS:
        for manifest in glob.glob(os.path.join(folder, "*", "manifest.ttl")):
            bundle = os.path.dirname(manifest)
            if os.path.realpath(os.path.dirname(bundle)) == own:
                continue
            with open(manifest, errors="replace") as text:
                if LV2_URI in text.read():
                    copies.append(bundle)
    return copies


def render_reference(renderer, signal_path, output, options, log):
    """The processor driven directly over the signal, to its end and no further."""
    command = [renderer, signal_path, output, "--tail", "0", *options]
    log.write("$ " + " ".join(command) + "\n")
    log.flush()
    result = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=log, stderr=log, timeout=60)
    if result.returncode != 0:
        raise SetupFault(f"{' '.join(command)} exited with {result.returncode}")
    return read_float_wav(output)


def compare(check, label, rendered, reference):
    """Expects Audacity's render to equal the reference to the bit, over the signal's length."""
    length = len(reference[0])
    shape = f"{len(rendered)} channels of {[len(c) for c in rendered]} samples"
    if len(rendered) != 2 or any(len(c) != length for c in rendered):
        check.expect(False, f"{label}: Audacity renders 2 channels of {length} samples (got {shape})")
        return
    first, largest, count = None, 0.0, 0
    for channel in range(2):
        for index, (got, want) in enumerate(zip(rendered[channel], reference[channel])):
            if got != want:
                count += 1
                largest = max(largest, abs(got - want))
                if first is None or index < first[1]:
                    first = (channel, index, got, want)
    detail = ""
    if first is not None:
        channel, index, got, want = first
        detail = (f" (first difference: channel {channel + 1}, sample {index}: {got!r}, not {want!r}; "
                  f"{count} samples differ, by at most {largest:.3g})")
    check.expect(count == 0, f"{label}: Audacity's render equals orvane-render's, sample for sample{detail}")


def register(check, audacity, log):
    """The first start: Audacity finds the new plug-in and checks it. Returns its registry entry."""
    audacity.start(log)
    try:
        entry, windows = audacity.wait_for_registration(LV2_URI)
    finally:
        audacity.stop()
    check.expect(entry is not None, "Audacity registers the plug-in"
                 + ("" if entry else f" (not in its plug-in registry after {START_TIMEOUT_SECONDS} s{windows})"))
    if entry is None:
        return None
    enabled = entry.get("Valid") == "1" and entry.get("Enabled") == "1" and entry.get("EffectFamily") == "LV2"
    check.expect(enabled, f"Audacity enables the plug-in as a valid LV2 effect (Valid={entry.get('Valid')}, "
                 f"Enabled={entry.get('Enabled')}, EffectFamily={entry.get('EffectFamily')})")
    return entry if enabled else None


def check_parameters(check, audacity, entry, listed, description):
    """Audacity's parameters of the effect: one per input control port (one per parameter of
    ours), named as the port, with the port's default. Audacity keys an LV2 effect's parameters by
    the ports' names, in scripts and in the macros users save, so these names are part of what a
    user relies on; it leaves output ports out. Returns whether the names are right."""
    expected = {normalised(parameter.name): parameter.default for parameter in description.parameters}
    keys = [p.get("key") for p in listed.get("params", [])]
    if keys:
        check.expect(sorted(keys) == sorted(expected), f"Audacity's command list gives the effect the "
                     f"parameters {sorted(expected)} (got {sorted(keys)})")
    else:
        # Audacity 3.2 lists no parameters of any LV2 effect there. Loading an effect (as the
        # command list does) stores its parameters with their defaults in its settings.
        print("note: Audacity's command list shows no parameters of LV2 effects; checking its stored defaults")
    stored = parse_parameters(settings_groups(audacity.home).get(settings_id(entry), {}).get("FactoryDefaults", ""))
    check.expect(sorted(stored) == sorted(expected),
                 f"Audacity's parameters of the effect are the input control ports by name (got {sorted(stored)})")
    wrong = [f"{key}={stored[key]}, not {value}" for key, value in expected.items()
             if key in stored and not math.isclose(float(stored[key]), value, rel_tol=DEFAULT_TOLERANCE, abs_tol=0.0)]
    check.expect(stored and not wrong,
                 "Audacity's parameters start at the ports' defaults" + (f" ({'; '.join(wrong)})" if wrong else ""))
    return sorted(stored) == sorted(expected)


def apply_and_export(check, audacity, label, effect, signal_path, output):
    """Applies the effect to the signal in a new track and exports it; the track is then removed."""
    try:
        audacity.command(f'Import2: Filename="{signal_path}"')
        audacity.command("SelectAll:")
        audacity.command(effect)
        audacity.command(f'Export2: Filename="{output}" NumChannels=2')
        audacity.command("SelectAll:")
        audacity.command("RemoveTracks:")
    except CommandFailed as failure:
        check.expect(False, f"{label}: Audacity applies the effect and exports the result ({failure})")
        return None
    return read_float_wav(output)


def drive(check, audacity, entry, description, signal_path, references, log):
    """The second start, driven through the script pipe."""
    settings = {normalised(parameter.name): SETTINGS.get(parameter.id, parameter.default)
                for parameter in description.parameters}
    add_user_preset(audacity.home, entry, USER_PRESET, settings)

    audacity.start(log)
    audacity.connect()
    commands = json.loads(audacity.command("GetInfo: Type=Commands Format=JSON"))
    listed = [c for c in commands if c.get("name") == entry.get("Name")]
    check.expect(len(listed) == 1, f"Audacity's command list holds the effect {entry.get('Name')!r}"
                 + (f" as {listed[0].get('id')}:" if len(listed) == 1 else f" once (found {len(listed)} times)"))
    if len(listed) != 1:
        return
    command_id = listed[0]["id"]
    names_right = check_parameters(check, audacity, entry, listed[0], description)

    # The defaults as Audacity read them from the bundle, the user preset, the factory preset.
    presets = ["<Factory Defaults>", f"User Preset:{USER_PRESET}", f"Factory Preset:{PRESET_NAME}"]
    for (label, name, _), preset, reference in zip(CASES, presets, references):
        if preset.startswith("User Preset:") and not names_right:
            # Audacity would stop at an error dialog: a preset has to name every parameter.
            check.expect(False, f"{label}: applied (not tried: the preset's parameter names are not Audacity's)")
            continue
        output = os.path.join(audacity.work, f"audacity-{name}.wav")
        rendered = apply_and_export(check, audacity, label, f'{command_id}: Use_Preset="{preset}"', signal_path, output)
        if rendered is not None:
            compare(check, label, rendered, reference)

    code = audacity.quit(signal_path)
    check.expect(code == 0, f"Audacity quits cleanly (exit code {code})")


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    lv2_dir, renderer, work, description_path = (os.path.abspath(a) for a in sys.argv[1:])
    description = load_description(description_path, PRESET_NAME)

    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    log_path = os.path.join(work, "audacity.log")
    started = time.monotonic()
    check = Checker()
    processes = Processes()
    audacity = None
    try:
        with open(log_path, "w") as log:
            for tool, package in REQUIRED_TOOLS:
                if shutil.which(tool) is None:
                    raise SetupFault(f"{tool} not found: install the Debian package {package}")
            copies = other_copies(lv2_dir)
            if copies:
                raise SetupFault(f"Audacity also searches {', '.join(copies)}, which holds the plug-in: "
                                 "it could load that copy instead of the one under test")
            signal_path = os.path.join(work, "signal.wav")
            write_float_wav(signal_path, TAIL_SIGNAL.channels())
            references = [render_reference(renderer, signal_path, os.path.join(work, f"reference-{name}.wav"),
                                           options, log) for _, name, options in CASES]
            display = start_display(processes, log)
            audacity = Audacity(processes, work, lv2_dir, display)
            entry = register(check, audacity, log)
            if entry is not None:
                drive(check, audacity, entry, description, signal_path, references, log)
    except (SetupFault, OSError) as fault:
        check.expect(False, f"cannot run the check: {fault}")
    finally:
        processes.end_all()
        if audacity is not None:
            audacity.remove_pipes()
    print(f"{len(check.failures)} failed in {time.monotonic() - started:.0f} s (Audacity's output: {log_path})")
    return 1 if check.failures else 0


if __name__ == "__main__":
    sys.exit(main())
