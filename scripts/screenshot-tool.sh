#!/usr/bin/env bash
# Pictures of every tab of the running tool under Xvfb, connected through its window to the
# device emulator: a two-channel device, a one-channel device and a device that reports faults
# (shown red); the trend tab of each. The tool lists only the system's serial ports, so the
# emulator's port is linked as /dev/ttyUSB57, which takes root (sudo is used otherwise). The tool
# runs with home, settings and runtime folders of its own. Exits non-zero with the reason when a
# connection does not come up.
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
emulator_log=
log=

# The tool keeps its file dialog's history and the like out of the user's folders.
for folder in home config data cache state runtime; do mkdir -m 700 "$work/$folder"; done
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data \
  XDG_CACHE_HOME=$work/cache XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/runtime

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

# Ends the run with the reason and the end of the log named, if any.
fail() {
  echo "screenshot-tool: $1" >&2
  if [ -n "${2:-}" ] && [ -f "$2" ]; then
    echo "--- last lines of $(basename "$2"):" >&2
    tail -n 15 "$2" >&2
  fi
  exit 1
}

# Runs the command given until it succeeds, for at most the given number of seconds.
wait_for() {
  local seconds=$1
  shift
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.2
  done
}

# The emulator names its pseudo-terminal once the link stands.
emulator_ready() {
  kill -0 "$emulator_pid" 2>/dev/null || fail "the emulator ended early" "$emulator_log"
  grep -q "^slave: " "$emulator_log"
}

program_running() {
  kill -0 "$program_pid" 2>/dev/null || fail "the tool ended early" "$log"
}

# The log line the tool writes once it tried a connection: "Порт: PATH".
asked_port() {
  program_running
  grep -q "Порт: " "$log"
}

# The colours of a rectangle of the window (WxH+X+Y), one "R G B" line (0..255) per pixel.
pixels() {
  import -window "$window" -crop "$1" -depth 8 txt:- 2>/dev/null |
    sed -n 's/^[0-9]*,[0-9]*: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p'
}

# The window is laid out for its size: the connection state, the port list and the connect
# button stand in the middle of the connection tab.
# The port list shows an entry: its text is drawn dark on the light box.
ports_listed() {
  program_running
  pixels 170x14+593+446 | awk '$1 + $2 + $3 < 200 { found = 1 } END { exit !found }'
}

# The connection state reads a failure, in red.
state_red() {
  pixels 90x14+589+421 | awk '$1 > 150 && $2 < 90 && $3 < 90 { found = 1 } END { exit !found }'
}

connect_outcome() {
  program_running
  grep -q -e "Подключено" -e "Не удалось подключиться" "$log" || state_red
}

tool_window() {
  program_running
  window=$(xdotool search --onlyvisible --name "Vantel Tune Bench ZELK" 2>/dev/null | head -n1)
  [ -n "$window" ]
}

shot() {
  sleep 0.7
  import -window "$window" "$out/$1.png"
  echo "  $out/$1.png"
}

# Tabs are picked by a click on their headers, which stand at fixed places for the window's size.
tab() {
  local x
  case $1 in
    connection) x=64 ;; settings) x=166 ;; state) x=258 ;; trend) x=337 ;; help) x=411 ;;
    about) x=499 ;;
  esac
  xdotool mousemove --window "$window" "$x" 22 click 1
}

# One device: the emulator with the given options, the tool started, the emulator's port picked
# by its name and connected by a click on the connect button, then a picture of each visible
# tab.
run_device() {
  local name=$1
  shift
  echo "$name:"
  emulator_log=$work/emulator-$name.log
  "${sudo_cmd[@]}" "$emulator" --link "$port" "$@" >"$emulator_log" 2>&1 &
  emulator_pid=$!
  local emulator_started=$SECONDS
  wait_for 15 emulator_ready || fail "the emulator did not start within 15 s" "$emulator_log"
  local slave
  slave=$(sed -n 's/^slave: //p' "$emulator_log")
  [ "$(readlink -f "$port")" = "$slave" ] || fail "$port does not lead to the emulator's $slave"
  # The user's alone, as the try-out keeps it.
  "${sudo_cmd[@]}" chown "$(id -u)" "$slave"
  "${sudo_cmd[@]}" chmod 600 "$slave"

  log=$work/program-$name.log
  (cd "$work" && exec "$program") >"$log" 2>&1 &
  program_pid=$!
  wait_for 30 tool_window || fail "the tool's window did not appear within 30 s" "$log"
  xdotool windowsize "$window" 1300 900
  xdotool windowfocus --sync "$window" 2>/dev/null || true

  # The port list is filled by the first port scan, a second or more after the start; the
  # emulator's link was made before, so it is among the entries then.
  wait_for 30 ports_listed || fail "the tool's port list stayed empty for 30 s" "$log"
  if [ "$name" = two-channel ]; then shot "$name-0-connection"; fi
  # The list opens on a click; typing selects the entry that starts with the text typed. An
  # entry reads "PATH, SN:...", so the comma keeps /dev/ttyUSB570 from matching.
  xdotool mousemove --window "$window" 688 452 click 1
  sleep 0.7
  xdotool type --delay 20 "$port,"
  xdotool key Return
  sleep 0.5
  if [ "$name" = two-channel ]; then shot "$name-0-connection-port"; fi
  xdotool mousemove --window "$window" 650 480 click 1

  wait_for 10 asked_port || fail "the tool did not start connecting within 10 s" "$log"
  local asked
  asked=$(sed -n 's/.*Порт: \([^[:space:]]*\).*/\1/p' "$log" | head -n1)
  [ "$asked" = "$port" ] || fail "the tool connects to ${asked:-nothing}, not to $port" "$log"
  wait_for 60 connect_outcome || fail "no connection to $port within 60 s" "$log"
  grep -q "Подключено" "$log" ||
    fail "the connection to $port did not come up: the window reads a failure" "$log"
  sleep 1
  shot "$name-1-settings"
  tab state
  shot "$name-2-state"
  # The trend of the last minute: for the two-channel device once the emulator's values have
  # moved for most of one, its fault on input 1 (35 s to 42 s of its minute) among them; for the
  # others after half a minute of polls.
  tab trend
  local until=30
  if [ "$name" = two-channel ]; then until=56; fi
  while [ $((SECONDS - emulator_started)) -lt $until ]; do sleep 1; done
  xdotool mousemove --window "$window" 950 58 click 1
  sleep 0.5
  xdotool key Home Return
  xdotool mousemove --window "$window" 650 880
  shot "$name-trend"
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

# Values that move over time, for the trend.
run_device two-channel --wander
run_device one-channel --name ZELK-01QX-EMULATOR
# Input 1: sensor fault and ADC fault; output 1 drives the sensor-fault error current (1 mA).
run_device fault --set 321F:9=9 --set 3224:1=1000 --set 6403:8=1000
echo "pictures in $out"
