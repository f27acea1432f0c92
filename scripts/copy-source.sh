#!/usr/bin/env bash
# Copies the source as it stands into a folder: the repository's files (committed or not, never
# what git ignores, such as build/), or the whole folder without its builds where there is no
# repository.
#   scripts/copy-source.sh DEST [--without-debian]   (--without-debian: the upstream source only)
set -euo pipefail
[ $# -ge 1 ] && [ $# -le 2 ] && { [ $# -eq 1 ] || [ "$2" = --without-debian ]; } ||
  { echo "usage: $0 DEST [--without-debian]" >&2; exit 2; }
dest=$(realpath -m "$1")
cd "$(dirname "$0")/.."
skip=()
[ $# -eq 2 ] && skip=(debian)
mkdir -p "$dest"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard -- . "${skip[@]/#/:!}" |
    while IFS= read -r -d '' file; do
      [ -e "$file" ] && printf '%s\0' "$file"
    done |
    tar --null -T - -cf - | tar -xf - -C "$dest"
else
  tar --exclude=./build --exclude=./.git "${skip[@]/#/--exclude=./}" -cf - . | tar -xf - -C "$dest"
fi
