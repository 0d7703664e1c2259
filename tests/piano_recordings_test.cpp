// The recordings compiled into the instrument, decoded as the loader decodes them: how long
// each one lasts in its register, where its attack begins, that it fades out to nothing, and
// that every note gets clearly louder from one velocity layer to the next.

#include "RealPianoSuite.h"
#include "sound/PianoLoader.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

constexpr double rate = 48000.0;

// The whole piano decoded once for every test in this file.
class PianoRecordings : public tessarel::testing::RealPianoSuite<PianoRecordings>
{
protected:
    static const orevan::SampleSet& layer (int index)
    {
        const auto* set = library->findSet (tessarel::pianoSetNames[index]);
        EXPECT_NE (set, nullptr) << tessarel::pianoSetNames[index];
        static const orevan::SampleSet empty;
        return set != nullptr ? *set : empty;
    }

    // Frames of the recording itself, without the four silent frames the loader appends.
    static int lengthOf (const orevan::NoteSample& s) { return s.getNumFrames() - 4; }

};

// RMS in dB of both channels over the first second from where playback starts.
double firstSecondDb (const orevan::NoteSample& s)
{
    const int start = (int) s.startOffset;
    const int end = std::min (start + (int) rate, s.getNumFrames());
    double sum = 0.0;
    for (int c = 0; c < s.getNumChannels(); ++c)
        for (int i = start; i < end; ++i)
            sum += (double) s.getSample (c, i) * s.getSample (c, i);
    return 10.0 * std::log10 (sum / ((end - start) * s.getNumChannels()) + 1e-30);
}

struct Register
{
    const char* name;
    int lowest, highest;  // MIDI roots
    double shortest, longest;  // seconds, for every root of the register
};

TEST_F (PianoRecordings, EachRegisterRingsForItsOwnLength)
{
    // The low and middle registers are cut at 10 and 8 s. Above C5 a few soft takes die
    // away before 6 s and keep their own end; from C7 up the cut falls in a line from
    // 5.1 s to 2.8 s, and the top takes are mostly shorter still.
    const Register registers[] {
        { "A0-A2", 21, 45, 10.0, 10.0 },
        { "C3-A4", 48, 69, 8.0, 8.0 },
        { "C5-A6", 72, 93, 5.45, 6.0 },
        { "C7-C8", 96, 108, 2.8, 5.1 },
    };
    int checked = 0;
    for (int l = 0; l < 4; ++l)
        for (const auto& s : layer (l).samples)
            for (const auto& r : registers)
            {
                if (s.rootNote < r.lowest || s.rootNote > r.highest)
                    continue;
                SCOPED_TRACE (juce::String (r.name) + " root " + juce::String (s.rootNote) + " layer " + juce::String (l));
                EXPECT_EQ (s.sampleRate, rate);
                EXPECT_EQ (s.getNumChannels(), 2);
                EXPECT_GE (lengthOf (s), (int) std::lround (r.shortest * rate));
                EXPECT_LE (lengthOf (s), (int) std::lround (r.longest * rate));
                if (r.lowest >= 96)
                {
                    const double line = 5.1 + (s.rootNote - 96) * (2.8 - 5.1) / 12.0;
                    EXPECT_LE (lengthOf (s), (int) std::lround (line * rate));
                }
                ++checked;
            }
    EXPECT_EQ (checked, 120);
}

TEST_F (PianoRecordings, AttacksFollowAFewMillisecondsOfLeadInAndEveryTakeFadesToNothing)
{
    double earliest = 1e9, latest = 0.0;
    for (int l = 0; l < 4; ++l)
        for (const auto& s : layer (l).samples)
        {
            SCOPED_TRACE ("root " + juce::String (s.rootNote) + " layer " + juce::String (l));
            earliest = std::min (earliest, s.startOffset);
            latest = std::max (latest, s.startOffset);

            // The hammer is heard at once: 2 % of the opening peak within 35 ms.
            EXPECT_LT (s.startOffset, 0.035 * rate);

            // The last 10 ms of the take are at least 40 dB below its loudest moment.
            float peak = 0.0f, tail = 0.0f;
            const int n = lengthOf (s);
            for (int c = 0; c < 2; ++c)
            {
                peak = std::max (peak, s.getMagnitude (c, 0, n));
                tail = std::max (tail, s.getMagnitude (c, n - (int) (0.01 * rate), (int) (0.01 * rate)));
            }
            EXPECT_LT (tail, peak * 0.01f);
        }
    // The takes keep their own lead-in: some start at once, others a few hundred frames on.
    EXPECT_LT (earliest, 0.002 * rate);
    EXPECT_GT (latest, 0.02 * rate);
}

TEST_F (PianoRecordings, EveryNoteGetsLouderByAtLeastTwoDecibelsFromLayerToLayer)
{
    for (int l = 1; l < 4; ++l)
    {
        const auto& softer = layer (l - 1).samples;
        const auto& louder = layer (l).samples;
        ASSERT_EQ (softer.size(), 30u);
        ASSERT_EQ (louder.size(), 30u);
        for (size_t k = 0; k < 30; ++k)
        {
            ASSERT_EQ (softer[k].rootNote, louder[k].rootNote);
            EXPECT_GT (firstSecondDb (louder[k]), firstSecondDb (softer[k]) + 2.0)
                << "root " << louder[k].rootNote << ", layer " << l;
        }
    }
}

} // namespace
