#include "editor/Layout.h"
#include "editor/PanelRows.h"
#include "editor/TessarelEditor.h"
#include "host/SetParameter.h"
#include "processor/TessarelProcessor.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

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
void repaintArea (benchmark::State& state, std::function<Repaint()> change)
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
    const auto region = repaintRegion (change(), editor.getScale(), width, height);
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

BENCHMARK_CAPTURE (repaintArea, sparkle, [] { return Repaint { Layout::sparkleArea(), true }; })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (repaintArea, level_display, [] { return Repaint { Layout::levelDisplayArea, true }; })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (repaintArea, playhead_bar, [] { return Repaint { Layout::playheadBarArea (3, 6, 16), true }; })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (repaintArea, chord_strip_rows, [] { return Repaint { Layout::stripArea (3) }; })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (repaintArea, knob_rows, [] { return Repaint { Layout::knobDialArea (1) }; })
    ->Unit (benchmark::kMicrosecond);

namespace
{
// The layers of one paint on their own, at the opening size, to show where the time goes.
// Each is the rows of those names, drawn as the full paint draws them, in a busy state: a lit
// strip, a running pattern, a filled meter.
PanelState busyState (bool notesView)
{
    PanelState s;
    s.labels = stripLabels (s.key());
    s.set (Param::notes, notesView ? 1.0f : 0.0f);
    s.set (Param::style, 2.0f);
    s.set (Param::pattern, 2.0f);
    s.engineReady = true;
    s.activeStrip = 3;
    s.currentStep = 6;
    s.pressedVariant = 4;
    s.set (Param::minor, 1.0f);
    for (size_t i = 0; i < s.levels.size(); ++i)
        s.levels[i] = 0.06f + 0.9f * (float) ((i * 37) % 72) / 72.0f;
    return s;
}

void paintLayer (benchmark::State& state, std::vector<const char*> rowNames, bool notesView)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    juce::Image image (juce::Image::ARGB, 1120, 665, true, juce::SoftwareImageType());
    const auto panel = busyState (notesView);

    const auto paint = [&]
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (0.875f));
        for (const auto& row : panelRows())
            for (const auto* name : rowNames)
                if (juce::String (row.name) == name)
                    row.draw (g, row, panel, {});
    };

    paint();
    for (auto _ : state)
    {
        paint();
        benchmark::DoNotOptimize (image.getPixelAt (560, 330));
    }
}
} // namespace

BENCHMARK_CAPTURE (paintLayer, backdrop, std::vector<const char*> { "backdrop" }, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (paintLayer, cheeks_and_screws, std::vector<const char*> { "cheek", "screw" }, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (paintLayer, emblem, std::vector<const char*> { "emblem" }, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (paintLayer, nameplate_and_plate, std::vector<const char*> { "nameplate", "plate" }, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (paintLayer, level_display, std::vector<const char*> { "level display" }, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (paintLayer, header_buttons, std::vector<const char*> { "key selector", "mode toggle", "chords tab", "notes tab" }, false)
    ->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (paintLayer, eight_strips_chords, std::vector<const char*> { "strip" }, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (paintLayer, eight_strips_notes, std::vector<const char*> { "strip" }, true)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (paintLayer, lower_panel_and_captions,
                   std::vector<const char*> { "lower panel", "autoplay caption", "voicing caption", "tempo", "hint", "separator" }, false)
    ->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (paintLayer, style_tabs, std::vector<const char*> { "style tab" }, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (paintLayer, pattern_cards, std::vector<const char*> { "pattern card" }, false)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (paintLayer, voicing_knobs_sustain, std::vector<const char*> { "voicing button", "knob", "sustain toggle" }, false)
    ->Unit (benchmark::kMicrosecond);
