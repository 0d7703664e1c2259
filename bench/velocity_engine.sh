#!/usr/bin/env bash
# How evenly the piano answers touch, through the real engine: tessarel-cli renders every
# recorded note (A0 … C8, the 30 roots) at every velocity 1 … 127, one after another (reverb
# off, tone fully open, pedal up, notes mode on so every key is a piano key), and this
# measures each note's level (RMS of its first second) and brightness (spectral centroid of
# its first half second). Per note it prints the largest step between adjacent velocities in
# level (dB) and in brightness (%), where they happen, whether the level ever falls, and the
# range from velocity 20 to 127; then the worst of all.
# Goal: no fall, every level step at most 1.0 dB, every brightness step at most 5 %, every
# range at least 18 dB.
#
#   bench/velocity_engine.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
cli=$build/tessarel-cli
command -v "$cli" >/dev/null || { echo "velocity_engine: $cli not found" >&2; exit 1; }
# Debian's python3 has numpy (python3-numpy).
py=/usr/bin/python3
$py -c 'import numpy' 2>/dev/null || { echo "velocity_engine: needs python3-numpy" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
mkdir -p "$HOME"

# Two halves of the keyboard, rendered side by side.
$py - "$work" <<'PY'
import sys
sys.path.insert(0, "bench")
from smf import write_smf
work = sys.argv[1]
notes = list(range(21, 109, 3))
for half, part in enumerate((notes[:15], notes[15:])):
    events, t = [], 0
    for n in part:
        for v in range(1, 128):
            events.append((t, (0x90, n, v)))
            events.append((t + 1920, (0x80, n, 0)))   # held a second (1920 ticks at 120 BPM)
            t += 2880                                  # 1.5 s apart: the release has died away
    write_smf(f"{work}/half{half}.mid", events, 960)
PY

for half in 0 1; do
  "$cli" render --midi "$work/half$half.mid" --out "$work/half$half.wav" --sample-rate 48000 \
    --set reverb=0 --set tone=1 --set sustain=0 --set notes=1 --tail 1 >/dev/null &
done
wait

$py - "$work" <<'PY'
import struct, sys
import numpy as np

def read_wav(path):
    with open(path, "rb") as f:
        f.read(12)
        while True:
            kind, size = struct.unpack("<4sI", f.read(8))
            if kind == b"fmt ":
                fmt = f.read(size)
                tag, channels, rate = struct.unpack("<HHI", fmt[:8])
                bits = struct.unpack("<H", fmt[14:16])[0]
            elif kind == b"data":
                raw = f.read(size)
                break
            else:
                f.seek(size + (size & 1), 1)
    if tag == 3 or (tag == 0xFFFE and bits == 32 and fmt[24:26] == b"\x03\x00"):
        x = np.frombuffer(raw, dtype="<f4").astype(np.float64)
    elif bits == 16:
        x = np.frombuffer(raw, dtype="<i2") / 32768.0
    elif bits == 24:
        b = np.frombuffer(raw, dtype=np.uint8).reshape(-1, 3).astype(np.int32)
        x = ((b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16)) << 8 >> 8) / 8388608.0
    else:
        x = np.frombuffer(raw, dtype="<i4") / 2147483648.0
    return x.reshape(-1, channels), rate

names = ["C", "Cs", "D", "Ds", "E", "F", "Fs", "G", "Gs", "A", "As", "B"]
notes = list(range(21, 109, 3))
velocities = np.arange(1, 128)
rows, worst = [], {"db": 0.0, "bright": 0.0, "range": 1e9, "falls": 0}
for half, part in enumerate((notes[:15], notes[15:])):
    audio, rate = read_wav(f"{sys.argv[1]}/half{half}.wav")
    slot = 0
    for n in part:
        level, bright = [], []
        for v in velocities:
            start = int(round(slot * 1.5 * rate))
            second = audio[start:start + rate]
            level.append(10 * np.log10(np.mean(second ** 2) + 1e-30))
            half_second = second[:rate // 2].sum(axis=1) * np.hanning(rate // 2)
            mag = np.abs(np.fft.rfft(half_second))
            freq = np.fft.rfftfreq(rate // 2, 1 / rate)
            bright.append(float((freq * mag).sum() / max(mag.sum(), 1e-30)))
            slot += 1
        level, bright = np.array(level), np.array(bright)
        steps = np.diff(level)
        change = np.abs(np.diff(bright)) / bright[:-1] * 100
        k, j = int(np.argmax(np.abs(steps))), int(np.argmax(change))
        span = level[126] - level[19]
        falls = int((steps < 0).sum())
        name = "%s%d" % (names[n % 12], n // 12 - 1)
        print(f"{name:4s} largest step {steps[k]:+5.2f} dB at {k + 1:3d}->{k + 2:3d}   "
              f"brightness {change[j]:4.1f} % at {j + 1:3d}->{j + 2:3d}   "
              f"20->127 {span:5.1f} dB   falls {falls}   v127 {level[126]:6.1f} dBFS")
        worst["db"] = max(worst["db"], float(np.abs(steps).max()))
        worst["bright"] = max(worst["bright"], float(change.max()))
        worst["range"] = min(worst["range"], float(span))
        worst["falls"] += falls
ok = worst["db"] <= 1.0 and worst["bright"] <= 5.0 and worst["range"] >= 18.0 and worst["falls"] == 0
print(f"worst: level step {worst['db']:.2f} dB, brightness step {worst['bright']:.1f} %, "
      f"range {worst['range']:.1f} dB, falls {worst['falls']}")
print("ok" if ok else "OUT OF RANGE (want steps <= 1.0 dB and <= 5 %, no fall, 20 -> 127 at least 18 dB)")
sys.exit(0 if ok else 1)
PY
