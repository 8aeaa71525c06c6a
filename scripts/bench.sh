#!/usr/bin/env bash
# The benchmark: the register line (bytes on the wire, time on a paced line), the program's
# start-up, its peak memory and the insert export, each against its limit, ending with a table of
# every figure and its ratio to the limit. A Release build goes into build-bench/ (the bench
# preset).
#
#   BENCH_PACED_RUNS (3), BENCH_STARTUP_RUNS (11), BENCH_EXPORT_RUNS (15), BENCH_ROAD_RUNS (9): repeats,
#   medians taken
#   BENCH_CALLGRIND=1 or --callgrind: also count the start-up's instructions under valgrind, printed
#   beside the wall times (a minute or two more a locale), and a warm export's
#   BENCH_EXPORT_PEER (bdeedc3): the commit whose export the insert export is measured beside, built
#   into a throw-away folder with this tree's export benchmark; empty: none
#   CONVERT: ImageMagick's convert (default: the Debian package's /usr/bin/convert)
set -euo pipefail
cd "$(dirname "$0")/.."
for arg in "$@"; do
  case $arg in
    --callgrind) BENCH_CALLGRIND=1 ;;
    *) echo "usage: scripts/bench.sh [--callgrind]" >&2; exit 2 ;;
  esac
done

extra=(imagemagick xvfb xauth twm)
[ "${BENCH_CALLGRIND:-0}" = 1 ] && extra+=(valgrind)
scripts/setup.sh "${extra[@]}"

build=build-bench  # the bench preset's folder
cmake --preset bench >/dev/null
cmake --build --preset bench

convert=${CONVERT:-/usr/bin/convert}
[ -x "$convert" ] || convert=$(command -v convert)

export LC_ALL=C.UTF-8
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
export BENCH_SUMMARY=$summary

load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "Machine: $(nproc) processors, load average $(load) at the start"

"$build/bench/druvel-bench-line"

callgrind=()
[ "${BENCH_CALLGRIND:-0}" = 1 ] && callgrind=(--callgrind)
# The start-up in the C locale, and in the Polish one that the program's users run, which loads
# Qt's translations.
for locale in C.UTF-8 pl_PL.UTF-8; do
  LC_ALL=$locale QT_QPA_PLATFORM=offscreen "$build/bench/druvel-bench-startup" "${callgrind[@]}"
  if command -v xvfb-run >/dev/null; then
    LC_ALL=$locale QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/druvel-bench-startup" \
      "${callgrind[@]}"
  fi
done

# The export beside the peer commit's, which is built with this tree's benchmark source: the same
# measurement of the other program.
peer=${BENCH_EXPORT_PEER-bdeedc3}
peer_args=()
if [ -n "$peer" ] && git rev-parse -q --verify "$peer^{commit}" >/dev/null 2>&1; then
  peerdir=$(mktemp -d /tmp/druvel-bench-peer-XXXXXX)
  trap 'rm -f "$summary"; rm -rf "$peerdir"' EXIT
  git archive "$peer" | tar -x -C "$peerdir"
  cp bench/export_bench.cpp bench/report.h "$peerdir/bench/"
  echo "Building $peer's export for the comparison"
  cmake -S "$peerdir" -B "$peerdir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$peerdir/build" --target druvel-bench-export >/dev/null
  peer_args=(--peer "$peerdir/build/bench/druvel-bench-export" --peer-name "$peer")
elif [ -n "$peer" ]; then
  echo "No commit $peer here: the export is measured without its peer"
fi
QT_QPA_PLATFORM=offscreen "$build/bench/druvel-bench-export" --convert "$convert" "${peer_args[@]}" "${callgrind[@]}"

# The road through the real window under Xvfb and twm, with the painting before the register
# calls on and off (DRUVEL_NO_SETTLE=1, a switch for this measurement only).
if command -v xvfb-run >/dev/null; then
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/druvel-bench-road"
fi

echo
echo "Summary (load average $(load) at the end; ratio = figure / limit)"
awk -F'\t' '{ printf "  %-50s %-11s %-14s %-6s %-7s %s\n", $1, $2, $3, $4, $5, $6 }' \
  <(printf 'measurement\tfigure\tlimit\tratio\ttarget\tnote\n'; cat "$summary")
