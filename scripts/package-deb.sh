#!/usr/bin/env bash
# Makes the Debian source package, the package of the tool and its debug symbols package from
# debian/ with `dpkg-buildpackage -us -uc`, in a copy of the source tree under the output folder
# (the packages land beside the tree they are built in): build/package/zelk-tunebench_<version>.dsc
# with its .tar.xz, zelk-tunebench_<version>_<arch>.deb and zelk-tunebench-dbgsym_<version>_<arch>.deb.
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
arch=$(dpkg --print-architecture)
mkdir -p "$output"
output=$(cd "$output" && pwd)
work=$output/source
tree=$work/zelk-tunebench-$version
rm -rf "$work"
mkdir -p "$tree"
trap 'rm -rf "$work"' EXIT

# The source as it stands: the repository's files (committed or not, never what git ignores,
# such as build/), or the whole folder without its builds where there is no repository.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do
      [ -e "$file" ] && printf '%s\0' "$file"
    done |
    tar --null -T - -cf - | tar -xf - -C "$tree"
else
  tar --exclude=./build --exclude=./.git -cf - . | tar -xf - -C "$tree"
fi

# Installed as they are, the source files would carry the times of this clone's checkout: they
# get the changelog entry's, which dpkg-buildpackage gives the build as SOURCE_DATE_EPOCH.
find "$tree" -exec touch -h -d "@$(dpkg-parsechangelog -S Timestamp)" {} +

case " ${DEB_BUILD_OPTIONS:-} " in
  *" parallel="*) ;;
  *) export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=$(nproc)" ;;
esac
(cd "$tree" && dpkg-buildpackage -us -uc) >"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; exit 1; }
for made in "$work"/zelk-tunebench*_"$version"[._]*; do
  mv -f "$made" "$output/"
done
echo "$output/zelk-tunebench_${version}_$arch.deb"
