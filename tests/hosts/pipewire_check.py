#!/usr/bin/env python3
"""Runs the built LV2 as a PipeWire filter-chain effect on a private PipeWire server and compares
what comes out with the plug-in's processor driven directly (orvane-render) on the same input.

The server is started from fixtures/pipewire/filter-chain.conf: its own name and runtime folder,
48 kHz, a fixed quantum, a dummy driver for a clock, no session manager and no D-Bus. So nothing
links or configures ports by itself: the check gives each node (the filter's two, pw-cat's and
pw-record's) a stereo port configuration and links them with pw-link. pw-cat may start before its
links exist, so the file it plays begins with a second of silence and the recording is compared
from its first non-zero sample on.

Two passes: the first with the controls the configuration sets, compared bit for bit with
orvane-render; then mix is set to 0 live, through the filter's Props, and the second pass must
give the input back exactly, as mix 0 does.

On a busy machine PipeWire's clients now and then miss a cycle, and the recording then lacks a
whole quantum: every sample it holds is right, some a quantum late. Such a run is tried again on a
new server (three runs at most); any other difference fails at once.

Usage: pipewire_check.py <folder holding OrvaneReverb.lv2> <orvane-render> <scratch dir> <description>
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import time

from hostcheck import (SHORT_SIGNAL, Checker, HostCheckStopped, Processes, float_text, ignore_stop_signals,
                       load_description, raise_on_stop_signals, read_float_wav, write_float_wav)

FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "pipewire", "filter-chain.conf")

# Samples are dropped at small quanta (PipeWire's scheduling, not the plug-in: our render gives the
# same bytes at any block size). A large fixed one (170 ms) leaves its clients time on a busy machine.
QUANTUM = 8192
LEAD_IN_SECONDS = 1
SIGNAL = SHORT_SIGNAL

# Every knob away from its default and the fold on, by parameter ID (the LV2 symbols are the same).
SETTINGS = {"pre_delay": 25.0, "room_size": 0.7, "damping": 0.3, "width": 0.6, "mix": 0.5, "mono": 1.0}

FILTER_INPUT, FILTER_OUTPUT = "orvane.filter.input", "orvane.filter.output"
PLAYER, RECORDER = "orvane.player", "orvane.recorder"
WAIT_SECONDS = 20
RUN_ATTEMPTS = 3
MAX_LOST_QUANTA = 4


class Server:
    """The private server and the clients the check starts on it."""

    def __init__(self, processes, work, lv2_dir, log, attempt):
        self.processes, self.work, self.log = processes, work, log
        runtime = os.path.join(work, "runtime")
        os.makedirs(runtime, exist_ok=True)
        # A name of its own for every server, so that no socket left behind can be taken for it.
        self.name = f"orvane-check-{os.getpid()}-{attempt}"
        self.env = dict(os.environ, HOME=os.path.join(work, "home"), XDG_RUNTIME_DIR=runtime,
                        PIPEWIRE_RUNTIME_DIR=runtime, PIPEWIRE_REMOTE=self.name, LV2_PATH=lv2_dir,
                        XDG_CONFIG_HOME=os.path.join(work, "home", ".config"))
        for name in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "PULSE_SERVER", "JACK_DEFAULT_SERVER"):
            self.env.pop(name, None)
        self.socket = os.path.join(runtime, self.name)

    def start(self, controls):
        with open(FIXTURE) as template:
            text = template.read()
        for key, value in (("@CORE_NAME@", self.name), ("@QUANTUM@", str(QUANTUM)), ("@CONTROLS@", controls)):
            text = text.replace(key, value)
        conf = os.path.join(self.work, "filter-chain.conf")
        with open(conf, "w") as out:
            out.write(text)
        self.daemon = self.processes.start(["pipewire", "-c", conf], env=self.env)
        self.wait_for(lambda: os.path.exists(self.socket), "the server's socket")
        self.wait_for(lambda: self.node(FILTER_INPUT) and self.node(FILTER_OUTPUT), "the filter's nodes")

    def wait_for(self, condition, what):
        deadline = time.monotonic() + WAIT_SECONDS
        while not condition():
            if self.daemon.poll() is not None:
                raise RuntimeError(f"pipewire exited with {self.daemon.returncode} before {what} appeared")
            if time.monotonic() > deadline:
                raise RuntimeError(f"no {what} after {WAIT_SECONDS} s")
            time.sleep(0.05)

    def tool(self, *command):
        self.log.write("$ " + " ".join(command) + "\n")
        self.log.flush()
        result = subprocess.run(command, env=self.env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=WAIT_SECONDS, start_new_session=True)
        self.log.write(result.stdout[-2000:] + result.stderr[-2000:])
        if result.returncode != 0:
            raise RuntimeError(f"{' '.join(command[:2])} exited with {result.returncode}: {result.stderr.strip()[-300:]}")
        return result.stdout

    def objects(self):
        return json.loads(self.tool("pw-dump") or "[]")

    def node(self, name):
        """The ID of the node with this name, or None."""
        for item in self.objects():
            props = item.get("info", {}).get("props", {})
            if item.get("type", "").endswith(":Node") and props.get("node.name") == name:
                return item["id"]
        return None

    def ports(self, name, direction):
        """The node's audio port names (node:port) in one direction, in channel order."""
        node = self.node(name)
        found = []
        for item in self.objects():
            props = item.get("info", {}).get("props", {})
            if (item.get("type", "").endswith(":Port") and props.get("node.id") == node
                    and item["info"].get("direction") == direction and props.get("port.monitor") is not True):
                found.append((props.get("port.id", 0), f"{name}:{props['port.name']}"))
        return [port for _, port in sorted(found)]

    def configure_ports(self, name, direction):
        """A stereo float port configuration for the node, which no session manager gives it here."""
        node = self.node(name)
        config = {"direction": direction.capitalize(), "mode": "dsp",
                  "format": {"mediaType": "audio", "mediaSubtype": "raw", "format": "F32P", "rate": 48000,
                             "channels": 2, "position": ["FL", "FR"]}}
        self.tool("pw-cli", "set-param", str(node), "PortConfig", json.dumps(config))
        self.wait_for(lambda: len(self.ports(name, direction)) == 2, f"two {direction} ports on {name}")

    def link(self, source, destination):
        for out_port, in_port in zip(self.ports(source, "output"), self.ports(destination, "input")):
            self.tool("pw-link", out_port, in_port)

    def client(self, name, command):
        process = self.processes.start(command + ["--target", "0", "-P", "{ node.name = " + name + " }"],
                                       env=self.env)
        self.wait_for(lambda: self.node(name) is not None, f"node {name}")
        return process

    def set_control(self, symbol, value):
        self.tool("pw-cli", "set-param", str(self.node(FILTER_INPUT)), "Props",
                  json.dumps({"params": [f"reverb:{symbol}", value]}))

    def play_through_filter(self, played, recorded):
        """Plays the file through the filter into a recording, which ends when the file has passed."""
        recorder = self.client(RECORDER, ["pw-record", "--rate", "48000", "--channels", "2", "--format", "f32",
                                          recorded])
        self.configure_ports(RECORDER, "input")
        self.link(FILTER_OUTPUT, RECORDER)
        player = self.client(PLAYER, ["pw-play", played])
        self.configure_ports(PLAYER, "output")
        self.link(PLAYER, FILTER_INPUT)
        player.wait(timeout=WAIT_SECONDS + LEAD_IN_SECONDS + SIGNAL.length / 48000)
        # The last quanta are still on their way through the filter when the player ends.
        time.sleep(4 * QUANTUM / 48000)
        os.killpg(recorder.pid, signal.SIGINT)
        recorder.wait(timeout=WAIT_SECONDS)
        self.processes.end(player)
        self.processes.end(recorder)


def from_first_sound(channels):
    """The channels from the first frame in which either is non-zero."""
    start = min((next((i for i, sample in enumerate(channel) if sample != 0.0), len(channel)) for channel in channels))
    return [channel[start:] for channel in channels]


def lost_quanta(got, expected):
    """The number of whole quanta missing from the recording, when that alone explains where it
    differs from what was expected (each sample it holds is right, a quantum or more late); None
    when something else differs. A client that misses its cycle on a busy machine loses its quantum."""
    offset, index, length = 0, 0, len(expected[0])
    while index + offset < length and index < len(got[0]):
        if all(g[index] == e[index + offset] for g, e in zip(got, expected)):
            index += 1
        elif offset < MAX_LOST_QUANTA * QUANTUM:
            offset += QUANTUM
        else:
            return None
    return offset // QUANTUM


def compare(got, expected):
    """What the recording shows against what was expected, both from their first sound: the
    frames compared, the largest difference, and the quanta lost by the host (None if the
    difference is not that)."""
    got, expected = from_first_sound(got), from_first_sound(expected)
    length = len(expected[0])
    largest = max((abs(a - b) for g, e in zip(got, expected) for a, b in zip(g[:length], e)), default=0.0)
    if len(got[0]) < length:
        largest = float("inf")
    return length, largest, (lost_quanta(got, expected) if largest else 0)


def run_passes(processes, log, lv2_dir, work, description, played, attempt):
    """A server started afresh, the two passes through it; the recordings' paths."""
    server = Server(processes, work, lv2_dir, log, attempt)
    controls = " ".join(f'"{description.symbol(key)}" = {float_text(value)}' for key, value in SETTINGS.items())
    server.start(controls)
    try:
        server.configure_ports(FILTER_INPUT, "input")
        server.configure_ports(FILTER_OUTPUT, "output")
        first = os.path.join(work, f"first-pass-{attempt}.wav")
        server.play_through_filter(played, first)
        server.set_control(description.symbol("mix"), 0.0)
        second = os.path.join(work, f"second-pass-{attempt}.wav")
        server.play_through_filter(played, second)
    finally:
        processes.end_all()
    return first, second


def check_everything(check, processes, log, lv2_dir, renderer, work, description):
    rate = 48000
    played = os.path.join(work, "played.wav")
    signal_channels = SIGNAL.channels()
    write_float_wav(played, [[0.0] * (LEAD_IN_SECONDS * rate) + channel for channel in signal_channels])
    signal_path = os.path.join(work, "signal.wav")
    write_float_wav(signal_path, signal_channels)
    reference_path = os.path.join(work, "reference.wav")
    options = [item for key, value in SETTINGS.items() for item in (f"--{key}", float_text(value))]
    subprocess.run([renderer, signal_path, reference_path, "--tail", "0", "--force", *options], check=True,
                   stdin=subprocess.DEVNULL, stdout=log, stderr=log, timeout=120)
    reference = read_float_wav(reference_path)

    # A quantum lost by a client is the host's doing, and shows as exact samples arriving a whole
    # quantum late: such a run is tried again on a new server. Any other difference fails at once.
    for attempt in range(1, RUN_ATTEMPTS + 1):
        first, second = run_passes(processes, log, lv2_dir, work, description, played, attempt)
        results = [compare(read_float_wav(first), reference), compare(read_float_wav(second), signal_channels)]
        lost = [result[2] for result in results]
        if all(count == 0 for count in lost) or None in lost or attempt == RUN_ATTEMPTS:
            break
        print(f"     attempt {attempt}: PipeWire lost {sum(lost)} quanta on the way (a busy machine); "
              "trying again", flush=True)

    labels = (f"filter-chain at quantum {QUANTUM}, every knob set: equals orvane-render",
              "mix set to 0 live through Props: gives the input back")
    for label, (length, largest, lost_count) in zip(labels, results):
        check.expect(largest == 0.0, f"{label} bit for bit over {length} frames from the first sound "
                                     f"(largest difference {largest:.3g}"
                                     + (f"; {lost_count} quanta lost by PipeWire" if lost_count else "") + ")")


def main():
    arguments = [os.path.abspath(argument) for argument in sys.argv[1:]]
    if len(arguments) != 4:
        sys.exit(__doc__)
    lv2_dir, renderer, work, description_path = arguments
    description = load_description(description_path)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    log_path = os.path.join(work, "pipewire.log")
    started = time.monotonic()
    check = Checker()
    raise_on_stop_signals()
    with open(log_path, "w") as log:
        processes = Processes(log)
        try:
            for tool in ("pipewire", "pw-cli", "pw-dump", "pw-link", "pw-play", "pw-record"):
                if shutil.which(tool) is None:
                    raise RuntimeError(f"{tool} not found: install the Debian package pipewire-bin")
            check_everything(check, processes, log, lv2_dir, renderer, work, description)
        except (HostCheckStopped, RuntimeError, OSError, ValueError, subprocess.SubprocessError) as fault:
            check.expect(False, f"cannot run the check: {fault}")
        finally:
            ignore_stop_signals()
            processes.end_all()
    print(f"{len(check.failures)} failed in {time.monotonic() - started:.0f} s (the programs' output: {log_path})")
    return 1 if check.failures else 0


if __name__ == "__main__":
    sys.exit(main())
