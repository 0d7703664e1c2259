#include "cli/Render.h"
#include "cli/Snapshot.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
constexpr const char* usage =
    "usage:\n"
    "  tessarel-cli render --midi IN.mid --out OUT.wav [--events EVENTS.txt] [--midi-out OUT.mid]\n"
    "                      [--sample-rate 48000] [--block 512] [--set ID=VALUE ...] [--state FILE]\n"
    "                      [--tempo BPM [--start-ppq Q]] [--tail SECONDS]\n"
    "  tessarel-cli snapshot --out FILE.png [--width W] [--set ID=VALUE ...] [--ready]\n"
    "                      [--active-strip N] [--step N] [--pressed-strip N --pressed-variant V]\n";
}

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 2; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    const juce::String command = argc > 1 ? juce::String::fromUTF8 (argv[1]) : juce::String();

    juce::MemoryOutputStream errors;
    int status = 1;
    if (command == "render")
        status = tessarel::runRenderCommand (args, errors);
    else if (command == "snapshot")
        status = tessarel::runSnapshotCommand (args);
    else
        errors << usage;

    std::cerr << errors.toString();
    return status;
}
