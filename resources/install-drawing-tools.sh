#!/usr/bin/env bash
# Installs Debian's ImageMagick and the DejaVu fonts when missing: the picture scripts in this
# folder draw with them. Sourced by those scripts.
if [ ! -x /usr/bin/convert ] || [ ! -f /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq imagemagick fonts-dejavu-core
fi
