#!/usr/bin/env bash
# Open-ended fuzzing of the saved-state restore: bash scripts/fuzz-state.sh [MINUTES] (default 10).
#
# Grows one corpus in ~/.cache/orvane-reverb/state-fuzz (or $ORVANE_FUZZ_DIR) across runs, starting
# from the committed seeds (tests/fuzz/corpus), which are read, never written. A finding fails the
# run: minimise it, add it to tests/fuzz/corpus, and fix it (README, "Fuzzing the saved state").
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/fuzz-campaign.sh"
orvane_fuzz_campaign "${1:-10}" orvane_state_fuzzer state-fuzz 8192 "$orvane_root/tests/fuzz/state.dict" \
    "$orvane_root/tests/fuzz/corpus"
