#!/usr/bin/env bash
# Configures and builds druvel with a preset of CMakePresets.json: scripts/build.sh [PRESET]
# [CMAKE_ARGS...]. PRESET is default (into build/) unless given: asan, fuzz or bench; the further
# arguments go to the configure step. BUILD_TARGETS limits the build to the targets it names (the
# preset's otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."
preset=default
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  preset=$1
  shift
fi
cmake --preset "$preset" "$@" >/dev/null
cmake --build --preset "$preset" ${BUILD_TARGETS:+--target $BUILD_TARGETS}
