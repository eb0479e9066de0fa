#!/bin/sh
# A fuzzing campaign, run by hand: builds every fuzz target optimised (-O2 -g) with
# AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer in a build directory of its own, runs
# each target for a number of executions from its seed corpus, and prints per target the
# executions, the executions per second and whether it found anything.
#
# Usage: tests/fuzz/campaign.sh [-r RUNS] [-b BUILD_DIR] [-j JOBS] [TARGET...]
#   -r RUNS       executions per target (default 10000000)
#   -b BUILD_DIR  build directory (default build/fuzz-campaign)
#   -j JOBS       parallel compile jobs (default 2)
#   TARGET        fuzz_* names to run (default: every tests/fuzz/fuzz_*.cpp)
# Environment: FUZZ_SEED (default 1), FUZZ_MAX_LEN (default: libFuzzer's own choice).
#
# What a campaign learns stays in BUILD_DIR/campaign: corpus/<name> grows from run to run (the
# seeds in tests/fuzz/corpus are only read), artifacts/<start time>/<target>/ holds the inputs
# of any crash, leak or time-out, logs/<target>.log the last run's output. Exit status: 1 when a
# target found something, 2 on a usage or build error.
set -eu

runs=10000000
build=build/fuzz-campaign
jobs=2
while getopts r:b:j:h option; do
    case "$option" in
    r) runs=$OPTARG ;;
    b) build=$OPTARG ;;
    j) jobs=$OPTARG ;;
    h)
        sed -n '2,/^set -eu/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'
        exit 0
        ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
case "$runs" in
'' | *[!0-9]*)
    echo "campaign: -r wants a number of executions, not '$runs'" >&2
    exit 2
    ;;
esac

cd "$(dirname "$0")/../.."
root=$(pwd)
case "$build" in /*) ;; *) build="$root/$build" ;; esac

if [ $# -gt 0 ]; then
    targets="$*"
else
    targets=$(for f in tests/fuzz/fuzz_*.cpp; do basename "$f" .cpp; done)
fi
for target in $targets; do
    if [ ! -f "tests/fuzz/$target.cpp" ]; then
        echo "campaign: no fuzz target '$target' (tests/fuzz/$target.cpp)" >&2
        exit 2
    fi
done

echo "== configuring $build"
mkdir -p "$build"
cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DSEEKMARK_SANITIZE=ON -DSEEKMARK_FUZZ=ON -DSEEKMARK_TESTS=ON -DSEEKMARK_WERROR=OFF \
    >"$build/campaign-configure.log" 2>&1 || {
    cat "$build/campaign-configure.log" >&2
    exit 2
}
echo "== building $(echo "$targets" | wc -w) targets"
# shellcheck disable=SC2086 # one word per target
cmake --build "$build" -j "$jobs" --target $targets || exit 2

campaign="$build/campaign"
stamp=$(date +%Y%m%d-%H%M%S)
mkdir -p "$campaign/logs"
found_any=0
report=""
for target in $targets; do
    name=${target#fuzz_}
    seeds="$root/tests/fuzz/corpus/$name"
    work="$campaign/corpus/$name"
    artifacts="$campaign/artifacts/$stamp/$target"
    log="$campaign/logs/$target.log"
    mkdir -p "$work" "$artifacts"
    [ -d "$seeds" ] || seeds=""

    echo "== $target: $runs executions"
    set -- -runs="$runs" -seed="${FUZZ_SEED:-1}" -print_final_stats=1 \
        -artifact_prefix="$artifacts/"
    [ -n "${FUZZ_MAX_LEN:-}" ] && set -- "$@" -max_len="$FUZZ_MAX_LEN"
    status=0
    "$build/bin/$target" "$@" "$work" ${seeds:+"$seeds"} >"$log" 2>&1 || status=$?

    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    # A run that stopped on a finding prints no final statistics: its last status line counts.
    [ -n "$executions" ] || executions=$(sed -n 's/^#\([0-9][0-9]*\).*/\1/p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    found=$(ls -A "$artifacts")
    [ -n "$found" ] || rmdir "$artifacts" "$campaign/artifacts/$stamp" 2>/dev/null || true
    if [ "$status" -ne 0 ] || [ -n "$found" ]; then
        found_any=1
        verdict="FOUND (exit $status): $(echo "$found" | paste -sd, -) see $log"
    else
        verdict="nothing"
    fi
    report="$report$(printf '%-32s %12s %10s  %s' "$target" "${executions:-?}" "${rate:-?}" "$verdict")
"
done

echo
printf '%-32s %12s %10s  %s\n' target executions exec/s found
printf '%s' "$report"
exit $found_any
