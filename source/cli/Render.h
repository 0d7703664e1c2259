#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace CLI
{
class App;
}

namespace tessarel
{

// The render command's arguments as written, before they are checked against each other.
struct RenderArguments
{
    std::string midi, out, events, midiOut, capture, state, sampleRoot, blocks;
    double sampleRate = 48000.0, block = 512.0, tail = 4.0, tempo = 0.0, startPpq = 0.0;
    std::vector<std::string> settings, automation;
};

// Declares the render command and its options on `command`, which fill `into`; its --help
// prints them.
void describeRenderCommand (CLI::App& command, RenderArguments& into);

// Plays a MIDI file through the instrument block by block, as a host would (see --help).
// `args` start after the word "render". Returns the process exit status: 0, or 1 with the
// reason in `errors`.
int runRenderCommand (const juce::StringArray& args, juce::OutputStream& errors);

} // namespace tessarel
