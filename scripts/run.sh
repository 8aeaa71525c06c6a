#!/usr/bin/env bash
# Builds druvel and starts it (build 1.50; BUILD=140 for 1.40) in a working folder of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
work=${DRUVEL_WORK:-$PWD/run}
mkdir -p "$work"
cd "$work"
exec "$OLDPWD/${BUILD_DIR:-build}/druvel-${BUILD:-150}"
