#!/usr/bin/env bash
# The Debian source package builds with what the set-up script installs: debian/control's
# Build-Depends and the set-up script's build list name the same packages, and those marked
# <!nocheck> (what the suite needs in the package's build) are its check list.
set -euo pipefail
cd "$(dirname "$0")/.."

entries=$(sed -n '/^Build-Depends:/,/^[^ ]/{s/^Build-Depends://;/^[A-Z][A-Za-z-]*:/d;p}' debian/control |
  tr ',' '\n' | sed 's/(.*)//;s/\[.*\]//;s/[[:space:]]//g' | sed '/^$/d' |
  sed 's/^debhelper-compat$/debhelper/')
list() {
  sed -n "/^$1=(/,/^)/{/^$1=(/d;/^)/d;p}" scripts/setup.sh | tr ' ' '\n' | sed '/^$/d' | sort -u
}
compare() {
  if [ "$2" != "$3" ]; then
    echo "debian/control's Build-Depends$4 and scripts/setup.sh's $1 list differ:" >&2
    diff <(echo "$2") <(echo "$3") | sed -n "s/^< /  only in scripts\/setup.sh: /p;s/^> /  only in debian\/control: /p" >&2
    return 1
  fi
}
status=0
compare build "$(list build)" "$(grep -v '<' <<<"$entries" | sort -u)" "" || status=1
compare check "$(list check)" "$(sed -n 's/<!nocheck>$//p' <<<"$entries" | sort -u)" " <!nocheck>" ||
  status=1
if grep '<' <<<"$entries" | grep -qv '<!nocheck>$'; then
  echo "debian/control's Build-Depends: a restriction other than <!nocheck>" >&2
  status=1
fi
exit "$status"
