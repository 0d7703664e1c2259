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
            {
                fadingBassRoot = bassRoot;
                fadingBassFifth = bassFifth;
            }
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
        bassFifth = 7;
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

void Performer::releaseBass (NoteSink& midi, int samplePos)
{
    for (int note : { bassRoot, bassRoot + 12, bassRoot + bassFifth })
        releasePerformerNote (midi, Holder::bass, note, samplePos);
}

namespace
{
    // The bass line's "5" over a chord's bass: the chord's fifth above it, or its root where
    // the bass is the fifth itself (C/G walks G to C), or a plain fifth where neither fits.
    int bassFifthOf (const FingeredChord& chord)
    {
        const auto& shape = chordShapeInfo (chord.shape);
        int fifth = chord.root;
        for (int i = 0; i < shape.count; ++i)
            if (shape.tones[(size_t) i].letters == 4 && chord.tones.contains ((chord.root + shape.tones[(size_t) i].semitones) % 12))
                fifth = (chord.root + shape.tones[(size_t) i].semitones) % 12;
        if (fifth == chord.bass)
            fifth = chord.root;
        const int above = (fifth - chord.bass + 12) % 12;
        return above == 0 ? 7 : above;
    }
} // namespace

Performer::StripOutcome Performer::holdFingeredChord (const StripContext& context, const FingeredChord& chord, int litStrip,
                                                      int samplePos)
{
    StripOutcome outcome;
    if (! chord.isChord())
        return outcome;
    auto& midi = context.midi;
    const bool change = heldStrip == chordZoneHold;
    if (change && chord == fingered)
        return outcome;

    const auto before = chordNotes;
    if (! change && heldStrip >= 0)
        releaseAllPerformerNotes (midi, samplePos);

    const int newBass = chord.bass + 36;
    const int newFifth = bassFifthOf (chord);
    if (change && (newBass != bassRoot || newFifth != bassFifth))
        releaseBass (midi, samplePos);

    ColouredChord tones = chord.tones;
    chordNotes = voiceChord (tones, context.voicing);
    fingered = chord;
    heldStrip = chordZoneHold;
    handDown = true;
    heldVariant = 0;
    heldColour = ChordColour::plain;
    bassRoot = newBass;
    bassFifth = newFifth;
    activeStrip = litStrip;

    if (! change)
    {
        stepsSinceHeld = 0;
        if (context.patternActive)
        {
            outcome.restartClock = true;
            return outcome;
        }
        for (int note : chordNotes)
            playPerformerNote (midi, Holder::chord, note, directChordLevel, context.humanize, samplePos);
        playPerformerNote (midi, Holder::bass, bassRoot, directBassLevel, context.humanize, samplePos);
        return outcome;
    }

    for (int note : before)
        if (! chordNotes.contains (note))
            releasePerformerNote (midi, Holder::chord, note, samplePos);
    if (context.patternActive)
        return outcome;
    for (int note : chordNotes)
        if (! before.contains (note) || ! isNoteOn (note))
            playPerformerNote (midi, Holder::chord, note, directChordLevel, context.humanize, samplePos);
    if (! isNoteOn (bassRoot))
        playPerformerNote (midi, Holder::bass, bassRoot, directBassLevel, context.humanize, samplePos);
    return outcome;
}

Performer::StripOutcome Performer::releaseFingeredChord (const StripContext& context, int samplePos)
{
    StripOutcome outcome;
    if (heldStrip != chordZoneHold)
        return outcome;
    handDown = false;
    // Held by memory (or carried by a section that plays on), as a strip's chord is.
    if (context.hold || context.keepBar)
        return outcome;
    releaseAllPerformerNotes (context.midi, samplePos);
    heldStrip = -1;
    activeStrip = -1;
    outcome.heldReleased = true;
    return outcome;
}

void Performer::recolourHeldChord (const StripContext& context, int samplePos)
{
    // The zone's chord is the hand's own: colour keys colour the strips' chords only.
    if (heldStrip < 0 || heldStrip == chordZoneHold || context.colour == heldColour)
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
        for (int note : { fadingBassRoot, fadingBassRoot + 12, fadingBassRoot + fadingBassFifth })
            releasePerformerNote (midi, Holder::bass, note, samplePos);
        bassFading = false;
    }
    steps.play (ledger, midi, pattern, n, { chordNotes, bassRoot, heldVariant != 1, bassFifth }, humanize, samplePos);
}

} // namespace tessarel
