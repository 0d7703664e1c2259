#pragma once

#include <juce_events/juce_events.h>

namespace tessarel::fuzzing
{

// Messages that parameter changes and timers post would pile up over millions of inputs,
// so they are dispatched now and then; not after every input, because an empty queue
// makes the dispatch loop sleep a millisecond.
inline void drainMessages()
{
    static int inputs = 0;
    if (++inputs % 256 == 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
}

} // namespace tessarel::fuzzing
