#!/usr/bin/env bash
# Plays the real standalone application: a JACK server with its dummy driver stands in for the
# sound card, the window lives on the test command's Xvfb, xdotool is the player's hand and
# jack_capture the listener's ear. Every process started here is stopped on exit.
#
#   play_standalone.sh STANDALONE_BINARY CLI_BINARY WORK_DIR
set -uo pipefail
app=$1 cli=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
export HOME="$work/home" JACK_NO_AUDIO_RESERVATION=1 JACK_DEFAULT_SERVER="tessarel-e2e-$$"
mkdir -p "$HOME/.config"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
}
trap cleanup EXIT
fail() { echo "e2e: $*"; exit 1; }
[ -n "${DISPLAY:-}" ] || fail "no DISPLAY"

jackd --no-realtime -d dummy -r 48000 -p 1024 >"$work/jackd.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do jack_lsp >/dev/null 2>&1 && break; sleep 0.2; done
jack_lsp >/dev/null 2>&1 || fail "jackd did not start"

# The standalone remembers its audio device in its settings file; point it at JACK.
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
pids+=($!)

window=""
for _ in $(seq 1 100); do
  window=$(xdotool search --name '^Orevan Tessarel$' 2>/dev/null | head -1)
  [ -n "$window" ] && jack_lsp 2>/dev/null | grep -q "Orevan Tessarel:out_2" && break
  sleep 0.2
done
[ -n "$window" ] || fail "no window"
jack_lsp | grep -q "Orevan Tessarel:out_2" || fail "the application did not join JACK"

# Where the editor sits inside the window: the application draws its own title bar.
eval "$(xdotool getwindowgeometry --shell "$window")"
editor_width=1120
left=$(( (WIDTH - editor_width) / 2 ))
top=$(( HEIGHT - 665 - left ))

# Wait for the piano: the plate reads "CONCERT GRAND" once it is loaded. The window is painted
# by the same code as `tessarel-cli snapshot`, so its plate must match the snapshot's.
"$cli" snapshot --out "$work/ready.png" --width 1120 --ready >/dev/null 2>&1 || fail "no snapshot"
plate="219x53+359+19"  # the plate's glass (410, 22, 250, 60) at scale 0.875
convert "$work/ready.png" -crop "$plate" +repage "$work/ready-plate.png"
ready=""
for _ in $(seq 1 240); do
  import -window "$window" "$work/window.png" 2>/dev/null
  convert "$work/window.png" -crop "219x53+$(( left + 359 ))+$(( top + 19 ))" +repage "$work/plate.png"
  differing=$(compare -metric AE -fuzz 12% "$work/plate.png" "$work/ready-plate.png" null: 2>&1 || true)
  if [ "${differing%%.*}" -lt 60 ] 2>/dev/null; then ready=1; break; fi
  sleep 0.5
done
[ -n "$ready" ] || fail "the plate never read CONCERT GRAND (last difference: $differing pixels)"

# Design units to window pixels at the opening size (scale 0.875).
click_down() { xdotool mousemove --window "$window" "$(( left + $1 * 7 / 8 ))" "$(( top + $2 * 7 / 8 ))" mousedown 1; }
click_up() { xdotool mouseup 1; }
record() {  # record SECONDS FILE
  jack_capture -d "$1" -f wav --port "Orevan Tessarel:out_1" --port "Orevan Tessarel:out_2" "$2" \
    >"$work/capture.log" 2>&1 &
  pids+=($!)
  sleep 0.4
}

# 1. Hold the F strip (strip 3, upper part: chord and bass) for 1.5 s.
record 3 "$work/chord.wav"
click_down 566 250; sleep 1.5; click_up
wait "${pids[-1]}" 2>/dev/null
python3 "$here/analyse_recording.py" chord "$work/chord.wav" || fail "the chord was not heard"

# 2. Lift the sustain pedal, so every note ends where it is let go (the F chord above falls
#    silent, and each later hit is a fresh attack rather than a restrike of strings still
#    ringing). Latch the colour "7" with its button under CHORD COLOUR, hold the F strip again
#    (now Fmaj7), then latch "Plain" again.
click_down 1100 672; click_up; sleep 0.8
click_down 1003 627; click_up; sleep 0.2
record 3 "$work/seventh.wav"
click_down 566 250; sleep 1.5; click_up
wait "${pids[-1]}" 2>/dev/null
python3 "$here/analyse_recording.py" seventh "$work/seventh.wav" || fail "the coloured chord was not heard"
click_down 954 627; click_up; sleep 0.2

# 3. With the pedal still up, choose "Piano Pop" (Pop, pattern 2) and hold the strip again for
#    a bar and a half.
click_down 405 586; click_up; sleep 0.3
record 4.5 "$work/pattern.wav"
click_down 566 250; sleep 3.2; click_up
wait "${pids[-1]}" 2>/dev/null
python3 "$here/analyse_recording.py" pattern "$work/pattern.wav" || fail "the pattern's rhythm was not heard"

# 4. Keep what was just played: a click on the capture button saves the take in the music
#    folder as a MIDI file.
click_down 778 671; click_up
take=""
for _ in $(seq 1 30); do
  # Not the file being written: the take is written beside it and moved into place.
  take=$(find "$HOME/Music/Tessarel" -name '*.mid' ! -name '*_temp*' 2>/dev/null | head -1)
  [ -n "$take" ] && break
  sleep 0.1
done
[ -n "$take" ] || fail "the capture button saved no take"
python3 "$here/check_take.py" "$take" || fail "the take does not hold the chord"

echo "e2e: the standalone played the chord, its seventh and the pattern, and kept the take"
