#include "harmony/NoteLedger.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tessarel
{
namespace
{
    constexpr uint8_t noteOnStatus = 0x90;   // channel 1
    constexpr uint8_t noteOffStatus = 0x80;
} // namespace

int NoteLedger::humanizedVelocity (float level, float humanize, float r)
{
    // Humanize spreads the velocity uniformly by up to ±18 % around 127 × level.
    const float v = (1.0f - 0.18f * humanize + 0.36f * humanize * r) * (127.0f * level);
    return std::clamp (static_cast<int> (std::round (v)), 1, 127);
}

void NoteLedger::noteOff (NoteSink& midi, int note, int samplePos)
{
    auto& book = books[(size_t) note];
    // A note never ends on the sample where it began (a receiver would drop it, or keep it
    // sounding): such an off waits for the next block's first sample. So does an off that
    // found no room; the note sounds on until then.
    if (! struckHere (book, samplePos) && midi.addMessage (noteOffStatus, (uint8_t) note, 0, samplePos))
        book.on = false;
    else
        offsWaiting = true;
}

void NoteLedger::beginBlock (NoteSink& midi)
{
    ++blockNumber;
    if (! std::exchange (offsWaiting, false))
        return;
    for (int note = 0; note < 128; ++note)
        if (const auto& book = books[(size_t) note]; book.on && book.holders == 0)
            noteOff (midi, note, 0);
}

void NoteLedger::play (NoteSink& midi, NoteHolder holder, int note, float level, float humanize, int samplePos)
{
    if (note < 0 || note > 127)
        return;

    const int velocity = humanizedVelocity (level, humanize, humanizeRandom.nextFloat());
    auto& book = books[(size_t) note];
    const auto bit = (uint8_t) holder;

    // Struck twice on one sample (the bass octave landing on a chord tone): one note, two
    // holders. Struck again later: the old note ends where the new one starts.
    const bool joins = book.on && struckHere (book, samplePos);
    if (! joins)
    {
        if (book.on && ! midi.addMessage (noteOffStatus, (uint8_t) note, 0, samplePos))
            return;
        book.on = false;
        if (! midi.addMessage (noteOnStatus, (uint8_t) note, (uint8_t) velocity, samplePos))
            return;
        book.on = true;
        book.struckBlock = blockNumber;
        book.struckPos = samplePos;
    }

    if (holder == NoteHolder::cell)
        book.cells = (uint8_t) std::min (book.cells + 1, 255);
    book.holders |= bit;
}

void NoteLedger::release (NoteSink& midi, NoteHolder holder, int note, int samplePos)
{
    if (note < 0 || note > 127)
        return;

    auto& book = books[(size_t) note];
    const auto bit = (uint8_t) holder;
    if ((book.holders & bit) == 0)
        return;

    if (holder != NoteHolder::cell || --book.cells == 0)
        book.holders &= (uint8_t) ~bit;
    if (book.holders == 0 && book.on)
        noteOff (midi, note, samplePos);
}

void NoteLedger::end (NoteSink& midi, int note, int samplePos)
{
    if (note < 0 || note > 127)
        return;
    auto& book = books[(size_t) note];
    book.holders = 0;
    book.cells = 0;
    if (book.on)
        noteOff (midi, note, samplePos);
}

void NoteLedger::endAll (NoteSink& midi, int samplePos)
{
    for (int note = 0; note < 128; ++note)
        end (midi, note, samplePos);
}

} // namespace tessarel
