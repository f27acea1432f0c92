#!/usr/bin/env bash
# Opens the main view under a virtual X server with some indicators and channel captions red and
# saves the settings and state tabs in the two-channel and the one-channel layout:
# screenshots/channels-<two|one>-<page>.png and ...-content.png (or in the folder given).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh release
folder=${1:-screenshots}
mkdir -p "$folder"
xvfb-run -a -s "-screen 0 1400x1000x24" build/release/tests/mainview_channels/show_channels "$folder"
