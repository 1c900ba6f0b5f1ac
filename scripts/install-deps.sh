#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Plotwell needs.
# Run as root. Only packages that are missing are installed.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-image-formats-plugins qt6-qpa-plugins libqt6svg6
  libzbar-dev zbar-tools libzxing-dev libjpeg62-turbo-dev libturbojpeg0-dev libjpeg-turbo-progs libheif-dev libheif-examples libexif-dev libqrencode-dev libseccomp-dev
  nlohmann-json3-dev libsqlite3-dev libcurl4-openssl-dev libssl-dev openssl ca-certificates
  libgtest-dev libgmock-dev
  libzint-dev zint
  python3
  xvfb xauth imagemagick x11-utils xdotool
  fonts-noto-color-emoji fonts-dejavu-core fonts-liberation2
  clang libclang-rt-14-dev clang-format
  dpkg-dev file help2man man-db lintian desktop-file-utils appstream
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  if [[ $(id -u) -ne 0 ]]; then SUDO=sudo; else SUDO=; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
