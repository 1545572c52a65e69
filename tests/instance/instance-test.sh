#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One program per data folder, tried with the real program as separate
# processes under a private Xvfb:
#   1. a second start in the same folder ends at once (exit 0) and the first
#      program's main window is the only one, mapped; its lock file is of
#      mode 0600 and no socket file is left in the runtime folder (the socket
#      is in the abstract namespace);
#   2. a start in another folder is a program of its own;
#   3. starts at the same moment in one folder, round after round, end in
#      exactly one program: the others exit 0;
#   4. a runtime folder whose path is too long for a socket's path still
#      ends in one program, with the lock there;
#   5. a read-only runtime folder (a read-only tmpfs in a mount namespace of
#      each start's own, which binds root too; root only) ends in one program
#      with the lock in the cache folder;
#   6. a program killed outright leaves nothing that stops the next start,
#      which shows its window and answers later starts.
# Everything started here is ended by its process id. Exits 77 (skipped)
# when Xvfb or xwininfo are missing.
#   instance-test.sh PROGRAM
set -euo pipefail
. "$(dirname "$0")/../lib/harness.sh"
program="$(readlink -f "$1")"
skip_without Xvfb xwininfo

make_work instance
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$work/a" "$work/b" "$work/race" "$work/runtime" "$work/cache"
chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" XDG_CACHE_HOME="$work/cache" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8
Xvfb -displayfd 3 -screen 0 1280x900x24 -noreset 3>"$work/display" >/dev/null 2>&1 &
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
# Running, not ended and waiting to be reaped.
alive() { kill -0 "$1" 2>/dev/null && [[ "$(ps -o stat= -p "$1" 2>/dev/null)" != Z* ]]; }
lock_mode_is_600() {
  local lock found=0
  for lock in "$1"/quilmo-*.lock; do
    [[ -f "$lock" && ! -L "$lock" ]] || continue
    [[ "$(stat -c %a "$lock")" == 600 ]] || fail "$lock is of mode $(stat -c %a "$lock"), not 0600"
    found=1
  done
  [[ "$found" == 1 ]] || fail "no lock file in $1"
}

# Starts COUNT programs in FOLDER at the same moment: each waits at a FIFO
# until it opens, then runs COMMAND... (the program by default). Exactly one
# must stay with its window; the others must end with 0 within a bound.
# The one left is ended before the next round.
race() {
  local folder="$1" count="$2" tag="$3" gate="$work/gate" i pid status
  shift 3
  (($# > 0)) || set -- "$program"
  rm -f "$gate"
  mkfifo "$gate"
  local round=()
  for i in $(seq 1 "$count"); do
    (cd "$folder" && exec 3<"$gate" && exec 3<&- && exec "$@") >"$work/log-$tag-$i" 2>&1 &
    round+=($!)
    pids+=($!)
  done
  sleep 0.3 # every start waits at the gate by now; a late one passes it at once
  exec 4<>"$gate"
  local left=("${round[@]}")
  for _ in $(seq 1 150); do
    left=()
    for pid in "${round[@]}"; do alive "$pid" && left+=("$pid"); done
    ((${#left[@]} <= 1)) && break
    sleep 0.1
  done
  exec 4>&-
  ((${#left[@]} == 1)) || fail "$tag: ${#left[@]} of $count simultaneous starts still run"
  for pid in "${round[@]}"; do
    [[ "$pid" == "${left[0]}" ]] && continue
    status=0
    wait "$pid" || status=$?
    [[ "$status" == 0 ]] || fail "$tag: a start that handed over ended with $status"
  done
  wait_for_windows 1
  sleep 0.3
  [[ "$(main_windows)" == 1 ]] || fail "$tag: simultaneous starts made $(main_windows) main windows"
  owner="${left[0]}"
}
end_owner() {
  kill "$owner"
  wait "$owner" 2>/dev/null || true
  wait_for_windows 0
}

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
alive "$first" || fail "the first program ended"
echo "ok: a second start in the same folder ended after ${elapsed} ms; one main window"
lock_mode_is_600 "$work/runtime"
[[ -z "$(find "$work/runtime" -type s)" ]] || fail "a socket file was left in the runtime folder"
echo "ok: the lock file is the user's alone; the socket has no file"

# Another folder: a program of its own.
start "$work/b" other
other=${pids[-1]}
wait_for_windows 2
echo "ok: a start in another folder is a program of its own"
kill "$other"; wait "$other" 2>/dev/null || true
kill "$first"; wait "$first" 2>/dev/null || true
wait_for_windows 0

# Starts at the same moment, round after round.
for round in $(seq 1 10); do
  race "$work/race" 4 "race$round"
  end_owner
done
echo "ok: 10 rounds of 4 simultaneous starts each ended in one program"

# A runtime folder whose path does not fit in a socket's path (108 bytes).
long="$work/runtime-$(printf 'l%.0s' $(seq 1 60))/$(printf 'r%.0s' $(seq 1 60))"
mkdir -p "$long"
chmod 700 "$long"
((${#long} > 108)) || fail "the long runtime folder is only ${#long} bytes"
XDG_RUNTIME_DIR="$long" race "$work/a" 3 long
XDG_RUNTIME_DIR="$long" bash -c 'cd "$1" && exec timeout 10 "$2"' _ "$work/a" "$program" >/dev/null 2>&1 ||
  fail "a start with the long runtime folder ended with $?"
sleep 0.3
[[ "$(main_windows)" == 1 ]] || fail "a start with the long runtime folder made another window"
lock_mode_is_600 "$long"
end_owner
echo "ok: a runtime folder of ${#long} bytes ends in one program"

# A read-only runtime folder: each start mounts a read-only tmpfs over it in
# a mount namespace of its own, which root cannot write either.
if [[ "$(id -u)" == 0 ]] && unshare -m true 2>/dev/null; then
  readonly_runtime="$work/runtime-ro"
  mkdir -p "$readonly_runtime"
  ro_start=(unshare -m sh -c 'mount -t tmpfs -o ro,mode=700,size=16k tmpfs "$0" && exec "$1"' "$readonly_runtime" "$program")
  XDG_RUNTIME_DIR="$readonly_runtime" race "$work/b" 3 readonly "${ro_start[@]}"
  (cd "$work/b" && XDG_RUNTIME_DIR="$readonly_runtime" timeout 10 "${ro_start[@]}") >/dev/null 2>&1 ||
    fail "a start with the read-only runtime folder ended with $?"
  sleep 0.3
  [[ "$(main_windows)" == 1 ]] || fail "a start with the read-only runtime folder made another window"
  lock_mode_is_600 "$work/cache/quilmo"
  end_owner
  echo "ok: a read-only runtime folder ends in one program, locked in the cache folder"
else
  echo "skip: the read-only runtime folder needs root (a tmpfs in a mount namespace of its own)"
fi

# A program killed outright leaves nothing in the way of the next start.
start "$work/a" killed
killed=${pids[-1]}
wait_for_windows 1
kill -9 "$killed"; wait "$killed" 2>/dev/null || true
wait_for_windows 0
start "$work/a" third
third=${pids[-1]}
wait_for_windows 1
alive "$third" || fail "the start after a killed program ended"
# And it answers later starts again.
(cd "$work/a" && timeout 10 "$program") >/dev/null 2>&1 || fail "a start after the killed program ended with $?"
sleep 0.5
[[ "$(main_windows)" == 1 ]] || fail "a start after the killed program made another window"
echo "ok: a killed program leaves nothing that stops the next start"
echo "every check passed"
