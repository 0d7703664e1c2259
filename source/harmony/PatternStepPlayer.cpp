/*
 * Plays one step of a style pattern. The chord line releases and may restrike the voiced chord,
 * and the bass line releases root, octave and fifth before striking one of them. A digit on the
 * arpeggio line ends the previous arpeggio tone and plays a chord tone. lastArpNote carries that
 * tone from step to step.
 */
#include "harmony/PatternStepPlayer.h"

#include <algorithm>

namespace tessarel
{
namespace
{
    bool isDigit (char c) { return c >= '0' && c <= '9'; }
} // namespace

void PatternStepPlayer::play (NoteLedger& ledger, NoteSink& midi, const StylePattern& pattern, int n, const StepChord& chord,
                              float humanize, int samplePos)
{
    // Each line spans steps × bars characters, and zero bars counts as one: with 16 steps and 2
    // bars, n runs 0..31.
    if (n < 0 || n >= pattern.steps * std::max (pattern.bars, 1))
        return;

    // Every fourth step is accented, in 12-step patterns too (steps 0, 4 and 8).
    const float accent = (n % 4 == 0) ? 1.0f : 0.82f;
    const auto& notes = chord.notes;

    const char c = pattern.chordLine[n];
    if (c == 'X' || c == 'x' || c == '.')
    {
        for (int note : notes)
            ledger.release (midi, NoteHolder::chord, note, samplePos);

        if (c != '.' && chord.chordHits)
        {
            // An accented X gives 1.0 × 0.86 = 0.86, and an unaccented x gives 0.82 × 0.62 ≈ 0.51.
            const float level = accent * (c == 'X' ? 0.86f : 0.62f);
            for (int note : notes)
                ledger.play (midi, NoteHolder::chord, note, level, humanize, samplePos);
        }
    }

    const int root = chord.bassRoot;
    const char b = pattern.bassLine[n];
    if (b == 'X' || b == 'x' || b == 'o' || b == '5' || b == '.')
    {
        const int fifth = root + chord.bassFifth;
        // Releasing all three bass tones ends whichever one the previous bass step struck.
        for (int note : { root, root + 12, fifth })
            ledger.release (midi, NoteHolder::bass, note, samplePos);

        switch (b)
        {
            case 'X': ledger.play (midi, NoteHolder::bass, root, accent * 0.82f, humanize, samplePos); break;
            case 'x': ledger.play (midi, NoteHolder::bass, root, accent * 0.6f, humanize, samplePos); break;
            case 'o': ledger.play (midi, NoteHolder::bass, root + 12, accent * 0.82f, humanize, samplePos); break;
            case '5': ledger.play (midi, NoteHolder::bass, fifth, accent * 0.82f, humanize, samplePos); break;
            default: break;
        }
    }

    const char d = pattern.arpLine[n];
    if (isDigit (d) && ! notes.empty())
    {
        // The arpeggio lets go of its last tone even where a chord hit has struck it again
        // since: the line moves on.
        ledger.end (midi, lastArpNote, samplePos);

        // The digit 5 over a three-note chord picks notes[2], the top tone.
        lastArpNote = notes[std::min (d - '0', notes.size() - 1)];
        ledger.play (midi, NoteHolder::arp, lastArpNote, accent * 0.74f, humanize, samplePos);
    }
}

} // namespace tessarel
