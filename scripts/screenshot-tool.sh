#!/usr/bin/env bash
# Pictures of every tab of the running tool under Xvfb, connected through its window to the
# device emulator: a two-channel device, a one-channel device and a device that reports faults
# (shown red). The tool lists only the system's serial ports, so the emulator's port is linked
# as /dev/ttyUSB57, which takes root (sudo is used otherwise).
#
# usage: scripts/screenshot-tool.sh [folder]   (default screenshots/tool)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=$(realpath -m "${1:-screenshots/tool}")
mkdir -p "$out"

if [ -z "${ZELK_SCREENSHOT_INNER:-}" ]; then
  ./scripts/setup.sh --screenshots
  ./scripts/build.sh release zelk-tunebench zelk-emulator
  export ZELK_SCREENSHOT_INNER=1
  exec xvfb-run -a -s "-screen 0 1400x1000x24" "$0" "$out"
fi

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
program=$root/build/release/src/zelk-tunebench
emulator=$root/build/release/tests/emulator/zelk-emulator
port=/dev/ttyUSB57
work=$(mktemp -d)
emulator_pid=
program_pid=

stop() {
  if [ -n "$program_pid" ]; then
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
  fi
  if [ -n "$emulator_pid" ]; then
    "${sudo_cmd[@]}" kill "$emulator_pid" 2>/dev/null || true
    wait "$emulator_pid" 2>/dev/null || true
  fi
  program_pid=
  emulator_pid=
  return 0
}
trap 'stop; rm -rf "$work"' EXIT

shot() {
  sleep 0.7
  import -window "$window" "$out/$1.png"
  echo "  $out/$1.png"
}

# Tabs are picked by a click on their headers, which stand at fixed places for the window's size.
tab() {
  local x
  case $1 in
    connection) x=64 ;; settings) x=166 ;; state) x=258 ;; help) x=341 ;; about) x=433 ;;
  esac
  xdotool mousemove --window "$window" "$x" 22 click 1
}

# One device: the emulator with the given options, the tool started, connected by a click on
# its connect button, then a picture of each visible tab.
run_device() {
  local name=$1
  shift
  echo "$name:"
  "${sudo_cmd[@]}" "$emulator" --link "$port" "$@" >"$work/emulator-$name.log" 2>&1 &
  emulator_pid=$!
  for _ in $(seq 50); do [ -e "$port" ] && break; sleep 0.1; done
  "${sudo_cmd[@]}" chmod a+rw "$(readlink -f "$port")"

  (cd "$work" && exec "$program") >"$work/program-$name.log" 2>&1 &
  program_pid=$!
  window=$(xdotool search --sync --onlyvisible --name "Vantel Tune Bench ZELK" | head -n1)
  xdotool windowsize "$window" 1300 900
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  # The port scan runs once a second.
  sleep 2
  if [ "$name" = two-channel ]; then shot "$name-0-connection"; fi

  # The window is laid out for its size: the port list and the connect button stand in the
  # middle of the connection tab. The emulator's port is the last ttyUSB entry of the list.
  xdotool mousemove --window "$window" 688 452 click 1
  sleep 0.5
  xdotool key End Return
  sleep 0.5
  if [ "$name" = two-channel ]; then shot "$name-0-connection-port"; fi
  xdotool mousemove --window "$window" 650 480 click 1
  for _ in $(seq 100); do grep -q "Подключено" "$work/program-$name.log" && break; sleep 0.2; done
  sleep 1
  shot "$name-1-settings"
  tab state
  shot "$name-2-state"
  if [ "$name" = two-channel ]; then
    tab help
    shot "$name-3-help"
    tab about
    shot "$name-4-about"
    tab connection
    shot "$name-5-connection-connected"
  fi
  stop
}

run_device two-channel
run_device one-channel --name ZELK-01QX-EMULATOR
# Input 1: sensor fault and ADC fault; output 1 drives the sensor-fault error current (1 mA).
run_device fault --set 321F:9=9 --set 3224:1=1000 --set 6403:8=1000
echo "pictures in $out"
