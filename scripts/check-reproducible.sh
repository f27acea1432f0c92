#!/usr/bin/env bash
# Builds the Debian packages twice from the source as it stands, in two folders of their own
# (two paths, so a build path left in a file shows), and fails unless both builds give
# byte-equal packages (the program's and its debug symbols') and lintian passes on both, its
# informational and pedantic tags shown, none an error.
#   --output DIR   the two builds go to DIR/a and DIR/b (default build/reproducible)
# DEB_BUILD_OPTIONS goes to both builds (parallel=N: at most N compile jobs).
set -euo pipefail
cd "$(dirname "$0")/.."

output=build/reproducible
while [ $# -gt 0 ]; do
  case "$1" in
    --output) output=$2; shift 2 ;;
    *) echo "usage: $0 [--output DIR]" >&2; exit 2 ;;
  esac
done
./scripts/setup.sh --packaging </dev/null
rm -rf "$output"
for build in a b; do
  ./scripts/package-deb.sh --output "$output/$build" >/dev/null
done

failed=0
for a in "$output"/a/*.deb; do
  b=$output/b/$(basename "$a")
  if [ ! -f "$b" ]; then
    echo "$(basename "$a"): made by the first build only" >&2
    failed=1
  elif cmp -s "$a" "$b"; then
    echo "$(basename "$a"): byte-equal, sha256 $(sha256sum <"$a" | cut -d' ' -f1)"
  else
    echo "$(basename "$a"): the two builds differ" >&2
    failed=1
  fi
done
for build in a b; do
  if ! lint=$(lintian --display-info --pedantic --info "$output/$build"/*.deb 2>/dev/null) ||
    grep -q '^E: ' <<<"$lint"; then
    echo "lintian on build $build:" >&2
    echo "$lint" >&2
    failed=1
  else
    echo "lintian on build $build: no error${lint:+, its tags:}"
    [ -z "$lint" ] || echo "$lint"
  fi
done
exit "$failed"
