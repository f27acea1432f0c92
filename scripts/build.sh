#!/usr/bin/env bash
# Configures and builds one flavour into build/<flavour>, everything or only the targets named
# after it:
#   release  the tool as users run it
#   ci       -Werror with AddressSanitizer and UndefinedBehaviorSanitizer, as CI builds it
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-release}
shift $(($# > 0 ? 1 : 0))
case "$flavour" in
  release) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  ci) flags=(-DCMAKE_BUILD_TYPE=Debug -DZELK_WERROR=ON -DZELK_SANITIZE=ON) ;;
  *) echo "unknown build flavour: $flavour" >&2; exit 2 ;;
esac

cmake -S . -B "build/$flavour" -G Ninja "${flags[@]}" >/dev/null
# A header added since the last build is otherwise not always handed to moc.
find "build/$flavour" -path '*_autogen/timestamp' -delete
if [ $# -gt 0 ]; then
  cmake --build "build/$flavour" --parallel "$(nproc)" --target "$@"
else
  cmake --build "build/$flavour" --parallel "$(nproc)"
fi
