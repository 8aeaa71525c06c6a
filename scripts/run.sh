#!/usr/bin/env bash
# Builds druvel and starts it (build 1.50; BUILD=140 for 1.40) in a working folder of its own,
# run/ (or DRUVEL_WORK).
#
# Unless DRUVEL_COM1 already names a device, COM1 is the register emulator on a pseudo-terminal,
# playing the demonstration register of resources/demo/ (register 12, 9600 baud); it stops when
# the program ends. Its key memory is kept in run/register/keys.txt, copied from the demo when
# missing. When the working folder has no settings file (no entry named KONFIG.TXT in any letter
# case: a file, or a link to anything or to nothing), KONFIG.TXT is written for it, so that
# answering Yes to the start-up question reads the register's goods, payments and keys.
#
# One run at a time in a working folder: a second one, while the first runs, would start a second
# emulator on the same key memory. The first holds a lock on run.lock there until it ends (the
# program holds it too, the emulator does not), and a second is refused.
#
# Whatever this script starts ends with the program, even when the script itself is killed
# outright: the emulator reads a pipe that only this script and the program write to, and ends at
# its end of file, and the lock goes with the last of the two.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=${DRUVEL_WORK:-$root/run}
mkdir -p "$work"
exec 9>>"$work/run.lock"
if ! flock -n 9; then
  echo "scripts/run.sh: druvel already runs in $work (started by another scripts/run.sh);" >&2
  echo "end that one first, or give this one another working folder in DRUVEL_WORK" >&2
  exit 1
fi
scripts/setup.sh
BUILD_TARGETS="druvel-${BUILD:-150} druvel-register" scripts/build.sh
build=$root/build  # the default preset's folder

if [ -z "${DRUVEL_COM1:-}" ]; then
  demo=$root/resources/demo
  register=$work/register
  mkdir -p "$register"
  [ -e "$register/keys.txt" ] || cp "$demo/keys.txt" "$register/keys.txt"
  rm -f "$register/link"
  # Descriptor 8 is the pipe's write end, inherited by the program; the emulator has its read end
  # as its input, and not the lock's descriptor.
  exec 8> >(cd "$register" && exec "$build/emulator/druvel-register" --until-eof 0 --number 12 \
      --goods "$demo/goods.txt" --payments 'KARTA|CZEK|BON TOWAROWY' --state "$register/keys.txt" \
      --link "$register/link" >/dev/null 9>&-)
  emulator=$!
  trap 'kill "$emulator" 2>/dev/null || true; wait "$emulator" 2>/dev/null || true' EXIT
  trap 'exit 130' INT TERM HUP
  for _ in $(seq 100); do
    [ -s "$register/link" ] && break
    kill -0 "$emulator" 2>/dev/null || { echo "the register emulator did not start" >&2; exit 1; }
    sleep 0.1
  done
  [ -s "$register/link" ] || { echo "the register emulator did not start" >&2; exit 1; }
  DRUVEL_COM1=$(cat "$register/link")
  export DRUVEL_COM1
  echo "register emulator (register 12) on COM1 = $DRUVEL_COM1"

  # The program finds its settings file in any letter case; one of the user's own is kept.
  . "$root/scripts/settings.sh"
  if ! has_settings "$work"; then
    if printf '$12\tcom1:9600:mux0:1\t5\r\n' | write_settings "$work"; then
      echo "wrote $work/KONFIG.TXT for register 12 on COM1"
    else
      echo "scripts/run.sh: did not write $work/KONFIG.TXT (a settings file came meanwhile, or the folder takes none)" >&2
    fi
  fi
fi

cd "$work"
status=0
"$build/druvel-${BUILD:-150}" || status=$?
exit "$status"
