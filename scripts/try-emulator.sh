#!/usr/bin/env bash
# Tries the tool without hardware: builds the emulator and the tool, starts the emulator as a
# two-channel device whose values wander, input 1 reporting a sensor fault for 7 s of every
# minute, behind a serial port name the tool lists (/dev/ttyUSB9, or the next free number),
# makes its port the user's alone, and starts the tool as the user. Once the tool is closed (or
# Ctrl+C is pressed here) the emulator is stopped and its link and temporary files are removed.
# Making the name takes root: an account that is not root is asked for its sudo password once,
# first; nothing reads the terminal after that, so the command can be pasted.
#
# With --can the emulator is node 31 on the virtual CAN bus virtualcan:can0 instead (its server
# on 127.0.0.1:35468, needing no root), and the tool lists that bus (ZELK_VIRTUALCAN is set).
#
# usage: scripts/try-emulator.sh [--can] [-- EMULATOR-SWITCH...]
#   the emulator's switches (docs/emulator.md) after --, for example
#   -- --name ZELK-01QX-EMULATOR   a one-channel device
#   -- --refuse-every 7            an adapter that refuses every seventh frame
#   ZELK_BUILD_DIR   use the programs of this build tree as they are built instead of
#                    building the release flavour (the tests use build/ci)
#   ZELK_TRY_LINK    the port name to make instead of the first free /dev/ttyUSB9...
set -euo pipefail
cd "$(dirname "$0")/.."

switches=(--wander)
can=
if [ "${1:-}" = --can ]; then
  can=virtualcan:can0
  shift
fi
if [ $# -gt 0 ]; then
  if [ "$1" != -- ]; then
    echo "usage: $0 [--can] [-- EMULATOR-SWITCH...]   (the switches: docs/emulator.md)" >&2
    exit 2
  fi
  shift
  switches+=("$@")
fi

# Who started the script: the tool runs as this account and the port becomes its own.
user=$(id -u):$(id -g)
as_root=()
if [ -z "$can" ] && [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
  if ! sudo -n true 2>/dev/null </dev/null; then
    # The password prompt would take a line pasted after this command as the password (and
    # count it as a failed try): such lines are taken off the terminal first and named.
    if [ -t 0 ]; then
      ahead=()
      while IFS= read -r -t 0.2 line; do
        ahead+=("$line")
      done
      for line in "${ahead[@]}"; do
        printf 'Not run (pasted after the command, before the password): %s\n' "$line"
      done
    fi
    echo "The emulator's port name needs root: sudo asks for your password once."
  fi
  sudo -v </dev/null
fi

if [ -n "${ZELK_BUILD_DIR:-}" ]; then
  build=$ZELK_BUILD_DIR
else
  build=build/release
  ./scripts/setup.sh </dev/null
  ./scripts/build.sh release zelk-emulator zelk-tunebench </dev/null
fi
emulator=$(pwd)/$build/tests/emulator/zelk-emulator
tool=$(pwd)/$build/src/zelk-tunebench
case "$build" in /*) emulator=$build/tests/emulator/zelk-emulator; tool=$build/src/zelk-tunebench ;; esac

if [ -n "$can" ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/zelk-try.XXXXXX")
  pid=
  cleanup_can() {
    trap - EXIT INT TERM HUP
    if [ -n "$pid" ]; then
      kill -TERM "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
  }
  trap cleanup_can EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
  said=$work/emulator.out
  setsid "$emulator" --can "$can" "${switches[@]}" </dev/null >"$said" 2>&1 &
  pid=$!
  for _ in $(seq 200); do
    grep -q '^slave: ' "$said" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! grep -q '^slave: ' "$said" 2>/dev/null; then
    echo "the emulator did not start:" >&2
    cat "$said" >&2
    exit 1
  fi
  echo "Emulator on the CAN bus $can (zelk-emulator ${switches[*]}): pick it in the tool and"
  echo "connect. Close the tool to stop the emulator."
  status=0
  ZELK_VIRTUALCAN=1 "$tool" </dev/null || status=$?
  exit "$status"
fi

link=${ZELK_TRY_LINK:-}
if [ -z "$link" ]; then
  for n in $(seq 9 99); do
    if [ ! -e "/dev/ttyUSB$n" ] && [ ! -L "/dev/ttyUSB$n" ]; then
      link=/dev/ttyUSB$n
      break
    fi
  done
fi
if [ -z "$link" ] || [ -e "$link" ] || [ -L "$link" ]; then
  echo "no free port name for the emulator (${link:-/dev/ttyUSB9..99} taken)" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zelk-try.XXXXXX")
pid=
keeper=
cleanup() {
  trap - EXIT INT TERM HUP
  if [ -n "$keeper" ]; then
    kill "$keeper" 2>/dev/null || true
    wait "$keeper" 2>/dev/null || true
  fi
  if [ -n "$pid" ]; then
    # The emulator removes its link when it ends.
    "${as_root[@]}" kill -TERM "$pid" 2>/dev/null </dev/null || true
    for _ in $(seq 100); do
      "${as_root[@]}" kill -0 "$pid" 2>/dev/null </dev/null || break
      sleep 0.1
    done
    "${as_root[@]}" kill -KILL "$pid" 2>/dev/null </dev/null || true
  fi
  if [ -L "$link" ]; then
    "${as_root[@]}" rm -f "$link" </dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# In a session of its own, away from the terminal (Ctrl+C here ends it through the cleanup);
# the pid comes back at once.
said=$work/emulator.out
pid=$("${as_root[@]}" sh -c \
  'e=$1 l=$2 o=$3; shift 3; setsid "$e" --link "$l" "$@" </dev/null >"$o" 2>&1 & echo $!' \
  sh "$emulator" "$link" "$said" "${switches[@]}" </dev/null)
# It names its pseudo-terminal once the link stands, or it has ended.
for _ in $(seq 200); do
  grep -q '^slave: ' "$said" 2>/dev/null && break
  "${as_root[@]}" kill -0 "$pid" 2>/dev/null </dev/null || break
  sleep 0.1
done
slave=$(sed -n 's/^slave: //p' "$said")
if [ -z "$slave" ]; then
  echo "the emulator did not start:" >&2
  cat "$said" >&2
  exit 1
fi
# The pseudo-terminal and its link are root's: they become the user's alone, as a port the user
# opens should be; no other account may read or write what goes over it.
"${as_root[@]}" chown "$user" "$slave" </dev/null
"${as_root[@]}" chmod 600 "$slave" </dev/null
"${as_root[@]}" chown -h "$user" "$link" </dev/null

# sudo's password holds for some minutes; the cleanup after a long session needs it still.
if [ ${#as_root[@]} -gt 0 ]; then
  (
    trap 'kill "$nap" 2>/dev/null; exit 0' TERM
    while :; do
      sleep 60 &
      nap=$!
      wait "$nap"
      sudo -n -v </dev/null 2>/dev/null || true
    done
  ) &
  keeper=$!
fi

echo "Emulator on $link (zelk-emulator ${switches[*]}): pick it in the tool and connect. Close the tool"
echo "to stop the emulator."
status=0
"$tool" </dev/null || status=$?
exit "$status"
