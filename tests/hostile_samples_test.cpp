// Sample folders as users' machines leave them: missing, unwritable, a file where the
// folder should be, recordings cut short, emptied, overwritten with noise or with other
// sound of the very same size, the manifest gone, garbled or naming notes off the
// keyboard. Whatever the folder holds, the loader finishes, the instrument becomes ready,
// and every key plays from whatever recordings could be read, without a crash or a hang.

#include "host/OfflineHost.h"
#include "processor/TessarelProcessor.h"
#include "sound/AudioWriter.h"
#include "sound/Library.h"
#include "sound/PianoLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>

namespace
{
using tessarel::TessarelProcessor;

// One velocity in each of the four layers, softest first.
constexpr int layerVelocities[] { 1, 41, 70, 127 };

struct Scratch
{
    Scratch() : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("tessarel-hostile", "", false))
    {
        folder.createDirectory();
    }
    ~Scratch() { folder.deleteRecursively(); }

    juce::File piano() const { return folder.getChildFile ("piano"); }

    juce::File folder;
};

const tessarel::EmbeddedFile* embedded (const char* name)
{
    static const auto files = tessarel::getEmbeddedPianoFiles();
    for (const auto& f : files)
        if (juce::String (f.fileName) == name)
            return &f;
    return nullptr;
}

void fillWithNoise (const juce::File& file, juce::int64 size, int seed)
{
    juce::Random random (seed);
    juce::MemoryBlock bytes ((size_t) size);
    random.fillBitsRandomly (bytes.getData(), bytes.getSize());
    file.replaceWithData (bytes.getData(), bytes.getSize());
}

// The same number of bytes as the embedded file, so the loader leaves it alone.
void replaceKeepingSize (const juce::File& file, const juce::MemoryBlock& content)
{
    juce::MemoryBlock sized (content);
    sized.setSize ((size_t) file.getSize(), true);
    file.replaceWithData (sized.getData(), sized.getSize());
}

juce::MemoryBlock tinyMonoOgg()
{
    juce::MemoryBlock block;
    juce::OggVorbisAudioFormat ogg;
    auto writer = tessarel::createAudioWriter (ogg, std::make_unique<juce::MemoryOutputStream> (block, false), 8000.0, 1, 16);
    if (writer == nullptr)
        return block;
    juce::AudioBuffer<float> tone (1, 400);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, 0.5f * (float) std::sin (i * 0.3));
    writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    writer.reset();
    return block;
}

// The manifest's exact size, so the loader does not rewrite the hostile one.
juce::String paddedToManifestSize (juce::String json)
{
    const auto* manifest = embedded ("index.json");
    while (manifest != nullptr && (int) json.getNumBytesAsUTF8() < manifest->size)
        json << " ";
    return json;
}

struct Outcome
{
    bool ready = false;
    std::array<int, 4> samplesPerLayer {};          // -1: no set for the layer
    std::array<std::set<int>, 4> rootsPerLayer;
    std::array<int, 4> keysSounding {};             // of the 128, at each layer's velocity
    bool allSamplesFinite = true;
    bool outputFinite = true;
};

// Starts the instrument on the root as a host would, waits for the loader, then presses
// every key at a velocity of each layer, one at a time.
Outcome loadAndPlay (const juce::File& root)
{
    Outcome outcome;
    TessarelProcessor::Options options;
    options.sampleRoot = root;
    TessarelProcessor processor (options);
    tessarel::OfflineHost host (processor, 48000.0, 512);
    outcome.ready = processor.waitUntilReady (120000);
    if (! outcome.ready || processor.getEngine() == nullptr)
        return outcome;

    for (int layer = 0; layer < 4; ++layer)
    {
        const auto* set = processor.getLibrary().findSet (tessarel::pianoSetNames[layer]);
        outcome.samplesPerLayer[(size_t) layer] = set == nullptr ? -1 : (int) set->samples.size();
        if (set == nullptr)
            continue;
        for (const auto& s : set->samples)
        {
            outcome.rootsPerLayer[(size_t) layer].insert (s.rootNote);
            for (int ch = 0; ch < s.audio.getNumChannels(); ++ch)
                for (int i = 0; i < s.audio.getNumSamples(); ++i)
                    if (! std::isfinite (s.audio.getSample (ch, i)))
                        outcome.allSamplesFinite = false;
        }
    }

    const auto play = [&] (int n, std::vector<uint8_t> message)
    {
        if (message.empty())
            host.block (n);
        else
            host.block (n, { { 0, std::move (message) } });
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                outcome.outputFinite = outcome.outputFinite && std::isfinite (host.lastBlock().getSample (ch, i));
    };

    host.set ("notes", 1.0f);  // every key plays the piano
    play (64, {});
    for (int layer = 0; layer < 4; ++layer)
        for (int note = 0; note < 128; ++note)
        {
            // One frame is enough to start a voice; even the shortest recording lasts longer.
            play (1, { 0x90, (uint8_t) note, (uint8_t) layerVelocities[layer] });
            const auto* engine = processor.getEngine();
            for (int v = 0; v < tessarel::SoundEngine::numSlots; ++v)
                if (engine->getVoice (v).active && engine->getVoice (v).note == note && ! engine->getVoice (v).releasing)
                {
                    ++outcome.keysSounding[(size_t) layer];
                    break;
                }
            play (32, { 0xb0, 120, 0 });
        }
    play (512, {});
    return outcome;
}

void expectNoSound (const Outcome& o)
{
    EXPECT_TRUE (o.ready);
    EXPECT_TRUE (o.outputFinite);
    for (int layer = 0; layer < 4; ++layer)
    {
        EXPECT_EQ (o.samplesPerLayer[(size_t) layer], -1) << layer;
        EXPECT_EQ (o.keysSounding[(size_t) layer], 0) << layer;
    }
}

#define SKIP_WITHOUT_PIANO()                                         \
    if (embedded ("index.json") == nullptr)                           \
        GTEST_SKIP() << "built without the piano recordings";

struct FolderCase
{
    const char* what;
    std::function<juce::File (const Scratch&)> prepare;  // gives the root to start on
};
} // namespace

//==============================================================================
// Folders the loader cannot write into or read a manifest from: the instrument still
// becomes ready, silent, and says nothing.
TEST (HostileSamples, UnusableFoldersLeaveAReadySilentInstrument)
{
    SKIP_WITHOUT_PIANO();
    const std::vector<FolderCase> cases {
        { "a file where the piano folder should be",
          [] (const Scratch& s) { s.piano().replaceWithText ("not a folder"); return s.folder; } },
        { "a file where the base folder should be",
          [] (const Scratch& s) { auto f = s.folder.getChildFile ("base"); f.replaceWithText ("x"); return f; } },
        { "a base folder below a file",
          [] (const Scratch& s) { auto f = s.folder.getChildFile ("file"); f.replaceWithText ("x"); return f.getChildFile ("base"); } },
        { "a base folder nobody may create, root or not",
          [] (const Scratch&) { return juce::File ("/proc/tessarel-cannot-be-here/base"); } },
        { "a folder where the manifest should be",
          [] (const Scratch& s) { s.piano().getChildFile ("index.json").getChildFile ("inside").createDirectory(); return s.folder; } },
        { "a manifest of the right size that is not JSON",
          [] (const Scratch& s)
          {
              s.piano().createDirectory();
              s.piano().getChildFile ("index.json").replaceWithText (paddedToManifestSize ("{\"notes\": [[\"A0\", 21], "));
              return s.folder;
          } },
        { "a manifest of the right size without a note list",
          [] (const Scratch& s)
          {
              s.piano().createDirectory();
              s.piano().getChildFile ("index.json").replaceWithText (paddedToManifestSize ("{\"notes\": 17, \"layers\": \"many\"}"));
              return s.folder;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const Scratch scratch;
        const auto root = c.prepare (scratch);
        expectNoSound (loadAndPlay (root));
    }
}

// A manifest of the right size whose notes lie off the keyboard and repeat: those
// recordings are loaded where it says, and every key plays from the nearest of them.
// Numbers that name no key at all (beyond a thousand, beyond int, beyond double) are
// passed over.
TEST (HostileSamples, ManifestNotesOffTheKeyboardStillPlayEveryKey)
{
    SKIP_WITHOUT_PIANO();
    const Scratch scratch;
    scratch.piano().createDirectory();
    scratch.piano().getChildFile ("index.json").replaceWithText (paddedToManifestSize (
        "{\"notes\": [[\"C8\", 300], [\"A7\", -50], [\"Fs7\", 102], [\"C8\", 0], [\"Nowhere\", 60],"
        " [\"A7\"], [17, 40], \"A7\", [[\"A7\"], 1], [\"C8\", 1e12], [\"A7\", 3000000000],"
        " [\"Fs7\", -2147483648], [\"C8\", 1e400], [\"A7\", -1001]], \"layers\": [4, 8, 12, 16]}"));

    const auto o = loadAndPlay (scratch.folder);
    ASSERT_TRUE (o.ready);
    EXPECT_TRUE (o.allSamplesFinite);
    EXPECT_TRUE (o.outputFinite);
    for (int layer = 0; layer < 4; ++layer)
    {
        SCOPED_TRACE (layer);
        EXPECT_EQ (o.samplesPerLayer[(size_t) layer], 4);
        EXPECT_EQ (o.rootsPerLayer[(size_t) layer], (std::set<int> { -50, 0, 102, 300 }));
        EXPECT_EQ (o.keysSounding[(size_t) layer], 128);
    }
}

// Recordings damaged in every way at once. Those whose size no longer matches are written
// again at start-up; those of the right size stay as they are and are played if they
// decode, skipped if they do not.
TEST (HostileSamples, DamagedRecordingsAreRepairedOrSkippedAndTheRestPlays)
{
    SKIP_WITHOUT_PIANO();
    const Scratch scratch;
    const auto piano = scratch.piano();
    tessarel::writeEmbeddedPiano (piano);
    const auto file = [&] (const char* name) { return piano.getChildFile (name); };

    // Nothing of the softest layer can be read: a folder stands where its lowest recording
    // goes (so it cannot be written either), and the others are zeros of the right size.
    for (const auto* note : { "C1", "Ds1", "Fs1", "A1", "C2", "Ds2", "Fs2", "A2", "C3", "Ds3", "Fs3", "A3", "C4", "Ds4",
                              "Fs4", "A4", "C5", "Ds5", "Fs5", "A5", "C6", "Ds6", "Fs6", "A6", "C7", "Ds7", "Fs7", "A7", "C8" })
        replaceKeepingSize (file ((juce::String (note) + "v4.ogg").toRawUTF8()), juce::MemoryBlock());
    file ("A0v4.ogg").deleteFile();
    file ("A0v4.ogg").getChildFile ("inside").createDirectory();

    // Sizes that differ: repaired.
    file ("A1v8.ogg").replaceWithText ("OggS");                     // cut short
    file ("Ds3v8.ogg").replaceWithText ("");                        // emptied
    fillWithNoise (file ("A3v12.ogg"), 5000, 1);                     // noise, another size

    // Sizes that match: left alone.
    {
        juce::MemoryBlock firstHalf;
        file ("C4v8.ogg").loadFileAsData (firstHalf);
        firstHalf.setSize (firstHalf.getSize() / 2);
        replaceKeepingSize (file ("C4v8.ogg"), firstHalf);          // cut short, padded with zeros
    }
    fillWithNoise (file ("Fs5v12.ogg"), file ("Fs5v12.ogg").getSize(), 2);  // noise
    {
        juce::MemoryBlock other;
        file ("C8v12.ogg").loadFileAsData (other);
        replaceKeepingSize (file ("Fs4v12.ogg"), other);             // another note's recording
    }
    replaceKeepingSize (file ("C5v16.ogg"), tinyMonoOgg());          // 50 ms, mono, 8 kHz
    replaceKeepingSize (file ("Ds2v16.ogg"), juce::MemoryBlock());   // all zeros

    const auto o = loadAndPlay (scratch.folder);
    ASSERT_TRUE (o.ready);
    EXPECT_TRUE (o.allSamplesFinite);
    EXPECT_TRUE (o.outputFinite);

    EXPECT_EQ (o.samplesPerLayer[0], -1);
    EXPECT_EQ (o.keysSounding[0], 0);

    EXPECT_TRUE (o.rootsPerLayer[1].count (33) && o.rootsPerLayer[1].count (51)) << "repaired recordings load";
    EXPECT_GE (o.samplesPerLayer[1], 29);  // the half of C4 decodes or is skipped
    EXPECT_TRUE (o.rootsPerLayer[2].count (57));
    EXPECT_FALSE (o.rootsPerLayer[2].count (78)) << "noise is not a recording";
    EXPECT_TRUE (o.rootsPerLayer[2].count (66)) << "another note's recording still plays";
    EXPECT_EQ (o.samplesPerLayer[2], 29);
    EXPECT_TRUE (o.rootsPerLayer[3].count (72)) << "a short mono recording at another rate plays";
    EXPECT_FALSE (o.rootsPerLayer[3].count (39));
    EXPECT_EQ (o.samplesPerLayer[3], 29);

    for (int layer = 1; layer < 4; ++layer)
        EXPECT_EQ (o.keysSounding[(size_t) layer], 128) << layer;
}

namespace
{
// An Ogg stream's length is the granule position of its last page; this rewrites it and
// puts the page's checksum right, so the file still decodes but lies about how long it is.
void claimLength (juce::MemoryBlock& ogg, juce::int64 frames)
{
    auto* bytes = static_cast<uint8_t*> (ogg.getData());
    const auto size = ogg.getSize();
    size_t page = size;
    for (size_t i = 0; i + 27 <= size; ++i)
        if (std::memcmp (bytes + i, "OggS", 4) == 0)
            page = i;
    ASSERT_LT (page, size);

    const size_t segments = bytes[page + 26];
    size_t end = page + 27 + segments;
    for (size_t s = 0; s < segments; ++s)
        end += bytes[page + 27 + s];
    ASSERT_LE (end, size);

    for (int b = 0; b < 8; ++b)
        bytes[page + 6 + (size_t) b] = (uint8_t) ((uint64_t) frames >> (8 * b));
    std::memset (bytes + page + 22, 0, 4);

    uint32_t crc = 0;
    for (size_t i = page; i < end; ++i)
    {
        crc ^= (uint32_t) bytes[i] << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    for (int b = 0; b < 4; ++b)
        bytes[page + 22 + (size_t) b] = (uint8_t) (crc >> (8 * b));
}
} // namespace

// Recordings of the right size whose streams claim 100 million frames, or more than an int
// can count: the loader reads no more than a minute of each, the note still plays its own
// recording, and nothing close to the claimed gigabytes is ever asked for.
TEST (HostileSamples, RecordingsClaimingHoursAreReadForAMinuteAtMost)
{
    SKIP_WITHOUT_PIANO();
    const Scratch scratch;
    const auto piano = scratch.piano();
    tessarel::writeEmbeddedPiano (piano);

    const auto forge = [&] (const char* name, juce::int64 frames)
    {
        juce::MemoryBlock ogg;
        ASSERT_TRUE (piano.getChildFile (name).loadFileAsData (ogg));
        claimLength (ogg, frames);
        ASSERT_TRUE (piano.getChildFile (name).replaceWithData (ogg.getData(), ogg.getSize()));
    };
    forge ("C8v4.ogg", 100'000'000);
    forge ("A7v4.ogg", (juce::int64) 1 << 40);

    orevan::Library honest (scratch.folder.getChildFile ("elsewhere"));
    orevan::NoteSample original;
    const auto source = scratch.folder.getChildFile ("original.ogg");
    ASSERT_TRUE (source.replaceWithData (embedded ("C8v4.ogg")->data, (size_t) embedded ("C8v4.ogg")->size));
    ASSERT_TRUE (honest.readSample (source, original));
    source.deleteFile();

    orevan::Library library (scratch.folder);
    ASSERT_TRUE (library.loadSet ("grand_v4"));
    const auto* set = library.findSet ("grand_v4");
    ASSERT_NE (set, nullptr);
    EXPECT_EQ (set->samples.size(), 30u);

    const int minute = (int) (60.0 * original.sampleRate);
    for (const int root : { 105, 108 })
    {
        SCOPED_TRACE (root);
        const auto* sample = set->nearest (root);
        ASSERT_EQ (sample->rootNote, root);
        EXPECT_LE (sample->audio.getNumSamples(), minute + 4);
    }

    // The recording itself is intact: the forged C8 begins as the real one does.
    const auto* c8 = set->nearest (108);
    ASSERT_GE (c8->audio.getNumSamples(), original.audio.getNumSamples());
    float largestDifference = 0.0f;
    for (int ch = 0; ch < original.audio.getNumChannels(); ++ch)
        for (int i = 0; i < original.audio.getNumSamples() - 4; ++i)
            largestDifference = std::max (largestDifference, std::abs (c8->audio.getSample (ch, i) - original.audio.getSample (ch, i)));
    EXPECT_LT (largestDifference, 1e-6f);
}
