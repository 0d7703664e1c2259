#pragma once

#include "harmony/ChordColours.h"
#include "harmony/ChordRecogniser.h"
#include "harmony/Chords.h"
#include "harmony/NoteLedger.h"
#include "harmony/PatternStepPlayer.h"
#include "harmony/StyleTable.h"
#include "harmony/Voicing.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace tessarel
{

// What a strip press needs to know about the instrument at that moment.
struct StripContext
{
    NoteSink& midi;
    bool patternActive = false;
    Key key;
    int voicing = 0;     // truncated "voicing" value
    float humanize = 0;  // raw "humanize" value, 0..1
    ChordColour colour = ChordColour::plain;  // a held colour key, else the latched "colour"
    // "hold": a chord stays in the band's memory when the hand lets go of it.
    bool hold = false;
    // The band plays on through the press: a new chord changes the harmony at the pattern's
    // next hit and the bar runs on, instead of starting the bar again.
    bool keepBar = false;
};

// Holds the strips: turns their presses and releases, colour changes and the pattern's steps
// into humanised note-ons and note-offs. Its note ledger keeps the books of which notes
// sound and who holds each, so everything it starts ends; its step player reads the pattern.
class Performer
{
public:
    using Holder = NoteHolder;

    explicit Performer (juce::Random random = juce::Random()) : ledger (random) {}

    struct StripOutcome
    {
        bool restartClock = false;  // a chord press while a pattern is active
        bool heldReleased = false;  // the held strip was let go: the playhead goes away
    };

    // The band plays a section with no chord in hand: it takes the key's tonic (strip 0),
    // held by memory, so the section has a harmony to play. Nothing sounds here.
    void takeTonicForSection (const StripContext& context);

    // The chord the band keeps in memory (not under a hand) is forgotten: its notes end and
    // the strip goes dark. Returns whether there was one.
    bool forgetMemory (NoteSink& midi, int samplePos);

    // The band stops: every note of the accompaniment ends and the chord is forgotten, even
    // under a hand. Returns whether a chord was in force.
    bool stopBand (NoteSink& midi, int samplePos);

    // A chord is in force: held by a hand or by memory.
    bool hasChord() const noexcept { return heldStrip >= 0; }
    // The chord in force is held by memory only: no hand is on its strip.
    bool heldByMemory() const noexcept { return heldStrip >= 0 && ! handDown; }

    // A press or release of strip s with variant v (0 chord and bass, 1 bass only,
    // 2..7 a single chord tone).
    StripOutcome triggerStrip (const StripContext& context, int strip, int variant, bool pressed, int samplePos);

    // The chord of the held strip changes colour under the player's hand: voices that both
    // colours share keep sounding, the rest end, and without a pattern the new tones sound
    // at once (with one, the next chord hit plays them). Nothing happens with no chord held,
    // or when the colour is the one already sounding.
    void recolourHeldChord (const StripContext& context, int samplePos);

    // What getHeldStrip says while the chord zone's chord is held: no strip, but held and
    // played exactly as one.
    static constexpr int chordZoneHold = numStrips;

    // The hand in the chord zone holds a chord. Held anew (nothing held, or a strip), it is
    // a press: whatever sounded ends, and the chord sounds at once or, with a pattern, from
    // the restarted clock. Changed under the hand, voices both chords share keep sounding,
    // the rest end, and a new bass replaces the old; without a pattern the new tones sound
    // at once, with one the next hits play them. `litStrip` is the strip whose chord it is
    // (the window lights it), or -1.
    StripOutcome holdFingeredChord (const StripContext& context, const FingeredChord& chord, int litStrip, int samplePos);
    // Every key of the chord zone is up: a release, if the zone's chord is still the one held;
    // with hold on (or a section playing) the chord stays, held by memory.
    StripOutcome releaseFingeredChord (const StripContext& context, int samplePos);
    // The chord the zone holds now; no chord when it holds none.
    FingeredChord getFingeredChord() const noexcept { return heldStrip == chordZoneHold ? fingered : FingeredChord {}; }

    // Plays step n of the pattern at the given offset.
    void performStep (NoteSink& midi, const StylePattern& pattern, int n, float humanize, int samplePos);

    // Voices a chord with voice leading from the last one voiced.
    VoicedChord voiceChord (const ColouredChord& chord, int voicing) { return tessarel::voiceChord (chord, voicing, previousVoicing); }

    // Starts a block: a note let go on the sample where it began ends here, at sample 0.
    void beginBlock (NoteSink& midi);

    void playPerformerNote (NoteSink& midi, Holder holder, int note, float level, float humanize, int samplePos);
    void releasePerformerNote (NoteSink& midi, Holder holder, int note, int samplePos);
    void releaseAllPerformerNotes (NoteSink& midi, int samplePos);

    // Panic: every note ends, the held strip and any held cells are let go. Returns whether
    // a strip was held.
    bool releaseEverything (NoteSink& midi, int samplePos);

    // Whether the pattern has played a step since the held strip was pressed.
    bool hasPlayedSinceHeld() const noexcept { return stepsSinceHeld > 0; }

    // Velocity byte for a level with a given humanize amount and random draw r in [0, 1).
    static int humanizedVelocity (float level, float humanize, float r) { return NoteLedger::humanizedVelocity (level, humanize, r); }

    int getHeldStrip() const noexcept { return heldStrip; }
    int getHeldVariant() const noexcept { return heldVariant; }
    int getBassRoot() const noexcept { return bassRoot; }
    // The colour of the chord held now (plain when none is held).
    ChordColour getHeldColour() const noexcept { return heldStrip >= 0 ? heldColour : ChordColour::plain; }
    const VoicedChord& getChordNotes() const noexcept { return chordNotes; }
    const CloseChord& getPreviousVoicing() const noexcept { return previousVoicing; }
    bool isNoteOn (int note) const noexcept { return ledger.isOn (note); }
    int getLastArpNote() const noexcept { return steps.getLastArpNote(); }

    // The strip the editor draws as pressed; -1 when none.
    int getActiveStrip() const noexcept { return activeStrip; }

private:
    // The key each held cell sounds (strip × cell), so that its release ends that key
    // whatever the key, mode or voicing became in between; -1 when not held.
    using CellNotes = std::array<std::array<int, numToneCells>, numStrips>;
    static CellNotes makeNoCells()
    {
        CellNotes cells {};
        for (auto& strip : cells)
            strip.fill (-1);
        return cells;
    }

    // Lets go of the bass line's notes over the held bass.
    void releaseBass (NoteSink& midi, int samplePos);

    NoteLedger ledger;
    PatternStepPlayer steps;
    int heldStrip = -1;
    int heldVariant = 0;
    ChordColour heldColour = ChordColour::plain;
    VoicedChord chordNotes;
    int bassRoot = 36;
    int bassFifth = 7;  // the bass line's "5", above bassRoot
    FingeredChord fingered;
    CellNotes cellNotes = makeNoCells();
    int stepsSinceHeld = 0;
    int activeStrip = -1;
    bool handDown = false;  // a hand holds the strip of the chord in force
    // A chord changed while the band played on: the last chord's notes sound until the
    // pattern's next chord hit (and its bass until the next bass note), then end.
    VoicedChord fadingChord;
    int fadingBassRoot = 36;
    int fadingBassFifth = 7;
    bool chordFading = false, bassFading = false;
    CloseChord previousVoicing;
};

} // namespace tessarel
