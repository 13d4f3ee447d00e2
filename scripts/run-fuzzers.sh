#!/usr/bin/env bash
# Runs the fuzz harnesses, two at a time at low priority, for the given time each:
#   scripts/run-fuzzers.sh SECONDS [Harness...]        (default: every harness)
# Needs the fuzz build (FUZZ_BUILD, default build-fuzz):
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQUORVANE_FUZZ=ON -DQUORVANE_BUILD_TESTS=OFF
#   cmake --build build-fuzz --target fuzzers
# Each harness starts from its committed seeds and grows a working corpus in
# <build>/fuzz-work/<Harness>/corpus; findings go to <build>/fuzz-work/<Harness>/findings and the log to
# <build>/fuzz-work/<Harness>/log. By default a crash does not stop the run (fork mode; the summary
# counts them); FUZZ_FORK=0 runs in one process, much faster where process start-up is slow, and stops
# at the first finding.
# Minimise a finding with  <build>/fuzz/<Harness> -minimize_crash=1 -runs=10000 <file>  and commit it
# to tests/fuzz/crashes/<Harness>/, where the normal build's replay test picks it up.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: run-fuzzers.sh SECONDS [Harness...]}
shift
build=${FUZZ_BUILD:-build-fuzz}
jobs=${FUZZ_JOBS:-2}
if [ $# -gt 0 ]; then
    harnesses=("$@")
else
    mapfile -t harnesses < <(ls tests/fuzz/corpus)
fi

run_one() {
    local h=$1 seconds=$2 build=$3
    local work="$build/fuzz-work/$h"
    local keepGoing="-fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1"
    [ "${FUZZ_FORK:-1}" = 0 ] && keepGoing="-print_final_stats=1"
    mkdir -p "$work/corpus" "$work/findings"
    # Only the working copy of the corpus is handed over: the fuzzer writes into the folders it reads.
    cp -n "tests/fuzz/corpus/$h"/* "$work/corpus/"
    # Leaks of the system libraries' one-time set-up are not findings of ours, and id3lib deletes its
    # frame iterators through a base of the wrong size on every tag it renders; ASan still checks every
    # access.
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:new_delete_type_mismatch=0:allocator_may_return_null=1} \
        nice -n 10 "$build/fuzz/$h" $keepGoing \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -artifact_prefix="$work/findings/" "$work/corpus" >"$work/log" 2>&1 || true
    local last
    last=$(grep -E '^#[0-9]+' "$work/log" | grep -v 'INITED' | tail -1)
    printf '%-16s %s findings: %s\n' "$h" "$last" "$(ls "$work/findings" | wc -l)"
}
export -f run_one
printf '%s\n' "${harnesses[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$build"
