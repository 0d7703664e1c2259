#!/usr/bin/env bash
# Renders the same dense, pedalled MIDI passage with tessarel-cli and with FluidSynth
# (MuseScore General, "Grand Piano", bank 0 program 0, reverb on, polyphony 128), both
# pinned to one core, side by side in one run, and prints each one's real-time factor
# and the ratio. Start-up (loading the piano, reading the soundfont) is taken out by also
# rendering a one-note file and subtracting; time is the processor time each process
# used (user + system), and each side's best of several alternated rounds counts, so a
# busy neighbour on the shared core hurts neither side more. FluidSynth
# goes on rendering for a while after the last event; tessarel-cli is given the same
# tail, so both write the same length of audio.
#
#   bench/compare_fluidsynth.sh [build-dir]
#   MUSIC_SECONDS=300 ROUNDS=3 CORE=0 CHORUS=0 bench/compare_fluidsynth.sh build
#
# Tessarel has no chorus, so FluidSynth's is off unless CHORUS=1. Goal: tessarel at
# least 3 times FluidSynth's throughput, and at least 100 times real time.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
cli=$build/tessarel-cli
soundfont=${SOUNDFONT:-/usr/share/sounds/sf2/MuseScore_General_Full.sf2}
music_seconds=${MUSIC_SECONDS:-300}
rounds=${ROUNDS:-3}
core=${CORE:-0}
chorus=${CHORUS:-0}
rate=48000

# FluidSynth and the half-gigabyte soundfont are this benchmark's alone: installed here,
# the first time it runs, rather than with everything that building and testing need.
packages=(fluidsynth)
[ -n "${SOUNDFONT:-}" ] || packages+=(musescore-general-soundfont-lossless)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  echo "compare_fluidsynth: installing ${missing[*]}"
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}" >/dev/null
fi

for tool in "$cli" fluidsynth taskset python3; do
  command -v "$tool" >/dev/null || { echo "compare_fluidsynth: $tool not found" >&2; exit 1; }
done
[ -f "$soundfont" ] || { echo "compare_fluidsynth: no soundfont at $soundfont" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The instrument writes its piano below HOME on first start: a home of its own, warmed
# up once below so every timed start is a normal (second) start.
export HOME=$work/home
mkdir -p "$HOME"

# A Standard MIDI File: pedal down, 64 keys at once, then a note every 4 to 15 ms all
# over the keyboard with the pedal changed every four seconds; and a one-note file.
python3 - "$work" "$music_seconds" <<'EOF'
import random, sys
sys.path.insert(0, "bench")
from smf import write_smf
work, seconds = sys.argv[1], float(sys.argv[2])
tick = 0.5 / 960  # seconds per tick at 120 BPM


def smf(path, events):
    write_smf(path, events, program=0)  # program 0: the grand piano


random.seed(2024)
end = int(seconds / tick)
events = [(0, (0xB0, 64, 127))]
events += [(0, (0x90, n, 40 + n % 80)) for n in range(30, 94)]
events += [(960, (0x80, n, 0)) for n in range(30, 94)]
t, pedal_bar = 0, 0
while True:
    t += random.randint(8, 28)
    if t >= end:
        break
    note = random.randint(24, 103)
    events.append((t, (0x90, note, random.randint(30, 126))))
    events.append((min(end, t + 160), (0x80, note, 0)))
    if t // 7680 > pedal_bar:
        pedal_bar = t // 7680
        events.append((t, (0xB0, 64, 0)))
        events.append((t + 1, (0xB0, 64, 127)))
events.append((end, (0xB0, 64, 0)))
smf(f"{work}/dense.mid", events)
smf(f"{work}/tiny.mid", [(0, (0x90, 60, 100)), (96, (0x80, 60, 0))])
EOF

# Seconds of audio in a WAV file (PCM or float, any chunk order).
wav_seconds() {
  python3 - "$1" <<'EOF'
import struct, sys
with open(sys.argv[1], "rb") as f:
    f.read(12)
    rate = channels = bits = None
    while True:
        head = f.read(8)
        if len(head) < 8:
            break
        kind, size = head[:4], struct.unpack("<I", head[4:])[0]
        if kind == b"fmt ":
            fmt = f.read(size)
            channels, rate = struct.unpack("<HI", fmt[2:8])
            bits = struct.unpack("<H", fmt[14:16])[0]
        elif kind == b"data":
            print(size / (channels * bits // 8) / rate)
            break
        else:
            f.seek(size + (size & 1), 1)
EOF
}

tail_seconds=0
tessarel() {  # midi out
  taskset -c "$core" "$cli" render --midi "$1" --out "$2" --sample-rate $rate --block 512 --tail "$tail_seconds" >/dev/null
}
fluid() {  # midi out
  taskset -c "$core" fluidsynth -ni -q -F "$2" -T wav -r $rate -g 0.5 \
    -o synth.polyphony=128 -o synth.cpu-cores=1 -o synth.reverb.active=1 -o synth.chorus.active="$chorus" \
    "$soundfont" "$1" >/dev/null 2>&1
}
seconds_of() {  # command...: the processor time it used, user + system
  local times=$work/times
  TIMEFORMAT='%U %S'
  { time "$@" ; } 2>"$times"
  python3 -c "import sys; u, s = map(float, open(sys.argv[1]).read().split()[-2:]); print(u + s)" "$times"
}
min() { python3 -c "import sys; print(min(map(float, sys.argv[1:])))" "$@"; }

tessarel "$work/tiny.mid" "$work/warm.wav"  # writes the piano out once
fluid "$work/dense.mid" "$work/f_dense.wav"
tail_seconds=$(python3 -c "print(f'{max(0.0, min(600.0, $(wav_seconds "$work/f_dense.wav") - $music_seconds)):.3f}')")

declare -a t_big t_tiny f_big f_tiny
for ((round = 0; round < rounds; ++round)); do
  t_tiny+=("$(seconds_of tessarel "$work/tiny.mid" "$work/t_tiny.wav")")
  f_tiny+=("$(seconds_of fluid "$work/tiny.mid" "$work/f_tiny.wav")")
  t_big+=("$(seconds_of tessarel "$work/dense.mid" "$work/t_dense.wav")")
  f_big+=("$(seconds_of fluid "$work/dense.mid" "$work/f_dense.wav")")
done

t_audio=$(wav_seconds "$work/t_dense.wav")
f_audio=$(wav_seconds "$work/f_dense.wav")
python3 - "$t_audio" "$f_audio" "$(min "${t_big[@]}")" "$(min "${t_tiny[@]}")" \
  "$(min "${f_big[@]}")" "$(min "${f_tiny[@]}")" "$core" "$rounds" <<'EOF'
import sys
t_audio, f_audio, t_big, t_tiny, f_big, f_tiny = map(float, sys.argv[1:7])
t_net, f_net = t_big - t_tiny, f_big - f_tiny
t_rtf, f_rtf = t_audio / t_net, f_audio / f_net
print(f"one core (cpu {sys.argv[7]}), processor time, best of {sys.argv[8]} rounds, start-up subtracted")
print(f"tessarel-cli : {t_audio:7.1f} s of audio in {t_net:6.2f} s (start-up {t_tiny:.2f} s)  -> {t_rtf:7.1f}x real time")
print(f"fluidsynth   : {f_audio:7.1f} s of audio in {f_net:6.2f} s (start-up {f_tiny:.2f} s)  -> {f_rtf:7.1f}x real time")
print(f"ratio        : tessarel renders {t_rtf / f_rtf:.2f}x as fast as fluidsynth")
EOF
