#include "harmony/Performer.h"

#include <algorithm>
#include <cmath>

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
    // A note-off that found no room leaves the note marked: it still sounds, and the next
    // release tries again.
    if (midi.addMessage (noteOffStatus, (uint8_t) note, 0, samplePos))
        performerNoteOn[(size_t) note] = false;
}

void Performer::playPerformerNote (NoteSink& midi, int note, float level, float humanize, int samplePos)
{
    if (note < 0 || note > 127)
        return;

    const int velocity = humanizedVelocity (level, humanize, humanizeRandom.nextFloat());

    if (performerNoteOn[(size_t) note])
        noteOff (midi, note, samplePos);  // retrigger: the old note ends where the new one starts

    if (midi.addMessage (noteOnStatus, (uint8_t) note, (uint8_t) velocity, samplePos))
        performerNoteOn[(size_t) note] = true;
}

void Performer::releasePerformerNote (NoteSink& midi, int note, int samplePos)
{
    if (note >= 0 && note < 128 && performerNoteOn[(size_t) note])
        noteOff (midi, note, samplePos);
}

void Performer::releaseAllPerformerNotes (NoteSink& midi, int samplePos)
{
    for (int note = 0; note < 128; ++note)
        if (performerNoteOn[(size_t) note])
            noteOff (midi, note, samplePos);
    lastArpNote = -1;
}

Performer::StripOutcome Performer::triggerStrip (const StripContext& context, int strip, int variant,
                                                 bool pressed, int samplePos)
{
    StripOutcome outcome;
    auto& midi = context.midi;

    if (variant >= 2)
    {
        // A single chord tone from notes mode: independent of the held chord.
        const int note = colouredToneCells (context.key, strip, context.colour)[(size_t) std::clamp (variant - 2, 0, 5)];
        if (pressed)
            playPerformerNote (midi, note, cellLevel, context.humanize, samplePos);
        else
            releasePerformerNote (midi, note, samplePos);
        activeStrip = pressed ? strip : -1;
        return outcome;
    }

    if (pressed)
    {
        // The last press wins: overlapping strip keys act as one chord at a time.
        if (heldStrip >= 0)
            releaseAllPerformerNotes (midi, samplePos);

        heldStrip = strip;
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
                    playPerformerNote (midi, note, directChordLevel, context.humanize, samplePos);
            playPerformerNote (midi, bassRoot, directBassLevel, context.humanize, samplePos);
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
        if (! contains (chordNotes, note) && note != bassRoot)
            releasePerformerNote (context.midi, note, samplePos);

    // A bass-only hold keeps playing the bass alone, and a pattern strikes the chord itself.
    if (context.patternActive || heldVariant != 0)
        return;
    for (int note : chordNotes)
        if (! contains (before, note) || ! isNoteOn (note))
            playPerformerNote (context.midi, note, directChordLevel, context.humanize, samplePos);
}

void Performer::performStep (NoteSink& midi, const StylePattern& pattern, int n, float humanize, int samplePos)
{
    if (n < 0 || n >= pattern.steps)
        return;

    // Every fourth step is accented, in 12-step patterns too (steps 0, 4 and 8).
    const float accent = (n % 4 == 0) ? 1.0f : 0.82f;

    const char c = pattern.chordLine[n];
    if (c == 'X' || c == 'x' || c == '.')
    {
        for (int note : chordNotes)
            releasePerformerNote (midi, note, samplePos);

        if (c != '.' && heldVariant != 1)
        {
            const float level = accent * (c == 'X' ? 0.86f : 0.62f);
            for (int note : chordNotes)
                playPerformerNote (midi, note, level, humanize, samplePos);
        }
    }

    const char b = pattern.bassLine[n];
    if (b == 'X' || b == 'x' || b == 'o' || b == '5' || b == '.')
    {
        for (int note : { bassRoot, bassRoot + 12, bassRoot + 7 })
            releasePerformerNote (midi, note, samplePos);

        switch (b)
        {
            case 'X': playPerformerNote (midi, bassRoot, accent * 0.82f, humanize, samplePos); break;
            case 'x': playPerformerNote (midi, bassRoot, accent * 0.6f, humanize, samplePos); break;
            case 'o': playPerformerNote (midi, bassRoot + 12, accent * 0.82f, humanize, samplePos); break;
            case '5': playPerformerNote (midi, bassRoot + 7, accent * 0.82f, humanize, samplePos); break;
            default: break;
        }
    }

    const char d = pattern.arpLine[n];
    if (isDigit (d) && ! chordNotes.empty())
    {
        if (lastArpNote >= 0 && lastArpNote < 128 && performerNoteOn[(size_t) lastArpNote])
            noteOff (midi, lastArpNote, samplePos);

        const int index = std::min (d - '0', chordNotes.size() - 1);
        lastArpNote = chordNotes[index];
        playPerformerNote (midi, lastArpNote, accent * 0.74f, humanize, samplePos);
    }
}

} // namespace tessarel
