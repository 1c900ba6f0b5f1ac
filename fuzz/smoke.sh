#!/usr/bin/env bash
# The CI smoke run: every fuzz target over its kept regression inputs, then
# fuzzed for about 30 seconds ($PLOTWELL_FUZZ_SECONDS) from its seed corpus.
# Any crash, leak, broken property, input slower than 2 s or memory use over
# 1 GB fails the run. One summary line per target; logs in build-fuzz/logs.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/fuzz_common.sh"

seconds=${PLOTWELL_FUZZ_SECONDS:-30}
logs=$FUZZ_BUILD/logs
mkdir -p "$logs"
failed=()
for target in "${FUZZ_TARGETS[@]}"; do
    ok=1
    fuzz_regressions "$target" "$logs/$target.regressions.log" || ok=0
    # A fresh corpus each time: the seeds stay as committed.
    corpus=$FUZZ_BUILD/smoke-corpus/$target
    rm -rf "$corpus"
    fuzz_run "$target" "$seconds" "$corpus" "$logs/$target.smoke.log" || ok=0
    ((ok)) || failed+=("$target")
done

if ((${#failed[@]})); then
    echo "Fuzz smoke run FAILED for: ${failed[*]}"
    exit 1
fi
echo "Fuzz smoke run: all ${#FUZZ_TARGETS[@]} targets clean"
