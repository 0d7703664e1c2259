#include "harmony/Voicing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace tessarel;

namespace
{
std::vector<int> notesOf (const VoicedChord& chord) { return { chord.begin(), chord.end() }; }
std::vector<int> notesOf (const CloseChord& triad) { return { triad.begin(), triad.end() }; }
const Key cMajor { 0, false };

VoicedChord ascending (const VoicedChord& chord)
{
    std::vector<int> notes = notesOf (chord);
    std::sort (notes.begin(), notes.end());
    VoicedChord sorted;
    for (int n : notes) sorted.push (n);
    return sorted;
}
} // namespace

TEST (HarmonyVoicing, FirstChordOfEachStripInCMajor)
{
    const std::vector<int> expected[] { { 60, 64, 67 }, { 57, 62, 65 }, { 59, 64, 67 }, { 57, 60, 65 },
                                        { 59, 62, 67 }, { 57, 60, 64 }, { 58, 62, 65 }, { 57, 62, 66 } };
    for (int s = 0; s < 8; ++s)
    {
        CloseChord previous;
        voiceChord (stripChordTones (cMajor, s), 0, previous);
        EXPECT_EQ (notesOf (previous), expected[s]) << "strip " << s;
    }
}

struct ProgressionRow
{
    int strip;
    std::vector<int> smooth, open, wide;
    int bass;
};

TEST (HarmonyVoicing, VoiceLeadingThroughAProgressionInEveryLayout)
{
    const ProgressionRow rows[] {
        { 0, { 60, 64, 67, 72 }, { 60, 67, 76, 72 }, { 48, 60, 64, 67, 72 }, 36 },
        { 3, { 60, 65, 69, 72 }, { 60, 69, 77, 72 }, { 48, 60, 65, 69, 72 }, 41 },
        { 4, { 59, 62, 67, 71 }, { 59, 67, 74, 71 }, { 47, 59, 62, 67, 71 }, 43 },
        { 5, { 60, 64, 69, 72 }, { 60, 69, 76, 72 }, { 48, 60, 64, 69, 72 }, 45 },
        { 0, { 60, 64, 67, 72 }, { 60, 67, 76, 72 }, { 48, 60, 64, 67, 72 }, 36 },
    };

    // The triad chosen does not depend on the layout, so each layout walks the same path.
    for (int voicing : { 0, 1, 2 })
    {
        CloseChord previous;
        for (const auto& row : rows)
        {
            const auto tones = stripChordTones (cMajor, row.strip);
            const auto& expected = voicing == 0 ? row.smooth : voicing == 1 ? row.open : row.wide;
            EXPECT_EQ (notesOf (voiceChord (tones, voicing, previous)), expected) << "strip " << row.strip << " voicing " << voicing;
            EXPECT_EQ (bassRootFor (tones), row.bass);
        }
    }
}

TEST (HarmonyVoicing, RepeatedPressKeepsTheTriad)
{
    for (int s = 0; s < 8; ++s)
    {
        CloseChord previous;
        const auto first = voiceChord (stripChordTones (cMajor, s), 0, previous);
        const auto triad = previous;
        const auto second = voiceChord (stripChordTones (cMajor, s), 0, previous);
        EXPECT_EQ (first, second);
        EXPECT_EQ (triad, previous);
    }
}

TEST (HarmonyVoicing, TiesKeepTheEarlierCandidate)
{
    // No chord of the strips ties exactly, but an augmented triad does: from nothing, the
    // close triads on the first and the third tone of C E G♯ both cost 2.7, and the lower
    // inversion in search order wins. Naming the same notes from E first flips the winner.
    CloseChord fromC;
    voiceChord (ChordTones { 0, 4, 8 }, 0, fromC);
    EXPECT_EQ (notesOf (fromC), (std::vector<int> { 60, 64, 68 }));

    CloseChord fromE;
    voiceChord (ChordTones { 4, 8, 0 }, 0, fromE);
    EXPECT_EQ (notesOf (fromE), (std::vector<int> { 56, 60, 64 }));
}

TEST (HarmonyVoicing, WideLowNoteCanBeTheBassRoot)
{
    // G major from nothing: [59, 62, 67] is chosen, not root position. Force a root-position
    // G low in the range by leading from a low triad.
    CloseChord previous;
    for (int n : { 55, 59, 62 }) previous.push (n);
    const auto tones = stripChordTones (cMajor, 4);
    const auto wide = voiceChord (tones, 2, previous);
    EXPECT_EQ (notesOf (wide), (std::vector<int> { 43, 55, 59, 62, 67 }));
    EXPECT_EQ (wide[0], bassRootFor (tones));
}

TEST (HarmonyVoicing, UnknownLayoutIsSmooth)
{
    for (int voicing : { -1, 3, 99 })
    {
        CloseChord a, b;
        EXPECT_EQ (voiceChord (stripChordTones (cMajor, 2), voicing, a), voiceChord (stripChordTones (cMajor, 2), 0, b));
    }
}

//==============================================================================
// Four-note chords.

TEST (HarmonyVoicing, FourNoteLayoutsSpreadTheCloseChord)
{
    // From nothing, Cmaj7 sits as B C E G round D4; each layout shapes that close chord.
    const auto chord = colouredChord (cMajor, 0, ChordColour::seventh);
    const std::vector<int> expected[] { { 59, 60, 64, 67 }, { 59, 64, 67, 72 }, { 47, 59, 60, 64, 67 } };
    for (int voicing : { 0, 1, 2 })
    {
        CloseChord previous;
        EXPECT_EQ (notesOf (voiceChord (chord, voicing, previous)), expected[voicing]) << "voicing " << voicing;
        EXPECT_EQ (notesOf (previous), expected[0]);
    }
}

namespace
{
struct Step
{
    int strip;
    ChordColour colour;
};

struct ProgressionBound
{
    Key key;
    std::vector<Step> steps;
    int smooth, open, wide;  // most semitones the upper voices may move, in total, per change
};
} // namespace

TEST (HarmonyVoicing, FourNoteProgressionsMoveLittleInEveryLayout)
{
    using C = ChordColour;
    // Four-note chord to four-note chord, every layout keeps the upper voices within six
    // semitones. Where a triad follows a four-note chord, its doubled root on top takes the
    // place of the added tone and may move further (Wide doubles the root twice).
    const ProgressionBound rows[] {
        { cMajor, { { 1, C::seventh }, { 4, C::seventh }, { 0, C::seventh } }, 6, 6, 6 },
        { cMajor, { { 5, C::seventh }, { 1, C::seventh }, { 7, C::seventh }, { 4, C::sus4 }, { 4, C::seventh } }, 6, 6, 6 },
        { cMajor, { { 0, C::add9 }, { 5, C::add9 }, { 3, C::add9 }, { 4, C::sus2 } }, 6, 6, 7 },
        { { 0, true }, { { 1, C::seventh }, { 7, C::seventh }, { 0, C::seventh } }, 6, 6, 6 },
        { cMajor, { { 0, C::plain }, { 3, C::sixth }, { 4, C::seventh }, { 0, C::plain } }, 6, 6, 11 },
        { { 9, true }, { { 0, C::sixth }, { 3, C::seventh }, { 1, C::sixth }, { 7, C::seventh }, { 0, C::plain } }, 9, 9, 10 },
    };

    for (const auto& row : rows)
        for (int voicing : { 0, 1, 2 })
        {
            const int bound = voicing == 0 ? row.smooth : voicing == 1 ? row.open : row.wide;
            CloseChord previous;
            VoicedChord last;
            for (size_t i = 0; i < row.steps.size(); ++i)
            {
                const auto chord = colouredChord (row.key, row.steps[i].strip, row.steps[i].colour);
                auto voiced = voiceChord (chord, voicing, previous);

                // Every tone of the chord sounds, the close chord stays within an octave
                // from E3 to E4 at the bottom, and the upper voices keep their number.
                for (int tone : chord)
                    EXPECT_TRUE (std::any_of (voiced.begin(), voiced.end(), [&] (int n) { return n % 12 == tone; }));
                EXPECT_LT (previous[previous.size() - 1] - previous[0], 12);
                EXPECT_GE (previous[0], 52);
                EXPECT_LE (previous[0], 64);
                voiced = ascending (voiced);
                if (i > 0)
                {
                    EXPECT_EQ (voiced.size(), last.size());
                    EXPECT_LE (voiceMovement (last, voiced), bound) << "key " << row.key.tonic << " step " << i << " voicing " << voicing;
                }
                last = voiced;
            }
        }
}

TEST (HarmonyVoicing, IiVIWithSeventhsWalksByStep)
{
    // Dm7 → G7 → Cmaj7 in Smooth: the sevenths fall by a step into the next chord's third.
    CloseChord previous;
    const std::vector<int> expected[] { { 57, 60, 62, 65 }, { 55, 59, 62, 65 }, { 55, 59, 60, 64 } };
    const int strips[] { 1, 4, 0 };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (notesOf (voiceChord (colouredChord (cMajor, strips[i], ChordColour::seventh), 0, previous)), expected[i]) << i;
}

TEST (HarmonyVoicing, MovementLeavesOutTheVoiceThatComesOrGoes)
{
    CloseChord triad, seventh;
    for (int n : { 60, 64, 67 }) triad.push (n);
    for (int n : { 60, 64, 67, 71 }) seventh.push (n);
    EXPECT_EQ (voiceMovement (triad, seventh), 0);
    EXPECT_EQ (voiceMovement (seventh, triad), 0);
    CloseChord g7;
    for (int n : { 59, 62, 65, 67 }) g7.push (n);
    EXPECT_EQ (voiceMovement (triad, g7), 1 + 1 + 0);  // C→B, E→F, G stays, D comes
}

//==============================================================================
// Chords of five and six tones.

namespace
{
ColouredChord chordOf (std::initializer_list<int> pitchClasses)
{
    ColouredChord chord;
    for (int pc : pitchClasses)
        chord.push (pc);
    return chord;
}
} // namespace

TEST (HarmonyVoicing, FiveAndSixToneChordsVoiceEveryToneOnce)
{
    // Cmaj9 (C E G B D) and C11 (C E G B♭ D F), from nothing and after a triad and a seventh:
    // the close chord holds every tone once within an octave, Smooth and Open sound each
    // tone once, and Wide adds the bottom an octave down.
    const ColouredChord chords[] { chordOf ({ 0, 4, 7, 11, 2 }), chordOf ({ 0, 4, 7, 10, 2, 5 }) };
    const ColouredChord before[] { {}, colouredChord (cMajor, 4, ChordColour::plain), colouredChord (cMajor, 1, ChordColour::seventh) };
    for (const auto& chord : chords)
        for (const auto& first : before)
            for (int voicing : { 0, 1, 2 })
            {
                CloseChord previous;
                if (! first.empty())
                    voiceChord (first, voicing, previous);
                const auto voiced = voiceChord (chord, voicing, previous);
                const int n = chord.size();

                ASSERT_EQ (previous.size(), n);
                std::vector<int> classes;
                for (int note : previous)
                    classes.push_back (note % 12);
                std::sort (classes.begin(), classes.end());
                std::vector<int> tones (chord.begin(), chord.end());
                std::sort (tones.begin(), tones.end());
                EXPECT_EQ (classes, tones);
                EXPECT_TRUE (std::is_sorted (previous.begin(), previous.end()));
                EXPECT_LT (previous[n - 1] - previous[0], 12);
                EXPECT_GE (previous[0], 52);
                EXPECT_LE (previous[0], 64);

                EXPECT_EQ (voiced.size(), voicing == 2 ? n + 1 : n) << "voicing " << voicing;
                for (int note : previous)
                    EXPECT_TRUE (voiced.contains (note) || voiced.contains (note + 12)) << note;
                if (voicing == 2)
                {
                    EXPECT_EQ (voiced[0], previous[0] - 12);
                }
            }
}
