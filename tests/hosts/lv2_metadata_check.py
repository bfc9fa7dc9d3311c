#!/usr/bin/env python3
"""Checks the built LV2 bundle's Turtle with lv2_validate and reads it back with lv2info.

The build writes the bundle's Turtle from the processor and the preset table. lv2_validate must
report no error at all; lv2info must show the stereo audio ports, one control port per parameter
with its range, default and kind, the two level outputs, every factory preset once, and nothing
the plug-in does not need from the host.

Usage: lv2_metadata_check.py <bundle dir> <preset table>

The preset table is the JSON listing of the factory presets that the build writes: lv2info must
list each of them by name.
"""

import json
import os
import re
import subprocess
import sys

URI = "https://vantorika.audio/plugins/orvanereverb"
NAME = "OrvaneReverb"

# symbol: (minimum, default, maximum, toggled) of each parameter's control port.
CONTROL_PORTS = {
    "pre_delay": (0.0, 0.0, 150.0, False), "room_size": (0.0, 0.5, 1.0, False), "damping": (0.0, 0.5, 1.0, False),
    "width": (0.0, 0.8, 1.0, False), "mix": (0.0, 0.3, 1.0, False), "freeze": (0.0, 0.0, 1.0, True),
    "active": (0.0, 1.0, 1.0, True), "mono": (0.0, 0.0, 1.0, True),
}
LEVEL_PORTS = ["level_left", "level_right"]


def validator_errors(bundle):
    files = sorted(os.path.join(bundle, f) for f in os.listdir(bundle) if f.endswith(".ttl"))
    result = subprocess.run(["lv2_validate", *files], capture_output=True, text=True)
    lines = (result.stdout + result.stderr).splitlines()
    errors = []
    for index, line in enumerate(lines):
        if line.startswith("error: "):
            # The message is followed by the statement's subject, predicate and object, one a line
            # (a message may itself take two lines).
            rest = [l.strip() for l in lines[index + 1:index + 6] if l.startswith(" ") or not l]
            rest = [l for l in rest if l][:3]
            errors.append((line[len("error: "):].strip(), *rest))
    return result.returncode, errors, lines


def control_ports(info):
    """(direction, symbol, minimum, default, maximum, toggled) of each control port lv2info lists."""
    ports = []
    for block in re.split(r"^\s*Port \d+:\s*$", info, flags=re.M)[1:]:
        if "lv2core#ControlPort" not in block:
            continue
        number = lambda name: float(re.search(rf"{name}:\s+(\S+)", block).group(1))
        direction = "Input" if "lv2core#InputPort" in block else "Output"
        ports.append((direction, re.search(r"Symbol:\s+(\S+)", block).group(1), number("Minimum"),
                      number("Default"), number("Maximum"), "lv2core#toggled" in block))
    return ports


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    bundle = os.path.abspath(sys.argv[1])
    with open(sys.argv[2]) as table:
        preset_names = [entry["name"] for entry in json.load(table)["presets"]]
    failures = []

    returncode, errors, lines = validator_errors(bundle)
    summary = [l for l in lines if l.startswith("Found ")]
    print("lv2_validate:", summary[0] if summary else f"exit {returncode}")
    for error in errors:
        print("error: " + " | ".join(error))
    if errors or returncode != 0:
        failures.append(f"lv2_validate reports {len(errors)} error(s), exit {returncode}")

    env = dict(os.environ, LV2_PATH=os.path.dirname(bundle))
    info = subprocess.run(["lv2info", URI], capture_output=True, text=True, env=env)
    print(info.stdout)
    if info.returncode != 0 or not info.stdout.startswith(URI):
        failures.append(f"lv2info does not find {URI}")
    if not re.search(rf"^\s*Name:\s+{NAME}\s*$", info.stdout, re.M):
        failures.append(f"lv2info does not name the plug-in {NAME}")
    ports = []
    for block in re.split(r"^\s*Port \d+:\s*$", info.stdout, flags=re.M)[1:]:
        if "lv2core#AudioPort" in block:
            direction = "Input" if "lv2core#InputPort" in block else "Output"
            ports.append((direction, re.search(r"Symbol:\s+(\S+)", block).group(1)))
    expected_ports = [("Input", "audio_in_1"), ("Input", "audio_in_2"), ("Output", "audio_out_1"), ("Output", "audio_out_2")]
    if ports != expected_ports:
        failures.append(f"audio ports are {ports}, expected a stereo input and a stereo output")
    for side in ("left", "right"):
        if info.stdout.count(f"port-groups#{side}") != 2:
            failures.append(f"the {side} input and output ports are not both designated {side}")

    expected_controls = [("Input", symbol, low, default, high, toggled)
                         for symbol, (low, default, high, toggled) in CONTROL_PORTS.items()]
    expected_controls += [("Output", symbol, 0.0, 0.0, 1.0, False) for symbol in LEVEL_PORTS]
    if control_ports(info.stdout) != expected_controls:
        failures.append(f"control ports are {control_ports(info.stdout)}, expected {expected_controls}")
    if re.search(r"^\s*Required Features:[ \t]*\n[ \t]{2,}\S", info.stdout, re.M):
        failures.append("the plug-in requires a host feature")

    # lv2info lists the labels of the plug-in's presets under "Presets:", one a line.
    presets = re.search(r"^\s*Presets:[ \t]*\n((?:[ \t]{2,}\S.*\n)*)", info.stdout, re.M)
    listed = [line.strip() for line in presets.group(1).splitlines()] if presets else []
    for name in preset_names:
        if listed.count(name) != 1:
            failures.append(f"lv2info lists the preset {name!r} {listed.count(name)} times, not once")
    if sorted(listed) != sorted(preset_names):
        failures.append(f"lv2info lists presets {listed}, expected exactly the factory presets")

    for failure in failures:
        print("FAIL", failure)
    print("lv2 metadata:", "FAILED" if failures else "ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
