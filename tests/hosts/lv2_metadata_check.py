#!/usr/bin/env python3
"""Checks the built LV2 bundle's Turtle with lv2_validate and reads it back with lv2info.

The build writes the bundle's Turtle from the plug-in's description. lv2_validate must report no
error at all; lv2info must show the stereo audio ports, one control port per parameter in the
parameters' order with its name, range, default and kind, the two level outputs, every factory
preset once, and nothing the plug-in does not need from the host.

Usage: lv2_metadata_check.py <bundle dir> <description>

The description is the JSON of the plug-in's parameters and factory presets that the build writes.
"""

import os
import re
import subprocess
import sys

from hostcheck import LV2_URI, PLUGIN_NAME, load_description

# The ports in index order: the stereo audio ins and outs, then one control port per parameter in
# the parameters' order, then the level meters' outputs.
AUDIO_PORTS = [("Input", "audio_in_1"), ("Input", "audio_in_2"), ("Output", "audio_out_1"), ("Output", "audio_out_2")]
FIRST_CONTROL_PORT = len(AUDIO_PORTS)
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


def port_blocks(info):
    """The index and the text of each port lv2info lists, in its order."""
    parts = re.split(r"^\s*Port (\d+):\s*$", info, flags=re.M)
    return [(int(index), block) for index, block in zip(parts[1::2], parts[2::2])]


def port_field(block, name):
    return re.search(rf"^\s*{name}:\s+(.*?)\s*$", block, re.M).group(1)


def direction(block):
    return "Input" if "lv2core#InputPort" in block else "Output"


def control_ports(info):
    """(index, direction, symbol, minimum, default, maximum, toggled) of each control port lv2info lists."""
    return [(index, direction(block), port_field(block, "Symbol"), float(port_field(block, "Minimum")),
             float(port_field(block, "Default")), float(port_field(block, "Maximum")), "lv2core#toggled" in block)
            for index, block in port_blocks(info) if "lv2core#ControlPort" in block]


def as_printed(value):
    """A value as lv2info shows it: six decimals."""
    return float(f"{value:f}")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    bundle = os.path.abspath(sys.argv[1])
    description = load_description(sys.argv[2])
    preset_names = list(description.presets)
    failures = []

    returncode, errors, lines = validator_errors(bundle)
    summary = [l for l in lines if l.startswith("Found ")]
    print("lv2_validate:", summary[0] if summary else f"exit {returncode}")
    for error in errors:
        print("error: " + " | ".join(error))
    if errors or returncode != 0:
        failures.append(f"lv2_validate reports {len(errors)} error(s), exit {returncode}")

    env = dict(os.environ, LV2_PATH=os.path.dirname(bundle))
    info = subprocess.run(["lv2info", LV2_URI], capture_output=True, text=True, env=env)
    print(info.stdout)
    if info.returncode != 0 or not info.stdout.startswith(LV2_URI):
        failures.append(f"lv2info does not find {LV2_URI}")
    if not re.search(rf"^\s*Name:\s+{PLUGIN_NAME}\s*$", info.stdout, re.M):
        failures.append(f"lv2info does not name the plug-in {PLUGIN_NAME}")
    blocks = port_blocks(info.stdout)
    ports = [(index, direction(block), port_field(block, "Symbol"))
             for index, block in blocks if "lv2core#AudioPort" in block]
    expected_ports = [(index, *port) for index, port in enumerate(AUDIO_PORTS)]
    if ports != expected_ports:
        failures.append(f"audio ports are {ports}, expected a stereo input and a stereo output {expected_ports}")
    for side in ("left", "right"):
        if info.stdout.count(f"port-groups#{side}") != 2:
            failures.append(f"the {side} input and output ports are not both designated {side}")

    # Hosts that take the values in port order (ecasound) and state saved by port index rely on
    # the parameters' order and on the audio ports coming first.
    expected_controls = [(FIRST_CONTROL_PORT + position, "Input", p.lv2_symbol, as_printed(p.minimum),
                          as_printed(p.default), as_printed(p.maximum), p.kind == "toggle")
                         for position, p in enumerate(description.parameters)]
    expected_controls += [(FIRST_CONTROL_PORT + len(description.parameters) + position, "Output", symbol, 0.0, 0.0,
                           1.0, False) for position, symbol in enumerate(LEVEL_PORTS)]
    if control_ports(info.stdout) != expected_controls:
        failures.append(f"control ports are {control_ports(info.stdout)}, expected {expected_controls}")
    names = {port_field(block, "Symbol"): port_field(block, "Name") for _, block in blocks}
    for parameter in description.parameters:
        if names.get(parameter.lv2_symbol) != parameter.name:
            failures.append(f"the port {parameter.lv2_symbol} is named {names.get(parameter.lv2_symbol)!r}, "
                            f"not {parameter.name!r}")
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
