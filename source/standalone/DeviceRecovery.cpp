#include "standalone/DeviceRecovery.h"

#include <utility>

namespace tessarel
{

DeviceRecovery::DeviceRecovery (AudioOutputLink& l) : DeviceRecovery (l, Timing {})
{
}

DeviceRecovery::DeviceRecovery (AudioOutputLink& l, Timing t) : link (l), timing (t), delayMs (t.firstDelayMs)
{
}

DeviceRecovery::Step DeviceRecovery::check (double nowMs)
{
    const bool atStart = std::exchange (firstCheck, false);

    if (link.isRunning() || ! link.hasChosenDevice())
    {
        recovering = false;
        delayMs = timing.firstDelayMs;
        return Step::idle;
    }

    if (! recovering)
    {
        if (! atStart && ! link.hasStoppedDevice())
            return Step::idle;

        // The first try waits a moment: whatever stopped the device may still be letting go
        // of it, and a server that restarts needs a moment to come up.
        recovering = true;
        delayMs = timing.firstDelayMs;
        nextTryMs = nowMs + delayMs;
        return Step::waiting;
    }

    if (nowMs < nextTryMs)
        return Step::waiting;

    ++attempts;
    lastError = link.reopen();
    if (lastError.isEmpty() && link.isRunning())
    {
        recovering = false;
        delayMs = timing.firstDelayMs;
        return Step::reopened;
    }

    if (lastError.isEmpty())
        lastError = "The device opened but does not run";
    delayMs = juce::jmin (delayMs * 2.0, timing.longestDelayMs);
    nextTryMs = nowMs + delayMs;
    return Step::failed;
}

} // namespace tessarel
