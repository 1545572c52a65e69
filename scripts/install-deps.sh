#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages that building, running and testing need.
# Runs apt-get only when something is missing; uses sudo when not root.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev libqt6svg6 qt6-translations-l10n libgl-dev libcups2-dev libbenchmark-dev
  libzip-dev libsqlite3-dev libxcb1-dev libfontconfig-dev libyaml-cpp-dev libicu-dev
  qtkeychain-qt6-dev libsecret-1-0
  libexif-dev qt6-image-formats-plugins
  fonts-ipafont-gothic
)
if [[ "${1:-}" == "--test" ]]; then
  # The print tests use a private CUPS scheduler with a PDF queue; the
  # screenshot and desktop checks use a virtual X server; the keyring test a
  # private GNOME Keyring on a private session bus; 7-Zip opens a locked
  # backup as a user would without the program; man and lintian check the
  # manual pages of the package.
  packages+=(cups cups-client poppler-utils xvfb xauth x11-utils e2fsprogs util-linux
             dpkg-dev appstream desktop-file-utils cmark unzip locales clang-14 clang-format-14 clang-tidy-14
             gnome-keyring libsecret-tools dbus-daemon dbus-bin p7zip-full man-db groff-base lintian)
fi

# The input-method and desktop tests: installed when they can be; without
# them each test says why it skips. ibus or fcitx5 with Mozc, a headless
# weston with Qt's Wayland plug-in, two Syncthing instances driven with curl.
optional=()
[[ "${1:-}" == "--test" ]] && optional=(ibus ibus-mozc mozc-server dbus-daemon dbus-bin xdotool
                                        fcitx5 fcitx5-mozc fcitx5-frontend-qt6 weston qt6-wayland
                                        syncthing curl)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
missing_optional=()
for p in "${optional[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing_optional+=("$p")
done
[[ ${#missing[@]} -eq 0 && ${#missing_optional[@]} -eq 0 ]] && exit 0

as_root=()
[[ $(id -u) -ne 0 ]] && as_root=(sudo)
"${as_root[@]}" apt-get update -qq
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [[ ${#missing_optional[@]} -gt 0 ]]; then
  echo "Installing for the input-method and desktop tests: ${missing_optional[*]}"
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing_optional[@]}" \
    || echo "The input-method or desktop packages could not be installed; the tests that need them will skip."
fi
