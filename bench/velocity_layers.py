#!/usr/bin/env python3
"""How evenly the piano's velocity layers respond to touch.

Reads the committed recordings in resources/piano/ (decoded with oggdec, from
vorbis-tools) and models what the engine plays for key velocity k: the layer
picked by k (4: k<=40, 8: 41..69, 12: 70..99, 16: 100..127) times the in-layer
gain g(k) = ((k/127)^1.4 * 0.55 + 0.45) * 0.9. Loudness is the RMS of the
first second from the attack, median over A2, C4 and A5.

Prints the loudness step at each layer boundary (k 40->41, 69->70, 99->100)
and the span from k=20 to k=127. Exits 1 if a step falls outside 0..5 dB or
the span is under 18 dB.

This models the engine from its published curve; it doesn't run the engine
(bench/velocity_engine.sh does). PIANO_DIR=folder reads the recordings from
there instead, e.g. a set that tools/piano_set/build.sh --out wrote elsewhere.
"""
import array
import math
import os
import shutil
import subprocess
import sys
import tempfile
import wave

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..'))
PIANO = os.environ.get('PIANO_DIR', os.path.join(ROOT, 'resources', 'piano'))
NOTES = ('A2', 'C4', 'A5')
LAYERS = (4, 8, 12, 16)
BOUNDARIES = (41, 70, 100)


def layer_for(k):
    return 4 if k <= 40 else 8 if k <= 69 else 12 if k <= 99 else 16


def gain_db(k):
    return 20.0 * math.log10(((k / 127.0) ** 1.4 * 0.55 + 0.45) * 0.9)


def first_second_db(ogg, work):
    """RMS in dBFS of one second from the attack (both channels)."""
    wav = os.path.join(work, 'decoded.wav')
    subprocess.run(['oggdec', '-Q', '-b', '16', '-o', wav, ogg], check=True)
    with wave.open(wav) as w:
        rate, chans = w.getframerate(), w.getnchannels()
        pcm = array.array('h', w.readframes(w.getnframes()))
    if sys.byteorder == 'big':
        pcm.byteswap()
    peak = max(abs(x) for x in pcm)
    threshold = peak * 0.01
    onset = next(i for i, x in enumerate(pcm) if abs(x) > threshold)
    onset -= onset % chans
    seg = pcm[onset:onset + rate * chans]
    mean_sq = sum(x * x for x in seg) / len(seg)
    return 10.0 * math.log10(mean_sq / 32768.0 ** 2 + 1e-30)


def ensure_oggdec():
    """oggdec comes with Debian's vorbis-tools, which building and testing don't need."""
    if shutil.which('oggdec'):
        return
    sudo = [] if os.geteuid() == 0 else ['sudo']
    env = dict(os.environ, DEBIAN_FRONTEND='noninteractive')
    subprocess.run(sudo + ['apt-get', 'update', '-qq'], check=True, env=env)
    subprocess.run(sudo + ['apt-get', 'install', '-y', '-qq', '--no-install-recommends', 'vorbis-tools'],
                   check=True, env=env, stdout=subprocess.DEVNULL)


def main():
    ensure_oggdec()
    with tempfile.TemporaryDirectory(prefix='velocity-layers-') as work:
        level = {(n, layer): first_second_db(os.path.join(PIANO, '%sv%d.ogg' % (n, layer)), work)
                 for n in NOTES for layer in LAYERS}

    def loudness(k):
        vals = sorted(level[(n, layer_for(k))] + gain_db(k) for n in NOTES)
        return vals[len(vals) // 2]

    print('first-second RMS (dBFS), layer 4 / 8 / 12 / 16:')
    for n in NOTES:
        print('  %-3s %s' % (n, '  '.join('%7.2f' % level[(n, layer)] for layer in LAYERS)))
    ok = True
    for b in BOUNDARIES:
        step = loudness(b) - loudness(b - 1)
        ok &= 0.0 <= step <= 5.0
        print('step k %3d -> %3d: %5.2f dB' % (b - 1, b, step))
    span = loudness(127) - loudness(20)
    ok &= span >= 18.0
    print('range k  20 -> 127: %5.2f dB' % span)
    print('ok' if ok else 'OUT OF RANGE (want steps 0..5 dB, range >= 18 dB)')
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main())
