#!/usr/bin/env bash
# Configures and builds druvel into build/ (or the folder in BUILD_DIR); BUILD_TARGETS limits
# the build to the targets it names (everything otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" ${BUILD_TARGETS:+--target $BUILD_TARGETS}
