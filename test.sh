#!/usr/bin/env bash
# Sets up, builds and runs every test: ./test.sh [extra cmake options]
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
quorvane_install_deps
build=${QUORVANE_BUILD_DIR:-build}
# The tests are turned on every time: ./quorvane.sh configures the same folder without them.
cmake -S . -B "$build" -G Ninja -DQUORVANE_BUILD_TESTS=ON "$@"
cmake --build "$build" -j "$(nproc)"
cd "$build"
# Under the sanitizers, undefined behaviour is reported with the calls that led to it.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
# A run that finds no test fails instead of passing on nothing.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --no-tests=error -j "$(nproc)"
