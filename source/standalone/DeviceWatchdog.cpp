#include "standalone/DeviceWatchdog.h"

namespace tessarel
{

bool DeviceManagerLink::isRunning()
{
    auto* device = devices.getCurrentAudioDevice();
    const bool running = device != nullptr && device->isOpen() && device->isPlaying();
    if (running)
        lastRunning = Chosen { devices.getCurrentAudioDeviceType(), devices.getAudioDeviceSetup() };
    return running;
}

bool DeviceManagerLink::hasStoppedDevice()
{
    auto* device = devices.getCurrentAudioDevice();
    if (device == nullptr || (device->isOpen() && device->isPlaying()))
        return false;
    // A device set up with no channel at all is never opened: that is the user's choice.
    const auto setup = devices.getAudioDeviceSetup();
    return ! setup.inputChannels.isZero() || ! setup.outputChannels.isZero();
}

std::optional<DeviceManagerLink::Chosen> DeviceManagerLink::chosenSetup() const
{
    const auto saved = devices.createStateXml();
    if (saved == nullptr)
        return lastRunning;

    // Read the way the manager reads its saved setup when it starts.
    Chosen chosen { saved->getStringAttribute ("deviceType", devices.getCurrentAudioDeviceType()),
                    devices.getAudioDeviceSetup() };
    auto& setup = chosen.setup;
    if (const auto both = saved->getStringAttribute ("audioDeviceName"); both.isNotEmpty())
        setup.inputDeviceName = setup.outputDeviceName = both;
    else
    {
        setup.inputDeviceName = saved->getStringAttribute ("audioInputDeviceName");
        setup.outputDeviceName = saved->getStringAttribute ("audioOutputDeviceName");
    }
    if (setup.inputDeviceName.isEmpty() && setup.outputDeviceName.isEmpty())
        return std::nullopt;

    setup.bufferSize = saved->getIntAttribute ("audioDeviceBufferSize", setup.bufferSize);
    setup.sampleRate = saved->getDoubleAttribute ("audioDeviceRate", setup.sampleRate);
    setup.useDefaultInputChannels = ! saved->hasAttribute ("audioDeviceInChans");
    setup.useDefaultOutputChannels = ! saved->hasAttribute ("audioDeviceOutChans");
    if (! setup.useDefaultInputChannels)
        setup.inputChannels.parseString (saved->getStringAttribute ("audioDeviceInChans"), 2);
    if (! setup.useDefaultOutputChannels)
        setup.outputChannels.parseString (saved->getStringAttribute ("audioDeviceOutChans"), 2);
    return chosen;
}

juce::String DeviceManagerLink::reopen()
{
    const auto chosen = chosenSetup();
    if (! chosen)
        return "No audio device is chosen";

    // The stopped device may hold a connection to a server that is gone: it goes first, and
    // the device list is read afresh, from the server that is there now.
    devices.closeAudioDevice();
    if (devices.getCurrentAudioDeviceType() != chosen->type)
        devices.setCurrentAudioDeviceType (chosen->type, false);
    if (auto* type = devices.getCurrentDeviceTypeObject())
        type->scanForDevices();

    // Not as the user's own choice: the saved setup stays what the user picked.
    return devices.setAudioDeviceSetup (chosen->setup, false);
}

DeviceWatchdog::DeviceWatchdog (juce::AudioDeviceManager& manager, DeviceRecovery::Timing timing)
    : link (manager), recovery (link, timing)
{
    startTimer (250);
}

void DeviceWatchdog::timerCallback()
{
    recovery.check (juce::Time::getMillisecondCounterHiRes());
}

} // namespace tessarel
