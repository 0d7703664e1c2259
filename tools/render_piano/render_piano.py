#!/usr/bin/python3
"""Render Tessarel's grand-piano sample set from the MuseScore General soundfont.

Pipeline, per recording (30 notes x 4 velocity layers):
  1. write a one-note MIDI file (bank 0 / program 0 "Grand Piano", reverb and
     chorus sends at 0, note-on at tick 0 so the attack sits at sample 0);
  2. render it offline with fluidsynth: 48 kHz float, reverb/chorus off,
     7th-order interpolation, dynamic sample loading;
  3. trim to the note's length, fold in an extra decay where the soundfont's
     sample starts looping (see loop_decay_start), apply the layer gain and a
     50 ms fade-out;
  4. one global gain for the whole set so the loudest file peaks below -1 dBFS
     while the layers keep their relative dynamics;
  5. encode with oggenc -q 6 and a fixed serial number, so re-running the
     script gives byte-identical files.

Run through tools/render_piano/render.sh, which installs the Debian packages.
"""
import argparse
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True   # keep the source folder clean
sys.path.insert(0, HERE)
import sf2  # noqa: E402

SOUNDFONT = '/usr/share/sounds/sf2/MuseScore_General_Full.sf2'
SF_PACKAGE = 'musescore-general-soundfont-lossless'
RATE = 48000
BANK, PROGRAM = 0, 0

# Note names used in file names: sharps spelt with an "s", MIDI 60 = C4.
NAMES = ['C', 'Cs', 'D', 'Ds', 'E', 'F', 'Fs', 'G', 'Gs', 'A', 'As', 'B']
NOTES = list(range(21, 109, 3))          # A0 .. C8 in minor thirds
LAYERS = [4, 8, 12, 16]                  # softest .. loudest

# fluidsynth key velocity and extra gain (dB) for each layer. The engine picks a
# layer by key velocity (<=40, 41..69, 70..99, 100..127) and only adds a gentle
# curve on top, so these recordings carry the loudness steps between layers.
# From `render.sh --tune` (step 4.4 dB): every layer boundary is a step of about
# 4.5 dB (median of C2, C4, C6, first second from the attack) and the whole
# touch range, k = 20..127, spans about 19.4 dB. The soft layers keep the
# darker, rounder tone of the soundfont's lower velocities; only the loud layer
# reaches its fortissimo samples.
LAYER_VELOCITY = {4: 55, 8: 74, 12: 95, 16: 127}
LAYER_GAIN_DB = {4: 0.1, 8: 0.43, 12: 0.01, 16: 0.0}

# Extra decay once the soundfont's sample loop starts repeating (dB/s).
LOOP_DECAY_DB_PER_S = 10.0
FADE_S = 0.050
# Peak of the loudest file before encoding; Vorbis overshoot stays well under
# the -1 dBFS ceiling that is checked after decoding.
TARGET_PEAK_DBFS = -1.5
MAX_PEAK_DBFS = -1.0

# MIDI timing: 480 ticks per quarter at 120 bpm = 960 ticks per second.
TPQ = 480
TICKS_PER_S = 960


def note_name(midi):
    return '%s%d' % (NAMES[midi % 12], midi // 12 - 1)


def note_length(midi):
    """Seconds: long bass notes, shorter up top, the last octave tapering off."""
    if midi <= 45:                      # A0 .. A2
        return 10.0
    if midi <= 69:                      # C3 .. A4
        return 8.0
    if midi <= 93:                      # C5 .. A6
        return 6.0
    # C7 (96) .. C8 (108): straight line from 5.1 s down to 2.8 s
    return 5.1 + (midi - 96) * (2.8 - 5.1) / (108 - 96)


def frames_for(midi):
    return int(round(note_length(midi) * RATE))


# ---------------------------------------------------------------- MIDI

def _vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def midi_file(key, velocity, seconds):
    ch = 0
    off_tick = int(math.ceil(seconds * TICKS_PER_S))
    events = [
        (0, bytes([0xFF, 0x51, 0x03]) + (500000).to_bytes(3, 'big')),   # 120 bpm
        (0, bytes([0xB0 | ch, 0, BANK])),          # bank select MSB
        (0, bytes([0xB0 | ch, 32, 0])),            # bank select LSB
        (0, bytes([0xC0 | ch, PROGRAM])),
        (0, bytes([0xB0 | ch, 91, 0])),            # reverb send
        (0, bytes([0xB0 | ch, 93, 0])),            # chorus send
        (0, bytes([0x90 | ch, key, velocity])),
        (off_tick, bytes([0x80 | ch, key, 0])),
        (off_tick, bytes([0xB0 | ch, 120, 0])),    # all sound off: no release tail
        (off_tick, bytes([0xFF, 0x2F, 0x00])),
    ]
    track = bytearray()
    now = 0
    for tick, data in events:
        track += _vlq(tick - now) + data
        now = tick
    header = b'MThd' + struct.pack('>IHHH', 6, 0, 1, TPQ)
    return header + b'MTrk' + struct.pack('>I', len(track)) + bytes(track)


# ---------------------------------------------------------------- rendering

def fluidsynth_render(key, velocity, seconds, workdir):
    """Render one note; returns float32 array (frames, 2)."""
    mid = os.path.join(workdir, 'note.mid')
    out = os.path.join(workdir, 'note.wav')
    cfg = os.path.join(workdir, 'fluid.cfg')
    with open(mid, 'wb') as f:
        f.write(midi_file(key, velocity, seconds + 0.1))
    with open(cfg, 'w') as f:
        f.write('interp 7\n')
    cmd = ['fluidsynth', '-n', '-i', '-q', '-R', '0', '-C', '0', '-g', '1.0',
           '-r', str(RATE), '-O', 'float', '-T', 'wav', '-E', 'little',
           '-o', 'synth.dynamic-sample-loading=1',
           '-o', 'synth.reverb.active=0', '-o', 'synth.chorus.active=0',
           '-f', cfg, '-F', out, SOUNDFONT, mid]
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    audio = read_float_wav(out)
    os.remove(out)
    return audio


def read_float_wav(path):
    with open(path, 'rb') as f:
        data = f.read()
    if data[:4] != b'RIFF' or data[8:12] != b'WAVE':
        raise ValueError('%s: not a WAV file' % path)
    pos = 12
    fmt = None
    while pos + 8 <= len(data):
        cid, size = struct.unpack_from('<4sI', data, pos)
        body = data[pos + 8:pos + 8 + size]
        if cid == b'fmt ':
            fmt = struct.unpack_from('<HHIIHH', body)
        elif cid == b'data':
            tag, chans, rate, _, _, bits = fmt
            if rate != RATE or chans != 2 or bits != 32 or tag not in (3, 0xFFFE):
                raise ValueError('%s: unexpected format %r' % (path, fmt))
            return np.frombuffer(body, dtype='<f4').reshape(-1, 2).astype(np.float64)
        pos += 8 + size + (size & 1)
    raise ValueError('%s: no data chunk' % path)


def write_float_wav(path, audio):
    pcm = np.ascontiguousarray(audio, dtype='<f4').tobytes()
    fmt = struct.pack('<HHIIHH', 3, 2, RATE, RATE * 8, 8, 32)
    with open(path, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', 4 + 8 + len(fmt) + 8 + len(pcm)) + b'WAVE')
        f.write(b'fmt ' + struct.pack('<I', len(fmt)) + fmt)
        f.write(b'data' + struct.pack('<I', len(pcm)) + pcm)


# ---------------------------------------------------------------- loop decay

def loop_decay_start(font, key, velocity):
    """Seconds after note-on at which the tone starts repeating its loop.

    Each sample header in the soundfont ('shdr') gives the loop points; with
    the zone's offset and tuning generators that becomes the time at which
    playback first passes the loop end and jumps back, i.e. the first loop
    repeat. From there on the recording is a frozen cycle and only the
    soundfont's slow volume envelope keeps it decaying, which in the upper
    half of the keyboard is audibly too flat. Earliest looping voice wins;
    None if no sounding sample loops. (Checked against rendered notes: the
    audio one loop length after the loop start matches it with a correlation
    of ~0.999, while earlier stretches don't repeat.) From C4 up the first
    repeat falls inside the note's length; below that it never does.
    """
    times = []
    for sample, igen, pgen in font.voices(BANK, PROGRAM, key, velocity):
        if igen.get(sf2.GEN_SAMPLE_MODES, 0) not in (1, 3):
            continue
        to_loop, loop_len = sf2.loop_start_seconds(sample, igen, pgen, key)
        times.append(to_loop + loop_len)
    return min(times) if times else None


def shape(audio, key, velocity, font, gain_db):
    n = frames_for(key)
    if audio.shape[0] < n:
        raise RuntimeError('%s: fluidsynth gave %d frames, need %d'
                           % (note_name(key), audio.shape[0], n))
    audio = audio[:n].copy()
    t = np.arange(n) / RATE
    env = np.full(n, 10.0 ** (gain_db / 20.0))
    t0 = loop_decay_start(font, key, velocity)
    if t0 is not None and t0 < n / RATE:
        past = np.clip(t - t0, 0.0, None)
        env *= 10.0 ** (-LOOP_DECAY_DB_PER_S * past / 20.0)
    fade = int(round(FADE_S * RATE))
    env[n - fade:] *= 0.5 * (1.0 + np.cos(np.pi * (np.arange(fade) + 1) / fade))
    return audio * env[:, None], t0


# ---------------------------------------------------------------- measuring

def rms_db(audio, seconds=1.0):
    """RMS (dB) of the first `seconds` from the attack, both channels."""
    frame_peak = np.max(np.abs(audio), axis=1)
    onset = int(np.argmax(frame_peak > frame_peak.max() * 0.01))
    seg = audio[onset:onset + int(seconds * RATE)]
    return 10.0 * math.log10(np.mean(seg ** 2) + 1e-30)


def engine_gain_db(k):
    return 20.0 * math.log10(((k / 127.0) ** 1.4 * 0.55 + 0.45) * 0.9)


def layer_for(k):
    return 4 if k <= 40 else 8 if k <= 69 else 12 if k <= 99 else 16


def response_report(levels):
    """levels: {note: {layer: rms_db}} -> (steps at 41/70/100, range 20->127)."""
    def loud(k):
        vals = sorted(levels[n][layer_for(k)] + engine_gain_db(k) for n in levels)
        return vals[len(vals) // 2]
    steps = [loud(b) - loud(b - 1) for b in (41, 70, 100)]
    return steps, loud(127) - loud(20)


def measure_velocities(vels):
    """{velocity: {key: first-second level in dB}} for C2, C4 and C6."""
    work = tempfile.mkdtemp(prefix='tessarel-tune-')
    try:
        return {v: {key: rms_db(fluidsynth_render(key, v, 1.2, work)) for key in (36, 60, 84)}
                for v in vels}
    finally:
        shutil.rmtree(work)


def suggest_layers(table, step_db):
    """Layer velocities and gains for an even response.

    The loud layer stays at velocity 127 (the only one reaching the fortissimo
    samples). Each softer layer takes the velocity whose level (median of C2,
    C4, C6) is nearest to step_db, 2*step_db, 3*step_db below it, and a small
    gain absorbs the rest: the soundfont's own velocity zones make the level
    jump by ~1.5 dB between velocities 74 and 75, so velocity alone can't hit
    every target. The in-layer curve adds almost nothing at the boundaries, so
    each boundary step comes out at about step_db.
    """
    def median(v):
        vals = sorted(table[v].values())
        return vals[len(vals) // 2]
    top = median(127)
    velocity, gain = {16: 127}, {16: 0.0}
    for n, layer in ((1, 12), (2, 8), (3, 4)):
        target = top - n * step_db
        v = min((v for v in table if v < velocity[LAYERS[LAYERS.index(layer) + 1]]),
                key=lambda v: (abs(median(v) - target), -v))
        velocity[layer] = v
        gain[layer] = round(target - median(v), 2)
    return velocity, gain


def tune(args):
    """Print C2/C4/C6 levels per velocity and the layer settings they suggest."""
    table = measure_velocities(range(args.lowest, 128))
    for v in sorted(table):
        print('vel %3d  ' % v + '  '.join('%s %7.2f' % (note_name(k), table[v][k])
                                         for k in (36, 60, 84)))
    velocity, gain = suggest_layers(table, args.step)
    levels = {key: {layer: table[velocity[layer]][key] + gain[layer] for layer in LAYERS}
              for key in (36, 60, 84)}
    steps, span = response_report(levels)
    print('LAYER_VELOCITY = %r' % velocity)
    print('LAYER_GAIN_DB = %r' % gain)
    print('steps at k=41/70/100: %s dB; k=20->127: %.2f dB'
          % (' / '.join('%.2f' % x for x in steps), span))


# ---------------------------------------------------------------- main

def peak_dbfs(audio):
    return 20.0 * math.log10(max(np.max(np.abs(audio)), 1e-30))


def decoded_peak_dbfs(path, work):
    wav = os.path.join(work, 'check.wav')
    subprocess.run(['oggdec', '-Q', '-b', '16', '-o', wav, path], check=True)
    with wave.open(wav) as w:
        if w.getframerate() != RATE or w.getnchannels() != 2:
            raise RuntimeError('%s: wrong format after encoding' % path)
        pcm = np.frombuffer(w.readframes(w.getnframes()), dtype='<i2')
    os.remove(wav)
    return 20.0 * math.log10(max(np.max(np.abs(pcm.astype(np.int32))), 1) / 32768.0)


def index_json():
    notes = sorted(NOTES)
    body = {'notes': [[note_name(m), m] for m in notes], 'layers': LAYERS}
    return json.dumps(body)


def licence_text():
    copyright_file = '/usr/share/doc/%s/copyright' % SF_PACKAGE
    with open(copyright_file, encoding='utf-8') as f:
        text = f.read()
    header = ('These piano recordings were rendered from the "Grand Piano" preset '
              '(bank 0, program 0) of the MuseScore General soundfont, Debian package %s, '
              'by tools/render_piano/render.sh. The package\'s copyright file follows.\n\n'
              % SF_PACKAGE)
    return header + text


def build(args):
    out_dir = os.path.abspath(args.out)
    font = sf2.SoundFont(SOUNDFONT)
    work = tempfile.mkdtemp(prefix='tessarel-piano-')
    try:
        shaped = {}
        levels = {}
        for key in NOTES:
            for layer in LAYERS:
                vel = LAYER_VELOCITY[layer]
                raw = fluidsynth_render(key, vel, note_length(key), work)
                audio, t0 = shape(raw, key, vel, font, LAYER_GAIN_DB[layer])
                name = '%sv%d' % (note_name(key), layer)
                path = os.path.join(work, name + '.f32')
                audio.astype('<f4').tofile(path)
                shaped[name] = (path, key)
                if key in (36, 60, 84):
                    levels.setdefault(key, {})[layer] = rms_db(audio)
                print('%-7s vel %3d  %5.2f s  loop decay from %s  peak %6.2f dBFS'
                      % (name, vel, note_length(key),
                         '%.2f s' % t0 if t0 is not None and t0 < note_length(key) else '-',
                         peak_dbfs(audio)), flush=True)
        top = max(peak_dbfs(np.fromfile(p, dtype='<f4')) for p, _ in shaped.values())
        gain = 10.0 ** ((TARGET_PEAK_DBFS - top) / 20.0)
        print('global gain %.3f dB' % (TARGET_PEAK_DBFS - top))

        os.makedirs(out_dir, exist_ok=True)
        worst = -200.0
        for serial, name in enumerate(sorted(shaped), start=1):
            path, key = shaped[name]
            audio = np.fromfile(path, dtype='<f4').astype(np.float64).reshape(-1, 2) * gain
            wav = os.path.join(work, name + '.wav')
            write_float_wav(wav, audio)
            ogg = os.path.join(work, name + '.ogg')
            subprocess.run(['oggenc', '-Q', '-q', '6', '-s', str(4000 + serial),
                            '-o', ogg, wav], check=True)
            os.remove(wav)
            os.remove(path)
            worst = max(worst, decoded_peak_dbfs(ogg, work))
            shutil.copyfile(ogg, os.path.join(out_dir, name + '.ogg'))
        if worst >= MAX_PEAK_DBFS:
            raise SystemExit('loudest decoded file peaks at %.2f dBFS' % worst)
        with open(os.path.join(out_dir, 'index.json'), 'w') as f:
            f.write(index_json())
        with open(os.path.join(out_dir, 'LICENSE.txt'), 'w', encoding='utf-8') as f:
            f.write(licence_text())
        steps, span = response_report(levels)
        print('loudest decoded peak %.2f dBFS' % worst)
        print('layer steps at k=41/70/100: %s dB; k=20->127: %.2f dB'
              % (' / '.join('%.2f' % s for s in steps), span))
    finally:
        shutil.rmtree(work)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--out', default=os.path.join(HERE, '..', '..', 'resources', 'piano'))
    ap.add_argument('--tune', action='store_true',
                    help='measure C2/C4/C6 levels per velocity instead of building')
    ap.add_argument('--lowest', type=int, default=30, help='lowest velocity tried by --tune')
    ap.add_argument('--step', type=float, default=4.4,
                    help='loudness step (dB) between layers aimed at by --tune')
    args = ap.parse_args()
    if args.tune:
        tune(args)
    else:
        build(args)


if __name__ == '__main__':
    main()
