#pragma once

#include <juce_core/juce_core.h>

namespace tessarel
{

// What the standalone application's watchdog sees of its audio device, and the one thing it
// may do to it.
class AudioOutputLink
{
public:
    virtual ~AudioOutputLink() = default;

    // A device is open and its callbacks run.
    virtual bool isRunning() = 0;
    // The device the user chose is a device, not "none".
    virtual bool hasChosenDevice() = 0;
    // A device is still set up, with channels to play, but stopped without being asked to:
    // its audio server went away, or it was unplugged.
    virtual bool hasStoppedDevice() = 0;
    // Lets go of what is left of the device and opens the chosen one again. Returns why that
    // failed, or nothing when it opened.
    virtual juce::String reopen() = 0;
};

// When the standalone reopens its audio device by itself: once the device has stopped on its
// own (or none would open at start), it tries after firstDelayMs, and after each failure waits
// twice as long as before, at most longestDelayMs, until the device runs. It never touches a
// device that runs, nor one the user set to "none", nor a device the user's own choice failed
// to open while all was well.
class DeviceRecovery
{
public:
    struct Timing
    {
        double firstDelayMs = 500.0;
        double longestDelayMs = 8000.0;
    };

    enum class Step
    {
        idle,      // running, or nothing to recover
        waiting,   // recovering, the next try not yet due
        reopened,  // tried now, and the device runs
        failed     // tried now, and it did not open
    };

    explicit DeviceRecovery (AudioOutputLink& link);
    DeviceRecovery (AudioOutputLink& link, Timing timing);

    // Looks at the device and tries to reopen it when a try is due; call it regularly, on the
    // thread that owns the device, with a steady clock in milliseconds.
    Step check (double nowMs);

    bool isRecovering() const noexcept { return recovering; }
    int getAttempts() const noexcept { return attempts; }
    const juce::String& getLastError() const noexcept { return lastError; }

private:
    AudioOutputLink& link;
    const Timing timing;
    bool firstCheck = true;
    bool recovering = false;
    double delayMs = 0.0;
    double nextTryMs = 0.0;
    int attempts = 0;
    juce::String lastError;
};

} // namespace tessarel
