#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Types Japanese into the program through a real input method, ibus or fcitx5
# with the mozc engine, under a private Xvfb and a private D-Bus session bus,
# driven by xdotool, and checks the bytes the program saved.
#
# mozc does not run as root, so as root the input method and the program run
# as an unprivileged user "quilmo-ime" (created when missing, and left for the
# next run); as any other user they run as that user. Everything started here
# is ended by its process id; nothing else is touched.
#   ime-test.sh PROGRAM [ibus|fcitx5]
# Exits 77 (skipped) when the input method, mozc, Xvfb or xdotool are missing.
set -euo pipefail
. "$(dirname "$0")/../lib/harness.sh"
program="$(readlink -f "$1")"
method="${2:-ibus}"
case "$method" in
  ibus) tools=(ibus-daemon ibus) ;;
  fcitx5) tools=(fcitx5 fcitx5-remote) ;;
  *) echo "unknown input method: $method"; exit 2 ;;
esac
skip_without Xvfb xdotool dbus-daemon setpriv "${tools[@]}"
[[ -x /usr/lib/mozc/mozc_server ]] || { echo "SKIP: mozc is not installed (mozc-server)"; exit 77; }
if [[ $method == fcitx5 ]]; then
  [[ -n "$(find /usr/lib -path '*fcitx5/fcitx5-mozc.so' 2>/dev/null | head -n 1)" ]] \
    || { echo "SKIP: fcitx5's mozc engine is not installed (fcitx5-mozc)"; exit 77; }
  [[ -n "$(find /usr/lib -path '*qt6/plugins/platforminputcontexts/libfcitx5platforminputcontextplugin.so' 2>/dev/null | head -n 1)" ]] \
    || { echo "SKIP: fcitx5's Qt 6 front end is not installed (fcitx5-frontend-qt6)"; exit 77; }
fi

make_work ime
chmod 755 "$work"
# The processes of a process group, read from /proc.
group_members() {
  local stat
  for stat in /proc/[0-9]*/stat; do
    read -r -a fields 2>/dev/null < "$stat" || continue
    # Field 5 is the process group; a name with spaces shifts the fields.
    [[ "${fields[1]}" == *")" && "${fields[4]}" == "$1" ]] && echo "${fields[0]}"
  done
}
# The harness's cleanup, and the mozc processes too.
cleanup() {
  # The mozc processes stay in the input method's process group: end them by
  # id too.
  for pid in "${pids[@]}"; do
    for child in $(group_members "$pid"); do kill "$child" 2>/dev/null || true; done
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}

if [[ $(id -u) -eq 0 ]]; then
  id quilmo-ime >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin quilmo-ime
  as_user=(setpriv --reuid=quilmo-ime --regid=quilmo-ime --init-groups)
  owner=quilmo-ime
else
  as_user=()
  owner="$(id -un)"
fi
# A fresh home, runtime and configuration folder for every run: mozc's
# learned history would otherwise change the first candidate.
mkdir -p "$work/home" "$work/runtime" "$work/data"
# A copy of the program the user can run wherever the build folder is.
cp "$program" "$work/quilmo"
chmod 755 "$work/quilmo"
program="$work/quilmo"
chmod 700 "$work/runtime"
[[ $(id -u) -eq 0 ]] && chown -R "$owner:" "$work/home" "$work/runtime" "$work/data"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/home/.config"

Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do [[ -s "$work/display" ]] && break; sleep 0.05; done
export DISPLAY=":$(head -n 1 "$work/display")"

# A session bus of its own that starts no services, its socket in the
# runtime folder of the user the input method runs as.
cat > "$work/bus.conf" <<CONF
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=$work/runtime</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
"${as_user[@]}" dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=1 >"$work/bus" 2>/dev/null &
pids+=($!)
for _ in $(seq 1 100); do [[ -s "$work/bus" ]] && break; sleep 0.05; done
export DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$work/bus")"
[[ "$DBUS_SESSION_BUS_ADDRESS" == unix:* ]] || { echo "FAIL: the private session bus did not start"; exit 1; }

if [[ $method == ibus ]]; then
  "${as_user[@]}" ibus-daemon --panel=disable --replace >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do
    "${as_user[@]}" ibus list-engine 2>/dev/null | grep -q mozc-jp && break
    sleep 0.1
  done
  "${as_user[@]}" ibus engine mozc-jp >/dev/null 2>&1 || true
  [[ "$("${as_user[@]}" ibus engine 2>/dev/null)" == mozc-jp ]] || { echo "FAIL: ibus did not take the mozc engine"; exit 1; }
  im_module=ibus
else
  # One group of two input methods, the US keyboard and mozc; fcitx5 runs
  # for X only, in a process group of its own (setsid) that mozc joins.
  mkdir -p "$XDG_CONFIG_HOME/fcitx5"
  cat > "$XDG_CONFIG_HOME/fcitx5/profile" <<PROFILE
[Groups/0]
Name=Default
Default Layout=us
DefaultIM=mozc

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=mozc
Layout=

[GroupOrder]
0=Default
PROFILE
  [[ $(id -u) -eq 0 ]] && chown -R "$owner:" "$work/home"
  "${as_user[@]}" setsid fcitx5 --disable=wayland >"$work/fcitx5.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do
    "${as_user[@]}" fcitx5-remote >/dev/null 2>&1 && break
    sleep 0.1
  done
  "${as_user[@]}" fcitx5-remote >/dev/null 2>&1 || { echo "FAIL: fcitx5 did not start"; cat "$work/fcitx5.log"; exit 1; }
  im_module=fcitx
fi

(cd "$work/data" && exec env QT_IM_MODULE=$im_module XMODIFIERS=@im=$im_module QT_QPA_PLATFORM=xcb \
   "${as_user[@]}" "$program") >/dev/null 2>"$work/program.log" &
pids+=($!)
win=""
for _ in $(seq 1 100); do
  win="$(xdotool search --onlyvisible --name '^Quilmo Ver8$' 2>/dev/null | head -n 1 || true)"
  [[ -n "$win" ]] && break
  sleep 0.1
done
[[ -n "$win" ]] || { echo "FAIL: no main window"; cat "$work/program.log"; exit 1; }
xdotool windowmove "$win" 0 0
xdotool windowfocus --sync "$win"
sleep 0.5

failures=0
# Screenshots of the steps, when QUILMO_IME_SHOTS names a folder.
shot() { [[ -n "${QUILMO_IME_SHOTS:-}" ]] && import -window root -crop 900x600+0+0 +repage "$QUILMO_IME_SHOTS/$1.png" || true; }
pause() { sleep "${1:-0.4}"; }
# Japanese input on in the focused box: mozc under ibus starts in direct
# input and takes the ひらがな key; fcitx5 switches from the keyboard to mozc.
ime_on() {
  if [[ $method == ibus ]]; then
    xdotool key Hiragana_Katakana
  else
    "${as_user[@]}" fcitx5-remote -o
    pause 0.2
  fi
}
# Romaji typed, Space converts, Return commits.
convert() {
  ime_on
  xdotool type --delay 40 "$1"
  pause 0.3
  xdotool key space
  pause 0.4
  xdotool key Return
  pause 0.4
}
hex() { od -An -tx1 "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }
expect_bytes() { # file, expected hex, what
  local got
  got="$(hex "$work/data/$1" 2>/dev/null || echo missing)"
  if [[ "$got" == "$2" ]]; then
    echo "ok: $3: $1 holds $got"
  else
    echo "FAIL: $3: $1 holds '$got', expected '$2'"
    failures=$((failures + 1))
  fi
}
stem="$(date +%Y)$(date +%-m)d1"

# The day window of day 1 (double click in the day list): the title.
xdotool mousemove 40 182 click --repeat 2 --delay 80 1
pause 0.6
convert taitoru
# The journal window (Alt+D): the text, then Alt+S saves.
xdotool key alt+d
pause 0.6
convert nikki
xdotool key alt+s
pause 0.6
expect_bytes "$stem.dia" "83 5e 83 43 83 67 83 8b 0d 0a 93 fa 8b 4c 0d 0a" "title and journal text"

# The health window (Alt+H from the day window): 身長 holds 日記, Alt+S.
xdotool mousemove 40 182 click --repeat 2 --delay 80 1
pause 0.6
xdotool key alt+h
pause 0.6
convert nikki
xdotool key alt+s
pause 0.6
expect_bytes "$stem.hlt" "93 fa 8b 4c 0d 0a 0d 0a 0d 0a 0d 0a 0d 0a 0d 0a 0d 0a 0d 0a" "a health field"

# The user information window (ﾌｧｲﾙ → ユーザー情報): Esc while composing
# cancels the composition and leaves the window open; after the commit, Esc
# saves and closes it. The health, day and journal windows are closed first
# (Ctrl+W), so that the menu bar holds the main menus again.
for _ in 1 2 3; do
  xdotool key ctrl+w
  pause 0.3
done
shot user-before
xdotool key alt+f
pause 0.3
xdotool key u
pause 0.6
ime_on
xdotool type --delay 40 "nikki"
pause 0.3
xdotool key space
pause 0.4
shot user-composing
xdotool key Escape
pause 0.4
[[ -e "$work/data/User.usr" ]] && { echo "FAIL: Esc during a conversion closed the user information window"; failures=$((failures + 1)); }
xdotool key Escape # the composition is cancelled as a whole
pause 0.3
[[ -e "$work/data/User.usr" ]] && { echo "FAIL: Esc during a conversion closed the user information window"; failures=$((failures + 1)); }
xdotool key ctrl+a BackSpace
convert nikki
xdotool key Escape
pause 0.6
expect_bytes "User.usr" "44 69 61 72 79 20 55 73 65 72 44 61 74 61 20 46 6f 72 20 56 65 72 38 0d 0a 93 fa 8b 4c 0d 0a 0d 0a 0d 0a 0d 0a 0d 0a 0d 0a 0d 0a" "the user's name"

# The search window (Ctrl+F): committed Japanese finds the journal; Enter on
# the row opens its journal window, whose Alt+S writes the file anew.
before="$(stat -c %i "$work/data/$stem.dia")"
xdotool key ctrl+f
pause 0.6
convert nikki
xdotool key Return # searches
pause 1
shot search
xdotool key shift+Tab Return # the first row, current already
pause 0.8
xdotool key alt+s
pause 0.6
after="$(stat -c %i "$work/data/$stem.dia")"
if [[ "$before" != "$after" ]]; then
  echo "ok: the search found 日記 and opened its journal window"
else
  echo "FAIL: the search for committed Japanese did not open the journal"
  failures=$((failures + 1))
fi
expect_bytes "$stem.dia" "83 5e 83 43 83 67 83 8b 0d 0a 93 fa 8b 4c 0d 0a" "the journal after the search"

# For a look at where the composing text and the candidates stand: the
# journal window's text, converted twice so that the candidate list shows.
if [[ -n "${QUILMO_IME_SHOTS:-}" ]]; then
  xdotool key ctrl+End Return
  ime_on
  xdotool type --delay 40 "nikki"
  xdotool key space
  pause 0.5
  xdotool key space
  pause 0.8
  shot candidates
  xdotool key Escape Escape Escape
fi

if [[ $failures -gt 0 ]]; then
  echo "$failures failed"; cat "$work/program.log"
  exit 1
fi
echo "Japanese input through $method and mozc: every check passed"
