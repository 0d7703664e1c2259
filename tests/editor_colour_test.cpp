/*
 * Checks what the editor's strips and colour buttons show, both for the latched colour parameter
 * and for chords played into the processor over MIDI. One fixture helper sends a whole keyboard
 * change through a single processBlock call: note-offs for the keys it holds, then note-ons for a
 * colour key and a strip key. It keeps the held notes between calls, so each call starts from a
 * keyboard with nothing down. Another helper refreshes the editor's shown state before reading a
 * strip label, so each check sees what the latest block or parameter change produced.
 */
#include "EditorHarness.h"

using namespace tessarel;
using namespace tessarel::test;

namespace
{
class EditorColour : public EditorHarness
{
protected:
    // The shown state is a snapshot that is only refreshed by showCurrentState, so reading the
    // label without that call would return whatever was last shown.
    const StripLabel& shownLabel (int strip)
    {
        editor->showCurrentState();
        // strip must be a valid index into labels, since the read is unchecked.
        return editor->getShownState().labels[(size_t) strip];
    }

    // Plays the keyboard into the processor: the keys held so far let go, then the colour's
    // key (C#3 7, D#3 sus4, F#3 sus2, G#3 add9, A#3 6) and the strip's white key go down.
    void showSounding (int strip, ChordColour colour)
    {
        juce::MidiBuffer midi;
        // Note-offs go at sample 0 and note-ons at sample 1, so within the one block the old keys
        // are let go before the new ones sound.
        for (int note : held)
            midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        held.clear();
        // A negative strip presses nothing new: the call only releases what was held, and the
        // assertion below then expects activeStrip to be -1.
        if (strip >= 0)
        {
            const std::pair<ChordColour, int> colourKeys[] { { ChordColour::seventh, 49 }, { ChordColour::sus4, 51 },
                                                             { ChordColour::sus2, 54 }, { ChordColour::add9, 56 },
                                                             { ChordColour::sixth, 58 } };
            // A colour with no entry in the table, such as ChordColour::plain, adds no colour key,
            // so only the strip key goes down.
            for (const auto& [c, note] : colourKeys)
                if (c == colour)
                    held.push_back (note);
            // One white key per strip, C3 up to C4; strip must lie in 0..7.
            constexpr int stripKeys[] { 48, 50, 52, 53, 55, 57, 59, 60 };
            held.push_back (stripKeys[strip]);
        }
        for (int note : held)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 90), 1);
        juce::AudioBuffer<float> buffer (2, 256);
        processor.processBlock (buffer, midi);
        // A failure here ends this helper at once and fails the test, because the label checks
        // that follow mean nothing if the processor did not make this strip active.
        ASSERT_EQ (processor.getStatus().activeStrip, strip);
    }

    // The notes left down by the last call, so the next call can release exactly these.
    std::vector<int> held;
};
} // namespace

TEST_F (EditorColour, AClickLatchesTheColourInOneGesture)
{
    // Counts how the parameter's changes are wrapped: each click must open and close one gesture
    // around its change, so six clicks give six begins, six ends and no change outside a gesture.
    GestureCounter gestures;
    auto* parameter = processor.apvts.getParameter ("colour");
    parameter->addListener (&gestures);
    for (int i : { 4, 1, 5, 0, 2, 3 })
    {
        click (centreOf (Layout::colourButton (i)));
        // The parameter's raw value is the button index itself, here 0 to 5 in a scrambled order.
        EXPECT_EQ ((int) raw ("colour"), i);
        EXPECT_TRUE (editor->getShownState().latchedColour() == chordColourFromIndex (i));
    }
    parameter->removeListener (&gestures);
    EXPECT_EQ (gestures.begins, 6);
    EXPECT_EQ (gestures.ends, 6);
    EXPECT_EQ (gestures.changesOutsideGesture, 0);
}

TEST_F (EditorColour, StripsShowTheLatchedColourAndTheSoundingChordItsOwn)
{
    struct Case
    {
        int latched;
        int soundingStrip;
        ChordColour sounding;
        int strip;
        const char* name;
        const char* numeral;
    };
    // Each row sets a latch, optionally sounds one strip with a colour key, and reads one strip.
    // For example, in row { 4, 5, sixth, 0, "Cadd9" } latch 4 is add9, strip 5 sounds with the
    // sixth's key, and strip 0, which is not sounding, shows the latch as Cadd9.
    const Case cases[] {
        { 0, -1, ChordColour::plain, 0, "C", "I" },
        { 1, -1, ChordColour::plain, 4, "G7", "V7" },
        { 3, -1, ChordColour::plain, 3, "Fsus2", "IVsus2" },
        { 0, 4, ChordColour::seventh, 4, "G7", "V7" }, // a colour key held over a plain latch
        { 0, 4, ChordColour::seventh, 3, "F", "IV" },  // the other strips keep the latch
        { 2, 0, ChordColour::sus4, 0, "Csus4", "Isus4" },
        { 4, 5, ChordColour::sixth, 5, "Am6", "vi6" },
        { 4, 5, ChordColour::sixth, 0, "Cadd9", "Iadd9" },
        { 1, 3, ChordColour::seventh, 3, "Fmaj7", "IVmaj7" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.latched) + " " + juce::String (c.soundingStrip) + " " + juce::String (c.strip));
        set ("colour", (float) c.latched);
        // Each case's call first releases the keys left down by the previous case.
        showSounding (c.soundingStrip, c.sounding);
        const auto& label = shownLabel (c.strip);
        EXPECT_EQ (label.chordName, juce::String::fromUTF8 (c.name));
        EXPECT_EQ (label.numeral, juce::String::fromUTF8 (c.numeral));
    }

    // When the chord stops, its strip reads the latched colour again.
    set ("colour", 0.0f);
    // Latch 0 is plain, so strip 4 reads G7 only while the seventh's key is held, and reads G
    // again once the call with -1 has released everything.
    showSounding (4, ChordColour::seventh);
    EXPECT_EQ (shownLabel (4).chordName, "G7");
    showSounding (-1, ChordColour::plain);
    EXPECT_EQ (shownLabel (4).chordName, "G");

    // A colour key pressed and let go under a held strip changes its chord under the hand,
    // and the strip with it.
    showSounding (4, ChordColour::plain);
    EXPECT_EQ (shownLabel (4).chordName, "G");
    // Note 49 is the seventh's key from showSounding's table. It is sent on its own, so the strip
    // key from the previous call stays down and strip 4 stays active while its name changes.
    for (const auto& [down, name] : { std::pair<bool, const char*> { true, "G7" }, { false, "G" } })
    {
        juce::MidiBuffer midi;
        midi.addEvent (down ? juce::MidiMessage::noteOn (1, 49, (juce::uint8) 90) : juce::MidiMessage::noteOff (1, 49), 0);
        juce::AudioBuffer<float> buffer (2, 256);
        processor.processBlock (buffer, midi);
        EXPECT_EQ (shownLabel (4).chordName, name);
    }
    // Leaves both the held list and the processor with nothing down.
    showSounding (-1, ChordColour::plain);
}

TEST_F (EditorColour, NotesViewCellsOfferTheLatchedColoursTones)
{
    set ("notes", 1.0f);
    set ("colour", 1.0f);
    // The six cells are compared exactly, order included, running from the highest note to the
    // lowest.
    EXPECT_EQ (shownLabel (0).cells, (ToneCells { 83, 79, 76, 72, 64, 60 }));
}
