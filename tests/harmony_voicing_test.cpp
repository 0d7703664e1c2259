#include "harmony/Voicing.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tessarel;

namespace
{
std::vector<int> notesOf (const VoicedChord& chord) { return { chord.begin(), chord.end() }; }
std::vector<int> notesOf (const Triad& triad) { return { triad.begin(), triad.end() }; }
const Key cMajor { 0, false };
} // namespace

TEST (HarmonyVoicing, FirstChordOfEachStripInCMajor)
{
    const std::vector<int> expected[] { { 60, 64, 67 }, { 57, 62, 65 }, { 59, 64, 67 }, { 57, 60, 65 },
                                        { 59, 62, 67 }, { 57, 60, 64 }, { 58, 62, 65 }, { 57, 62, 66 } };
    for (int s = 0; s < 8; ++s)
    {
        Triad previous;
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
        Triad previous;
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
        Triad previous;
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
    Triad fromC;
    voiceChord ({ 0, 4, 8 }, 0, fromC);
    EXPECT_EQ (notesOf (fromC), (std::vector<int> { 60, 64, 68 }));

    Triad fromE;
    voiceChord ({ 4, 8, 0 }, 0, fromE);
    EXPECT_EQ (notesOf (fromE), (std::vector<int> { 56, 60, 64 }));
}

TEST (HarmonyVoicing, WideLowNoteCanBeTheBassRoot)
{
    // G major from nothing: [59, 62, 67] is chosen, not root position. Force a root-position
    // G low in the range by leading from a low triad.
    Triad previous;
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
        Triad a, b;
        EXPECT_EQ (voiceChord (stripChordTones (cMajor, 2), voicing, a), voiceChord (stripChordTones (cMajor, 2), 0, b));
    }
}
