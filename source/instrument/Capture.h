#pragma once

#include "common/ChannelMessage.h"
#include "instrument/CapturedEvent.h"
#include "instrument/ControllersInForce.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>

namespace tessarel
{

// The audio thread's side of the capture: a fixed ring of events that the message thread
// empties. Should it fill up all the same, the events that do not fit are counted, and once
// there is room again a gap goes in, followed by the controllers in force at that moment,
// so the take can end cleanly where the loss began and the next one opens as it sounds.
class CaptureQueue
{
public:
    // Five seconds of some 3000 events a second (a millisecond-rate pitch bend, modulation
    // and pedal stream under both hands) with room to spare: a message thread that stalls
    // for seconds, or a render far faster than real time that is emptied every block, loses
    // nothing. About 650 kB, made once in prepare.
    static constexpr int capacity = 16384;

    // Audio thread. Returns false when the event was lost.
    bool push (const CapturedEvent& event) noexcept
    {
        if (lostSince && ! pushGap())
        {
            lose (event);
            return false;
        }
        if (! write (event))
        {
            lose (event);
            if (! lostSince)
                firstLost = event;
            lostSince = true;
            return false;
        }
        controllers.follow (event.bytes.data(), event.size);
        return true;
    }

    // Audio thread: every channel message of one block's engine list, stamped with its time
    // from the block's first sample. What the engine would not read as one is left out.
    // Only the events at samples [fromSample, toSample) go in, so markers can be pushed
    // between them in time order.
    void pushBlock (const juce::MidiBuffer& events, const CapturedEvent& blockStart, int numSamples, double sampleRate,
                    int fromSample = 0, int toSample = std::numeric_limits<int>::max()) noexcept
    {
        for (const auto metadata : events)
        {
            if (metadata.samplePosition < fromSample || metadata.samplePosition >= toSample)
                continue;
            if (metadata.numBytes > 3 || ! classifyMessage (metadata.data, metadata.numBytes).isValid())
                continue;
            auto event = stamped (blockStart, metadata.samplePosition, numSamples, sampleRate);
            event.size = (uint8_t) metadata.numBytes;
            std::copy_n (metadata.data, metadata.numBytes, event.bytes.begin());
            push (event);
        }
    }

    // Audio thread: a marker (a chord's or a section's name) at a sample of the block, stamped as the
    // block's messages are.
    void pushMarker (const char* text, const CapturedEvent& blockStart, int samplePos, int numSamples,
                     double sampleRate) noexcept
    {
        auto event = stamped (blockStart, samplePos, numSamples, sampleRate);
        event.kind = CapturedEvent::Kind::marker;
        event.size = 0;
        event.setText (text);
        push (event);
    }

    // Message thread: hands over every event waiting, oldest first.
    template <typename Fn>
    void drain (Fn&& take)
    {
        const auto scope = fifo.read (fifo.getNumReady());
        for (int i = 0; i < scope.blockSize1; ++i)
            take (slots[(size_t) (scope.startIndex1 + i)]);
        for (int i = 0; i < scope.blockSize2; ++i)
            take (slots[(size_t) (scope.startIndex2 + i)]);
        drains.fetch_add (1, std::memory_order_release);
        drained.signal();
    }

    // Audio thread, while a host renders offline: a bounce may run many times faster than
    // the timer that empties the queue, so once it is half full the block gives the message
    // thread up to `milliseconds` to empty it. A wait that runs out is not tried again until
    // the queue has been emptied once more: a host that renders on the message thread itself
    // loses that time once, and the take then ends at a gap as in real time.
    void waitForRoomOffline (int milliseconds) noexcept
    {
        const auto seen = drains.load (std::memory_order_acquire);
        if (seen != drainsWhenGaveUp)
            gaveUp = false;
        if (gaveUp || fifo.getFreeSpace() >= capacity / 2)
            return;
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        while (drains.load (std::memory_order_acquire) == seen)
        {
            const auto now = juce::Time::getMillisecondCounter();
            if (now >= deadline)
            {
                gaveUp = true;
                drainsWhenGaveUp = seen;
                return;
            }
            drained.wait ((int) (deadline - now));
        }
    }

    // How many events were ever lost (any thread).
    int64_t lostEvents() const noexcept { return lost.load (std::memory_order_relaxed); }
    int freeSpace() const noexcept { return fifo.getFreeSpace(); }

private:
    static CapturedEvent stamped (const CapturedEvent& blockStart, int samplePos, int numSamples, double sampleRate) noexcept
    {
        const double offset = std::clamp (samplePos, 0, numSamples) / sampleRate;
        auto event = blockStart;
        event.seconds += offset;
        event.hostPpq += offset * event.hostBpm / 60.0;  // stays not-a-number without a host
        return event;
    }

    bool write (const CapturedEvent& event) noexcept
    {
        const auto scope = fifo.write (1);
        if (scope.blockSize1 + scope.blockSize2 < 1)
            return false;
        slots[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = event;
        return true;
    }

    void lose (const CapturedEvent& event) noexcept
    {
        controllers.follow (event.bytes.data(), event.size);
        lost.fetch_add (1, std::memory_order_relaxed);
    }

    // The gap, timed where the loss began; the controllers as they stand before the next
    // event; and room for that event.
    bool pushGap() noexcept
    {
        if (fifo.getFreeSpace() < controllers.countInForce() + 2)
            return false;
        auto marker = firstLost;
        marker.kind = CapturedEvent::Kind::gap;
        marker.size = 0;
        write (marker);
        controllers.forEachInForce ([&] (uint8_t status, uint8_t data1, uint8_t data2)
        {
            auto controller = marker;
            controller.kind = CapturedEvent::Kind::message;
            controller.size = 3;
            controller.bytes = { status, data1, data2 };
            write (controller);
        });
        lostSince = false;
        return true;
    }

    juce::AbstractFifo fifo { capacity };
    std::array<CapturedEvent, capacity> slots {};
    ControllersInForce controllers;  // as the engine heard them, lost events included
    bool lostSince = false;          // events were lost and no gap has told the take yet
    CapturedEvent firstLost;
    std::atomic<int64_t> lost { 0 };
    std::atomic<uint32_t> drains { 0 };
    juce::WaitableEvent drained;
    bool gaveUp = false;
    uint32_t drainsWhenGaveUp = 0;
};

// The most recent take: everything played since the last pause of eight seconds or more
// with no key down (or since events were lost), at most the last ten minutes of it, with
// the controllers in force where it opens. Lives on the message thread.
class CaptureTake
{
public:
    static constexpr double pauseSeconds = 8.0;
    static constexpr double longestSeconds = 600.0;
    static constexpr int ticksPerQuarter = 960;

    void add (const CapturedEvent& event);
    void clear();

    bool hasNotes() const noexcept { return noteOns > 0; }
    const std::deque<CapturedEvent>& getEvents() const noexcept { return events; }
    // The pedals, modulation and bend as they stood just before the take's first event.
    const ControllersInForce& getOpening() const noexcept { return opening; }

    // The take as a Standard MIDI File (type 1, one track, 960 ticks a quarter note), laid
    // out by TakeTimeline: every note in the order it was played, each with a length.
    juce::MidiFile toMidiFile() const;
    bool writeTo (const juce::File& file) const;

private:
    void startNewTake (double firstNoteSeconds);
    void addMarker (const CapturedEvent& marker);
    void endEveryKey (const CapturedEvent& at, bool keepInTake);
    void dropOlderThan (double seconds);

    std::deque<CapturedEvent> events;  // dropped from the front in constant time per event
    ControllersInForce opening;        // in force just before events.front()
    ControllersInForce now;            // in force after the last event added
    int noteOns = 0;
    std::array<bool, 16 * 128> keyDown {};
    int keysDown = 0;
    double quietSince = -1.0e300;  // when the last key went up
    bool lostEvents = false;       // the queue lost events: the next note starts a new take
    // A marker that came while no take was open (a chord whose pattern waits for the host's
    // next step, a section starting): the next take opens with it if its first note comes
    // within markerReach of it.
    static constexpr double markerReach = 2.0;
    CapturedEvent waitingMarker;
    bool markerWaiting = false;
};

// Writes a MIDI file through a temporary file beside the target, which replaces the target
// only once everything is written: nothing is ever left half-written.
bool writeMidiFile (const juce::MidiFile& midi, const juce::File& file);

// The take's two ends: the audio thread's queue and the message thread's take. The ring of
// some 16000 events (650 kB) is made by the first prepare, so a processor that a host only
// scans never pays for it; both threads find it through the atomic pointer.
class CaptureFeed
{
public:
    // Called with the audio thread held off.
    void prepare()
    {
        if (storage == nullptr)
        {
            storage = std::make_unique<CaptureQueue>();
            queue.store (storage.get(), std::memory_order_release);
        }
    }

    // Audio thread.
    void pushBlock (const juce::MidiBuffer& events, const CapturedEvent& blockStart, int numSamples, double sampleRate,
                    int fromSample = 0, int toSample = std::numeric_limits<int>::max()) noexcept
    {
        if (auto* q = queue.load (std::memory_order_acquire))
            q->pushBlock (events, blockStart, numSamples, sampleRate, fromSample, toSample);
    }

    // Audio thread: a marker, as CaptureQueue::pushMarker.
    void pushMarker (const char* text, const CapturedEvent& blockStart, int samplePos, int numSamples,
                     double sampleRate) noexcept
    {
        if (auto* q = queue.load (std::memory_order_acquire))
            q->pushMarker (text, blockStart, samplePos, numSamples, sampleRate);
    }

    // Audio thread, while a host renders offline: lets the message thread empty the queue,
    // waiting up to `milliseconds`, when it is half full.
    void waitForRoomOffline (int milliseconds) noexcept
    {
        if (auto* q = queue.load (std::memory_order_acquire))
            q->waitForRoomOffline (milliseconds);
    }

    // Message thread: the most recent take, with the queue emptied into it first.
    const CaptureTake& currentTake()
    {
        if (auto* q = queue.load (std::memory_order_acquire))
            q->drain ([this] (const CapturedEvent& event) { take.add (event); });
        return take;
    }

    // How many played events the queue ever had to let go of (any thread).
    int64_t lostEvents() const noexcept
    {
        const auto* q = queue.load (std::memory_order_acquire);
        return q != nullptr ? q->lostEvents() : 0;
    }

private:
    std::unique_ptr<CaptureQueue> storage;
    std::atomic<CaptureQueue*> queue { nullptr };
    CaptureTake take;
};

} // namespace tessarel
