#pragma once

#include <juce_core/juce_core.h>

namespace tessarel
{

// tessarel-cli render --midi IN.mid --out OUT.wav [--events EVENTS.txt] [--midi-out OUT.mid]
//   [--sample-rate 48000] [--block 512] [--set ID=VALUE ...] [--state FILE]
//   [--tempo BPM [--start-ppq Q]] [--tail SECONDS]
// Plays a MIDI file through the instrument block by block, as a host would. Returns the
// process exit status; errors go to `errors`.
int runRenderCommand (const juce::StringArray& args, juce::OutputStream& errors);

} // namespace tessarel
