#include "cli/Snapshot.h"

#include "editor/TessarelEditor.h"
#include "processor/TessarelProcessor.h"

#include <iostream>
#include <optional>

namespace tessarel
{
namespace
{
    void printUsage()
    {
        std::cerr << "usage: tessarel-cli snapshot --out FILE.png [--width W] [--set ID=VALUE ...] [--ready]\n"
                     "                            [--active-strip N] [--step N]\n"
                     "                            [--pressed-strip N --pressed-variant V]\n"
                     "                            [--level PEAK]\n";
    }

    struct SnapshotOptions
    {
        juce::File out;
        int width = 1120;
        juce::StringPairArray settings;
        juce::StringArray settingOrder;
        bool ready = false;
        int activeStrip = -1;
        int step = -1;
        int pressedStrip = -1;
        int pressedVariant = 0;
        std::optional<float> level;
    };

    bool isNumber (const juce::String& text)
    {
        return text.trim().isNotEmpty() && text.trim().containsOnly ("0123456789.-+eE");
    }

    // Returns an error message, or an empty string when the arguments made sense.
    juce::String parse (const juce::StringArray& args, SnapshotOptions& o)
    {
        int i = 0;
        if (i < args.size() && args[i] == "snapshot")
            ++i;

        for (; i < args.size(); ++i)
        {
            const auto& arg = args[i];
            auto next = [&] (juce::String& value) {
                if (i + 1 >= args.size())
                    return false;
                value = args[++i];
                return true;
            };
            auto nextNumber = [&] (double& value) {
                juce::String text;
                if (! next (text) || ! isNumber (text))
                    return false;
                value = text.getDoubleValue();
                return true;
            };

            juce::String text;
            double number = 0.0;

            if (arg == "--out")
            {
                if (! next (text) || text.isEmpty())
                    return "--out needs a file name";
                o.out = juce::File::getCurrentWorkingDirectory().getChildFile (text);
            }
            else if (arg == "--width")
            {
                if (! nextNumber (number) || number < 100.0 || number > 8192.0)
                    return "--width needs a number of pixels between 100 and 8192";
                o.width = juce::roundToInt (number);
            }
            else if (arg == "--set")
            {
                if (! next (text) || ! text.containsChar ('=') || ! isNumber (text.fromFirstOccurrenceOf ("=", false, false)))
                    return "--set needs ID=VALUE with a numeric value";
                const auto id = text.upToFirstOccurrenceOf ("=", false, false).trim();
                o.settings.set (id, text.fromFirstOccurrenceOf ("=", false, false).trim());
                o.settingOrder.addIfNotAlreadyThere (id);
            }
            else if (arg == "--ready")
                o.ready = true;
            else if (arg == "--active-strip")
            {
                if (! nextNumber (number) || number < -1.0 || number > 7.0)
                    return "--active-strip needs a strip from 0 to 7 (or -1)";
                o.activeStrip = (int) number;
            }
            else if (arg == "--step")
            {
                if (! nextNumber (number) || number < -1.0 || number > 15.0)
                    return "--step needs a step from 0 to 15 (or -1)";
                o.step = (int) number;
            }
            else if (arg == "--pressed-strip")
            {
                if (! nextNumber (number) || number < -1.0 || number > 7.0)
                    return "--pressed-strip needs a strip from 0 to 7 (or -1)";
                o.pressedStrip = (int) number;
            }
            else if (arg == "--pressed-variant")
            {
                if (! nextNumber (number) || number < 0.0 || number > 7.0)
                    return "--pressed-variant needs a variant from 0 to 7";
                o.pressedVariant = (int) number;
            }
            else if (arg == "--level")
            {
                if (! nextNumber (number) || number < 0.0)
                    return "--level needs a peak level of 0 or more";
                o.level = (float) number;
            }
            else
                return "unknown argument " + arg;
        }

        if (o.out == juce::File())
            return "--out is required";

        return {};
    }
} // namespace

int runSnapshotCommand (const juce::StringArray& args)
{
    SnapshotOptions options;
    if (const auto error = parse (args, options); error.isNotEmpty())
    {
        std::cerr << "snapshot: " << error << "\n";
        printUsage();
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI gui;

    TessarelProcessor processor (TessarelProcessor::Options::withoutSamples());

    for (const auto& id : options.settingOrder)
    {
        auto* parameter = processor.apvts.getParameter (id);
        if (parameter == nullptr)
        {
            std::cerr << "snapshot: no parameter called " << id << "\n";
            return 2;
        }
        const auto& range = parameter->getNormalisableRange();
        const float value = options.settings[id].getFloatValue();
        parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (value)));
    }

    processor.statusBoard().setEngineReady (options.ready);
    processor.statusBoard().setActiveStrip (options.activeStrip);
    processor.statusBoard().setCurrentStep (options.step);

    const int width = options.width;
    const int height = juce::roundToInt ((float) width * TessarelEditor::designHeight / TessarelEditor::designWidth);

    juce::Image image (juce::Image::ARGB, width, height, true);
    {
        TessarelEditor editor (processor);
        editor.setSize (width, height);
        if (options.pressedStrip >= 0)
            editor.showStripAsPressed (options.pressedStrip, options.pressedVariant);

        // A resting picture has an empty level display; --level fills it as if the output had
        // peaked there for the last 72 ticks.
        const float previousLevel = processor.getStatus().outputLevel;
        if (options.level)
        {
            processor.statusBoard().setOutputLevel (*options.level);
            for (int tick = 0; tick < TessarelEditor::levelHistorySize; ++tick)
                editor.timerCallback();
        }
        processor.statusBoard().setOutputLevel (previousLevel);

        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);

        // The strip was only shown held, never pressed: nothing to release on the way out.
        editor.showStripAsPressed (-1, options.pressedVariant);
    }

    options.out.deleteFile();
    juce::FileOutputStream stream (options.out);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "snapshot: cannot write " << options.out.getFullPathName() << "\n";
        return 1;
    }

    return 0;
}

} // namespace tessarel
