#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace tessarel
{

// A strip press or release from the editor, one slot of the strip queue.
struct StripEvent
{
    int strip = 0;
    int variant = 0;   // 0 chord and bass, 1 bass only, 2..7 single chord tone
    bool pressed = false;
    int note = -1;     // 0..127: a piano key from the window (the computer keyboard), not a strip
};

// The window's strip presses on their way to the audio thread: one writer (the message
// thread), one reader (the block), lock-free, of fixed size.
class StripQueue
{
public:
    static constexpr int size = 256;
    // The last slots take only releases: a full queue refuses a new press, never the release
    // of one it took, so no strip is left held. The window holds a few strips at a time.
    static constexpr int keptForReleases = 32;

    // Message thread. False when the event was refused.
    bool push (const StripEvent& e) noexcept
    {
        if (e.pressed && fifo.getFreeSpace() <= keptForReleases)
            return false;
        const auto scope = fifo.write (1);
        if (scope.blockSize1 + scope.blockSize2 < 1)
            return false;
        events[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = e;
        return true;
    }

    // Audio thread: hands the waiting events over oldest first, for as long as take (event)
    // accepts them; one it refuses stays first in line for the next block.
    template <typename Fn>
    void drain (Fn&& take)
    {
        for (int pending = fifo.getNumReady(); pending > 0; --pending)
        {
            int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
            fifo.prepareToRead (1, start1, size1, start2, size2);
            if (! take (events[(size_t) (size1 > 0 ? start1 : start2)]))
                return;
            fifo.finishedRead (1);
        }
    }

    // Audio thread: forgets everything waiting.
    void clear() noexcept { fifo.finishedRead (fifo.getNumReady()); }

private:
    juce::AbstractFifo fifo { size };
    std::array<StripEvent, size> events {};
};

} // namespace tessarel
