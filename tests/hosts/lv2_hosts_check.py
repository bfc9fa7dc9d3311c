#!/usr/bin/env python3
"""Renders a short signal through the built LV2 in one of Debian's headless LV2 hosts and compares
the result with the plug-in's processor driven directly (orvane-render) on the same input.

Every host is run with a scratch HOME and LV2_PATH naming only the bundle under test, with two
parameters set through the host (and a factory preset applied, where the host can), and without a
display: the plug-in side must need none.

Usage: lv2_hosts_check.py [--emulator PROGRAM] [--lv2apply PATH] HOST <folder holding OrvaneReverb.lv2>
                         <orvane-render> <scratch dir> <description>
HOST: lv2apply, lv2bench, ecasound, gstreamer, lv2file, lv2proc, ffmpeg, no-display

A cross-build (ARM64) runs its own lv2apply, named by --lv2apply, and its render tool, both under
the emulator that --emulator names, with its own LV2.

The description is the JSON of the plug-in's parameters and factory presets that the build writes:
the hosts are given the parameters by their LV2 symbols, and in port order where a host takes
every value.
"""

import os
import re
import shutil
import subprocess
import sys

from hostcheck import (LV2_URI, SAMPLE_RATE, SHORT_SIGNAL, WAVE_FORMAT_IEEE_FLOAT, Checker, float_text,
                       load_description, read_wav, write_float_wav)

SIGNAL = SHORT_SIGNAL  # one second keeps every host's run short
LENGTH = SIGNAL.length
RUN_TIMEOUT_SECONDS = 120

# Two parameters set through the host, away from their defaults; the rest stay at theirs.
SETTINGS = {"mix": 0.5, "room_size": 0.7}
PRESET = "Hall"

# The emulator every command runs under (none for this machine's own build) and the lv2apply to run.
EMULATOR = []
LV2APPLY = ["lv2apply"]


def read_channels(path, rate=SAMPLE_RATE):
    """Channels of a WAV at the given rate, with its format tag and sample size."""
    audio = read_wav(path)
    if audio.rate != rate:
        raise ValueError(f"{path}: {audio.rate} Hz")
    return audio.channel_samples(), (audio.tag, audio.bits)


class Run(Checker):
    def __init__(self, lv2_dir, render_tool, work, description):
        super().__init__()
        self.lv2_dir, self.render_tool, self.work, self.description = lv2_dir, render_tool, work, description
        home = os.path.join(work, "home")
        os.makedirs(home, exist_ok=True)
        self.env = dict(os.environ, HOME=home, LV2_PATH=lv2_dir, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_DATA_HOME=os.path.join(home, ".local"),
                        GST_REGISTRY=os.path.join(work, "gst-registry.bin"))
        self.env.pop("DISPLAY", None)
        self.input = os.path.join(work, "input.wav")
        write_float_wav(self.input, SIGNAL.channels())

    def run(self, command, name):
        command = EMULATOR + command
        log = os.path.join(self.work, name + ".log")
        with open(log, "w") as out:
            out.write("$ " + " ".join(command) + "\n")
            out.flush()
            result = subprocess.run(command, env=self.env, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=subprocess.STDOUT, timeout=RUN_TIMEOUT_SECONDS, cwd=self.work)
        with open(log) as text:
            output = text.read()
        if result.returncode != 0:
            sys.stdout.write(output[-3000:])
            raise RuntimeError(f"{command[0]} exited with {result.returncode}")
        return output

    def reference(self, name, options, source=None, rate=SAMPLE_RATE):
        path = os.path.join(self.work, name + "-reference.wav")
        self.run([self.render_tool, source or self.input, path, "--tail", "0", "--force", *options],
                 name + "-reference")
        return read_channels(path, rate)[0]

    def by_symbol(self, settings):
        """The settings (by parameter ID) as LV2 hosts take them: by the ports' symbols."""
        return {self.description.symbol(parameter_id): value for parameter_id, value in settings.items()}

    def compare(self, label, rendered_path, reference, offset=0, rate=SAMPLE_RATE):
        """Bit for bit for float output; within one step of the host's integer format otherwise."""
        rendered, (tag, bits) = read_channels(rendered_path, rate)
        tolerance = 0.0 if tag == WAVE_FORMAT_IEEE_FLOAT else 1.0 / (1 << (bits - 1))
        self.expect(len(rendered) == 2, f"{label}: stereo output")
        worst, first = 0.0, None
        for channel in range(2):
            got = rendered[channel][offset:offset + LENGTH]
            if len(got) < LENGTH:
                self.expect(False, f"{label}: output holds {len(got)} of {LENGTH} samples in channel {channel}")
                return
            for index, (a, b) in enumerate(zip(got, reference[channel][:LENGTH])):
                difference = abs(a - b)
                if difference > tolerance and first is None:
                    first = (channel, index, a, b)
                worst = max(worst, difference)
        kind = "bit for bit" if tolerance == 0.0 else f"within one {bits}-bit step"
        detail = "" if first is None else (f" (first difference: channel {first[0]}, sample {first[1]}: "
                                           f"{first[2]!r} instead of {first[3]!r}; largest {worst:.3g})")
        self.expect(first is None, f"{label}: equals the processor driven directly, {kind}{detail}")


def settings_options(settings):
    return [item for key, value in settings.items() for item in (f"--{key}", float_text(value))]


def check_lv2apply(run):
    # lilv's lv2apply offers no features at all and runs the plug-in a frame at a time.
    output = os.path.join(run.work, "lv2apply.wav")
    controls = [item for symbol, value in run.by_symbol(SETTINGS).items() for item in ("-c", symbol, str(value))]
    run.run([LV2APPLY[0], "-i", run.input, "-o", output, *controls, LV2_URI], "lv2apply")
    run.compare("lv2apply with mix and room_size set", output, run.reference("lv2apply", settings_options(SETTINGS)))


def check_lv2bench(run):
    output = run.run(["lv2bench", "-b", "512", "-n", str(LENGTH), LV2_URI], "lv2bench")
    run.expect(LV2_URI in output and "error" not in output.lower() and "requires" not in output.lower(),
               "lv2bench runs the plug-in")


def check_ecasound(run):
    # ecasound takes the control ports' values in port order, which is the parameters' order.
    values = [str(SETTINGS[p.id]) if p.id in SETTINGS else float_text(p.default) for p in run.description.parameters]
    effect = "-elv2:" + ",".join([LV2_URI] + values)
    output = os.path.join(run.work, "ecasound.wav")
    run.run(["ecasound", "-q", "-z:nodb", "-b:512", "-f:f32_le,2,48000", "-i:" + run.input, "-o:" + output, effect],
            "ecasound")
    run.compare("ecasound with mix and room_size set", output, run.reference("ecasound", settings_options(SETTINGS)))


def gstreamer_element(run):
    listing = run.run(["gst-inspect-1.0", "lv2"], "gst-inspect")
    found = [line.split(":")[0].strip() for line in listing.splitlines() if "orvanereverb" in line.lower()]
    run.expect(len(found) == 1, f"GStreamer wraps the plug-in as an element ({found})")
    if not found:
        return None
    # GStreamer lists the bundle's presets on the element (gst-launch cannot apply one).
    details = run.run(["gst-inspect-1.0", found[0]], "gst-inspect-element")
    listed = re.findall(r'^\s+"([^"]+)"\s*$', details.split("Presets:")[-1], re.M)
    run.expect(sorted(listed) == sorted(run.description.presets), f"GStreamer lists the factory presets ({listed})")
    return found[0]


def check_gstreamer(run):
    element = gstreamer_element(run)
    if element is None:
        return
    # GStreamer 1.22 gives every toggled port the default false, whatever the plug-in declares, so
    # the switches that are on by default ("active") must be switched on by hand in a pipeline, or
    # the element passes the audio through. Its property names spell the symbols with hyphens.
    switched_on = {p.lv2_symbol: "true" for p in run.description.parameters if p.kind == "toggle" and p.default}
    properties = [f"{symbol.replace('_', '-')}={value}"
                  for symbol, value in dict(switched_on, **run.by_symbol(SETTINGS)).items()]
    output = os.path.join(run.work, "gstreamer.wav")
    run.run(["gst-launch-1.0", "-q", "filesrc", f"location={run.input}", "!", "wavparse", "!", "audioconvert", "!",
             element, *properties, "!", "audioconvert", "!", "audio/x-raw,format=F32LE", "!", "wavenc", "!",
             "filesink", f"location={output}"], "gstreamer")
    run.compare("GStreamer with mix and room_size set as properties", output,
                run.reference("gstreamer", settings_options(SETTINGS)))


def check_lv2file(run):
    output = os.path.join(run.work, "lv2file.wav")
    parameters = [item for symbol, value in run.by_symbol(SETTINGS).items() for item in ("-p", f"{symbol}:{value}")]
    run.run(["lv2file", "-i", run.input, "-o", output, *parameters, LV2_URI], "lv2file")
    run.compare("lv2file with mix and room_size set", output, run.reference("lv2file", settings_options(SETTINGS)))

    preset_output = os.path.join(run.work, "lv2file-preset.wav")
    run.run(["lv2file", "-i", run.input, "-o", preset_output, "-P", PRESET, LV2_URI], "lv2file-preset")
    run.compare(f"lv2file with the preset {PRESET}", preset_output,
                run.reference("lv2file-preset", ["--preset", PRESET]))


def check_lv2proc(run):
    output = os.path.join(run.work, "lv2proc.wav")
    controls = [item for symbol, value in run.by_symbol(SETTINGS).items() for item in ("-c", f"{symbol}:{value}")]
    run.run(["lv2proc", "-i", run.input, "-o", output, *controls, LV2_URI], "lv2proc")
    run.compare("lv2proc with mix and room_size set", output, run.reference("lv2proc", settings_options(SETTINGS)))


# Every knob away from its default and the fold on: FFmpeg takes the controls by symbol.
FFMPEG_SETTINGS = {"pre_delay": 25.0, "room_size": 0.7, "damping": 0.3, "width": 0.6, "mix": 0.5, "mono": 1.0}
# FFmpeg's own framing (1024 frames) and an odd one that cuts across it, at the check's rate; its
# own framing at two other rates, which the plug-in is instantiated at.
FFMPEG_RUNS = ((SAMPLE_RATE, None), (SAMPLE_RATE, 37), (44100, None), (96000, None))


def check_ffmpeg(run):
    # The filter's options are separated by colons and its controls by bars, so the URI's colons
    # are escaped, once for the filter graph and once for the filter's options; the filter takes
    # the rate from its input.
    uri = LV2_URI.replace(":", r"\\\:")
    controls = "|".join(f"{symbol}={float_text(value)}" for symbol, value in run.by_symbol(FFMPEG_SETTINGS).items())
    references = {}
    for rate, framing in FFMPEG_RUNS:
        source = run.input
        if rate != SAMPLE_RATE:
            source = os.path.join(run.work, f"input-{rate}.wav")
            write_float_wav(source, SIGNAL.channels(), rate)
        if rate not in references:
            references[rate] = run.reference(f"ffmpeg-{rate}", settings_options(FFMPEG_SETTINGS), source, rate)
        name = f"ffmpeg-{rate}-{framing or 'default'}"
        output = os.path.join(run.work, name + ".wav")
        chain = ([f"asetnsamples=n={framing}:p=0"] if framing else []) + [f"lv2=p={uri}:c={controls}"]
        run.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i", source, "-af", ",".join(chain),
                 "-c:a", "pcm_f32le", "-y", output], name)
        frames = "its own frames" if framing is None else f"frames of {framing}"
        run.compare(f"FFmpeg at {rate} Hz in {frames}, every knob set", output, references[rate], rate=rate)
        run.expect(len(read_channels(output, rate)[0][0]) == LENGTH, f"{name}: the output is as long as the input")


def check_no_display(run):
    """Loading and running the plug-in without DISPLAY makes no connection to any X server."""
    if shutil.which("strace") is None:
        run.expect(False, "strace is installed (scripts/install-deps.sh installs it)")
        return
    trace = os.path.join(run.work, "connect.trace")
    output = os.path.join(run.work, "no-display.wav")
    run.run(["strace", "-f", "-qq", "-e", "trace=connect", "-o", trace, "lv2apply", "-i", run.input, "-o", output,
             "-c", run.description.symbol("mix"), "0.5", LV2_URI], "no-display")
    with open(trace) as calls:
        x11 = [line.strip() for line in calls if ".X11-unix" in line or ":6000" in line]
    run.expect(os.path.exists(output), "lv2apply rendered without a display")
    run.expect(not x11, f"no connection to an X server ({x11[:2]})")


CHECKS = {"lv2apply": check_lv2apply, "lv2bench": check_lv2bench, "ecasound": check_ecasound,
          "gstreamer": check_gstreamer, "lv2file": check_lv2file, "lv2proc": check_lv2proc,
          "ffmpeg": check_ffmpeg, "no-display": check_no_display}


def main():
    arguments = sys.argv[1:]
    while arguments[:1] in (["--emulator"], ["--lv2apply"]) and len(arguments) > 1:
        (EMULATOR if arguments[0] == "--emulator" else LV2APPLY)[:] = [arguments[1]]
        arguments = arguments[2:]
    if len(arguments) != 5 or arguments[0] not in CHECKS:
        sys.exit(__doc__)
    host, lv2_dir, render_tool, work, description_path = arguments[0], *(os.path.abspath(a) for a in arguments[1:])
    description = load_description(description_path, PRESET)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    run = Run(lv2_dir, render_tool, work, description)
    try:
        CHECKS[host](run)
    except (RuntimeError, ValueError, subprocess.TimeoutExpired) as error:
        run.expect(False, f"{host}: {error}")
    print(f"{len(run.failures)} failed")
    return 1 if run.failures else 0


if __name__ == "__main__":
    sys.exit(main())
