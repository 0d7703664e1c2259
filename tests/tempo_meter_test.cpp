// The own clock's tempo setting and the patterns' meters: when steps fall, and how a take
// writes the tempo and the bar it was played in.

#include "ProcessorHarness.h"
#include "harmony/StyleTable.h"
#include "host/OfflinePlayHead.h"
#include "instrument/HostTransport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

using namespace tessarel;
using namespace tessarel::testing;

namespace
{
// Praise (Gospel) hits a chord on each of its 16 steps; Waltz (Classical) is in 3/4.
constexpr int gospel = 2, praise = 3, classical = 5, waltz = 3;

// Humanize is set to 0 before the style and pattern, so the onsets compared below can land exactly
// on the sample positions the tests work out.
void choosePattern (ProcessorHarness& h, int style, int pattern)
{
    h.set ("humanize", 0);
    h.set ("style", (float) style);
    h.set ("pattern", (float) pattern);
}

// Every sample at which some note starts, before `end`.
std::vector<int64_t> onsets (const ProcessorHarness& h, int64_t end)
{
    // A set, because a chord starts several notes on the same sample and only the distinct times
    // count; it also sorts them, so the vector returned is in ascending order.
    std::set<int64_t> times;
    for (const auto& e : h.noteOns())
        if (e.sample < end)
            times.insert (e.sample);
    return { times.begin(), times.end() };
}

// Holds the last tempo and time signature found across every track, or zeros when the file has
// none, plus every note-on tick in track order.
struct ParsedTake
{
    double secondsPerQuarter = 0.0;
    int numerator = 0, denominator = 0;
    std::vector<int> noteOnTicks;
};

ParsedTake parse (const juce::MidiFile& file)
{
    ParsedTake parsed;
    for (int t = 0; t < file.getNumTracks(); ++t)
        for (const auto* holder : *file.getTrack (t))
        {
            const auto& m = holder->message;
            if (m.isTempoMetaEvent())
                parsed.secondsPerQuarter = m.getTempoSecondsPerQuarterNote();
            else if (m.isTimeSignatureMetaEvent())
                m.getTimeSignatureInfo (parsed.numerator, parsed.denominator);
            else if (m.isNoteOn())
                parsed.noteOnTicks.push_back ((int) m.getTimeStamp());
        }
    return parsed;
}
} // namespace

TEST (OwnTempo, TheTempoParameterRunsFrom40To240AndStartsAt120)
{
    const auto& info = parameterInfo (Param::tempo);
    EXPECT_EQ (info.kind, ParameterInfo::Kind::continuous);
    EXPECT_FLOAT_EQ (info.minimum, 40.0f);
    EXPECT_FLOAT_EQ (info.maximum, 240.0f);
    EXPECT_FLOAT_EQ (info.defaultValue, 120.0f);
    EXPECT_FLOAT_EQ (info.before, 120.0f) << "a project saved before the tempo existed plays at 120";

    ProcessorHarness h;
    auto* parameter = h.processor.apvts.getParameter (ParamIDs::tempo);
    ASSERT_NE (parameter, nullptr);
    EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (0.0f), 40.0f);
    EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (1.0f), 240.0f);
    EXPECT_FLOAT_EQ (h.get (ParamIDs::tempo), 120.0f);
}

TEST (OwnTempo, StepsOfTheOwnClockFollowTheTempoSetting)
{
    for (const float bpm : { 60.0f, 90.0f, 200.0f })
    {
        SCOPED_TRACE (bpm);
        ProcessorHarness h;
        choosePattern (h, gospel, praise);
        h.set ("tempo", bpm);
        // A sixteenth note: a quarter of 60 / bpm seconds.
        const double step = 48000.0 * 60.0 / bpm / 4.0;
        std::vector<int64_t> expected;
        for (int k = 0; k < 8; ++k)
            expected.push_back ((int64_t) std::llround (k * step));
        // One sample short of eight steps, so steps 0 to 7 fall inside what is played and the
        // eighth does not.
        h.play ((int64_t) (8 * step) - 1, 512, { { 0, noteOn (48, 100) } });
        EXPECT_EQ (onsets (h, (int64_t) (8 * step)), expected);
    }
}

TEST (OwnTempo, APlayingHostsTempoRules)
{
    ProcessorHarness h;
    choosePattern (h, gospel, praise);
    h.set ("tempo", 60.0f);
    // The host's 100 bpm outranks the 60 set above, so its steps come every 7200 samples rather
    // than every 12000.
    FixedTempoTransport host (100.0);
    h.setPlayHead (&host);
    h.play (7200 * 4 - 1, 512, { { 0, noteOn (48, 100) } });
    // 100 bpm: a sixteenth is 7200 samples.
    const std::vector<int64_t> expected { 0, 7200, 14400, 21600 };
    EXPECT_EQ (onsets (h, 7200 * 4), expected);
}

TEST (OwnTempo, TheClockTakesTheSettingOnlyWithoutAPlayingHost)
{
    // Only the `playing` copy has a running transport with a ppq. The stopped one falls back to
    // the setting.
    HostTransport stopped;
    stopped.bpm = 100.0;
    HostTransport playing = stopped;
    playing.playing = playing.hasPpq = true;

    struct Case { HostTransport transport; float setting; double expected; };
    // The setting is clamped to the 40–240 range, and NaN falls back to the default 120. A playing
    // host's 100 wins over any setting.
    const Case cases[] {
        { stopped, 90.0f, 90.0 },
        { stopped, 500.0f, 240.0 },
        { stopped, 10.0f, 40.0 },
        { stopped, std::numeric_limits<float>::quiet_NaN(), 120.0 },
        { playing, 90.0f, 100.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (withOwnTempo (c.transport, c.setting).bpm, c.expected) << c.setting;
}

TEST (PatternMeter, EveryPatternSaysItsMeterAndItsStepsFillWholeBeats)
{
    for (const auto& genre : getStyleTable().genres)
        for (const auto& pattern : genre.patterns)
        {
            SCOPED_TRACE (pattern.name);
            EXPECT_GE (pattern.meter.beats, 1);
            EXPECT_TRUE (pattern.meter.unit == 4 || pattern.meter.unit == 8) << pattern.meter.unit;
            // For example, 16 steps over 4 beats gives 4 steps a beat. A count that does not
            // divide evenly would leave a step across a beat line.
            EXPECT_EQ (pattern.steps % pattern.meter.beats, 0) << "steps that straddle a beat";
        }

    const auto& w = getStyleTable().genres[(size_t) classical].patterns[(size_t) waltz];
    EXPECT_STREQ (w.name, "Waltz");
    EXPECT_EQ (w.meter.beats, 3);
    EXPECT_EQ (w.meter.unit, 4);
    // Three quarter-note beats make a bar of three quarter notes.
    EXPECT_DOUBLE_EQ (w.meter.quarterNotes(), 3.0);
}

TEST (PatternMeter, AWaltzBarIsThreeBeatsOnTheOwnClock)
{
    ProcessorHarness h;
    choosePattern (h, classical, waltz);
    // 120 bpm: a beat every 24000 samples; the bass on one, the chord on two and three, so
    // something starts on every beat of two bars and nowhere else.
    h.play (6 * 24000 - 1, 256, { { 0, noteOn (48, 100) } });
    std::vector<int64_t> expected;
    for (int beat = 0; beat < 6; ++beat)
        expected.push_back (beat * 24000);
    EXPECT_EQ (onsets (h, 6 * 24000), expected);
}

TEST (PatternMeter, AWaltzTakeIsWrittenInThreeFourAtTheTempoWithEveryHitOnABeat)
{
    ProcessorHarness h;
    h.installEngine();
    choosePattern (h, classical, waltz);
    h.set ("tempo", 90.0f);
    // 48000 × 60 / 90 = 32000 samples a beat.
    const int beat = 32000; // 90 bpm at 48 kHz
    // The key is let go 100 samples before the sixth beat ends. The extra second of play
    // afterwards runs past that release.
    h.play (6 * beat, 256, { { 0, noteOn (48, 100) }, { 6 * beat - 100, noteOff (48) } });
    h.play (48000, 512);

    const auto parsed = parse (h.processor.currentTake().toMidiFile());
    EXPECT_EQ (parsed.numerator, 3);
    EXPECT_EQ (parsed.denominator, 4);
    // 60 / 90 ≈ 0.6667 seconds a quarter, as the tempo setting asks.
    EXPECT_NEAR (parsed.secondsPerQuarter, 60.0 / 90.0, 1e-6);
    ASSERT_FALSE (parsed.noteOnTicks.empty());
    std::set<int> beats;
    for (const int tick : parsed.noteOnTicks)
    {
        // A quarter is 960 ticks in the take files, and each waltz beat is a quarter. Every hit
        // must therefore land on a multiple of 960, and the six beats map to quarters 0 to 5.
        EXPECT_EQ (tick % 960, 0) << "a hit off the beat grid at tick " << tick;
        beats.insert (tick / 960);
    }
    EXPECT_EQ (beats, (std::set<int> { 0, 1, 2, 3, 4, 5 }));
}
