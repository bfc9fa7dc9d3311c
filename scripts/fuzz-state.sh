#!/usr/bin/env bash
# Open-ended fuzzing of the saved-state restore: bash scripts/fuzz-state.sh [MINUTES] (default 10).
#
# Builds the libFuzzer target with AddressSanitizer and UndefinedBehaviorSanitizer (build-fuzz/),
# then fuzzes for MINUTES, growing one corpus that lives outside the tracked tree, so that several
# runs add up to one campaign. The committed seeds (tests/fuzz/corpus) are read, never written.
# Every run appends its figures to campaign.log beside the corpus. A finding is left in
# artifacts/ there and fails the run: minimise it, add it to tests/fuzz/corpus, and fix it
# (README, "Fuzzing the saved state").
set -euo pipefail

minutes="${1:-10}"
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build_dir="${ORVANE_FUZZ_BUILD_DIR:-$orvane_root/build-fuzz}"
campaign_dir="${ORVANE_FUZZ_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/orvanereverb/state-fuzz}"

if ! [[ "$minutes" =~ ^[0-9]+$ ]] || [ "$minutes" -eq 0 ]; then
    echo "usage: $0 [MINUTES]   (a whole number of minutes, at least 1)" >&2
    exit 2
fi

orvane_install_deps
orvane_configure "$build_dir" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DORVANE_BUILD_FUZZER=ON \
    -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_TOOLS=OFF -DORVANE_HOST_CHECKS=OFF >/dev/null
cmake --build "$build_dir" --target orvane_state_fuzzer

mkdir -p "$campaign_dir/corpus" "$campaign_dir/artifacts"
log="$campaign_dir/run-$(date -u +%Y%m%dT%H%M%SZ).log"
findings_before="$(find "$campaign_dir/artifacts" -type f | wc -l)"

echo "Fuzzing for $minutes minute(s); corpus $campaign_dir/corpus, output $log"
status=0
"$build_dir/tests/fuzz/orvane_state_fuzzer" "$campaign_dir/corpus" "$orvane_root/tests/fuzz/corpus" \
    -dict="$orvane_root/tests/fuzz/state.dict" -max_total_time=$((minutes * 60)) -timeout=60 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$campaign_dir/artifacts/" >"$log" 2>&1 || status=$?

executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
corpus_size="$(find "$campaign_dir/corpus" -type f | wc -l)"
findings="$(($(find "$campaign_dir/artifacts" -type f | wc -l) - findings_before))"

printf '%s\tminutes=%s\texecutions=%s\tcorpus=%s\tfindings=%s\texit=%s\n' \
    "$(date -u +%FT%TZ)" "$minutes" "${executions:-?}" "$corpus_size" "$findings" "$status" \
    | tee -a "$campaign_dir/campaign.log"

if [ "$status" -ne 0 ]; then
    echo "Finding(s) in $campaign_dir/artifacts; the fuzzer's report is in $log" >&2
fi

exit "$status"
