#include "PixelDiff.h"
#include "editor/ClipMap.h"
#include "editor/PanelPainter.h"
#include "editor/PanelRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace tessarel;

// Every part of the panel is one row (PanelRows.h): what it draws must stay inside its area,
// and whatever looks different from one state to the next must lie inside the areas the
// window repaints for that change; repainting them over an up-to-date picture must change
// nothing. Checked row by row and state by state, at several scales: the smallest window,
// the opening one, one unit a pixel, the largest, and one in between.
namespace
{
PanelState busyState()
{
    PanelState s;
    s.labels = stripLabels (s.key());
    for (int k = 0; k < levelBarCount; ++k)
        s.levels[(size_t) k] = 0.06f + 0.9f * (float) ((k * 37) % 72) / 72.0f;
    s.engineReady = true;
    s.animationTime = 0.4f;
    return s;
}

// Three looks of the whole panel between them: lit and unlit strips in both views, selected
// cards with and without a playhead, knobs at both ends and in the middle, a full and an
// empty meter, the tempo of the host and our own, the usual hint and a long message.
std::vector<PanelState> lookStates()
{
    std::vector<PanelState> states;

    auto allLit = busyState();
    allLit.set (Param::notes, 1.0f);
    allLit.heldVariants = { 2, 3, 4, 5, 6, 7, 2, 3 };
    allLit.set (Param::pattern, 2.0f);
    allLit.activeStrip = 1;
    allLit.currentStep = 6;
    allLit.set (Param::style, 3.0f);
    allLit.set (Param::voicing, 1.0f);
    allLit.set (Param::minor, 1.0f);
    allLit.set (Param::key, 6.0f);
    allLit.labels = stripLabels (allLit.key());
    allLit.set (Param::volume, 1.0f);
    allLit.set (Param::reverb, 1.0f);
    allLit.levels.fill (1.0f);
    allLit.takeReady = true;
    allLit.hint = "Saved to /home/someone/Music/Tessarel/Tessarel 2026-12-13 15-55-02.mid";
    allLit.bpm = 188.8;
    allLit.followingHost = true;
    states.push_back (allLit);

    auto alternate = busyState();
    alternate.heldVariants = { 0, -1, 1, -1, 0, -1, 1, -1 };
    alternate.set (Param::pattern, 4.0f);
    alternate.activeStrip = 0;
    alternate.currentStep = 15;
    alternate.set (Param::sustain, 0.0f);
    alternate.set (Param::voicing, 2.0f);
    alternate.set (Param::style, 9.0f);
    alternate.set (Param::tone, 0.0f);
    alternate.set (Param::humanize, 0.5f);
    alternate.animationTime = 1.9f;
    alternate.set (Param::chordInput, 1.0f);
    alternate.set (Param::split, 60.0f);
    alternate.fingeredChord = 0;
    alternate.fingeredName = juce::String::fromUTF8 ("A\xe2\x99\xadmaj7/C");
    alternate.fingeredNumeral = juce::String::fromUTF8 ("\xe2\x99\xadVImaj7");
    states.push_back (alternate);

    auto quiet = busyState();
    quiet.set (Param::notes, 1.0f);
    quiet.levels.fill (0.06f);
    quiet.set (Param::pattern, 0.0f);
    quiet.activeStrip = 7;
    quiet.currentStep = 0;
    quiet.engineReady = false;
    quiet.animationTime = 3.3f;
    states.push_back (quiet);

    return states;
}

// Ways the window can have looked a moment before one of those states: each differs from it
// in one thing. (The key, the mode and the view repaint the whole window.)
using Change = std::function<void (PanelState&)>;
std::vector<std::pair<juce::String, Change>> earlierLooks()
{
    std::vector<std::pair<juce::String, Change>> earlier {
        { "sparkle", [] (PanelState& s) { s.animationTime -= 0.2f; } },
        { "levels", [] (PanelState& s) { std::rotate (s.levels.begin(), s.levels.begin() + 1, s.levels.end()); s.levels[0] = 0.5f; } },
        { "plate", [] (PanelState& s) { s.engineReady = ! s.engineReady; } },
        { "playhead", [] (PanelState& s) { s.currentStep = (s.currentStep + 5) % 16; } },
        { "playhead off", [] (PanelState& s) { s.activeStrip = -1; } },
        { "pattern", [] (PanelState& s) { s.set (Param::pattern, (float) ((s.asInt (Param::pattern) + 1) % 6)); } },
        { "style", [] (PanelState& s) { s.set (Param::style, (float) ((s.asInt (Param::style) + 4) % 10)); } },
        { "voicing", [] (PanelState& s) { s.set (Param::voicing, (float) ((s.asInt (Param::voicing) + 1) % 3)); } },
        { "tempo", [] (PanelState& s) { s.bpm += 7.5; } },
        { "sustain", [] (PanelState& s) { s.set (Param::sustain, s.isOn (Param::sustain) ? 0.0f : 1.0f); } },
        { "take", [] (PanelState& s) { s.takeReady = ! s.takeReady; } },
        { "hint", [] (PanelState& s) { s.hint = s.hint.isEmpty() ? "Saved to /tmp/Tessarel/a take.mid" : juce::String(); } },
        { "chord source", [] (PanelState& s) { s.set (Param::chordInput, s.asInt (Param::chordInput) == 1 ? 0.0f : 1.0f); } },
        { "split", [] (PanelState& s) { s.set (Param::split, s.asInt (Param::split) == 36 ? 72.0f : 36.0f); } },
        { "fingered chord", [] (PanelState& s) {
            s.fingeredName = s.fingeredName.isEmpty() ? juce::String ("Dm9") : juce::String();
            s.fingeredNumeral = s.fingeredNumeral.isEmpty() ? juce::String ("ii9") : juce::String(); } },
    };
    for (int i = 0; i < numStrips; ++i)
        earlier.push_back ({ "strip " + juce::String (i), [i] (PanelState& s) {
            auto& held = s.heldVariants[(size_t) i];
            held = held >= 0 ? -1 : (s.isOn (Param::notes) ? 5 : 0); } });
    for (const auto& row : panelRows())
        if (row.press == Press::turnKnob)
            earlier.push_back ({ "knob " + juce::String (row.index), [param = row.parameter->param] (PanelState& s) {
                s.set (param, 1.0f - s.get (param)); } });
    return earlier;
}


int heightFor (int width) { return juce::roundToInt ((float) width * 760.0f / 1280.0f); }

juce::Image paintWhole (const PanelState& state, int width)
{
    juce::Image image (juce::Image::ARGB, width, heightFor (width), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) width / 1280.0f));
    paintPanel (g, state);
    return image;
}

juce::RectangleList<int> regionOf (const Repaints& repaints, int width)
{
    juce::RectangleList<int> region;
    for (const auto& repaint : repaints)
        region.add (repaintRegion (repaint, (float) width / 1280.0f, width, heightFor (width)));
    return region;
}
} // namespace

TEST (EditorAreas, EveryRowDrawsInsideItsArea)
{
    for (const int width : { 1280, 800, 1920 })
    {
        const float scale = (float) width / 1280.0f;
        const juce::Image clear (juce::Image::ARGB, width, heightFor (width), true);
        juce::Image alone (juce::Image::ARGB, width, heightFor (width), true);

        for (const auto& base : lookStates())
        {
            for (const auto& row : panelRows())
            {
                // A tab, card or button is drawn both chosen and not.
                std::vector<PanelState> looks { base };
                if (row.press == Press::choose)
                {
                    looks.push_back (base);
                    looks.back().set (row.parameter->param, row.value);
                }

                for (const auto& look : looks)
                {
                    SCOPED_TRACE (juce::String (row.name) + " " + juce::String (row.index) + " at " + juce::String (width));
                    alone.clear (alone.getBounds());
                    {
                        juce::Graphics g (alone);
                        g.addTransform (juce::AffineTransform::scale (scale));
                        row.draw (g, row, look, {});
                    }
                    const auto inked = PixelDiff::differingArea (alone, clear);
                    ASSERT_FALSE (inked.isEmpty());
                    const auto claimed = (row.area * scale).getSmallestIntegerContainer();
                    EXPECT_TRUE (claimed.contains (inked)) << "inked " << inked.toString() << ", claimed " << claimed.toString();
                }
            }
        }
    }
}

// What the window does not repaint keeps showing the earlier look, so nothing outside the
// repainted areas may look different.
TEST (EditorAreas, EverythingThatLooksDifferentLiesInsideTheRepaintedAreas)
{
    for (const int width : { 1280, 800, 1920 })
    {
        const auto states = lookStates();
        for (size_t n = 0; n < states.size(); ++n)
        {
            const auto& state = states[n];
            const auto now = paintWhole (state, width);

            for (const auto& [name, change] : earlierLooks())
            {
                SCOPED_TRACE (name + " in state " + juce::String ((int) n) + " at " + juce::String (width));
                auto before = state;
                change (before);
                // The areas themselves, not the rows they are repainted in: an area must hold its
                // change even where the repaint would happen to reach further.
                juce::RectangleList<int> region;
                for (const auto& repaint : changedAreas (before, state))
                    region.add ((repaint.area * ((float) width / 1280.0f)).getSmallestIntegerContainer());

                int outside = 0;
                PixelDiff::forEachDifferentPixel (paintWhole (before, width), now, {}, [&] (int x, int y) {
                    outside += region.containsPoint (juce::Point<int> (x, y)) ? 0 : 1;
                });
                EXPECT_EQ (outside, 0);
            }
        }
    }
}

// Whatever the editor asks to repaint, painted over a picture that is already up to date, must
// change nothing at all: its rows or its box are drawn exactly as a full paint draws them, with
// lit neighbours, glows and shadows reaching across their edges.
TEST (EditorAreas, RepaintingWhatChangedOverAnUpToDatePictureChangesNothing)
{
    for (const int width : { 1120, 800, 1333 })
    {
        const float scale = (float) width / 1280.0f;
        const auto states = lookStates();

        for (size_t n = 0; n < states.size(); ++n)
        {
            const auto& state = states[n];
            const auto whole = paintWhole (state, width);

            for (const auto& [name, change] : earlierLooks())
            {
                SCOPED_TRACE (name + " in state " + juce::String ((int) n) + " at " + juce::String (width));
                auto before = state;
                change (before);
                const auto region = regionOf (changedAreas (before, state), width);
                if (region.isEmpty())
                    continue;  // a strip that MIDI keeps lit looks the same held or not

                auto repainted = whole.createCopy();
                {
                    juce::Graphics g (repainted);
                    g.reduceClipRegion (region);
                    const ClipMap clip (g, scale);
                    g.addTransform (juce::AffineTransform::scale (scale));
                    paintPanel (g, state, clip);
                }
                EXPECT_EQ (PixelDiff::countDifferentPixels (repainted, whole), 0);
            }
        }
    }
}
