# Shared by fuzz/smoke.sh and fuzz/long.sh (sourced, not run): the targets,
# their options, and one fuzzing run with its one-line summary.

FUZZ_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
FUZZ_DIR=$FUZZ_ROOT/fuzz
FUZZ_BUILD=${PLOTWELL_FUZZ_BUILD:-$FUZZ_ROOT/build-fuzz}
FUZZ_TARGETS=(config_json pod_counts readings locators update_listing photo_decoder barcode_passes)

# Any crash, leak, property failure, input slower than 2 s or use of more
# than 1 GB fails a run.
FUZZ_LIMITS=(-timeout=2 -rss_limit_mb=1024)

# Leaks inside third-party libraries that the program cannot free.
export LSAN_OPTIONS="suppressions=$FUZZ_DIR/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

fuzz_options() {
    case $1 in
    config_json | pod_counts) echo "-dict=$FUZZ_DIR/dicts/json.dict -max_len=8192" ;;
    readings | locators) echo "-max_len=512" ;;
    update_listing) echo "-dict=$FUZZ_DIR/dicts/listing.dict -max_len=8192" ;;
    photo_decoder | barcode_passes) echo "-max_len=65536" ;;
    esac
}

# The folders that seed a target: the committed seeds and those the build
# made (the photo corpus).
fuzz_seed_dirs() {
    local dir
    for dir in "$FUZZ_DIR/corpus/$1" "$FUZZ_BUILD/seeds/$1"; do
        [[ -d $dir ]] && echo "$dir"
    done
}

fuzz_binary() {
    local bin=$FUZZ_BUILD/bin/fuzz_$1
    if [[ ! -x $bin ]]; then
        echo "fuzz $1: FAILED (no binary $bin: run fuzz/build.sh first)" >&2
        return 1
    fi
    echo "$bin"
}

# What went wrong, from a libFuzzer log.
fuzz_failure_kind() {
    local log=$1
    if grep -q 'FUZZ PROPERTY BROKEN' "$log"; then echo "property broken"
    elif grep -q 'ERROR: libFuzzer: timeout' "$log"; then echo "timeout"
    elif grep -q 'out-of-memory' "$log"; then echo "out of memory"
    elif grep -q 'ERROR: LeakSanitizer' "$log"; then echo "leak"
    elif grep -q 'runtime error:' "$log"; then echo "undefined behaviour"
    elif grep -q 'ERROR: AddressSanitizer' "$log"; then echo "memory error"
    elif grep -q 'deadly signal' "$log"; then echo "crash"
    else echo "exit status $2"
    fi
}

fuzz_show_failure() {
    local log=$1
    echo "---- $log (end) ----"
    grep -v -E '^#[0-9]+\s+(NEW|REDUCE|pulse|INITED)|^\s+NEW_FUNC' "$log" | tail -n 50
    echo "----"
}

# fuzz_regressions TARGET LOG: runs the target once over every kept input
# of fuzz/regressions/TARGET. Prints one line; fails when any input fails.
fuzz_regressions() {
    local target=$1 log=$2 bin
    bin=$(fuzz_binary "$target") || return 1
    local dir=$FUZZ_DIR/regressions/$target
    local files=()
    [[ -d $dir ]] && mapfile -t files < <(find "$dir" -type f ! -name '.*' | sort)
    if ((${#files[@]} == 0)); then
        echo "fuzz $target: no regression inputs"
        return 0
    fi
    local rc=0
    "$bin" "${FUZZ_LIMITS[@]}" "${files[@]}" >"$log" 2>&1 || rc=$?
    if ((rc != 0)); then
        echo "fuzz $target: FAILED on a regression input ($(fuzz_failure_kind "$log" $rc))"
        fuzz_show_failure "$log"
        return 1
    fi
    echo "fuzz $target: ${#files[@]} regression inputs pass"
}

# fuzz_run TARGET SECONDS CORPUS LOG: fuzzes from CORPUS (new inputs go
# there) and the seed folders for SECONDS. Prints one summary line with the
# executions, executions per second and coverage; fails on any finding,
# whose input is kept in $FUZZ_BUILD/artifacts/TARGET/.
fuzz_run() {
    local target=$1 seconds=$2 corpus=$3 log=$4 bin
    bin=$(fuzz_binary "$target") || return 1
    local artifacts=$FUZZ_BUILD/artifacts/$target
    mkdir -p "$corpus" "$artifacts"
    local seeds=()
    mapfile -t seeds < <(fuzz_seed_dirs "$target")
    local rc=0
    # shellcheck disable=SC2046
    "$bin" "${FUZZ_LIMITS[@]}" $(fuzz_options "$target") -max_total_time="$seconds" \
        -print_final_stats=1 -artifact_prefix="$artifacts/" \
        "$corpus" "${seeds[@]}" >"$log" 2>&1 || rc=$?

    local runs rate rss cov
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -n 1)
    cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' "$log" | tail -n 1 |
        sed -E 's/cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+)/cov \1, ft \2, corpus \3/')
    if ((rc != 0)); then
        echo "fuzz $target: FAILED ($(fuzz_failure_kind "$log" $rc)) after ${runs:-?} runs;" \
            "input kept in $artifacts/"
        fuzz_show_failure "$log"
        return 1
    fi
    echo "fuzz $target: ok, ${runs:-?} runs in ${seconds} s, ${rate:-?} exec/s," \
        "${cov:-cov ?}, peak rss ${rss:-?} MB"
}
