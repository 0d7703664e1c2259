#!/usr/bin/env python3
"""Proves that a change to the code's shape left the instrument's output alone: renders a fixed
set of passages and window pictures with two builds of tessarel-cli, side by side, and compares
every file byte for byte.

The passages: every genre and pattern on held strips (the pattern, voicing, key and mode moved
by automation between the strips), a host playing at 96 BPM, a pedalled piano passage with all
three pedals and the panic controllers, pitch bend and vibrato, block sizes cycling through
333, 0 and 64, and automation of the knobs. Humanize stays at 0 throughout: its random draws
are seeded afresh by every run, so a humanized render never repeats itself, in either build.
Each render is kept as audio (32-bit float WAV), as the engine's event list, as that list in a
MIDI file, and as the captured take. The pictures: the
window in a dozen states at three widths.

  bench/same_output.py --cli build/tessarel-cli --baseline OLD/tessarel-cli [--keep DIR]
                       [--audio-tolerance-db DB]
                       [--cli-set ID=VALUE ...] [--no-pictures]

--cli-set gives the build under test a setting the baseline does not have (a parameter that
is new, at the value that must sound as before, such as resonance=0); --no-pictures leaves
the window's pictures out, for a change that adds a control to the window.

Exits 0 when every file is identical, 1 otherwise (the differing files are listed). Both
builds run with a temporary HOME, so the piano is written there and not into the real one.

With --audio-tolerance-db (such as -90) a change that is meant to round the sound, and only
that, can be checked: the audio files may then differ, sample by sample, by less than that
many dB relative to full scale (1.0); every other file must still be identical. The largest
difference of each audio file that differs, and of them all, is printed.
"""
import argparse
import array
import filecmp
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from smf import write_smf  # noqa: E402

TPS = 1920  # ticks a second at 960 per quarter, 120 BPM
STRIP_KEYS = [48, 50, 52, 53, 55, 57, 59, 60]
GENRES, PATTERNS = 10, 5


def t(seconds):
    return int(round(seconds * TPS))


def on(note, velocity=100, channel=0):
    return bytes((0x90 | channel, note, velocity))


def off(note, channel=0):
    return bytes((0x80 | channel, note, 0))


def cc(number, value, channel=0):
    return bytes((0xB0 | channel, number, value))


def held_strips(strips, seconds_each):
    """Strip keys held one after another, with a piano note above now and then."""
    events, at = [], 0.25
    for i, strip in enumerate(strips):
        key = STRIP_KEYS[strip]
        events += [(t(at), on(key, 90)), (t(at + seconds_each - 0.05), off(key))]
        if i % 2:
            events += [(t(at + 0.3), on(72 + i, 70)), (t(at + 1.1), off(72 + i))]
        at += seconds_each
    return events, at


def passages():
    """(name, events, extra arguments) for every render."""
    out = []
    # Every pattern of every genre: one render per genre, the pattern card moved between
    # strips, and the voicing, key and mode moved along with it.
    for genre in range(GENRES):
        strips = [0, 5, 3, 4, 1, 6, 2, 7, 0, 4]
        events, end = held_strips(strips, 2.0)
        args = ["--set", f"style={genre}", "--set", "pattern=0", "--set", "humanize=0"]
        for p in range(PATTERNS):
            args += ["--automate", f"pattern={p}@{0.25 + 4.0 * p:.2f}"]
        args += ["--automate", f"voicing={(genre % 3)}@3.0", "--automate", f"voicing={(genre + 1) % 3}@9.0",
                 "--automate", f"key={(genre * 5) % 12}@6.0", "--automate", f"minor={genre % 2}@12.0"]
        out.append((f"genre{genre}", events, args))

    # A host playing at 96 BPM from the middle of a bar.
    events, _ = held_strips([0, 3, 4, 0], 2.5)
    out.append(("host", events, ["--set", "pattern=2", "--set", "style=3", "--set", "humanize=0", "--tempo", "96",
                                 "--start-ppq", "2.5"]))

    # The piano alone with its three pedals, the panic controllers and the mode messages.
    ev = []
    for i, note in enumerate([36, 48, 55, 60, 64, 67, 72, 79, 84, 91, 96, 103]):
        ev += [(t(0.1 + 0.15 * i), on(note, 20 + 9 * i)), (t(0.4 + 0.15 * i), off(note))]
    ev += [(t(0.05), cc(64, 127)), (t(1.2), cc(64, 64)), (t(1.8), cc(64, 0)), (t(1.85), cc(64, 127)),
           (t(2.4), cc(64, 0)), (t(2.5), on(60, 90)), (t(2.55), cc(66, 127)), (t(2.7), off(60)),
           (t(2.8), on(64, 80)), (t(3.0), off(64)), (t(3.4), cc(66, 0)), (t(3.5), cc(67, 127)),
           (t(3.6), on(62, 100)), (t(3.9), off(62)), (t(4.0), cc(67, 0)), (t(4.1), cc(64, 127)),
           (t(4.2), on(50, 110)), (t(4.3), off(50)), (t(4.6), cc(120, 0)), (t(4.7), on(52, 60)),
           (t(4.8), cc(64, 100)), (t(5.0), cc(123, 0)), (t(5.1), on(53, 70)), (t(5.3), cc(126, 0)),
           (t(5.5), off(53))]
    out.append(("pedals", ev, ["--set", "notes=1", "--set", "sustain=0"]))

    # Pitch bend and vibrato under a held chord.
    ev = [(t(0.1), on(60, 90)), (t(0.1), on(64, 90)), (t(0.1), on(67, 90))]
    for i in range(40):
        bend = 8192 + int(6000 * ((i % 10) - 5) / 5)
        ev.append((t(0.2 + 0.05 * i), bytes((0xE0, bend & 0x7F, (bend >> 7) & 0x7F))))
        ev.append((t(0.2 + 0.05 * i), cc(1, (i * 13) % 128)))
    ev += [(t(2.5), off(60)), (t(2.5), off(64)), (t(2.5), off(67))]
    out.append(("bend", ev, ["--set", "notes=1"]))

    # Blocks of 333, none and 64 samples, with strips, a pattern and the piano.
    events, _ = held_strips([2, 5, 1, 4], 1.5)
    events += [(t(0.3), cc(64, 0)), (t(2.0), cc(64, 127))]
    out.append(("blocks", events, ["--set", "pattern=1", "--set", "style=7", "--set", "humanize=0", "--blocks", "333,0,64"]))

    # Every knob and switch automated while a pattern and the piano play.
    events, _ = held_strips([0, 4, 5, 3, 0, 4], 1.5)
    args = ["--set", "pattern=0", "--set", "style=1", "--set", "humanize=0"]
    for i, (param, values) in enumerate([("volume", [0.2, 1.0, 0.5]), ("reverb", [0.0, 0.9, 0.4]),
                                         ("tone", [0.0, 1.0, 0.3]), ("sustain", [0, 1, 0]), ("notes", [1, 0, 0])]):
        for j, v in enumerate(values):
            args += ["--automate", f"{param}={v}@{0.5 + 0.33 * i + 2.5 * j:.2f}"]
    out.append(("knobs", events, args))
    return out


SNAPSHOTS = [
    [],
    ["--ready"],
    ["--ready", "--set", "notes=1", "--pressed-strip", "3", "--pressed-variant", "5"],
    ["--ready", "--active-strip", "2", "--step", "5", "--set", "pattern=2", "--set", "style=4"],
    ["--ready", "--pressed-strip", "6", "--pressed-variant", "1", "--level", "0.6"],
    ["--set", "key=7", "--set", "minor=1", "--set", "voicing=2", "--set", "sustain=0"],
    ["--set", "volume=0.1", "--set", "reverb=1", "--set", "tone=0", "--set", "humanize=0.9"],
    ["--ready", "--set", "style=9", "--set", "pattern=4", "--active-strip", "7", "--step", "15"],
    ["--set", "key=1", "--set", "notes=1", "--active-strip", "0"],
    ["--ready", "--level", "1.5", "--set", "style=2", "--set", "pattern=5"],
]
WIDTHS = ["800", "1120", "1600"]


def render_all(cli, out_dir, work, settings=(), pictures=True):
    env = dict(os.environ, HOME=tempfile.mkdtemp(dir=work))
    for name, events, args in passages():
        midi = os.path.join(work, name + ".mid")
        write_smf(midi, events)
        base = os.path.join(out_dir, name)
        cmd = [cli, "render", "--midi", midi, "--out", base + ".wav", "--events", base + ".events.txt",
               "--midi-out", base + ".engine.mid", "--capture", base + ".take.mid", "--tail", "1.5"] + args
        for setting in settings:
            cmd += ["--set", setting]
        subprocess.run(cmd, check=True, env=env, stdout=subprocess.DEVNULL)
    for i, args in enumerate(SNAPSHOTS if pictures else []):
        for width in WIDTHS:
            png = os.path.join(out_dir, f"snapshot{i}-{width}.png")
            subprocess.run([cli, "snapshot", "--out", png, "--width", width] + args, check=True, env=env,
                           stdout=subprocess.DEVNULL)


def read_float_wav(path):
    """The samples of a 32-bit float WAV, all channels interleaved, as an array of floats."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"not a WAV file: {path}")
    at, fmt, samples = 12, None, None
    while at + 8 <= len(data):
        chunk, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if chunk == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif chunk == b"data":
            samples = body
        at += 8 + size + (size & 1)
    if fmt is None or samples is None or fmt[0] not in (3, 0xFFFE) or fmt[5] != 32:
        raise ValueError(f"not a 32-bit float WAV file: {path}")
    values = array.array("f")
    values.frombytes(samples[:len(samples) // 4 * 4])
    if sys.byteorder != "little":
        values.byteswap()
    return values


def largest_difference(a_path, b_path):
    """The largest sample-by-sample difference of two float WAV files (inf when their lengths differ)."""
    a, b = read_float_wav(a_path), read_float_wav(b_path)
    if len(a) != len(b):
        return math.inf
    return max((abs(x - y) for x, y in zip(a, b)), default=0.0)


def dbfs(value):
    return -math.inf if value == 0.0 else 20.0 * math.log10(value)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", required=True, help="the build under test")
    parser.add_argument("--baseline", required=True, help="the build it must match")
    parser.add_argument("--keep", help="keep both sets of files in this folder")
    parser.add_argument("--audio-tolerance-db", type=float,
                        help="let the audio differ by less than this, in dB relative to full scale (e.g. -90)")
    parser.add_argument("--cli-set", action="append", default=[], help="ID=VALUE for the build under test only")
    parser.add_argument("--no-pictures", action="store_true", help="compare the renders only")
    a = parser.parse_args()

    work = tempfile.mkdtemp(prefix="same-output-")
    try:
        dirs = {}
        for label, cli in (("baseline", a.baseline), ("new", a.cli)):
            dirs[label] = os.path.join(work, label)
            os.makedirs(dirs[label])
            render_all(os.path.abspath(cli), dirs[label], work, a.cli_set if label == "new" else (),
                       not a.no_pictures)
        names = sorted(os.listdir(dirs["baseline"]))
        differing = [n for n in names
                     if not filecmp.cmp(os.path.join(dirs["baseline"], n), os.path.join(dirs["new"], n), shallow=False)]
        missing = sorted(set(names) ^ set(os.listdir(dirs["new"])))
        print(f"{len(names)} files compared: {len(names) - len(differing)} identical, {len(differing)} differ")
        within = []
        if a.audio_tolerance_db is not None:
            bound = 10.0 ** (a.audio_tolerance_db / 20.0)
            worst = 0.0
            for n in [n for n in differing if n.endswith(".wav")]:
                difference = largest_difference(os.path.join(dirs["baseline"], n), os.path.join(dirs["new"], n))
                worst = max(worst, difference)
                verdict = "within" if difference < bound else "BEYOND"
                print(f"  {n}: largest difference {dbfs(difference):.1f} dBFS, {verdict} {a.audio_tolerance_db:g} dBFS")
                if difference < bound:
                    within.append(n)
            print(f"audio: largest difference of all {dbfs(worst):.1f} dBFS, bound {a.audio_tolerance_db:g} dBFS; "
                  f"{len(within)} audio files differ within it")
        for n in differing + missing:
            if n not in within:
                print("  differs:" if n in differing else "  only in one:", n)
        if a.keep:
            shutil.copytree(work, a.keep, dirs_exist_ok=True)
        beyond = [n for n in differing if n not in within]
        return 1 if beyond or missing else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
