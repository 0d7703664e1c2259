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

// The snapshot command's arguments as written.
struct SnapshotArguments
{
    std::string out;
    double width = 1120.0, activeStrip = -1.0, step = -1.0, pressedStrip = -1.0, pressedVariant = 0.0, level = -1.0, knobValue = -1.0;
    std::vector<std::string> settings;
    bool ready = false;
    bool noAudio = false;
};

// Declares the snapshot command and its options on `command`, which fill `into`; its --help
// prints them.
void describeSnapshotCommand (CLI::App& command, SnapshotArguments& into);

// Paints the editor into an image, without a display, and writes it as PNG (see --help).
// The arguments may start with the word "snapshot". Returns 0 on success (or after --help),
// 1 when the file cannot be written, 2 for a usage error (explained on stderr).
int runSnapshotCommand (const juce::StringArray& args);

} // namespace tessarel
