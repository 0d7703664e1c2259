#pragma once

#include "sound/Library.h"
#include "sound/PianoLoader.h"

#include <cmath>
#include <memory>

namespace tessarel::testing
{

// A small stand-in for the recorded grand, built in memory in a moment: four layers of
// 30 recordings at the piano's roots (21, 24 … 108), a few of them mono, each a decaying
// tone with a short silent lead-in. Long enough that a pedalled passage keeps all 64
// voices busy, short enough that a few notes run out of recording while they play.
inline std::shared_ptr<orevan::Library> makeSyntheticPiano (double seconds = 0.75, double fileRate = 48000.0)
{
    auto library = std::make_shared<orevan::Library> (juce::File());
    for (int layer = 0; layer < 4; ++layer)
    {
        auto set = std::make_unique<orevan::SampleSet>();
        for (int k = 0; k < 30; ++k)
        {
            orevan::NoteSample sample;
            sample.rootNote = 21 + 3 * k;
            sample.sampleRate = fileRate;
            const int channels = (k % 5 == 2) ? 1 : 2;
            const int frames = (int) (fileRate * seconds) - 101 * k;
            sample.audio.setSize (channels, frames + 4);
            sample.audio.clear();
            const double hz = 440.0 * std::pow (2.0, (sample.rootNote - 69) / 12.0);
            const int leadIn = 48 + k;
            for (int c = 0; c < channels; ++c)
            {
                auto* d = sample.audio.getWritePointer (c);
                for (int i = leadIn; i < frames; ++i)
                {
                    const double t = (i - leadIn) / fileRate;
                    d[i] = (float) ((0.3 + 0.15 * layer) * std::exp (-3.0 * t)
                                    * std::sin (2.0 * M_PI * hz * t + 0.3 * c));
                }
            }
            sample.startOffset = orevan::Library::findStartOffset (sample.audio, fileRate);
            set->samples.push_back (std::move (sample));
        }
        library->addSet (pianoSetNames[layer], std::move (set));
    }
    return library;
}

} // namespace tessarel::testing
