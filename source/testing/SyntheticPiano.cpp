/*
 * Builds a piano library in memory from synthesized tones, and writes a quick piano to disk for
 * tests. Each setter stores one setting and returns the object, so the settings chain before
 * make(). make() builds one sample set per layer, naming each from pianoSetNames, and fills it
 * with keyCount recordings from recording(). writeQuickPiano writes the embedded piano, then swaps
 * its manifest for a two-note one.
 */
#include "testing/SyntheticPiano.h"

#include "sound/PianoLoader.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tessarel
{

SyntheticPiano& SyntheticPiano::keys (int lowest, int spacing, int count)
{
    lowestKey = lowest;
    keySpacing = spacing;
    keyCount = count;
    return *this;
}

SyntheticPiano& SyntheticPiano::lasting (double lowestSeconds, int shorterPerKey)
{
    seconds = lowestSeconds;
    framesShorterPerKey = shorterPerKey;
    return *this;
}

SyntheticPiano& SyntheticPiano::recordedAt (double sampleRate)
{
    rate = sampleRate;
    return *this;
}

SyntheticPiano& SyntheticPiano::channels (int count, bool someMono)
{
    numChannels = count;
    fifthMono = someMono;
    return *this;
}

SyntheticPiano& SyntheticPiano::leadIn (int frames)
{
    leadInFrames = frames;
    return *this;
}

SyntheticPiano& SyntheticPiano::startingAt (double frame)
{
    fixedStart = frame;
    return *this;
}

SyntheticPiano& SyntheticPiano::tone (int harmonics, double decayPerSecond, double stereoPhase)
{
    numHarmonics = harmonics;
    decay = decayPerSecond;
    phase = stereoPhase;
    return *this;
}

SyntheticPiano& SyntheticPiano::level (double softest, double risePerLayer)
{
    softestLevel = softest;
    levelRise = risePerLayer;
    return *this;
}

SyntheticPiano& SyntheticPiano::layers (int count)
{
    // The count is clamped to between 1 and the number of names in pianoSetNames, so make() never
    // reads past that array.
    numLayers = std::clamp (count, 1, (int) std::size (pianoSetNames));
    return *this;
}

orevan::NoteSample SyntheticPiano::recording (int k, int layer) const
{
    orevan::NoteSample sample;
    sample.rootNote = lowestKey + keySpacing * k;
    sample.sampleRate = rate;
    // Only keys 2, 7, 12 and so on are mono, and only when the stereo option is on.
    const int channels = (numChannels > 1 && fifthMono && k % 5 == 2) ? 1 : numChannels;
    // With the defaults, 48000 × 0.75 = 36000 frames, minus 101 per key, so key 29 gets 33071
    // frames. Every recording keeps at least one frame.
    const int frames = std::max (1, (int) std::lround (rate * seconds) - framesShorterPerKey * k);
    // Four silent frames past the end, where the engine's interpolation reads.
    sample.audio.setSize (channels, frames + 4);
    sample.audio.clear();

    const double hz = 440.0 * std::pow (2.0, (sample.rootNote - 69) / 12.0);
    const double layerLevel = softestLevel + levelRise * layer;
    // Each key up has one more silent frame: key 3 with the default lead-in starts at frame 51. A
    // lead-in of 0 gives no silence.
    const int silent = leadInFrames > 0 ? leadInFrames + k : 0;
    for (int c = 0; c < channels; ++c)
    {
        auto* d = sample.audio.getWritePointer (c);
        for (int i = silent; i < frames; ++i)
        {
            const double t = (i - silent) / rate;
            double x = 0.0;
            for (int h = 1; h <= numHarmonics; ++h)
                x += std::sin (2.0 * M_PI * h * hz * t + phase * c * h) / h;
            d[i] = (float) (layerLevel * std::exp (-decay * t) * x);
        }
    }
    // A negative start (the default is -1) lets the loader's own detection find the attack.
    sample.startOffset = fixedStart >= 0.0 ? fixedStart : orevan::Library::findStartOffset (sample.audio, rate);
    return sample;
}

std::shared_ptr<orevan::Library> SyntheticPiano::make() const
{
    auto library = std::make_shared<orevan::Library> (juce::File());
    for (int layer = 0; layer < numLayers; ++layer)
    {
        auto set = std::make_unique<orevan::SampleSet>();
        for (int k = 0; k < keyCount; ++k)
            set->samples.push_back (recording (k, layer));
        library->addSet (pianoSetNames[layer], std::move (set));
    }
    return library;
}

bool writeQuickPiano (const juce::File& root)
{
    const auto piano = root.getChildFile ("piano");
    writeEmbeddedPiano (piano);
    const auto manifest = piano.getChildFile ("index.json");
    if (! manifest.existsAsFile())
        return false;
    // Padded to the real manifest's size, which the instrument takes for its own and leaves.
    juce::String json ("{\"notes\": [[\"A7\", 105], [\"C8\", 108]], \"layers\": [4, 8, 12, 16]}");
    // The padding matches the manifest's UTF-8 byte count to the old file's size. Text that is
    // already longer is written without padding.
    while ((juce::int64) json.getNumBytesAsUTF8() < manifest.getSize())
        json << " ";
    return manifest.replaceWithText (json);
}

} // namespace tessarel
