# Open-ended fuzzing shared by scripts/fuzz-state.sh and scripts/fuzz-render-input.sh; source it.
#
#   orvane_fuzz_campaign MINUTES TARGET CAMPAIGN_NAME MAX_LEN DICTIONARY SEED_DIR...
#
# Builds the libFuzzer TARGET with AddressSanitizer and UndefinedBehaviorSanitizer (build-fuzz/,
# or an existing build configured with ORVANE_BUILD_FUZZER=ON given as $ORVANE_FUZZ_BUILD_DIR, such
# as build-asan/), then fuzzes for MINUTES, growing one corpus that lives outside the tracked tree
# (~/.cache/orvane-reverb/CAMPAIGN_NAME, or $ORVANE_FUZZ_DIR), so that several runs add up to one
# campaign. The SEED_DIRs are read, never written. The fuzzer runs in a child process that is
# restarted after a finding, so one finding does not end the campaign; every finding is left in
# artifacts/ beside the corpus and fails the run. Every run appends its figures to campaign.log.

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

orvane_fuzz_campaign()
{
    local minutes="$1" target="$2" name="$3" max_len="$4" dictionary="$5"
    shift 5
    local build_dir="${ORVANE_FUZZ_BUILD_DIR:-$orvane_root/build-fuzz}"
    local campaign_dir="${ORVANE_FUZZ_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/orvane-reverb/$name}"

    if ! [[ "$minutes" =~ ^[0-9]+$ ]] || [ "$minutes" -eq 0 ]; then
        echo "usage: $0 [MINUTES]   (a whole number of minutes, at least 1)" >&2
        exit 2
    fi

    if [ -z "${ORVANE_FUZZ_BUILD_DIR:-}" ] || [ ! -f "$build_dir/CMakeCache.txt" ]; then
        orvane_install_deps
        orvane_configure "$build_dir" -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
            -DORVANE_BUILD_FUZZER=ON -DORVANE_BUILD_TESTS=OFF -DORVANE_HOST_CHECKS=OFF >/dev/null
    fi
    cmake --build "$build_dir" --target "$target"

    mkdir -p "$campaign_dir/corpus" "$campaign_dir/artifacts"
    local log="$campaign_dir/run-$(date -u +%Y%m%dT%H%M%SZ).log"
    local findings_before
    findings_before="$(find "$campaign_dir/artifacts" -type f | wc -l)"

    echo "Fuzzing for $minutes minute(s); corpus $campaign_dir/corpus, output $log"
    local status=0
    "$build_dir/tests/fuzz/$target" "$campaign_dir/corpus" "$@" \
        -dict="$dictionary" -max_total_time=$((minutes * 60)) -timeout=60 -max_len="$max_len" \
        -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
        -artifact_prefix="$campaign_dir/artifacts/" >"$log" 2>&1 || status=$?

    # The last status line of the fork mode: "#EXECUTIONS: cov: C ft: F corp: N ...".
    local last executions coverage corpus_size findings
    last="$(grep -E '^#[0-9]+: cov:' "$log" | tail -n 1)"
    executions="$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")"
    coverage="$(sed -E 's/.* cov: ([0-9]+).*/\1/' <<<"$last")"
    corpus_size="$(find "$campaign_dir/corpus" -type f | wc -l)"
    findings="$(($(find "$campaign_dir/artifacts" -type f | wc -l) - findings_before))"

    if [ "$findings" -gt 0 ] && [ "$status" -eq 0 ]; then
        status=1
    fi

    printf '%s\tminutes=%s\texecutions=%s\tcoverage=%s\tcorpus=%s\tfindings=%s\texit=%s\n' \
        "$(date -u +%FT%TZ)" "$minutes" "${executions:-?}" "${coverage:-?}" "$corpus_size" "$findings" "$status" \
        | tee -a "$campaign_dir/campaign.log"

    if [ "$status" -ne 0 ]; then
        echo "Finding(s) in $campaign_dir/artifacts; the fuzzer's report is in $log" >&2
    fi

    return "$status"
}
