#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools need.
# Quick when everything is present: apt-get runs only for missing packages.
#   --screenshots  also what scripts/screenshot-tool.sh drives the window and takes pictures with
#   --package      also what makes the Debian package (scripts/package-deb.sh)
#   --packaging    also what checks the installed files and the Debian package (scripts/test.sh)
set -euo pipefail

# What builds the programs: debian/control's Build-Depends name the same packages (checked by
# scripts/check-build-depends.sh).
build=(
  debhelper cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libxkbcommon-dev qt6-serialbus-dev
  libqcustomplot-dev
  rapidjson-dev
)
# What the suite needs beside them in the package's build: Build-Depends <!nocheck>.
check=(
  appstream desktop-file-utils file man-db mandoc
  fonts-liberation git locales qt6-translations-l10n
)
# dpkg-dev: dpkg-buildflags gives the release flavour its flags. qt6-translations-l10n: Qt's own
# texts in Russian, a dependency of the package.
packages=(
  build-essential dpkg-dev git
  "${build[@]}"
  "${check[@]}"
  clang libclang-rt-14-dev
  xvfb xauth
)
for option in "$@"; do
  case "$option" in
    --screenshots) packages+=(xdotool imagemagick) ;;
    --package) packages+=(file) ;;
    --packaging) packages+=(file lintian desktop-file-utils appstream man-db) ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
