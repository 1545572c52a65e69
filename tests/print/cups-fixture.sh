#!/usr/bin/env bash
# A private CUPS scheduler for the print tests, with a cups-pdf queue as its
# default destination. It listens on a socket of its own, so the machine's own
# scheduler and default printer stay as they are. Tests reach it through
# CUPS_SERVER=DIR/sock.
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
mkdir -p "$dir"/{spool/tmp,cache,state,log,ppd}
chmod -R 0755 "$dir"
chmod 1777 "$dir/spool/tmp"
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
lpadmin -p QuilmoTestPDF -v cups-pdf:/ -E -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd
lpadmin -d QuilmoTestPDF
lpstat -d
