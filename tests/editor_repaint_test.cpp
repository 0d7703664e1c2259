#include "editor/Controls.h"
#include "editor/Decoration.h"
#include "editor/PanelAreas.h"
#include "editor/PanelPainter.h"
#include "editor/TessarelEditor.h"
#include "host/SetParameter.h"
#include "processor/TessarelProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

using namespace tessarel;

namespace
{
// Keeps the areas the editor asks to repaint instead of handing them to a window, so a test
// can paint exactly those into a picture that stands in for the screen.
class RecordingEditor final : public TessarelEditor
{
public:
    using TessarelEditor::TessarelEditor;

    std::vector<juce::Rectangle<int>> requested;

protected:
    void repaintPixels (juce::Rectangle<int> area) override { requested.push_back (area); }
};

int countDifferentPixels (const juce::Image& a, const juce::Image& b)
{
    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return differing;
}

class EditorRepaint : public ::testing::Test
{
protected:
    EditorRepaint() { processor.prepareToPlay (48000.0, 256); }

    void open (int width)
    {
        editor = std::make_unique<RecordingEditor> (processor);
        editor->setSize (width, juce::roundToInt ((float) width * 760.0f / 1280.0f));
        screen = juce::Image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        editor->requested.clear();
        paintWhole (screen);
    }

    void paintWhole (juce::Image& image)
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
    }

    // What a window does with the requests: one paint clipped to all of them.
    void paintRequested()
    {
        juce::RectangleList<int> region;
        for (const auto& area : editor->requested)
            region.add (area);
        editor->requested.clear();
        if (region.isEmpty())
            return;

        juce::Graphics g (screen);
        g.reduceClipRegion (region);
        editor->paintEntireComponent (g, true);
    }

    int requestedPixels() const
    {
        juce::RectangleList<int> region;
        for (const auto& area : editor->requested)
            region.add (area);
        int pixels = 0;
        for (const auto& r : region)
            pixels += r.getWidth() * r.getHeight();
        return pixels;
    }

    void set (const char* id, float plainValue) { setParameter (processor, id, plainValue); }

    juce::MouseEvent eventAt (juce::Point<float> design, int clicks = 1)
    {
        const auto pixel = design * editor->getScale();
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pixel,
                                 juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, editor.get(),
                                 editor.get(), now, pixel, now, clicks, false);
    }

    void click (juce::Point<float> design)
    {
        editor->mouseDown (eventAt (design));
        editor->mouseUp (eventAt (design));
    }

    TessarelProcessor processor { TessarelProcessor::Options::withoutSamples() };
    std::unique_ptr<RecordingEditor> editor;
    juce::Image screen;
};

juce::Point<float> stripPoint (int strip, float y) { return { 56.0f + 147.125f * (float) strip + 60.0f, y }; }
} // namespace

// The window is brought up to date piece by piece through a run of changes of every kind,
// from the timer, the mouse and the host; at the end it must look exactly like a full paint.
TEST_F (EditorRepaint, PiecewiseRepaintsEndAsAFullPaintOfTheFinalState)
{
    struct Step { const char* what; std::function<void()> change; };
    const auto tick = [this] { editor->timerCallback(); };
    const auto knob = [] (int k) { return Controls::knobBounds (k).getCentre(); };

    // Changes that redraw the whole window come first, so every local change after them
    // has to stand on its own until the end.
    const std::vector<Step> steps {
        { "silence fills the meter", [&] { for (int i = 0; i < 80; ++i) tick(); } },
        { "another key and mode", [&] { editor->setParameterFromEditor ("key", 3.0f); click (Controls::modeBounds.getCentre()); } },
        { "the notes view", [&] { click (Controls::notesTabBounds.getCentre()); } },
        { "a note cell held and MIDI on the next strip", [&] {
              editor->mouseDown (eventAt (stripPoint (1, 330.0f)));
              processor.statusBoard().setActiveStrip (2);
              tick(); } },
        { "released", [&] { editor->mouseUp (eventAt (stripPoint (1, 330.0f))); tick(); } },
        { "back to chords", [&] { click (Controls::chordsTabBounds.getCentre()); } },
        { "the piano is ready", [&] { processor.statusBoard().setEngineReady (true); tick(); } },
        { "the output moves", [&] { for (float peak : { 0.5f, 0.1f, 0.9f, 0.0f, 0.3f }) { processor.statusBoard().setOutputLevel (peak); tick(); } } },
        { "a strip sounds from MIDI", [&] { processor.statusBoard().setActiveStrip (4); tick(); } },
        { "the host picks a pattern", [&] { set ("pattern", 3.0f); tick(); } },
        { "the playhead steps", [&] { for (int s : { 0, 1, 2, 7, 15 }) { processor.statusBoard().setCurrentStep (s); tick(); } } },
        { "the mouse holds the next strip", [&] { editor->mouseDown (eventAt (stripPoint (5, 300.0f))); } },
        { "and lets go", [&] { editor->mouseUp (eventAt (stripPoint (5, 300.0f))); } },
        { "a knob turns", [&] {
              editor->mouseDown (eventAt (knob (2)));
              editor->mouseDrag (eventAt (knob (2) - juce::Point<float> (0.0f, 30.0f)));
              editor->mouseUp (eventAt (knob (2))); } },
        { "a double-click resets a knob", [&] {
              editor->mouseDown (eventAt (knob (0), 2));
              editor->mouseUp (eventAt (knob (0))); } },
        { "the host automates a knob", [&] { set ("humanize", 0.9f); tick(); } },
        { "voicing, sustain and a card", [&] {
              click (Controls::voicingBounds[2].getCentre());
              click (Controls::sustainBounds.getCentre());
              click (Controls::patternCardBounds (5).getCentre()); } },
        { "another genre", [&] { click (Controls::getStyleTabBounds (4).getCentre()); } },
        { "the host's tempo", [&] { processor.statusBoard().setTempo (95.5, true); tick(); } },
        { "a pattern plays again", [&] { set ("pattern", 1.0f); processor.statusBoard().setCurrentStep (4); tick(); processor.statusBoard().setCurrentStep (5); tick(); } },
        { "the MIDI strip ends", [&] { processor.statusBoard().setActiveStrip (-1); tick(); } },
        { "the sparkle and the meter run on", [&] { processor.statusBoard().setOutputLevel (0.2f); for (int i = 0; i < 20; ++i) tick(); } },
    };

    for (const int width : { 1120, 800, 1333 })
    {
        SCOPED_TRACE (width);
        open (width);

        for (const auto& step : steps)
        {
            step.change();
            paintRequested();
        }

        juce::Image whole (juce::Image::ARGB, screen.getWidth(), screen.getHeight(), true);
        paintWhole (whole);
        EXPECT_EQ (countDifferentPixels (screen, whole), 0);

        editor.reset();
        processor.statusBoard().setActiveStrip (-1);
        processor.statusBoard().setCurrentStep (-1);
        processor.statusBoard().setEngineReady (false);
        processor.statusBoard().setOutputLevel (0.0f);
        for (const auto* id : { "pattern", "notes", "key", "minor", "style", "voicing", "sustain", "volume", "tone", "humanize" })
            set (id, processor.apvts.getParameter (id)->convertFrom0to1 (processor.apvts.getParameter (id)->getDefaultValue()));
    }
}

// Left alone with nothing playing, the window repaints the emblem's sparkle and nothing else.
TEST_F (EditorRepaint, AnIdleWindowRepaintsOnlyTheSparkle)
{
    open (1120);
    processor.statusBoard().setEngineReady (true);
    for (int i = 0; i < TessarelEditor::levelHistorySize + 5; ++i)
        editor->timerCallback();
    editor->requested.clear();

    const auto sparkle = PanelAreas::repaintRegion ({ PanelAreas::sparkle(), true }, editor->getScale(), editor->getWidth(),
                                                    editor->getHeight());
    for (int i = 0; i < 90; ++i)
        editor->timerCallback();

    EXPECT_FALSE (editor->requested.empty()) << "the sparkle pulses";
    for (const auto& area : editor->requested)
        EXPECT_TRUE (sparkle.containsRectangle (area)) << area.toString();
    int pixels = 0;
    for (const auto& r : sparkle)
        pixels += r.getWidth() * r.getHeight();
    EXPECT_LT (pixels, 200);
}

// While a pattern plays, a tick repaints the meter, the sparkle and the playhead's two bars.
TEST_F (EditorRepaint, APlayingTickRepaintsTheMeterAndThePlayhead)
{
    open (1120);
    set ("pattern", 3.0f);
    processor.statusBoard().setActiveStrip (3);
    processor.statusBoard().setCurrentStep (0);
    editor->timerCallback();
    editor->requested.clear();

    processor.statusBoard().setOutputLevel (0.7f);
    processor.statusBoard().setCurrentStep (1);
    editor->timerCallback();

    const auto region = [this] (juce::Rectangle<float> area) {
        return PanelAreas::repaintRegion ({ area, true }, editor->getScale(), editor->getWidth(), editor->getHeight());
    };
    const auto steps = getStyleTable().genres[0].patterns[3].steps;
    juce::RectangleList<int> requested, allowed;
    for (const auto& area : editor->requested)
        requested.add (area);
    for (const auto& area : { PanelAreas::sparkle(), PanelAreas::levelDisplay(), PanelAreas::playheadBar (3, 0, steps),
                              PanelAreas::playheadBar (3, 1, steps) })
        allowed.add (region (area));

    for (const auto& area : editor->requested)
        EXPECT_TRUE (allowed.containsRectangle (area)) << area.toString();
    EXPECT_TRUE (requested.containsRectangle (region (PanelAreas::levelDisplay()).getRectangle (0))) << "the meter";
    EXPECT_TRUE (requested.containsRectangle (region (PanelAreas::playheadBar (3, 1, steps)).getRectangle (0))) << "the new playhead";
    int pixels = 0;
    for (const auto& r : requested)
        pixels += r.getWidth() * r.getHeight();
    EXPECT_LT (pixels, editor->getWidth() * editor->getHeight() / 50);
}

TEST_F (EditorRepaint, ANewSizeRepaintsEverything)
{
    open (1120);
    editor->setSize (1280, 760);
    ASSERT_FALSE (editor->requested.empty());
    EXPECT_EQ (editor->requested.back(), editor->getLocalBounds());
}

//==============================================================================
namespace
{
// Draws one part alone on a clear picture and returns where it put any ink.
juce::Rectangle<int> inkedArea (float scale, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1280.0f * scale), juce::roundToInt (760.0f * scale), true);
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        draw (g);
    }

    juce::Rectangle<int> inked;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                inked = inked.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : inked.getUnion ({ x, y, 1, 1 });
    return inked;
}

// Where two looks of one part differ.
juce::Rectangle<int> changedArea (float scale, const std::function<void (juce::Graphics&)>& before,
                                  const std::function<void (juce::Graphics&)>& after)
{
    const int w = juce::roundToInt (1280.0f * scale), h = juce::roundToInt (760.0f * scale);
    juce::Image a (juce::Image::ARGB, w, h, true), b (juce::Image::ARGB, w, h, true);
    for (auto* pair : { &a, &b })
    {
        juce::Graphics g (*pair);
        g.fillAll (juce::Colour (0xFF102030));
        g.addTransform (juce::AffineTransform::scale (scale));
        (pair == &a ? before : after) (g);
    }

    juce::Rectangle<int> changed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                changed = changed.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : changed.getUnion ({ x, y, 1, 1 });
    return changed;
}

Controls::StripLook stripLook (bool lit, bool notes)
{
    Controls::StripLook look;
    look.numeral = juce::String::fromUTF8 ("vii\xc2\xb0");
    look.chordName = juce::String::fromUTF8 ("B\xe2\x99\xad" "m7");
    look.lit = lit;
    look.notesView = notes;
    look.cells = stripToneCells (Key {}, 6);
    look.pressedVariant = 7;
    return look;
}
} // namespace

// Every part stays inside the area it claims, or a repaint of that area would leave a stale
// fringe and a clipped paint would leave the part out where it still shows.
TEST (EditorAreas, EveryPartDrawsInsideItsArea)
{
    using Draw = std::function<void (juce::Graphics&)>;
    struct Case { juce::String name; juce::Rectangle<float> area; Draw draw; };
    std::vector<Case> cases {
        { "left cheek", PanelAreas::cheek (0.0f), [] (auto& g) { Decoration::drawCheek (g, 0.0f); } },
        { "right cheek", PanelAreas::cheek (1246.0f), [] (auto& g) { Decoration::drawCheek (g, 1246.0f); } },
        { "screw", PanelAreas::screw ({ 1234.0f, 748.0f }), [] (auto& g) { Decoration::drawScrew (g, { 1234.0f, 748.0f }); } },
        { "emblem", PanelAreas::emblem(), [] (auto& g) { Decoration::drawEmblem (g, { 52.0f, 12.0f, 78.0f, 78.0f }, 0.7f); } },
        { "nameplate", PanelAreas::nameplate(), [] (auto& g) { Decoration::drawNameplate (g); } },
        { "plate", PanelAreas::plate(), [] (auto& g) { Decoration::drawInstrumentPlate (g, false); } },
        { "level display", PanelAreas::levelDisplay(), [] (auto& g) {
              std::array<float, levelBarCount> full;
              full.fill (1.0f);
              Decoration::drawLevelDisplay (g, full.data(), levelBarCount, 0); } },
        { "key caption", PanelAreas::keyCaption(), [] (auto& g) { Decoration::drawKeyCaption (g); } },
        { "key selector", PanelAreas::pill (Controls::keyBounds), [] (auto& g) { Controls::drawKeySelector (g, Controls::keyBounds, 6); } },
        { "mode lit", PanelAreas::pill (Controls::modeBounds), [] (auto& g) { Controls::drawModeToggle (g, Controls::modeBounds, true); } },
        { "mode unlit", PanelAreas::pill (Controls::modeBounds), [] (auto& g) { Controls::drawModeToggle (g, Controls::modeBounds, false); } },
        { "divider", PanelAreas::divider(), [] (auto& g) { Decoration::drawDivider (g); } },
        { "lower panel", PanelAreas::lowerPanel(), [] (auto& g) { Decoration::drawLowerPanel (g); } },
        { "autoplay caption", PanelAreas::autoplayCaption(), [] (auto& g) { Decoration::drawAutoplayCaption (g); } },
        { "voicing caption", PanelAreas::voicingCaption(), [] (auto& g) { Decoration::drawVoicingCaption (g); } },
        { "tempo block", PanelAreas::tempoBlock(), [] (auto& g) { Decoration::drawTempoBlock (g, 188.8, true); } },
        { "hint", PanelAreas::hint(), [] (auto& g) { Decoration::drawHint (g); } },
        { "separator", PanelAreas::separator(), [] (auto& g) { Decoration::drawSeparator (g); } },
        { "capture lit", PanelAreas::capture(), [] (auto& g) { Controls::drawCaptureButton (g, Controls::captureBounds, true); } },
        { "capture unlit", PanelAreas::capture(), [] (auto& g) { Controls::drawCaptureButton (g, Controls::captureBounds, false); } },
        { "hint saved", PanelAreas::hint(), [] (auto& g) { Decoration::drawHint (g, "Saved to /home/someone/Music/Tessarel/Tessarel 2026-12-13 15-55-02.mid"); } },
        { "sustain on", PanelAreas::sustain(), [] (auto& g) { Controls::drawSustainToggle (g, Controls::sustainBounds, true); } },
        { "sustain off", PanelAreas::sustain(), [] (auto& g) { Controls::drawSustainToggle (g, Controls::sustainBounds, false); } },
    };

    for (int strip : { 0, 7 })
        for (bool lit : { false, true })
            for (bool notes : { false, true })
                cases.push_back ({ "strip " + juce::String (strip) + (lit ? " lit" : "") + (notes ? " notes" : ""),
                                   PanelAreas::chordStrip (strip),
                                   [=] (auto& g) { Controls::drawChordStrip (g, strip, stripLook (lit, notes)); } });

    const auto& genre = getStyleTable().genres[2];
    for (int card : { 0, 3, 5 })
        for (bool selected : { false, true })
            cases.push_back ({ "card " + juce::String (card) + (selected ? " selected" : ""), PanelAreas::patternCard (card),
                               [=, &genre] (auto& g) { Controls::drawPatternCard (g, card, genre, selected, 4); } });

    for (int tab = 0; tab < (int) Controls::getStyleTabRow().size(); ++tab)
        for (bool active : { false, true })
            cases.push_back ({ "tab " + juce::String (tab), PanelAreas::pill (Controls::getStyleTabRow()[(size_t) tab]),
                               [=] (auto& g) { Controls::drawStyleTab (g, tab, active); } });

    for (int button = 0; button < 3; ++button)
        for (bool active : { false, true })
            cases.push_back ({ "voicing " + juce::String (button), PanelAreas::pill (Controls::voicingBounds[(size_t) button]),
                               [=] (auto& g) { Controls::drawVoicingButton (g, button, active); } });

    for (int knob = 0; knob < Controls::numKnobs; ++knob)
        for (float value : { 0.0f, 0.5f, 1.0f })
            cases.push_back ({ "knob " + juce::String (knob), PanelAreas::knob (knob),
                               [=] (auto& g) { Controls::drawKnob (g, knob, value); } });

    for (const float scale : { 1.0f, 0.625f, 1.5f })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name + " at " + juce::String (scale));
            const auto inked = inkedArea (scale, c.draw);
            ASSERT_FALSE (inked.isEmpty());
            const auto claimed = (c.area * scale).getSmallestIntegerContainer();
            EXPECT_TRUE (claimed.contains (inked)) << "inked " << inked.toString() << ", claimed " << claimed.toString();
        }
    }
}

// The parts that change on their own are repainted through smaller areas; each must hold
// every pixel that the change touches.
TEST (EditorAreas, EveryChangeStaysInsideItsSmallerArea)
{
    using Draw = std::function<void (juce::Graphics&)>;
    struct Case { const char* name; juce::Rectangle<float> area; Draw before, after; };
    const auto& genre = getStyleTable().genres[0];
    const int steps = genre.patterns[3].steps;

    std::vector<Case> cases {
        { "sparkle", PanelAreas::sparkle(),
          [] (auto& g) { Decoration::drawEmblem (g, { 52.0f, 12.0f, 78.0f, 78.0f }, 0.0f); },
          [] (auto& g) { Decoration::drawEmblem (g, { 52.0f, 12.0f, 78.0f, 78.0f }, 1.4f); } },
        { "plate status", PanelAreas::plateStatus(),
          [] (auto& g) { Decoration::drawInstrumentPlate (g, false); },
          [] (auto& g) { Decoration::drawInstrumentPlate (g, true); } },
        { "tempo line", PanelAreas::tempoLine(),
          [] (auto& g) { Decoration::drawTempoBlock (g, 120.0, false); },
          [] (auto& g) { Decoration::drawTempoBlock (g, 188.8, true); } },
        { "level display", PanelAreas::levelDisplay(),
          [] (auto& g) { std::array<float, levelBarCount> v; v.fill (0.06f); Decoration::drawLevelDisplay (g, v.data(), levelBarCount, 0); },
          [] (auto& g) {
              std::array<float, levelBarCount> v;
              v.fill (0.06f);
              for (int k = 10; k <= 20; ++k)
                  v[(size_t) k] = 1.0f;
              Decoration::drawLevelDisplay (g, v.data(), levelBarCount, 0); } },
    };

    for (int knob = 0; knob < Controls::numKnobs; ++knob)
        cases.push_back ({ "knob dial", PanelAreas::knobDial (knob),
                           [=] (auto& g) { Controls::drawKnob (g, knob, 0.0f); },
                           [=] (auto& g) { Controls::drawKnob (g, knob, 1.0f); } });

    for (int step : { 0, 5, steps - 1 })
        cases.push_back ({ "playhead bar", PanelAreas::playheadBar (3, step, steps),
                           [&genre] (auto& g) { Controls::drawPatternCard (g, 3, genre, true, -1); },
                           [&genre, step] (auto& g) { Controls::drawPatternCard (g, 3, genre, true, step); } });

    for (const float scale : { 1.0f, 0.625f, 1.5f })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (scale));
            const auto changed = changedArea (scale, c.before, c.after);
            ASSERT_FALSE (changed.isEmpty());
            const auto claimed = (c.area * scale).getSmallestIntegerContainer();
            EXPECT_TRUE (claimed.contains (changed)) << "changed " << changed.toString() << ", claimed " << claimed.toString();
        }
    }
}
namespace
{
PanelState busyState()
{
    PanelState s;
    for (const auto* n : { "I", "ii", "iii", "IV", "V", "vi", "VII", "V/V" })
        s.numerals.add (n);
    for (const auto* n : { "C", "Dm", "Em", "F", "G", "Am", "Bb", "D" })
        s.chordNames.add (n);
    for (int i = 0; i < numStrips; ++i)
        s.toneCells[(size_t) i] = stripToneCells (Key {}, i);
    s.knobValues = { 0.8f, 0.22f, 0.64f, 0.25f };
    for (int k = 0; k < levelBarCount; ++k)
        s.levels[(size_t) k] = 0.06f + 0.9f * (float) ((k * 37) % 72) / 72.0f;
    s.engineReady = true;
    s.animationTime = 0.4f;
    return s;
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
            return false;
    return true;
}
} // namespace

// Whatever the editor asks to repaint, painted over a picture that is already up to date, must
// change nothing at all: its rows or its box are drawn exactly as a full paint draws them, with
// lit neighbours, glows and shadows reaching across their edges.
TEST (EditorAreas, RepaintingWhatChangedOverAnUpToDatePictureChangesNothing)
{
    std::vector<PanelState> states;
    auto allLit = busyState();
    allLit.notesView = true;
    allLit.heldVariants = { 2, 3, 4, 5, 6, 7, 2, 3 };
    allLit.pattern = 2;
    allLit.activeStrip = 1;
    allLit.currentStep = 6;
    allLit.style = 3;
    allLit.voicing = 1;
    allLit.minor = true;
    states.push_back (allLit);
    auto alternate = busyState();
    alternate.heldVariants = { 0, -1, 1, -1, 0, -1, 1, -1 };
    alternate.pattern = 4;
    alternate.activeStrip = 0;
    alternate.currentStep = 15;
    alternate.sustain = false;
    alternate.voicing = 2;
    alternate.style = 9;
    alternate.animationTime = 1.9f;
    states.push_back (alternate);
    auto quiet = busyState();
    quiet.levels.fill (0.06f);
    quiet.pattern = 0;
    quiet.activeStrip = 7;
    quiet.currentStep = 0;
    quiet.animationTime = 3.3f;
    states.push_back (quiet);

    // Ways the window can have looked a moment before: each differs from the state in one thing.
    using Change = std::function<void (PanelState&)>;
    std::vector<std::pair<juce::String, Change>> earlier {
        { "sparkle", [] (PanelState& s) { s.animationTime -= 0.2f; } },
        { "levels", [] (PanelState& s) { std::rotate (s.levels.begin(), s.levels.begin() + 1, s.levels.end()); s.levels[0] = 0.5f; } },
        { "plate", [] (PanelState& s) { s.engineReady = ! s.engineReady; } },
        { "playhead", [] (PanelState& s) { s.currentStep = (s.currentStep + 5) % 16; } },
        { "playhead off", [] (PanelState& s) { s.activeStrip = -1; } },
        { "pattern", [] (PanelState& s) { s.pattern = (s.pattern + 1) % 6; } },
        { "style", [] (PanelState& s) { s.style = (s.style + 4) % 10; } },
        { "voicing", [] (PanelState& s) { s.voicing = (s.voicing + 1) % 3; } },
        { "tempo", [] (PanelState& s) { s.bpm += 7.5; } },
        { "sustain", [] (PanelState& s) { s.sustain = ! s.sustain; } },
        { "take", [] (PanelState& s) { s.takeReady = ! s.takeReady; } },
        { "hint", [] (PanelState& s) { s.hint = s.hint.isEmpty() ? "Saved to /tmp/Tessarel/a take.mid" : juce::String(); } },
    };
    for (int i = 0; i < numStrips; ++i)
        earlier.push_back ({ "strip " + juce::String (i), [i] (PanelState& s) {
            auto& held = s.heldVariants[(size_t) i];
            held = held >= 0 ? -1 : (s.notesView ? 5 : 0); } });
    for (int i = 0; i < Controls::numKnobs; ++i)
        earlier.push_back ({ "knob " + juce::String (i), [i] (PanelState& s) { s.knobValues[(size_t) i] = 1.0f - s.knobValues[(size_t) i]; } });

    for (const int width : { 1120, 800, 1333 })
    {
        const float scale = (float) width / 1280.0f;
        const int height = juce::roundToInt ((float) width * 760.0f / 1280.0f);

        for (size_t n = 0; n < states.size(); ++n)
        {
            const auto& state = states[n];
            juce::Image whole (juce::Image::ARGB, width, height, true);
            {
                juce::Graphics g (whole);
                g.addTransform (juce::AffineTransform::scale (scale));
                paintPanel (g, state);
            }

            for (const auto& [name, change] : earlier)
            {
                SCOPED_TRACE (name + " in state " + juce::String ((int) n) + " at " + juce::String (width));
                auto before = state;
                change (before);
                const auto repaints = changedAreas (before, state);
                if (repaints.empty())
                    continue;  // a strip that MIDI keeps lit looks the same held or not

                juce::RectangleList<int> region;
                for (const auto& repaint : repaints)
                    region.add (PanelAreas::repaintRegion (repaint, scale, width, height));

                auto repainted = whole.createCopy();
                {
                    juce::Graphics g (repainted);
                    g.reduceClipRegion (region);
                    const ClipMap clip (g, scale);
                    g.addTransform (juce::AffineTransform::scale (scale));
                    paintPanel (g, state, clip);
                }
                EXPECT_TRUE (samePixels (repainted, whole));
            }
        }
    }
}
