#!/usr/bin/env bash
# Fresh machine to running tool: installs what is missing, builds the program, starts it.
# Arguments go to the program (Qt's own options only; it has none of its own).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh release zelk-tunebench
exec build/release/src/zelk-tunebench "$@"
