#!/usr/bin/env bash
# CI's fuzz step: builds every fuzz harness with clang (installing the compiler where it is missing) and
# runs each for the given time (default 20 seconds) from its seeds and its reproducers, as many at once
# as there are cores. A crash, a leak, a timeout (25 s an input), a run out of memory or an allocation
# larger than the limit fails the harness; the step fails when any harness does, or when the build fails.
#   scripts/check-fuzzers.sh [SECONDS]
# Ends with the line  fuzz: N harnesses, N passed, N failed, N executions
# Each harness's log and findings stay in <build>/fuzz-check/<Harness>/ (FUZZ_BUILD, default build-fuzz;
# FUZZ_BUILD_JOBS and FUZZ_JOBS limit the build's jobs and the harnesses run at once, by default the cores).
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
build=${FUZZ_BUILD:-build-fuzz}
jobs=${FUZZ_JOBS:-$(nproc)}

source scripts/deps.sh
if ! quorvane_install_deps "${QUORVANE_PACKAGES[@]}" "${QUORVANE_FUZZ_PACKAGES[@]}"; then
    echo "fuzz: not run (the packages could not be installed)"
    exit 1
fi
if ! { CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DQUORVANE_FUZZ=ON -DQUORVANE_BUILD_TESTS=OFF &&
    cmake --build "$build" --target fuzzers -j "${FUZZ_BUILD_JOBS:-$(nproc)}"; }; then
    echo "fuzz: not run (the fuzz build failed)"
    exit 1
fi

mapfile -t harnesses < <(ls tests/fuzz/corpus)
rm -rf "$build/fuzz-check"

check_one() {
    local h=$1 seconds=$2 build=$3
    local work="$build/fuzz-check/$h"
    local crashes=()
    mkdir -p "$work/corpus" "$work/findings"
    # The fuzzer writes into the first folder it is given, so it gets a copy of the seeds.
    cp "tests/fuzz/corpus/$h"/* "$work/corpus/"
    [ -d "tests/fuzz/crashes/$h" ] && crashes=("tests/fuzz/crashes/$h")
    # id3lib deletes its frame iterators through a base of the wrong size on every tag it renders;
    # ASan still checks every access, and leaks are checked against the system libraries' list.
    ASAN_OPTIONS=${ASAN_OPTIONS:-new_delete_type_mismatch=0} \
        LSAN_OPTIONS=suppressions=$PWD/tests/sanitizer/lsan.supp \
        UBSAN_OPTIONS=print_stacktrace=1 \
        "$build/fuzz/$h" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
        -max_len=65536 -print_final_stats=1 -artifact_prefix="$work/findings/" \
        "$work/corpus" "${crashes[@]}" >"$work/log" 2>&1
    echo $? >"$work/status"
}
export -f check_one
printf '%s\n' "${harnesses[@]}" | xargs -P "$jobs" -I{} bash -c 'check_one "$@"' _ {} "$seconds" "$build"

passed=0 failed=0 executions=0
for h in "${harnesses[@]}"; do
    work="$build/fuzz-check/$h"
    status=$(cat "$work/status" 2>/dev/null || echo 1)
    runs=$(grep -aE '^stat::number_of_executed_units:' "$work/log" | tail -n 1 | awk '{print $2}')
    runs=${runs:-0}
    executions=$((executions + runs))
    if [ "$status" -eq 0 ]; then
        passed=$((passed + 1))
        printf '%-16s passed, %s executions\n' "$h" "$runs"
    else
        failed=$((failed + 1))
        printf '%-16s FAILED (exit %s), %s executions; findings in %s, the end of its log:\n' \
            "$h" "$status" "$runs" "$work/findings"
        tail -n 40 "$work/log" | sed 's/^/    /'
    fi
done
echo "fuzz: ${#harnesses[@]} harnesses, $passed passed, $failed failed, $executions executions"
[ "$failed" -eq 0 ]
