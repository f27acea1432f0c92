#!/usr/bin/env bash
# The Debian source package builds with what the set-up script installs: debian/control's
# Build-Depends and the set-up script's build list name the same packages.
set -euo pipefail
cd "$(dirname "$0")/.."

control=$(sed -n '/^Build-Depends:/,/^[^ ]/{s/^Build-Depends://;/^[A-Z][A-Za-z-]*:/d;p}' debian/control |
  tr ',' '\n' | sed 's/(.*)//;s/\[.*\]//;s/[[:space:]]//g' | sed '/^$/d' |
  sed 's/^debhelper-compat$/debhelper/' | sort -u)
setup=$(sed -n '/^build=(/,/^)/{/^build=(/d;/^)/d;p}' scripts/setup.sh | tr ' ' '\n' |
  sed '/^$/d' | sort -u)
if [ "$control" != "$setup" ]; then
  echo "debian/control's Build-Depends and scripts/setup.sh's build list differ:" >&2
  diff <(echo "$setup") <(echo "$control") | sed -n 's/^< /  only in scripts\/setup.sh: /p;s/^> /  only in debian\/control: /p' >&2
  exit 1
fi
