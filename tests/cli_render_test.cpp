#include "testing/SyntheticPiano.h"
#include "sound/PianoLoader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
struct CliResult
{
    int exitCode = -1;
    juce::String output;
};

CliResult runCli (const juce::StringArray& args)
{
    juce::StringArray command { TESSAREL_CLI_PATH };
    command.addArray (args);
    juce::ChildProcess process;
    CliResult result;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;
    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    result.exitCode = (int) process.getExitCode();
    return result;
}

// A bar of C held on the strip key, with a piano note in the middle.
void writeMidi (const juce::File& file)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);
    track.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
    track.addEvent (juce::MidiMessage::noteOn (2, 72, (juce::uint8) 90), 960);
    track.addEvent (juce::MidiMessage::noteOff (2, 72), 1920);
    track.addEvent (juce::MidiMessage::noteOff (1, 48), 3840);
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (960);
    midi.addTrack (track);
    juce::FileOutputStream out (file);
    midi.writeTo (out);
}

class CliRender : public ::testing::Test
{
protected:
    juce::TemporaryFile folderName;
    juce::File dir;

    void SetUp() override
    {
        dir = folderName.getFile();
        dir.createDirectory();
        writeMidi (dir.getChildFile ("in.mid"));
        // The piano the renders load, in a moment, from here rather than the real home.
        tessarel::writeQuickPiano (dir.getChildFile ("samples"));
    }
    void TearDown() override { dir.deleteRecursively(); }

    juce::String path (const char* name) const { return dir.getChildFile (name).getFullPathName(); }

    // A render with the quick piano, unless the arguments name a sample root of their own.
    CliResult render (const juce::StringArray& args) const
    {
        juce::StringArray command { "render", "--sample-root", path ("samples") };
        command.addArray (args);
        return runCli (command);
    }
};
} // namespace

TEST_F (CliRender, RendersAudioEventsAndAMidiFile)
{
    const auto result = render ({ "--midi", path ("in.mid"), "--out", path ("out.wav"),
                                  "--events", path ("events.txt"), "--midi-out", path ("played.mid"),
                                  "--set", "pattern=0", "--set", "humanize=0", "--tail", "1" });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    // Events: the pedal, then the Ballad's first step (chord at 109, bass at 104) at sample 0;
    // the piano note passes through on its own channel at 24000 (one beat at 120 BPM).
    const auto lines = juce::StringArray::fromLines (dir.getChildFile ("events.txt").loadFileAsString().trim());
    ASSERT_GE (lines.size(), 8);
    EXPECT_EQ (lines[0], "0 B0 40 7F");
    EXPECT_EQ (lines[1], "0 90 3C 6D");
    EXPECT_EQ (lines[5], "0 90 24 68");
    EXPECT_TRUE (lines.contains ("24000 91 48 5A"));
    EXPECT_TRUE (lines.contains ("48000 81 48 00"));
    EXPECT_TRUE (lines.contains ("24000 80 3C 00"));  // step 4 of the Ballad restrikes the chord
    EXPECT_FALSE (lines.contains ("0 90 30 64"));       // the strip key itself never sounds

    // The audio: stereo at the render rate, from sample 0 to the last event plus the tail.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (dir.getChildFile ("out.wav")));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->lengthInSamples, 96000 + 48000 + 1);

    // The MIDI file holds the same messages at the same times. (A MIDI file reader may put
    // note-offs first among events at one tick, so compare them as sorted lists.)
    juce::FileInputStream in (dir.getChildFile ("played.mid"));
    juce::MidiFile played;
    ASSERT_TRUE (played.readFrom (in));
    played.convertTimestampTicksToSeconds();
    std::vector<std::tuple<int64_t, int, int, int>> fromFile, fromEvents;
    for (const auto* holder : *played.getTrack (0))
        if (! holder->message.isMetaEvent())
        {
            const auto* raw = holder->message.getRawData();
            fromFile.emplace_back (std::llround (holder->message.getTimeStamp() * 48000.0 / 25.0) * 25, raw[0], raw[1], raw[2]);
        }
    for (const auto& line : lines)
    {
        const auto fields = juce::StringArray::fromTokens (line, " ", "");
        fromEvents.emplace_back (std::llround (fields[0].getDoubleValue() / 25.0) * 25, fields[1].getHexValue32(),
                                 fields[2].getHexValue32(), fields[3].getHexValue32());
    }
    std::sort (fromFile.begin(), fromFile.end());
    std::sort (fromEvents.begin(), fromEvents.end());
    EXPECT_EQ (fromFile, fromEvents);
}

TEST_F (CliRender, FollowsAHostTempoWhenGivenOne)
{
    // At 60 BPM with a host playing from quarter note 0, Ballad steps are 12000 samples apart.
    const auto result = render ({ "--midi", path ("in.mid"), "--out", path ("out.wav"),
                                  "--events", path ("events.txt"), "--set", "pattern=0", "--set", "humanize=0",
                                  "--tempo", "60", "--tail", "0" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto text = dir.getChildFile ("events.txt").loadFileAsString();
    EXPECT_TRUE (text.contains ("\n24000 80 3C 00")) << text;  // step 2 at 2 × 12000
    EXPECT_FALSE (text.contains ("\n12000 80 3C 00"));        // step 1 holds the chord
}

TEST_F (CliRender, ClearErrorsAndNothingHalfWritten)
{
    struct Case { juce::StringArray args; const char* message; };
    dir.getChildFile ("garbage.mid").replaceWithText ("MThd but not really a MIDI file");
    const Case cases[] {
        { { "--midi", path ("missing.mid"), "--out", path ("out.wav") }, "cannot open" },
        { { "--midi", path ("garbage.mid"), "--out", path ("out.wav") }, "not a Standard MIDI File" },
        { { "--midi", path ("in.mid"), "--out", path ("out.wav"), "--set", "loudness=3" }, "unknown parameter" },
        { { "--midi", path ("in.mid"), "--out", path ("no/such/folder/out.wav") }, "cannot write" },
        { { "--midi", path ("in.mid") }, "required" },
        { { "--midi", path ("in.mid"), "--out", path ("out.wav"), "--blocks", "0,0" }, "at least one size" },
        { { "--midi", path ("in.mid"), "--out", path ("out.wav"), "--blocks", "64,x" }, "--blocks takes" },
        { { "--midi", path ("in.mid"), "--out", path ("out.wav"), "--automate", "volume=0.1" }, "--automate takes" },
        { { "--midi", path ("in.mid"), "--out", path ("out.wav"), "--automate", "loud=1@2" }, "unknown parameter" },
        { { "--midi", path ("in.mid"), "--out", path ("out.wav"), "--set", "volume" }, "--set takes" },
        { { "--midi", path ("in.mid"), "--out", path ("out.wav"), "--sample-rate", "7999" }, "--sample-rate" },
        { { "--midi", path ("in.mid"), "--out", path ("out.wav"), "--sample-rate", "384001" }, "--sample-rate" },
        { { "--midi", path ("in.mid"), "--out", path ("out.wav"), "--block", "0" }, "--block" },
        { { "--midi", path ("in.mid"), "--out", path ("out.wav"), "--block", "65537" }, "--block" },
        { { "--midi", path ("in.mid"), "--out", path ("out.wav"), "--tempo", "0" }, "--tempo" },
        { { "--midi", path ("in.mid"), "--out", path ("out.wav"), "--tempo", "1000" }, "--tempo" },
        { { "--midi", path ("in.mid"), "--out", path ("out.wav"), "--tempo", "nan" }, "--tempo" },
        { { "--midi", path ("in.mid"), "--out", path ("out.wav"), "--tail", "-1" }, "--tail" },
        { { "--midi", path ("in.mid"), "--out", path ("out.wav"), "--tail", "601" }, "--tail" },
        { { "--midi", path ("in.mid"), "--out", path ("out.wav"), "--loudness", "3" }, "--loudness" },
        { { "--midi", path ("in.mid"), "--out", path ("out.wav"), "--set", "volume=1", "tone=1" }, "tone=1" },
        { { "--midi", path ("in.mid"), "--out" }, "--out" },
    };
    for (const auto& c : cases)
    {
        const auto result = render (c.args);
        EXPECT_EQ (result.exitCode, 1) << c.args.joinIntoString (" ");
        EXPECT_TRUE (result.output.contains (c.message)) << result.output;
        EXPECT_FALSE (dir.getChildFile ("out.wav").exists());
    }
}

// A host's variable blocks, flush calls of zero samples among them, change nothing the
// engine is given: the same messages at the same samples as in even blocks of 512.
TEST_F (CliRender, VariableAndEmptyBlocksGiveTheEngineTheSameEvents)
{
    // Strips pressed and released on and off the block edges, under the pedal, with a
    // sixteenth-note pattern running and a piano note on top.
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0);
    const std::pair<int, int> presses[] { { 0, 48 }, { 1000, 53 }, { 2011, 55 }, { 3333, 57 } };
    for (const auto& [tick, note] : presses)
    {
        track.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), tick);
        track.addEvent (juce::MidiMessage::noteOff (1, note), tick + 900);
    }
    track.addEvent (juce::MidiMessage::noteOn (1, 76, (juce::uint8) 80), 1500);
    track.addEvent (juce::MidiMessage::noteOff (1, 76), 2500);
    track.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 2400);
    track.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 2600);
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (960);
    midi.addTrack (track);
    {
        juce::FileOutputStream out (dir.getChildFile ("pattern.mid"));
        midi.writeTo (out);
    }

    const auto renderIn = [&] (const juce::StringArray& blocks, const char* events)
    {
        juce::StringArray args { "--midi", path ("pattern.mid"), "--out", path ("out.wav"), "--events", path (events),
                                 "--set", "style=5", "--set", "pattern=1", "--set", "humanize=0", "--tail", "0.5" };
        args.addArray (blocks);
        const auto result = render (args);
        EXPECT_EQ (result.exitCode, 0) << result.output;
        return dir.getChildFile (events).loadFileAsString();
    };
    const auto even = renderIn ({ "--block", "512" }, "even.txt");
    ASSERT_GT (juce::StringArray::fromLines (even).size(), 30) << even;
    EXPECT_EQ (renderIn ({ "--blocks", "512,0" }, "flushes.txt"), even);
    EXPECT_EQ (renderIn ({ "--blocks", "333,0,0,64" }, "ragged.txt"), even);
}

TEST_F (CliRender, AutomationTakesEffectAtTheNextBlock)
{
    // The Ballad on a held C strip; the accompaniment switched off at one second, which
    // the first block starting at or after sample 48000 (94 × 512 = 48128) carries: no
    // note starts from there on.
    const auto result = render ({ "--midi", path ("in.mid"), "--out", path ("out.wav"), "--events", path ("events.txt"),
                                  "--set", "pattern=0", "--set", "humanize=0", "--automate", "pattern=5@1", "--tail", "0" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    int notesBefore = 0, notesAfter = 0;
    for (const auto& line : juce::StringArray::fromLines (dir.getChildFile ("events.txt").loadFileAsString().trim()))
    {
        const auto fields = juce::StringArray::fromTokens (line, " ", "");
        if (fields[1].startsWith ("9") && fields[1] != "91")  // the performer's notes, not the piano note on channel 2
            (fields[0].getLargeIntValue() < 48128 ? notesBefore : notesAfter)++;
    }
    EXPECT_GT (notesBefore, 0);
    EXPECT_EQ (notesAfter, 0);
}

TEST_F (CliRender, CapturesTheTakeTheWindowWouldGive)
{
    // The C strip's Ballad under a piano note: the take starts with its first note and
    // holds the chord, the bass and the player's note, timed at 120 bpm from bar 1.
    const auto result = render ({ "--midi", path ("in.mid"), "--out", path ("out.wav"), "--capture", path ("take.mid"),
                                  "--set", "pattern=0", "--set", "humanize=0", "--tail", "1" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    juce::FileInputStream in (dir.getChildFile ("take.mid"));
    juce::MidiFile take;
    ASSERT_TRUE (take.readFrom (in));
    EXPECT_EQ (take.getTimeFormat(), 960);
    std::vector<std::pair<int, int>> starts;  // (tick, note)
    for (int t = 0; t < take.getNumTracks(); ++t)
        for (const auto* holder : *take.getTrack (t))
            if (holder->message.isNoteOn())
                starts.emplace_back ((int) holder->message.getTimeStamp(), holder->message.getNoteNumber());
    ASSERT_FALSE (starts.empty());
    EXPECT_EQ (starts.front().first, 0);
    const auto has = [&] (int tick, int note) { return std::find (starts.begin(), starts.end(), std::make_pair (tick, note)) != starts.end(); };
    EXPECT_TRUE (has (0, 60));    // the chord's lowest voice, as the engine played it at sample 0
    EXPECT_TRUE (has (0, 36));    // the bass
    EXPECT_TRUE (has (960, 72));  // the player's note, one beat in
}

TEST_F (CliRender, WritesThePianoIntoTheSampleRootItIsGiven)
{
    if (tessarel::getEmbeddedPianoFiles().empty())
        GTEST_SKIP() << "built without the piano recordings";
    const auto result = render ({ "--midi", path ("in.mid"), "--out", path ("out.wav"), "--tail", "0",
                                  "--sample-root", path ("fresh") });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (dir.getChildFile ("fresh/piano/index.json").existsAsFile());
    EXPECT_EQ (dir.getChildFile ("fresh/piano").getNumberOfChildFiles (juce::File::findFiles),
               (int) tessarel::getEmbeddedPianoFiles().size());
}

namespace
{
// The README quotes each command's usage as --help prints it.
juce::String readme()
{
    return juce::File (TESSAREL_SOURCE_DIR).getChildFile ("README.md").loadFileAsString().replace ("\r\n", "\n");
}
} // namespace

TEST (CliUsage, EveryCommandsHelpListsItsOptionsAsTheReadmeQuotesIt)
{
    struct Case { juce::StringArray args; juce::StringArray options; };
    const Case cases[] {
        { { "render", "--help" },
          { "--midi", "--out", "--events", "--midi-out", "--capture", "--sample-rate", "--block", "--blocks", "--set",
            "--automate", "--state", "--tempo", "--start-ppq", "--tail", "--sample-root" } },
        { { "snapshot", "--help" },
          { "--out", "--width", "--set", "--ready", "--active-strip", "--step", "--pressed-strip", "--pressed-variant",
            "--level" } },
    };
    const auto everything = runCli ({ "--help" });
    EXPECT_EQ (everything.exitCode, 0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto help = runCli (c.args);
        EXPECT_EQ (help.exitCode, 0);
        for (const auto& option : c.options)
        {
            EXPECT_TRUE (help.output.contains ("  " + option + " ")) << option;
            EXPECT_TRUE (everything.output.contains ("    " + option + " ")) << option;
        }
        EXPECT_TRUE (readme().contains (help.output.trimEnd())) << help.output;
    }
}

TEST (CliUsage, NoCommandOrAnUnknownOneShowsTheUsageAndFails)
{
    for (const auto& args : { juce::StringArray {}, juce::StringArray { "paint" } })
    {
        const auto result = runCli (args);
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_TRUE (result.output.contains ("render")) << result.output;
        EXPECT_TRUE (result.output.contains ("snapshot")) << result.output;
    }
}
