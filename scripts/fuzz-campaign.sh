# Open-ended fuzzing shared by scripts/fuzz-state.sh and scripts/fuzz-render-input.sh; source it.
#
#   orvane_fuzz_campaign MINUTES TARGET CAMPAIGN_NAME MAX_LEN DICTIONARY SEED_DIR...
#
# Builds the libFuzzer TARGET with AddressSanitizer and UndefinedBehaviorSanitizer (build-fuzz/),
# then fuzzes for MINUTES, growing one corpus that lives outside the tracked tree
# (~/.cache/orvanereverb/CAMPAIGN_NAME, or $ORVANE_FUZZ_DIR), so that several runs add up to one
# campaign. The SEED_DIRs are read, never written. Every run appends its figures to campaign.log
# beside the corpus. A finding is left in artifacts/ there and fails the run.

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

orvane_fuzz_campaign()
{
    local minutes="$1" target="$2" name="$3" max_len="$4" dictionary="$5"
    shift 5
    local build_dir="${ORVANE_FUZZ_BUILD_DIR:-$orvane_root/build-fuzz}"
    local campaign_dir="${ORVANE_FUZZ_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/orvanereverb/$name}"

    if ! [[ "$minutes" =~ ^[0-9]+$ ]] || [ "$minutes" -eq 0 ]; then
        echo "usage: $0 [MINUTES]   (a whole number of minutes, at least 1)" >&2
        exit 2
    fi

    orvane_install_deps
    orvane_configure "$build_dir" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DORVANE_BUILD_FUZZER=ON \
        -DORVANE_BUILD_TESTS=OFF -DORVANE_HOST_CHECKS=OFF >/dev/null
    cmake --build "$build_dir" --target "$target"

    mkdir -p "$campaign_dir/corpus" "$campaign_dir/artifacts"
    local log="$campaign_dir/run-$(date -u +%Y%m%dT%H%M%SZ).log"
    local findings_before
    findings_before="$(find "$campaign_dir/artifacts" -type f | wc -l)"

    echo "Fuzzing for $minutes minute(s); corpus $campaign_dir/corpus, output $log"
    local status=0
    "$build_dir/tests/fuzz/$target" "$campaign_dir/corpus" "$@" \
        -dict="$dictionary" -max_total_time=$((minutes * 60)) -timeout=60 -max_len="$max_len" \
        -print_final_stats=1 -artifact_prefix="$campaign_dir/artifacts/" >"$log" 2>&1 || status=$?

    local executions corpus_size findings coverage
    executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
    coverage="$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)"
    corpus_size="$(find "$campaign_dir/corpus" -type f | wc -l)"
    findings="$(($(find "$campaign_dir/artifacts" -type f | wc -l) - findings_before))"

    printf '%s\tminutes=%s\texecutions=%s\tcoverage=%s\tcorpus=%s\tfindings=%s\texit=%s\n' \
        "$(date -u +%FT%TZ)" "$minutes" "${executions:-?}" "${coverage:-?}" "$corpus_size" "$findings" "$status" \
        | tee -a "$campaign_dir/campaign.log"

    if [ "$status" -ne 0 ]; then
        echo "Finding(s) in $campaign_dir/artifacts; the fuzzer's report is in $log" >&2
    fi

    return "$status"
}
