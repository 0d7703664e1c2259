#include "editor/Controls.h"
#include "editor/Decoration.h"
#include "editor/PanelAreas.h"
#include "editor/TessarelEditor.h"
#include "host/SetParameter.h"
#include "processor/TessarelProcessor.h"

#include <benchmark/benchmark.h>

#include <array>
#include <functional>

using namespace tessarel;

namespace
{
// One full repaint of the window, as every timer tick asks for, with the software renderer.
// The state is a busy one: ready plate, a lit strip with a running pattern, a filled meter.
void paintWholeEditor (benchmark::State& state, int width, bool notesView)
{
    // Scoped to the run: a static one would shut JUCE down after its own statics are gone.
    const juce::ScopedJuceInitialiser_GUI gui;

    TessarelProcessor processor (TessarelProcessor::Options::withoutSamples());
    processor.statusBoard().setEngineReady (true);
    processor.statusBoard().setActiveStrip (3);
    processor.statusBoard().setCurrentStep (6);

    setParameter (processor, "pattern", 2.0f);
    setParameter (processor, "notes", notesView ? 1.0f : 0.0f);

    TessarelEditor editor (processor);
    const int height = juce::roundToInt ((float) width * TessarelEditor::designHeight / TessarelEditor::designWidth);
    editor.setSize (width, height);
    processor.statusBoard().setOutputLevel (0.4f);
    for (int tick = 0; tick < TessarelEditor::levelHistorySize; ++tick)
        editor.timerCallback();

    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());

    // The first paint fills the font and glyph caches; the timer's paints find them warm.
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
    }

    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (width / 2, height / 2));
    }

    state.counters["pixels"] = (double) width * height;
}
} // namespace

BENCHMARK_CAPTURE (paintWholeEditor, chords_1120x665, 1120, false)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (paintWholeEditor, notes_1120x665, 1120, true)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (paintWholeEditor, chords_1920x1140, 1920, false)->Unit (benchmark::kMillisecond);

namespace
{
// What a timer tick costs now that it repaints only what changed: the window paints the
// region of one changed area, clipped the way JUCE's peer clips it.
void repaintArea (benchmark::State& state, std::function<PanelAreas::Repaint()> change)
{
    const juce::ScopedJuceInitialiser_GUI gui;

    TessarelProcessor processor (TessarelProcessor::Options::withoutSamples());
    processor.statusBoard().setEngineReady (true);
    processor.statusBoard().setActiveStrip (3);
    processor.statusBoard().setCurrentStep (6);
    setParameter (processor, "pattern", 3.0f);

    TessarelEditor editor (processor);
    processor.statusBoard().setOutputLevel (0.4f);
    for (int tick = 0; tick < TessarelEditor::levelHistorySize; ++tick)
        editor.timerCallback();

    const int width = editor.getWidth(), height = editor.getHeight();
    const auto region = PanelAreas::repaintRegion (change(), editor.getScale(), width, height);
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
    }

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (region);
        editor.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (width / 2, region.getBounds().getCentreY()));
    }

    int pixels = 0;
    for (const auto& r : region)
        pixels += r.getWidth() * r.getHeight();
    state.counters["pixels"] = pixels;
}
} // namespace

BENCHMARK_CAPTURE (repaintArea, sparkle, [] { return PanelAreas::Repaint { PanelAreas::sparkle(), true }; })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (repaintArea, level_display, [] { return PanelAreas::Repaint { PanelAreas::levelDisplay(), true }; })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (repaintArea, playhead_bar, [] { return PanelAreas::Repaint { PanelAreas::playheadBar (3, 6, 16), true }; })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (repaintArea, chord_strip_rows, [] { return PanelAreas::Repaint { PanelAreas::chordStrip (3) }; })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (repaintArea, knob_rows, [] { return PanelAreas::Repaint { PanelAreas::knobDial (1) }; })
    ->Unit (benchmark::kMicrosecond);

namespace
{
// The layers of one paint on their own, at the opening size, to show where the time goes.
// Each is drawn as the full paint draws it, without the occlusion the full paint applies.
void paintLayer (benchmark::State& state, std::function<void (juce::Graphics&)> layer)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    juce::Image image (juce::Image::ARGB, 1120, 665, true, juce::SoftwareImageType());

    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (0.875f));
        layer (g);
    }

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (0.875f));
        layer (g);
        benchmark::DoNotOptimize (image.getPixelAt (560, 330));
    }
}

std::array<float, 72> busyMeter()
{
    std::array<float, 72> levels {};
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i] = 0.06f + 0.9f * (float) ((i * 37) % 72) / 72.0f;
    return levels;
}

Controls::StripLook stripLook (bool lit, bool notes)
{
    Controls::StripLook look;
    look.numeral = "IV";
    look.chordName = "F";
    look.lit = lit;
    look.notesView = notes;
    look.cells = stripToneCells (Key {}, 3);
    look.pressedVariant = 4;
    return look;
}
} // namespace

BENCHMARK_CAPTURE (paintLayer, backdrop, [] (juce::Graphics& g) { Decoration::drawBackdrop (g); })->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (paintLayer, cheeks_and_screws, [] (juce::Graphics& g) {
    Decoration::drawCheeks (g);
    Decoration::drawScrews (g);
})->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (paintLayer, emblem, [] (juce::Graphics& g) { Decoration::drawEmblem (g, { 52, 12, 78, 78 }, 0.0f); })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (paintLayer, nameplate_and_plate, [] (juce::Graphics& g) {
    Decoration::drawNameplate (g);
    Decoration::drawInstrumentPlate (g, true);
})->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (paintLayer, level_display, [] (juce::Graphics& g) {
    static const auto levels = busyMeter();
    Decoration::drawLevelDisplay (g, levels.data(), (int) levels.size(), 5);
})->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (paintLayer, header_buttons, [] (juce::Graphics& g) {
    Controls::drawKeySelector (g, Controls::keyBounds, 3);
    Controls::drawModeToggle (g, Controls::modeBounds, true);
    Controls::drawViewButtons (g, Controls::chordsTabBounds, Controls::notesTabBounds, false);
})->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (paintLayer, eight_strips_chords, [] (juce::Graphics& g) {
    for (int i = 0; i < 8; ++i)
        Controls::drawChordStrip (g, i, stripLook (i == 3, false));
})->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (paintLayer, eight_strips_notes, [] (juce::Graphics& g) {
    for (int i = 0; i < 8; ++i)
        Controls::drawChordStrip (g, i, stripLook (i == 3, true));
})->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (paintLayer, lower_panel_and_captions, [] (juce::Graphics& g) {
    Decoration::drawLowerPanel (g);
    Decoration::drawAutoplayCaption (g);
    Decoration::drawVoicingCaption (g);
    Decoration::drawTempoBlock (g, 120.0, false);
    Decoration::drawHint (g);
    Decoration::drawSeparator (g);
})->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (paintLayer, style_tabs, [] (juce::Graphics& g) { Controls::drawStyleTabs (g, 2); })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (paintLayer, pattern_cards, [] (juce::Graphics& g) {
    const auto& genre = getStyleTable().genres[0];
    for (int card = 0; card < 6; ++card)
        Controls::drawPatternCard (g, card, genre, card == 2, 6);
})->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (paintLayer, voicing_knobs_sustain, [] (juce::Graphics& g) {
    Controls::drawVoicingButtons (g, 0);
    for (int knob = 0; knob < 4; ++knob)
        Controls::drawKnob (g, knob, 0.25f * (float) knob);
    Controls::drawSustainToggle (g, Controls::sustainBounds, true);
})->Unit (benchmark::kMicrosecond);
