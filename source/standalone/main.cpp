// The standalone application: the framework's plug-in window and settings, with a watchdog
// that reopens the audio device by itself once it can (a JACK server that went away and came
// back, a device plugged in again).
#include "standalone/DeviceWatchdog.h"

#include <juce_core/juce_core.h>
// The plug-in client's own headers moved between JUCE 7 and 8.
#if JUCE_MAJOR_VERSION >= 8
 #include <juce_audio_plugin_client/detail/juce_IncludeModuleHeaders.h>
#else
 #include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>
#endif
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace tessarel
{

class StandaloneApp final : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        // Where the framework's own standalone keeps its settings, so a saved device and
        // state carry over.
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#endif
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            appProperties.getUserSettings(), false);
        watchdog = std::make_unique<DeviceWatchdog> (mainWindow->getDeviceManager());
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        watchdog = nullptr;
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        // A menu or dialog still open is closed first; the quit comes back a moment later.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    std::unique_ptr<DeviceWatchdog> watchdog;
};

} // namespace tessarel

JUCE_CREATE_APPLICATION_DEFINE (tessarel::StandaloneApp)
