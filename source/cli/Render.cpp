/*
 * Renders a Standard MIDI File through the instrument offline. The render command's options are
 * declared, parsed and read into RenderOptions; the file's non-meta events from every track are
 * merged in time order and placed at sample positions. An OfflineHost then plays them through a
 * processor in the given block sizes, with the settings, a saved state, an optional fixed-tempo
 * transport and timed automation applied. Each block goes to a WAV kept in a temporary file that
 * replaces the target only once all is written; afterwards the engine's messages may be written as
 * text or as a MIDI file, and the current take saved.
 */
#include "cli/Render.h"

#include "cli/Arguments.h"
#include "host/OfflineHost.h"
#include "host/SetParameter.h"
#include "processor/TessarelProcessor.h"
#include "sound/AudioWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iostream>
#include <optional>
#include <vector>

namespace tessarel
{
namespace
{
    // A parameter change a host sends at a moment of the song.
    struct Automation
    {
        juce::String id;
        float value;
        // Seconds from the start of the render, from 0 to 24 hours as readAutomation allows,
        // turned into a sample position by rounding seconds times the rate.
        double seconds;
    };

    // The arguments checked and read: what the render does.
    struct RenderOptions
    {
        juce::File midiIn, wavOut, eventsOut, midiOut, stateIn, captureOut, sampleRoot;
        double sampleRate = 48000.0;
        double tailSeconds = 4.0;
        // Set only for a tempo above 0; left empty, no transport is installed and the instrument's
        // own clock runs.
        std::optional<double> tempo;
        double startPpq = 0.0;
        std::vector<int> blockSizes;  // cycled in order; 0 is a host's parameter-only call
        std::vector<std::pair<juce::String, float>> settings;
        std::vector<Automation> automation;
    };

    // Returns false so that the readers can end with return fail (...); failed below gives the
    // exit status 1 instead.
    bool fail (juce::OutputStream& errors, const juce::String& message)
    {
        errors << "tessarel-cli render: " << message << "\n";
        return false;
    }

    int failed (juce::OutputStream& errors, const juce::String& message)
    {
        fail (errors, message);
        return 1;
    }

    bool readBlockSizes (const juce::String& list, std::vector<int>& sizes, juce::OutputStream& errors)
    {
        for (const auto& item : juce::StringArray::fromTokens (list, ",", {}))
        {
            const auto size = item.trim();
            // Each item must be digits only, at most six of them, and not above 65536; the length
            // limit keeps the number well inside an int before it is compared. 333,0,0,64 gives
            // {333, 0, 0, 64}.
            if (size.isEmpty() || ! size.containsOnly ("0123456789") || size.length() > 6 || size.getIntValue() > 65536)
                return fail (errors, "--blocks takes sizes from 0 to 65536 separated by commas, not " + list);
            sizes.push_back (size.getIntValue());
        }
        // Needs a size above 0; the largest size also prepares the host in runRenderCommand, so it
        // must not be 0.
        if (std::all_of (sizes.begin(), sizes.end(), [] (int n) { return n == 0; }))
            return fail (errors, "--blocks needs at least one size above 0");
        return true;
    }

    bool readSetting (const juce::String& text, RenderOptions& options, juce::OutputStream& errors)
    {
        // From reverb=0.3 the id is reverb and the number 0.3; text with no = is refused by the
        // contains test.
        const auto id = text.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto number = text.fromFirstOccurrenceOf ("=", false, false).trim();
        if (id.isEmpty() || number.isEmpty() || ! text.contains ("="))
            return fail (errors, "--set takes ID=VALUE, not " + text);
        const float value = number.getFloatValue();
        // Only non-finite numbers are refused here; whether the id names a parameter is checked
        // once the processor exists.
        if (! std::isfinite (value))
            return fail (errors, "not a number: " + text);
        options.settings.emplace_back (id, value);
        return true;
    }

    bool readAutomation (const juce::String& text, RenderOptions& options, juce::OutputStream& errors)
    {
        const auto id = text.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto number = text.fromFirstOccurrenceOf ("=", false, false).upToFirstOccurrenceOf ("@", false, false).trim();
        const auto time = text.fromFirstOccurrenceOf ("@", false, false).trim();
        if (id.isEmpty() || number.isEmpty() || time.isEmpty() || ! time.containsOnly ("0123456789."))
            return fail (errors, "--automate takes ID=VALUE@SECONDS, not " + text);
        const float value = number.getFloatValue();
        const double seconds = time.getDoubleValue();
        // The negated test also refuses a time that reads as NaN; a day is the longest allowed,
        // the same bound readMidi puts on events.
        if (! std::isfinite (value) || ! (seconds >= 0.0 && seconds <= 24.0 * 3600.0))
            return fail (errors, "not a usable value or time: " + text);
        options.automation.push_back ({ id, value, seconds });
        return true;
    }

    bool readArguments (const RenderArguments& arguments, RenderOptions& options, juce::OutputStream& errors)
    {
        // The MIDI and WAV files are required options; every other file stays the empty File,
        // which later steps read as not asked for.
        options.midiIn = fileArgument (arguments.midi);
        options.wavOut = fileArgument (arguments.out);
        for (const auto& [name, file] : { std::pair { &arguments.events, &options.eventsOut },
                                          std::pair { &arguments.midiOut, &options.midiOut },
                                          std::pair { &arguments.capture, &options.captureOut },
                                          std::pair { &arguments.state, &options.stateIn },
                                          std::pair { &arguments.sampleRoot, &options.sampleRoot } })
            if (! name->empty())
                *file = fileArgument (*name);

        options.sampleRate = arguments.sampleRate;
        options.tailSeconds = arguments.tail;
        options.startPpq = arguments.startPpq;
        // A tempo of 0 or less leaves the optional empty; the option's own check already refuses 0
        // and below when it is given.
        if (arguments.tempo > 0.0)
            options.tempo = arguments.tempo;

        // A --blocks list takes the place of --block; otherwise the single size, cut to an int, is
        // cycled alone.
        if (! arguments.blocks.empty())
        {
            if (! readBlockSizes (juce::String::fromUTF8 (arguments.blocks.c_str()), options.blockSizes, errors))
                return false;
        }
        else
            options.blockSizes.push_back ((int) arguments.block);

        for (const auto& text : arguments.settings)
            if (! readSetting (juce::String::fromUTF8 (text.c_str()), options, errors))
                return false;
        for (const auto& text : arguments.automation)
            if (! readAutomation (juce::String::fromUTF8 (text.c_str()), options, errors))
                return false;
        return true;
    }

    bool readMidi (const juce::File& file, double sampleRate, std::vector<TimedMessage>& events, juce::OutputStream& errors)
    {
        juce::FileInputStream in (file);
        if (! in.openedOk())
            return fail (errors, "cannot open MIDI file " + file.getFullPathName());

        juce::MidiFile midi;
        if (! midi.readFrom (in, true) || midi.getNumTracks() == 0)
            return fail (errors, "not a Standard MIDI File: " + file.getFullPathName());
        // A file without a time format is refused before its ticks are turned into seconds.
        if (midi.getTimeFormat() == 0)
            return fail (errors, "MIDI file has no time format: " + file.getFullPathName());

        // Tempo changes anywhere in the file apply to all tracks.
        midi.convertTimestampTicksToSeconds();

        juce::MidiMessageSequence merged;
        for (int t = 0; t < midi.getNumTracks(); ++t)
            merged.addSequence (*midi.getTrack (t), 0.0);
        // Sorting puts the events of all tracks in time order, so the event list read below is in
        // time order and its last entry is the latest.
        merged.sort();

        for (const auto* holder : merged)
        {
            const auto& message = holder->message;
            if (message.isMetaEvent())
                continue;
            const double seconds = message.getTimeStamp();
            // The 24-hour bound keeps seconds times any allowed rate well inside int64 when it is
            // rounded.
            if (! std::isfinite (seconds) || seconds < 0.0 || seconds > 24.0 * 3600.0)
                return fail (errors, "MIDI file has an event at an impossible time");
            const auto* data = message.getRawData();
            // Rounded to the nearest sample: at 48000 Hz an event at 1.5 s lands at sample 72000.
            events.push_back ({ (int64_t) std::llround (seconds * sampleRate),
                                std::vector<uint8_t> (data, data + message.getRawDataSize()) });
        }
        return true;
    }

    // A 32-bit float WAV written block by block into a temporary file beside the target,
    // which replaces the target only once everything is written.
    class WavOut
    {
    public:
        WavOut (const juce::File& target, double sampleRate) : temp (target)
        {
            juce::WavAudioFormat wav;
            // The writer is left null when it cannot be made, which ok() reports; the temporary
            // file sits beside the target until finish swaps it in.
            writer = createAudioWriter (wav, temp.getFile().createOutputStream(), sampleRate, 2, 32);
        }

        bool ok() const { return writer != nullptr && good; }

        void write (const juce::AudioBuffer<float>& block, int numSamples)
        {
            // Once a write fails, good stays false and later writes are skipped, so finish refuses
            // to replace the target.
            good = good && writer != nullptr && writer->writeFromAudioSampleBuffer (block, 0, numSamples);
        }

        bool finish()
        {
            if (! ok())
                return false;
            writer.reset();  // flushes the header
            // Replaces the target with the finished temporary file; an earlier failure leaves any
            // previous file at the target as it was.
            return temp.overwriteTargetFileWithTemporary();
        }

    private:
        juce::TemporaryFile temp;
        std::unique_ptr<juce::AudioFormatWriter> writer;
        bool good = true;
    };

    bool writeEvents (const juce::File& file, const std::vector<TimedMessage>& events)
    {
        juce::MemoryOutputStream text;
        for (const auto& e : events)
        {
            // A line reads like 6000 90 3C 41: the absolute sample, then each byte as two
            // upper-case hex digits.
            text << juce::String (e.sample);
            for (const auto byte : e.bytes)
                text << " " << juce::String::toHexString ((int) byte).paddedLeft ('0', 2).toUpperCase();
            text << "\n";
        }
        // Written to a temporary file beside the target first, so the target changes only when the
        // whole text is written.
        const juce::TemporaryFile temp (file);
        return temp.getFile().replaceWithData (text.getData(), text.getDataSize())
               && temp.overwriteTargetFileWithTemporary();
    }

    bool writeEventsAsMidi (const juce::File& file, const std::vector<TimedMessage>& events, double sampleRate)
    {
        // 960 ticks a quarter note at 120 BPM: 1920 ticks a second.
        constexpr int ticksPerQuarter = 960;
        juce::MidiMessageSequence track;
        // 500000 microseconds a quarter note is 120 BPM, the rate the tick conversion below
        // assumes: at 48000 Hz, sample 6000 is 0.125 s, or 240 ticks.
        track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
        for (const auto& e : events)
            track.addEvent (juce::MidiMessage (e.bytes.data(), (int) e.bytes.size(),
                                               std::round ((double) e.sample / sampleRate * 2.0 * ticksPerQuarter)));
        // Links each note-on in the track with its matching note-off.
        track.updateMatchedPairs();

        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (ticksPerQuarter);
        midi.addTrack (track);
        return writeMidiFile (midi, file);
    }

    bool canWriteTo (const juce::File& file)
    {
        // Refuses the empty File, a folder, and a file whose folder is missing or not writable.
        return file != juce::File() && ! file.isDirectory() && file.getParentDirectory().isDirectory()
               && file.getParentDirectory().hasWriteAccess();
    }
} // namespace

void describeRenderCommand (CLI::App& command, RenderArguments& into)
{
    command.description ("Plays a Standard MIDI File through the instrument block by block, as a host would,\n"
                         "and writes a stereo WAV.");
    command.set_help_flag ("-h,--help", "prints this");
    // A repeated option counts as last given.
    command.option_defaults()->multi_option_policy (CLI::MultiOptionPolicy::TakeLast);

    command.add_option ("--midi", into.midi, "the Standard MIDI File to play")->type_name ("IN.mid")->required();
    command.add_option ("--out", into.out, "the stereo WAV to write, 32-bit float")->type_name ("OUT.wav")->required();
    command.add_option ("--events", into.events,
                        "every message the sound engine received, one a line:\n"
                        "absolute sample, then the bytes in hex (6000 90 3C 41)")
        ->type_name ("FILE");
    command.add_option ("--midi-out", into.midiOut, "the same messages as a MIDI file")->type_name ("FILE");
    command.add_option ("--capture", into.capture, "the take the capture button would give after the render")
        ->type_name ("FILE");
    command.add_option ("--sample-rate", into.sampleRate, "from 8000 to 384000")
        ->type_name ("HZ")->check (numberIn (8000.0, 384000.0))->capture_default_str();
    command.add_option ("--block", into.block, "the host's block size, from 1 to 65536")
        ->type_name ("N")->check (numberIn (1.0, 65536.0))->capture_default_str();
    command.add_option ("--blocks", into.blocks,
                        "block sizes cycled in order, such as 333,0,0,64, as a host\n"
                        "with changing blocks sends them; an empty block takes the\n"
                        "events at its start, as a host's parameter-only call does")
        ->type_name ("LIST");
    // TakeAll overrides the command's last-given default, so each --set adds one setting;
    // allow_extra_args (false) keeps one value to each occurrence.
    command.add_option ("--set", into.settings, "a raw parameter value, the parameter one of:\n" + parameterNames())
        ->type_name ("ID=VALUE")->allow_extra_args (false)->multi_option_policy (CLI::MultiOptionPolicy::TakeAll);
    command.add_option ("--automate", into.automation,
                        "a parameter change, applied at the first block that starts\n"
                        "at or after that time")
        ->type_name ("ID=VALUE@SECONDS")->allow_extra_args (false)->multi_option_policy (CLI::MultiOptionPolicy::TakeAll);
    command.add_option ("--state", into.state, "a saved state block to start from")->type_name ("FILE");
    command.add_option ("--tempo", into.tempo,
                        "a host playing at that tempo, up to 999; without it the\n"
                        "instrument's own clock runs")
        ->type_name ("BPM")->check (numberIn (0.0, 999.0, true));
    // The widest finite range, so the check refuses only NaN and infinities.
    command.add_option ("--start-ppq", into.startPpq, "where that host's song starts, in quarter notes")
        ->type_name ("Q")->check (numberIn (-DBL_MAX, DBL_MAX))->capture_default_str();
    command.add_option ("--tail", into.tail, "how long to play on after the last event, up to 600")
        ->type_name ("SECONDS")->check (numberIn (0.0, 600.0))->capture_default_str();
    command.add_option ("--sample-root", into.sampleRoot,
                        "the folder that holds piano/ (written there if missing);\n"
                        "by default the user's application data folder")
        ->type_name ("DIR");
}

int runRenderCommand (const juce::StringArray& args, juce::OutputStream& errors)
{
    RenderArguments arguments;
    CLI::App command;
    command.name ("tessarel-cli render");
    describeRenderCommand (command, arguments);
    juce::String error;
    if (const auto parsed = parseCommand (command, args, error); parsed != Parsed::ok)
        return parsed == Parsed::failed ? failed (errors, error) : 0;

    RenderOptions options;
    if (! readArguments (arguments, options, errors))
        return 1;

    // Every output is checked before the MIDI is read or the piano loads, so a bad path fails at
    // once.
    for (const auto& out : { options.wavOut, options.eventsOut, options.midiOut, options.captureOut })
        if (out != juce::File() && ! canWriteTo (out))
            return failed (errors, "cannot write " + out.getFullPathName());

    std::vector<TimedMessage> events;
    if (! readMidi (options.midiIn, options.sampleRate, events, errors))
        return 1;

    TessarelProcessor::Options processorOptions;
    processorOptions.sampleRoot = options.sampleRoot;
    TessarelProcessor processor (processorOptions);
    for (const auto& [id, value] : options.settings)
        if (! setParameter (processor, id, value))
            return failed (errors, "unknown parameter " + id);
    // Automation ids are only checked here; the values reach the processor through the host when
    // the render reaches their time.
    for (const auto& change : options.automation)
        if (processor.apvts.getParameter (change.id) == nullptr)
            return failed (errors, "unknown parameter " + change.id);

    if (options.stateIn != juce::File())
    {
        juce::MemoryBlock state;
        if (! options.stateIn.loadFileAsData (state))
            return failed (errors, "cannot read state file " + options.stateIn.getFullPathName());
        processor.setStateInformation (state.getData(), (int) state.getSize());
    }

    std::optional<FixedTempoTransport> transport;
    if (options.tempo)
        transport.emplace (*options.tempo, options.startPpq);

    // The largest size prepares the host; readBlockSizes made sure it is above 0.
    const int largestBlock = *std::max_element (options.blockSizes.begin(), options.blockSizes.end());
    OfflineHost host (processor, options.sampleRate, largestBlock);
    if (transport)
        host.setPlayHead (&*transport);
    for (const auto& change : options.automation)
        host.automate (change.id, change.value, (int64_t) std::llround (change.seconds * options.sampleRate));

    // Waits up to 300000 ms, five minutes, for the piano before any block is played.
    if (! processor.waitUntilReady (300000))
        return failed (errors, "the piano did not finish loading");

    const int64_t lastEvent = events.empty() ? 0 : events.back().sample;
    // The + 1 keeps the last event's own sample inside the render: a last event at 96000 with a 4
    // s tail at 48000 Hz gives 96000 + 192000 + 1 = 288001 samples.
    const int64_t total = lastEvent + (int64_t) std::llround (options.tailSeconds * options.sampleRate) + 1;
    // The length must fit an int; longer renders are refused before the WAV is opened.
    if (total > (int64_t) std::numeric_limits<int>::max())
        return failed (errors, "render too long");

    WavOut wav (options.wavOut, options.sampleRate);
    if (! wav.ok())
        return failed (errors, "cannot write " + options.wavOut.getFullPathName());
    // The events are moved into the host, and each block is written to the WAV as the host
    // produces it.
    host.play (total, options.blockSizes, std::move (events),
               [&] (const juce::AudioBuffer<float>& block) { wav.write (block, block.getNumSamples()); });

    // The WAV is finished first; the event files and the take follow only if it was written.
    if (! wav.finish())
        return failed (errors, "cannot write " + options.wavOut.getFullPathName());
    if (options.eventsOut != juce::File() && ! writeEvents (options.eventsOut, host.events))
        return failed (errors, "cannot write " + options.eventsOut.getFullPathName());
    if (options.midiOut != juce::File() && ! writeEventsAsMidi (options.midiOut, host.events, options.sampleRate))
        return failed (errors, "cannot write " + options.midiOut.getFullPathName());
    // The take as it stands once the whole render has played.
    if (options.captureOut != juce::File() && ! processor.currentTake().writeTo (options.captureOut))
        return failed (errors, "cannot write " + options.captureOut.getFullPathName());
    return 0;
}

} // namespace tessarel
