#!/usr/bin/env bash
# Measures the decay time (RT60) of every factory preset with orvane-render and prints a Markdown
# table; with --write it also replaces the table in the README.
#
# Each preset renders a synthesised 0.3 s noise burst at 48 kHz in stereo; the RT60 is the tool's
# broadband measurement of the tail after the burst (Schroeder integral, line fitted from -5 to
# -25 dB, extended to -60 dB).
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build_dir="${ORVANE_BUILD_DIR:-$orvane_root/build}"
write_doc=false

if [ "${1:-}" = "--write" ]; then
    write_doc=true
elif [ "$#" -gt 0 ]; then
    echo "usage: scripts/preset-rt60.sh [--write]" >&2
    exit 2
fi

orvane_configure "$build_dir" >/dev/null
cmake --build "$build_dir" --target orvane-render >/dev/null
tool="$build_dir/tools/orvane-render"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

table="| Preset | pre_delay | room_size | damping | width | mix | RT60 at 48 kHz |"$'\n'
table+="|---|---|---|---|---|---|---|"$'\n'

# --list-presets: a header line, then the name in the first 16 columns and the values after it.
while IFS= read -r line; do
    name="$(printf '%s' "${line:0:16}" | sed 's/ *$//')"
    read -r pre_delay unit room_size damping width mix <<<"${line:16}"
    summary="$("$tool" --synth burst --rate 48000 --preset "$name" "$scratch/render.wav" --force)"
    rt60="$(printf '%s\n' "$summary" | sed -n 's/.*RT60 \([0-9.]*\) s.*/\1/p')"
    table+="| $name | $pre_delay $unit | $room_size | $damping | $width | $mix | ${rt60:-not measurable} s |"$'\n'
done < <("$tool" --list-presets | tail -n +2)

printf '%s' "$table"

if $write_doc; then
    doc="$orvane_root/README.md"
    printf '%s' "$table" >"$scratch/table.md"
    awk -v table="$scratch/table.md" '
        /<!-- preset-rt60:begin -->/ { print; while ((getline line < table) > 0) print line; skip = 1; next }
        /<!-- preset-rt60:end -->/ { skip = 0 }
        ! skip { print }
    ' "$doc" >"$scratch/README.md"
    cp "$scratch/README.md" "$doc"
    echo "updated $doc"
fi
