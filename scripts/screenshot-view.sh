#!/usr/bin/env bash
# Opens the constructed main view under a virtual X server and saves the first window, each
# tab after a connection and the screen with the blocking notice up:
# screenshots/view-*.png (or in the folder given as the argument).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh release
folder=${1:-screenshots}
mkdir -p "$folder"
xvfb-run -a -s "-screen 0 1400x1000x24" build/release/tests/mainview/show_view "$folder"
