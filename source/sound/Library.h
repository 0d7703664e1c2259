#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace orevan
{

// One decoded recording.
//
// It is decoded into `audio` as floats. A library that keeps its piano compact then turns it
// into 16-bit integers (`compact`, one channel after the other) with one scale for the whole
// recording, its peak over 32767, and lets the floats go: half the memory, and a rounding
// error 96 dB below the recording's own peak. The voices read either form; everything else
// reads the recording through the accessors below, which see whichever form it is in.
struct NoteSample
{
    int rootNote = 60;                 // the key at which the recording sounds at its own pitch
    juce::AudioBuffer<float> audio;    // 1 or 2 channels; file length + 4 zero frames
    double sampleRate = 44100.0;
    double startOffset = 0.0;          // frames to skip: playback starts 1 ms before the attack

    std::vector<int16_t> compact;      // empty unless compacted: channels × frames
    float compactScale = 0.0f;         // a compact value times this is the sample
    int compactChannels = 0;
    int compactFrames = 0;

    bool isCompact() const noexcept { return compactChannels > 0; }
    int getNumChannels() const noexcept { return isCompact() ? compactChannels : audio.getNumChannels(); }
    int getNumFrames() const noexcept { return isCompact() ? compactFrames : audio.getNumSamples(); }
    const int16_t* compactChannel (int channel) const noexcept { return compact.data() + (size_t) channel * (size_t) compactFrames; }
    float getSample (int channel, int frame) const noexcept
    {
        return isCompact() ? (float) compactChannel (channel)[frame] * compactScale : audio.getSample (channel, frame);
    }
    // The largest magnitude of `count` frames of one channel from `from` on.
    float getMagnitude (int channel, int from, int count) const noexcept;
    // `count` frames of one channel from `from` on, as floats.
    void copyFrames (int channel, int from, int count, float* destination) const noexcept;

    // Turns the decoded floats into the compact form and frees them. Measure first: the
    // loudness, start offset and attack figures are taken from the floats.
    void makeCompact();

    // Measured once, when the recording joins a library (see Library::measure):
    // its loudness, RMS of both channels over every loudnessHop frames from frame 0, so a
    // voice knows how loud it is wherever it plays; the RMS of its first second and the
    // peak of its first 0.4 s, both from startOffset.
    static constexpr int loudnessHop = 1024;
    std::vector<float> loudness;
    float firstSecondRms = 0.0f;
    float attackPeak = 0.0f;

    // The loudness at a read position (0 past the end, or before measuring).
    float loudnessAt (double position) const noexcept
    {
        const auto bin = position > 0.0 ? (size_t) (position / loudnessHop) : 0;
        return bin < loudness.size() ? loudness[bin] : 0.0f;
    }
};

struct SampleSet
{
    std::vector<NoteSample> samples;   // ascending by rootNote

    // The recording whose root is nearest to the note; halfway between two roots takes the
    // higher one. Null when the set is empty.
    const NoteSample* nearest (int note) const;
};

// Every recording the voices play, decoded into memory and grouped into named sets
// ("grand_v4" … "grand_v16"). Sets are only added, never changed, replaced or removed, so a
// sound engine looks its sets up once when it is built and reads them from the audio
// thread without a lock for as long as the library lives.
class Library
{
public:
    explicit Library (const juce::File& rootFolder);

    // Whether recordings decoded from here on are kept compact (see NoteSample). Off by
    // default; the piano the instrument plays turns it on before it loads.
    void setKeepsCompact (bool shouldKeepCompact) noexcept { keepCompact = shouldKeepCompact; }
    bool keepsCompact() const noexcept { return keepCompact; }

    // The bytes the recordings' samples take, in whichever form they are held.
    size_t getSampleBytes() const;
    ~Library();

    // One short lock for one map lookup; not for the audio thread.
    const SampleSet* findSet (const juce::String& name) const;

    // Loads "piano/<note>v<layer>.ogg" for every note of "piano/index.json", where the layer
    // is the part of the name after "_v"; a name ending in "_release" loads
    // "piano/<name>.ogg" for every entry of "piano/releases.json" instead. False when not one
    // recording could be read.
    bool loadSet (const juce::String& name);

    // Loads several sets with the decoding spread over `numThreads` threads (the calling
    // thread among them). The outcome is exactly that of calling loadSet for each name in
    // order: the same sets, the same recordings in the same order.
    void loadSets (const juce::StringArray& names, int numThreads);

    // Decodes one recording, at most its first `maxSeconds` (at a rate of at most
    // `maxSampleRate`). False when the file is no audio stream this can play.
    bool readSample (const juce::File& file, NoteSample& sample);
    static constexpr double maxSeconds = 60.0;
    static constexpr double maxSampleRate = 384000.0;

    // Stores a set built elsewhere under `name`, measuring every recording that is not yet
    // measured. A name already taken keeps its set (someone may be playing it): false then,
    // and the new set is dropped.
    bool addSet (const juce::String& name, std::unique_ptr<SampleSet> set);

    // How many libraries exist in the process; a full piano holds about 150 MB of samples
    // (twice that as floats), so their lifetimes are worth watching.
    static int getNumLiveLibraries() noexcept;

    const juce::File& getRootFolder() const noexcept { return rootFolder; }

    // Where a recording's attack begins (see the implementation for the rule).
    static double findStartOffset (const juce::AudioBuffer<float>& audio, double sampleRate);

    // Fills in the recording's loudness, first-second RMS and attack peak.
    static void measure (NoteSample& sample);

private:
    struct PlannedSample;
    std::vector<PlannedSample> planSet (const juce::String& name) const;
    void decode (PlannedSample& item);
    bool finishSet (const juce::String& name, std::vector<PlannedSample>& planned);

    juce::File rootFolder;
    bool keepCompact = false;
    juce::AudioFormatManager formats;
    mutable std::mutex setsLock;
    std::map<juce::String, std::unique_ptr<SampleSet>> sets;

    JUCE_DECLARE_NON_COPYABLE (Library)
};

} // namespace orevan
