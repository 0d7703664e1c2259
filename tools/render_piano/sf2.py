"""Minimal SoundFont 2 reader: just the preset/instrument/sample headers.

Only the 'pdta' LIST is parsed; the sample data chunk is skipped with a seek,
so this stays fast on the half-gigabyte MuseScore General font.
"""
import struct

# generator operators we care about (SoundFont 2.04, section 8.1.2)
GEN_START_OFS = 0
GEN_END_OFS = 1
GEN_STARTLOOP_OFS = 2
GEN_ENDLOOP_OFS = 3
GEN_START_COARSE_OFS = 4
GEN_END_COARSE_OFS = 12
GEN_PAN = 17
GEN_ATTACK_VOL = 34
GEN_HOLD_VOL = 35
GEN_DECAY_VOL = 36
GEN_SUSTAIN_VOL = 37
GEN_RELEASE_VOL = 38
GEN_INSTRUMENT = 41
GEN_KEYRANGE = 43
GEN_VELRANGE = 44
GEN_STARTLOOP_COARSE_OFS = 45
GEN_KEYNUM = 46
GEN_VELOCITY = 47
GEN_ATTENUATION = 48
GEN_ENDLOOP_COARSE_OFS = 50
GEN_COARSE_TUNE = 51
GEN_FINE_TUNE = 52
GEN_SAMPLE_ID = 53
GEN_SAMPLE_MODES = 54
GEN_SCALE_TUNING = 56
GEN_OVERRIDING_ROOT_KEY = 58

RANGE_GENS = (GEN_KEYRANGE, GEN_VELRANGE)


def _chunks(f, end):
    while f.tell() < end:
        cid, size = struct.unpack('<4sI', f.read(8))
        pos = f.tell()
        yield cid, size, pos
        f.seek(pos + size + (size & 1))


def _gen_value(oper, amount_bytes):
    if oper in RANGE_GENS:
        lo, hi = struct.unpack('<BB', amount_bytes)
        return (lo, hi)
    if oper in (GEN_INSTRUMENT, GEN_SAMPLE_ID):
        return struct.unpack('<H', amount_bytes)[0]
    return struct.unpack('<h', amount_bytes)[0]


class SoundFont:
    def __init__(self, path):
        self.path = path
        raw = {}
        with open(path, 'rb') as f:
            riff, size, form = struct.unpack('<4sI4s', f.read(12))
            if riff != b'RIFF' or form != b'sfbk':
                raise ValueError('not a SoundFont 2 file: %s' % path)
            for cid, csize, pos in _chunks(f, 8 + size):
                if cid != b'LIST':
                    continue
                kind = f.read(4)
                if kind == b'sdta':
                    for sid, ssize, spos in _chunks(f, pos + csize):
                        if sid == b'smpl':
                            self.smpl_offset = spos
                elif kind == b'pdta':
                    for sid, ssize, spos in _chunks(f, pos + csize):
                        here = f.tell()
                        f.seek(spos)
                        raw[sid.decode()] = f.read(ssize)
                        f.seek(here)
        self._parse(raw)

    def _parse(self, raw):
        def records(name, fmt):
            size = struct.calcsize(fmt)
            data = raw[name]
            return [struct.unpack_from(fmt, data, i) for i in range(0, len(data), size)]

        self.phdr = records('phdr', '<20sHHHIII')
        self.pbag = records('pbag', '<HH')
        self.pgen = [(o, _gen_value(o, struct.pack('<H', a))) for o, a in records('pgen', '<HH')]
        self.inst = records('inst', '<20sH')
        self.ibag = records('ibag', '<HH')
        self.igen = [(o, _gen_value(o, struct.pack('<H', a))) for o, a in records('igen', '<HH')]
        self.samples = []
        for rec in records('shdr', '<20sIIIIIBbHH'):
            name, start, end, loop_start, loop_end, rate, pitch, corr, link, stype = rec
            self.samples.append(dict(name=name.split(b'\0')[0].decode('latin-1'),
                                     start=start, end=end, loop_start=loop_start,
                                     loop_end=loop_end, rate=rate, pitch=pitch,
                                     correction=corr, link=link, type=stype))

    @staticmethod
    def _zones(hdr, bag, gen, index):
        """Generator dicts of one preset/instrument's zones (global zone first, if any)."""
        first_bag = hdr[index][-1] if len(hdr[index]) == 2 else hdr[index][3]
        last_bag = hdr[index + 1][-1] if len(hdr[index + 1]) == 2 else hdr[index + 1][3]
        zones = []
        for b in range(first_bag, last_bag):
            g0, g1 = bag[b][0], bag[b + 1][0]
            zones.append(dict(gen[g0:g1]))
        return zones

    def preset_index(self, bank, program):
        for i, rec in enumerate(self.phdr[:-1]):
            if rec[2] == bank and rec[1] == program:
                return i
        raise KeyError('no preset %d:%d' % (bank, program))

    def preset_name(self, index):
        return self.phdr[index][0].split(b'\0')[0].decode('latin-1')

    def voices(self, bank, program, key, vel):
        """Sample zones sounding for (key, vel): list of (sample dict, merged instrument
        generators, preset generators)."""
        p = self.preset_index(bank, program)
        pzones = self._zones(self.phdr, self.pbag, self.pgen, p)
        pglobal = {}
        if pzones and GEN_INSTRUMENT not in pzones[0]:
            pglobal = pzones.pop(0)
        out = []
        for pz in pzones:
            pg = dict(pglobal)
            pg.update(pz)
            if not _in(pg, key, vel):
                continue
            i = pg[GEN_INSTRUMENT]
            izones = self._zones(self.inst, self.ibag, self.igen, i)
            iglobal = {}
            if izones and GEN_SAMPLE_ID not in izones[0]:
                iglobal = izones.pop(0)
            for iz in izones:
                ig = dict(iglobal)
                ig.update(iz)
                if _in(ig, key, vel):
                    out.append((self.samples[ig[GEN_SAMPLE_ID]], ig, pg))
        return out


def _in(gens, key, vel):
    klo, khi = gens.get(GEN_KEYRANGE, (0, 127))
    vlo, vhi = gens.get(GEN_VELRANGE, (0, 127))
    return klo <= key <= khi and vlo <= vel <= vhi


def loop_start_seconds(sample, igen, pgen, key, out_rate=None):
    """Time after note-on at which playback first reaches the sample's loop start,
    i.e. where the recording starts repeating its loop.

    Playback advances through the sample at rate * 2^(cents/1200) frames per second,
    where cents is the transposition from the zone's root key plus tuning."""
    root = igen.get(GEN_OVERRIDING_ROOT_KEY, -1)
    if root < 0:
        root = sample['pitch']
    scale = igen.get(GEN_SCALE_TUNING, 100) + pgen.get(GEN_SCALE_TUNING, 0)
    coarse = igen.get(GEN_COARSE_TUNE, 0) + pgen.get(GEN_COARSE_TUNE, 0)
    fine = igen.get(GEN_FINE_TUNE, 0) + pgen.get(GEN_FINE_TUNE, 0)
    cents = (key - root) * scale + coarse * 100 + fine + sample['correction']
    start = sample['start'] + igen.get(GEN_START_OFS, 0) + 32768 * igen.get(GEN_START_COARSE_OFS, 0)
    loop = (sample['loop_start'] + igen.get(GEN_STARTLOOP_OFS, 0)
            + 32768 * igen.get(GEN_STARTLOOP_COARSE_OFS, 0))
    loop_end = (sample['loop_end'] + igen.get(GEN_ENDLOOP_OFS, 0)
                + 32768 * igen.get(GEN_ENDLOOP_COARSE_OFS, 0))
    speed = sample['rate'] * 2.0 ** (cents / 1200.0)
    return (loop - start) / speed, (loop_end - loop) / speed
