/*
 * Turns the snapshot command's words into a still picture of the editor with no display.
 * describeSnapshotCommand binds the options to a SnapshotArguments, runSnapshotCommand parses
 * them, and readArguments checks them and copies them into SnapshotOptions. Only then is a
 * processor built, its parameters set in the order given and its status board put into the
 * requested state. An editor on that processor is painted into an image and destroyed before the
 * image is written as PNG.
 */
#include "cli/Snapshot.h"

#include "cli/Arguments.h"
#include "editor/TessarelEditor.h"
#include "host/SetParameter.h"
#include "processor/TessarelProcessor.h"

#include <cfloat>
#include <iostream>
#include <optional>

namespace tessarel
{
namespace
{
    // The checked values. settings maps each parameter ID to its value text, and settingOrder
    // keeps the IDs in the order first given so they are set in command-line order. In the ints,
    // -1 means none, and an empty level leaves the level display at rest.
    struct SnapshotOptions
    {
        juce::File out;
        int width = 1120;
        juce::StringPairArray settings;
        juce::StringArray settingOrder;
        bool ready = false;
        bool noAudio = false;
        int activeStrip = -1;
        int step = -1;
        int pressedStrip = -1;
        int pressedVariant = 0;
        int knobValue = -1;
        std::optional<float> level;
    };

    // A character test rather than a parse: after trimming, the text must be non-empty and hold
    // only digits, signs, points and exponent letters; the value is read later with getFloatValue.
    bool isNumber (const juce::String& text)
    {
        return text.trim().isNotEmpty() && text.trim().containsOnly ("0123456789.-+eE");
    }

    // Returns an error message, or an empty string when the arguments made sense.
    juce::String readArguments (const SnapshotArguments& arguments, SnapshotOptions& o)
    {
        if (arguments.out.empty())
            return "--out needs a file name";
        o.out = fileArgument (arguments.out);
        o.width = juce::roundToInt (arguments.width);
        for (const auto& setting : arguments.settings)
        {
            const auto text = juce::String::fromUTF8 (setting.c_str());
            // Only the first '=' splits: "gain=0.5" gives ID "gain" and value "0.5", while "a=b=1"
            // fails because its value "b=1" holds characters outside the numeric set.
            if (! text.containsChar ('=') || ! isNumber (text.fromFirstOccurrenceOf ("=", false, false)))
                return "--set needs ID=VALUE with a numeric value";
            const auto id = text.upToFirstOccurrenceOf ("=", false, false).trim();
            o.settings.set (id, text.fromFirstOccurrenceOf ("=", false, false).trim());
            // A repeated ID keeps its first place in the order but its last value, since set
            // overwrites: --set a=1 --set a=2 sets a once, to 2.
            o.settingOrder.addIfNotAlreadyThere (id);
        }
        o.ready = arguments.ready;
        o.noAudio = arguments.noAudio;
        // The casts truncate towards zero, so 2.7 becomes 2.
        o.activeStrip = (int) arguments.activeStrip;
        o.step = (int) arguments.step;
        o.pressedStrip = (int) arguments.pressedStrip;
        o.pressedVariant = (int) arguments.pressedVariant;
        o.knobValue = (int) arguments.knobValue;
        // The argument's default of -1 stands for not given, so any negative value leaves level
        // empty.
        if (arguments.level >= 0.0)
            o.level = (float) arguments.level;
        return {};
    }
} // namespace

void describeSnapshotCommand (CLI::App& command, SnapshotArguments& into)
{
    command.description ("Paints the window into a PNG without a display, in any state.");
    command.set_help_flag ("-h,--help", "prints this");
    // A repeated option counts as last given.
    command.option_defaults()->multi_option_policy (CLI::MultiOptionPolicy::TakeLast);

    command.add_option ("--out", into.out, "the picture to write")->type_name ("FILE.png")->required();
    command.add_option ("--width", into.width,
                        "its width in pixels, from 100 to 8192; the height keeps the\n"
                        "window's proportions")
        ->type_name ("W")->check (numberIn (100.0, 8192.0))->capture_default_str();
    // TakeAll overrides the TakeLast default so that every --set is kept, and
    // allow_extra_args(false) keeps each --set to a single ID=VALUE.
    command.add_option ("--set", into.settings, "a raw parameter value, the parameter one of:\n" + parameterNames())
        ->type_name ("ID=VALUE")->allow_extra_args (false)->multi_option_policy (CLI::MultiOptionPolicy::TakeAll);
    command.add_flag ("--ready", into.ready, "the piano has loaded");
    command.add_flag ("--no-audio", into.noAudio, "no audio device runs the instrument");
    command.add_option ("--active-strip", into.activeStrip, "the strip that sounds, from 0 to 7 (-1: none)")
        ->type_name ("N")->check (numberIn (-1.0, 7.0));
    command.add_option ("--step", into.step, "the pattern card's playhead, from 0 to 15 (-1: none)")
        ->type_name ("N")->check (numberIn (-1.0, 15.0));
    command.add_option ("--pressed-strip", into.pressedStrip, "a strip held with the mouse, from 0 to 7 (-1: none)")
        ->type_name ("N")->check (numberIn (-1.0, 7.0));
    command.add_option ("--pressed-variant", into.pressedVariant,
                        "how it is held: 0 chord and bass, 1 bass only, 2 to 7 the\n"
                        "notes view's cells")
        ->type_name ("V")->check (numberIn (0.0, 7.0));
    command.add_option ("--knob-value", into.knobValue, "a knob showing its value, as under the pointer (-1: none)")
        ->type_name ("K")->check (numberIn (-1.0, 15.0));
    command.add_option ("--level", into.level, "fills the level display as if the output had peaked there")
        ->type_name ("PEAK")->check (numberIn (0.0, DBL_MAX));
}

int runSnapshotCommand (const juce::StringArray& args)
{
    SnapshotArguments arguments;
    CLI::App command;
    command.name ("tessarel-cli snapshot");
    describeSnapshotCommand (command, arguments);

    SnapshotOptions options;
    juce::String error;
    // The offset skips a leading word "snapshot" when the caller left it in; main passes only the
    // words after it.
    const auto parsed = parseCommand (command, args, error, args.size() > 0 && args[0] == "snapshot" ? 1 : 0);
    if (parsed == Parsed::helped)
        return 0;
    // readArguments runs only on a clean parse; otherwise parseCommand has already filled error.
    if (parsed == Parsed::ok)
        error = readArguments (arguments, options);
    if (error.isNotEmpty())
    {
        std::cerr << "snapshot: " << error << "\n" << command.help();
        return 2;
    }

    // JUCE's GUI support must be set up before the processor and editor are made, and it stays up
    // until the run ends.
    const juce::ScopedJuceInitialiser_GUI gui;

    TessarelProcessor processor (TessarelProcessor::Options::withoutSamples());

    // Unknown IDs are found only here, and each one still exits with 2 before anything is painted.
    for (const auto& id : options.settingOrder)
    {
        if (! setParameter (processor, id, options.settings[id].getFloatValue()))
        {
            std::cerr << "snapshot: no parameter called " << id << "\n";
            return 2;
        }
    }

    processor.statusBoard().setEngineReady (options.ready);
    processor.statusBoard().setAudioRunning (! options.noAudio);
    processor.statusBoard().setActiveStrip (options.activeStrip);
    // The sounding strip plays the latched colour, as it does with no colour key held.
    processor.statusBoard().setActiveColour ((int) processor.apvts.getRawParameterValue (ParamIDs::colour)->load());
    processor.statusBoard().setCurrentStep (options.step);

    const int width = options.width;
    // The float cast keeps the ratio from integer division. For a design twice as wide as tall,
    // width 1120 gives height 560.
    const int height = juce::roundToInt ((float) width * TessarelEditor::designHeight / TessarelEditor::designWidth);

    juce::Image image (juce::Image::ARGB, width, height, true);
    {
        // The editor lives only in this block, so it is destroyed before the file is written,
        // while the processor is still alive.
        TessarelEditor editor (processor);
        editor.setSize (width, height);
        if (options.pressedStrip >= 0)
            editor.showStripAsPressed (options.pressedStrip, options.pressedVariant);
        if (options.knobValue >= 0)
            editor.showKnobValue (options.knobValue);

        // A resting picture has an empty level display; --level fills it as if the output had
        // peaked there for the last 72 ticks.
        const float previousLevel = processor.getStatus().outputLevel;
        // Each timerCallback records one tick of the set level, so levelHistorySize calls fill the
        // whole history. Afterwards the board's level is put back, leaving only the editor's
        // history changed.
        if (options.level)
        {
            processor.statusBoard().setOutputLevel (*options.level);
            for (int tick = 0; tick < TessarelEditor::levelHistorySize; ++tick)
                editor.timerCallback();
        }
        processor.statusBoard().setOutputLevel (previousLevel);

        juce::Graphics g (image);
        // The second argument ignores the component's alpha level, so the editor paints at full
        // opacity.
        editor.paintEntireComponent (g, true);

        // The strip was only shown held, never pressed: nothing to release on the way out.
        editor.showStripAsPressed (-1, options.pressedVariant);
    }

    // A FileOutputStream opened on an existing file writes at its end, so the old file is deleted
    // first; otherwise the PNG would follow the old bytes.
    options.out.deleteFile();
    juce::FileOutputStream stream (options.out);
    juce::PNGImageFormat png;
    // A file that cannot be opened or written exits with 1, apart from the usage errors' 2.
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "snapshot: cannot write " << options.out.getFullPathName() << "\n";
        return 1;
    }

    return 0;
}

} // namespace tessarel
