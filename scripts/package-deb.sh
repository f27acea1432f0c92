#!/usr/bin/env bash
# Makes the Debian source package, the package of the tool and its debug symbols package from
# debian/ with `dpkg-buildpackage -us -uc`, in a copy of the source tree under the output folder
# (the packages land beside the tree they are built in): build/package/zelk-tunebench_<version>.dsc
# with the upstream tarball (the source without debian/) and debian/'s own, then
# zelk-tunebench_<version>_<arch>.deb and zelk-tunebench-dbgsym_<version>_<arch>.deb.
# Installs what it needs first (scripts/setup.sh).
# File times come from debian/changelog (SOURCE_DATE_EPOCH), so two packages of one commit are
# byte-equal (scripts/check-reproducible.sh). Prints the package's path.
#   --output DIR   put the packages there instead of build/package
# DEB_BUILD_OPTIONS goes to the build; without parallel=N in it the build uses every core, and
# with nocheck the suite is neither built nor run in it.
set -euo pipefail
cd "$(dirname "$0")/.."

output=build/package
while [ $# -gt 0 ]; do
  case "$1" in
    --output) output=$2; shift 2 ;;
    *) echo "usage: $0 [--output DIR]" >&2; exit 2 ;;
  esac
done

./scripts/setup.sh --package </dev/null
version=$(dpkg-parsechangelog -S Version)
upstream=${version%-*}
arch=$(dpkg --print-architecture)
mkdir -p "$output"
output=$(cd "$output" && pwd)
work=$output/source
tree=$work/zelk-tunebench-$upstream
rm -rf "$work"
mkdir -p "$tree"
trap 'rm -rf "$work"' EXIT
./scripts/copy-source.sh "$tree"

# Installed as they are, the source files would carry the times of this clone's checkout: they
# get the changelog entry's, which dpkg-buildpackage gives the build as SOURCE_DATE_EPOCH.
stamp=$(dpkg-parsechangelog -S Timestamp)
find "$tree" -exec touch -h -d "@$stamp" {} +

# The upstream tarball: the source without debian/, the same bytes from the same files.
(cd "$work" && tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
  --mtime="@$stamp" --exclude="zelk-tunebench-$upstream/debian" -cf - "zelk-tunebench-$upstream" |
  xz -T1 -6 >"zelk-tunebench_$upstream.orig.tar.xz")

case " ${DEB_BUILD_OPTIONS:-} " in
  *" parallel="*) ;;
  *) export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=$(nproc)" ;;
esac
(cd "$tree" && dpkg-buildpackage -us -uc) >"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; exit 1; }
for made in "$work"/zelk-tunebench*_"$version"[._]* "$work/zelk-tunebench_$upstream.orig.tar.xz"; do
  mv -f "$made" "$output/"
done
echo "$output/zelk-tunebench_${version}_$arch.deb"
