#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Dravonel needs.
# Quick when everything is already present: apt-get runs only for missing packages.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config git
  # core libraries
  zlib1g-dev libjpeg62-turbo-dev
  # Qt 6 for the GUI, the CLI's text rendering and GUI tests
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # the desktop program: SVG icons, Qt's own Russian texts, translations tools,
  # a virtual X server and a driver for the end-to-end test
  libqt6svg6 qt6-translations-l10n qt6-l10n-tools qt6-tools-dev qt6-tools-dev-tools
  xvfb xauth xdotool
  # colour management, metadata, newer formats
  liblcms2-dev libexiv2-dev libwebp-dev libheif-dev libjxl-dev libavif-dev libtiff-dev
  # fonts with Cyrillic glyphs
  fonts-dejavu-core fonts-dejavu-extra fonts-liberation fonts-liberation2 fontconfig
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the menu entry's check
  desktop-file-utils
  # reference decoders/encoders used by tests and benchmark scripts
  libjpeg-turbo-progs libpng-dev libtiff-tools imagemagick pngcheck gifsicle
  python3 python3-pil netpbm libvips-tools
  # a metafile renderer (wmf2gd) and the fonts it needs to start
  libwmf-bin fonts-urw-base35
  # reference tools for the newer formats, metadata and colour
  exiv2 libimage-exiftool-perl webp libavif-bin libheif-examples libjxl-tools icoutils icc-profiles-free
  # ICC profiles (Adobe RGB and others) and LittleCMS's own converters as references in tests
  colord-data liblcms2-utils
  # fuzzing and sanitizers
  clang libclang-rt-14-dev
  # tools
  time
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
