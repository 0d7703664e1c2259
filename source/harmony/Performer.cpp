#include "harmony/Performer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tessarel
{
namespace
{
    constexpr float directChordLevel = 0.8f;
    constexpr float directBassLevel = 0.78f;
    constexpr float cellLevel = 0.8f;
} // namespace

void Performer::beginBlock (NoteSink& midi)
{
    ledger.beginBlock (midi);
}

void Performer::playPerformerNote (NoteSink& midi, Holder holder, int note, float level, float humanize, int samplePos)
{
    ledger.play (midi, holder, note, level, humanize, samplePos);
}

void Performer::releasePerformerNote (NoteSink& midi, Holder holder, int note, int samplePos)
{
    ledger.release (midi, holder, note, samplePos);
}

void Performer::releaseAllPerformerNotes (NoteSink& midi, int samplePos)
{
    ledger.endAll (midi, samplePos);
    for (auto& strip : cellNotes)
        strip.fill (-1);
    steps.forgetArpeggio();
    chordFading = bassFading = false;
}

bool Performer::releaseEverything (NoteSink& midi, int samplePos)
{
    const bool wasHeld = heldStrip >= 0;
    releaseAllPerformerNotes (midi, samplePos);
    heldStrip = -1;
    activeStrip = -1;
    stepsSinceHeld = 0;
    handDown = false;
    return wasHeld;
}

void Performer::takeTonicForSection (const StripContext& context)
{
    if (heldStrip >= 0)
        return;
    heldStrip = 0;
    handDown = false;
    stepsSinceHeld = 0;
    heldVariant = 0;
    heldColour = context.colour;
    const auto chord = colouredChord (context.key, heldStrip, heldColour);
    chordNotes = voiceChord (chord, context.voicing);
    bassRoot = bassRootFor (chord);
    activeStrip = heldStrip;
}

bool Performer::forgetMemory (NoteSink& midi, int samplePos)
{
    if (! heldByMemory())
        return false;
    releaseAllPerformerNotes (midi, samplePos);
    heldStrip = -1;
    activeStrip = -1;
    return true;
}

bool Performer::stopBand (NoteSink& midi, int samplePos)
{
    // The hand that still lies on the strip lets go into silence: its release finds no
    // chord to end.
    releaseAllPerformerNotes (midi, samplePos);
    const bool had = heldStrip >= 0;
    heldStrip = -1;
    activeStrip = -1;
    handDown = false;
    return had;
}

Performer::StripOutcome Performer::triggerStrip (const StripContext& context, int strip, int variant,
                                                 bool pressed, int samplePos)
{
    StripOutcome outcome;
    auto& midi = context.midi;

    if (variant >= 2)
    {
        // A single chord tone from notes mode: independent of the held chord.
        const auto cell = (size_t) std::clamp (variant - 2, 0, numToneCells - 1);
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
        // The band plays on: what sounds now ends at the pattern's next hits, where the new
        // chord takes over. A chord that never got to sound before the next press has
        // nothing to end; the one still sounding keeps its place.
        const bool changeOnTheRun = context.keepBar && context.patternActive && heldStrip >= 0;
        if (changeOnTheRun)
        {
            if (! chordFading)
                fadingChord = chordNotes;
            if (! bassFading)
                fadingBassRoot = bassRoot;
            chordFading = bassFading = true;
        }
        // The last press wins: overlapping strip keys act as one chord at a time.
        else if (heldStrip >= 0)
            releaseAllPerformerNotes (midi, samplePos);

        handDown = true;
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
            // Nothing sounds yet: the step clock starts the pattern in this block (or, with
            // the band playing on, plays the new chord at its next hit).
            outcome.restartClock = ! changeOnTheRun && ! context.keepBar;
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
    if (strip != heldStrip || ! handDown)
        return outcome;

    // Held by memory (or carried by a section that plays on): the chord stays, lit, and
    // keeps sounding until the next chord, a stop, an ending or a panic.
    if (context.hold || context.keepBar)
    {
        handDown = false;
        return outcome;
    }

    releaseAllPerformerNotes (midi, samplePos);
    heldStrip = -1;
    activeStrip = -1;
    handDown = false;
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

    for (int note : before)
        if (! chordNotes.contains (note))
            releasePerformerNote (context.midi, Holder::chord, note, samplePos);

    // A bass-only hold keeps playing the bass alone, and a pattern strikes the chord itself.
    if (context.patternActive || heldVariant != 0)
        return;
    for (int note : chordNotes)
        if (! before.contains (note) || ! isNoteOn (note))
            playPerformerNote (context.midi, Holder::chord, note, directChordLevel, context.humanize, samplePos);
}

void Performer::performStep (NoteSink& midi, const StylePattern& pattern, int n, float humanize, int samplePos)
{
    if (n < 0 || n >= pattern.steps * std::max (pattern.bars, 1))
        return;
    ++stepsSinceHeld;

    // The chord that changed under a playing band ends where the new one first sounds: its
    // chord notes at the next chord-line event, its bass at the next bass-line event.
    const auto isOneOf = [] (char c, const char* set) { return c != 0 && std::strchr (set, c) != nullptr; };
    if (chordFading && isOneOf (pattern.chordLine[n], "Xx."))
    {
        for (int note : fadingChord)
            releasePerformerNote (midi, Holder::chord, note, samplePos);
        chordFading = false;
    }
    if (bassFading && isOneOf (pattern.bassLine[n], "Xxo5."))
    {
        for (int note : { fadingBassRoot, fadingBassRoot + 12, fadingBassRoot + 7 })
            releasePerformerNote (midi, Holder::bass, note, samplePos);
        bassFading = false;
    }
    steps.play (ledger, midi, pattern, n, { chordNotes, bassRoot, heldVariant != 1 }, humanize, samplePos);
}

} // namespace tessarel
