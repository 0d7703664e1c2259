#!/usr/bin/env bash
# How loud the piano plays at each velocity, through the real engine: tessarel-cli renders
# A2, C4 and A5 at velocities 20 … 127 one after another (reverb off, tone fully open,
# pedal up, notes mode on so C4 is a piano key), and this prints, per velocity, the median
# over the three notes of the RMS level of each note's first second, then the steps at
# the layer boundaries (40→41, 69→70, 99→100) and the whole range 20→127.
#
#   bench/velocity_engine.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
cli=$build/tessarel-cli
command -v "$cli" >/dev/null || { echo "velocity_engine: $cli not found" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
mkdir -p "$HOME"

python3 - "$work" <<'EOF'
import sys
sys.path.insert(0, "bench")
from smf import write_smf
work = sys.argv[1]
ppq = 960                     # 120 BPM: 1920 ticks a second
notes = [45, 60, 81]
velocities = [20, 40, 41, 69, 70, 99, 100, 127]
events, t = [], 0
for v in velocities:
    for n in notes:
        events.append((t, (0x90, n, v)))
        events.append((t + 1920, (0x80, n, 0)))
        t += 2880             # 1.5 s apart: a second held, half a second to fade
write_smf(f"{work}/velocities.mid", events, ppq)
EOF

"$cli" render --midi "$work/velocities.mid" --out "$work/velocities.wav" --sample-rate 48000 \
  --set reverb=0 --set tone=1 --set sustain=0 --set notes=1 --tail 1 >/dev/null

python3 - "$work/velocities.wav" <<'EOF'
import array, math, statistics, struct, sys
with open(sys.argv[1], "rb") as f:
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
    samples = array.array("f", raw)
    scale = 1.0
elif bits == 16:
    samples, scale = array.array("h", raw), 1 / 32768
elif bits == 24:
    samples = array.array("i", (int.from_bytes(raw[i:i + 3], "little", signed=True) for i in range(0, len(raw), 3)))
    scale = 1 / 8388608
else:
    samples, scale = array.array("i", raw), 1 / 2147483648

notes, velocities = [45, 60, 81], [20, 40, 41, 69, 70, 99, 100, 127]
def rms_db(start):
    a, b = start * channels, (start + rate) * channels
    power = sum((x * scale) ** 2 for x in samples[a:b]) / (b - a)
    return 10 * math.log10(power) if power > 0 else float("-inf")

level = {}
slot = 0
for v in velocities:
    per_note = []
    for n in notes:
        per_note.append(rms_db(int(slot * 1.5 * rate)))
        slot += 1
    level[v] = statistics.median(per_note)
    print(f"velocity {v:3d}: {level[v]:6.1f} dBFS  (A2 {per_note[0]:6.1f}, C4 {per_note[1]:6.1f}, A5 {per_note[2]:6.1f})")
ok = True
for a, b in [(40, 41), (69, 70), (99, 100), (20, 127)]:
    step = level[b] - level[a]
    ok &= step >= 18.0 if a == 20 else 0.0 <= step <= 5.0
    print(f"{a:3d} -> {b:3d}: {step:+5.2f} dB")
print("ok" if ok else "OUT OF RANGE (want each boundary step 0 .. 5 dB and 20 -> 127 at least 18 dB)")
sys.exit(0 if ok else 1)
EOF
