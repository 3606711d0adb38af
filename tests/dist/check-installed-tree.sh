#!/usr/bin/env bash
# Installs the build into a scratch root with prefix /usr, as the Debian package does, and
# checks what lands there: exactly the expected files, Debian's permissions (programs 0755,
# everything else 0644, folders 0755) and, with the window program, a tree that appstreamcli
# accepts as a software centre reads it (metainfo, desktop entry and icon found together).
# Usage: check-installed-tree.sh BUILD_DIR with-ui|without-ui
set -uo pipefail
build=$1
ui=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
# A umask that would leave group-writable folders behind if the install rules relied on it.
umask 002
if ! DESTDIR=$root cmake --install "$build" --prefix /usr >"$root.log" 2>&1; then
  cat "$root.log"; rm -f "$root.log"; exit 1
fi
rm -f "$root.log"

expected=(
  usr/bin/pixelquarry-cli
  usr/share/bash-completion/completions/pixelquarry-cli
  usr/share/doc/pixelquarry/README.md
  usr/share/doc/pixelquarry/changelog.gz
  usr/share/doc/pixelquarry/copyright
  usr/share/man/man1/pixelquarry-cli.1.gz
)
if [ "$ui" = with-ui ]; then
  expected+=(
    usr/bin/pixelquarry
    usr/share/applications/pixelquarry.desktop
    usr/share/icons/hicolor/128x128/apps/pixelquarry.png
    usr/share/icons/hicolor/32x32/apps/pixelquarry.png
    usr/share/icons/hicolor/48x48/apps/pixelquarry.png
    usr/share/icons/hicolor/scalable/apps/pixelquarry.svg
    usr/share/man/man1/pixelquarry.1.gz
    usr/share/metainfo/io.github.pixelquarry.Pixelquarry.metainfo.xml
  )
fi

failures=0
fail() { echo "$*"; failures=$((failures + 1)); }

got=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
want=$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)
if [ "$got" != "$want" ]; then
  fail "installed files differ from the expected ones (< installed, > expected):"
  diff <(echo "$got") <(echo "$want") | grep '^[<>]'
fi

while IFS= read -r line; do
  mode=${line%% *}
  path=${line#* }
  case "$path" in
    ./usr/bin/*) want_mode=755 ;;
    *) want_mode=644 ;;
  esac
  [ -d "$root/$path" ] && want_mode=755
  [ "$mode" = "$want_mode" ] || fail "$path has mode $mode, not $want_mode"
done < <(cd "$root" && find ./usr -printf '%m %p\n')

# Each compressed page holds a whole roff page (its title line first).
for page in "$root"/usr/share/man/man1/*.1.gz; do
  gzip -t "$page" && zcat "$page" | grep -q '^\.TH ' || fail "$page is not a compressed manual page"
done

if [ "$ui" = with-ui ]; then
  if ! command -v appstreamcli >/dev/null; then
    fail "appstreamcli is missing: install appstream (scripts/install-deps.sh test)"
  elif ! report=$(appstreamcli validate-tree --no-net --strict "$root" 2>&1); then
    fail "appstreamcli does not accept the installed tree:"; echo "$report"
  fi
fi

[ $failures -eq 0 ]
