#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the game need, when any is missing.
set -euo pipefail
PKGS=(cmake g++ ninja-build pkg-config libsdl2-dev libopenal-dev libfreetype-dev
      fonts-dejavu fonts-liberation libgtest-dev libgmock-dev libbenchmark-dev
      xvfb openbox wmctrl xdotool imagemagick sox espeak-ng x11-utils x11-xkb-utils libxtst-dev
      clang libclang-rt-14-dev cups-client libsodium-dev libsqlite3-dev
      vde2 nftables iproute2 python3)
# `tools/deps.sh bench` adds the rasteriser benchmark's peer: Mesa's llvmpipe through EGL.
if [ "${1:-}" = "bench" ]; then
  PKGS+=(libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri)
fi
# One query for all of them (a start of ./play.sh waits for it).
missing=()
installed=" $(dpkg-query -W -f='${Package} ${Status}\n' "${PKGS[@]}" 2>/dev/null |
  awk '$NF == "installed" && $(NF-1) == "ok" { print $1 }' | tr '\n' ' ') "
for p in "${PKGS[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi
