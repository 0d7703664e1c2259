#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace
{
// The bundle folder, two levels above the binary (Contents/<architecture>/).
const juce::String bundlePath = juce::File (TESSAREL_VST3_BINARY_DIR).getParentDirectory().getParentDirectory().getFullPathName();

// The bundle is loaded once for all tests, as a host keeps a plug-in's module loaded.
class Vst3Host : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        format = std::make_unique<juce::VST3PluginFormat>();
        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, bundlePath);
        if (found.size() == 1)
            description = std::make_unique<juce::PluginDescription> (*found[0]);
    }

    static void TearDownTestSuite()
    {
        description.reset();
        format.reset();
    }

    std::unique_ptr<juce::AudioPluginInstance> instantiate (double rate = 48000.0, int block = 512)
    {
        juce::String error;
        auto instance = format->createInstanceFromDescription (*description, rate, block, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    static juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& p, const juce::String& name)
    {
        for (auto* param : p.getParameters())
            if (param->getName (64) == name)
                return param;
        return nullptr;
    }

    // Runs blocks, with the message loop turning in between as a host's does, until the
    // instrument sounds (its piano loads in the background) or time runs out.
    static bool playsANote (juce::AudioProcessor& p, int block)
    {
        juce::AudioBuffer<float> buffer (2, block);
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 60000.0;
        int blockIndex = 0;
        while (juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            juce::MidiBuffer midi;
            if (blockIndex++ % 64 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100), block / 3);
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                {
                    const float s = buffer.getSample (ch, i);
                    if (! std::isfinite (s) || std::fpclassify (s) == FP_SUBNORMAL)
                        return false;
                }
            if (buffer.getMagnitude (0, block) > 1e-4f)
                return true;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
        return false;
    }

    static std::unique_ptr<juce::VST3PluginFormat> format;
    static std::unique_ptr<juce::PluginDescription> description;
};

std::unique_ptr<juce::VST3PluginFormat> Vst3Host::format;
std::unique_ptr<juce::PluginDescription> Vst3Host::description;
} // namespace

TEST_F (Vst3Host, DescribesAnInstrumentWithAStereoOutput)
{
    ASSERT_NE (description, nullptr) << "no plug-in found in " << bundlePath;
    EXPECT_EQ (description->name, "Orevan Tessarel");
    EXPECT_EQ (description->manufacturerName, "Quorrin");
    EXPECT_EQ (description->version, "1.0.0");
    EXPECT_TRUE (description->isInstrument);
    // JUCE 7's scan instantiates the plug-in and counts its channels; JUCE 8's reads the
    // bundle's module description, which has no channels, and leaves both counts at 0.
    EXPECT_EQ (description->numInputChannels, 0);
    EXPECT_TRUE (description->numOutputChannels == 2 || description->numOutputChannels == 0)
        << description->numOutputChannels << " outputs";

    // A host knows the channels for certain once the plug-in runs: no input bus, and one
    // stereo output bus.
    auto p = instantiate();
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getBusCount (true), 0);
    ASSERT_EQ (p->getBusCount (false), 1);
    EXPECT_EQ (p->getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo());
    EXPECT_EQ (p->getTotalNumInputChannels(), 0);
    EXPECT_EQ (p->getTotalNumOutputChannels(), 2);
    const auto running = p->getPluginDescription();
    EXPECT_EQ (running.numInputChannels, 0);
    EXPECT_EQ (running.numOutputChannels, 2);
    EXPECT_EQ (running.uniqueId, description->uniqueId);
    EXPECT_TRUE (p->acceptsMidi());
    EXPECT_TRUE (p->producesMidi());  // an event output for the accompaniment
    EXPECT_DOUBLE_EQ (p->getTailLengthSeconds(), 4.0);
    // The framework's VST3 wrapper offers a program list only for more than one program,
    // so "Concert Grand" is not visible here.
}

TEST_F (Vst3Host, ParametersHaveTheirDefaultsAndReadBackWhatIsSet)
{
    ASSERT_NE (description, nullptr);
    auto p = instantiate();
    ASSERT_NE (p, nullptr);

    struct Expected { const char* name; float defaultNormalised; int steps; };
    const Expected expected[] {
        { "Volume", 0.8f, 0 }, { "Reverb", 0.22f, 0 }, { "Tone", 0.64f, 0 }, { "Humanize", 0.25f, 0 },
        { "Style", 0.0f, 10 }, { "Pattern", 1.0f, 6 }, { "Notes mode", 0.0f, 2 }, { "Sustain", 1.0f, 2 },
        { "Key", 0.0f, 12 }, { "Minor", 0.0f, 2 }, { "Voicing", 0.0f, 3 }, { "Colour", 0.0f, 6 },
    };
    for (const auto& e : expected)
    {
        auto* param = parameterNamed (*p, e.name);
        ASSERT_NE (param, nullptr) << e.name;
        EXPECT_NEAR (param->getValue(), e.defaultNormalised, 1e-6f) << e.name;
        EXPECT_NEAR (param->getDefaultValue(), e.defaultNormalised, 1e-6f) << e.name;

        for (float v : { 1.0f, 0.0f, e.steps > 2 ? 1.0f / (float) (e.steps - 1) : 0.37f })
        {
            param->setValueNotifyingHost (v);
            EXPECT_NEAR (param->getValue(), v, 1e-5f) << e.name << " set to " << v;
        }
    }
}

TEST_F (Vst3Host, ChoiceValuesReadBackAsTheWindowSpellsThem)
{
    // Through the host's own interface, in clean UTF-8: "R&B · Soul", not "R&B Â· Soul".
    ASSERT_NE (description, nullptr);
    auto p = instantiate();
    ASSERT_NE (p, nullptr);

    // A fixed list has a step per entry; a list that grows (genres, cards, colours) keeps 32
    // steps, its entries on the first, the pattern's Off on the top one.
    struct Expected { const char* name; int steps; std::vector<const char*> texts; };
    const Expected expected[] {
        { "Style", 32, { "Pop", "R&B \xc2\xb7 Soul", "Gospel", "Jazz", "Latin", "Classical", "Cinematic", "Lo-fi", "House",
                         "Afro \xc2\xb7 Amapiano" } },
        { "Key", 12, { "C", "D\xe2\x99\xad", "D", "E\xe2\x99\xad", "E", "F", "F\xe2\x99\xaf", "G", "A\xe2\x99\xad", "A",
                       "B\xe2\x99\xad", "B" } },
        { "Pattern", 32, { "1", "2", "3", "4", "5" } },
        { "Voicing", 3, { "Smooth", "Open", "Wide" } },
        { "Colour", 32, { "Plain", "7", "sus4", "sus2", "add9", "6" } },
    };
    for (const auto& e : expected)
    {
        auto* param = parameterNamed (*p, e.name);
        ASSERT_NE (param, nullptr) << e.name;
        EXPECT_EQ (param->getNumSteps(), e.steps) << e.name;
        for (size_t i = 0; i < e.texts.size(); ++i)
            EXPECT_EQ (param->getText ((float) i / (float) (e.steps - 1), 64), juce::String::fromUTF8 (e.texts[i]))
                << e.name << " " << i;
    }
    EXPECT_EQ (parameterNamed (*p, "Pattern")->getText (1.0f, 64), "Off");
}

TEST_F (Vst3Host, StateComesBackByteIdentical)
{
    ASSERT_NE (description, nullptr);
    auto a = instantiate();
    ASSERT_NE (a, nullptr);
    parameterNamed (*a, "Key")->setValueNotifyingHost (7.0f / 11.0f);
    parameterNamed (*a, "Voicing")->setValueNotifyingHost (1.0f);
    parameterNamed (*a, "Volume")->setValueNotifyingHost (0.3f);
    juce::MemoryBlock saved;
    a->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    auto b = instantiate();
    ASSERT_NE (b, nullptr);
    b->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_NEAR (parameterNamed (*b, "Key")->getValue(), 7.0f / 11.0f, 1e-5f);
    EXPECT_NEAR (parameterNamed (*b, "Voicing")->getValue(), 1.0f, 1e-5f);
    EXPECT_NEAR (parameterNamed (*b, "Volume")->getValue(), 0.3f, 1e-5f);

    juce::MemoryBlock again;
    b->getStateInformation (again);
    EXPECT_EQ (again, saved);
}

TEST_F (Vst3Host, PlaysFiniteAudioAtCommonRatesAndBlockSizes)
{
    ASSERT_NE (description, nullptr);
    struct Setup { double rate; int block; };
    for (const auto& s : { Setup { 48000.0, 512 }, Setup { 44100.0, 64 }, Setup { 96000.0, 1024 }, Setup { 44100.0, 333 } })
    {
        auto p = instantiate (s.rate, s.block);
        ASSERT_NE (p, nullptr);
        p->setPlayConfigDetails (0, 2, s.rate, s.block);
        p->prepareToPlay (s.rate, s.block);
        EXPECT_TRUE (playsANote (*p, s.block)) << s.rate << " Hz, block " << s.block;
        p->releaseResources();
    }
}

TEST_F (Vst3Host, SendsTheChordOfAStripKeyToItsEventOutput)
{
    ASSERT_NE (description, nullptr);
    auto p = instantiate();
    ASSERT_NE (p, nullptr);
    p->setPlayConfigDetails (0, 2, 48000.0, 512);
    p->prepareToPlay (48000.0, 512);
    ASSERT_TRUE (playsANote (*p, 512));

    // C3 is the first strip: its chord goes out on channel 1, never the key itself.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 100);
    p->processBlock (buffer, midi);
    std::vector<int> notes;
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        if (message.isNoteOn())
        {
            notes.push_back (message.getNoteNumber());
            EXPECT_EQ (message.getChannel(), 1);
            EXPECT_EQ (metadata.samplePosition, 100);
        }
    }
    EXPECT_GE (notes.size(), 3u);
    EXPECT_EQ (std::count (notes.begin(), notes.end(), 48), 0);
    EXPECT_EQ (std::count (notes.begin(), notes.end(), 60), 1);  // the chord from middle C
    p->releaseResources();
}

// The wrapper's own bypass parameter: the accompaniment's notes end at the first bypassed
// sample, nothing passes through or plays while bypassed, and nothing plays on afterwards.
TEST_F (Vst3Host, TheHostsBypassEndsTheAccompanimentAndPassesNothing)
{
    ASSERT_NE (description, nullptr);
    auto p = instantiate();
    ASSERT_NE (p, nullptr);
    auto* bypass = p->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    auto* pattern = parameterNamed (*p, "Pattern");
    ASSERT_NE (pattern, nullptr);
    pattern->setValueNotifyingHost (0.0f);
    p->setPlayConfigDetails (0, 2, 48000.0, 512);
    p->prepareToPlay (48000.0, 512);
    ASSERT_TRUE (playsANote (*p, 512));

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);  // a strip, with a pattern
    for (int b = 0; b < 40; ++b)
    {
        p->processBlock (buffer, midi);
        midi.clear();
    }

    int ons = 0, offs = 0;
    const auto count = [&] (const juce::MidiBuffer& out)
    {
        for (const auto metadata : out)
        {
            ons += metadata.getMessage().isNoteOn() ? 1 : 0;
            offs += metadata.getMessage().isNoteOff() ? 1 : 0;
        }
    };

    bypass->setValueNotifyingHost (1.0f);
    for (int b = 0; b < 50; ++b)
    {
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 10);
        midi.addEvent (juce::MidiMessage::noteOff (1, 64), 20);
        p->processBlock (buffer, midi);
        for (const auto metadata : midi)
            EXPECT_TRUE (metadata.getMessage().isNoteOff() && metadata.samplePosition == 0 && b == 0);
        count (midi);
        EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
    }
    EXPECT_EQ (ons, 0);
    EXPECT_GE (offs, 1);

    bypass->setValueNotifyingHost (0.0f);
    for (int b = 0; b < 200; ++b)
    {
        midi.clear();
        p->processBlock (buffer, midi);
        count (midi);
    }
    EXPECT_EQ (ons, 0) << "the pattern played on after the bypass";
    p->releaseResources();
}

// A bounce right after a project opens: the host renders offline before the piano has had
// time to load. The very first block must hold the piano note and the strip's chord; in real
// time the same first block comes back at once, silent, and the piano plays once it is ready.
TEST_F (Vst3Host, AnOfflineRenderWaitsForThePianoARealTimeOneDoesNot)
{
    ASSERT_NE (description, nullptr);
    for (const bool offline : { true, false })
    {
        SCOPED_TRACE (offline ? "offline" : "real time");
        auto p = instantiate();
        ASSERT_NE (p, nullptr);
        p->setNonRealtime (offline);
        p->setPlayConfigDetails (0, 2, 48000.0, 4096);
        p->prepareToPlay (48000.0, 4096);

        juce::AudioBuffer<float> buffer (2, 4096);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);  // the first strip's chord
        midi.addEvent (juce::MidiMessage::noteOn (1, 84, (juce::uint8) 100), 0);  // and a piano key above it
        const auto started = juce::Time::getMillisecondCounterHiRes();
        p->processBlock (buffer, midi);
        const auto waited = juce::Time::getMillisecondCounterHiRes() - started;

        const float level = buffer.getMagnitude (0, 4096);
        int chordNotes = 0;
        for (const auto metadata : midi)
            chordNotes += metadata.getMessage().isNoteOn() ? 1 : 0;
        if (offline)
        {
            std::cout << "the first offline block waited " << juce::roundToInt (waited) << " ms for the piano\n";
            EXPECT_GT (level, 0.01f);
            EXPECT_GE (chordNotes, 3);  // the chord went out in that block too
        }
        else
        {
            EXPECT_EQ (level, 0.0f);
            EXPECT_TRUE (playsANote (*p, 4096));
        }
        p->releaseResources();
    }
}
