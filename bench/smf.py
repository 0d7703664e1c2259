"""The small Standard MIDI Files that the benchmark scripts play: one track at 120 BPM."""
import struct


def write_smf(path, events, ppq=960, program=None):
    """Writes (tick, message bytes) pairs, in any order (equal ticks keep their order), with
    an optional program change before them."""
    data, last = bytearray(b"\x00\xff\x51\x03\x07\xa1\x20"), 0  # tempo: 500000 us per beat
    if program is not None:
        data += bytes((0, 0xC0, program))
    for tick, message in sorted(events, key=lambda e: e[0]):
        delta, last = tick - last, tick
        var = [delta & 0x7F]
        while delta > 0x7F:
            delta >>= 7
            var.insert(0, (delta & 0x7F) | 0x80)
        data += bytes(var) + bytes(message)
    data += b"\x00\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, ppq))
        f.write(b"MTrk" + struct.pack(">I", len(data)) + data)
