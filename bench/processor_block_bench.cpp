#include "host/OfflineHost.h"
#include "processor/TessarelProcessor.h"

#include <benchmark/benchmark.h>

using namespace tessarel;

// The part of a 512-sample block that is not rendering: parameters, strip queue, MIDI
// routing, the step clock and the performer. There is no engine, so nothing renders.
// Arg 0: a held strip on a busy pattern with piano notes passing through;
// arg 1: an idle instrument (no strip, no MIDI).
static void BM_BlockWithoutRendering (benchmark::State& state)
{
    const bool busy = state.range (0) == 0;
    TessarelProcessor processor (TessarelProcessor::Options::withoutSamples());
    OfflineHost host (processor, 48000.0, 512);
    host.setRecording (false);  // the processor's work alone
    host.set ("style", 2);
    host.set ("pattern", 3);  // Praise: a chord hit on every sixteenth

    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    {
        juce::MidiBuffer press;
        if (busy)
            press.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
        host.block (512, press);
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
        host.block (512, midi);
        ++block;
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_BlockWithoutRendering)->Arg (0)->Arg (1);
