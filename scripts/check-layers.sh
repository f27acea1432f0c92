#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a layer above its own, or a header of src/
# without its folder. The table is the one src/CMakeLists.txt links by (with what lies below
# transitively) and docs/architecture.md describes.
set -euo pipefail
cd "$(dirname "$0")/../src"

declare -A below=(
  [Log]=""
  [Values]=""
  [Resources]=""
  [Process]="Log"
  [Connection]="Log Values"
  [DeviceDictionaries]="Log Values Connection"
  [ValueModels]="Log Values Connection DeviceDictionaries"
  [Binders]="Log Values Connection DeviceDictionaries ValueModels"
  [Worker]="Log Values Connection DeviceDictionaries ValueModels"
  [Trend]="Log Values Connection DeviceDictionaries ValueModels Worker"
  [Window]="Log Values Connection DeviceDictionaries ValueModels Binders Worker Trend Process"
  [Cli]="Log Values Connection DeviceDictionaries ValueModels Worker Trend Process"
  [App]="Log Values Connection DeviceDictionaries ValueModels Binders Worker Trend Window Process"
)

status=0
while IFS= read -r file; do
  layer=${file%%/*}
  [ "$layer" = "$file" ] && layer=""   # main.cpp at the root may include any layer
  if [ -n "$layer" ] && [ -z "${below[$layer]+set}" ]; then
    echo "$file: folder $layer is not a known layer (add it to scripts/check-layers.sh)" >&2
    status=1
    continue
  fi
  while IFS= read -r included; do
    case "$included" in
      ui_*.h | *.moc) continue ;;   # generated beside the sources
    esac
    target=${included%%/*}
    if [ "$target" = "$included" ]; then
      echo "$file: includes \"$included\" without its folder" >&2
      status=1
    elif [ -z "${below[$target]+set}" ]; then
      echo "$file: includes \"$included\" from no known layer" >&2
      status=1
    elif [ -n "$layer" ] && [ "$target" != "$layer" ] && [[ " ${below[$layer]} " != *" $target "* ]]; then
      echo "$file: layer $layer includes \"$included\" of layer $target above it" >&2
      status=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||' | sort)

[ $status -eq 0 ] && echo "Layers: no include runs back up."
exit $status
