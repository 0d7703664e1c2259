#include "harmony/Performer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tessarel
{
namespace
{
    constexpr uint8_t noteOnStatus = 0x90;   // channel 1
    constexpr uint8_t noteOffStatus = 0x80;

    constexpr float directChordLevel = 0.8f;
    constexpr float directBassLevel = 0.78f;
    constexpr float cellLevel = 0.8f;

    bool isDigit (char c) { return c >= '0' && c <= '9'; }
} // namespace

int Performer::humanizedVelocity (float level, float humanize, float r)
{
    // Humanize spreads the velocity uniformly by up to ±18 % around 127 × level.
    const float v = (1.0f - 0.18f * humanize + 0.36f * humanize * r) * (127.0f * level);
    return std::clamp (static_cast<int> (std::round (v)), 1, 127);
}

void Performer::noteOff (NoteSink& midi, int note, int samplePos)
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

void Performer::beginBlock (NoteSink& midi)
{
    ++blockNumber;
    if (! std::exchange (offsWaiting, false))
        return;
    for (int note = 0; note < 128; ++note)
        if (const auto& book = books[(size_t) note]; book.on && book.holders == 0)
            noteOff (midi, note, 0);
}

void Performer::playPerformerNote (NoteSink& midi, Holder holder, int note, float level, float humanize,
                                   int samplePos)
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

    if (holder == Holder::cell)
        book.cells = (uint8_t) std::min (book.cells + 1, 255);
    book.holders |= bit;
}

void Performer::releasePerformerNote (NoteSink& midi, Holder holder, int note, int samplePos)
{
    if (note < 0 || note > 127)
        return;

    auto& book = books[(size_t) note];
    const auto bit = (uint8_t) holder;
    if ((book.holders & bit) == 0)
        return;

    if (holder != Holder::cell || --book.cells == 0)
        book.holders &= (uint8_t) ~bit;
    if (book.holders == 0 && book.on)
        noteOff (midi, note, samplePos);
}

void Performer::releaseAllPerformerNotes (NoteSink& midi, int samplePos)
{
    for (int note = 0; note < 128; ++note)
        endNote (midi, note, samplePos);
    for (auto& strip : cellNotes)
        strip.fill (-1);
    lastArpNote = -1;
}

void Performer::endNote (NoteSink& midi, int note, int samplePos)
{
    if (note < 0 || note > 127)
        return;
    auto& book = books[(size_t) note];
    book.holders = 0;
    book.cells = 0;
    if (book.on)
        noteOff (midi, note, samplePos);
}

bool Performer::releaseEverything (NoteSink& midi, int samplePos)
{
    const bool wasHeld = heldStrip >= 0;
    releaseAllPerformerNotes (midi, samplePos);
    heldStrip = -1;
    activeStrip = -1;
    stepsSinceHeld = 0;
    return wasHeld;
}

Performer::StripOutcome Performer::triggerStrip (const StripContext& context, int strip, int variant,
                                                 bool pressed, int samplePos)
{
    StripOutcome outcome;
    auto& midi = context.midi;

    if (variant >= 2)
    {
        // A single chord tone from notes mode: independent of the held chord.
        const auto cell = (size_t) std::clamp (variant - 2, 0, 5);
        auto& heldNote = cellNotes[(size_t) strip][cell];
        if (heldNote >= 0)
            releasePerformerNote (midi, Holder::cell, std::exchange (heldNote, -1), samplePos);
        if (pressed)
        {
            heldNote = colouredToneCells (context.key, strip, context.colour)[cell];
            playPerformerNote (midi, Holder::cell, heldNote, cellLevel, context.humanize, samplePos);
        }
        activeStrip = pressed ? strip : -1;
        return outcome;
    }

    if (pressed)
    {
        // The last press wins: overlapping strip keys act as one chord at a time.
        if (heldStrip >= 0)
            releaseAllPerformerNotes (midi, samplePos);

        heldStrip = strip;
        stepsSinceHeld = 0;
        heldVariant = variant;
        heldColour = context.colour;
        const auto chord = colouredChord (context.key, strip, context.colour);
        chordNotes = voiceChord (chord, context.voicing);
        bassRoot = bassRootFor (chord);
        activeStrip = strip;

        if (context.patternActive)
        {
            // Nothing sounds yet: the step clock starts the pattern in this block.
            outcome.restartClock = true;
        }
        else
        {
            if (variant == 0)
                for (int note : chordNotes)
                    playPerformerNote (midi, Holder::chord, note, directChordLevel, context.humanize, samplePos);
            playPerformerNote (midi, Holder::bass, bassRoot, directBassLevel, context.humanize, samplePos);
        }
        return outcome;
    }

    // The release of a strip that has since been replaced changes nothing.
    if (strip != heldStrip)
        return outcome;

    releaseAllPerformerNotes (midi, samplePos);
    heldStrip = -1;
    activeStrip = -1;
    outcome.heldReleased = true;
    return outcome;
}

void Performer::recolourHeldChord (const StripContext& context, int samplePos)
{
    if (heldStrip < 0 || context.colour == heldColour)
        return;

    const auto before = chordNotes;
    heldColour = context.colour;
    chordNotes = voiceChord (colouredChord (context.key, heldStrip, heldColour), context.voicing);

    const auto contains = [] (const VoicedChord& chord, int note) { return std::find (chord.begin(), chord.end(), note) != chord.end(); };
    for (int note : before)
        if (! contains (chordNotes, note))
            releasePerformerNote (context.midi, Holder::chord, note, samplePos);

    // A bass-only hold keeps playing the bass alone, and a pattern strikes the chord itself.
    if (context.patternActive || heldVariant != 0)
        return;
    for (int note : chordNotes)
        if (! contains (before, note) || ! isNoteOn (note))
            playPerformerNote (context.midi, Holder::chord, note, directChordLevel, context.humanize, samplePos);
}

void Performer::performStep (NoteSink& midi, const StylePattern& pattern, int n, float humanize, int samplePos)
{
    if (n < 0 || n >= pattern.steps)
        return;
    ++stepsSinceHeld;

    // Every fourth step is accented, in 12-step patterns too (steps 0, 4 and 8).
    const float accent = (n % 4 == 0) ? 1.0f : 0.82f;

    const char c = pattern.chordLine[n];
    if (c == 'X' || c == 'x' || c == '.')
    {
        for (int note : chordNotes)
            releasePerformerNote (midi, Holder::chord, note, samplePos);

        if (c != '.' && heldVariant != 1)
        {
            const float level = accent * (c == 'X' ? 0.86f : 0.62f);
            for (int note : chordNotes)
                playPerformerNote (midi, Holder::chord, note, level, humanize, samplePos);
        }
    }

    const char b = pattern.bassLine[n];
    if (b == 'X' || b == 'x' || b == 'o' || b == '5' || b == '.')
    {
        for (int note : { bassRoot, bassRoot + 12, bassRoot + 7 })
            releasePerformerNote (midi, Holder::bass, note, samplePos);

        switch (b)
        {
            case 'X': playPerformerNote (midi, Holder::bass, bassRoot, accent * 0.82f, humanize, samplePos); break;
            case 'x': playPerformerNote (midi, Holder::bass, bassRoot, accent * 0.6f, humanize, samplePos); break;
            case 'o': playPerformerNote (midi, Holder::bass, bassRoot + 12, accent * 0.82f, humanize, samplePos); break;
            case '5': playPerformerNote (midi, Holder::bass, bassRoot + 7, accent * 0.82f, humanize, samplePos); break;
            default: break;
        }
    }

    const char d = pattern.arpLine[n];
    if (isDigit (d) && ! chordNotes.empty())
    {
        // The arpeggio lets go of its last tone even where a chord hit has struck it again
        // since: the line moves on.
        endNote (midi, lastArpNote, samplePos);

        const int index = std::min (d - '0', chordNotes.size() - 1);
        lastArpNote = chordNotes[index];
        playPerformerNote (midi, Holder::arp, lastArpNote, accent * 0.74f, humanize, samplePos);
    }
}

} // namespace tessarel
