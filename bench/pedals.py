#!/usr/bin/env python3
"""The piano's three pedals, through the whole instrument: tessarel-cli renders Standard MIDI
Files carrying controllers 64, 66, 67, 120 and 123 (reverb off, tone open, the "sustain"
toggle off so only the files' pedals act, notes mode on so every key plays the piano), and
this measures what comes out:

  sustain   level of C4 one second after its key is released, pedal up (0), half (64) and
            down (127): must rise by at least 6 dB at each step
  repedal   the pedal lifted under a ringing C4 and pressed again 50 ms later catches it
            (level a second later within 6 dB of never lifting), 500 ms later does not
  sostenuto pressed while C3 is down it holds C3; pressed before C3 is struck it does not
  soft      C4 struck with the soft pedal down: 2 to 6 dB softer, lower spectral centroid
  reset     after controller 120 or 123 with all three pedals down, a new C4 is neither held
            nor soft
  toggle    (with --baseline CLI) a passage pedalled with 0 and 127 only, on the keyboard's
            pedal and on the window's toggle, renders to the same bytes as the baseline build

  bench/pedals.py [--cli build/tessarel-cli] [--baseline OTHER/tessarel-cli]

Prints the figures and exits 1 when one is out of range.
"""
import argparse
import array
import cmath
import math
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from smf import write_smf  # noqa: E402

RATE = 48000
TPS = 1920          # ticks a second at 960 per quarter, 120 BPM
C3, C4, G4 = 48, 60, 67


def ticks(seconds):
    return int(round(seconds * TPS))


def read_wav(path):
    import struct
    with open(path, "rb") as f:
        f.read(12)
        while True:
            kind, size = struct.unpack("<4sI", f.read(8))
            if kind == b"fmt ":
                fmt = f.read(size)
                tag, channels, _ = struct.unpack("<HHI", fmt[:8])
                bits = struct.unpack("<H", fmt[14:16])[0]
            elif kind == b"data":
                raw = f.read(size)
                break
            else:
                f.seek(size + (size & 1), 1)
    if tag == 3 or (tag == 0xFFFE and bits == 32 and fmt[24:26] == b"\x03\x00"):
        samples = array.array("f", raw)
    elif bits == 16:
        samples = [x / 32768 for x in array.array("h", raw)]
    else:
        samples = [x / 2147483648 for x in array.array("i", raw)]
    return samples[0::channels]


def render(cli, events, work, name, *settings):
    mid, wav = os.path.join(work, name + ".mid"), os.path.join(work, name + ".wav")
    write_smf(mid, events)
    args = [cli, "render", "--midi", mid, "--out", wav, "--sample-rate", str(RATE),
            "--set", "reverb=0", "--set", "tone=1", "--set", "notes=1", "--tail", "2"]
    for s in settings or ("sustain=0",):
        args += ["--set", s]
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
    return wav


def rms_db(x, start, seconds):
    a, b = int(start * RATE), int((start + seconds) * RATE)
    seg = x[a:b]
    power = sum(v * v for v in seg) / max(1, len(seg))
    return 10 * math.log10(power) if power > 0 else -math.inf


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


def centroid(x, start, n=4096):
    a = int(start * RATE)
    seg = [x[a + i] * (0.5 - 0.5 * math.cos(2 * math.pi * i / n)) for i in range(n)]
    spectrum = fft(seg)
    power = [abs(spectrum[k]) ** 2 for k in range(1, n // 2)]
    return sum(p * (k + 1) * RATE / n for k, p in enumerate(power)) / sum(power)


SEGMENT = 5.0       # seconds between the starts of two measurements in one file


def segments(builders):
    """One file, one measurement every SEGMENT seconds, each starting with all pedals up."""
    events = []
    for i, build in enumerate(builders):
        t0 = i * SEGMENT
        for controller in (64, 66, 67):
            events.append((ticks(t0), (0xB0, controller, 0)))
        for t, message in build():
            events.append((ticks(t0 + t), message))
    return events


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", default="build/tessarel-cli")
    parser.add_argument("--baseline")
    options = parser.parse_args()
    ok = True

    def check(condition, text):
        nonlocal ok
        ok &= condition
        print(("   " if condition else "!! ") + text)

    with tempfile.TemporaryDirectory(prefix="pedals-") as work:
        os.environ["HOME"] = work

        # Sustain depth: C4 held 0.5 s, released at 0.6 s; level over 1.6 .. 1.7 s.
        def depth(d):
            return lambda: [(0.05, (0xB0, 64, d)), (0.1, (0x90, C4, 100)), (0.6, (0x80, C4, 0))]
        x = read_wav(render(options.cli, segments([depth(0), depth(64), depth(127)]), work, "sustain"))
        none, half, full = (rms_db(x, i * SEGMENT + 1.6, 0.1) for i in range(3))
        print(f"sustain: 1 s after release  none {none:6.1f} dB  half {half:6.1f} dB  full {full:6.1f} dB")
        check(half - none >= 6, f"half - none = {half - none:+.1f} dB (>= 6)")
        check(full - half >= 6, f"full - half = {full - half:+.1f} dB (>= 6)")

        # Re-pedalling: C4 under the pedal, key up at 0.3 s; pedal lifted at 1.0 s and pressed
        # again after a pause; level over 2.5 .. 2.6 s against a pedal never lifted.
        def repedal(pause):
            def build():
                events = [(0.05, (0xB0, 64, 127)), (0.1, (0x90, C4, 100)), (0.3, (0x80, C4, 0))]
                if pause is not None:
                    events += [(1.0, (0xB0, 64, 0)), (1.0 + pause, (0xB0, 64, 127))]
                return events
            return build
        x = read_wav(render(options.cli, segments([repedal(None), repedal(0.05), repedal(0.5)]), work, "repedal"))
        held, quick, late = (rms_db(x, i * SEGMENT + 2.5, 0.1) for i in range(3))
        print(f"repedal: never lifted {held:6.1f} dB  down again after 50 ms {quick:6.1f} dB  after 500 ms {late:6.1f} dB")
        check(held - quick <= 6, f"caught after 50 ms: {quick - held:+.1f} dB against never lifted (within 6)")
        check(held - late >= 40, f"not caught after 500 ms: {late - held:+.1f} dB against never lifted (40 or more below)")

        # Sostenuto: C3 struck before the pedal, or after it; key up at 0.5 s; level at 1.5 s.
        def sostenuto(first_note):
            def build():
                note, pedal = (0.1, (0x90, C3, 100)), (0.2, (0xB0, 66, 127))
                ordered = [note, pedal] if first_note else [(0.1, pedal[1]), (0.2, note[1])]
                return ordered + [(0.5, (0x80, C3, 0)), (0.6, (0x90, G4, 90)), (0.8, (0x80, G4, 0)),
                                  (2.5, (0xB0, 66, 0))]
            return build
        x = read_wav(render(options.cli, segments([sostenuto(True), sostenuto(False)]), work, "sostenuto"))
        down_before, struck_after = rms_db(x, 1.5, 0.1), rms_db(x, SEGMENT + 1.5, 0.1)
        lifted = rms_db(x, 3.8, 0.1)
        print(f"sostenuto: key down when pressed {down_before:6.1f} dB, struck after {struck_after:6.1f} dB,"
              f" after lifting {lifted:6.1f} dB")
        check(down_before - struck_after >= 40, "holds only the key that was down when it was pressed")
        check(down_before - lifted >= 40, "lifting it lets the dampers fall")

        # Soft pedal: C4 at velocity 100 with and without it; the first second.
        def soft(down):
            return lambda: [(0.05, (0xB0, 67, 127 if down else 0)), (0.1, (0x90, C4, 100)), (1.6, (0x80, C4, 0))]
        x = read_wav(render(options.cli, segments([soft(False), soft(True)]), work, "soft"))
        plain, softened = rms_db(x, 0.1, 1.0), rms_db(x, SEGMENT + 0.1, 1.0)
        c_plain, c_soft = centroid(x, 0.4), centroid(x, SEGMENT + 0.4)
        print(f"soft: {plain - softened:.2f} dB softer, spectral centroid {c_plain:.0f} Hz -> {c_soft:.0f} Hz")
        check(2 <= plain - softened <= 6, "2 to 6 dB softer")
        check(c_soft < c_plain, "darker")

        # Resets: every pedal down, then 120 or 123; a new C4 played and released.
        def reset(controller):
            def build():
                events = [(0.05, (0x90, C3, 80)), (0.1, (0xB0, 66, 127)), (0.1, (0xB0, 64, 127)),
                          (0.1, (0xB0, 67, 127))]
                if controller is not None:
                    events.append((0.2, (0xB0, controller, 0)))
                else:
                    events += [(0.2, (0x80, C3, 0)), (0.2, (0xB0, 64, 0)), (0.2, (0xB0, 66, 0)),
                               (0.2, (0xB0, 67, 0))]
                return events + [(1.0, (0x90, C4, 100)), (1.5, (0x80, C4, 0))]
            return build
        x = read_wav(render(options.cli, segments([reset(None), reset(120), reset(123)]), work, "reset"))
        lifted_by_hand = rms_db(x, 1.0, 0.5)
        for i, controller in ((1, 120), (2, 123)):
            loud, after = rms_db(x, i * SEGMENT + 1.0, 0.5), rms_db(x, i * SEGMENT + 2.9, 0.1)
            print(f"reset {controller}: new note {loud - lifted_by_hand:+.2f} dB against pedals lifted by hand,"
                  f" 1.4 s after its release {after:6.1f} dB")
            check(abs(loud - lifted_by_hand) < 0.1 and after < -100, f"{controller} lifts all three pedals")

        # The toggle: 0 and 127 only, pedal changes with the pedal up long enough to clear.
        if options.baseline:
            events, t = [], 0.0
            for bar in range(6):
                events += [(ticks(t), (0xB0, 64, 0)), (ticks(t + 0.25), (0xB0, 64, 127))]
                for k, note in enumerate((C3, 52, 55, C4, 64, G4, 72, 76)):
                    on = t + 0.3 + 0.2 * k
                    events += [(ticks(on), (0x90, note, 60 + 8 * k)), (ticks(on + 0.15), (0x80, note, 0))]
                t += 2.0
            toggled = [(e[0], e[1]) for e in events if e[1][0] != 0xB0]
            for name, evts, setting in (("keyboard", events, "sustain=0"), ("window", toggled, "sustain=1")):
                new = open(render(options.cli, evts, work, "toggle-new-" + name, setting), "rb").read()
                old = open(render(options.baseline, evts, work, "toggle-old-" + name, setting), "rb").read()
                check(new == old, f"toggle ({name}): {len(new)} bytes, identical to the baseline: {new == old}")

    print("ok" if ok else "OUT OF RANGE")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
