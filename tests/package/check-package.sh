#!/usr/bin/env bash
# Builds the .deb, installs it with apt, checks the installed files, validates
# the desktop entry and the metainfo, starts the installed program through its
# desktop entry's command under Xvfb in a temporary home folder (its main
# window must appear and the data folder must be created), then removes the
# package again. Needs root.
#   check-package.sh BUILD-DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
(cd "$build" && cpack >/dev/null)
deb="$(ls -t "$build"/quilmo_*.deb | head -n 1)"
echo "package: $(basename "$deb")"

home="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  pkill -f /usr/bin/quilmo 2>/dev/null || true
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq quilmo >/dev/null 2>&1 || true
  rm -rf "$home"
}
trap cleanup EXIT

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
for f in /usr/bin/quilmo /usr/bin/quilmo-launcher \
         /usr/share/applications/local.quilmo.Quilmo.desktop \
         /usr/share/metainfo/local.quilmo.Quilmo.metainfo.xml \
         /usr/share/icons/hicolor/scalable/apps/quilmo.svg; do
  [[ -e "$f" ]] || { echo "missing after install: $f"; exit 1; }
done
desktop-file-validate /usr/share/applications/local.quilmo.Quilmo.desktop
appstreamcli validate --no-net /usr/share/metainfo/local.quilmo.Quilmo.metainfo.xml >/dev/null

wait_for_window() {
  for _ in $(seq 1 100); do
    DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep -q '"Quilmo Ver8"' && return 0
    sleep 0.1
  done
  return 1
}

# Start it the way the desktop does: the Exec line of the entry.
exec_line="$(sed -n 's/^Exec=//p' /usr/share/applications/local.quilmo.Quilmo.desktop)"
display=":$((90 + RANDOM % 9))"
Xvfb "$display" -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1
(cd / && env -i PATH=/usr/bin:/bin HOME="$home" DISPLAY="$display" sh -c "$exec_line" >/dev/null 2>&1 &)
wait_for_window || { echo "no main window appeared"; exit 1; }
[[ -d "$home/Quilmo" ]] || { echo "the data folder was not created"; exit 1; }
echo "installed program started: main window shown, data folder $home/Quilmo created"

# A data folder whose path has spaces and Japanese in it.
pkill -f /usr/bin/quilmo || true
sleep 0.5
other="$home/日記 の フォルダ"
(cd / && env -i PATH=/usr/bin:/bin HOME="$home" DISPLAY="$display" QUILMO_DATA="$other" quilmo-launcher >/dev/null 2>&1 &)
wait_for_window || { echo "no main window in the second folder"; exit 1; }
[[ -d "$other" ]] || { echo "the data folder with spaces was not created"; exit 1; }
[[ "$(readlink "/proc/$(pgrep -f /usr/bin/quilmo | head -n 1)/cwd")" == "$other" ]] || { echo "not started in $other"; exit 1; }
echo "started in a data folder with spaces and Japanese in its path"
