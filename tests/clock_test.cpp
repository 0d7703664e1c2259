#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace tessarel;
using namespace tessarel::testing;

namespace
{
// Praise (Gospel): a chord hit on every one of its 16 straight steps, so the onsets of the
// chord's root show every step; Sunday (Gospel) has swing 0.6.
constexpr int gospel = 2, praise = 3, sunday = 0;

// Sample positions at which note 60 (the root of C in the middle of the keyboard) starts.
std::vector<int64_t> onsetsOf60 (const ProcessorHarness& h)
{
    std::vector<int64_t> times;
    for (const auto& e : h.noteOns())
        if (e.note() == 60)
            times.push_back (e.sample);
    return times;
}

void choosePattern (ProcessorHarness& h, int style, int pattern)
{
    h.set ("humanize", 0);
    h.set ("style", (float) style);
    h.set ("pattern", (float) pattern);
}
} // namespace

TEST (StepClock, OwnClockStepsAreSixThousandSamplesApartInAnyBlockSize)
{
    std::vector<int64_t> expected;
    for (int step = 0; step < 20; ++step)
        expected.push_back (step * 6000);

    for (int blockSize : { 1, 7, 333, 512, 4096, 6000, 8192 })
    {
        ProcessorHarness h (48000.0, blockSize);
        choosePattern (h, gospel, praise);
        h.play (20 * 6000 - 1, blockSize, { { 0, noteOn (48, 100) } });
        EXPECT_EQ (onsetsOf60 (h), expected) << "block " << blockSize;
    }
}

TEST (StepClock, SwingDelaysOnlyOddSteps)
{
    ProcessorHarness h;
    choosePattern (h, gospel, sunday);  // "X.xXx.xXX.xXx.xX", swing 0.6: odd steps 0.2 of a step late
    h.play (96000, 512, { { 0, noteOn (48, 100) } });
    const std::vector<int64_t> expected { 0, 12000, 19200, 24000, 36000, 43200, 48000, 60000, 67200, 72000, 84000, 91200 };
    EXPECT_EQ (onsetsOf60 (h), expected);
}

TEST (StepClock, StepOnABlockBoundaryFiresOnceAtTheStartOfTheNextBlock)
{
    for (int blockSize : { 6000, 3000, 2000, 1500 })
    {
        ProcessorHarness h (48000.0, blockSize);
        choosePattern (h, gospel, praise);
        h.play (24000, blockSize, { { 0, noteOn (48, 100) } });
        EXPECT_EQ (onsetsOf60 (h), (std::vector<int64_t> { 0, 6000, 12000, 18000 })) << blockSize;
    }
}

TEST (StepClock, PressWhileFollowingAHostFiresTheStepInProgressThenKeepsTheGrid)
{
    ProcessorHarness h;
    choosePattern (h, gospel, praise);
    FixedTempoTransport host (120.0, 3.9);
    h.setPlayHead (&host);
    h.play (9000, 500, { { 0, noteOn (48, 100) } });

    // Step 15 at once, then step 0 of the next bar at quarter note 4.0: 0.1 beat = 2400 samples.
    EXPECT_EQ (onsetsOf60 (h), (std::vector<int64_t> { 0, 2400, 2400 + 6000 }));
    EXPECT_EQ (h.processor.getStatus().currentStep, 1);
    EXPECT_TRUE (h.processor.getStatus().followingHost);
}

TEST (StepClock, AHostJumpSkipsTheStepInProgress)
{
    ProcessorHarness h;
    choosePattern (h, gospel, praise);
    FixedTempoTransport host (120.0, 0.0);
    h.setPlayHead (&host);
    h.play (12000, 600, { { 0, noteOn (48, 100) } });
    EXPECT_EQ (onsetsOf60 (h), (std::vector<int64_t> { 0, 6000 }));

    // The host loops back to 2.1 quarter notes: mid step 8 (which began at 2.0). The next step
    // to sound is 9, at 2.25: 0.15 beat = 3600 samples into the jump.
    h.events.clear();
    host.locate (2.1);
    const auto jumpStart = h.position();
    h.play (6000, 600);
    EXPECT_EQ (onsetsOf60 (h), (std::vector<int64_t> { jumpStart + 3600 }));
    EXPECT_EQ (h.processor.getStatus().currentStep, 9);
}

TEST (StepClock, HostPositionWithoutTempoRunsAt120)
{
    ProcessorHarness h;
    choosePattern (h, gospel, praise);
    TestTransport head;
    head.bpm.reset();  // no tempo stated
    h.setPlayHead (&head);
    head.ppq = 0.0;
    h.block (512, { { 0, noteOn (48, 100) } });
    EXPECT_DOUBLE_EQ (h.processor.getStatus().bpm, 120.0);
}

// A host that reports a wild tempo or position must not stall the audio thread: each of
// these made the step loop run without end, because the steps of the block could no
// longer be told apart.
TEST (StepClock, WildHostTempoOrPositionNeverStallsABlock)
{
    struct Case { double bpm, ppq, usedBpm; bool followed; };
    const Case cases[] {
        { 1.0e300, 0.0, 1000.0, true },   // tempo held at 1000
        { 5000.0, 0.0, 1000.0, true },
        { 999.0, 0.0, 999.0, true },
        { 120.0, 1.0e17, 120.0, false },  // a position past any session: the own clock
        { 120.0, -1.0e17, 120.0, false },
        { 120.0, 9.0e7, 120.0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "bpm " << c.bpm << " ppq " << c.ppq);
        ProcessorHarness h;
        choosePattern (h, gospel, praise);
        TestTransport head;
        head.bpm = c.bpm;
        head.ppq = c.ppq;
        h.setPlayHead (&head);
        h.block (512, { { 0, noteOn (48, 100) } });
        h.block (512);

        EXPECT_DOUBLE_EQ (h.processor.getStatus().bpm, c.usedBpm);
        EXPECT_EQ (h.processor.getStatus().followingHost, c.followed);
        // Steps are 720 samples apart at 1000 bpm: one in each of these blocks at most.
        const auto onsets = onsetsOf60 (h);
        EXPECT_GE (onsets.size(), 1u);
        EXPECT_LE (onsets.size(), 2u);
    }
}

TEST (StepClock, ReleaseStopsAndTheNextPressRestartsAtStepZero)
{
    ProcessorHarness h;
    choosePattern (h, gospel, praise);
    h.play (20000, 512, { { 0, noteOn (48, 100) }, { 13000, noteOff (48) }, { 17000, noteOn (48, 100) } });
    EXPECT_EQ (onsetsOf60 (h), (std::vector<int64_t> { 0, 6000, 12000, 17000 }));
    EXPECT_EQ (h.processor.getStatus().currentStep, 0);
}

TEST (StepClock, ReleaseLaterInABlockStillPlaysTheStepsBeforeIt)
{
    ProcessorHarness h (48000.0, 8192);
    choosePattern (h, gospel, praise);
    h.play (8192, 8192, { { 0, noteOn (48, 100) }, { 8000, noteOff (48) } });
    EXPECT_EQ (onsetsOf60 (h), (std::vector<int64_t> { 0, 6000 }));
    EXPECT_EQ (h.processor.getStatus().currentStep, -1);
}

TEST (StepClock, NoPatternFiresNothingButTheClockRuns)
{
    ProcessorHarness h;
    h.set ("pattern", 5);
    h.block (512, { { 0, noteOn (48, 100) } });
    const auto firstCount = h.events.size();  // the chord played directly
    h.block (24000);
    EXPECT_EQ (h.events.size(), firstCount);
    EXPECT_EQ (h.processor.getStatus().currentStep, -1);
    EXPECT_NEAR (h.processor.getClock().ownPpq, (512 + 24000) / 24000.0, 1e-9);
    EXPECT_DOUBLE_EQ (h.processor.getStatus().bpm, 120.0);
}

TEST (StepClock, MidBlockRepressKeepsASharedNoteSounding)
{
    // C then Am in one long block: 60 and 64 belong to both chords. The old chord's note-offs
    // at the press come before the new note-ons at the same sample.
    ProcessorHarness h (48000.0, 8192);
    choosePattern (h, gospel, praise);
    h.play (8192, 8192, { { 0, noteOn (48, 100) }, { 3000, noteOn (57, 100) } });

    std::set<int> sounding;
    for (const auto& e : h.events)
    {
        if (e.isNoteOn()) sounding.insert (e.note());
        else if (e.isNoteOff()) sounding.erase (e.note());
    }
    EXPECT_TRUE (sounding.count (60));
    EXPECT_TRUE (sounding.count (64));
    EXPECT_TRUE (h.processor.getPerformer().isNoteOn (60));
    EXPECT_EQ (onsetsOf60 (h), (std::vector<int64_t> { 0, 3000 }));
}

TEST (StepClock, AHostLoopWhoseStartIsRoundedToASampleFiresItsDownbeatEveryPass)
{
    // At 97 bpm bar 2 (quarter note 4) falls at sample 118762.89: a host loops bars 2 to 3
    // from sample 118763, a hair past the downbeat, and the loop is 118763 samples long.
    const double bpm = 97.0, rate = 48000.0;
    const auto sampleOfBeat = [&] (double beat) { return (int64_t) std::llround (beat * 60.0 / bpm * rate); };
    const int64_t loopStart = sampleOfBeat (4.0), loopLength = sampleOfBeat (8.0) - loopStart;
    const double loopStartPpq = (double) loopStart * bpm / 60.0 / rate;
    ASSERT_GT (loopStartPpq, 4.0);
    ASSERT_LT ((loopStartPpq - 4.0) * 60.0 / bpm * rate, 0.5);

    ProcessorHarness h;
    choosePattern (h, gospel, praise);
    FixedTempoTransport host (bpm, loopStartPpq);
    h.setPlayHead (&host);
    for (int pass = 0; pass < 3; ++pass)
    {
        SCOPED_TRACE (pass);
        h.events.clear();
        const auto passStart = h.position();
        std::vector<TimedMessage> press;
        if (pass == 0)
            press.push_back ({ 0, noteOn (48, 100) });
        h.play (loopLength, 512, press);
        host.locate (loopStartPpq);

        // Sixteen steps a bar, each on the sample nearest its time (step n a quarter of a
        // beat each past quarter note 4): the first on the pass's first sample, and none on
        // its last, where the next bar's downbeat is nearer the loop's start than its end.
        std::vector<int64_t> expected;
        for (int step = 0; step < 16; ++step)
            expected.push_back (passStart + std::llround ((4.0 + step * 0.25 - loopStartPpq) * 60.0 / bpm * rate));
        ASSERT_EQ (expected[0], passStart);
        EXPECT_EQ (onsetsOf60 (h), expected);
    }
}
