#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace tessarel
{

// Where the performer's notes go: three-byte messages at a sample offset in the block.
// A sink of fixed size can refuse a message (false); the ledger then keeps its books as if
// the message had not been written.
class NoteSink
{
public:
    virtual ~NoteSink() = default;
    virtual bool addMessage (uint8_t status, uint8_t data1, uint8_t data2, int samplePos) = 0;
};

// Who holds a sounding note. The chord, the bass line and the arpeggio of one strip can land
// on the same key (a bass octave on a chord tone); the note sounds while anyone holds it.
// Cells of notes mode count, since two cells may offer one key.
enum class NoteHolder : uint8_t { chord = 1, bass = 2, arp = 4, cell = 8 };

// The books of every key the performer sounds: whether its note is on and who holds it. All
// the performer's notes start and end here, so that what it sends is well-formed: one
// note-on per sounding note, never an off for a note that is not on, and no note that ends
// on the sample where it began.
class NoteLedger
{
public:
    explicit NoteLedger (juce::Random random) : humanizeRandom (random) {}

    // Velocity byte for a level with a given humanize amount and random draw r in [0, 1).
    static int humanizedVelocity (float level, float humanize, float r);

    // Starts a block: a note let go on the sample where it began ends here, at sample 0.
    void beginBlock (NoteSink& midi);

    // The holder takes the key, striking it with a humanised velocity unless it already
    // sounds from this very sample.
    void play (NoteSink& midi, NoteHolder holder, int note, float level, float humanize, int samplePos);
    // The holder lets go; the note ends when nobody holds it any more.
    void release (NoteSink& midi, NoteHolder holder, int note, int samplePos);
    // The note ends whoever holds it.
    void end (NoteSink& midi, int note, int samplePos);
    void endAll (NoteSink& midi, int samplePos);

    bool isOn (int note) const noexcept { return note >= 0 && note < 128 && books[(size_t) note].on; }

private:
    struct NoteBook
    {
        bool on = false;       // a note-on went out and its note-off has not
        uint8_t holders = 0;   // NoteHolder bits, the cell bit standing for cells > 0
        uint8_t cells = 0;     // how many held cells sound this key
        uint32_t struckBlock = 0;
        int struckPos = -1;
    };

    bool struckHere (const NoteBook& book, int samplePos) const noexcept
    {
        return book.struckBlock == blockNumber && book.struckPos == samplePos;
    }
    void noteOff (NoteSink& midi, int note, int samplePos);

    std::array<NoteBook, 128> books {};
    uint32_t blockNumber = 0;
    bool offsWaiting = false;  // a note-off waits for the next block's first sample
    juce::Random humanizeRandom;
};

} // namespace tessarel
