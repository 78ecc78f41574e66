#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need, only those missing.
# Safe to run again: when everything is present it only asks dpkg and returns.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config libsdl2-dev libepoxy-dev libstb-dev libimgui-dev libbullet-dev
  librecast-dev libenet-dev libopenal-dev libicu-dev nlohmann-json3-dev libgtest-dev libgmock-dev
  libbenchmark-dev xvfb xauth libgl1-mesa-dri libegl-mesa0 libgles2 libgles-dev fonts-wqy-microhei python3
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "install-deps: missing packages (${missing[*]}) and not root; install them and retry" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
