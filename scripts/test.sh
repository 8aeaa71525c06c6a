#!/usr/bin/env bash
# Everything from a fresh Debian 12 machine to a green test run: the tests, the same tests built
# with AddressSanitizer and UndefinedBehaviorSanitizer (into build-asan/), and a short run of
# every fuzz target (scripts/fuzz.sh, into build-fuzz/; FUZZ_SECONDS per target, default 10).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j"$(nproc)"

asan=${ASAN_BUILD_DIR:-build-asan}
BUILD_DIR=$asan scripts/build.sh -DDRUVEL_SANITIZE=ON
UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp ctest --test-dir "$asan" --output-on-failure -j"$(nproc)"

scripts/fuzz.sh "${FUZZ_SECONDS:-10}"
