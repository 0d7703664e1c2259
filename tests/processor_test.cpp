#include "ProcessorHarness.h"
#include "common/Exact.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <limits>
#include <set>

using namespace tessarel;
using namespace tessarel::testing;

TEST (Processor, AnswersTheHostsIdentityQuestions)
{
    ProcessorHarness h;
    auto& p = h.processor;
    EXPECT_EQ (p.getName(), "Orevan Tessarel");
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Concert Grand");
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 4.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_TRUE (p.producesMidi());  // the accompaniment, for the host to record
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());

    EXPECT_EQ (p.getBusCount (true), 0);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());

    for (const auto& [set, supported] : { std::pair { juce::AudioChannelSet::stereo(), true },
                                          std::pair { juce::AudioChannelSet::mono(), false },
                                          std::pair { juce::AudioChannelSet::create5point1(), false } })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (set);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), supported) << set.getDescription();
    }
}

TEST (Processor, EveryParameterInOrderWithDefaultsAndRanges)
{
    ProcessorHarness h;
    struct Expected { const char* id; const char* name; float min, max, def; };
    const Expected expected[] {
        { "volume", "Volume", 0, 1, 0.8f },   { "reverb", "Reverb", 0, 1, 0.22f },
        { "tone", "Tone", 0, 1, 0.64f },      { "humanize", "Humanize", 0, 1, 0.25f },
        { "style", "Style", 0, 31, 0 },       { "pattern", "Pattern", 0, 31, 31 },
        { "notes", "Notes mode", 0, 1, 0 },   { "sustain", "Sustain", 0, 1, 1 },
        { "key", "Key", 0, 11, 0 },           { "minor", "Minor", 0, 1, 0 },
        { "voicing", "Voicing", 0, 2, 0 },    { "colour", "Colour", 0, 31, 0 },
        { "chordInput", "Chords from", 0, 1, 0 }, { "split", "Split", 36, 72, 54 },
        { "hold", "Hold", 0, 1, 0 },          { "intro", "Intro", 0, 1, 0 },
        { "fill", "Fill", 0, 1, 0 },          { "ending", "Ending", 0, 1, 0 },
        { "resonance", "Resonance", 0, 1, 0.5f }, { "tempo", "Tempo", 40, 240, 120 },
    };

    const auto& params = h.processor.getParameters();
    ASSERT_EQ (params.size(), (int) std::size (expected));
    for (int i = 0; i < (int) std::size (expected); ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        const auto& e = expected[i];
        EXPECT_EQ (p->getParameterID(), e.id);
        EXPECT_EQ (p->getName (64), e.name);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_FLOAT_EQ (p->getNormalisableRange().start, e.min) << e.id;
        EXPECT_FLOAT_EQ (p->getNormalisableRange().end, e.max) << e.id;
        EXPECT_FLOAT_EQ (h.get (e.id), e.def) << e.id;
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), e.def) << e.id;
    }

    auto* voicing = dynamic_cast<juce::AudioParameterChoice*> (h.processor.apvts.getParameter ("voicing"));
    ASSERT_NE (voicing, nullptr);
    EXPECT_EQ (voicing->choices, (juce::StringArray { "Smooth", "Open", "Wide" }));
}

TEST (Processor, HostsShowKeyStylePatternVoicingAndColourByName)
{
    // As a host reads them: the text of each normalised step, and the raw value it sets. A
    // fixed list (key, voicing) has one step per entry; a list that grows (genres, cards,
    // colours) has 32 steps, its entries on the first ones, Off on the top one, and every
    // other step named after the entry it plays.
    ProcessorHarness h;
    juce::StringArray genres;
    for (const auto& genre : getStyleTable().genres)
        genres.add (juce::String::fromUTF8 (genre.name));
    struct Expected { const char* id; juce::StringArray names; int steps; juce::String beyond; };
    const Expected expected[] {
        { "key", juce::StringArray::fromTokens (juce::String::fromUTF8 ("C D\xe2\x99\xad D E\xe2\x99\xad E F F\xe2\x99\xaf "
                                                                       "G A\xe2\x99\xad A B\xe2\x99\xad B"), " ", ""), 12, {} },
        { "voicing", { "Smooth", "Open", "Wide" }, 3, {} },
        { "pattern", { "1", "2", "3", "4", "5" }, 32, "Off" },
        { "colour", { "Plain", "7", "sus4", "sus2", "add9", "6" }, 32, "Plain" },
        { "style", genres, 32, genres[genres.size() - 1] },
    };
    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.id);
        auto* param = h.processor.apvts.getParameter (e.id);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getNumSteps(), e.steps);
        EXPECT_TRUE (param->isDiscrete());
        for (int step = 0; step < e.steps; ++step)
        {
            const float normalised = (float) step / (float) (e.steps - 1);
            const auto name = step < e.names.size() ? e.names[step] : e.beyond;
            EXPECT_EQ (param->getText (normalised, 64), name) << step;
            param->setValueNotifyingHost (normalised);
            EXPECT_EQ (h.get (e.id), (float) step);  // the raw value is the step
        }
        for (int i = 0; i < e.names.size(); ++i)
            EXPECT_NEAR (param->getValueForText (e.names[i]), (float) i / (float) (e.steps - 1), 1e-6f) << i;
    }
    // "Off" is the top step, where the window writes it.
    EXPECT_FLOAT_EQ (h.processor.apvts.getParameter ("pattern")->getValueForText ("Off"), 1.0f);
    EXPECT_EQ (getStyleTable().genres.size(), 10u);
    // The genre names are UTF-8: a middle dot, not "Â·".
    EXPECT_EQ (h.processor.apvts.getParameter ("style")->getText (1.0f / 31.0f, 64),
               juce::String::fromUTF8 ("R&B \xc2\xb7 Soul"));
}

// A host keeps automation as a fraction of the range. Appending an entry to a list that
// grows (a genre, a card, a colour) must leave every fraction a host saved on the entry it
// selected: the parameter built from the longer list maps it to the same step and name.
TEST (Processor, AutomationOfAGrowingListSelectsTheSameEntryAfterAnAppend)
{
    for (const auto& info : parameterTable())
    {
        if (info.kind != ParameterInfo::Kind::growing)
            continue;
        SCOPED_TRACE (info.id);
        auto longer = info;
        longer.labels.insert (info.param == Param::pattern ? info.labels.size() - 1 : info.labels.size(), "New");
        const auto before = createParameter (info);
        const auto after = createParameter (longer);
        const int entries = info.param == Param::pattern ? info.labels.size() - 1 : info.labels.size();
        for (int entry = 0; entry < entries; ++entry)
        {
            const float saved = before->convertTo0to1 ((float) entry);
            EXPECT_FLOAT_EQ (after->convertFrom0to1 (saved), (float) entry);
            EXPECT_EQ (after->getText (saved, 64), before->getText (saved, 64));
        }
        if (info.param == Param::pattern)
        {
            EXPECT_EQ (after->getText (1.0f, 64), "Off");
            EXPECT_EQ (after->getText (before->convertTo0to1 ((float) entries), 64), "New");
        }
    }
}

TEST (Processor, TheParameterTableListsEveryParameterInHostOrder)
{
    ProcessorHarness h;
    const auto& params = h.processor.getParameters();
    ASSERT_EQ ((int) parameterTable().size(), params.size());
    for (size_t i = 0; i < parameterTable().size(); ++i)
    {
        const auto& info = parameterTable()[i];
        EXPECT_EQ ((size_t) info.param, i);
        EXPECT_EQ (&parameterInfo (info.param), &info);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), info.id);
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), info.defaultValue) << info.id;
    }
}

TEST (Processor, EveryParameterCanBeSetAndReadBackThroughTheHostInterface)
{
    ProcessorHarness h;
    for (auto* base : h.processor.getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (base);
        ASSERT_NE (param, nullptr);
        const bool isBool = dynamic_cast<juce::AudioParameterBool*> (param) != nullptr;
        for (float normalised : { 1.0f, 0.0f, 0.37f, 0.81f })
        {
            if (isBool && normalised > 0.0f && normalised < 1.0f)
                continue;
            param->setValueNotifyingHost (normalised);
            // Stepped parameters snap to their nearest legal value; the processor reads the same.
            const float expected = param->convertFrom0to1 (normalised);
            EXPECT_NEAR (param->convertFrom0to1 (param->getValue()), expected, 1e-6f) << param->getParameterID();
            EXPECT_NEAR (h.get (param->getParameterID().toRawUTF8()), expected, 1e-6f) << param->getParameterID();
        }
    }
}

// A window that floods the queue gets its presses refused first: the release of every press
// the queue took still gets in, so no strip is left held when the flood drains.
TEST (Processor, AFullStripQueueRefusesPressesNeverTheirReleases)
{
    ProcessorHarness h;
    h.installEngine();
    int presses = 0;
    while (h.processor.pushStripEvent (presses % 8, 0, true))
        ++presses;
    EXPECT_GT (presses, 200);
    EXPECT_LT (presses, 255);
    const int lastStrip = (presses - 1) % 8;
    EXPECT_TRUE (h.processor.pushStripEvent (lastStrip, 0, false));
    EXPECT_FALSE (h.processor.pushStripEvent (0, 0, true));

    for (int i = 0; i < 10; ++i)
        h.block (64);
    EXPECT_EQ (h.processor.getPerformer().getHeldStrip(), -1);
    EXPECT_EQ (h.processor.getStatus().activeStrip, -1);
    EXPECT_TRUE (h.processor.pushStripEvent (0, 0, true));  // and the queue takes presses again
}

// Clicks made while no audio ran (the device closed, the host stopped) are not played all at
// once when it starts again.
TEST (Processor, ClicksQueuedWhileNoAudioRanAreForgotten)
{
    ProcessorHarness h;
    h.installEngine();
    h.processor.releaseResources();
    ASSERT_TRUE (h.processor.pushStripEvent (3, 0, true));
    h.processor.prepareToPlay (48000.0, 512);
    h.block (512);
    EXPECT_EQ (h.processor.getPerformer().getHeldStrip(), -1);
    EXPECT_TRUE (h.noteOns().empty());
}

TEST (Processor, StripEventsTheWindowCannotMakeAreDropped)
{
    struct Case { int strip, variant; bool accepted; };
    const Case cases[] {
        { 0, 0, true }, { 7, 1, true }, { 3, 7, true },
        { 8, 0, false }, { -1, 0, false }, { 9, 2, false }, { 2, -1, false }, { 2, 8, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "strip " << c.strip << " variant " << c.variant);
        ProcessorHarness h;
        h.installEngine();
        EXPECT_EQ (h.processor.pushStripEvent (c.strip, c.variant, true), c.accepted);
        h.block (64);
        EXPECT_EQ (h.processor.getStatus().activeStrip, c.accepted ? c.strip : -1);
        EXPECT_EQ (h.processor.getPerformer().getHeldStrip(), c.accepted && c.variant < 2 ? c.strip : -1);
        EXPECT_EQ (h.noteOns().empty(), ! c.accepted);
    }
}

namespace
{
// Built once: libraries never change after they are made.
const std::shared_ptr<orevan::Library>& piano()
{
    static const auto library = SyntheticPiano().make();
    return library;
}

// The block's peak, once every sample has been found finite and none of them denormal.
float checkedPeak (const juce::AudioBuffer<float>& block)
{
    float peak = 0.0f;
    int bad = 0;
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const float s = block.getSample (ch, i);
            if (! std::isfinite (s) || ! (exactlyEqual (s, 0.0f) || std::abs (s) >= std::numeric_limits<float>::min()))
                ++bad;
            peak = std::max (peak, std::abs (s));
        }
    EXPECT_EQ (bad, 0);
    return peak;
}
} // namespace

// The framework stores a host's not-a-number as it comes (found by fuzzing: a humanize
// of NaN turned into an undefined float-to-int conversion for every velocity).
TEST (Processor, ParametersAutomatedToNotANumberReadAsZero)
{
    ProcessorHarness h;
    h.installEngine();
    for (const char* id : { "volume", "reverb", "tone", "humanize", "notes", "sustain", "minor" })
        h.processor.apvts.getParameter (id)->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE (std::isnan (h.get ("humanize")));

    // Without humanize the direct chord of strip 0 and its bass have their plain velocities.
    h.block (256, { { 10, noteOn (48) } });
    const auto ons = h.noteOns();
    ASSERT_EQ (ons.size(), 5u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (ons[i].velocity(), 102) << ons[i].note();
    EXPECT_EQ (ons[4].note(), 36);
    EXPECT_EQ (ons[4].velocity(), 99);

    // The piano sounds, finite, through each control read as zero, but for a volume of nothing.
    struct Case { const char* id; bool sounds; };
    const Case cases[] { { "volume", false }, { "reverb", true }, { "tone", true }, { "humanize", true },
                         { "notes", true },   { "sustain", true }, { "minor", true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        ProcessorHarness played;
        played.processor.installLibrary (piano());
        played.processor.apvts.getParameter (c.id)->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
        played.block (256, { { 10, noteOn (48) }, { 20, noteOn (72) } });
        for (int b = 0; b < 8; ++b)
            played.block (256);
        const float peak = checkedPeak (played.lastBlock());
        if (c.sounds)
            EXPECT_GT (peak, 0.01f);
        else
            EXPECT_EQ (peak, 0.0f);
    }
}

TEST (Processor, BlocksAreFiniteAtCommonRatesAndSizes)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int size : { 64, 128, 333, 512, 1024 })
        {
            SCOPED_TRACE (::testing::Message() << rate << " Hz, blocks of " << size);
            ProcessorHarness h (rate, size);
            h.processor.installLibrary (piano());
            h.set ("pattern", 0);
            h.block (size, { { 0, noteOn (48, 100) }, { size / 2, noteOn (72, 90) } });
            for (int i = 0; i < 10; ++i)
                h.block (size);
            EXPECT_GT (checkedPeak (h.lastBlock()), 0.01f);
        }
}

TEST (Processor, PrepareTwiceKeepsTheEngineAndGrowsItsBuffers)
{
    ProcessorHarness h (48000.0, 512);
    h.installEngine();
    auto* engine = h.processor.getEngine();
    h.processor.prepareToPlay (48000.0, 16384);
    EXPECT_EQ (h.processor.getEngine(), engine);
    // A long block renders completely (checked by the finite-output test); here just that
    // the processor accepts it after the second prepare.
    h.block (16384, { { 100, noteOn (72, 100) } });
    EXPECT_EQ (h.events.size(), 2u);  // pedal down, then the note
}

TEST (Processor, SaysWhetherAudioRunsAndLoadsThePianoOnceADeviceOpens)
{
    // The standalone with no sound card never prepares: the window says so instead of
    // "LOADING…", and the piano loads as soon as a device opens.
    std::atomic<int> loads { 0 };
    TessarelProcessor::Options options;
    options.sampleRoot = juce::File::getSpecialLocation (juce::File::tempDirectory);
    options.load = [&loads] (const juce::File&)
    {
        ++loads;
        return std::make_shared<orevan::Library> (juce::File());
    };
    TessarelProcessor processor (options);
    EXPECT_FALSE (processor.getStatus().audioRunning);
    juce::Thread::sleep (50);
    EXPECT_EQ (loads.load(), 0);

    processor.prepareToPlay (48000.0, 512);
    EXPECT_TRUE (processor.getStatus().audioRunning);
    EXPECT_TRUE (processor.waitUntilReady (10000));
    EXPECT_EQ (loads.load(), 1);

    processor.releaseResources();
    EXPECT_FALSE (processor.getStatus().audioRunning);
    processor.prepareToPlay (44100.0, 256);
    EXPECT_TRUE (processor.getStatus().audioRunning);
    EXPECT_EQ (loads.load(), 1);
}

// Two instances in one process, as two tracks of a DAW: what one is played, held, latched or
// captured never shows in the other.
TEST (Processor, TwoInstancesSideBySideShareNothing)
{
    ProcessorHarness a, b;
    a.installEngine();
    b.installEngine();
    a.set ("key", 5);
    a.play (4800, 480, { { 10, noteOn (49) }, { 20, noteOn (48) } });  // a: the seventh, on its first strip
    b.play (4800, 480, { { 10, noteOn (48) } });

    EXPECT_EQ (a.processor.getPerformer().getHeldColour(), ChordColour::seventh);
    EXPECT_EQ (b.processor.getPerformer().getHeldColour(), ChordColour::plain);
    EXPECT_EQ (b.get ("key"), 0.0f);
    // b plays C major's first chord, a F major's with its seventh.
    const auto pitchClasses = [] (ProcessorHarness& h)
    {
        std::set<int> classes;
        for (int note = 0; note < 128; ++note)
            if (h.processor.getPerformer().isNoteOn (note))
                classes.insert (note % 12);
        return classes;
    };
    EXPECT_EQ (pitchClasses (a), (std::set<int> { 5, 9, 0, 4 }));  // F A C E
    EXPECT_EQ (pitchClasses (b), (std::set<int> { 0, 4, 7 }));     // C E G

    a.play (4800, 480, { { 10, noteOff (48) }, { 20, noteOff (49) } });
    EXPECT_EQ (a.processor.getPerformer().getHeldStrip(), -1);
    EXPECT_EQ (b.processor.getPerformer().getHeldStrip(), 0) << "a's release is not b's";

    b.processor.reset();
    b.play (480, 480);
    EXPECT_EQ (b.processor.getPerformer().getHeldStrip(), -1);
    const auto& takeA = a.processor.currentTake();
    const auto& takeB = b.processor.currentTake();
    ASSERT_TRUE (takeA.hasNotes());
    ASSERT_TRUE (takeB.hasNotes());
    EXPECT_NE (takeA.getEvents().size(), takeB.getEvents().size());
}

// Two instances loading from one folder play one piano, loaded once; that is all they share.
// A note, a pedal, a pitch bend or a panic in one is not heard in the other, and one that
// goes leaves the other playing.
TEST (Processor, TwoInstancesSideBySideShareOnlyThePiano)
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tessarel-two", "", false);
    root.createDirectory();
    std::atomic<int> loads { 0 };
    auto options = TessarelProcessor::Options::loadingFrom (root);
    options.load = [&loads] (const juce::File&)
    {
        ++loads;
        return SyntheticPiano().lasting (2.0).tone (3, 0.0).make();
    };
    auto a = std::make_unique<TessarelProcessor> (options);
    auto b = std::make_unique<TessarelProcessor> (options);
    for (auto* p : { a.get(), b.get() })
    {
        p->setPlayConfigDetails (0, 2, 48000.0, 512);
        p->prepareToPlay (48000.0, 512);
    }
    ASSERT_TRUE (a->waitUntilReady (10000));
    ASSERT_TRUE (b->waitUntilReady (10000));
    EXPECT_EQ (loads.load(), 1);
    EXPECT_EQ (&a->getLibrary(), &b->getLibrary());
    EXPECT_NE (a->getEngine(), b->getEngine());

    const auto block = [] (TessarelProcessor& p, std::vector<juce::MidiMessage> messages)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (const auto& m : messages)
            midi.addEvent (m, 0);
        p.processBlock (buffer, midi);
        return buffer.getMagnitude (0, 512);
    };
    // a holds a pedalled, bent note; b hears none of it.
    EXPECT_GT (block (*a, { juce::MidiMessage::controllerEvent (1, 64, 127), juce::MidiMessage::pitchWheel (1, 16000),
                            juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100), juce::MidiMessage::noteOff (1, 72) }), 0.001f);
    EXPECT_EQ (block (*b, {}), 0.0f);
    EXPECT_EQ (b->getEngine()->countActiveVoices(), 0);
    EXPECT_EQ (a->getEngine()->countActiveVoices(), 1);

    // b's panic leaves a's note ringing under its pedal.
    block (*b, { juce::MidiMessage::allSoundOff (1) });
    b->reset();
    EXPECT_GT (block (*a, {}), 0.001f);
    EXPECT_EQ (a->getEngine()->countActiveVoices(), 1);

    // a goes; b plays on, on the piano a loaded.
    a.reset();
    EXPECT_GT (block (*b, { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) }), 0.001f);
    b.reset();
    root.deleteRecursively();
}
