#pragma once

#include "harmony/NoteLedger.h"
#include "harmony/StyleTable.h"
#include "harmony/Voicing.h"

namespace tessarel
{

// What a pattern step plays over: the held chord as voiced, its bass note, and whether the
// chord line's hits sound (a bass-only hold plays the bass line alone). The bass line's "5"
// lies bassFifth above the bass: the fifth over a root, and over a slash bass the chord's
// own fifth (or root) above it, so C/E walks E to G, never to the B a fifth above E.
struct StepChord
{
    const VoicedChord& notes;
    int bassRoot = 36;
    bool chordHits = true;
    int bassFifth = 7;
};

// Reads one step of a pattern's three lines and plays it through the ledger. The chord line:
// X strong hit, x soft hit, . release. The bass line: X root, x soft root, o octave, 5 fifth,
// . release. The arpeggio line: a digit picks that tone of the voiced chord (the top one
// where the chord has fewer). Every fourth step is accented.
class PatternStepPlayer
{
public:
    void play (NoteLedger& ledger, NoteSink& midi, const StylePattern& pattern, int n, const StepChord& chord, float humanize,
               int samplePos);

    // The ledger has ended every note: the arpeggio has no tone to move on from.
    void forgetArpeggio() noexcept { lastArpNote = -1; }
    int getLastArpNote() const noexcept { return lastArpNote; }

private:
    int lastArpNote = -1;
};

} // namespace tessarel
