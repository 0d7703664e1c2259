#pragma once

#include "standalone/DeviceRecovery.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <optional>

namespace tessarel
{

// The standalone's audio device as the watchdog sees it, through the framework's device
// manager. The chosen device is the one the user last picked (the manager's saved setup, as
// the settings file keeps it), or, before any pick, the last setup that ran.
class DeviceManagerLink final : public AudioOutputLink
{
public:
    explicit DeviceManagerLink (juce::AudioDeviceManager& manager) : devices (manager) {}

    bool isRunning() override;
    bool hasChosenDevice() override { return chosenSetup().has_value(); }
    bool hasStoppedDevice() override;
    juce::String reopen() override;

private:
    struct Chosen
    {
        juce::String type;
        juce::AudioDeviceManager::AudioDeviceSetup setup;
    };

    std::optional<Chosen> chosenSetup() const;

    juce::AudioDeviceManager& devices;
    std::optional<Chosen> lastRunning;
};

// Watches the standalone's audio device on the message thread, and reopens it when it stopped
// by itself and can open again (a JACK server killed and started again, a device unplugged
// and plugged back in).
class DeviceWatchdog final : private juce::Timer
{
public:
    explicit DeviceWatchdog (juce::AudioDeviceManager& manager, DeviceRecovery::Timing timing = DeviceRecovery::Timing {});
    ~DeviceWatchdog() override { stopTimer(); }

    const DeviceRecovery& getRecovery() const noexcept { return recovery; }

private:
    void timerCallback() override;

    DeviceManagerLink link;
    DeviceRecovery recovery;

    JUCE_DECLARE_NON_COPYABLE (DeviceWatchdog)
};

} // namespace tessarel
