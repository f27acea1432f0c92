#!/usr/bin/env bash
# Fresh machine to running tool: installs what is missing, builds, starts the window.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh release
binary=build/release/src/zelk-tunebench
if [ ! -x "$binary" ]; then
  echo "The main window is not built yet: there is no program to start." >&2
  exit 1
fi
exec "$binary" "$@"
