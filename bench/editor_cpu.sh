#!/usr/bin/env bash
# What the window costs while it is open: runs the real standalone application the way the
# end-to-end test plays it (a private Xvfb, a JACK server on its dummy driver, a temporary
# HOME), waits for the piano, and measures the CPU time of the message thread, which paints
# the window and runs its timer, over 15 s in two situations:
#
#   idle     nothing playing, the piano loaded                          goal: at most 1 % of a core
#   playing  a strip held with "Bounce" (Pop, 16ths) selected, so the
#            playhead steps every sixteenth and the level display moves  goal: at most 4 % of a core
#
#   bench/editor_cpu.sh [build-dir | STANDALONE_BINARY CLI_BINARY]
#
# The figure is the thread's own scheduler time (/proc/PID/task/PID/schedstat, nanoseconds)
# divided by the wall time; 100 % is one core busy all the time. Needs Xvfb, jackd, xdotool
# and ImageMagick (scripts/setup installs them).
set -uo pipefail
cd "$(dirname "$0")/.."

if [ $# -ge 2 ]; then
  app=$1 cli=$2
else
  build=${1:-build}
  app=$build/Tessarel_artefacts/Release/Standalone/"Orevan Tessarel"
  cli=$build/tessarel-cli
fi
[ -x "$app" ] || { echo "editor_cpu: no standalone at $app" >&2; exit 1; }
[ -x "$cli" ] || { echo "editor_cpu: no tessarel-cli at $cli" >&2; exit 1; }
seconds=${TESSAREL_CPU_SECONDS:-15}

work=$(mktemp -d)
export HOME="$work/home" JACK_NO_AUDIO_RESERVATION=1 JACK_DEFAULT_SERVER="tessarel-cpu-$$"
mkdir -p "$HOME/.config"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "editor_cpu: $*" >&2; exit 1; }

display=":$(( 500 + RANDOM % 400 ))"
Xvfb "$display" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

jackd --no-realtime -d dummy -r 48000 -p 1024 >"$work/jackd.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do jack_lsp >/dev/null 2>&1 && break; sleep 0.2; done
jack_lsp >/dev/null 2>&1 || fail "jackd did not start"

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
pids+=($app_pid)

window=""
for _ in $(seq 1 100); do
  window=$(xdotool search --name '^Orevan Tessarel$' 2>/dev/null | head -1)
  [ -n "$window" ] && jack_lsp 2>/dev/null | grep -q "Orevan Tessarel:out_2" && break
  sleep 0.2
done
[ -n "$window" ] || fail "no window"

eval "$(xdotool getwindowgeometry --shell "$window")"
left=$(( (WIDTH - 1120) / 2 ))
top=$(( HEIGHT - 665 - left ))

# The piano is loaded when the plate reads "CONCERT GRAND", as in the snapshot.
"$cli" snapshot --out "$work/ready.png" --width 1120 --ready >/dev/null 2>&1 || fail "no snapshot"
convert "$work/ready.png" -crop "219x53+359+19" +repage "$work/ready-plate.png"
ready=""
for _ in $(seq 1 240); do
  import -window "$window" "$work/window.png" 2>/dev/null
  convert "$work/window.png" -crop "219x53+$(( left + 359 ))+$(( top + 19 ))" +repage "$work/plate.png"
  differing=$(compare -metric AE -fuzz 12% "$work/plate.png" "$work/ready-plate.png" null: 2>&1 || true)
  if [ "${differing%%.*}" -lt 60 ] 2>/dev/null; then ready=1; break; fi
  sleep 0.5
done
[ -n "$ready" ] || fail "the piano never finished loading"

# Nanoseconds the message thread (the main thread) has run so far.
thread_ns() {
  if [ -r "/proc/$app_pid/task/$app_pid/schedstat" ]; then
    cut -d' ' -f1 "/proc/$app_pid/task/$app_pid/schedstat"
  else
    awk -v hz="$(getconf CLK_TCK)" '{ printf "%.0f\n", ($14 + $15) * 1e9 / hz }' "/proc/$app_pid/task/$app_pid/stat"
  fi
}
measure() {  # measure NAME GOAL
  local t0 w0 t1 w1
  t0=$(thread_ns); w0=$(date +%s%N)
  sleep "$seconds"
  t1=$(thread_ns); w1=$(date +%s%N)
  kill -0 "$app_pid" 2>/dev/null || fail "the application died"
  awk -v n="$1" -v goal="$2" -v cpu=$(( t1 - t0 )) -v wall=$(( w1 - w0 )) 'BEGIN {
    p = 100 * cpu / wall
    printf "%-8s %6.2f %% of a core over %.1f s (goal: at most %s %%) %s\n", n, p, wall / 1e9, goal, p <= goal ? "met" : "MISSED"
  }'
}

click() { xdotool mousemove --window "$window" "$(( left + $1 * 7 / 8 ))" "$(( top + $2 * 7 / 8 ))" click 1; }
press() { xdotool mousemove --window "$window" "$(( left + $1 * 7 / 8 ))" "$(( top + $2 * 7 / 8 ))" mousedown 1; }

# Let the level display run empty and the window settle before measuring.
xdotool mousemove --window "$window" "$(( left + 600 ))" "$(( top + 20 ))"
sleep 4
measure idle 1

click 546 586   # the "Bounce" card of Pop: a sixteenth-note pattern
sleep 0.5
press 566 250   # hold the F strip
sleep 2
# The held strip must sound: its level display moves between two looks.
meter="172x42+$(( left + 595 ))+$(( top + 26 ))"  # (680, 30, 196, 48) at scale 0.875
for shot in a b; do
  import -window "$window" "$work/$shot.png" 2>/dev/null
  convert "$work/$shot.png" -crop "$meter" +repage "$work/meter-$shot.png"
  sleep 0.3
done
moved=$(compare -metric AE "$work/meter-a.png" "$work/meter-b.png" null: 2>&1 || true)
[ "${moved%%.*}" -gt 100 ] 2>/dev/null || fail "the held strip does not seem to play (level display still)"
measure playing 4
xdotool mouseup 1
