#!/usr/bin/env bash
# The CI smoke run: every fuzz target over its kept regression inputs, then
# fuzzed for about 30 seconds ($PLOTWELL_FUZZ_SECONDS) from its seed corpus.
# Any crash, leak, broken property, input slower than 2 s or memory use over
# 1 GB fails the run. Targets run side by side, one a core
# ($PLOTWELL_FUZZ_JOBS), each for its full time; their lines come out whole,
# in the targets' order. Logs in build-fuzz/logs.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/fuzz_common.sh"

seconds=${PLOTWELL_FUZZ_SECONDS:-30}
jobs=${PLOTWELL_FUZZ_JOBS:-$(nproc)}
logs=$FUZZ_BUILD/logs
mkdir -p "$logs"

# One target: its regressions, then a fresh corpus fuzzed (the seeds stay as
# committed). Its lines go to $logs/TARGET.summary, and "ok" or "failed" to
# $logs/TARGET.result once it is done.
smoke_target() {
    local target=$1 result=ok
    {
        fuzz_regressions "$target" "$logs/$target.regressions.log" || result=failed
        local corpus=$FUZZ_BUILD/smoke-corpus/$target
        rm -rf "$corpus"
        fuzz_run "$target" "$seconds" "$corpus" "$logs/$target.smoke.log" || result=failed
    } >"$logs/$target.summary" 2>&1
    echo "$result" >"$logs/$target.result"
}

for target in "${FUZZ_TARGETS[@]}"; do
    rm -f "$logs/$target.result"
    while (($(jobs -rp | wc -l) >= jobs)); do
        wait -n
    done
    smoke_target "$target" &
done
wait

failed=()
for target in "${FUZZ_TARGETS[@]}"; do
    cat "$logs/$target.summary"
    [[ $(cat "$logs/$target.result" 2>/dev/null) == ok ]] || failed+=("$target")
done

if ((${#failed[@]})); then
    echo "Fuzz smoke run FAILED for: ${failed[*]}"
    exit 1
fi
echo "Fuzz smoke run: all ${#FUZZ_TARGETS[@]} targets clean"
