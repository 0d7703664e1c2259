#include "cli/Render.h"

#include "processor/TessarelProcessor.h"
#include "sound/AudioWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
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
        double seconds;
        int64_t sample = 0;
    };

    struct RenderOptions
    {
        juce::File midiIn, wavOut, eventsOut, midiOut, stateIn, captureOut;
        double sampleRate = 48000.0;
        int blockSize = 512;
        double tailSeconds = 4.0;
        std::optional<double> tempo;
        double startPpq = 0.0;
        std::vector<int> blockSizes;  // cycled in order; 0 is a host's parameter-only call
        std::vector<std::pair<juce::String, float>> settings;
        std::vector<Automation> automation;
    };

    struct TimedEvent
    {
        int64_t sample;
        juce::MidiMessage message;
    };

    // A host transport that plays from the start at a fixed tempo.
    class FixedTempoPlayHead final : public juce::AudioPlayHead
    {
    public:
        FixedTempoPlayHead (double bpmIn, double startPpqIn, double rateIn)
            : bpm (bpmIn), startPpq (startPpqIn), rate (rateIn) {}

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            info.setIsPlaying (true);
            info.setTimeInSamples (blockStart);
            info.setTimeInSeconds ((double) blockStart / rate);
            info.setPpqPosition (startPpq + (double) blockStart * bpm / 60.0 / rate);
            return info;
        }

        int64_t blockStart = 0;

    private:
        double bpm, startPpq, rate;
    };

    // Collects what reached the engine, with absolute sample positions.
    class EventRecorder final : public EngineEventListener
    {
    public:
        void engineEventsForBlock (const juce::MidiBuffer& events, int numSamples) override
        {
            for (const auto metadata : events)
                recorded.push_back ({ blockStart + metadata.samplePosition, metadata.getMessage() });
            blockStart += numSamples;
        }

        int64_t blockStart = 0;
        std::vector<TimedEvent> recorded;
    };

    bool fail (juce::OutputStream& errors, const juce::String& message)
    {
        errors << "tessarel-cli render: " << message << "\n";
        return false;
    }

    bool parseArguments (const juce::StringArray& args, RenderOptions& options, juce::OutputStream& errors)
    {
        for (int i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];
            const auto needValue = [&] (juce::String& value)
            {
                if (i + 1 >= args.size())
                    return fail (errors, "missing value after " + arg);
                value = args[++i];
                return true;
            };
            juce::String value;
            if (arg == "--midi" || arg == "--out" || arg == "--events" || arg == "--midi-out" || arg == "--state"
                || arg == "--capture")
            {
                if (! needValue (value)) return false;
                const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (value);
                (arg == "--midi" ? options.midiIn : arg == "--out" ? options.wavOut
                 : arg == "--events" ? options.eventsOut : arg == "--midi-out" ? options.midiOut
                 : arg == "--capture" ? options.captureOut : options.stateIn) = file;
            }
            else if (arg == "--sample-rate" || arg == "--block" || arg == "--tempo" || arg == "--start-ppq" || arg == "--tail")
            {
                if (! needValue (value)) return false;
                if (! value.containsOnly ("0123456789.-") || value.isEmpty())
                    return fail (errors, "not a number after " + arg + ": " + value);
                const double number = value.getDoubleValue();
                if (arg == "--sample-rate")
                {
                    if (number < 8000.0 || number > 384000.0) return fail (errors, "sample rate out of range");
                    options.sampleRate = number;
                }
                else if (arg == "--block")
                {
                    if (number < 1 || number > 65536) return fail (errors, "block size out of range");
                    options.blockSize = (int) number;
                }
                else if (arg == "--tempo")
                {
                    if (! (number > 0.0 && number <= 999.0)) return fail (errors, "tempo out of range");
                    options.tempo = number;
                }
                else if (arg == "--start-ppq") options.startPpq = number;
                else
                {
                    if (number < 0.0 || number > 600.0) return fail (errors, "tail out of range");
                    options.tailSeconds = number;
                }
            }
            else if (arg == "--blocks")
            {
                if (! needValue (value)) return false;
                options.blockSizes.clear();
                for (const auto& item : juce::StringArray::fromTokens (value, ",", {}))
                {
                    const auto size = item.trim();
                    if (size.isEmpty() || ! size.containsOnly ("0123456789") || size.length() > 6 || size.getIntValue() > 65536)
                        return fail (errors, "--blocks takes sizes from 0 to 65536 separated by commas, not " + value);
                    options.blockSizes.push_back (size.getIntValue());
                }
                if (std::all_of (options.blockSizes.begin(), options.blockSizes.end(), [] (int n) { return n == 0; }))
                    return fail (errors, "--blocks needs at least one size above 0");
            }
            else if (arg == "--automate")
            {
                if (! needValue (value)) return false;
                const auto id = value.upToFirstOccurrenceOf ("=", false, false).trim();
                const auto number = value.fromFirstOccurrenceOf ("=", false, false).upToFirstOccurrenceOf ("@", false, false).trim();
                const auto time = value.fromFirstOccurrenceOf ("@", false, false).trim();
                if (id.isEmpty() || number.isEmpty() || time.isEmpty() || ! time.containsOnly ("0123456789."))
                    return fail (errors, "--automate takes ID=VALUE@SECONDS, not " + value);
                const float v = number.getFloatValue();
                const double seconds = time.getDoubleValue();
                if (! std::isfinite (v) || ! (seconds >= 0.0 && seconds <= 24.0 * 3600.0))
                    return fail (errors, "not a usable value or time: " + value);
                options.automation.push_back ({ id, v, seconds });
            }
            else if (arg == "--set")
            {
                if (! needValue (value)) return false;
                const auto id = value.upToFirstOccurrenceOf ("=", false, false).trim();
                const auto number = value.fromFirstOccurrenceOf ("=", false, false).trim();
                if (id.isEmpty() || number.isEmpty() || ! value.contains ("="))
                    return fail (errors, "--set takes ID=VALUE, not " + value);
                const float v = number.getFloatValue();
                if (! std::isfinite (v))
                    return fail (errors, "not a number: " + value);
                options.settings.emplace_back (id, v);
            }
            else
                return fail (errors, "unknown option " + arg);
        }

        if (options.midiIn == juce::File() || options.wavOut == juce::File())
            return fail (errors, "--midi and --out are required");
        if (options.blockSizes.empty())
            options.blockSizes.push_back (options.blockSize);
        for (auto& change : options.automation)
            change.sample = (int64_t) std::llround (change.seconds * options.sampleRate);
        std::stable_sort (options.automation.begin(), options.automation.end(),
                          [] (const Automation& a, const Automation& b) { return a.sample < b.sample; });
        return true;
    }

    bool readMidi (const juce::File& file, double sampleRate, std::vector<TimedEvent>& events, juce::OutputStream& errors)
    {
        juce::FileInputStream in (file);
        if (! in.openedOk())
            return fail (errors, "cannot open MIDI file " + file.getFullPathName());

        juce::MidiFile midi;
        if (! midi.readFrom (in, true) || midi.getNumTracks() == 0)
            return fail (errors, "not a Standard MIDI File: " + file.getFullPathName());
        if (midi.getTimeFormat() == 0)
            return fail (errors, "MIDI file has no time format: " + file.getFullPathName());

        // Tempo changes anywhere in the file apply to all tracks.
        midi.convertTimestampTicksToSeconds();

        juce::MidiMessageSequence merged;
        for (int t = 0; t < midi.getNumTracks(); ++t)
            merged.addSequence (*midi.getTrack (t), 0.0);
        merged.sort();

        for (const auto* holder : merged)
        {
            const auto& message = holder->message;
            if (message.isMetaEvent())
                continue;
            const double seconds = message.getTimeStamp();
            if (! std::isfinite (seconds) || seconds < 0.0 || seconds > 24.0 * 3600.0)
                return fail (errors, "MIDI file has an event at an impossible time");
            events.push_back ({ (int64_t) std::llround (seconds * sampleRate), message });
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
            writer = createAudioWriter (wav, temp.getFile().createOutputStream(), sampleRate, 2, 32);
        }

        bool ok() const { return writer != nullptr && good; }

        void write (const juce::AudioBuffer<float>& block, int numSamples)
        {
            good = good && writer != nullptr && writer->writeFromAudioSampleBuffer (block, 0, numSamples);
        }

        bool finish()
        {
            if (! ok())
                return false;
            writer.reset();  // flushes the header
            return temp.overwriteTargetFileWithTemporary();
        }

    private:
        juce::TemporaryFile temp;
        std::unique_ptr<juce::AudioFormatWriter> writer;
        bool good = true;
    };

    bool writeEvents (const juce::File& file, const std::vector<TimedEvent>& events)
    {
        juce::MemoryOutputStream text;
        for (const auto& e : events)
        {
            text << juce::String (e.sample);
            const auto* data = e.message.getRawData();
            for (int i = 0; i < e.message.getRawDataSize(); ++i)
                text << " " << juce::String::toHexString ((int) data[i]).paddedLeft ('0', 2).toUpperCase();
            text << "\n";
        }
        const juce::TemporaryFile temp (file);
        return temp.getFile().replaceWithData (text.getData(), text.getDataSize())
               && temp.overwriteTargetFileWithTemporary();
    }

    bool writeEventsAsMidi (const juce::File& file, const std::vector<TimedEvent>& events, double sampleRate)
    {
        // 960 ticks a quarter note at 120 BPM: 1920 ticks a second.
        constexpr int ticksPerQuarter = 960;
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
        for (const auto& e : events)
        {
            auto message = e.message;
            message.setTimeStamp (std::round ((double) e.sample / sampleRate * 2.0 * ticksPerQuarter));
            track.addEvent (message);
        }
        track.updateMatchedPairs();

        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (ticksPerQuarter);
        midi.addTrack (track);
        return writeMidiFile (midi, file);
    }

    bool setParameter (TessarelProcessor& processor, const juce::String& id, float value)
    {
        auto* param = processor.apvts.getParameter (id);
        if (param == nullptr)
            return false;
        param->setValueNotifyingHost (param->convertTo0to1 (value));
        return true;
    }

    bool canWriteTo (const juce::File& file)
    {
        return file != juce::File() && ! file.isDirectory() && file.getParentDirectory().isDirectory()
               && file.getParentDirectory().hasWriteAccess();
    }
} // namespace

int runRenderCommand (const juce::StringArray& args, juce::OutputStream& errors)
{
    RenderOptions options;
    if (! parseArguments (args, options, errors))
        return 1;

    for (const auto& out : { options.wavOut, options.eventsOut, options.midiOut, options.captureOut })
        if (out != juce::File() && ! canWriteTo (out))
            return (fail (errors, "cannot write " + out.getFullPathName()), 1);

    std::vector<TimedEvent> events;
    if (! readMidi (options.midiIn, options.sampleRate, events, errors))
        return 1;

    TessarelProcessor processor;
    for (const auto& [id, value] : options.settings)
        if (! setParameter (processor, id, value))
            return (fail (errors, "unknown parameter " + id), 1);
    for (const auto& change : options.automation)
        if (processor.apvts.getParameter (change.id) == nullptr)
            return (fail (errors, "unknown parameter " + change.id), 1);

    if (options.stateIn != juce::File())
    {
        juce::MemoryBlock state;
        if (! options.stateIn.loadFileAsData (state))
            return (fail (errors, "cannot read state file " + options.stateIn.getFullPathName()), 1);
        processor.setStateInformation (state.getData(), (int) state.getSize());
    }

    std::unique_ptr<FixedTempoPlayHead> playHead;
    if (options.tempo)
    {
        playHead = std::make_unique<FixedTempoPlayHead> (*options.tempo, options.startPpq, options.sampleRate);
        processor.setPlayHead (playHead.get());
    }

    EventRecorder recorder;
    processor.setEngineEventListener (&recorder);
    const int largestBlock = *std::max_element (options.blockSizes.begin(), options.blockSizes.end());
    processor.setPlayConfigDetails (0, 2, options.sampleRate, largestBlock);
    processor.prepareToPlay (options.sampleRate, largestBlock);
    if (! processor.waitUntilReady (300000))
        return (fail (errors, "the piano did not finish loading"), 1);

    const int64_t lastEvent = events.empty() ? 0 : events.back().sample;
    const int64_t total = lastEvent + (int64_t) std::llround (options.tailSeconds * options.sampleRate) + 1;
    if (total > (int64_t) std::numeric_limits<int>::max())
        return (fail (errors, "render too long"), 1);

    WavOut wav (options.wavOut, options.sampleRate);
    if (! wav.ok())
        return (fail (errors, "cannot write " + options.wavOut.getFullPathName()), 1);
    juce::AudioBuffer<float> block (2, largestBlock);
    juce::MidiBuffer midi;
    size_t next = 0, nextChange = 0, nextSize = 0;

    for (int64_t start = 0; start < total;)
    {
        const int size = options.blockSizes[nextSize];
        nextSize = (nextSize + 1) % options.blockSizes.size();
        const int n = (int) std::min<int64_t> (size, total - start);

        // A host applies automation between blocks, at the first one that starts at or after
        // the change.
        for (; nextChange < options.automation.size() && options.automation[nextChange].sample <= start; ++nextChange)
            setParameter (processor, options.automation[nextChange].id, options.automation[nextChange].value);

        // An empty block takes the events at its start, as a host's parameter-only call does.
        block.setSize (2, n, false, false, true);
        midi.clear();
        while (next < events.size() && events[next].sample < start + std::max (n, 1))
        {
            midi.addEvent (events[next].message, (int) (events[next].sample - start));
            ++next;
        }
        if (playHead != nullptr)
            playHead->blockStart = start;

        processor.processBlock (block, midi);
        wav.write (block, n);
        start += n;
        processor.currentTake();  // the window's timer would collect the take as it grows
    }
    processor.setEngineEventListener (nullptr);
    processor.setPlayHead (nullptr);

    if (! wav.finish())
        return (fail (errors, "cannot write " + options.wavOut.getFullPathName()), 1);
    if (options.eventsOut != juce::File() && ! writeEvents (options.eventsOut, recorder.recorded))
        return (fail (errors, "cannot write " + options.eventsOut.getFullPathName()), 1);
    if (options.midiOut != juce::File() && ! writeEventsAsMidi (options.midiOut, recorder.recorded, options.sampleRate))
        return (fail (errors, "cannot write " + options.midiOut.getFullPathName()), 1);
    if (options.captureOut != juce::File() && ! processor.currentTake().writeTo (options.captureOut))
        return (fail (errors, "cannot write " + options.captureOut.getFullPathName()), 1);
    return 0;
}

} // namespace tessarel
