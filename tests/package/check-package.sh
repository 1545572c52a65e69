#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the .deb and checks it: the files it holds, the desktop entry and the
# metainfo, and the program started through its desktop entry's command under
# a private Xvfb with a temporary home folder (its main window must appear and
# the data folder must be created), once more with a data folder whose path
# has spaces and Japanese in it.
#
# On a developer's machine the package is unpacked into a temporary folder
# (dpkg-deb -x) and started from there: no package is installed, replaced or
# removed. Only on CI's throw-away machine (CI=true) is it installed with apt
# as a user would install it, and removed again afterwards, and there too only
# when no quilmo package was installed before. Either way only the processes
# this script started are ended, by their process id.
#   check-package.sh BUILD-DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
(cd "$build" && cpack >/dev/null)
deb="$(ls -t "$build"/quilmo_*.deb | head -n 1)"
echo "package: $(basename "$deb")"
# Libraries the program opens itself at run time, so dpkg-shlibdeps cannot see them.
depends="$(dpkg-deb -f "$deb" Depends)"
for library in libcups2 libzip4 libsqlite3-0 libqt6svg6 libqt6keychain1 libsecret-1-0; do
  [[ "$depends" == *"$library"* ]] || { echo "FAIL: the package does not depend on $library: $depends"; exit 1; }
done
echo "ok: depends on the libraries it opens at run time"

work="$(mktemp -d)"
pids=()
installed_here=0
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  if [[ $installed_here == 1 ]]; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq quilmo >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

system_install=0
if [[ "${CI:-}" == true ]]; then
  if dpkg-query -W -f='${Status}' quilmo 2>/dev/null | grep -q "install ok installed"; then
    echo "a quilmo package is installed already; it stays, the package is checked unpacked"
  elif [[ $(id -u) -ne 0 ]]; then
    echo "installing system-wide needs root; the package is checked unpacked"
  else
    system_install=1
  fi
fi

if [[ $system_install == 1 ]]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
  installed_here=1
  root=""
  echo "installed with apt"
else
  root="$work/root"
  dpkg-deb -x "$deb" "$root"
  echo "unpacked into a temporary folder"
fi

for f in /usr/bin/quilmo /usr/bin/quilmo-launcher \
         /usr/share/applications/local.quilmo.Quilmo.desktop \
         /usr/share/metainfo/local.quilmo.Quilmo.metainfo.xml \
         /usr/share/icons/hicolor/scalable/apps/quilmo.svg \
         /usr/share/doc/quilmo/copyright /usr/share/quilmo/guide.html \
         /usr/share/man/man1/quilmo.1.gz /usr/share/man/ja/man1/quilmo.1.gz \
         /usr/share/man/man1/quilmo-launcher.1.gz /usr/share/man/ja/man1/quilmo-launcher.1.gz; do
  [[ -e "$root$f" ]] || { echo "missing in the package: $f"; exit 1; }
done
[[ -n "$(find "$root/usr/lib" -name libquilmo_keyring.so)" ]] || { echo "missing in the package: the keyring plug-in"; exit 1; }
grep -q "^License: GPL-3.0-or-later" "$root/usr/share/doc/quilmo/copyright" || { echo "the copyright file names no license"; exit 1; }
grep -q "<project_license>GPL-3.0-or-later</project_license>" "$root/usr/share/metainfo/local.quilmo.Quilmo.metainfo.xml" \
  || { echo "the metainfo names no license"; exit 1; }
desktop-file-validate "$root/usr/share/applications/local.quilmo.Quilmo.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/local.quilmo.Quilmo.metainfo.xml" >/dev/null

# The manual pages render without a warning from man or groff, in English
# and in Japanese, and name the options and the exit codes.
for page in man1/quilmo.1.gz ja/man1/quilmo.1.gz; do
  warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$root/usr/share/man/$page" 2>&1 >"$work/page.txt")" \
    || { echo "FAIL: man could not render $page: $warnings"; exit 1; }
  [[ -z "$warnings" ]] || { echo "FAIL: $page renders with warnings: $warnings"; exit 1; }
  for word in --export --backup --restore --password-stdin 0 1 2 quilmo.conf drafts .lock; do
    grep -qF -- "$word" "$work/page.txt" || { echo "FAIL: $page does not name $word"; exit 1; }
  done
done
grep -q "終了ステータス" <(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$root/usr/share/man/ja/man1/quilmo.1.gz" 2>/dev/null) \
  || { echo "FAIL: the Japanese manual page is not Japanese"; exit 1; }
echo "ok: the manual pages (English, Japanese) render without a warning"
# lintian on the package: no tag about manual pages.
if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1 || true
  if grep -E "manual-page|manpage|groff-message|whatis" "$work/lintian.txt"; then
    echo "FAIL: lintian reports the manual pages"; exit 1
  fi
  echo "ok: lintian reports nothing about the manual pages"
else
  echo "SKIP: lintian is not installed (scripts/install-deps.sh --test installs it)"
fi

# A private X server on a display number it picks itself. -noreset: without
# it the server starts over when its last client leaves, and a program started
# in that moment cannot connect to the display.
Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  [[ -s "$work/display" ]] && break
  sleep 0.1
done
display=":$(head -n 1 "$work/display")"

home="$work/home"
mkdir -p "$home"
quilmo_pid=""
# Starts a command as the desktop would, from /, with a bare environment; the
# launcher replaces itself with the program, so the process id stays the same.
start() {
  env -i -C / PATH="$root/usr/bin:/usr/bin:/bin" HOME="$home" DISPLAY="$display" "$@" >"$work/program.log" 2>&1 &
  quilmo_pid=$!
  pids+=("$quilmo_pid")
}
stop_started() {
  kill "$quilmo_pid" 2>/dev/null || true
  wait "$quilmo_pid" 2>/dev/null || true
}
wait_for_window() {
  for _ in $(seq 1 100); do
    DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep -q '"Quilmo Ver8"' && return 0
    sleep 0.1
  done
  echo "what the program printed:"
  sed 's/^/  /' "$work/program.log"
  return 1
}

# Start it the way the desktop does: the Exec line of the entry.
exec_line="$(sed -n 's/^Exec=//p' "$root/usr/share/applications/local.quilmo.Quilmo.desktop")"
start sh -c "exec $exec_line"
wait_for_window || { echo "no main window appeared"; exit 1; }
[[ -d "$home/Quilmo" ]] || { echo "the data folder was not created"; exit 1; }
[[ "$(readlink "/proc/$quilmo_pid/exe")" == "$root/usr/bin/quilmo" ]] || { echo "not the packaged program"; exit 1; }
echo "packaged program started: main window shown, data folder $home/Quilmo created"
# Qt Charts is loaded only with the first chart window, from the packaged
# plug-in (opened here with its access keys when xdotool is there).
grep -q "libQt6Charts" "/proc/$quilmo_pid/maps" && { echo "Qt Charts was loaded at start"; exit 1; }
grep -q "libqt6keychain" "/proc/$quilmo_pid/maps" && { echo "QtKeychain was loaded at start"; exit 1; }
if command -v xdotool >/dev/null; then
  window_id="$(DISPLAY="$display" xdotool search --name '^Quilmo Ver8$' | head -n 1)"
  DISPLAY="$display" xdotool mousemove --window "$window_id" 300 300 click 1
  DISPLAY="$display" xdotool key --window "$window_id" alt+f g
  plugin="$(dirname "$(find "$root/usr/lib" -name libquilmo_chart_plot.so | head -n 1)")/libquilmo_chart_plot.so"
  for _ in $(seq 1 50); do grep -qF "$plugin" "/proc/$quilmo_pid/maps" && break; sleep 0.1; done
  grep -qF "$plugin" "/proc/$quilmo_pid/maps" || { echo "the chart window did not load $plugin"; exit 1; }
  echo "the chart window loaded the packaged plug-in $plugin"
else
  echo "SKIP: opening the chart window needs xdotool"
fi
stop_started

# A data folder whose path has spaces and Japanese in it.
other="$home/日記 の フォルダ"
start env QUILMO_DATA="$other" quilmo-launcher
wait_for_window || { echo "no main window in the second folder"; exit 1; }
[[ -d "$other" ]] || { echo "the data folder with spaces was not created"; exit 1; }
[[ "$(readlink "/proc/$quilmo_pid/cwd")" == "$other" ]] || { echo "not started in $other"; exit 1; }
echo "started in a data folder with spaces and Japanese in its path"
stop_started
