#!/usr/bin/env bash
# Opens the bare main window form under a virtual X server and saves, for each tab, a picture
# of the window and one of the tab's whole scrolled content: screenshots/form-<index>-<page>.png
# and screenshots/form-<index>-<page>-content.png (or in the folder given as the argument).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh release
folder=${1:-screenshots}
mkdir -p "$folder"
xvfb-run -a -s "-screen 0 1400x1000x24" build/release/tests/form/show_form "$folder"
