#!/usr/bin/env python3
"""The strings that ring along, through the whole instrument: tessarel-cli renders Standard
MIDI Files (notes mode on so every key plays the piano, the "sustain" toggle off so only the
files' pedals act) at the "resonance" setting's default and at 0, and this prints:

  silent key  C4 held at velocity 1 from 0 s, C3 struck at velocity 90 at 5 s and let go at
              5.1 s, no pedal, reverb off: the energy from 250 to 275 Hz over the second that
              starts once C3's damper has stopped it (0.4 s after its release), against the
              same render without C3 (goal: at least 10 dB more), and the same pair with
              resonance 0 (goal: within 1 dB). C3's own second partial lies in that band, so
              the second right after its release, which holds C3's damping and is printed
              too, can never meet the second goal while resonance 0 is the piano as it was.
  bloom       C4 E4 G4 at velocity 80 under the pedal: the level over 2 to 4 s, default
              against 0 (goal: 0.5 to 3 dB louder), and where the added sound lies: the
              strongest peaks of the difference and the nearest partial of a string that
              was not struck, and the share of the added energy within 15 cents of one
  damping     the same chord, the pedal lifted at 3 s with no key down: the strings' ringing
              (default minus 0, reverb off, so the reverb's own tail is not counted) over the
              50 ms before the lift against the 50 ms ending one second after it (goal: at
              least 60 dB down)

  bench/resonance.py [--cli build/tessarel-cli] [--resonance VALUE]

Exits 1 when a figure misses its goal.
"""
import argparse
import array
import cmath
import math
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from smf import write_smf  # noqa: E402

RATE = 48000
TPS = 1920          # ticks a second at 960 per quarter, 120 BPM
C3, C4, E4, G4 = 48, 60, 64, 67
NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]


def ticks(seconds):
    return int(round(seconds * TPS))


def read_wav(path):
    with open(path, "rb") as f:
        f.read(12)
        while True:
            kind, size = struct.unpack("<4sI", f.read(8))
            if kind == b"fmt ":
                fmt = f.read(size)
                channels = struct.unpack("<H", fmt[2:4])[0]
            elif kind == b"data":
                raw = f.read(size)
                break
            else:
                f.seek(size + (size & 1), 1)
    samples = array.array("f", raw)
    left, right = samples[0::channels], samples[1::channels]
    return [0.5 * (a + b) for a, b in zip(left, right)]


def render(cli, events, work, name, *settings):
    mid, wav = os.path.join(work, name + ".mid"), os.path.join(work, name + ".wav")
    write_smf(mid, [(ticks(t), m) for t, m in events])
    args = [cli, "render", "--midi", mid, "--out", wav, "--sample-rate", str(RATE),
            "--set", "notes=1", "--set", "sustain=0", "--tail", "1"]
    for s in settings:
        args += ["--set", s]
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
    return read_wav(wav)


def fft(x):
    n = len(x)
    if n == 1:
        return list(x)
    even, odd = fft(x[0::2]), fft(x[1::2])
    out = [0j] * n
    for k in range(n // 2):
        t = cmath.exp(-2j * math.pi * k / n) * odd[k]
        out[k], out[k + n // 2] = even[k] + t, even[k] - t
    return out


def band_db(x, start, seconds, lo, hi):
    """Energy between lo and hi Hz over the span, through a Hann window, by direct DFT."""
    a, n = int(start * RATE), int(seconds * RATE)
    seg = [x[a + i] * (0.5 - 0.5 * math.cos(2 * math.pi * i / n)) for i in range(n)]
    total = 0.0
    for k in range(int(math.floor(lo * seconds)), int(math.ceil(hi * seconds)) + 1):
        w = cmath.exp(-2j * math.pi * k / n)
        z, acc = 1 + 0j, 0j
        for v in seg:
            acc += v * z
            z *= w
        total += abs(acc) ** 2
    return 10 * math.log10(total) if total > 0 else -math.inf


def rms_db(x, start, seconds):
    a, b = int(start * RATE), int((start + seconds) * RATE)
    seg = x[a:b]
    power = sum(v * v for v in seg) / max(1, len(seg))
    return 10 * math.log10(power) if power > 0 else -math.inf


def spectrum(x, start, seconds, down=4):
    """Power spectrum of the span at a quarter of the rate (content below 6 kHz)."""
    a, n = int(start * RATE), int(seconds * RATE) // down
    seg = [sum(x[a + i * down + j] for j in range(down)) / down for i in range(n)]
    size = 1 << (n - 1).bit_length()
    seg = [v * (0.5 - 0.5 * math.cos(2 * math.pi * i / n)) for i, v in enumerate(seg)] + [0.0] * (size - n)
    spectrum = fft(seg)
    return [abs(spectrum[k]) ** 2 for k in range(size // 2)], RATE / down / size


def partials(keys, top=3000.0):
    out = []
    for key in keys:
        f0 = 440.0 * 2 ** ((key - 69) / 12)
        for k in range(1, 13):
            if k * f0 < top:
                out.append((k * f0, key, k))
    return out


def name(key):
    return f"{NAMES[key % 12]}{key // 12 - 1}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", default="build/tessarel-cli")
    parser.add_argument("--resonance", default=None, help="the setting to compare with 0 (default: its default)")
    options = parser.parse_args()
    at = [] if options.resonance is None else [f"resonance={options.resonance}"]
    zero = ["resonance=0"]
    ok = True

    def check(condition, text):
        nonlocal ok
        ok &= condition
        print(("   " if condition else "!! ") + text)

    with tempfile.TemporaryDirectory(prefix="resonance-") as work:
        os.environ["HOME"] = work

        # Silent key. The reverb is off, as in the damping case: its tail of C3 is not what
        # is measured.
        held = [(0.0, (0x90, C4, 1)), (7.0, (0x80, C4, 0))]
        struck = [(5.0, (0x90, C3, 90)), (5.1, (0x80, C3, 0))]
        both, alone = held + struck, held
        dry = ["reverb=0"]
        on = render(options.cli, both, work, "silent_on", *at, *dry)
        on0 = render(options.cli, both, work, "silent_on0", *zero, *dry)
        off = render(options.cli, alone, work, "silent_alone", *at, *dry)
        off0 = render(options.cli, alone, work, "silent_alone0", *zero, *dry)
        damped = 5.5   # C3 let go at 5.1 s; its damper has stopped it by then
        a, b, c, d = (band_db(x, damped, 1.0, 250, 275) for x in (on, off, on0, off0))
        check(a - b >= 10.0, f"silent key: 250-275 Hz over 5.5-6.5 s, with C3 {a:6.1f} dB, without {b:6.1f} dB: "
                             f"{a - b:+5.1f} dB (goal >= +10)")
        check(abs(c - d) <= 1.0, f"silent key, resonance 0: with C3 {c:6.1f} dB, without {d:6.1f} dB: "
                                 f"{c - d:+5.1f} dB (goal within 1)")
        # The second right after the release, which holds C3's own damping.
        early = [band_db(x, 5.1, 1.0, 250, 275) for x in (on, off, on0, off0)]
        print(f"   silent key over 5.1-6.1 s (C3's damping included): {early[0] - early[1]:+5.1f} dB with the "
              f"resonance, {early[2] - early[3]:+5.1f} dB at resonance 0")

        # Bloom.
        chord = [C4, E4, G4]
        bloom = [(0.0, (0xB0, 64, 127))] + [(0.1, (0x90, n, 80)) for n in chord] + \
                [(0.6, (0x80, n, 0)) for n in chord] + [(5.0, (0xB0, 64, 0))]
        x = render(options.cli, bloom, work, "bloom", *at)
        y = render(options.cli, bloom, work, "bloom0", *zero)
        rise = rms_db(x, 2.0, 2.0) - rms_db(y, 2.0, 2.0)
        check(0.5 <= rise <= 3.0, f"bloom: C4 E4 G4 pedalled, level over 2-4 s {rise:+5.2f} dB against resonance 0 "
                                  f"(goal +0.5 to +3)")
        added = [p - q for p, q in zip(x, y)]
        power, hz = spectrum(added, 2.0, 2.0)
        free = partials([k for k in range(21, 109) if k not in chord])
        near = 0.0
        for i, p in enumerate(power):
            f = i * hz
            if f > 20 and any(abs(1200 * math.log2(f / g)) <= 15 for g, _, _ in free if abs(f - g) < 0.01 * g):
                near += p
        share = near / sum(power[1:])
        peaks = sorted((i for i in range(2, len(power) - 1) if power[i] >= power[i - 1] and power[i] >= power[i + 1]),
                       key=lambda i: -power[i])[:8]
        print("   bloom: strongest peaks of the added sound, and the nearest partial of a string not struck:")
        for i in sorted(peaks):
            f = i * hz
            g, key, k = min(free, key=lambda e: abs(math.log2(f / e[0])))
            print(f"      {f:7.1f} Hz {10 * math.log10(power[i] / power[peaks[0]]):6.1f} dB   "
                  f"{name(key)} partial {k} ({1200 * math.log2(f / g):+5.1f} cents from equal temperament)")
        check(share >= 0.5, f"bloom: {100 * share:.0f} % of the added energy lies within 15 cents of a partial "
                            f"of a string not struck")

        # Damping.
        lift = [(0.0, (0xB0, 64, 127))] + [(0.1, (0x90, n, 80)) for n in chord] + \
               [(0.6, (0x80, n, 0)) for n in chord] + [(3.0, (0xB0, 64, 0))]
        x = render(options.cli, lift, work, "lift", "reverb=0", *at)
        y = render(options.cli, lift, work, "lift0", "reverb=0", *zero)
        ringing = [p - q for p, q in zip(x, y)]
        before, after = rms_db(ringing, 2.95, 0.05), rms_db(ringing, 3.95, 0.05)
        fall = before - after
        check(fall >= 60.0, f"damping: the strings' ringing {before:6.1f} dB before the lift, {after:6.1f} dB "
                            f"one second after: {fall:5.1f} dB down (goal >= 60)")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
