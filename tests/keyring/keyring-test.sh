#!/usr/bin/env bash
# Runs the keyring tests against a real Secret Service: GNOME Keyring on a
# private D-Bus session bus, with a private HOME, XDG_DATA_HOME,
# XDG_RUNTIME_DIR and XDG_CONFIG_HOME, so that no one's own keyring or
# settings are touched; its login keyring is created and unlocked with a
# password read on standard input. Everything started here is ended by its
# process id; nothing else is touched.
#   keyring-test.sh TEST-PROGRAM QUILMO-PROGRAM
# Exits 77 (skipped) when gnome-keyring-daemon or dbus-daemon is missing.
set -euo pipefail
. "$(dirname "$0")/../lib/harness.sh"
test_program="$(readlink -f "$1")"
program="$(readlink -f "$2")"
skip_without gnome-keyring-daemon dbus-daemon

make_work keyring
mkdir -p "$work/home" "$work/data" "$work/runtime" "$work/config"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION GNOME_KEYRING_CONTROL

# A session bus of its own that starts no services.
cat > "$work/bus.conf" <<CONF
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=$work</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=1 >"$work/bus" 2>/dev/null &
pids+=($!)
for _ in $(seq 1 100); do [[ -s "$work/bus" ]] && break; sleep 0.05; done
[[ -s "$work/bus" ]] || { echo "SKIP: the private session bus did not start"; exit 77; }
export DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$work/bus")"

# GNOME Keyring's Secret Service, its login keyring unlocked.
gnome-keyring-daemon --foreground --unlock --components=secrets <<<"keyring-of-the-test" >"$work/keyring.log" 2>&1 &
pids+=($!)
owned=0
for _ in $(seq 1 100); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
       org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; then
    owned=1; break
  fi
  sleep 0.1
done
[[ $owned == 1 ]] || { echo "SKIP: GNOME Keyring did not start here:"; cat "$work/keyring.log"; exit 77; }

QUILMO_PRIVATE_KEYRING="$work" QUILMO_PROGRAM="$program" QT_QPA_PLATFORM=offscreen "$test_program"
