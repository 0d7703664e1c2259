#include "harmony/Performer.h"

#include <algorithm>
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
    if (n < 0 || n >= pattern.steps)
        return;
    ++stepsSinceHeld;
    steps.play (ledger, midi, pattern, n, { chordNotes, bassRoot, heldVariant != 1 }, humanize, samplePos);
}

} // namespace tessarel
