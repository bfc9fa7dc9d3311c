#!/usr/bin/env python3
"""Checks the Windows build of orvane-render, run under Wine, against the Linux build; with
--emulator, a Linux build for another processor (ARM64), run under that emulator, against this
machine's build the same way.

  sound        every factory preset and a few parameter sets over mono and stereo inputs at 44.1
               and 48 kHz, into 32-bit float WAV, 24-bit FLAC and 16/24-bit WAV: the WAV files both
               tools write must be identical byte for byte, the FLAC files must hold the same
               samples, and the summary lines must be the same
  non-ASCII    a render from and to a folder whose name, like the files in it, is not ASCII
  interrupt    Ctrl-C during a long render: exit code 130 and nothing left behind
  damaged      files of the render corpus, each ending alike in both builds: refused with exit
               code 1, the same message and nothing written, or, where the tool reads a damaged
               file as far as it holds up, rendered into the same file

The inputs are always written by the Linux tool and handed to both: the built-in test signals use
the C library's sin, which differs between platforms in the last bits, so an input made by each
tool would not be the same input.

Usage: render_check.py [--emulator PROGRAM [--names THIS,OTHER]] LINUX_RENDER OTHER_RENDER WORK_DIR DESCRIPTION
                       [RENDER_CORPUS_DIR]

OTHER_RENDER is the Windows orvane-render.exe, or with --emulator the other Linux build's tool,
run through PROGRAM (an emulator, or scripts/in-debian13.sh for a build made on another Debian
release); --names says what to call the two builds in the report (by default x86-64,arm64).

Wine runs with the WINEPREFIX of the environment (Wine's default prefix when there is none).
WORK_DIR is emptied first. DESCRIPTION is the JSON of the plug-in's parameters and factory presets
that the build writes: both tools must list exactly its presets, and the ranges' ends come from it.
RENDER_CORPUS_DIR defaults to tests/fuzz/render-corpus of this tree.
"""

import os
import shutil
import signal
import subprocess
import sys
import time

# The host checks' shared module.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "hosts"))
from hostcheck import Checker, float_text, load_description, read_wav  # noqa: E402

RUN_TIMEOUT_SECONDS = 60

# How long to wait for the interrupted render's temporary output to appear, and for the tool to end
# once interrupted.
INTERRUPT_TIMEOUT_SECONDS = 60

NON_ASCII_FOLDER = "Nachhall-äöü-日本"

# The inputs, made once by the Linux tool: the test signal as it is (the processor switched off,
# no tail), in the file formats a user hands the tool.
INPUTS = {
    "pluck48s": (["--synth", "pluck", "--rate", "48000", "--channels", "2"], "wav", []),
    "burst44m": (["--synth", "burst", "--rate", "44100", "--channels", "1"], "flac", []),
    "pluck44m": (["--synth", "pluck", "--rate", "44100", "--channels", "1"], "wav", ["--bits", "16"]),
    "burst48s": (["--synth", "burst", "--rate", "48000", "--channels", "2"], "wav", []),
}
INPUT_ORDER = list(INPUTS)

# Output formats: the file's extension and the options that select it.
FORMATS = {
    "float": ("wav", []),
    "flac24": ("flac", []),
    "wav16": ("wav", ["--bits", "16"]),
    "wav24": ("wav", ["--bits", "24"]),
}

# The factory preset of the cases beyond the presets and of the non-ASCII render.
PRESET = "Hall"


def explicit_cases(description):
    """Parameter sets beyond the presets, each on one input and into one format, so that every input
    meets several formats. The block sizes are a host's odd buffer sizes: the processor's own
    smoothing and delay lines must not care how the audio is cut."""
    top = {parameter_id: float_text(description.parameter(parameter_id).maximum)
           for parameter_id in ("pre_delay", "room_size")}
    return [
        ("freeze", "pluck48s", ["--freeze", "on"], "float"),
        ("mono", "burst48s", ["--mono", "on"], "flac24"),
        ("dry", "burst44m", ["--mix", "0"], "wav16"),
        ("bypassed", "pluck44m", ["--active", "off"], "float"),
        ("long_predelay", "pluck48s", ["--pre_delay", top["pre_delay"], "--room_size", top["room_size"]], "wav24"),
        ("dark_narrow_block64", "burst44m", ["--damping", "0.9", "--width", "0.2", "--block", "64"], "float"),
        ("hall_wet_block1000", "burst48s", ["--preset", PRESET, "--mix", "1", "--block", "1000"], "float"),
        ("spring_block1", "pluck44m", ["--preset", "Spring", "--block", "1"], "wav24"),
    ]

# The render that is interrupted: long enough that it is still running whatever the machine's speed.
INTERRUPTED_RENDER = ["--synth", "burst", "out.wav", "--tail", "3600", "--plot", "plot.png"]

# How many files of the render corpus go through both tools, taken in turn from each file type.
DAMAGED_FILES = 5


class Result:
    def __init__(self, exit_code, out, err):
        self.exit_code, self.out, self.err = exit_code, out, err

    def first_error_line(self):
        return next((line for line in self.err.splitlines() if line.strip()), "")


class Tool:
    """One build of orvane-render with the way its command is started and paths are spelled."""

    def __init__(self, name, command, env, spell_path, logs):
        self.name, self.command, self.env, self.spell_path, self.logs = name, command, env, spell_path, logs
        self.runs = 0

    def start(self, args, cwd):
        """Starts the tool in a process group of its own; its output goes to files (a Wine process
        can leave helpers behind that would hold a pipe open)."""
        self.runs += 1
        stem = os.path.join(self.logs, f"{self.name}-{self.runs:03d}")
        with open(stem + ".cmd", "w", encoding="utf-8") as note:
            note.write(f"cd {cwd}\n" + " ".join(self.command + args) + "\n")
        with open(stem + ".out", "wb") as out, open(stem + ".err", "wb") as err:
            process = subprocess.Popen(self.command + args, cwd=cwd, env=self.env, stdin=subprocess.DEVNULL,
                                       stdout=out, stderr=err, start_new_session=True)
        return process, stem

    @staticmethod
    def finish(process, stem, timeout):
        try:
            exit_code = process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            kill_group(process)
            exit_code = None
        return Result(exit_code, read_text(stem + ".out"), read_text(stem + ".err"))

    def run(self, args, cwd, timeout=RUN_TIMEOUT_SECONDS):
        return self.finish(*self.start(args, cwd), timeout)


def kill_group(process):
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait()


def read_text(path):
    # The Windows build writes its console text in text mode: its lines end in CR LF.
    with open(path, "rb") as source:
        return source.read().decode("utf-8", errors="replace").replace("\r\n", "\n")


def windows_path(path):
    """How the Windows tool sees a Linux path: Wine's drive Z: is the Linux root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def listing(folder):
    return sorted(os.listdir(folder))


def fresh_folder(*parts):
    folder = os.path.join(*parts)
    os.makedirs(folder)
    return folder


# Decoding, only to say how far apart two files are that should be identical.

def read_wav_samples(path):
    """All samples of a WAV, interleaved, as floats (integer PCM scaled to [-1, 1))."""
    return read_wav(path).samples


def sample_difference(first_path, second_path):
    """The largest absolute difference and the number of differing samples, as text."""
    first, second = read_wav_samples(first_path), read_wav_samples(second_path)
    differing = [abs(a - b) for a, b in zip(first, second) if a != b]
    text = (f"max |difference| {max(differing, default=0.0):.3g}, "
            f"{len(differing)} of {min(len(first), len(second))} samples differ")
    if len(first) != len(second):
        text += f", lengths {len(first)} and {len(second)} samples"
    return text


def same_bytes(first_path, second_path):
    with open(first_path, "rb") as first, open(second_path, "rb") as second:
        return first.read() == second.read()


def make_inputs(linux, folder):
    paths = {}
    for name, (synth, extension, options) in INPUTS.items():
        paths[name] = os.path.join(folder, f"{name}.{extension}")
        result = linux.run(synth + [paths[name], "--active", "off", "--tail", "0"] + options, folder)
        if result.exit_code != 0:
            raise RuntimeError(f"the Linux tool could not make the input {name}: {result.err.strip()}")
    return paths


def factory_presets(tool, work):
    result = tool.run(["--list-presets"], work)
    if result.exit_code != 0:
        raise RuntimeError(f"{tool.name}: --list-presets failed: {result.err.strip()}")
    # A header line, then one preset a line with its name in the first 16 columns.
    return result.out, [line[:16].strip() for line in result.out.splitlines()[1:] if line.strip()]


def sound_cases(presets, description):
    """Every input through every preset, into float WAV and FLAC by turns, so that every preset and
    every input is rendered into both; then the parameter sets."""
    cases = [(f"{preset.lower().replace(' ', '_')}_{input_name}", input_name, ["--preset", preset],
              "float" if (i + j) % 2 == 0 else "flac24")
             for i, preset in enumerate(presets) for j, input_name in enumerate(INPUT_ORDER)]
    return cases + [(f"{name}_{input_name}", input_name, options, format_name)
                    for name, input_name, options, format_name in explicit_cases(description)]


def render_pair(tools, case, input_path, options, format_name, folders):
    """Renders one case with both tools, each into its own folder under the same name."""
    extension, format_options = FORMATS[format_name]
    output = f"{case}.{extension}"
    results = [tool.run([tool.spell_path(input_path), output] + options + format_options, folder)
               for tool, folder in zip(tools, folders)]
    return output, results


def check_sound(check, tools, work, inputs, presets, description):
    folders = [fresh_folder(work, tool.name, "sound") for tool in tools]
    cases = sound_cases(presets, description)
    for case, input_name, options, format_name in cases:
        output, results = render_pair(tools, case, inputs[input_name], options, format_name, folders)
        label = f"sound {case} ({format_name})"
        failed = [f"{tool.name} exit code {result.exit_code}: {result.first_error_line()}"
                  for tool, result in zip(tools, results) if result.exit_code != 0]
        if failed:
            check.expect(False, f"{label}: rendered ({'; '.join(failed)})")
            continue

        paths = [os.path.join(folder, output) for folder in folders]
        if same_bytes(*paths):
            check.expect(True, f"{label}: identical, {os.path.getsize(paths[0])} bytes")
        elif FORMATS[format_name][0] == "flac":
            same, text = compare_flac(tools[0], paths, fresh_folder(work, "decoded", case))
            if not same:
                text += "; " + float_difference(tools, case, inputs[input_name], options, folders)
            check.expect(same, f"{label}: {text}")
        else:
            check.expect(False, f"{label}: files differ ({sample_difference(*paths)})")

        # The summary line, and no more than it: a warning on stderr from one build alone is a fault too.
        texts = [(result.out.strip(), result.err.strip()) for result in results]
        check.expect(texts[0] == texts[1], f"{label}: the same summary" + (
            f" ({texts[0][0]})" if texts[0] == texts[1] else
            "".join(f"; {tool.name}: {out!r}, stderr {err!r}" for tool, (out, err) in zip(tools, texts))))

    # Every render was moved into place: no temporary file is left beside the outputs.
    for tool, folder in zip(tools, folders):
        hidden = [name for name in listing(folder) if name.startswith(".")]
        check.expect(not hidden, f"sound {tool.name}: no temporary file left ({', '.join(hidden) or 'none'})")
    return len(cases)


def flac_stream_info(path):
    """A FLAC file's STREAMINFO without the frame sizes: block sizes, rate, channels, bits, length
    and the MD5 of the samples as the encoder was given them."""
    with open(path, "rb") as source:
        head = source.read(8 + 34)
    if head[:4] != b"fLaC" or head[4] & 0x7F != 0:
        raise ValueError(f"{path}: not a FLAC file starting with its STREAMINFO")
    info = head[8:]
    return info[:4] + info[10:]


def compare_flac(linux, paths, decode_folder):
    """FLAC is lossless, but its encoder chooses each frame's predictor from floating-point
    estimates made with the C library's log, which differs between platforms in the last bits
    (like sin), so the same samples can come out encoded a little differently. Two FLAC files
    that differ are the same render when they hold the same samples: the same STREAMINFO (which
    carries the MD5 of the samples) and the same audio once decoded."""
    decoded = []
    for index, path in enumerate(paths):
        target = os.path.join(decode_folder, f"{index}.wav")
        # Switched off and with no tail, the tool writes its input as it read it: a FLAC decoder.
        result = linux.run([path, target, "--active", "off", "--tail", "0"], decode_folder)
        if result.exit_code != 0:
            return False, f"files differ, and {path} cannot be decoded ({result.first_error_line()})"
        decoded.append(target)

    with open(paths[0], "rb") as first, open(paths[1], "rb") as second:
        encoded = [first.read(), second.read()]
    if len(encoded[0]) == len(encoded[1]):
        encoding = f"{sum(a != b for a, b in zip(*encoded))} of {len(encoded[0])} encoded bytes differ"
    else:
        encoding = f"encoded in {len(encoded[0])} and {len(encoded[1])} bytes"
    same_info = flac_stream_info(paths[0]) == flac_stream_info(paths[1])
    if same_bytes(*decoded) and same_info:
        return True, (f"same audio ({len(read_wav_samples(decoded[0]))} samples decoded identical, "
                      f"STREAMINFO and its MD5 equal; {encoding})")
    return False, (f"files differ ({encoding}; STREAMINFO {'equal' if same_info else 'differs'}; "
                   f"decoded: {sample_difference(*decoded)})")


def float_difference(tools, case, input_path, options, folders):
    """How far apart the same case is when both render it into float WAV."""
    output, results = render_pair(tools, case + "_as_float", input_path, options, "float", folders)
    if any(result.exit_code != 0 for result in results):
        return "the same case into float WAV did not render"
    return "into float WAV: " + sample_difference(*(os.path.join(folder, output) for folder in folders))


def check_non_ascii(check, tools, work, inputs):
    linux, windows = tools
    source = inputs["pluck48s"]
    input_name, output_name = "Eingang-äöü-日本.wav", "Hall-äöü-日本.wav"
    rendered = {}
    for tool in tools:
        folder = fresh_folder(work, tool.name, NON_ASCII_FOLDER)
        shutil.copyfile(source, os.path.join(folder, input_name))
        result = tool.run([tool.spell_path(os.path.join(folder, input_name)),
                           tool.spell_path(os.path.join(folder, output_name)), "--preset", PRESET], work)
        rendered[tool.name] = (folder, result)
        check.expect(result.exit_code == 0, f"non-ASCII {tool.name}: rendered from and to {NON_ASCII_FOLDER}"
                                            + ("" if result.exit_code == 0 else
                                               f" (exit code {result.exit_code}: {result.first_error_line()})"))
        check.expect(listing(folder) == sorted([input_name, output_name]),
                     f"non-ASCII {tool.name}: the folder holds the input and {output_name}, nothing else "
                     f"({', '.join(listing(folder))})")

    (linux_folder, linux_result), (windows_folder, windows_result) = rendered[linux.name], rendered[windows.name]
    outputs = [os.path.join(folder, output_name) for folder in (linux_folder, windows_folder)]
    if all(os.path.exists(path) for path in outputs):
        identical = same_bytes(*outputs)
        check.expect(identical, f"non-ASCII: {windows.name} output equals {linux.name}'s"
                                + ("" if identical else f" ({sample_difference(*outputs)})"))
    check.expect(linux_result.out == windows_result.out,
                 f"non-ASCII: summary lines equal, the file name spelled the same "
                 f"({linux_result.out.strip()!r}, {windows_result.out.strip()!r})")


def check_interrupt(check, tool, work):
    """Ctrl-C while the output is being written: the tool exits with 130 and removes its files.

    Wine turns SIGINT sent to a Windows console program's process into CTRL_C_EVENT for the
    handlers it set with SetConsoleCtrlHandler, as a Windows console does for Ctrl-C. The process
    started by the wine command is that program (the loader replaces itself with it, under the same
    pid), so the signal goes to the pid we started; the same delivery interrupts the Linux tool."""
    folder = fresh_folder(work, tool.name, "interrupt")
    process, stem = tool.start(INTERRUPTED_RENDER, folder)
    deadline = time.monotonic() + INTERRUPT_TIMEOUT_SECONDS
    temporary = []
    while not temporary and process.poll() is None and time.monotonic() < deadline:
        time.sleep(0.02)
        temporary = [name for name in listing(folder) if name.startswith(".")]
    if not temporary:
        if process.poll() is None:
            kill_group(process)
        check.expect(False, f"interrupt {tool.name}: no temporary output appeared "
                            f"(exit code {process.returncode}, {read_text(stem + '.err').strip()!r})")
        shutil.rmtree(folder, ignore_errors=True)
        return

    os.kill(process.pid, signal.SIGINT)
    result = tool.finish(process, stem, INTERRUPT_TIMEOUT_SECONDS)
    got = (f"got {result.exit_code}" if result.exit_code is not None else
           f"still running after {INTERRUPT_TIMEOUT_SECONDS} s, killed")
    check.expect(result.exit_code == 130,
                 f"interrupt {tool.name}: exit code 130 once {temporary[0]} was being written ({got})")
    check.expect("interrupted" in result.err,
                 f"interrupt {tool.name}: says it was interrupted ({result.err.strip()!r})")
    left = listing(folder)
    check.expect(not left, f"interrupt {tool.name}: nothing left in the folder ({', '.join(left) or 'empty'})")
    # A render the check failed to stop may have left a large file.
    shutil.rmtree(folder, ignore_errors=True)


def damaged_files(corpus):
    """A few files of the corpus, taken in turn from each file type, so WAV, AIFF and FLAC all come."""
    by_type = {}
    for name in sorted(os.listdir(corpus)):
        by_type.setdefault(os.path.splitext(name)[1], []).append(name)
    picked = []
    while len(picked) < DAMAGED_FILES and any(by_type.values()):
        for names in by_type.values():
            if names and len(picked) < DAMAGED_FILES:
                picked.append(names.pop(0))
    return [os.path.join(corpus, name) for name in picked]


def check_damaged(check, tools, work, corpus):
    for index, path in enumerate(damaged_files(corpus)):
        name = os.path.basename(path)
        folders = [fresh_folder(work, tool.name, "damaged", str(index)) for tool in tools]
        results = [tool.run([tool.spell_path(path), "out.wav", "--tail", "0.05"], folder)
                   for tool, folder in zip(tools, folders)]
        if results[0].exit_code == 0:
            # A damaged file the tool reads as far as it holds up (the Linux build's own tests say
            # which file ends how): the Windows build must render it into the same file, and say so alike.
            outputs = [os.path.join(folder, "out.wav") for folder in folders]
            rendered = results[1].exit_code == 0 and all(os.path.exists(output) for output in outputs)
            summaries = [result.out.strip() for result in results]
            check.expect(rendered and same_bytes(*outputs) and summaries[0] == summaries[1],
                         f"damaged {name}: rendered by both into the same file, with the same summary "
                         f"(exit codes {', '.join(str(result.exit_code) for result in results)}"
                         + (f"; {sample_difference(*outputs)}; {summaries}" if rendered else "") + ")")
            continue

        messages = []
        for tool, folder, result in zip(tools, folders, results):
            left = listing(folder)
            check.expect(result.exit_code == 1 and result.first_error_line() and not result.out and not left,
                         f"damaged {name}, {tool.name}: exit code 1 (got {result.exit_code}), a message, "
                         f"nothing written ({', '.join(left) or 'folder empty'})")
            # The messages name the input and the output by their full paths, which each platform
            # spells its own way.
            message = result.first_error_line()
            for spelled, placeholder in ((tool.spell_path(path), "INPUT"),
                                         (tool.spell_path(os.path.join(folder, "out.wav")), "OUTPUT")):
                message = message.replace(spelled, placeholder)
            messages.append(message)
        check.expect(messages[0] == messages[1], f"damaged {name}: the same message from both ({messages[0]!r}"
                                                 + ("" if messages[0] == messages[1] else f", {messages[1]!r}") + ")")


def wine_environment():
    """Wine's environment: no debug output, no .NET or HTML engine installers, and a UTF-8 locale
    so that Wine hands non-ASCII arguments to the program as they are spelled."""
    env = dict(os.environ, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=", LC_ALL="C.UTF-8")
    # The tool needs no display; without one every machine runs it alike.
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    return env


def main():
    arguments = sys.argv[1:]
    emulator = None
    names = ("x86-64", "arm64")
    if arguments[:1] == ["--emulator"] and len(arguments) > 1:
        emulator, arguments = arguments[1], arguments[2:]
        if arguments[:1] == ["--names"] and len(arguments) > 1 and arguments[1].count(",") == 1:
            names, arguments = tuple(arguments[1].split(",")), arguments[2:]
    if len(arguments) not in (4, 5):
        sys.exit(__doc__)
    linux_render, windows_render, work = (os.path.abspath(path) for path in arguments[0:3])
    description = load_description(arguments[3], PRESET)
    corpus = os.path.abspath(arguments[4] if len(arguments) == 5 else
                             os.path.join(os.path.dirname(__file__), "..", "fuzz", "render-corpus"))
    for path in (linux_render, windows_render):
        if not os.path.isfile(path):
            sys.exit(f"{path} not found")
    runner = emulator or "wine"
    if shutil.which(runner) is None:
        sys.exit(f"{runner} not found: scripts/build-{'arm64' if emulator else 'windows'}.sh installs it")

    shutil.rmtree(work, ignore_errors=True)
    logs = fresh_folder(work, "logs")
    linux_env = dict(os.environ, LC_ALL="C.UTF-8")
    if emulator:
        # Both are Linux programs, the other one for another processor: the same paths, the same
        # signals (the emulator hands SIGINT on to the program it runs).
        linux = Tool(names[0], [linux_render], linux_env, os.path.abspath, logs)
        windows = Tool(names[1], [emulator, windows_render], linux_env, os.path.abspath, logs)
    else:
        linux = Tool("linux", [linux_render], linux_env, os.path.abspath, logs)
        windows = Tool("windows", ["wine", windows_render], wine_environment(), windows_path, logs)
    tools = (linux, windows)
    print(f"WINEPREFIX {os.environ.get('WINEPREFIX', '(Wine default)')}; logs of every run in {logs}", flush=True)

    check = Checker()
    started_all = time.monotonic()
    timings = []

    def group(name, action):
        started = time.monotonic()
        try:
            detail = action()
        except Exception as error:  # report the other groups all the same
            check.expect(False, f"{name}: {error}")
            detail = None
        timings.append((name, time.monotonic() - started, detail))
        print(f"---- {name}: {timings[-1][1]:.1f} s", flush=True)

    state = {}

    def sound():
        state["inputs"] = make_inputs(linux, fresh_folder(work, "inputs"))
        (linux_list, listed), (windows_list, _) = (factory_presets(tool, work) for tool in tools)
        presets = list(description.presets)
        check.expect(linux_list == windows_list and listed == presets,
                     f"sound: both list the same {len(listed)} factory presets ({', '.join(listed)}), "
                     f"the plug-in's {len(presets)}")
        return f"{check_sound(check, tools, work, state['inputs'], presets, description)} cases"

    group("sound", sound)
    if "inputs" in state:
        group("non-ASCII", lambda: check_non_ascii(check, tools, work, state["inputs"]))
    def interrupt():
        for tool in tools:
            check_interrupt(check, tool, work)

    group("interrupt", interrupt)
    group("damaged", lambda: check_damaged(check, tools, work, corpus))

    total = time.monotonic() - started_all
    print(", ".join(f"{name} {seconds:.1f} s" + (f" ({detail})" if detail else "")
                    for name, seconds, detail in timings)
          + f"; {linux.runs} {linux.name} and {windows.runs} {windows.name} runs in {total:.1f} s")
    print(f"{len(check.failures)} failed" + "".join(f"\n  {failure}" for failure in check.failures))
    return 1 if check.failures else 0


if __name__ == "__main__":
    sys.exit(main())
