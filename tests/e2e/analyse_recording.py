#!/usr/bin/env python3
"""Checks a recording of the standalone instrument.

  analyse_recording.py chord FILE.wav    the F major strip: its fundamentals, not silence, no clipping
  analyse_recording.py seventh FILE.wav  the F strip coloured "7": its major seventh E above the rest
  analyse_recording.py pattern FILE.wav  Piano Pop, pedal up: onsets on the 120 BPM step grid, in its rhythm

Plain Python, so it runs with any python3."""
import array
import math
import struct
import sys

RATE = 48000
STEP = RATE // 8  # a sixteenth at 120 BPM: 6000 samples

# The recording is the float signal the instrument hands to JACK, so nothing clips inside it;
# clipping is what a converter would do to it. A forte strip chord at the default volume
# peaks between about 0.27 and 0.38 (the spread is the humanised velocities and the bass
# crossing a velocity layer), and even a fortissimo ten-note chord stays below -1 dBFS, so
# full scale plus 1 dB marks output that is broken rather than loud.
CLIP = 10.0 ** (1.0 / 20.0)


def read_mono(path):
    """The recording as mono floats, and its peak. jack_capture writes 32-bit float WAV by
    default (WAVE_FORMAT_EXTENSIBLE); 16-bit PCM is read too."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"{path}: not a WAV file")
    fmt = samples = None
    pos = 12
    while pos + 8 <= len(data):
        tag, size = data[pos : pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8 : pos + 8 + size]
        if tag == b"fmt ":
            fmt = body
        elif tag == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        sys.exit(f"{path}: no format or no audio")
    encoding, channels, rate = struct.unpack_from("<HHI", fmt, 0)
    bits = struct.unpack_from("<H", fmt, 14)[0]
    if encoding == 0xFFFE and len(fmt) >= 26:
        encoding = struct.unpack_from("<H", fmt, 24)[0]  # the sub-format's first two bytes
    if rate != RATE:
        sys.exit(f"{path}: expected {RATE} Hz, not {rate}")
    if encoding == 3 and bits == 32:
        values = array.array("f", samples[: len(samples) // 4 * 4])
        scale = 1.0
    elif encoding == 1 and bits == 16:
        values = array.array("h", samples[: len(samples) // 2 * 2])
        scale = 1.0 / 32768.0
    else:
        sys.exit(f"{path}: unexpected encoding {encoding} at {bits} bits")
    if sys.byteorder == "big":
        values.byteswap()
    frames = len(values) // channels
    mono = [sum(values[i * channels + c] for c in range(channels)) * scale / channels for i in range(frames)]
    return mono, max((abs(v) for v in values), default=0) * scale


def first_sound(x, threshold=0.005):
    for i, v in enumerate(x):
        if abs(v) > threshold:
            return i
    return None


def goertzel_db(x, freq):
    """Level of one frequency in a Hann-windowed stretch, in dB."""
    n = len(x)
    k = 2.0 * math.cos(2.0 * math.pi * freq / RATE)
    s1 = s2 = 0.0
    for i, v in enumerate(x):
        w = 0.5 - 0.5 * math.cos(2.0 * math.pi * i / (n - 1))
        s1, s2 = v * w + k * s1 - s2, s1
    power = s1 * s1 + s2 * s2 - k * s1 * s2
    return 10.0 * math.log10(max(power, 1e-20))


def midi_freq(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def check_chord(path):
    x, peak = read_mono(path)
    start = first_sound(x)
    if start is None:
        sys.exit("chord: the recording is silent")
    if peak >= CLIP:
        sys.exit(f"chord: the output clips (peak {peak:.2f})")
    stretch = x[start + RATE // 10 : start + RATE]
    if len(stretch) < RATE // 2:
        sys.exit("chord: the sound stopped too early")

    chord = [41, 60, 65, 69, 72]      # F: bass F2, then C4 F4 A4 C5 as voiced
    strangers = [61, 63, 66, 68, 70]  # C♯ D♯ F♯ G♯ A♯ around them: not in the chord
    present = {n: goertzel_db(stretch, midi_freq(n)) for n in chord}
    absent = {n: goertzel_db(stretch, midi_freq(n)) for n in strangers}
    loudest_stranger = max(absent.values())
    print("chord: levels (dB)", {n: round(v, 1) for n, v in present.items()},
          "strangers", {n: round(v, 1) for n, v in absent.items()})
    weak = [n for n, v in present.items() if v < loudest_stranger + 6.0]
    if weak:
        sys.exit(f"chord: notes {weak} are not clearly above the notes outside the chord")
    print(f"chord: F major heard, peak {peak:.2f}")


def check_seventh(path):
    """The F strip with the window's colour latched on "7": Fmaj7, so an E sounds over F A C."""
    x, peak = read_mono(path)
    start = first_sound(x)
    if start is None:
        sys.exit("seventh: the recording is silent")
    if peak >= CLIP:
        sys.exit(f"seventh: the output clips (peak {peak:.2f})")
    stretch = x[start + RATE // 10 : start + RATE]
    if len(stretch) < RATE // 2:
        sys.exit("seventh: the sound stopped too early")

    # The voicing decides the E's octave; any of three will do.
    seventh = max(goertzel_db(stretch, midi_freq(n)) for n in (52, 64, 76))
    bass = goertzel_db(stretch, midi_freq(41))
    strangers = {n: goertzel_db(stretch, midi_freq(n)) for n in (61, 63, 66, 68, 70)}
    loudest_stranger = max(strangers.values())
    print(f"seventh: E {seventh:.1f} dB, bass F2 {bass:.1f} dB, strangers",
          {n: round(v, 1) for n, v in strangers.items()})
    if seventh < loudest_stranger + 6.0 or bass < loudest_stranger + 6.0:
        sys.exit("seventh: the major seventh (E) or the bass is not clearly above the notes outside the chord")
    print(f"seventh: Fmaj7 heard, peak {peak:.2f}")


def glitches(x):
    """Sample positions where the signal jumps as no piano attack does: a late audio buffer on
    a loaded machine. Attacks found there are not the instrument's."""
    return [i for i in range(1, len(x)) if abs(x[i] - x[i - 1]) > 0.3]


def onsets(x):
    """Sample positions where the sound's high-frequency energy suddenly rises: the piano's
    attacks. A window whose energy is eight times that of the 20 ms before it marks an attack;
    its start is traced back to where the rise began, to within a millisecond."""
    hop = 48
    diff = [x[i] - x[i - 1] for i in range(1, len(x))]
    energy = [sum(v * v for v in diff[i : i + 2 * hop]) for i in range(0, len(diff) - 2 * hop, hop)]
    bad = glitches(x)
    found = []
    for k in range(20, len(energy)):
        before = sum(energy[k - 20 : k - 2]) / 18.0
        if energy[k] > 8.0 * before + 1e-7 and (not found or k * hop - found[-1] > STEP // 2):
            start = k
            while start > k - 8 and energy[start - 1] > 2.0 * before + 1e-9:
                start -= 1
            if any(abs(g - start * hop) < 10 * hop for g in bad):
                continue
            found.append(start * hop)
    return found


def check_pattern(path):
    """Piano Pop: chord "X..x..X...x.X...", so strong hits at steps 0, 6 and 12 of every bar."""
    x, peak = read_mono(path)
    if first_sound(x) is None:
        sys.exit("pattern: the recording is silent")
    if peak >= CLIP:
        sys.exit(f"pattern: the output clips (peak {peak:.2f})")
    hits = onsets(x)
    print("pattern: onsets at", [round(h / RATE, 3) for h in hits])

    # The grid is anchored at the onset that puts the most others on a whole step (within
    # 6 ms: a soft hit's rise is traced back less exactly than a loud one's). A late buffer on
    # a loaded machine may add a stray onset, so a few off the grid are forgiven, but most
    # must sit on it.
    def on_grid(anchor):
        return [h for h in hits if h >= anchor and abs((h - anchor) / STEP - round((h - anchor) / STEP)) * STEP <= 0.006 * RATE]

    best = max((on_grid(a) for a in hits), key=len, default=[])
    if len(best) < 4 or len(best) * 3 < len(hits) * 2:
        sys.exit(f"pattern: only {len(best)} of {len(hits)} onsets lie on one 120 BPM step grid")

    # Piano Pop strikes the chord at steps 0, 3, 6, 10 and 12 ("X..x..X...x.X...") and the bass
    # at 0, 8 and 11 ("X.......X..5...."). The three strong chord hits must all be heard and
    # come back with the next bar; nothing may fall on a step where both lines rest, as an
    # even pulse or a wrong pattern would.
    positions = [round((h - best[0]) / STEP) for h in best]
    struck = {0, 3, 6, 8, 10, 11, 12}
    missing = sorted({0, 6, 12, 16} - set(positions))
    resting = [p for p in positions if p % 16 not in struck]
    if missing or resting:
        sys.exit(f"pattern: onsets at steps {positions}, not the rhythm of Piano Pop"
                 f" (missing {missing}, on rests {resting})")
    print(f"pattern: {len(best)} of {len(hits)} onsets on the step grid, at steps {positions}")

if __name__ == "__main__":
    checks = {"chord": check_chord, "seventh": check_seventh, "pattern": check_pattern}
    if len(sys.argv) != 3 or sys.argv[1] not in checks:
        sys.exit(__doc__)
    checks[sys.argv[1]](sys.argv[2])
