#!/usr/bin/env bash
# Installs the Debian packages the build, the programs and the tests need.
# Idempotent: does nothing when everything is present. Works as root or through sudo.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev
  libjpeg62-turbo-dev libpng-dev libtiff-dev libexiv2-dev
  libopenjp2-7-dev libraw-dev liblcms2-dev
  # Windows (Qt 6 Widgets, OpenGL) and the strings tools.
  qt6-base-dev libqt6opengl6-dev libgl-dev libxkbcommon-dev
  qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  # Window tests: a virtual display, Mesa's software OpenGL and a font to draw with.
  xvfb xauth libgl1-mesa-dri libglx-mesa0 fonts-dejavu-core
  # Fuzz targets are built with clang's libFuzzer.
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "install-deps: need root or sudo to install: ${missing[*]}" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
