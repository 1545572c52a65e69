#!/usr/bin/env bash
# One program per data folder, tried with the real program as separate
# processes under a private Xvfb:
#   1. a second start in the same folder ends at once (exit 0) and the first
#      program's main window is the only one, mapped;
#      its socket is of mode 0600;
#   2. a start in another folder is a program of its own;
#   3. a program killed outright leaves its socket; a new start in its folder
#      takes it over and shows its window.
# Everything started here is ended by its process id. Exits 77 (skipped)
# when Xvfb or xwininfo are missing.
#   instance-test.sh PROGRAM
set -euo pipefail
program="$(readlink -f "$1")"
for tool in Xvfb xwininfo; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/install-deps.sh --test installs it)"; exit 77; }
done

work="$(mktemp -d /tmp/quilmo-instance-XXXXXX)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$work/a" "$work/b" "$work/runtime"
chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8
Xvfb -displayfd 3 -screen 0 1280x900x24 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"

# The shown top-level windows titled "Quilmo Ver8" (Qt also makes a hidden
# window of its own per program).
main_windows() {
  local count=0 id
  for id in $(xwininfo -root -children 2>/dev/null | awk '/"Quilmo Ver8"/ {print $1}'); do
    xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable" && count=$((count + 1))
  done
  echo "$count"
}
viewable() { [[ "$(main_windows)" -ge 1 ]]; }
wait_for_windows() {
  for _ in $(seq 1 100); do [[ "$(main_windows)" == "$1" ]] && return 0; sleep 0.1; done
  fail "expected $1 main window(s), saw $(main_windows)"
}
start() { (cd "$1" && exec "$program") >"$work/log-$2" 2>&1 & pids+=($!); }

start "$work/a" first
first=${pids[-1]}
wait_for_windows 1

# A second start in the same folder hands over and ends.
started=$(date +%s%N)
(cd "$work/a" && timeout 10 "$program") >"$work/log-second" 2>&1 || fail "the second start ended with $?"
elapsed=$(( ($(date +%s%N) - started) / 1000000 ))
sleep 0.5
[[ "$(main_windows)" == 1 ]] || fail "a second start made another window"
viewable || fail "the first program's window is not shown"
kill -0 "$first" 2>/dev/null || fail "the first program ended"
echo "ok: a second start in the same folder ended after ${elapsed} ms; one main window"
for socket in "$work/runtime"/quilmo-*; do
  [[ -S "$socket" && "$(stat -c %a "$socket")" == 600 ]] || fail "$socket is not a socket of mode 0600"
done
echo "ok: the socket is the user's alone"

# Another folder: a program of its own.
start "$work/b" other
other=${pids[-1]}
wait_for_windows 2
echo "ok: a start in another folder is a program of its own"
kill "$other"; wait "$other" 2>/dev/null || true
wait_for_windows 1

# A program killed outright leaves its socket behind; a new start takes it over.
kill -9 "$first"; wait "$first" 2>/dev/null || true
wait_for_windows 0
[[ -n "$(ls -A "$work/runtime")" ]] || fail "no socket was left to take over"
start "$work/a" third
third=${pids[-1]}
wait_for_windows 1
kill -0 "$third" 2>/dev/null || fail "the new start ended"
# And it answers later starts again.
(cd "$work/a" && timeout 10 "$program") >/dev/null 2>&1 || fail "a start after the takeover ended with $?"
sleep 0.5
[[ "$(main_windows)" == 1 ]] || fail "a start after the takeover made another window"
echo "ok: a socket left by a killed program is taken over"
echo "every check passed"
