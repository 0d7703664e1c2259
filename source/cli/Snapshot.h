#pragma once

#include <juce_core/juce_core.h>

namespace tessarel
{

// tessarel-cli snapshot --out FILE.png [--width W] [--set ID=VALUE ...] [--ready]
//                       [--active-strip N] [--step N] [--pressed-strip N --pressed-variant V]
//                       [--level PEAK]
//
// Paints the editor into an image, without a display, and writes it as PNG. The arguments
// may start with the word "snapshot". Returns 0 on success, 1 when the file cannot be
// written, 2 for a usage error (explained on stderr).
int runSnapshotCommand (const juce::StringArray& args);

} // namespace tessarel
