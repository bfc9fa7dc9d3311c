#!/usr/bin/env bash
# Open-ended fuzzing of orvane-render's input files (WAV, AIFF, FLAC):
# bash scripts/fuzz-render-input.sh [MINUTES] (default 10).
#
# Grows one corpus in ~/.cache/orvane-reverb/render-input-fuzz (or $ORVANE_FUZZ_DIR) across runs,
# starting from the short valid files the build writes and every past finding
# (tests/fuzz/render-corpus), which are read, never written. A finding fails the run: minimise it,
# add it to tests/fuzz/render-corpus, and fix it (README, "Fuzzing the render tool's input").
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/fuzz-campaign.sh"
build_dir="${ORVANE_FUZZ_BUILD_DIR:-$orvane_root/build-fuzz}"
orvane_fuzz_campaign "${1:-10}" orvane_render_input_fuzzer render-input-fuzz 4096 \
    "$orvane_root/tests/fuzz/render.dict" "$build_dir/tests/fuzz/render-seeds" "$orvane_root/tests/fuzz/render-corpus"
