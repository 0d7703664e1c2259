#include "processor/TessarelProcessor.h"

#include <benchmark/benchmark.h>

using namespace tessarel;

namespace
{
void setParam (TessarelProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}
} // namespace

// The part of a 512-sample block that is not rendering: parameters, strip queue, MIDI
// routing, the step clock and the performer. There is no engine, so nothing renders.
// Arg 0: a held strip on a busy pattern with piano notes passing through;
// arg 1: an idle instrument (no strip, no MIDI).
static void BM_BlockWithoutRendering (benchmark::State& state)
{
    const bool busy = state.range (0) == 0;
    TessarelProcessor processor (TessarelProcessor::Options::withoutSamples());
    processor.setPlayConfigDetails (0, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    setParam (processor, "style", 2);
    setParam (processor, "pattern", 3);  // Praise: a chord hit on every sixteenth

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    {
        juce::MidiBuffer press;
        if (busy)
            press.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
        processor.processBlock (buffer, press);
    }

    int block = 0;
    for (auto _ : state)
    {
        midi.clear();
        if (busy)
        {
            // A few played piano notes per block on top of the accompaniment.
            midi.addEvent (juce::MidiMessage::noteOn (1, 72 + (block % 12), (juce::uint8) 90), 17);
            midi.addEvent (juce::MidiMessage::noteOff (1, 72 + ((block + 6) % 12)), 300);
            // Re-press the strip now and then so voicing runs too.
            if (block % 64 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 53 + 2 * (block / 64 % 2), (juce::uint8) 100), 100);
        }
        processor.processBlock (buffer, midi);
        ++block;
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_BlockWithoutRendering)->Arg (0)->Arg (1);
