#!/usr/bin/env bash
# The source builds and installs without its Debian packaging: a copy of the tree without
# debian/ is configured, built (the programs only) and installed into a staging folder, which
# must hold the source's own copyright and changelog.
#   --output DIR   build there (default build/upstream)
set -euo pipefail
cd "$(dirname "$0")/.."

output=build/upstream
while [ $# -gt 0 ]; do
  case "$1" in
    --output) output=$2; shift 2 ;;
    *) echo "usage: $0 [--output DIR]" >&2; exit 2 ;;
  esac
done
rm -rf "$output"
mkdir -p "$output"
output=$(cd "$output" && pwd)
./scripts/copy-source.sh "$output/source" --without-debian
[ ! -e "$output/source/debian" ] || { echo "debian/ was copied" >&2; exit 1; }

cmake -S "$output/source" -B "$output/build" -G Ninja -DBUILD_TESTING=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr >"$output/configure.log" 2>&1 ||
  { cat "$output/configure.log" >&2; exit 1; }
cmake --build "$output/build" --parallel "$(nproc)" >"$output/build.log" 2>&1 ||
  { tail -n 40 "$output/build.log" >&2; exit 1; }
DESTDIR=$output/staged cmake --install "$output/build" >"$output/install.log" 2>&1 ||
  { cat "$output/install.log" >&2; exit 1; }
doc=$output/staged/usr/share/doc/zelk-tunebench
for file in "$doc/copyright" "$doc/changelog.gz"; do
  [ -s "$file" ] || { echo "the install has no ${file#"$output/staged"}" >&2; exit 1; }
done
cmp -s "$doc/copyright" "$output/source/COPYRIGHT" ||
  { echo "the installed copyright is not the source's COPYRIGHT" >&2; exit 1; }
echo "the source without debian/ builds and installs, with its copyright and changelog"
