#!/usr/bin/env bash
# Everything from a fresh Debian 12 machine to a green test run: the tests, the same tests built
# with AddressSanitizer and UndefinedBehaviorSanitizer (the asan preset, into build-asan/), and a
# short run of every fuzz target (scripts/fuzz.sh, into build-fuzz/; FUZZ_SECONDS per target,
# default 10). The test presets carry the tests' environment.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen
ctest --preset default -j"$(nproc)"

scripts/build.sh asan
ctest --preset asan -j"$(nproc)"

scripts/fuzz.sh "${FUZZ_SECONDS:-10}"
