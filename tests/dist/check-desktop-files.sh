#!/usr/bin/env bash
# The desktop entry and the AppStream description as desktops and software centres read them:
# desktop-file-validate must print nothing (no error, warning or hint), and appstreamcli must
# accept the description with no issue above its pedantic hints (--no-net: nothing is fetched).
# Usage: check-desktop-files.sh DESKTOP_ENTRY METAINFO
set -uo pipefail
for tool in desktop-file-validate:desktop-file-utils appstreamcli:appstream; do
  command -v "${tool%%:*}" >/dev/null ||
    { echo "${tool%%:*} is missing: install ${tool#*:} (scripts/install-deps.sh test)"; exit 1; }
done
status=0
if ! report=$(desktop-file-validate "$1" 2>&1) || [ -n "$report" ]; then
  echo "desktop-file-validate $1:"; echo "$report"; status=1
fi
if ! appstreamcli validate --no-net --strict "$2"; then
  echo "appstreamcli does not accept $2"; status=1
fi
exit $status
