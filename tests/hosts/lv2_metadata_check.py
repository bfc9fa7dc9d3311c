#!/usr/bin/env python3
"""Checks the built LV2 bundle's Turtle with lv2_validate and reads it back with lv2info.

The framework generates the bundle's Turtle, and the build adds the factory presets to it.
lv2_validate reports a handful of faults in what the framework generates for every JUCE 7 plug-in
(listed below, each with the reason); those are accepted, any other error fails the check, so a
fault of our own making or a new one from the framework shows.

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

# (message, predicate, object) of the generator's known faults. None matches anything.
KNOWN_GENERATOR_FAULTS = [
    # The plug-in's doap:maintainer and doap:release: lv2core does not declare lv2:Plugin a
    # doap:Project, so the validator cannot infer the domain. Harmless to every host.
    ("Subject not in domain <http://usefulinc.com/ns/doap#Project>", "http://usefulinc.com/ns/doap#maintainer", None),
    ("Subject not in domain <http://usefulinc.com/ns/doap#Project>", "http://usefulinc.com/ns/doap#release", None),
    # The UI lists ui:noUserResize (a feature) as extension data and opts:interface (extension
    # data) as an optional feature.
    ("Object not in range <http://lv2plug.in/ns/lv2core#ExtensionData>", "http://lv2plug.in/ns/lv2core#extensionData",
     "http://lv2plug.in/ns/extensions/ui#noUserResize"),
    ("Object not in range <http://lv2plug.in/ns/lv2core#Feature>", "http://lv2plug.in/ns/lv2core#optionalFeature",
     "http://lv2plug.in/ns/ext/options#interface"),
    # Switch parameters carry lv2:portProperty toggled/enumeration although they are patch
    # properties, not ports; hosts read them as hints.
    ("Subject not in domain <http://lv2plug.in/ns/lv2core#Port>", "http://lv2plug.in/ns/lv2core#portProperty", None),
    # The host program list is written as a preset whose state key (":Program") is not declared.
    ("Use of undefined property", f"{URI}:Program", None),
    (f"Property <{URI}:Program> has no label", f"{URI}:Program", None),
]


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


def is_known(error):
    message, _, predicate, obj = (list(error) + [None, None, None])[:4]
    for known_message, known_predicate, known_object in KNOWN_GENERATOR_FAULTS:
        if message == known_message and predicate == known_predicate and known_object in (None, obj):
            return True
    return False


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    bundle = os.path.abspath(sys.argv[1])
    with open(sys.argv[2]) as table:
        preset_names = [entry["name"] for entry in json.load(table)]
    failures = []

    returncode, errors, lines = validator_errors(bundle)
    summary = [l for l in lines if l.startswith("Found ")]
    print("lv2_validate:", summary[0] if summary else f"exit {returncode}")
    unknown = [e for e in errors if not is_known(e)]
    for error in errors:
        print(("known  " if is_known(error) else "NEW    ") + " | ".join(error))
    if unknown:
        failures.append(f"lv2_validate reports {len(unknown)} error(s) beyond the generator's known faults")
    if returncode != 0 and not errors:
        failures.append("lv2_validate failed without reporting an error")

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

    # lv2info lists the labels of the plug-in's presets under "Presets:", one a line.
    presets = re.search(r"^\s*Presets:[ \t]*\n((?:[ \t]{2,}\S.*\n)*)", info.stdout, re.M)
    listed = [line.strip() for line in presets.group(1).splitlines()] if presets else []
    for name in preset_names:
        if listed.count(name) != 1:
            failures.append(f"lv2info lists the preset {name!r} {listed.count(name)} times, not once")

    for failure in failures:
        print("FAIL", failure)
    print("lv2 metadata:", "FAILED" if failures else "ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
