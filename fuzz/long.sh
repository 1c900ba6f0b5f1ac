#!/usr/bin/env bash
# The long run: every fuzz target for 10 minutes ($PLOTWELL_FUZZ_SECONDS),
# at most two at a time ($PLOTWELL_FUZZ_JOBS), each from a corpus that is kept
# between long runs (build-fuzz/long-corpus). Prints the executions,
# executions per second and coverage of each target; logs in
# $PLOTWELL_FUZZ_LOGS (default build-fuzz/logs). Targets may be named as
# arguments; the default is all of them.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/fuzz_common.sh"

seconds=${PLOTWELL_FUZZ_SECONDS:-600}
jobs=${PLOTWELL_FUZZ_JOBS:-2}
logs=${PLOTWELL_FUZZ_LOGS:-$FUZZ_BUILD/logs}
mkdir -p "$logs"
targets=("$@")
((${#targets[@]})) || targets=("${FUZZ_TARGETS[@]}")

run_one() {
    local target=$1
    fuzz_regressions "$target" "$logs/$target.regressions.log" &&
        fuzz_run "$target" "$seconds" "$FUZZ_BUILD/long-corpus/$target" "$logs/$target.long.log"
}

failed=0
running=0
for target in "${targets[@]}"; do
    if ((running >= jobs)); then
        wait -n || failed=1
        ((running--))
    fi
    run_one "$target" > "$logs/$target.summary" 2>&1 &
    ((running++))
done
while ((running > 0)); do
    wait -n || failed=1
    ((running--))
done

for target in "${targets[@]}"; do
    cat "$logs/$target.summary"
done
if ((failed)); then
    echo "Fuzz long run: FINDINGS (see above)"
    exit 1
fi
echo "Fuzz long run: all ${#targets[@]} targets clean after $seconds s each"
