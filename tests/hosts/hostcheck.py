"""What the Python host checks share: the plug-in's description as the build writes it, the WAV
files hosts and tools write, the test signals played through them, and the report of what was
expected.

The description (parameters in host order, factory presets) is the JSON that orvane-presets
writes from the plug-in's own table, so no check keeps a copy of those facts that could drift
from the plug-in. What a check compares it with is what a host shows or does.

The checks in this folder import it as they are; those in tests/jack and tests/windows put this
folder on their module path first.
"""

import collections
import decimal
import json
import os
import random
import signal
import struct
import subprocess
import sys
import time

LV2_URI = "https://vantorika.audio/plugins/orvanereverb"
PLUGIN_NAME = "OrvaneReverb"

SAMPLE_RATE = 48000

# ---------------------------------------------------------------------------------------------
# The plug-in's description

Parameter = collections.namedtuple("Parameter", "id name kind minimum maximum step skew default unit lv2_symbol")
PARAMETER_KINDS = ("continuous", "toggle")
PARAMETER_UNITS = ("ms", "")


class Description:
    """The plug-in's parameters in host order and its factory presets in menu order, each preset
    a name with its plain values by parameter ID. A description that is not whole stops the check
    at once: compared with half a description, a host would prove little."""

    def __init__(self, path):
        with open(path) as source:
            data = json.load(source)
        try:
            self.parameters = [Parameter(**{field: entry[field] for field in Parameter._fields})
                               for entry in data["parameters"]]
            self.presets = {entry["name"]: entry["values"] for entry in data["presets"]}
        except (KeyError, TypeError) as error:
            raise ValueError(f"{path}: not a description of the plug-in ({error!r})") from None
        self._by_id = {parameter.id: parameter for parameter in self.parameters}
        self._by_symbol = {parameter.lv2_symbol: parameter for parameter in self.parameters}
        problems = self._problems(len(data["presets"]))
        if problems:
            raise ValueError(f"{path}: " + "; ".join(problems))

    def _problems(self, preset_entries):
        problems = []
        if not self.parameters:
            problems.append("no parameters")
        if len(self._by_id) != len(self.parameters) or len(self._by_symbol) != len(self.parameters):
            problems.append("parameter IDs or LV2 symbols repeated")
        for parameter in self.parameters:
            if parameter.kind not in PARAMETER_KINDS or parameter.unit not in PARAMETER_UNITS:
                problems.append(f"{parameter.id}: kind {parameter.kind!r}, unit {parameter.unit!r}")
            if not parameter.minimum <= parameter.default <= parameter.maximum:
                problems.append(f"{parameter.id}: default {parameter.default} outside "
                                f"[{parameter.minimum}, {parameter.maximum}]")
        if not self.presets or len(self.presets) != preset_entries:
            problems.append("no presets, or preset names repeated")
        for name, values in self.presets.items():
            for parameter_id, value in values.items():
                parameter = self._by_id.get(parameter_id)
                if parameter is None or not parameter.minimum <= value <= parameter.maximum:
                    problems.append(f"preset {name!r}: {parameter_id} = {value} is no value of a parameter")
        return problems

    def parameter(self, parameter_id):
        return self._by_id[parameter_id]

    def by_symbol(self, symbol):
        """The parameter whose LV2 control port has this symbol, or None."""
        return self._by_symbol.get(symbol)

    def symbol(self, parameter_id):
        return self._by_id[parameter_id].lv2_symbol

    def defaults(self):
        """Every parameter's default plain value by ID, in host order."""
        return {parameter.id: parameter.default for parameter in self.parameters}

    def preset(self, name):
        """A factory preset's plain values by parameter ID; a name that is no preset's is an error."""
        if name not in self.presets:
            raise ValueError(f"no factory preset {name!r} (the presets are {', '.join(self.presets)})")
        return self.presets[name]


def load_description(path, *preset_names):
    """The description at path; the check stops there if it cannot be read or is not whole, or if
    it lacks a preset the check applies."""
    try:
        description = Description(path)
        for name in preset_names:
            description.preset(name)
    except (OSError, ValueError) as error:
        sys.exit(f"cannot use the plug-in's description: {error}")
    return description


# Significant digits that tell any two 32-bit floats apart.
FLOAT_DIGITS = 9


def f32(value):
    """Rounds a Python float to the nearest 32-bit float, as the plug-in's arithmetic does."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


def float_text(value):
    """The shortest decimal, without an exponent, that reads back as the same 32-bit float. The
    description holds the plug-in's float values as doubles (0.300000011920929 for 0.3); a host's
    command line gets them as a person would type them (0.3, 150)."""
    for digits in range(1, FLOAT_DIGITS + 1):
        text = f"{value:.{digits}g}"
        if f32(float(text)) == f32(value):
            break
    return format(decimal.Decimal(text), "f")


# ---------------------------------------------------------------------------------------------
# WAV files

WAVE_FORMAT_PCM = 1
WAVE_FORMAT_IEEE_FLOAT = 3
WAVE_FORMAT_EXTENSIBLE = 0xFFFE


class WavAudio(collections.namedtuple("WavAudio", "tag channels rate bits samples")):
    """A WAV file's format and its samples, interleaved."""

    def channel_samples(self):
        """The samples, one list per channel."""
        return [self.samples[channel::self.channels] for channel in range(self.channels)]


def read_wav(path):
    """A WAV's format and its samples, interleaved, as floats: float files exactly, integer PCM
    scaled to [-1, 1). The tag is the format's own, also inside an extensible format chunk."""
    with open(path, "rb") as source:
        data = source.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a WAV file")
    offset, fmt, samples = 12, None, None
    while offset + 8 <= len(data):
        chunk_id, size = data[offset:offset + 4], struct.unpack("<I", data[offset + 4:offset + 8])[0]
        chunk = data[offset + 8:offset + 8 + size]
        if chunk_id == b"fmt ":
            fmt = struct.unpack("<HHIIHH", chunk[:16])
            if fmt[0] == WAVE_FORMAT_EXTENSIBLE:
                fmt = (struct.unpack("<H", chunk[24:26])[0],) + fmt[1:]
        elif chunk_id == b"data":
            samples = chunk
        offset += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise ValueError(f"{path}: no format or no data chunk")
    tag, channels, rate, _, _, bits = fmt
    if tag == WAVE_FORMAT_IEEE_FLOAT and bits == 32:
        values = list(struct.unpack(f"<{len(samples) // 4}f", samples))
    elif tag == WAVE_FORMAT_PCM and bits in (16, 24, 32):
        width = bits // 8
        values = [int.from_bytes(samples[i:i + width], "little", signed=True) / (1 << (bits - 1))
                  for i in range(0, len(samples) - width + 1, width)]
    else:
        raise ValueError(f"{path}: format {tag}, {bits} bits")
    return WavAudio(tag, channels, rate, bits, values)


def read_float_wav(path, rate=SAMPLE_RATE):
    """A 32-bit float WAV at the given rate, one list of samples per channel. Any other format or
    rate is an error: a host that converted the render on its way out has changed its samples."""
    audio = read_wav(path)
    if audio.rate != rate:
        raise ValueError(f"{path}: rendered at {audio.rate} Hz")
    if audio.tag != WAVE_FORMAT_IEEE_FLOAT:
        raise ValueError(f"{path}: expected 32-bit float samples, got format {audio.tag}, {audio.bits} bits")
    return audio.channel_samples()


def write_float_wav(path, channels, rate=SAMPLE_RATE):
    """Writes the channels' samples (lists of equal length) as a 32-bit float WAV, which the wave
    module cannot: it writes integer PCM only."""
    frames = len(channels[0])
    interleaved = [sample for frame in zip(*channels) for sample in frame]
    data = struct.pack(f"<{len(interleaved)}f", *interleaved)
    frame_bytes = 4 * len(channels)
    fmt = struct.pack("<HHIIHH", WAVE_FORMAT_IEEE_FLOAT, len(channels), rate, rate * frame_bytes, frame_bytes, 32)
    body = (b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"fact" + struct.pack("<I", 4)
            + struct.pack("<I", frames) + b"data" + struct.pack("<I", len(data)) + data)
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", len(body)) + body)


# ---------------------------------------------------------------------------------------------
# Test signals

IMPULSE_LEFT, IMPULSE_RIGHT = 0.5, -0.25
BURST_PEAK = 0.25


class TestSignal(collections.namedtuple("TestSignal", "length impulse_at burst_at burst_length seed")):
    """A stereo signal at SAMPLE_RATE: silence, a one-sample impulse of a different value on each
    side, silence, a burst of noise (different on each side, of values a 32-bit float holds
    exactly, so a float WAV carries it unchanged), and silence to the end. A fixed seed makes the
    same noise every run."""

    def channels(self):
        rng = random.Random(self.seed)
        left, right = [0.0] * self.length, [0.0] * self.length
        left[self.impulse_at], right[self.impulse_at] = IMPULSE_LEFT, IMPULSE_RIGHT
        for i in range(self.burst_at, self.burst_at + self.burst_length):
            left[i] = f32(rng.uniform(-BURST_PEAK, BURST_PEAK))
            right[i] = f32(rng.uniform(-BURST_PEAK, BURST_PEAK))
        return [left, right]


# Three seconds, for the checks that follow the reverb's tail: a tenth of a second of silence
# first keeps a host's short region fades on zeros, and the default room's tail dies away before
# the end.
TAIL_SIGNAL = TestSignal(length=3 * SAMPLE_RATE, impulse_at=SAMPLE_RATE // 10,
                         burst_at=SAMPLE_RATE // 10 + SAMPLE_RATE // 5, burst_length=SAMPLE_RATE // 10, seed=1234)

# One second, for hosts that each render it a few times: it keeps their runs short.
SHORT_SIGNAL = TestSignal(length=SAMPLE_RATE, impulse_at=SAMPLE_RATE // 20, burst_at=SAMPLE_RATE // 5,
                          burst_length=SAMPLE_RATE // 10, seed=20261213)


# ---------------------------------------------------------------------------------------------
# Reporting

class Checker:
    """Prints every expectation as it is checked, met ("ok") or not ("FAIL"), and keeps those not
    met, so that a check reports all its failures rather than the first."""

    def __init__(self):
        self.failures = []

    def expect(self, condition, message):
        print(("ok   " if condition else "FAIL ") + message, flush=True)
        if not condition:
            self.failures.append(message)
        return bool(condition)


class Processes:
    """Every process a check starts, each in a process group of its own, so that whatever happens
    all of them (a host's helper processes included) are ended and waited for. With a log, each
    command line goes into it, and so does the process's output unless the caller routes it."""

    def __init__(self, log=None):
        self.log = log
        self.started = []

    def start(self, command, **options):
        if self.log is not None:
            self.log.write("$ " + " ".join(command) + "\n")
            self.log.flush()
            options.setdefault("stdin", subprocess.DEVNULL)
            options.setdefault("stdout", self.log)
            options.setdefault("stderr", self.log)
        process = subprocess.Popen(command, start_new_session=True, **options)
        self.started.append(process)
        return process

    def end(self, process, grace=0):
        """Gives the process up to grace seconds to end by itself, then ends its whole group (asked
        to terminate, then killed) and waits until none of the group is left."""
        try:
            process.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            pass
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(process.pid, sig)
            except ProcessLookupError:
                break
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass
        process.wait()
        # Members that outlived the process are no children of ours: wait for their group to go.
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            try:
                os.killpg(process.pid, 0)
            except ProcessLookupError:
                break
            time.sleep(0.05)

    def end_all(self):
        for process in reversed(self.started):
            self.end(process)


# ---------------------------------------------------------------------------------------------
# Being stopped

STOP_SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)


class HostCheckStopped(Exception):
    """The check was stopped from outside (CTest's timeout, Ctrl+C)."""


def _raise_stopped(signum, _frame):
    raise HostCheckStopped(f"stopped by signal {signum}")


def raise_on_stop_signals():
    """From here on a stop signal raises HostCheckStopped, so that the check's clean-up still ends
    what it started."""
    for signum in STOP_SIGNALS:
        signal.signal(signum, _raise_stopped)


def ignore_stop_signals():
    """For the clean-up: a second stop signal must not cut it short."""
    for signum in STOP_SIGNALS:
        signal.signal(signum, signal.SIG_IGN)
