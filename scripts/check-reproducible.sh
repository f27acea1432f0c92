#!/usr/bin/env bash
# Builds the Debian packages twice from the source as it stands, in two folders of their own
# (two paths, so a build path left in a file shows), the first with nocheck and the second
# building and running the suite, and fails unless both builds give byte-equal packages (the
# source package, the program's and its debug symbols') and lintian passes on both, its
# informational and pedantic tags shown, none an error (nor a warning on the source package).
#   --output DIR   the two builds go to DIR/a and DIR/b (default build/reproducible)
#   --nocheck      both builds with nocheck (quicker: no suite)
# DEB_BUILD_OPTIONS goes to both builds (parallel=N: at most N compile jobs).
set -euo pipefail
cd "$(dirname "$0")/.."

output=build/reproducible
second=
while [ $# -gt 0 ]; do
  case "$1" in
    --output) output=$2; shift 2 ;;
    --nocheck) second=nocheck; shift ;;
    *) echo "usage: $0 [--output DIR]" >&2; exit 2 ;;
  esac
done
./scripts/setup.sh --packaging </dev/null
rm -rf "$output"
options=${DEB_BUILD_OPTIONS:-}
DEB_BUILD_OPTIONS="nocheck${options:+ $options}" ./scripts/package-deb.sh --output "$output/a" >/dev/null
DEB_BUILD_OPTIONS="$second${options:+ $options}" ./scripts/package-deb.sh --output "$output/b" >/dev/null

failed=0
for a in "$output"/a/*.deb "$output"/a/*.dsc "$output"/a/*.tar.xz; do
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
  if ! lint=$(lintian --display-info --pedantic --info "$output/$build"/*.deb \
    "$output/$build"/*.dsc 2>/dev/null) || grep -q '^E: \|^W: [^:]* source: ' <<<"$lint"; then
    echo "lintian on build $build:" >&2
    echo "$lint" >&2
    failed=1
  else
    echo "lintian on build $build: no error${lint:+, its tags:}"
    [ -z "$lint" ] || echo "$lint"
  fi
done
exit "$failed"
