#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the README's screenshots from the real program under Xvfb: the main
# window with a few days that have titles, a journal window (its commands in
# the main menu bar), a health window, the search window, the health chart,
# 日記の記録, the year at a glance, and the pictures of a day. Needs xvfb,
# xdotool, imagemagick and poppler-utils.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="$here/docs/screenshots"
mkdir -p "$out"
data="$(mktemp -d)"
# The drafts of this run stay out of the user's own.
export XDG_DATA_HOME="$(mktemp -d)"
cleanup() { kill "${app_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$data" "$XDG_DATA_HOME"; }
trap cleanup EXIT

# A few journal entries of this month, written as CP932 bytes.
ym="$(date +%Y)$(date +%-m)"
printf '\x90\xb0\x82\xea\x82\xc4\x8e\x55\x95\xe0\r\n\x8c\xf6\x89\x80\x82\xdc\x82\xc5\x95\xe0\x82\xa2\x82\xbd\x81\x42\r\n\x8d\xf7\x82\xaa\x82\xab\x82\xea\x82\xa2\x82\xbe\x82\xc1\x82\xbd\x81\x42\r\n' > "$data/${ym}d3.dia"
printf '\x89\xef\x8b\x63\r\n\x8c\xdf\x8c\xe3\x82\xa9\x82\xe7\x89\xef\x8b\x63\x81\x42\r\n' > "$data/${ym}d7.dia"
printf '\x93\xc7\x8f\x91\r\n\r\n' > "$data/${ym}d12.dia"
printf '170.2\r\n62.5\r\n7\r\n36.4\r\n118\r\n76\r\n64\r\n\x92\xb2\x8e\x71\x82\xcd\x97\xc7\x82\xa2\x81\x42\r\n' > "$data/${ym}d3.hlt"

# A screen of 1280 x 900 on a free display; the main window starts as it does
# for a user, large enough for its child windows.
Xvfb -displayfd 3 -screen 0 1280x900x24 -noreset 3>"$data/.display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 50); do [[ -s "$data/.display" ]] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$data/.display")"
(cd "$data" && exec "$here/build/quilmo") >/dev/null 2>&1 &
app_pid=$!
for _ in $(seq 1 50); do xdotool search --name "^Quilmo Ver8$" >/dev/null 2>&1 && break; sleep 0.1; done
win="$(xdotool search --name "^Quilmo Ver8$" | head -n 1)"
xdotool windowmove "$win" 0 0
sleep 0.5
size="$(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: \([0-9]*x[0-9]*\).*/\1/p')"
shot() { import -window root -crop "$size+0+0" +repage -colors 128 "PNG8:$out/$1.png"; }
# The program started again in the data folder, its main window shown at the
# screen's corner: app_pid and win name them.
start_program() {
  (cd "$data" && exec "$here/build/quilmo") >/dev/null 2>&1 &
  app_pid=$!
  for _ in $(seq 1 50); do xdotool search --onlyvisible --name "^Quilmo Ver8$" >/dev/null 2>&1 && break; sleep 0.1; done
  win="$(xdotool search --onlyvisible --name "^Quilmo Ver8$" | head -n 1)"
  xdotool windowmove "$win" 0 0
}
shot main

# Day 3: the entry under the pointer in the day list, double-clicked.
row_y() { echo $(( $(xdotool getwindowgeometry "$win" | sed -n 's/.*Position: [0-9]*,\([0-9]*\).*/\1/p') )); }
xdotool mousemove 40 "$((170 + 3 * 13))" click --repeat 2 --delay 80 1
sleep 0.5
xdotool key alt+d
sleep 0.7
shot journal
xdotool key ctrl+F4 2>/dev/null || true
sleep 0.3
xdotool mousemove 40 "$((170 + 3 * 13))" click --repeat 2 --delay 80 1
sleep 0.5
xdotool key alt+h
sleep 0.7
shot health

# The search window: Ctrl+F, a word typed, Enter.
xdotool key ctrl+f
sleep 0.5
xdotool type --delay 100 "散歩"
xdotool key Return
sleep 1
shot search
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true

# Drafts: day 3's journal typed into, and the program killed as a power cut
# ends it; the next start offers the text back (the tooltip tells its time
# and first characters), and ﾌｧｲﾙ → 保存していない下書き lists it.
start_program
xdotool windowfocus --sync "$win"
sleep 0.5
open_day3() {
  xdotool mousemove 40 "$((170 + 3 * 13))" click --repeat 2 --delay 80 1
  sleep 0.5
  xdotool key alt+d
  sleep 0.7
}
open_day3
xdotool key ctrl+End Return
xdotool type --delay 50 "夕方から雨になった。"
xdotool key Return
xdotool type --delay 50 "傘がなかったので、駅まで走った。"
sleep 3
kill -9 "$app_pid"
wait "$app_pid" 2>/dev/null || true
start_program
xdotool windowfocus --sync "$win"
sleep 0.5
open_day3
# The pointer on 下書きを戻す at the left of the journal window's strip.
geometry="$(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')"
xdotool mousemove 470 "$(( $(echo "$geometry" | cut -d' ' -f2) - 21 ))"
sleep 2
import -window root -crop "$(( $(echo "$geometry" | cut -d' ' -f1) + 360 ))x$(( $(echo "$geometry" | cut -d' ' -f2) + 22 ))+0+0" +repage -colors 128 "PNG8:$out/draft-offer.png"
xdotool mousemove 817 204 click 1
sleep 0.5
xdotool key alt+f
sleep 0.3
xdotool key d
sleep 0.8
shot draft-list
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true

# The health chart of a month and of the year: a record on most days of this
# year up to today (weight, blood pressure, temperature, sleep), the chart
# opened from the file menu.
y="$(date +%Y)"
for m in $(seq 1 "$(date +%-m)"); do
  for d in $(seq 1 28); do
    (( (m * 31 + d) % 7 == 3 )) && continue
    w="$(( 620 + (m * 7 + d * 3) % 23 - (m > 6 ? 8 : 0) ))"
    printf '170.2\r\n%d.%dkg\r\n%d\r\n36.%d\r\n%d\r\n%d\r\n%d\r\n\r\n' "$((w / 10))" "$((w % 10))" \
      "$((6 + d % 3))" "$((d % 9))" "$((112 + (d * 5) % 14))" "$((72 + (d * 3) % 9))" "$((60 + d % 8))" \
      > "$data/${y}${m}d${d}.hlt"
  done
done
start_program
xdotool windowfocus --sync "$win"
sleep 0.5
xdotool key alt+f
sleep 0.3
xdotool key g
sleep 1
shot chart-month
xdotool key alt+i Down
sleep 0.3
xdotool key alt+y
sleep 1
shot chart-year
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true

# 日記の記録: last year written on most days, some days long, some short, a
# few not at all; ﾌｧｲﾙ → 日記の記録, then the year before the one the calendar
# shows. The main window is made as large as the screen: the year is wide.
last="$(( $(date +%Y) - 1 ))"
# 日記 as the title; 今日は公園まで歩いた。 repeated as the text.
walk='\x8d\xa1\x93\xfa\x82\xcd\x8c\xf6\x89\x80\x82\xdc\x82\xc5\x95\xe0\x82\xa2\x82\xbd\x81\x42'
for m in $(seq 1 12); do
  for d in $(seq 1 31); do
    (( d > 28 )) && ! date -d "$last-$m-$d" >/dev/null 2>&1 && continue
    (( (m * 13 + d * 7) % 11 == 0 )) && continue
    n="$(( (m * 17 + d * 29) % 97 ))"
    { printf '\x93\xfa\x8b\x4c %d/%d\r\n' "$m" "$d"
      for _ in $(seq 0 "$n"); do printf "$walk"; done
      printf '\r\n'; } > "$data/${last}${m}d${d}.dia"
    if (( d == 1 || d == 15 )); then
      printf '170.2\r\n6%d.%dkg\r\n\r\n\r\n\r\n\r\n\r\n\r\n' "$(( 4 - m / 4 ))" "$(( (m + d) % 10 ))" \
        > "$data/${last}${m}d${d}.hlt"
    fi
  done
done
start_program
xdotool windowsize "$win" 1280 900
xdotool windowfocus --sync "$win"
sleep 0.5
xdotool key alt+f
sleep 0.3
xdotool key t
sleep 1
xdotool key alt+b
sleep 1.5
# The calendar panel and the window, not the empty rest of the screen.
whole="$size"
size=960x360
shot record
size="$whole"
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true

# The import window: a jrnl journal file of three days (two entries on one
# of them, an emoji, a date that does not parse) previewed over a day that
# has a journal already.
printf '[%s-01-03 07:10] \xe6\x9c\x9d\xe3\x81\xae\xe6\x95\xa3\xe6\xad\xa9\n\xe5\x85\xac\xe5\x9c\x92\xe3\x81\xbe\xe3\x81\xa7\xe6\xad\xa9\xe3\x81\x84\xe3\x81\x9f \xf0\x9f\x98\x80\n\n[%s-01-05 21:00] \xe8\xaa\xad\xe6\x9b\xb8\n\xe5\xb0\x8f\xe8\xaa\xac\xe3\x82\x92\xe8\xaa\xad\xe3\x82\x93\xe3\x81\xa0\xe3\x80\x82\n\n[%s-01-05 07:00] \xe6\x9c\x9d\n\xe9\x9b\xa8\xe3\x80\x82\n\n[%s-01-32 08:00] lost\n' \
  "$y" "$y" "$y" "$y" > "$data/.journal.txt"
printf '\x89\xef\x8b\x63\r\n\x8c\xdf\x8c\xe3\x82\xa9\x82\xe7\x89\xef\x8b\x63\x81\x42\r\n' > "$data/${y}1d3.dia"
start_program
xdotool windowfocus --sync "$win"
sleep 0.5
xdotool key alt+f
sleep 0.8
xdotool key i
sleep 1.5
xdotool key alt+t
sleep 0.3
xdotool key Down
sleep 0.3
xdotool key alt+p
xdotool type --delay 10 "$data/.journal.txt"
xdotool key alt+v
sleep 2
shot import
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
# Pictures of day 3: three photographs (made with ImageMagick) in the day's
# folder of 写真, as a drop or 追加 copies them; its picture window from
# ﾌｧｲﾙ → 写真, one picture large, and the day's page of the PDF export.
pictures="$data/"$'\xe5\x86\x99\xe7\x9c\x9f'"/${ym}d3"
mkdir -p "$pictures"
convert -size 1600x1200 plasma:green-blue -blur 0x2 "$pictures/park.jpg"
convert -size 1600x900 plasma:red-yellow "$pictures/flowers.jpg"
convert -size 1600x1200 gradient:skyblue-white -fill darkgreen -draw "rectangle 0,900 1600,1200" "$pictures/field.jpg"
export XDG_CACHE_HOME="$XDG_DATA_HOME/cache"
start_program
xdotool windowfocus --sync "$win"
sleep 0.5
xdotool mousemove 40 "$((170 + 3 * 13))" click 1
sleep 0.3
xdotool key alt+f
sleep 0.3
xdotool key p
sleep 1.5
size="$(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: \([0-9]*x[0-9]*\).*/\1/p')"
shot pictures
xdotool key Return
sleep 1.5
shot picture-viewer
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
(cd "$data" && QT_QPA_PLATFORM=offscreen "$here/build/quilmo" --export pdf --output "$XDG_DATA_HOME/month.pdf" \
  --from "$(date +%Y-%m)-03" --to "$(date +%Y-%m)-03") >/dev/null
pdftoppm -r 40 -png -singlefile "$XDG_DATA_HOME/month.pdf" "$XDG_DATA_HOME/page"
convert "$XDG_DATA_HOME/page.png" -colors 128 "PNG8:$out/export-pictures.png"
ls -la "$out"
