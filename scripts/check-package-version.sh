#!/usr/bin/env bash
# The Debian package's version moves with its contents. It is <program>+N-M: the program's own
# version (src/Process/BuildVersion.h) and +N, counting the releases of the upstream source (the
# tree without debian/), as the upstream part; M the Debian revision, counting the packagings of
# one upstream source. Each release is a changelog entry of its own, tagged debian/<version>
# (DEP-14) once it is out. Fails when
#   - the changelog's top version is not of that form, or its versions do not grow from each
#     entry to the one above it;
#   - against the newest release tag HEAD contains (the files the package is made of: tracked
#     and untracked, never what git ignores): the upstream source differs while the upstream
#     part is not newer, or debian/ alone differs while the version is not newer;
#   - that release's changelog entries are not kept, unchanged, below the new ones.
# Without a release tag only the first two checks apply.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "check-package-version: $*" >&2
  exit 1
}

program=$(sed -n 's/.*build_version\[\] = "\([^"]*\)".*/\1/p' src/Process/BuildVersion.h)
[ -n "$program" ] || fail "no program version in src/Process/BuildVersion.h"
version=$(dpkg-parsechangelog -S Version)
[[ "$version" =~ ^${program//./\\.}\+[1-9][0-9]*-[1-9][0-9]*$ ]] ||
  fail "the package's version $version is not the program's $program, +N and a revision -M"

mapfile -t versions < <(dpkg-parsechangelog --format rfc822 --all | sed -n 's/^Version: //p')
for ((i = 1; i < ${#versions[@]}; i++)); do
  dpkg --compare-versions "${versions[i - 1]}" gt "${versions[i]}" ||
    fail "debian/changelog: ${versions[i - 1]} stands above ${versions[i]}, which is not older"
done

git rev-parse --is-inside-work-tree >/dev/null 2>&1 || {
  echo "check-package-version: $version (no repository: no release to compare with)"
  exit 0
}
last=
while IFS= read -r tag; do
  # DEP-14: a version's ~ is _ and its : is % in the tag.
  tagged=${tag#debian/}
  tagged=${tagged//_/\~}
  tagged=${tagged//%/:}
  if [ -z "$last" ] || dpkg --compare-versions "$tagged" gt "$lastVersion"; then
    last=$tag
    lastVersion=$tagged
  fi
done < <(git tag --list 'debian/*' --merged HEAD)
if [ -z "$last" ]; then
  echo "check-package-version: $version (no release tag yet)"
  exit 0
fi

# The source as the package is made of it, in an index of its own.
index=$(mktemp)
trap 'rm -f "$index"' EXIT
rm -f "$index"
GIT_INDEX_FILE=$index git add -A -- . >/dev/null
tree=$(GIT_INDEX_FILE=$index git write-tree)
if git diff --quiet "$last^{tree}" "$tree" --; then
  echo "check-package-version: $version, the source as released in $last"
  exit 0
fi
if ! git diff --quiet "$last^{tree}" "$tree" -- . ':!debian'; then
  dpkg --compare-versions "${version%-*}" gt "${lastVersion%-*}" ||
    fail "the upstream source differs from $last while its upstream version ${version%-*} is not newer: add a changelog entry with +N grown"
else
  dpkg --compare-versions "$version" gt "$lastVersion" ||
    fail "debian/ differs from $last while the version $version is not newer: add a changelog entry"
fi
released=$(git show "$last:debian/changelog")
current=$(cat debian/changelog)
[ "${current%"$released"}" != "$current" ] ||
  fail "debian/changelog does not keep the entries released in $last as they stand"
echo "check-package-version: $version, newer than $last"
