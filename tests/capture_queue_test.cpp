// The road from the audio thread to the take: a queue that a stalled window or a render far
// faster than real time does not overflow, and a take that ends cleanly if it ever does.

#include "ProcessorHarness.h"
#include "instrument/Capture.h"

#include "CaptureSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using namespace tessarel;

CapturedEvent message (double seconds, std::array<uint8_t, 3> bytes) { return tessarel::testing::capturedAt (seconds, bytes); }

// A dense stream as the engine may play it: a wheel, a bend and a pedal each moving every
// millisecond, under a note a second.
template <typename Fn>
void denseStream (double fromSeconds, double seconds, Fn&& send)
{
    for (int ms = 0; ms < (int) (seconds * 1000.0); ++ms)
    {
        const double t = fromSeconds + ms / 1000.0;
        const auto step = (uint8_t) (ms % 128);
        if (ms % 1000 == 0)
            send (message (t, { 0x90, (uint8_t) (60 + ms / 1000 % 12), 90 }));
        if (ms % 1000 == 500)
            send (message (t, { 0x80, (uint8_t) (60 + ms / 1000 % 12), 0 }));
        send (message (t, { 0xb0, 1, step }));
        send (message (t, { 0xe0, 0, step }));
        send (message (t, { 0xb0, 64, step }));
    }
}

std::vector<std::pair<int, int>> unmatchedNoteOns (const juce::MidiFile& file)
{
    auto track = *file.getTrack (0);
    track.updateMatchedPairs();
    std::vector<std::pair<int, int>> open;
    for (const auto* holder : track)
        if (holder->message.isNoteOn() && holder->noteOffObject == nullptr)
            open.emplace_back ((int) holder->message.getTimeStamp(), holder->message.getNoteNumber());
    return open;
}
} // namespace

TEST (CaptureQueue, AWindowStalledForFiveSecondsLosesNothing)
{
    auto queue = std::make_unique<CaptureQueue>();
    int pushed = 0;
    denseStream (0.0, 5.0, [&] (const CapturedEvent& e) { pushed += queue->push (e) ? 1 : 0; });
    ASSERT_GT (pushed, 15000);
    EXPECT_EQ (queue->lostEvents(), 0);

    CaptureTake take;
    queue->drain ([&] (const CapturedEvent& e) { take.add (e); });
    EXPECT_EQ ((int) take.getEvents().size(), pushed);
}

// Nobody empties the queue for far too long while two keys are held: what does not fit is
// counted, the take ends there with both keys let go, and the next note opens a new take
// with the controllers as the engine last heard them, lost messages included.
TEST (CaptureQueue, AnOverflowEndsTheTakeCleanlyAndTheNextOpensAsItSounds)
{
    auto queue = std::make_unique<CaptureQueue>();
    CaptureTake take;
    const auto collect = [&] { queue->drain ([&] (const CapturedEvent& e) { take.add (e); }); };

    queue->push (message (0.0, { 0x90, 48, 80 }));
    queue->push (message (0.0, { 0x91, 72, 80 }));
    for (int i = 0; i < CaptureQueue::capacity + 100; ++i)
        queue->push (message (0.001 * i, { 0xb0, 1, (uint8_t) (i % 100) }));
    queue->push (message (20.0, { 0x80, 48, 0 }));  // lost: the old take would hang on it
    queue->push (message (20.0, { 0xb2, 67, 90 }));  // lost: the soft pedal, on another channel
    queue->push (message (20.0, { 0xe0, 0, 0x50 })); // lost: a bend
    EXPECT_EQ (queue->lostEvents(), 106);  // the ring holds one fewer than its capacity
    collect();

    queue->push (message (21.0, { 0xb0, 64, 100 }));  // room again: the gap goes in first
    collect();
    EXPECT_TRUE (take.hasNotes());
    EXPECT_TRUE (unmatchedNoteOns (take.toMidiFile()).empty());
    const auto& ended = take.getEvents();
    ASSERT_GE (ended.size(), 2u);
    EXPECT_EQ (ended.back().bytes[0] & 0xf0, 0x80);
    EXPECT_EQ (ended[ended.size() - 2].bytes[0] & 0xf0, 0x80);

    // No eight-second pause: the loss alone starts the next take.
    queue->push (message (22.0, { 0x90, 67, 70 }));
    queue->push (message (22.5, { 0x80, 67, 0 }));
    collect();
    ASSERT_EQ (take.getEvents().size(), 2u);
    EXPECT_EQ (take.getEvents().front().bytes[1], 67);

    std::vector<std::array<uint8_t, 3>> opening;
    take.getOpening().forEachInForce ([&] (uint8_t s, uint8_t d1, uint8_t d2) { opening.push_back ({ s, d1, d2 }); });
    const auto lastWheel = (uint8_t) ((CaptureQueue::capacity + 99) % 100);
    EXPECT_EQ (opening, (std::vector<std::array<uint8_t, 3>> {
                            { 0xb0, 1, lastWheel }, { 0xb0, 64, 100 }, { 0xb2, 67, 90 }, { 0xe0, 0, 0x50 } }));
}

// A host's bounce outruns the timer that empties the queue: each block gives the message
// thread the time it needs once the queue is half full, and nothing is lost.
TEST (CaptureQueue, ABounceWaitsForTheQueueToBeEmptied)
{
    auto queue = std::make_unique<CaptureQueue>();
    const int blocks = 3 * CaptureQueue::capacity / 64;
    std::atomic<bool> done { false };
    std::thread bounce ([&]
    {
        for (int b = 0; b < blocks; ++b)
        {
            queue->waitForRoomOffline (60000);
            for (int i = 0; i < 64; ++i)
                queue->push (message (b * 0.001, { 0xb0, 1, (uint8_t) (i % 128) }));
        }
        done = true;
    });

    int received = 0;
    while (! done)
    {
        juce::Thread::sleep (5);
        queue->drain ([&] (const CapturedEvent&) { ++received; });
    }
    bounce.join();
    queue->drain ([&] (const CapturedEvent&) { ++received; });
    EXPECT_EQ (queue->lostEvents(), 0);
    EXPECT_EQ (received, blocks * 64);
}

// However fast an offline render runs, the take keeps up with it: the host empties it after
// every block, even when it records nothing else.
TEST (CaptureQueue, ARenderFasterThanRealTimeLosesNothing)
{
    tessarel::testing::ProcessorHarness host;
    host.installEngine();
    host.setRecording (false);
    std::vector<TimedMessage> messages { { 0, tessarel::testing::noteOn (84) } };
    const int wheelMoves = 60000;  // a wheel moving every 16 samples for 20 s
    for (int i = 0; i < wheelMoves; ++i)
        messages.push_back ({ (int64_t) i * 16, { 0xb0, 1, (uint8_t) (i % 128) } });
    messages.push_back ({ (int64_t) wheelMoves * 16, tessarel::testing::noteOff (84) });
    host.play ((int64_t) wheelMoves * 16 + 512, 512, std::move (messages));

    const auto& take = host.processor.currentTake();
    EXPECT_EQ (host.processor.lostCaptureEvents(), 0);
    EXPECT_EQ ((int) take.getEvents().size(), wheelMoves + 2);
}
