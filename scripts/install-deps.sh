#!/usr/bin/env bash
# Installs the Debian packages KVTTools needs to build, test and run; does nothing when all are there.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config binutils
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev
  libgtest-dev libgmock-dev libcli11-dev nlohmann-json3-dev libcurl4-openssl-dev libmodbus-dev
  qt6-translations-l10n opencc xvfb xauth python3 openssl
  xdg-utils
  help2man desktop-file-utils dpkg-dev file
  qt6-charts-dev fonts-wqy-microhei fontconfig fonts-dejavu-core
  g++-mingw-w64-x86-64-posix googletest wine wine64
  clang libclang-rt-14-dev
  ccache
  mosquitto mosquitto-clients libmosquitto-dev python3-jinja2
  nsis fonts-wine zip unzip xdotool imagemagick
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "These packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
