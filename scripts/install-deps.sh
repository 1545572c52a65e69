#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need.
# Runs apt-get only when something is missing; uses sudo when not root.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev libqt6svg6 libgl-dev libcups2-dev libbenchmark-dev
  fonts-ipafont-gothic
)
if [[ "${1:-}" == "--test" ]]; then
  # The print tests use a private CUPS scheduler with a PDF queue; the
  # screenshot and desktop checks use a virtual X server.
  packages+=(cups cups-client poppler-utils xvfb xauth x11-utils e2fsprogs util-linux
             dpkg-dev appstream desktop-file-utils)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

as_root=()
[[ $(id -u) -ne 0 ]] && as_root=(sudo)
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
