#!/usr/bin/env bash
# Sets up, builds and starts the program: ./quorvane.sh [file]
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
quorvane_install_deps
build=${QUORVANE_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DQUORVANE_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)"
exec "$build/quorvane" "$@"
