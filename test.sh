#!/usr/bin/env bash
# Sets up, builds and runs every test: ./test.sh [extra cmake options]
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
quorvane_install_deps
build=${QUORVANE_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja "$@"
cmake --build "$build" -j "$(nproc)"
cd "$build"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$(nproc)"
