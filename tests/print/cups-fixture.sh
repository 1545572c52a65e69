#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A private CUPS scheduler for the print tests, with a queue of its own as its
# default destination. It listens on a socket of its own, so the machine's own
# scheduler and default printer stay as they are. Tests reach it through
# CUPS_SERVER=DIR/sock.
#
# The queue's device is a small backend of this fixture that keeps each job's
# document as DIR/out/job-ID.pdf, exactly as the program submitted it: it runs
# for root and for any other user alike (the cups-pdf backend runs only as
# root), and the test reads back the pages and the text of what was printed.
#   cups-fixture.sh start DIR | stop DIR
set -euo pipefail
action="$1"
dir="$2"

stop() {
  # cupsd -f stays in the foreground of its own background job; its pid is kept.
  if [[ -f "$dir/cupsd.pid" ]]; then
    local pid
    pid="$(cat "$dir/cupsd.pid")"
    kill "$pid" 2>/dev/null || true
    # A new scheduler must not start while the old one still holds the socket.
    for _ in $(seq 1 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    rm -f "$dir/cupsd.pid"
  fi
}

if [[ "$action" == stop ]]; then
  stop
  exit 0
fi

stop
rm -rf "$dir"
mkdir -p "$dir"/{spool/tmp,cache,state,log,ppd,out,serverbin/backend}
chmod -R 0755 "$dir"
chmod 1777 "$dir/spool/tmp" "$dir/out"
# The scheduler's helper programs, with the fixture's backend beside them.
for entry in /usr/lib/cups/*; do
  [[ "$(basename "$entry")" == backend ]] || ln -s "$entry" "$dir/serverbin/"
done
cat > "$dir/serverbin/backend/quilmotest" <<BACKEND
#!/bin/sh
# Without arguments: the device this backend offers. With a job: keep it.
if [ \$# -eq 0 ]; then
  echo 'direct quilmotest "Unknown" "Quilmo test printer"'
  exit 0
fi
out="$dir/out/job-\$1.pdf"
if [ \$# -ge 6 ]; then cat "\$6" > "\$out.part"; else cat > "\$out.part"; fi
mv "\$out.part" "\$out"
BACKEND
chmod 0755 "$dir/serverbin/backend/quilmotest"
cat > "$dir/cupsd.conf" <<CONF
Listen $dir/sock
LogLevel warn
DefaultAuthType None
WebInterface No
Browsing No
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF
cat > "$dir/cups-files.conf" <<CONF
ServerRoot $dir
ServerBin $dir/serverbin
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
CONF
cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" </dev/null >"$dir/log/cupsd.out" 2>&1 &
echo $! > "$dir/cupsd.pid"
export CUPS_SERVER="$dir/sock"
for _ in $(seq 1 100); do
  lpstat -r >/dev/null 2>&1 && break
  sleep 0.1
done
lpstat -r >/dev/null 2>&1 || { echo "the private scheduler did not start:"; cat "$dir/log/cupsd.out" "$dir/log/error_log" 2>/dev/null; exit 1; }
lpadmin -p QuilmoTestPDF -v quilmotest:/ -E 2>/dev/null
lpadmin -d QuilmoTestPDF
lpstat -d
