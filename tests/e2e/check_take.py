#!/usr/bin/env python3
"""Checks a captured take: a Standard MIDI File at 960 ticks a quarter note that holds the F
chord's notes (F, A and C, with the bass on F2). Usage: check_take.py FILE.mid"""
import struct
import sys


def note_ons(data):
    if data[:4] != b"MThd":
        raise ValueError("not a Standard MIDI File")
    header_length, _, tracks, division = struct.unpack(">IHHH", data[4:14])
    if division != 960:
        raise ValueError(f"{division} ticks a quarter note, not 960")
    at, notes = 8 + header_length, []
    for _ in range(tracks):
        kind, length = data[at:at + 4], struct.unpack(">I", data[at + 4:at + 8])[0]
        at += 8
        end, status = at + length, 0
        if kind != b"MTrk":
            at = end
            continue
        while at < end:
            while data[at] & 0x80:  # the delta time's continuation bytes
                at += 1
            at += 1
            if data[at] & 0x80:
                status = data[at]
                at += 1
            if status == 0xFF:
                at += 1
                length, at = data[at], at + 1
                at += length
            elif status in (0xF0, 0xF7):
                length, at = data[at], at + 1
                at += length
            else:
                size = 1 if status & 0xF0 in (0xC0, 0xD0) else 2
                if status & 0xF0 == 0x90 and data[at + 1] > 0:
                    notes.append(data[at])
                at += size
        at = end
    return notes


def main():
    notes = note_ons(open(sys.argv[1], "rb").read())
    classes = {n % 12 for n in notes}
    if not {5, 9, 0} <= classes or 41 not in notes:
        print(f"take: the F chord is not in {sorted(set(notes))}")
        return 1
    print(f"take: {len(notes)} notes, {sorted(set(notes))}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
