#!/usr/bin/env bash
# Makes the Debian package of the tool, build/package/zelk-tunebench_<version>_<arch>.deb:
# installs what it needs (scripts/setup.sh), builds the release flavour (the program and what
# installs it) and packs it with CPack; its dependencies come from the shared libraries the
# program links. Prints the package's path.
#   --release-dir DIR build the release flavour in DIR instead of build/release (the package
#                     test builds its own)
#   --build-dir DIR   pack this tree instead, as it is built
#   --output DIR      put the package there instead of build/package
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=
release_dir=build/release
output=build/package
while [ $# -gt 0 ]; do
  case "$1" in
    --release-dir) release_dir=$2; shift 2 ;;
    --build-dir) build_dir=$2; shift 2 ;;
    --output) output=$2; shift 2 ;;
    *) echo "usage: $0 [--release-dir DIR | --build-dir DIR] [--output DIR]" >&2; exit 2 ;;
  esac
done

./scripts/setup.sh --package </dev/null
if [ -z "$build_dir" ]; then
  ./scripts/build.sh --tree "$release_dir" release zelk-tunebench zelk-tune zelk-desktop-files
  build_dir=$release_dir
fi
mkdir -p "$output"
output=$(cd "$output" && pwd)
# CPack's own work folder goes beside the package, not into the build tree.
cpack --config "$build_dir/CPackConfig.cmake" -B "$output" >"$output/cpack.log" ||
  { cat "$output/cpack.log" >&2; exit 1; }
rm -rf "$output/_CPack_Packages" "$output/cpack.log"
ls -t "$output"/zelk-tunebench_*.deb | head -n 1
