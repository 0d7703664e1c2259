// Every note the instrument starts ends, whatever happens between a press and its release:
// the mode or key changes under a held key, the host restores a state, bypasses, resets or
// deactivates the instrument, or the keyboard sends a panic. And the MIDI output stays
// well-formed over every genre, pattern, strip and voicing.

#include "MidiChecks.h"
#include "ProcessorHarness.h"

#include "harmony/StyleTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>

namespace
{
using namespace tessarel;
using namespace tessarel::testing;

// Steady tones that ring on for seconds while their keys are held: a voice left on is heard
// long after every note should have ended.
std::shared_ptr<orevan::Library> ringingPiano()
{
    static const auto library = SyntheticPiano().keys (24, 6, 15).lasting (5.0, 0).leadIn (0).tone (1, 0.0).channels (1).make();
    return library;
}

// Quieter than this, nothing sounds: -80 dB.
constexpr float silence = 1.0e-4f;

// A host that can bypass the instrument, as the plug-in formats' own bypass does.
class BypassingHost final : public ProcessorHarness
{
public:
    bool bypass = false;

    // The sounding piano, with the sustain toggle off so that a note let go falls silent.
    void installPiano()
    {
        processor.installLibrary (ringingPiano());
        set ("sustain", 0);
        set ("reverb", 0);  // its tail would outlast the notes
    }

    // The loudest sample over the next `length` samples, the first `settle` of them left out.
    float peakOver (int64_t length, int64_t settle = 0)
    {
        float peak = 0.0f;
        const auto from = position() + settle;
        play (length, 480, {}, [&] (const juce::AudioBuffer<float>& block)
        {
            if (position() > from)  // the block just played ends at position()
                peak = std::max (peak, block.getMagnitude (0, block.getNumSamples()));
        });
        return peak;
    }

    // Notes in the take as captured, before it is laid out, whose note-off never came.
    std::vector<int> notesLeftOpenInTake()
    {
        std::array<bool, 16 * 128> open {};
        for (const auto& e : processor.currentTake().getEvents())
        {
            if (e.kind != CapturedEvent::Kind::message || e.size != 3)
                continue;
            const int type = e.bytes[0] & 0xf0, index = (e.bytes[0] & 0x0f) * 128 + e.bytes[1];
            if (type == 0x90 && e.bytes[2] > 0)
                open[(size_t) index] = true;
            else if (type == 0x80 || type == 0x90)
                open[(size_t) index] = false;
        }
        std::vector<int> result;
        for (int i = 0; i < (int) open.size(); ++i)
            if (open[(size_t) i])
                result.push_back (i);
        return result;
    }

protected:
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        if (bypass)
            processor.processBlockBypassed (buffer, midi);
        else
            ProcessorHarness::process (buffer, midi);
    }
};

constexpr int stripKeys[numStrips] { 48, 50, 52, 53, 55, 57, 59, 60 };

TimedMessage at (int64_t sample, std::vector<uint8_t> bytes) { return { sample, std::move (bytes) }; }

struct HangCase
{
    const char* name;
    std::function<void (BypassingHost&)> setUp;
    std::function<void (BypassingHost&)> press;
    std::function<void (BypassingHost&)> disturb;
    std::function<void (BypassingHost&)> release;
};

void window (BypassingHost& h, int variant, bool pressed)
{
    ASSERT_TRUE (h.processor.pushStripEvent (0, variant, pressed));
    h.play (4800, 480);
}

void key (BypassingHost& h, int note, bool pressed, int channel = 1)
{
    h.play (4800, 480, { at (7, pressed ? noteOn (note, 100, channel) : noteOff (note, channel)) });
}

void controller (BypassingHost& h, int number, int channel)
{
    h.play (4800, 480, { at (100, { (uint8_t) (0xb0 | (channel - 1)), (uint8_t) number, 0 }) });
}

const HangCase hangCases[] {
    { "notes mode switched on under a held strip key", [] (auto& h) { h.set ("pattern", 5); },
      [] (auto& h) { key (h, 48, true); }, [] (auto& h) { h.set ("notes", 1); }, [] (auto& h) { key (h, 48, false); } },
    { "notes mode switched on under a held strip key, with a pattern", [] (auto& h) { h.set ("pattern", 0); },
      [] (auto& h) { key (h, 48, true); }, [] (auto& h) { h.set ("notes", 1); }, [] (auto& h) { key (h, 48, false); } },
    { "notes mode switched off under a held piano key", [] (auto& h) { h.set ("notes", 1); },
      [] (auto& h) { key (h, 48, true, 3); }, [] (auto& h) { h.set ("notes", 0); },
      [] (auto& h) { key (h, 48, false, 3); } },
    { "notes mode switched on under a held strip and a colour key", [] (auto& h) { h.set ("pattern", 0); },
      [] (auto& h)
      {
          key (h, 48, true);
          key (h, 49, true);
      },
      [] (auto& h) { h.set ("notes", 1); },
      [] (auto& h)
      {
          key (h, 49, false);
          key (h, 48, false);
      } },
    { "key changed under a held cell", [] (auto& h) { h.set ("notes", 1); }, [] (auto& h) { window (h, 2, true); },
      [] (auto& h) { h.set ("key", 2); }, [] (auto& h) { window (h, 2, false); } },
    { "mode changed under a held cell", [] (auto& h) { h.set ("notes", 1); }, [] (auto& h) { window (h, 4, true); },
      [] (auto& h) { h.set ("minor", 1); }, [] (auto& h) { window (h, 4, false); } },
    { "state restored under a held strip with a pattern",
      [] (auto& h) { h.set ("pattern", 0); },
      [] (auto& h) { key (h, 52, true); },
      [] (auto& h)
      {
          juce::MemoryBlock state;
          h.processor.getStateInformation (state);
          h.set ("key", 5);
          h.processor.setStateInformation (state.getData(), (int) state.getSize());
      },
      [] (auto& h) { key (h, 52, false); } },
    { "bypassed under a held strip with a pattern, released while bypassed",
      [] (auto& h) { h.set ("pattern", 0); },
      [] (auto& h) { key (h, 48, true); },
      [] (auto& h)
      {
          h.bypass = true;
          key (h, 48, false);
          h.bypass = false;
      },
      [] (auto&) {} },
    { "all sound off on channel 5 under a held strip with a pattern", [] (auto& h) { h.set ("pattern", 0); },
      [] (auto& h) { key (h, 48, true); }, [] (auto& h) { controller (h, 120, 5); }, [] (auto&) {} },
    { "all notes off under a held strip with a pattern", [] (auto& h) { h.set ("pattern", 2); },
      [] (auto& h) { key (h, 50, true); }, [] (auto& h) { controller (h, 123, 1); }, [] (auto&) {} },
    { "the host resets under a held strip with a pattern", [] (auto& h) { h.set ("pattern", 0); },
      [] (auto& h) { key (h, 48, true); }, [] (auto& h) { h.processor.reset(); }, [] (auto&) {} },
    { "a strip key pressed again after a switch to notes mode, then let go twice", [] (auto& h) { h.set ("pattern", 0); },
      [] (auto& h) { key (h, 48, true); },
      [] (auto& h)
      {
          h.set ("notes", 1);
          key (h, 48, true);
      },
      [] (auto& h)
      {
          key (h, 48, false);
          key (h, 48, false);
      } },
    { "a piano key pressed again after a switch to chord mode, then let go twice", [] (auto& h) { h.set ("notes", 1); },
      [] (auto& h) { key (h, 50, true); },
      [] (auto& h)
      {
          h.set ("notes", 0);
          key (h, 50, true);
      },
      [] (auto& h)
      {
          key (h, 50, false);
          key (h, 50, false);
      } },
    { "the host deactivates under a held strip with a pattern", [] (auto& h) { h.set ("pattern", 1); },
      [] (auto& h) { key (h, 48, true); },
      [] (auto& h)
      {
          h.processor.releaseResources();
          h.prepare (48000.0, 480);
      },
      [] (auto&) {} },
};

} // namespace

TEST (HangingNotes, EveryNoteEndsWhateverHappensBetweenPressAndRelease)
{
    for (const auto& c : hangCases)
    {
        SCOPED_TRACE (c.name);
        BypassingHost h;
        h.installPiano();
        h.set ("humanize", 0);
        c.setUp (h);
        c.press (h);
        h.play (24000, 480);
        ASSERT_FALSE (h.noteOns().empty()) << "the press reached the piano";
        const float sounding = h.lastBlock().getMagnitude (0, h.lastBlock().getNumSamples());
        ASSERT_GT (sounding, 100.0f * silence) << "and sounds";
        c.disturb (h);
        h.play (4800, 480);
        c.release (h);
        h.play (4800, 480);

        // Nothing plays on by itself from here: no strip is held, and the accompaniment is
        // silent however long the host goes on.
        EXPECT_EQ (h.processor.getPerformer().getHeldStrip(), -1);
        EXPECT_EQ (h.processor.getStatus().activeStrip, -1);
        const auto outputSoFar = h.output.size();
        // Let go, a note fades with the dampers (0.35 s): 40 dB down well within 2.5 s,
        // where one left on rings as loud as it began.
        EXPECT_LT (h.peakOver (144000, 120000), 0.01f * sounding) << "a voice rings on";
        EXPECT_EQ (h.output.size(), outputSoFar);

        std::map<int, int64_t> open;
        EXPECT_EQ (midiFaults (h.output, &open), std::vector<std::string> {});
        EXPECT_TRUE (open.empty());
        EXPECT_EQ (keysLeftDown (h.events), std::vector<int> {});
        for (int note = 0; note < 128; ++note)
            EXPECT_FALSE (h.processor.getPerformer().isNoteOn (note)) << note;

        // The take as captured holds every note's end (laid out as a file it would end any
        // note still open, so the file cannot tell).
        ASSERT_TRUE (h.processor.currentTake().hasNotes());
        EXPECT_EQ (h.notesLeftOpenInTake(), std::vector<int> {});
    }
}

// A colour key whose release never comes, or goes elsewhere, must not colour every chord
// after it: a second press across a switch lets go of the first, and a panic, a reset, a
// deactivation or a restored state let go of every colour key.
TEST (HangingNotes, NoColourKeyStaysDownAfterItsKeyIsGone)
{
    struct Case { const char* name; std::function<void (BypassingHost&)> disturb; };
    const Case cases[] {
        { "pressed again in notes mode, let go twice", [] (auto& h)
          {
              h.set ("notes", 1);
              key (h, 49, true);
              key (h, 49, false);
              key (h, 49, false);
              h.set ("notes", 0);
          } },
        { "all notes off instead of its release", [] (auto& h) { controller (h, 123, 1); } },
        { "all sound off on another channel", [] (auto& h) { controller (h, 120, 9); } },
        { "the host resets", [] (auto& h) { h.processor.reset(); } },
        { "the host deactivates", [] (auto& h)
          {
              h.processor.releaseResources();
              h.prepare (48000.0, 480);
          } },
        { "a state is restored", [] (auto& h)
          {
              juce::MemoryBlock state;
              h.processor.getStateInformation (state);
              h.processor.setStateInformation (state.getData(), (int) state.getSize());
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BypassingHost h;
        h.installEngine();
        key (h, 49, true);  // C sharp 3: the seventh
        key (h, 55, true);
        ASSERT_EQ (h.processor.getPerformer().getHeldColour(), ChordColour::seventh);
        key (h, 55, false);
        c.disturb (h);
        h.play (4800, 480);

        key (h, 55, true);  // G: a plain G, not G7
        EXPECT_EQ (h.processor.getPerformer().getHeldColour(), ChordColour::plain);
        EXPECT_EQ (h.processor.getStatus().activeColour, 0);
        key (h, 55, false);
    }
}

TEST (HangingNotes, BypassPassesNoMidiAndSendsTheAccompanimentsOffsAtItsFirstSample)
{
    BypassingHost h;
    h.installPiano();
    h.set ("humanize", 0);
    h.set ("pattern", 5);
    h.play (4800, 480, { at (10, noteOn (48)) });
    ASSERT_FALSE (h.noteOns().empty());
    ASSERT_GT (h.lastBlock().getMagnitude (0, h.lastBlock().getNumSamples()), 100.0f * silence);
    h.output.clear();

    h.bypass = true;
    const int64_t bypassStart = h.position();
    h.play (4800, 480, { at (0, noteOn (64)), at (200, noteOff (64)), at (300, noteOn (53)) });
    ASSERT_FALSE (h.output.empty());
    for (const auto& e : h.output)
    {
        EXPECT_TRUE (e.isNoteOff()) << "only the accompaniment's note-offs come out";
        EXPECT_EQ (e.sample, bypassStart);
    }
    EXPECT_EQ (h.output.size(), 5u);  // C major with its bass, nothing echoed
    EXPECT_EQ (h.lastBlock().getMagnitude (0, h.lastBlock().getNumSamples()), 0.0f);

    // The chord's voices were let go at the bypass: once it ends they have died away.
    h.bypass = false;
    EXPECT_LT (h.peakOver (24000, 12000), silence);
}

TEST (HangingNotes, NothingFromBeforeABypassPlaysOutAfterIt)
{
    // A chord in a full reverb, still ringing (keys held) as the bypass begins: when the
    // bypass ends, neither its voices' fade nor the hall's tail resurfaces, from the very
    // first sample.
    BypassingHost h;
    h.installPiano();
    h.set ("reverb", 1);
    h.play (9600, 480, { at (10, noteOn (72)), at (10, noteOn (76)), at (10, noteOn (79)) });
    ASSERT_GT (h.lastBlock().getMagnitude (0, h.lastBlock().getNumSamples()), 100.0f * silence);

    h.bypass = true;
    h.play (4800, 480, { at (100, noteOff (72)), at (100, noteOff (76)), at (100, noteOff (79)) });
    h.bypass = false;
    EXPECT_LT (h.peakOver (9600), silence);
}

TEST (HangingNotes, WindowPressesWhileBypassedAreDropped)
{
    // Clicks the window queues between two bypassed blocks are forgotten: nobody heard them
    // go down, and their releases may be lost the same way.
    struct Case { const char* name; int pattern; bool released; };
    const Case cases[] {
        { "a held chord, no pattern", 5, false },
        { "a click, no pattern", 5, true },
        { "a held chord with a pattern", 0, false },
        { "a cell in notes mode", -1, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BypassingHost h;
        h.installPiano();
        h.set ("humanize", 0);
        h.set ("pattern", (float) std::max (c.pattern, 0));
        h.set ("notes", c.pattern < 0 ? 1.0f : 0.0f);
        h.bypass = true;
        h.play (4800, 480);
        const int variant = c.pattern < 0 ? 3 : 0;
        ASSERT_TRUE (h.processor.pushStripEvent (4, variant, true));
        if (c.released)
        {
            ASSERT_TRUE (h.processor.pushStripEvent (4, variant, false));
        }
        h.play (4800, 480);

        h.bypass = false;
        EXPECT_EQ (h.peakOver (48000), 0.0f);
        EXPECT_EQ (h.noteOns().size(), 0u);
        EXPECT_EQ (h.processor.getPerformer().getHeldStrip(), -1);
    }
}

TEST (HangingNotes, AWindowClickShorterThanABlockStillPlays)
{
    // Pressed and released between two blocks: without a pattern the chord sounds for one
    // block; with a pattern its first step sounds before the release takes effect.
    for (const int pattern : { 5, 0, 2 })
    {
        SCOPED_TRACE (pattern);
        BypassingHost h;
        h.installEngine();
        h.set ("pattern", (float) pattern);
        h.set ("style", 3);
        ASSERT_TRUE (h.processor.pushStripEvent (4, 0, true));
        ASSERT_TRUE (h.processor.pushStripEvent (4, 0, false));
        h.play (48000, 512);

        EXPECT_FALSE (h.noteOns().empty());
        std::map<int, int64_t> open;
        EXPECT_EQ (midiFaults (h.output, &open), std::vector<std::string> {});
        EXPECT_TRUE (open.empty());
        EXPECT_EQ (h.processor.getPerformer().getHeldStrip(), -1);
    }
}

TEST (HangingNotes, TheMidiOutputIsWellFormedOverEveryGenrePatternStripAndVoicing)
{
    // Each genre and voicing: every pattern in turn, each strip held for a bar and the next
    // pressed before the last is let go, at a block size off the step grid.
    for (int genre = 0; genre < (int) getStyleTable().genres.size(); ++genre)
        for (int voicing = 0; voicing < 3; ++voicing)
        {
            SCOPED_TRACE (std::to_string (genre) + " " + std::to_string (voicing));
            BypassingHost h;
            h.installEngine();
            h.setRecording (true);
            h.set ("style", (float) genre);
            h.set ("voicing", (float) voicing);
            h.set ("humanize", 0.5f);
            std::vector<TimedMessage> messages;
            const int64_t bar = 96000;
            int64_t t = 0;
            for (int pattern = 0; pattern < noPattern; ++pattern)
            {
                h.automate ("pattern", (float) pattern, t);
                for (int strip = 0; strip < numStrips; ++strip, t += bar)
                {
                    const int note = stripKeys[strip];
                    messages.push_back (at (t, noteOn (note)));
                    messages.push_back (at (t + bar + 333, noteOff (note)));
                }
            }
            std::stable_sort (messages.begin(), messages.end(),
                              [] (const auto& a, const auto& b) { return a.sample < b.sample; });
            h.play (t + 48000, 441, messages);
            EXPECT_GT (h.noteOns().size(), 200u);

            std::map<int, int64_t> open;
            EXPECT_EQ (midiFaults (h.output, &open), std::vector<std::string> {});
            EXPECT_TRUE (open.empty());
        }
}
