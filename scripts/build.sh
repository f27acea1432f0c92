#!/usr/bin/env bash
# Configures and builds one flavour into build/<flavour>, everything or only the targets named
# after it:
#   release  the tool as users run it and the package ships it, with Debian's hardening
#   ci       -Werror with AddressSanitizer and UndefinedBehaviorSanitizer, as CI builds it, with
#            the Qt headers precompiled (ZELK_PCH)
#   --tree DIR   before the flavour: build in DIR instead (the package test keeps its own)
set -euo pipefail
cd "$(dirname "$0")/.."

tree=
if [ "${1:-}" = --tree ]; then
  tree=$2
  shift 2
fi
flavour=${1:-release}
shift $(($# > 0 ? 1 : 0))
tree=${tree:-build/$flavour}
case "$flavour" in
  release)
    # The flags every Debian package is built with (PIE, stack protector, FORTIFY_SOURCE, full
    # RELRO with BIND_NOW), as dpkg-buildflags gives them to debian/rules with hardening=+all.
    # CMake reads no CPPFLAGS: they go before the compiler's own. Given at every configure, so
    # a tree configured before takes them too.
    buildflags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
    link=$(buildflags LDFLAGS)
    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
      "-DCMAKE_CXX_FLAGS=$(buildflags CPPFLAGS) $(buildflags CXXFLAGS)"
      "-DCMAKE_EXE_LINKER_FLAGS=$link" "-DCMAKE_SHARED_LINKER_FLAGS=$link"
      "-DCMAKE_MODULE_LINKER_FLAGS=$link") ;;
  ci) flags=(-DCMAKE_BUILD_TYPE=Debug -DZELK_WERROR=ON -DZELK_SANITIZE=ON -DZELK_PCH=ON) ;;
  *) echo "unknown build flavour: $flavour" >&2; exit 2 ;;
esac

cmake -S . -B "$tree" -G Ninja "${flags[@]}" >/dev/null
# A header added since the last build is otherwise not always handed to moc.
find "$tree" -path '*_autogen/timestamp' -delete
if [ $# -gt 0 ]; then
  cmake --build "$tree" --parallel "$(nproc)" --target "$@"
else
  cmake --build "$tree" --parallel "$(nproc)"
fi
