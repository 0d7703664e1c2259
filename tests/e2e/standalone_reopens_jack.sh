#!/usr/bin/env bash
# The standalone application joins a JACK server (dummy driver), the server is killed as a
# crash would end it and started again, and the application joins the new server by itself,
# its outputs connected to the playback ports. Exits 77 (skipped) where jackd is missing.
set -uo pipefail
app=$1 work=$2
command -v jackd >/dev/null && command -v jack_lsp >/dev/null || { echo "reopen: no jackd"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "reopen: no DISPLAY"; exit 1; }
rm -rf "$work" && mkdir -p "$work/home/.config"
export HOME="$work/home" JACK_NO_AUDIO_RESERVATION=1 JACK_DEFAULT_SERVER="tessarel-reopen-$$"

jack= app_pid=
cleanup() {
  for pid in $app_pid $jack; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
}
trap cleanup EXIT
fail() { echo "reopen: $*"; exit 1; }
start_jack() {
  jackd --no-realtime -d dummy -r 48000 -p 1024 >>"$work/jackd.log" 2>&1 &
  jack=$!
  for _ in $(seq 1 50); do jack_lsp >/dev/null 2>&1 && return 0; sleep 0.2; done
  return 1
}
joined() {
  for _ in $(seq 1 "$1"); do
    jack_lsp -c 2>/dev/null | grep -A1 "^Orevan Tessarel:out_2" | grep -q "system:playback_2" && return 0
    sleep 0.2
  done
  return 1
}

start_jack || fail "jackd did not start"
cat >"$HOME/.config/Orevan Tessarel.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000" audioDeviceBufferSize="1024"/>
  </VALUE>
</PROPERTIES>
XML
"$app" >"$work/app.log" 2>&1 &
app_pid=$!
joined 100 || fail "the application did not join the first server"

kill -9 "$jack"; wait "$jack" 2>/dev/null
sleep 2
kill -0 "$app_pid" 2>/dev/null || fail "the application ended with the server"
start_jack || fail "jackd did not start again"
joined 100 || fail "the application did not join the server that came back"
echo "reopen: joined the restarted server"
