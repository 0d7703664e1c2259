#pragma once

#include "harmony/ChordColours.h"
#include "harmony/Chords.h"
#include "harmony/StyleTable.h"
#include "harmony/Voicing.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace tessarel
{

// Where the performer's notes go: three-byte messages at a sample offset in the block.
// A sink of fixed size can refuse a message (false); the performer then keeps its books
// as if the message had not been written.
class NoteSink
{
public:
    virtual ~NoteSink() = default;
    virtual bool addMessage (uint8_t status, uint8_t data1, uint8_t data2, int samplePos) = 0;
};

// What a strip press needs to know about the instrument at that moment.
struct StripContext
{
    NoteSink& midi;
    bool patternActive = false;
    Key key;
    int voicing = 0;     // truncated "voicing" value
    float humanize = 0;  // raw "humanize" value, 0..1
    ChordColour colour = ChordColour::plain;  // a held colour key, else the latched "colour"
};

// Turns strip presses and pattern steps into humanised note-ons and note-offs, and keeps
// books of exactly which notes sound and who holds each, so that everything it starts ends
// and what it sends is well-formed: one note-on per sounding note, never an off for a note
// that is not on, and no note that ends on the sample where it began.
class Performer
{
public:
    // Who holds a sounding note. The chord, the bass line and the arpeggio of one strip can
    // land on the same key (a bass octave on a chord tone); the note sounds while anyone
    // holds it. Cells of notes mode count, since two cells may offer one key.
    enum class Holder : uint8_t { chord = 1, bass = 2, arp = 4, cell = 8 };

    explicit Performer (juce::Random random = juce::Random()) : humanizeRandom (random) {}

    struct StripOutcome
    {
        bool restartClock = false;  // a chord press while a pattern is active
        bool heldReleased = false;  // the held strip was let go: the playhead goes away
    };

    // A press or release of strip s with variant v (0 chord and bass, 1 bass only,
    // 2..7 a single chord tone).
    StripOutcome triggerStrip (const StripContext& context, int strip, int variant, bool pressed, int samplePos);

    // The chord of the held strip changes colour under the player's hand: voices that both
    // colours share keep sounding, the rest end, and without a pattern the new tones sound
    // at once (with one, the next chord hit plays them). Nothing happens with no chord held,
    // or when the colour is the one already sounding.
    void recolourHeldChord (const StripContext& context, int samplePos);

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
    static int humanizedVelocity (float level, float humanize, float r);

    int getHeldStrip() const noexcept { return heldStrip; }
    int getHeldVariant() const noexcept { return heldVariant; }
    int getBassRoot() const noexcept { return bassRoot; }
    // The colour of the chord held now (plain when none is held).
    ChordColour getHeldColour() const noexcept { return heldStrip >= 0 ? heldColour : ChordColour::plain; }
    const VoicedChord& getChordNotes() const noexcept { return chordNotes; }
    const CloseChord& getPreviousVoicing() const noexcept { return previousVoicing; }
    bool isNoteOn (int note) const noexcept { return note >= 0 && note < 128 && books[(size_t) note].on; }
    int getLastArpNote() const noexcept { return lastArpNote; }

    // The strip the editor draws as pressed; -1 when none.
    int getActiveStrip() const noexcept { return activeStrip; }

private:
    struct NoteBook
    {
        bool on = false;       // a note-on went out and its note-off has not
        uint8_t holders = 0;   // Holder bits, the cell bit standing for cells > 0
        uint8_t cells = 0;     // how many held cells sound this key
        uint32_t struckBlock = 0;
        int struckPos = -1;
    };

    bool struckHere (const NoteBook& book, int samplePos) const noexcept
    {
        return book.struckBlock == blockNumber && book.struckPos == samplePos;
    }
    void noteOff (NoteSink& midi, int note, int samplePos);
    void endNote (NoteSink& midi, int note, int samplePos);

    int heldStrip = -1;
    int heldVariant = 0;
    ChordColour heldColour = ChordColour::plain;
    VoicedChord chordNotes;
    int bassRoot = 36;
    std::array<NoteBook, 128> books {};
    // The key each held cell sounds (strip × cell), so that its release ends that key
    // whatever the key, mode or voicing became in between; -1 when not held.
    std::array<std::array<int, 6>, numStrips> cellNotes = makeNoCells();
    uint32_t blockNumber = 0;
    bool offsWaiting = false;  // a note-off waits for the next block's first sample
    int stepsSinceHeld = 0;

    static std::array<std::array<int, 6>, numStrips> makeNoCells()
    {
        std::array<std::array<int, 6>, numStrips> cells {};
        for (auto& strip : cells)
            strip.fill (-1);
        return cells;
    }
    int lastArpNote = -1;
    int activeStrip = -1;
    CloseChord previousVoicing;
    juce::Random humanizeRandom;
};

} // namespace tessarel
