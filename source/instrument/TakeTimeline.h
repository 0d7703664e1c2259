#pragma once

#include "instrument/CapturedEvent.h"
#include "instrument/ControllersInForce.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <deque>

namespace tessarel
{

// Lays a take out in a MIDI file (type 1, one track), on one time line:
//
// - The take opens on the host's grid when the host played at its first event: tick 0 is
//   the start of that bar, at the host's tempo and time signature. Without a playing host,
//   tick 0 is the first event, at the host's stated tempo (120 without one) in 4/4.
// - It stays on the host's grid while the host's position moves forward as its tempo says
//   it should between one event and the next. The first loop back, relocation or stop moves
//   the rest of the take onto the instrument's own seconds, so every event lands after the
//   one played before it and every note keeps the length it was held for.
// - Each change of the host's tempo is a tempo event where it happened (so the file plays
//   back in the seconds it was played in); each change of its time signature is a time
//   signature event, at the bar line the host gave when there is one.
// - A marker is a Marker meta-event (FF 06) with its text, where it came.
// - The controllers in force at the start open the file; a note-off whose note-on fell
//   before the take is left out; a note still held at the end is let go at the last event,
//   and every controller still away from rest is put back there.
juce::MidiFile layOutTake (const std::deque<CapturedEvent>& events, const ControllersInForce& opening,
                           int ticksPerQuarter);

} // namespace tessarel
