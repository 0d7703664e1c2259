// The standalone application's audio device comes back by itself: when its server goes away
// and returns, the watchdog tries again and again, further apart each time, and reopens the
// device the user chose; it leaves alone a device that runs and a choice of "none".

#include "standalone/DeviceWatchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <vector>

#include <unistd.h>

namespace
{
using namespace tessarel;

// A device manager reduced to what the watchdog sees. The server is up or down; a reopen
// succeeds only while it is up, and a failed one leaves no device (as the framework's manager
// deletes a device it could not open).
struct FakeOutput final : AudioOutputLink
{
    bool running = true;
    bool chosen = true;
    bool device = true;
    bool serverUp = true;
    double now = 0.0;
    std::vector<double> reopenedAt;  // in seconds

    bool isRunning() override { return running; }
    bool hasChosenDevice() override { return chosen; }
    bool hasStoppedDevice() override { return device && ! running; }

    juce::String reopen() override
    {
        reopenedAt.push_back (now / 1000.0);
        running = device = serverUp;
        return serverUp ? juce::String() : juce::String ("No such device: system");
    }

    // The server dies under a running device: the device stays, stopped.
    void serverGoes()
    {
        serverUp = false;
        running = false;
    }
};

// Checks every 50 ms from fromMs up to (not including) toMs, with the events of the script
// happening at the start of their tick.
void runChecks (FakeOutput& output, DeviceRecovery& recovery, int fromMs, int toMs,
                const std::vector<std::pair<int, std::function<void()>>>& events = {})
{
    for (int t = fromMs; t < toMs; t += 50)
    {
        output.now = t;
        for (const auto& [at, event] : events)
            if (at == t)
                event();
        recovery.check (t);
    }
}

const DeviceRecovery::Timing timing { 500.0, 4000.0 };
} // namespace

// The server dies at 1 s and is back at 14 s. Tries come half a second after the loss, then
// one, two, four seconds apart, and no further apart than four: at 1.5, 2.5, 4.5, 8.5, 12.5 and
// 16.5 s, the last one opens. A later loss starts over from half a second.
TEST (StandaloneDevice, ReopensFurtherApartUntilTheServerIsBack)
{
    FakeOutput output;
    DeviceRecovery recovery (output, timing);
    runChecks (output, recovery, 0, 20000, { { 1000, [&] { output.serverGoes(); } },
                                             { 14000, [&] { output.serverUp = true; } } });
    EXPECT_EQ (output.reopenedAt, (std::vector<double> { 1.5, 2.5, 4.5, 8.5, 12.5, 16.5 }));
    EXPECT_TRUE (output.running);
    EXPECT_FALSE (recovery.isRecovering());
    EXPECT_EQ (recovery.getAttempts(), 6);

    output.reopenedAt.clear();
    runChecks (output, recovery, 20000, 30000, { { 20000, [&] { output.serverGoes(); } },
                                                 { 21500, [&] { output.serverUp = true; } } });
    EXPECT_EQ (output.reopenedAt, (std::vector<double> { 20.5, 21.5 }));
    EXPECT_TRUE (output.running);
}

// What the watchdog must leave alone, and the one case where nothing ran from the start.
TEST (StandaloneDevice, TriesOnlyForADeviceThatStoppedOnItsOwn)
{
    struct Case
    {
        const char* what;
        bool running, chosen, device;
        std::vector<double> expected;  // reopen times in seconds over the first three
    };
    const Case cases[] = {
        { "a running device", true, true, true, {} },
        { "a stopped device set to none", false, false, true, {} },
        { "no device and none chosen", false, false, false, {} },
        { "a chosen device that would not open at start (server down all along)", false, true, false, { 0.5, 1.5 } },
        { "a chosen device that opened but stopped at once", false, true, true, { 0.5, 1.5 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakeOutput output;
        output.running = c.running;
        output.chosen = c.chosen;
        output.device = c.device;
        output.serverUp = false;
        DeviceRecovery recovery (output, timing);
        runChecks (output, recovery, 0, 3000);
        EXPECT_EQ (output.reopenedAt, c.expected);
    }

    // Running at first, then the user's own choice of another device fails and the manager
    // is left with none: that was the user's doing, nothing is retried.
    FakeOutput output;
    DeviceRecovery recovery (output, timing);
    runChecks (output, recovery, 0, 5000, { { 1000, [&] { output.running = output.device = false; } } });
    EXPECT_TRUE (output.reopenedAt.empty());
}

// The user sets the output to "none" while the watchdog waits for the server: it stops
// trying, and picking a device again that then stops starts it over.
TEST (StandaloneDevice, ChoosingNoneEndsTheTries)
{
    FakeOutput output;
    DeviceRecovery recovery (output, timing);
    runChecks (output, recovery, 0, 10000, { { 1000, [&] { output.serverGoes(); } },
                                             { 3000, [&] { output.chosen = false; } } });
    EXPECT_EQ (output.reopenedAt, (std::vector<double> { 1.5, 2.5 }));
    EXPECT_FALSE (recovery.isRecovering());

    output.reopenedAt.clear();
    runChecks (output, recovery, 10000, 12000, { { 10000, [&] { output.chosen = output.device = true; } },
                                                 { 10500, [&] { output.serverUp = true; } } });
    EXPECT_EQ (output.reopenedAt, (std::vector<double> { 10.5 }));
    EXPECT_TRUE (output.running);
}

namespace
{
// A JACK server of its own (the dummy driver, no sound card), under a name no other test or
// program uses. Stopped when it goes out of scope.
class DummyJackServer
{
public:
    DummyJackServer()
    {
        name = "tessarel-device-test-" + juce::String ((int) getpid())
               + "-" + juce::String (juce::Random::getSystemRandom().nextInt (1000000));
        setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
        setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
        setenv ("JACK_NO_START_SERVER", "1", 1);
    }

    ~DummyJackServer()
    {
        kill();
        unsetenv ("JACK_DEFAULT_SERVER");
    }

    static juce::File program()
    {
        for (auto* path : { "/usr/bin/jackd", "/usr/local/bin/jackd" })
            if (juce::File (path).existsAsFile())
                return juce::File (path);
        return {};
    }

    bool start()
    {
        process = std::make_unique<juce::ChildProcess>();
        return process->start (juce::StringArray { program().getFullPathName(), "--no-realtime", "--name", name,
                                                   "-d", "dummy", "-r", "48000", "-p", "256" },
                               0);
    }

    // As a crash or `kill -9` ends it: no goodbye to its clients.
    void kill()
    {
        if (process != nullptr)
        {
            process->kill();
            process->waitForProcessToFinish (5000);
        }
        process = nullptr;
    }

private:
    juce::String name;
    std::unique_ptr<juce::ChildProcess> process;
};

// Counts the audio callbacks that reach the instrument's side.
struct CountingCallback final : juce::AudioIODeviceCallback
{
    std::atomic<int> blocks { 0 };
    std::atomic<int> stops { 0 };
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        for (int c = 0; c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                juce::FloatVectorOperations::clear (outputs[c], numSamples);
        ++blocks;
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override { ++stops; }
};

// Runs the message loop (the device manager and the JACK device post to it) and the watchdog's
// check, until done or the time runs out.
bool checkUntil (DeviceRecovery& recovery, const std::function<bool()>& done, double timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        recovery.check (juce::Time::getMillisecondCounterHiRes());
    }
    return true;
}

bool serverAnswers()
{
    std::unique_ptr<juce::AudioIODeviceType> jack (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    if (jack == nullptr)
        return false;
    jack->scanForDevices();
    return jack->getDeviceNames (false).contains ("system");
}

bool waitForServer (double timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! serverAnswers())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        juce::Thread::sleep (100);
    }
    return true;
}
} // namespace

// The real round trip: a device manager set up as the standalone's is (the saved setup names
// JACK's "system" output), its server killed while it plays and started again. The watchdog
// opens the device again by itself, at the server's rate, and audio flows again. Skipped where
// no JACK server can run; every wait is bounded.
TEST (StandaloneDevice, ReopensAfterTheJackServerIsKilledAndRestarted)
{
    if (DummyJackServer::program() == juce::File())
        GTEST_SKIP() << "jackd is not installed";

    DummyJackServer server;
    if (! server.start() || ! waitForServer (10000))
        GTEST_SKIP() << "a dummy JACK server could not be started here";

    juce::AudioDeviceManager devices;
    CountingCallback counter;
    devices.addAudioCallback (&counter);
    const auto saved = juce::parseXML (R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName=""/>)");
    ASSERT_EQ (devices.initialise (0, 2, saved.get(), false), "");

    DeviceManagerLink link (devices);
    DeviceRecovery recovery (link, { 200.0, 1000.0 });
    ASSERT_TRUE (checkUntil (recovery, [&] { return counter.blocks > 10; }, 5000)) << "no audio from the first server";
    ASSERT_TRUE (link.isRunning());

    server.kill();
    ASSERT_TRUE (checkUntil (recovery, [&] { return ! link.isRunning(); }, 10000)) << "the device never noticed the server went";
    EXPECT_GE (counter.stops.load(), 1);

    // With no server, tries fail and the device stays closed.
    ASSERT_TRUE (checkUntil (recovery, [&] { return recovery.getAttempts() >= 2; }, 5000));
    EXPECT_FALSE (link.isRunning());
    EXPECT_TRUE (recovery.isRecovering());
    EXPECT_FALSE (recovery.getLastError().isEmpty());

    ASSERT_TRUE (server.start());
    ASSERT_TRUE (checkUntil (recovery, [&] { return link.isRunning(); }, 20000)) << recovery.getLastError();
    auto* device = devices.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getTypeName(), "JACK");
    EXPECT_EQ (device->getName(), "system");
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2);
    const int before = counter.blocks;
    EXPECT_TRUE (checkUntil (recovery, [&] { return counter.blocks > before + 10; }, 5000)) << "no audio after the restart";

    // The user's saved choice is still the one the manager started with.
    const auto after = devices.createStateXml();
    ASSERT_NE (after, nullptr);
    EXPECT_EQ (after->getStringAttribute ("audioOutputDeviceName"), "system");

    devices.removeAudioCallback (&counter);
    devices.closeAudioDevice();
}
