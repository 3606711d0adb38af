#!/usr/bin/env bash
# apt-get source needs a deb-src entry. Adds one for each Debian mirror and suite that is
# configured for binary packages, in the format the system uses, unless one is there.
set -euo pipefail
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

has_deb_src() {
  grep -Eqs '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list ||
    grep -Eqs '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources
}
has_deb_src && exit 0

list=/etc/apt/sources.list.d/pixelquarry-deb-src
shopt -s nullglob
deb822=(/etc/apt/sources.list.d/*.sources)
if [ ${#deb822[@]} -gt 0 ]; then
  # Copy every enabled stanza of type deb with deb-src as its type.
  awk 'BEGIN { RS = ""; ORS = "\n\n" }
       /(^|\n)Types:[^\n]*deb/ && !/(^|\n)Enabled: *no/ {
         sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' \
    "${deb822[@]}" | $sudo tee "$list.sources" >/dev/null
fi
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list |
    $sudo tee "$list.list" >/dev/null
fi
$sudo apt-get update -qq
