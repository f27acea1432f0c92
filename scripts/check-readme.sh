#!/usr/bin/env bash
# Runs each command README.md shows (its indented lines) that a build machine can run, as the
# README shows it, and fails when one does not do what the README says:
#   zelk-tune ...             the build's zelk-tune: one without a port ends with 0; one that
#                             names a port the machine lacks fails as the link fails, never as
#                             a usage error (2)
#   ./scripts/try-emulator.sh ...
#                             with the build's programs (ZELK_BUILD_DIR), no display (Qt's
#                             offscreen platform) and a port name of its own: the tool starts
#                             with the emulator listed, and ends with the emulator and its port
#                             gone when the tool is told to close; needs root or sudo without a
#                             password, and is passed over (said so) without them
#   sudo apt install ./x.deb  simulated (apt-get --simulate): the package installs with its
#                             dependencies
#   ./scripts/package-deb.sh, ./scripts/test.sh
#                             the test command runs them itself before this check
#   ./scripts/run.sh          with --version: builds the release flavour and answers
# Any other command fails the check until it is given a rule here.
#   ZELK_BUILD_DIR  the build tree whose programs are used (default build/ci)
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$(realpath -m "${ZELK_BUILD_DIR:-build/ci}")
tune=$build/src/zelk-tune
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME=$work/state XDG_CONFIG_HOME=$work/config HOME=$work/home
mkdir -p "$HOME"

failed=0
fail() {
  echo "README check: $1" >&2
  failed=1
}

# The README's indented lines: its commands, a shell loop's lines joined.
mapfile -t commands < <(sed -n 's/^    \(\S.*\)$/\1/p' README.md)
[ ${#commands[@]} -gt 0 ] || fail "README.md shows no command"

try_out() {
  local line=$1
  if [ "$(id -u)" -ne 0 ] && ! sudo -n true 2>/dev/null </dev/null; then
    echo "  passed over: the emulator's port name takes root or sudo without a password"
    return
  fi
  local link=/dev/ttyUSBreadme$$
  local said=$work/try.out
  ZELK_BUILD_DIR=$build ZELK_TRY_LINK=$link QT_QPA_PLATFORM=offscreen TMPDIR=$work \
    setsid bash -c "$line" </dev/null >"$said" 2>&1 &
  local pid=$!
  local shown=
  for _ in $(seq 1200); do
    if grep -q 'Запуск программы' "$said" && grep -q "Emulator on $link" "$said"; then
      shown=1
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  # A second for the window's signal handling, then the close a desktop's logout gives.
  sleep 1
  kill -TERM -- "-$pid" 2>/dev/null
  local ended=
  for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || { ended=1; break; }
    sleep 0.1
  done
  [ -n "$ended" ] || { kill -KILL -- "-$pid" 2>/dev/null; fail "$line: did not end after the tool closed"; }
  wait "$pid" 2>/dev/null
  [ -n "$shown" ] || fail "$line: the tool did not start with the emulator's port: $(tail -n 5 "$said")"
  if [ -e "$link" ] || [ -L "$link" ]; then
    fail "$line: the emulator's port $link is left"
  fi
}

for line in "${commands[@]}"; do
  echo "README: $line"
  case "$line" in
    "zelk-tune "*)
      status=0
      (cd "$work" && PATH=$(dirname "$tune"):$PATH QT_QPA_PLATFORM=offscreen \
        bash -c "$line" </dev/null >"$work/out" 2>"$work/err") || status=$?
      case "$line" in
        *" -p "*) [ "$status" -ne 0 ] && [ "$status" -ne 2 ] ;;
        *) [ "$status" -eq 0 ] ;;
      esac || fail "$line: status $status: $(tail -n 3 "$work/err")" ;;
    "./scripts/try-emulator.sh"*) try_out "$line" ;;
    "sudo apt install ./"*.deb)
      # The glob as the shell expands it in the README's folder.
      packages=(${line#sudo apt install })
      if [ ! -f "${packages[0]}" ]; then
        fail "$line: no package at ${packages[0]} (./scripts/package-deb.sh makes it)"
      elif ! apt-get install --simulate "${packages[@]}" >"$work/apt" 2>&1; then
        fail "$line: $(tail -n 5 "$work/apt")"
      fi ;;
    "./scripts/package-deb.sh" | "./scripts/test.sh") echo "  made by the test command itself" ;;
    "./scripts/run.sh")
      # The build's own lines come first; the answer is the last line.
      out=$(./scripts/run.sh --version </dev/null 2>"$work/err") ||
        fail "$line --version: $(tail -n 5 "$work/err")"
      out=$(tail -n 1 <<<"$out")
      case "$out" in
        "zelk-tunebench "*) ;;
        *) fail "$line --version answered: $out" ;;
      esac ;;
    *) fail "$line: no rule to check it by (scripts/check-readme.sh)" ;;
  esac
done
exit "$failed"
