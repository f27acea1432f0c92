#!/usr/bin/env bash
# Pictures of the trend tab under a virtual X server: a two-channel and a one-channel device with
# a sensor fault, the cursors placed (also on the fault), and a recording opened again:
# screenshots/trend-*.png (or in the folder given as the argument).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh release show_trend
folder=${1:-screenshots}
mkdir -p "$folder"
xvfb-run -a -s "-screen 0 1400x1000x24" build/release/tests/trendtab/show_trend "$folder"
