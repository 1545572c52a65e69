#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Two computers through a real sync engine: two Syncthing instances, A and
# B, each with its own home and diary folder, share the folder under one
# folder ID over 127.0.0.1 only (their own ports; global and local
# discovery, relays, NAT traversal, usage reports and upgrades off; the
# REST API on 127.0.0.1 with an API key, no browser; fsWatcherDelayS 1).
# The windows' test then runs a program's main window on each folder and
# pauses and resumes the link through the REST API with curl. Everything
# started here is ended by its process id; nothing else is touched.
#   syncthing-test.sh TEST-PROGRAM
# Exits 77 (skipped) when syncthing or curl is missing.
set -euo pipefail
. "$(dirname "$0")/../lib/harness.sh"
test_program="$(readlink -f "$1")"
skip_without syncthing curl python3

make_work sync
# QUILMO_SYNC_LOGS names a folder for the two instances' logs.
[[ -n "${QUILMO_SYNC_LOGS:-}" ]] && trap 'cp "$work/a/syncthing.log" "$QUILMO_SYNC_LOGS/a.log"; cp "$work/b/syncthing.log" "$QUILMO_SYNC_LOGS/b.log"; cleanup' EXIT
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/home/.config"
export STNOUPGRADE=1 STNODEFAULTFOLDER=1

# Four free ports on the loopback address: each instance's sync port and API.
read -r port_a port_b api_a api_b < <(python3 - <<'PY'
import socket
held = []
for _ in range(4):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    held.append(s)
print(*[s.getsockname()[1] for s in held])
PY
)
key="$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
for side in a b; do
  mkdir -p "$work/$side/diary/.stfolder"
  # Saves write a hidden temporary file first: kept out of syncing, as the
  # README asks of a user.
  printf '(?i).quilmo-save-*\n' > "$work/$side/diary/.stignore"
  syncthing generate --home="$work/$side/st" --no-default-folder --skip-port-probing >/dev/null
done
id_a="$(syncthing serve --home="$work/a/st" --device-id)"
id_b="$(syncthing serve --home="$work/b/st" --device-id)"
version="$(sed -n 's/.*<configuration version="\([0-9]*\)".*/\1/p' "$work/a/st/config.xml")"

# Each instance's whole configuration, written before it first starts, so
# that it never listens beyond 127.0.0.1 nor looks for peers on the network.
# What is not written takes its zero value, not its default: maxConflicts
# 0 would let a change overwrite the other side's without a conflict copy,
# so the folder names it (10, Syncthing's own default) and its neighbours.
configure() { # side, own port, own API port
  local side="$1" port="$2" api="$3"
  cat > "$work/$side/st/config.xml" <<XML
<configuration version="$version">
    <folder id="quilmo-diary" label="diary" path="$work/$side/diary" type="sendreceive" rescanIntervalS="3600" fsWatcherEnabled="true" fsWatcherDelayS="1" ignorePerms="false" autoNormalize="true">
        <device id="$id_a" introducedBy=""></device>
        <device id="$id_b" introducedBy=""></device>
        <filesystemType>basic</filesystemType>
        <minDiskFree unit="%">0</minDiskFree>
        <order>random</order>
        <maxConflicts>10</maxConflicts>
        <weakHashThresholdPct>25</weakHashThresholdPct>
        <markerName>.stfolder</markerName>
        <maxConcurrentWrites>2</maxConcurrentWrites>
    </folder>
    <device id="$id_a" name="A" compression="metadata" introducer="false">
        <address>tcp://127.0.0.1:$port_a</address>
    </device>
    <device id="$id_b" name="B" compression="metadata" introducer="false">
        <address>tcp://127.0.0.1:$port_b</address>
    </device>
    <gui enabled="true" tls="false">
        <address>127.0.0.1:$api</address>
        <apikey>$key</apikey>
    </gui>
    <options>
        <listenAddress>tcp://127.0.0.1:$port</listenAddress>
        <globalAnnounceEnabled>false</globalAnnounceEnabled>
        <localAnnounceEnabled>false</localAnnounceEnabled>
        <relaysEnabled>false</relaysEnabled>
        <natEnabled>false</natEnabled>
        <urAccepted>-1</urAccepted>
        <startBrowser>false</startBrowser>
        <autoUpgradeIntervalH>0</autoUpgradeIntervalH>
        <crashReportingEnabled>false</crashReportingEnabled>
        <minHomeDiskFree unit="%">0</minHomeDiskFree>
        <reconnectionIntervalS>1</reconnectionIntervalS>
    </options>
</configuration>
XML
}
configure a "$port_a" "$api_a"
configure b "$port_b" "$api_b"
for side in a b; do
  syncthing serve --home="$work/$side/st" --no-browser --no-restart --no-upgrade \
    >"$work/$side/syncthing.log" 2>&1 &
  pids+=($!)
done

api() { # API port, path, curl options...
  local port="$1" path="$2"
  shift 2
  curl -fsS --max-time 5 -H "X-API-Key: $key" "$@" "http://127.0.0.1:$port$path"
}
# Waits at most 60 s until both see each other connected and the folder idle.
for _ in $(seq 1 600); do
  if api "$api_a" /rest/system/connections 2>/dev/null | grep -q '"connected": *true' \
     && api "$api_b" /rest/system/connections 2>/dev/null | grep -q '"connected": *true' \
     && api "$api_a" "/rest/db/status?folder=quilmo-diary" 2>/dev/null | grep -q '"state": *"idle"' \
     && api "$api_b" "/rest/db/status?folder=quilmo-diary" 2>/dev/null | grep -q '"state": *"idle"'; then
    connected=1
    break
  fi
  sleep 0.1
done
if [[ "${connected:-0}" != 1 ]]; then
  echo "FAIL: the two Syncthing instances did not connect within 60 s"
  tail -n 20 "$work/a/syncthing.log" "$work/b/syncthing.log"
  exit 1
fi
echo "ok: syncthing $(syncthing --version | cut -d' ' -f2): A (127.0.0.1:$port_a) and B (127.0.0.1:$port_b) connected, folder quilmo-diary idle on both"
# Nothing of theirs listens beyond the loopback address.
if command -v ss >/dev/null; then
  for pid in "${pids[@]}"; do
    if ss -Htlnup 2>/dev/null | grep "pid=$pid," | awk '{print $5}' | grep -vE '^127\.0\.0\.1:' ; then
      echo "FAIL: a Syncthing instance listens beyond 127.0.0.1"; exit 1
    fi
  done
  echo "ok: both instances listen on 127.0.0.1 only"
fi

status=0
QUILMO_SYNC_A="$work/a/diary" QUILMO_SYNC_B="$work/b/diary" QUILMO_SYNC_KEY="$key" \
QUILMO_SYNC_API_A="http://127.0.0.1:$api_a" QUILMO_SYNC_API_B="http://127.0.0.1:$api_b" \
QUILMO_SYNC_DEVICE_B="$id_b" QT_QPA_PLATFORM=offscreen \
  timeout 300 "$test_program" || status=$?
if [[ $status -ne 0 ]]; then
  echo "FAIL: the windows' test through Syncthing ended with $status"
  tail -n 30 "$work/a/syncthing.log" "$work/b/syncthing.log"
fi
exit "$status"
