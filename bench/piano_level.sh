#!/usr/bin/env bash
# How much headroom the piano leaves at the default settings, through the real engine:
# tessarel-cli renders, with every parameter at its default (volume 0.8, reverb, tone,
# humanize, the pedal down), float output, and this prints the sample peak in dBFS of
#   - a ten-note fortissimo chord, C2 G2 C3 E3 G3 C4 E4 G4 C5 E5 at velocity 127
#     (notes mode, so C3 … C4 are piano keys), one render;
#   - the F strip's chord (key 53 pressed for two seconds), ten renders, each humanised
#     differently;
#   - one bar of Piano Pop on the F strip, five renders.
# For the last two the loudest render counts. Goal: every figure at or below -1 dBFS.
#
#   bench/piano_level.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
cli=$build/tessarel-cli
command -v "$cli" >/dev/null || { echo "piano_level: $cli not found" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
mkdir -p "$HOME"

python3 - "$work" <<'EOF2'
import sys
sys.path.insert(0, "bench")
from smf import write_smf
work = sys.argv[1]
second = 1920                 # ticks at 960 a beat, 120 BPM
chord = [36, 43, 48, 52, 55, 60, 64, 67, 72, 76]
write_smf(f"{work}/chord.mid", [(0, (0x90, n, 127)) for n in chord] + [(2 * second, (0x80, n, 0)) for n in chord])
write_smf(f"{work}/strip.mid", [(0, (0x90, 53, 100)), (2 * second, (0x80, 53, 0))])
EOF2

peak_dbfs() {
  python3 - "$1" <<'EOF2'
import array, math, struct, sys
with open(sys.argv[1], "rb") as f:
    f.read(12)
    while True:
        kind, size = struct.unpack("<4sI", f.read(8))
        if kind == b"fmt ":
            fmt = f.read(size)
            tag, bits = struct.unpack("<H", fmt[:2])[0], struct.unpack("<H", fmt[14:16])[0]
        elif kind == b"data":
            raw = f.read(size)
            break
        else:
            f.seek(size + (size & 1), 1)
assert bits == 32 and (tag == 3 or (tag == 0xFFFE and fmt[24:26] == b"\x03\x00")), "not a float WAV"
samples = array.array("f", raw)
peak = max(max(samples), -min(samples))
print(f"{20 * math.log10(peak):.2f}" if peak > 0 else "-inf")
EOF2
}

render() {  # midi out settings...
  local midi=$1 out=$2
  shift 2
  "$cli" render --midi "$midi" --out "$out" --sample-rate 48000 --tail 4 "$@" >/dev/null
}

loudest() { python3 -c "import sys; print(f'{max(map(float, sys.argv[1:])):.2f}')" "$@"; }

render "$work/chord.mid" "$work/chord.wav" --set notes=1
chord=$(peak_dbfs "$work/chord.wav")
echo "ten-note fortissimo chord, pedalled:  $chord dBFS"

strip=()
for ((i = 0; i < 10; ++i)); do
  render "$work/strip.mid" "$work/strip.wav"
  strip+=("$(peak_dbfs "$work/strip.wav")")
done
echo "F strip's chord, ten renders:         $(loudest "${strip[@]}") dBFS  (${strip[*]})"

pop=()
for ((i = 0; i < 5; ++i)); do
  render "$work/strip.mid" "$work/pop.wav" --set style=0 --set pattern=2
  pop+=("$(peak_dbfs "$work/pop.wav")")
done
echo "Piano Pop bar on F, five renders:     $(loudest "${pop[@]}") dBFS  (${pop[*]})"
