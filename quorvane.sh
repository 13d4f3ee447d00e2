#!/usr/bin/env bash
# Sets up, builds and starts the program: ./quorvane.sh [file]
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
quorvane_install_deps
build=${QUORVANE_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DQUORVANE_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)"
if [ ! -x "$build/quorvane" ]; then
    echo "The program has no window yet: only its libraries and tests are built (run ./test.sh)." >&2
    exit 1
fi
exec "$build/quorvane" "$@"
