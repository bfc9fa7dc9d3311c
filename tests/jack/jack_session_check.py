#!/usr/bin/env python3
"""Runs the effect in a real-time host on a dummy JACK server of its own and checks the audio.

The check starts a JACK server with the dummy driver (fixed rate and period, a name that no other
run uses), starts the host on it, and runs our probe client, which patches itself around the
host's JACK client, plays an impulse and a noise burst through it and checks what comes back
(see JackProbe.cpp). Every process the check starts is stopped by its process id, and its scratch
folder removed, however the check ends.

  standalone  the Standalone app on a virtual X display, told by the settings file in a scratch
              HOME to use JACK; the probe expects the default mix.
  jalv        the LV2 bundle in jalv's console host, loaded by its URI without any display; the
              probe expects the default mix, then the mix port is set to 0 on jalv's console
              (`set mix 0`) while it runs and the probe expects its input back unchanged.
  jalv-ui     the LV2 in jalv's GTK host on a virtual display, with our editor as its UI: the
              editor must be embedded in jalv's window at its own size, and the audio must pass
              as with the default mix while it is open.

The server runs synchronously: a client that is late delays the cycle instead of losing its
audio, so the checks hold on a loaded machine. The xruns the server reports are printed.

JACK keeps a table of eight servers per user, and a server that had to be killed keeps its entry
until a server of the same name starts. So the server's name comes from a small fixed set rather
than being new every run (which would fill the table): a check holds its name by binding an
abstract socket of that name, which the kernel releases when the check ends, however it ends.

Usage: jack_session_check.py standalone <probe> <app> --description D --jackd P --xvfb P
       jack_session_check.py jalv <probe> <folder holding the LV2 bundle> --description D --jackd P --xvfb P
                             --jalv P
       jack_session_check.py jalv-ui <probe> <folder holding the LV2 bundle> --description D --jackd P --xvfb P
                             --jalv-gtk P --xwininfo P

The description is the JSON of the plug-in's parameters that the build writes: the default mix the
probe expects, and the mix port's symbol, come from it.
"""

import argparse
import glob
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

# The host checks' shared module.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "hosts"))
from hostcheck import LV2_URI, PLUGIN_NAME, float_text, load_description  # noqa: E402

APP_NAME = PLUGIN_NAME  # the Standalone app's JACK client and settings file name
JALV_CLIENT = "orvane-jalv"

SAMPLE_RATE = 48000
PERIOD_FRAMES = 256
CLIENT_TIMEOUT_MS = 5000  # how long the synchronous server waits for a late client
SERVER_CHANNELS = 2  # capture and playback ports; the app opens as many ports as its device has

MIX = "mix"  # the parameter whose share of the reverb the probe measures
DRY_MIX = "0"

# Generous for a cold start on a loaded CI machine; the whole check gives up before CTest's timeout.
STARTUP_SECONDS = 60
PROBE_SECONDS = 150  # a probe still running by then is stuck in a call to the server
QUIT_SECONDS = 20  # for an orderly quit: the app's, or jalv's at the end of its input
STOP_SECONDS = 5  # for each process at clean-up: a server left with a crashed client hangs for a minute
CHECK_DEADLINE_SECONDS = 250  # plus the clean-up, within CTest's timeout

SHM_DIR = "/dev/shm"
JALV_TEMP_FOLDERS = "/tmp/jalv-*"  # jalv's own scratch folder, which it removes when it quits
SERVER_NAME_SLOTS = 8
SERVER_POLL_SECONDS = 0.2
LOG_TAIL_LINES = 30

# The Standalone app's saved settings: JACK as its device, the dummy server's ports as the
# device's ins and outs, and its input not muted (the app mutes it by default).
STANDALONE_SETTINGS = f"""<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="{SAMPLE_RATE}" audioDeviceBufferSize="{PERIOD_FRAMES}"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
"""


class CheckFailed(Exception):
    pass


def raise_on_signal(signum, _frame):
    raise CheckFailed(f"stopped by signal {signum}")


class Session:
    """The scratch folder, the JACK server's name and every process started, stopped on exit."""

    def __init__(self):
        self.server, self.name_holder = claim_server_name()
        self.scratch = tempfile.mkdtemp(prefix="orvane-jack-")
        self.processes = []  # (name, Popen, log path)
        self.folders_of_processes = []  # removed after the processes have stopped
        self.env = dict(os.environ, HOME=self.scratch, JACK_DEFAULT_SERVER=self.server,
                        JACK_NO_START_SERVER="1", JACK_NO_AUDIO_RESERVATION="1")

    def __enter__(self):
        return self

    def __exit__(self, *_):
        signal.alarm(0)
        for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(signum, signal.SIG_IGN)  # let the clean-up finish
        for _name, process, _log in reversed(self.processes):
            stop(process)
        remove_server_files(self.server)
        for folder in self.folders_of_processes + [self.scratch]:
            shutil.rmtree(folder, ignore_errors=True)
        self.name_holder.close()

    def start(self, name, argv, env=None, **popen_args):
        log_path = os.path.join(self.scratch, f"{name}.log")
        with open(log_path, "wb") as log:
            process = subprocess.Popen(argv, env=env or self.env, stdout=log, stderr=subprocess.STDOUT,
                                       **popen_args)
        self.processes.append((name, process, log_path))
        return process

    def print_logs(self):
        for name, process, log_path in self.processes:
            with open(log_path, errors="replace") as log:
                lines = log.readlines()[-LOG_TAIL_LINES:]
            print(f"--- {name} (pid {process.pid}, exit status {process.poll()}), last lines of its log:")
            sys.stdout.writelines(lines)


def claim_server_name():
    """The first server name that no running check holds, and the socket that holds it."""
    for slot in range(SERVER_NAME_SLOTS):
        holder = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        try:
            holder.bind(f"\0orvane-jack-check-{slot}")
            return f"orvane-test-{slot}", holder
        except OSError:
            holder.close()
    raise CheckFailed(f"all {SERVER_NAME_SLOTS} JACK server names of the checks are in use")


def stop(process):
    if process.stdin:
        process.stdin.close()  # jalv's console quits at the end of its input
        wait_for_exit(process, QUIT_SECONDS)
    if process.poll() is None:
        process.terminate()
        if not wait_for_exit(process, STOP_SECONDS):
            process.kill()
            process.wait()


def wait_for_exit(process, seconds):
    try:
        process.wait(timeout=seconds)
        return True
    except subprocess.TimeoutExpired:
        return False


def remove_server_files(server):
    """A server that had to be killed leaves its socket and semaphores behind; they carry its name."""
    for entry in os.listdir(SHM_DIR):
        if f"_{server}_" in entry:
            path = os.path.join(SHM_DIR, entry)
            if os.path.isdir(path):
                shutil.rmtree(path, ignore_errors=True)
            else:
                os.remove(path)


def start_server(session, jackd):
    server = session.start("jackd", [jackd, "-n", session.server, "-S", "-t", str(CLIENT_TIMEOUT_MS),
                                     "--no-realtime", "-d", "dummy", "-r", str(SAMPLE_RATE),
                                     "-p", str(PERIOD_FRAMES), "-C", str(SERVER_CHANNELS),
                                     "-P", str(SERVER_CHANNELS)])
    jack_wait = shutil.which("jack_wait", path=os.path.dirname(jackd)) or shutil.which("jack_wait")
    deadline = time.monotonic() + STARTUP_SECONDS
    while time.monotonic() < deadline:
        # A server that quits at its start (its name taken, JACK's table full) says why in its log.
        if server.poll() is not None:
            raise CheckFailed(f"the JACK server {session.server} quit at its start (status {server.returncode})")
        check = subprocess.run([jack_wait, "-s", session.server, "-c"], env=session.env,
                               capture_output=True, text=True)
        if check.stdout.strip() == "running":
            return
        time.sleep(SERVER_POLL_SECONDS)
    raise CheckFailed(f"the JACK server {session.server} did not start within {STARTUP_SECONDS} s")


def start_display(session, xvfb):
    """An Xvfb on a free display number, which Xvfb reports through a pipe once it is ready."""
    read_end, write_end = os.pipe()
    try:
        session.start("Xvfb", [xvfb, "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                               "-nolisten", "tcp"], pass_fds=(write_end,))
    finally:
        os.close(write_end)
    try:
        display = read_line(read_end, STARTUP_SECONDS)
    finally:
        os.close(read_end)  # only after the whole line: Xvfb quits if it cannot write all of it
    if not display:
        raise CheckFailed("the virtual display did not start")
    return f":{display}"


def read_line(fd, timeout_seconds):
    """What comes through the pipe up to its first line end; empty on time-out or end of input."""
    deadline = time.monotonic() + timeout_seconds
    text = b""
    while not text.endswith(b"\n"):
        ready, _, _ = select.select([fd], [], [], max(0.0, deadline - time.monotonic()))
        chunk = os.read(fd, 64) if ready else b""
        if not chunk:
            return ""
        text += chunk
    return text.decode().strip()


def decoded(output):
    return output.decode(errors="replace") if isinstance(output, bytes) else (output or "")


def run_probe(session, probe, target, mix):
    """Runs the probe against the target client; its report goes to our output."""
    print(f"probe: {target} at mix {mix}", flush=True)
    try:
        result = subprocess.run([probe, target, mix, str(STARTUP_SECONDS)], env=session.env,
                                capture_output=True, text=True, timeout=PROBE_SECONDS)
    except subprocess.TimeoutExpired as timeout:
        sys.stdout.write(decoded(timeout.stdout) + decoded(timeout.stderr))
        raise CheckFailed(f"the probe did not finish within {PROBE_SECONDS} s")
    sys.stdout.write(result.stdout + result.stderr)
    if result.returncode != 0:
        raise CheckFailed(f"the probe found {target} at mix {mix} wrong (exit status {result.returncode})")


def check_standalone(session, args):
    settings_dir = os.path.join(session.scratch, ".config")
    os.makedirs(settings_dir)
    with open(os.path.join(settings_dir, f"{APP_NAME}.settings"), "w") as settings:
        settings.write(STANDALONE_SETTINGS)

    display = start_display(session, args.xvfb)
    app = session.start("app", [args.host], env=dict(session.env, DISPLAY=display))
    run_probe(session, args.probe, APP_NAME, args.default_mix)

    if app.poll() is not None:
        raise CheckFailed(f"the app exited while it was being played through (status {app.returncode})")

    # The framework turns SIGINT into an orderly quit, which closes the JACK client.
    app.send_signal(signal.SIGINT)
    try:
        status = app.wait(timeout=QUIT_SECONDS)
    except subprocess.TimeoutExpired:
        raise CheckFailed(f"the app did not quit within {QUIT_SECONDS} s of being asked")
    if status != 0:
        raise CheckFailed(f"the app quit with status {status}")


def send_to_console(jalv, command):
    jalv.stdin.write(f"{command}\n".encode())
    jalv.stdin.flush()


def wait_for_log_line(session, name, text):
    log_path = next(path for entry, _process, path in session.processes if entry == name)
    deadline = time.monotonic() + STARTUP_SECONDS
    while time.monotonic() < deadline:
        with open(log_path, errors="replace") as log:
            if any(line.lstrip("> ").startswith(text) for line in log):
                return
        time.sleep(0.1)
    raise CheckFailed(f"{name} never printed '{text}'")


def start_jalv(session, args, command, environment, **options):
    """Starts a jalv, and once it runs notes its scratch folder, which a killed jalv leaves."""
    others = set(glob.glob(JALV_TEMP_FOLDERS))
    jalv = session.start("jalv", command + ["-x", "-n", JALV_CLIENT, LV2_URI], env=environment, **options)
    run_probe(session, args.probe, JALV_CLIENT, args.default_mix)

    # Noted only if it is surely this one's.
    new_folders = set(glob.glob(JALV_TEMP_FOLDERS)) - others
    if jalv.poll() is None and len(new_folders) == 1:
        session.folders_of_processes.extend(new_folders)
    return jalv


def check_jalv(session, args):
    # The plug-in side needs no display: jalv runs it with none.
    environment = dict(session.env, LV2_PATH=os.path.abspath(args.host))
    environment.pop("DISPLAY", None)
    jalv = start_jalv(session, args, ["stdbuf", "-oL", args.jalv], environment, stdin=subprocess.PIPE)

    # Set the mix port to 0 while the plug-in runs; jalv confirms the value it set.
    send_to_console(jalv, f"set {args.mix_symbol} {DRY_MIX}")
    wait_for_log_line(session, "jalv", f"{args.mix_symbol} = ")
    run_probe(session, args.probe, JALV_CLIENT, DRY_MIX)

    if jalv.poll() is not None:
        raise CheckFailed(f"jalv exited while it was being played through (status {jalv.returncode})")


# The editor's fixed size, which the window our UI embeds in jalv's must have.
EDITOR_SIZE = "760x490"


def embedded_editor_windows(display, xwininfo):
    """The windows of that size below the root window, as xwininfo lists the tree."""
    tree = subprocess.run([xwininfo, "-root", "-tree"], env=dict(os.environ, DISPLAY=display),
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, timeout=STARTUP_SECONDS)
    return [line.strip() for line in tree.stdout.splitlines() if f" {EDITOR_SIZE}+" in line]


def check_jalv_ui(session, args):
    display = start_display(session, args.xvfb)
    environment = dict(session.env, LV2_PATH=os.path.abspath(args.host), DISPLAY=display)
    jalv = start_jalv(session, args, [args.jalv_gtk], environment)

    # The probe has played through it with the UI open; the editor must be in jalv's window.
    deadline = time.monotonic() + STARTUP_SECONDS
    windows = embedded_editor_windows(display, args.xwininfo)
    while not windows and time.monotonic() < deadline and jalv.poll() is None:
        time.sleep(0.2)
        windows = embedded_editor_windows(display, args.xwininfo)
    if not windows:
        raise CheckFailed(f"no {EDITOR_SIZE} window of the editor appeared in jalv's window")
    print(f"editor embedded: {windows[0]}", flush=True)

    if jalv.poll() is not None:
        raise CheckFailed(f"jalv exited while it was being played through (status {jalv.returncode})")


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("case", choices=["standalone", "jalv", "jalv-ui"])
    parser.add_argument("probe")
    parser.add_argument("host", help="the Standalone app, or the folder that holds the LV2 bundle")
    parser.add_argument("--jackd", default="jackd")
    parser.add_argument("--xvfb", default="Xvfb")
    parser.add_argument("--jalv", default="jalv")
    parser.add_argument("--jalv-gtk", default="jalv.gtk3")
    parser.add_argument("--xwininfo", default="xwininfo")
    parser.add_argument("--description", required=True, help="the plug-in's description (JSON) that the build writes")
    args = parser.parse_args()
    # All the probe and jalv's console need of it: the default mix, as the probe reads a number, and
    # the symbol of the mix port.
    mix = load_description(args.description).parameter(MIX)
    args.default_mix, args.mix_symbol = float_text(mix.default), mix.lv2_symbol
    return args


def main():
    args = parse_arguments()
    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGALRM):
        signal.signal(signum, raise_on_signal)
    signal.alarm(CHECK_DEADLINE_SECONDS)

    with Session() as session:
        try:
            start_server(session, args.jackd)
            print(f"JACK server {session.server}: dummy driver, {SAMPLE_RATE} Hz, period {PERIOD_FRAMES}",
                  flush=True)
            {"standalone": check_standalone, "jalv": check_jalv, "jalv-ui": check_jalv_ui}[args.case](session, args)
        except CheckFailed as failure:
            print(f"FAIL: {failure}")
            session.print_logs()
            return 1

    print(f"PASS: {args.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
