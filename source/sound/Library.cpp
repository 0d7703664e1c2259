#include "sound/Library.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <system_error>
#include <thread>

namespace orevan
{

namespace
{
    std::atomic<int> liveLibraries { 0 };
}

const NoteSample* SampleSet::nearest (int note) const
{
    const NoteSample* best = nullptr;
    for (const auto& sample : samples)
    {
        if (best == nullptr)
        {
            best = &sample;
            continue;
        }
        const int distance = std::abs (sample.rootNote - note);
        const int bestDistance = std::abs (best->rootNote - note);
        // Halfway between two roots the higher recording wins.
        if (distance < bestDistance || (distance == bestDistance && sample.rootNote > note))
            best = &sample;
    }
    return best;
}

float NoteSample::getMagnitude (int channel, int from, int count) const noexcept
{
    if (! isCompact())
        return audio.getMagnitude (channel, from, count);
    int largest = 0;
    const auto* data = compactChannel (channel) + from;
    for (int i = 0; i < count; ++i)
        largest = std::max (largest, std::abs ((int) data[i]));
    return (float) largest * compactScale;
}

void NoteSample::copyFrames (int channel, int from, int count, float* destination) const noexcept
{
    if (! isCompact())
    {
        std::copy_n (audio.getReadPointer (channel) + from, count, destination);
        return;
    }
    const auto* data = compactChannel (channel) + from;
    for (int i = 0; i < count; ++i)
        destination[i] = (float) data[i] * compactScale;
}

void NoteSample::makeCompact()
{
    const int channels = audio.getNumChannels();
    const int frames = audio.getNumSamples();
    if (isCompact() || channels < 1)
        return;

    float peak = 0.0f;
    for (int channel = 0; channel < channels; ++channel)
        peak = std::max (peak, audio.getMagnitude (channel, 0, frames));
    // A silent recording keeps a scale that is not zero, so its values stay zeros.
    compactScale = peak > 0.0f ? peak / 32767.0f : 1.0f / 32767.0f;
    // In double, so every sample goes to its nearest step.
    const double step = (double) compactScale;

    compact.resize ((size_t) channels * (size_t) frames);
    for (int channel = 0; channel < channels; ++channel)
    {
        const auto* in = audio.getReadPointer (channel);
        auto* out = compact.data() + (size_t) channel * (size_t) frames;
        for (int i = 0; i < frames; ++i)
            out[i] = (int16_t) juce::jlimit (-32767, 32767, (int) std::lrint ((double) in[i] / step));
    }
    compactChannels = channels;
    compactFrames = frames;
    audio = juce::AudioBuffer<float>();
}

Library::Library (const juce::File& root) : rootFolder (root)
{
    formats.registerBasicFormats();
    ++liveLibraries;
}

Library::~Library()
{
    --liveLibraries;
}

const SampleSet* Library::findSet (const juce::String& name) const
{
    const std::lock_guard<std::mutex> lock (setsLock);
    const auto it = sets.find (name);
    return it == sets.end() ? nullptr : it->second.get();
}

double Library::findStartOffset (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    // Playback begins 1 ms before the first point that reaches 2 % of the peak of the
    // first 0.4 s, so a silent lead-in is skipped but the attack keeps its onset.
    const int length = audio.getNumSamples();
    if (audio.getNumChannels() < 1 || length <= 0)
        return 0.0;

    const auto* data = audio.getReadPointer (0);
    const int window = std::min (static_cast<int> (sampleRate * 0.4), length);
    float peak = 0.0f;
    for (int i = 0; i < window; ++i)
        peak = std::max (peak, std::abs (data[i]));

    const float threshold = peak * 0.02f;
    for (int j = 0; j < length; ++j)
        if (std::abs (data[j]) > threshold)
            return std::max (j - sampleRate * 0.001, 0.0);
    return 0.0;
}

void Library::measure (NoteSample& sample)
{
    const auto& audio = sample.audio;
    const int channels = std::min (audio.getNumChannels(), 2);
    const int length = audio.getNumSamples();
    sample.loudness.clear();
    sample.firstSecondRms = 0.0f;
    sample.attackPeak = 0.0f;
    if (channels < 1 || length <= 0)
        return;

    const auto* a = audio.getReadPointer (0);
    const auto* b = audio.getReadPointer (channels - 1);
    const auto power = [a, b] (int from, int to, float& peak)
    {
        double sum = 0.0;
        for (int i = from; i < to; ++i)
        {
            sum += (double) a[i] * a[i] + (double) b[i] * b[i];
            peak = std::max (peak, std::max (std::abs (a[i]), std::abs (b[i])));
        }
        return sum;
    };

    float unused = 0.0f;  // the peak that matters is the attack's, below
    sample.loudness.reserve ((size_t) (length / NoteSample::loudnessHop + 1));
    for (int from = 0; from < length; from += NoteSample::loudnessHop)
    {
        const int to = std::min (from + NoteSample::loudnessHop, length);
        sample.loudness.push_back ((float) std::sqrt (power (from, to, unused) / (2.0 * (to - from))));
    }

    const int start = juce::jlimit (0, length, (int) sample.startOffset);
    const int second = std::min (length, start + std::max (1, (int) sample.sampleRate));
    float ignored = 0.0f;
    if (second > start)
        sample.firstSecondRms = (float) std::sqrt (power (start, second, ignored) / (2.0 * (second - start)));
    power (start, std::min (length, start + std::max (1, (int) (sample.sampleRate * 0.4))), sample.attackPeak);
}

bool Library::readSample (const juce::File& file, NoteSample& sample)
{
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // A stream without channels or without a usable rate cannot be played.
    if (reader == nullptr || reader->numChannels < 1 || reader->lengthInSamples < 0
        || ! (reader->sampleRate > 0.0 && std::isfinite (reader->sampleRate)))
        return false;

    // The length is the stream's own claim (an Ogg file's last page says it), so a damaged
    // or forged 50 kB file can claim hours. No note rings for more than a minute: what lies
    // beyond is never read, and never allocated.
    const double rateForLength = std::min (reader->sampleRate, maxSampleRate);
    const auto maxLength = static_cast<juce::int64> (maxSeconds * rateForLength);
    const int channels = static_cast<int> (std::min (reader->numChannels, 2u));
    const int fileLength = static_cast<int> (std::min (reader->lengthInSamples, maxLength));
    sample.audio.setSize (channels, fileLength + 4);
    sample.audio.clear();
    reader->read (&sample.audio, 0, fileLength, 0, true, channels > 1);
    sample.sampleRate = reader->sampleRate;

    // A damaged stream must not put a NaN, an infinity or a wild value into every note
    // that plays it: anything outside ±16 (far beyond any real recording) becomes silence.
    constexpr float limit = 16.0f;
    for (int channel = 0; channel < channels; ++channel)
    {
        auto* data = sample.audio.getWritePointer (channel);
        for (int i = 0; i < fileLength; ++i)
            data[i] = std::abs (data[i]) <= limit ? data[i] : 0.0f;
    }
    return true;
}

struct Library::PlannedSample
{
    juce::File file;
    NoteSample sample;
    bool loaded = false;
};

std::vector<Library::PlannedSample> Library::planSet (const juce::String& name) const
{
    std::vector<PlannedSample> planned;
    const auto folder = rootFolder.getChildFile ("piano");
    // The release takes, one a key, are listed on their own; the layered notes in index.json.
    const bool releases = name.endsWith ("_release");
    const auto manifest = juce::JSON::parse (folder.getChildFile (releases ? "releases.json" : "index.json"));
    const auto suffix = releases ? juce::String (".ogg") : "v" + name.fromFirstOccurrenceOf ("_v", false, false) + ".ogg";

    if (const auto* notes = manifest.getProperty ("notes", juce::var()).getArray())
    {
        for (const auto& entry : *notes)
        {
            const auto* pair = entry.getArray();
            if (pair == nullptr || pair->size() < 2)
                continue;

            // A MIDI number, with ample room beyond the keyboard for an odd manifest, yet small
            // enough that every "note - root" stays an ordinary number; 1e12 or 3000000000
            // names no key and is passed over.
            const auto number = static_cast<double> ((*pair)[1]);
            if (! (std::abs (number) <= 1000.0))
                continue;

            PlannedSample item;
            item.sample.rootNote = static_cast<int> (number);
            item.file = folder.getChildFile ((*pair)[0].toString() + suffix);
            planned.push_back (std::move (item));
        }
    }
    return planned;
}

void Library::decode (PlannedSample& item)
{
    // Runs on the loader's threads, where an escaping exception would end the host: a
    // recording that does not fit in memory is left out like one that cannot be read.
    try
    {
        item.loaded = readSample (item.file, item.sample);
    }
    catch (const std::bad_alloc&)
    {
        item.sample.audio.setSize (0, 0);
        item.loaded = false;
    }
    if (item.loaded)
    {
        item.sample.startOffset = findStartOffset (item.sample.audio, item.sample.sampleRate);
        measure (item.sample);
        if (keepCompact)
            item.sample.makeCompact();
    }
}

bool Library::finishSet (const juce::String& name, std::vector<PlannedSample>& planned)
{
    auto set = std::make_unique<SampleSet>();
    for (auto& item : planned)
        if (item.loaded)
            set->samples.push_back (std::move (item.sample));

    if (set->samples.empty())
        return false;

    std::stable_sort (set->samples.begin(), set->samples.end(),
                      [] (const NoteSample& a, const NoteSample& b) { return a.rootNote < b.rootNote; });
    addSet (name, std::move (set));
    return true;
}

bool Library::loadSet (const juce::String& name)
{
    if (findSet (name) != nullptr)
        return true;

    auto planned = planSet (name);
    for (auto& item : planned)
        decode (item);
    return finishSet (name, planned);
}

void Library::loadSets (const juce::StringArray& names, int numThreads)
{
    // Every recording of every set that is still missing, decoded on as many threads as
    // asked; the sets are then put together one by one in the order given.
    juce::StringArray wanted;
    for (const auto& name : names)
        if (findSet (name) == nullptr)
            wanted.addIfNotAlreadyThere (name);

    std::vector<std::vector<PlannedSample>> plans;
    std::vector<PlannedSample*> jobs;
    plans.reserve ((size_t) wanted.size());
    for (const auto& name : wanted)
        plans.push_back (planSet (name));
    for (auto& plan : plans)
        for (auto& item : plan)
            jobs.push_back (&item);

    // Longest files first, so no thread is left with a long one at the end.
    std::vector<std::pair<juce::int64, PlannedSample*>> bySize;
    for (auto* job : jobs)
        bySize.emplace_back (job->file.getSize(), job);
    std::stable_sort (bySize.begin(), bySize.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });

    std::atomic<size_t> next { 0 };
    auto work = [this, &next, &bySize]
    {
        for (size_t i = next++; i < bySize.size(); i = next++)
            decode (*bySize[i].second);
    };

    std::vector<std::thread> helpers;
    const int helperCount = std::min (numThreads, (int) bySize.size()) - 1;
    for (int i = 0; i < helperCount; ++i)
    {
        try
        {
            helpers.emplace_back (work);
        }
        catch (const std::system_error&)
        {
            break;  // fewer helpers: the threads that did start take over their share
        }
    }
    work();
    for (auto& helper : helpers)
        helper.join();

    for (int i = 0; i < wanted.size(); ++i)
        finishSet (wanted[i], plans[(size_t) i]);
}

bool Library::addSet (const juce::String& name, std::unique_ptr<SampleSet> set)
{
    if (set != nullptr)
        for (auto& sample : set->samples)
            if (sample.loudness.empty())
                measure (sample);
    const std::lock_guard<std::mutex> lock (setsLock);
    return sets.emplace (name, std::move (set)).second;
}

size_t Library::getSampleBytes() const
{
    const std::lock_guard<std::mutex> lock (setsLock);
    size_t bytes = 0;
    for (const auto& [name, set] : sets)
        for (const auto& sample : set->samples)
            bytes += sample.isCompact() ? sample.compact.size() * sizeof (int16_t)
                                        : (size_t) sample.audio.getNumChannels() * (size_t) sample.audio.getNumSamples() * sizeof (float);
    return bytes;
}

int Library::getNumLiveLibraries() noexcept
{
    return liveLibraries.load();
}

} // namespace orevan
