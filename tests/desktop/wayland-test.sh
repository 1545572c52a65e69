#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the windows' test on a real Wayland compositor: a headless weston of
# its own, with a private HOME, XDG_RUNTIME_DIR and XDG_CONFIG_HOME, and the
# test program on it with QT_QPA_PLATFORM=wayland. Everything started here is
# ended by its process id; nothing else is touched.
#   wayland-test.sh TEST-PROGRAM
# Exits 77 (skipped) when weston or Qt's Wayland plug-in is missing.
set -euo pipefail
. "$(dirname "$0")/../lib/harness.sh"
test_program="$(readlink -f "$1")"
skip_without weston
plugins="$(find /usr/lib -path '*qt6/plugins/platforms/libqwayland-generic.so' 2>/dev/null | head -n 1)"
[[ -n "$plugins" ]] || { echo "SKIP: Qt's Wayland plug-in is not installed (qt6-wayland)"; exit 77; }

make_work wayland
mkdir -p "$work/home" "$work/runtime" "$work/config"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
unset DISPLAY WAYLAND_DISPLAY

weston --backend=headless-backend.so --socket=quilmo-wayland --width=1280 --height=900 --idle-time=0 \
  --no-config >"$work/weston.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 600); do
  [[ -S "$XDG_RUNTIME_DIR/quilmo-wayland" ]] && break
  kill -0 "${pids[0]}" 2>/dev/null || break
  sleep 0.1
done
[[ -S "$XDG_RUNTIME_DIR/quilmo-wayland" ]] || { echo "FAIL: weston did not start"; cat "$work/weston.log"; exit 1; }
echo "ok: weston $(weston --version | sed 's/^weston //') runs headless on $XDG_RUNTIME_DIR/quilmo-wayland"

# Headless weston has no seat: Qt's own Wayland text input (its input method
# by default) then crashes in its first key event (Qt 6.4). The compose
# input method, the one Qt takes on X, types the keys as a desktop without an
# input method does.
status=0
WAYLAND_DISPLAY=quilmo-wayland QT_QPA_PLATFORM=wayland QT_IM_MODULE=compose \
  timeout 60 "$test_program" || status=$?
if [[ $status -eq 0 ]]; then
  echo "ok: the main window shown by weston, a journal typed and saved byte for byte, the window closed"
else
  echo "FAIL: the windows' test under Wayland ended with $status"
  tail -n 20 "$work/weston.log"
fi
exit "$status"
