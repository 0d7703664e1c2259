// Blocks as hosts really send them: a parameter-only call with zero samples, a buffer with
// one channel. Whatever arrives in such a block reaches the engine in order, so a note-off,
// a strip release or a pedal change is never lost and the piano sounds exactly as if the
// event had come in an ordinary block.

#include "ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
using namespace tessarel;
using namespace tessarel::testing;

constexpr int blockSize = 256;
constexpr int eventBlock = 4;   // the event arrives at sample 4 × 256
constexpr int totalBlocks = 24;

enum class Delivery { ordinaryBlock, zeroSampleBlock, oneChannelBlock, dropped };
enum class Event { pianoNoteOff, stripRelease, sustainLifted };

const char* name (Event e)
{
    return e == Event::pianoNoteOff ? "piano note-off" : e == Event::stripRelease ? "strip release" : "sustain lifted";
}

struct Take
{
    std::vector<TimedMessage> events;
    std::vector<float> left, right;  // stereo blocks only
    std::vector<float> monoBlock;    // what a one-channel block received
};

// Plays a C major chord on the piano or strip 0 (pedal up, or held down for the pedal
// case), then the event at sample 1024, delivered as asked, then 20 blocks more.
Take play (Event event, Delivery delivery)
{
    ProcessorHarness h (48000.0, blockSize);
    h.processor.installLibrary (SyntheticPiano().lasting (2.0).make());
    h.set ("sustain", event == Event::sustainLifted ? 1.0f : 0.0f);
    h.set ("humanize", 0.0f);

    Take take;
    const auto keep = [&]
    {
        if (h.lastBlock().getNumChannels() == 2)
            for (int i = 0; i < h.lastBlock().getNumSamples(); ++i)
            {
                take.left.push_back (h.lastBlock().getSample (0, i));
                take.right.push_back (h.lastBlock().getSample (1, i));
            }
    };

    using Messages = std::vector<TimedMessage>;
    const Messages press = event == Event::stripRelease ? Messages { { 0, noteOn (48) } }
                                                        : Messages { { 0, noteOn (64) }, { 0, noteOn (67) }, { 0, noteOn (72) } };
    Messages release;
    if (event == Event::pianoNoteOff)
        release = { { 0, noteOff (64) }, { 0, noteOff (67) }, { 0, noteOff (72) } };
    else if (event == Event::stripRelease)
        release = { { 0, noteOff (48) } };
    else  // keys up under the pedal first; the pedal comes up in the event's block
        release = {};

    for (int b = 0; b < totalBlocks; ++b)
    {
        Messages messages = b == 0 ? press : Messages {};
        if (event == Event::sustainLifted && b == 1)
            messages = { { 0, noteOff (64) }, { 0, noteOff (67) }, { 0, noteOff (72) } };

        if (b == eventBlock)
        {
            if (delivery == Delivery::dropped)
                release.clear();
            else if (event == Event::sustainLifted)
                h.set ("sustain", 0.0f);

            if (delivery == Delivery::zeroSampleBlock)
            {
                h.block (0, release);
                release.clear();
            }
            else if (delivery == Delivery::oneChannelBlock)
            {
                h.block (blockSize, release, 1);
                for (int i = 0; i < blockSize; ++i)
                    take.monoBlock.push_back (h.lastBlock().getSample (0, i));
                continue;
            }
            messages.insert (messages.end(), release.begin(), release.end());
        }
        h.block (blockSize, messages);
        keep();
    }
    take.events = h.events;
    return take;
}

bool sameEvents (const std::vector<TimedMessage>& a, const std::vector<TimedMessage>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].sample != b[i].sample || a[i].bytes != b[i].bytes)
            return false;
    return true;
}
} // namespace

TEST (HostBlocks, EventsInZeroSampleAndOneChannelBlocksReachTheEngine)
{
    for (const auto event : { Event::pianoNoteOff, Event::stripRelease, Event::sustainLifted })
    {
        SCOPED_TRACE (name (event));
        const auto reference = play (event, Delivery::ordinaryBlock);

        // The event matters: without it the piano sounds otherwise, so the comparisons below
        // would see it lost.
        ASSERT_GT (*std::max_element (reference.left.begin(), reference.left.end()), 0.01f);
        ASSERT_NE (play (event, Delivery::dropped).left, reference.left);

        // Zero samples: every event at the same absolute sample, and the same sound, sample
        // for sample.
        const auto flushed = play (event, Delivery::zeroSampleBlock);
        EXPECT_TRUE (sameEvents (flushed.events, reference.events));
        EXPECT_EQ (flushed.left, reference.left);
        EXPECT_EQ (flushed.right, reference.right);

        // One channel: that block gets the left channel, and every stereo block after it is
        // exactly the reference's.
        const auto narrow = play (event, Delivery::oneChannelBlock);
        EXPECT_TRUE (sameEvents (narrow.events, reference.events));
        const size_t split = (size_t) eventBlock * blockSize;
        ASSERT_EQ (narrow.left.size(), reference.left.size() - blockSize);
        EXPECT_TRUE (std::equal (narrow.monoBlock.begin(), narrow.monoBlock.end(), reference.left.begin() + (long) split));
        EXPECT_TRUE (std::equal (narrow.left.begin() + (long) split, narrow.left.end(),
                                 reference.left.begin() + (long) (split + blockSize)));
        EXPECT_TRUE (std::equal (narrow.right.begin() + (long) split, narrow.right.end(),
                                 reference.right.begin() + (long) (split + blockSize)));
    }
}

TEST (HostBlocks, ABlockWithNoChannelsStillMovesThePianoOn)
{
    // The same chord, one run with block 4 given no channels at all: afterwards both runs
    // sound the same, because the engine played that block into its spare storage.
    const auto run = [] (int channelsOfBlock4)
    {
        ProcessorHarness h (48000.0, blockSize);
        h.processor.installLibrary (SyntheticPiano().lasting (2.0).make());
        h.set ("sustain", 0.0f);
        std::vector<float> after;
        for (int b = 0; b < 12; ++b)
        {
            h.block (blockSize, b == 0 ? std::vector<TimedMessage> { { 0, noteOn (62) } } : std::vector<TimedMessage> {},
                     b == 4 ? channelsOfBlock4 : 2);
            if (b > 4)
                for (int i = 0; i < blockSize; ++i)
                    after.push_back (h.lastBlock().getSample (0, i));
        }
        return after;
    };
    const auto reference = run (2);
    EXPECT_GT (*std::max_element (reference.begin(), reference.end()), 0.01f);
    EXPECT_EQ (run (0), reference);
}
