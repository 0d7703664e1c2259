/*
 * Exercises the embedded piano and the sample library end to end. It covers the embedded resource
 * table and its two listings, writing those files to disk and restoring damaged ones, and picking
 * the nearest recording for a note. It also covers finding where a recording's attack starts,
 * decoding recordings named by a manifest (one set at a time or several together), and the
 * processor's background load. Tests that need the real recordings skip themselves when the table
 * is empty. The others build small recordings with tone, writeOgg and writeManifest inside a
 * ScratchFolder, so each starts from an empty directory that is deleted afterwards.
 */
#include "processor/TessarelProcessor.h"
#include "sound/AudioWriter.h"
#include "sound/Library.h"
#include "sound/PianoLoader.h"
#include "sound/SharedPiano.h"

#if TESSAREL_HAS_PIANO_DATA
 #include <PianoData.h>
#endif

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using tessarel::EmbeddedFile;
using tessarel::getEmbeddedPianoFiles;

namespace
{

// Velocity layers the manifest must list, in this order; each manifest note has one
// "<name>v<layer>.ogg" per entry, so 30 notes give 120 recordings.
constexpr int layers[] { 4, 8, 12, 16 };

// A folder of its own under the temporary directory, gone after the test.
struct ScratchFolder
{
    // getNonexistentChildFile picks a fresh name under the temp directory, so concurrent test runs
    // never share a folder.
    ScratchFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("tessarel-library", "", false))
    {
        folder.createDirectory();
    }
    // Removes everything the test wrote, including what the library or the loader put there.
    ~ScratchFolder() { folder.deleteRecursively(); }

    // The "piano" subfolder is where the manifest and recordings go; the library itself is
    // constructed on the parent folder.
    juce::File piano() const { return folder.getChildFile ("piano"); }

    juce::File folder;
};

// Writes a 220 Hz sine at the given amplitude, offset in phase by the channel index so the
// channels differ. The first silentLeadIn frames stay at zero from the clear, giving a known onset
// for the attack tests.
juce::AudioBuffer<float> tone (int channels, int frames, double rate, int silentLeadIn, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> buffer (channels, frames);
    buffer.clear();
    for (int c = 0; c < channels; ++c)
        for (int i = silentLeadIn; i < frames; ++i)
            buffer.setSample (c, i, amplitude * (float) std::sin (2.0 * M_PI * 220.0 * (i - silentLeadIn) / rate + c));
    return buffer;
}

void writeOgg (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    // A JUCE FileOutputStream opened on an existing file writes after its old content, so the file
    // is removed first to get a clean Ogg stream.
    file.deleteFile();
    juce::OggVorbisAudioFormat ogg;
    // The writer is flushed and closed when the unique_ptr goes out of scope at the end of this
    // function. If it is null, ASSERT_NE returns from this helper only, not from the calling test.
    auto writer = tessarel::createAudioWriter (ogg, file.createOutputStream(), rate, audio.getNumChannels(), 16, 4);
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

void writeManifest (const juce::File& piano, const juce::String& json)
{
    // The manifest must be named index.json inside the piano folder, as the library reads it
    // there.
    piano.createDirectory();
    piano.getChildFile ("index.json").replaceWithText (json);
}

// Builds a set with only root notes filled in, enough for nearest(); the roots are stored in the
// order given.
std::unique_ptr<orevan::SampleSet> setWithRoots (std::initializer_list<int> roots)
{
    auto set = std::make_unique<orevan::SampleSet>();
    for (int root : roots)
    {
        orevan::NoteSample sample;
        sample.rootNote = root;
        set->samples.push_back (std::move (sample));
    }
    return set;
}

// Linear search by file name; returns nullptr when the name is absent, which the callers assert
// against.
const EmbeddedFile* findEmbedded (const std::vector<EmbeddedFile>& files, const char* name)
{
    for (const auto& f : files)
        if (std::strcmp (f.fileName, name) == 0)
            return &f;
    return nullptr;
}

bool sameBytes (const juce::File& file, const EmbeddedFile& embedded)
{
    juce::MemoryBlock content;
    // The size is compared before memcmp, so memcmp never reads past either buffer; a file that
    // cannot be read counts as different.
    return file.loadFileAsData (content) && content.getSize() == (size_t) embedded.size
           && std::memcmp (content.getData(), embedded.data, (size_t) embedded.size) == 0;
}

// MIDI number of a note name like "Ds3" (60 = C4).
int midiOfName (const juce::String& name)
{
    // Pitch classes indexed by letter - 'A'. Example "Ds3": D gives 2, the 's' adds 1, and the
    // octave 3 adds 12 * 4, giving 51. "A0" gives 9 + 12 = 21, the lowest piano key.
    const int letters[] { 9, 11, 0, 2, 4, 5, 7 };  // A B C D E F G
    int pitch = letters[name[0] - 'A'];
    int pos = 1;
    if (name[pos] == 's')
    {
        ++pitch;
        ++pos;
    }
    return pitch + 12 * (name.substring (pos).getIntValue() + 1);
}

// GTEST_SKIP returns from the test body, so nothing after the macro runs in a build without the
// recordings.
#define SKIP_WITHOUT_PIANO()                                         \
    if (getEmbeddedPianoFiles().empty())                             \
        GTEST_SKIP() << "built without the piano recordings";

//==============================================================================
TEST (EmbeddedPiano, ManifestListsThirtyNotesInMinorThirds)
{
    SKIP_WITHOUT_PIANO();
    const auto files = getEmbeddedPianoFiles();
    const auto* manifest = findEmbedded (files, "index.json");
    ASSERT_NE (manifest, nullptr);
    // The exact byte count ties the test to the manifest as embedded, so any edit to it shows up
    // here.
    EXPECT_EQ (manifest->size, 414);

    const auto json = juce::JSON::parse (juce::String::fromUTF8 (manifest->data, manifest->size));
    const auto* notes = json["notes"].getArray();
    ASSERT_NE (notes, nullptr);
    ASSERT_EQ (notes->size(), 30);
    for (int k = 0; k < 30; ++k)
    {
        const auto& entry = (*notes)[k];
        // Entries must be in rising pitch, three semitones apart from A0 (21) up to 108. The name
        // must agree with the number through midiOfName.
        EXPECT_EQ ((int) entry[1], 21 + 3 * k);
        EXPECT_EQ (midiOfName (entry[0].toString()), 21 + 3 * k) << entry[0].toString();
    }
    const auto* layerList = json["layers"].getArray();
    ASSERT_NE (layerList, nullptr);
    ASSERT_EQ (layerList->size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ ((int) (*layerList)[i], layers[i]);
}

TEST (EmbeddedPiano, ResourceTableNamesEveryRecordingByItsFileName)
{
    SKIP_WITHOUT_PIANO();
    // 120 note recordings and 88 release takes, the two listings and the licence.
    const auto files = getEmbeddedPianoFiles();
    // 120 layered recordings plus 88 release takes give the 208 Ogg files counted below;
    // index.json, releases.json and LICENSE.txt make up the remaining three.
    ASSERT_EQ (files.size(), 211u);

    int recordings = 0, texts = 0;
    for (size_t i = 0; i < files.size(); ++i)
    {
        // Each entry's id must be derived from its file name by the same rule checked in
        // ResourceIdentifierRule.
        EXPECT_EQ (juce::String (files[i].resourceId), tessarel::resourceIdForFileName (files[i].fileName));
        if (i > 0)
        {
            // A strictly rising order also proves that no two entries share an id.
            EXPECT_LT (std::strcmp (files[i - 1].resourceId, files[i].resourceId), 0) << "table order";
        }
        const juce::String name (files[i].fileName);
        recordings += name.endsWith (".ogg") ? 1 : 0;
        texts += name.endsWith (".txt") ? 1 : 0;
    }
    EXPECT_EQ (recordings, 208);
    EXPECT_EQ (texts, 1);
    EXPECT_STREQ (files.back().resourceId, "releases_json");

    // Every manifest note in every layer is there.
    const auto json = juce::JSON::parse (juce::String::fromUTF8 (findEmbedded (files, "index.json")->data, 414));
    for (const auto& entry : *json["notes"].getArray())
        for (int layer : layers)
            EXPECT_NE (findEmbedded (files, (entry[0].toString() + "v" + juce::String (layer) + ".ogg").toRawUTF8()), nullptr);

    // One release take for every key of the keyboard, each listed with its key.
    const auto* listing = findEmbedded (files, "releases.json");
    ASSERT_NE (listing, nullptr);
    const auto releases = juce::JSON::parse (juce::String::fromUTF8 (listing->data, listing->size));
    const auto* keys = releases["notes"].getArray();
    ASSERT_NE (keys, nullptr);
    ASSERT_EQ (keys->size(), 88);
    for (int k = 0; k < 88; ++k)
    {
        // Release takes are listed one per key, from 21 upward with no gaps.
        EXPECT_EQ ((int) (*keys)[k][1], 21 + k);
        EXPECT_NE (findEmbedded (files, ((*keys)[k][0].toString() + ".ogg").toRawUTF8()), nullptr) << k;
    }

#if TESSAREL_HAS_PIANO_DATA
    // The generated resource table answers by id, not by file name: the file name gives nullptr,
    // and an unknown id gives nullptr.
    EXPECT_STREQ (PianoData::getNamedResourceOriginalFilename ("Ds5v12_ogg"), "Ds5v12.ogg");
    int size = -1;
    EXPECT_EQ (PianoData::getNamedResource ("Ds5v12.ogg", size), nullptr);
    EXPECT_EQ (PianoData::getNamedResourceOriginalFilename ("nothing_here"), nullptr);
#endif
}

TEST (EmbeddedPiano, ResourceIdentifierRule)
{
    const std::pair<const char*, const char*> cases[] {
        { "Ds5v12.ogg", "Ds5v12_ogg" },
        { "A0v4.ogg", "A0v4_ogg" },
        { "index.json", "index_json" },
        { "LICENSE.txt", "LICENSE_txt" },
        { "read me-1.2.txt", "readme1_2_txt" },
    };
    for (const auto& [file, id] : cases)
        EXPECT_EQ (tessarel::resourceIdForFileName (file), id) << file;
}

//==============================================================================
TEST (PianoWriteOut, FirstRunWritesEveryFileAndSecondRunRewritesNone)
{
    SKIP_WITHOUT_PIANO();
    const ScratchFolder scratch;
    // A nested path that does not exist yet, so writeEmbeddedPiano must create the intermediate
    // folders as well.
    const auto piano = scratch.folder.getChildFile ("Quorrin").getChildFile ("Orevan Tessarel").getChildFile ("piano");
    tessarel::writeEmbeddedPiano (piano);

    const auto files = getEmbeddedPianoFiles();
    EXPECT_EQ (piano.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles), (int) files.size());
    // The ".*" pattern counts dot-files, so this fails if a hidden temporary file survives the
    // write.
    EXPECT_EQ (piano.getNumberOfChildFiles (juce::File::findFiles, ".*"), 0) << "temporary files left behind";
    // juce::Time months count from zero, so this is 1 January 2001. Any rewrite on the second run
    // would move a file's time away from it.
    const juce::Time longAgo (2001, 0, 1, 12, 0);
    for (const auto& f : files)
    {
        const auto target = piano.getChildFile (f.fileName);
        EXPECT_TRUE (sameBytes (target, f)) << f.fileName;
        target.setLastModificationTime (longAgo);
    }

    // The second run must leave every file untouched, shown by the unchanged modification times.
    tessarel::writeEmbeddedPiano (piano);
    for (const auto& f : files)
        EXPECT_EQ (piano.getChildFile (f.fileName).getLastModificationTime(), longAgo) << f.fileName;
}

// One way of damaging a written file. restored says whether a later writeEmbeddedPiano call is
// expected to bring back the embedded bytes.
struct DamageCase
{
    const char* what;
    std::function<void (const juce::File&)> damage;
    bool restored;
};

TEST (PianoWriteOut, DamagedFilesAreRestoredUnlessTheirSizeMatches)
{
    SKIP_WITHOUT_PIANO();
    const std::vector<DamageCase> cases {
        { "deleted", [] (const juce::File& f) { f.deleteFile(); }, true },
        { "wrong size", [] (const juce::File& f) { f.appendText ("x"); }, true },
        { "truncated to nothing", [] (const juce::File& f) { f.replaceWithText (""); }, true },
        { "same size, other bytes",
          [] (const juce::File& f)
          {
              // Zeroed bytes of exactly the file's size. The test expects this case to be left
              // alone, so the writer tells damage apart by existence and size only.
              juce::MemoryBlock zeros ((size_t) f.getSize(), true);
              f.replaceWithData (zeros.getData(), zeros.getSize());
          },
          false },
    };

    const ScratchFolder scratch;
    const auto files = getEmbeddedPianoFiles();
    const auto* a0 = findEmbedded (files, "A0v4.ogg");
    ASSERT_NE (a0, nullptr);
    tessarel::writeEmbeddedPiano (scratch.piano());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto target = scratch.piano().getChildFile ("A0v4.ogg");
        c.damage (target);
        // Rewrites the whole folder after each damage. Whatever the case, the file must exist at
        // its embedded size afterwards.
        tessarel::writeEmbeddedPiano (scratch.piano());
        EXPECT_TRUE (target.existsAsFile());
        EXPECT_EQ (target.getSize(), a0->size);
        EXPECT_EQ (sameBytes (target, *a0), c.restored);
        // Puts the real bytes back so the next case starts from an intact file.
        target.replaceWithData (a0->data, (size_t) a0->size);
    }
}

//==============================================================================
struct NearestCase
{
    int note;
    int root;
};
// gtest calls this to print a failing parameter readably instead of as raw bytes.
void PrintTo (const NearestCase& c, std::ostream* os) { *os << "note " << c.note << " from root " << c.root; }

class SampleSetNearest : public ::testing::TestWithParam<NearestCase> {};

TEST_P (SampleSetNearest, PianoRootsPickTheClosestRecording)
{
    auto set = std::make_unique<orevan::SampleSet>();
    // The same 30 roots as the embedded manifest: 21, 24, ..., 108.
    for (int k = 0; k < 30; ++k)
    {
        orevan::NoteSample sample;
        sample.rootNote = 21 + 3 * k;
        set->samples.push_back (std::move (sample));
    }
    const auto* best = set->nearest (GetParam().note);
    ASSERT_NE (best, nullptr);
    EXPECT_EQ (best->rootNote, GetParam().root);
}

// Worked cases: 22 is 1 from 21 and 2 from 24, so 21; 62 is 2 from 60 and 1 from 63, so 63. Notes
// beyond the range (0 and 127) clamp to the end roots.
INSTANTIATE_TEST_SUITE_P (Keys, SampleSetNearest,
                          ::testing::Values (NearestCase { 0, 21 }, NearestCase { 22, 21 }, NearestCase { 23, 24 },
                                             NearestCase { 127, 108 }, NearestCase { 60, 60 }, NearestCase { 61, 60 },
                                             NearestCase { 62, 63 }, NearestCase { 107, 108 }));

TEST (SampleSetNearestEdges, HalfwayTakesTheHigherRootAndEmptyGivesNothing)
{
    // With 61 exactly between 60 and 62, the tie goes to the higher root. An empty set gives
    // nullptr rather than failing.
    EXPECT_EQ (setWithRoots ({ 60, 62 })->nearest (61)->rootNote, 62);
    EXPECT_EQ (setWithRoots ({ 60, 64 })->nearest (62)->rootNote, 64);
    EXPECT_EQ (setWithRoots ({ 50 })->nearest (0)->rootNote, 50);
    EXPECT_EQ (setWithRoots ({})->nearest (60), nullptr);
}

//==============================================================================
struct AttackCase
{
    const char* what;
    std::function<void (float*)> fill;  // 48 kHz, one second
    // Expected start in frames, possibly fractional; at 48 kHz one millisecond is 48 frames.
    double expected;
};

TEST (AttackDetection, StartsOneMillisecondBeforeTwoPercentOfTheOpeningPeak)
{
    // The threshold is 2% of the peak. Example: a peak of 1.0 sets it at 0.02, so the 0.019
    // lead-in is ignored. A start less than 48 frames in would go negative and comes out as 0.
    const std::vector<AttackCase> cases {
        { "silent file", [] (float*) {}, 0.0 },
        { "attack at once", [] (float* d) { d[0] = 0.8f; d[1] = -0.7f; }, 0.0 },
        { "attack within the first millisecond", [] (float* d) { d[20] = 1.0f; }, 0.0 },
        { "quiet lead-in below the threshold",
          [] (float* d)
          {
              for (int i = 4800; i < 6000; ++i) d[i] = 0.019f;
              for (int i = 6000; i < 8000; ++i) d[i] = -1.0f;
          },
          6000 - 48.0 },
        { "peak taken from the first 0.4 s only",
          [] (float* d)
          {
              for (int i = 10; i < 100; ++i) d[i] = 0.001f;
              d[100] = 0.1f;
              // Frame 30000 lies past 0.4 s (19200 frames), so the peak is 0.1, making the
              // threshold 0.002. The 0.001 run before it therefore does not count.
              d[30000] = 1.0f;  // far louder, but after the window
          },
          100 - 48.0 },
        { "first 0.4 s silent: the first sound is the start",
          [] (float* d)
          {
              // Nothing at all in the first 0.4 s, so the threshold falls back to the first
              // nonzero sample, however quiet.
              d[25000] = 1e-6f;
              d[26000] = 1.0f;
          },
          25000 - 48.0 },
    };

    for (const auto& c : cases)
    {
        // 48004 frames, the same length a one-second recording has once loaded.
        juce::AudioBuffer<float> audio (2, 48004);
        audio.clear();
        c.fill (audio.getWritePointer (0));
        EXPECT_DOUBLE_EQ (orevan::Library::findStartOffset (audio, 48000.0), c.expected) << c.what;
    }

    // Only the first channel counts.
    juce::AudioBuffer<float> rightOnly (2, 48004);
    rightOnly.clear();
    rightOnly.setSample (0, 9000, 1.0f);
    rightOnly.setSample (1, 100, 1.0f);
    // Only channel 0 sets the start. The millisecond is taken from the sample rate without
    // rounding, so 44.1 kHz gives 9000 - 44.1.
    EXPECT_DOUBLE_EQ (orevan::Library::findStartOffset (rightOnly, 48000.0), 9000 - 48.0);
    EXPECT_DOUBLE_EQ (orevan::Library::findStartOffset (rightOnly, 44100.0), 9000 - 44.1);
}

//==============================================================================
class SampleLibraryFiles : public ::testing::Test
{
protected:
    // The manifest lists one layer. The fixture writes no recordings, so each test chooses which
    // of the four files exist and how.
    SampleLibraryFiles()
    {
        // Listed out of pitch order on purpose.
        writeManifest (scratch.piano(), R"({"notes": [["Fs1", 30], ["A0", 21], ["C1", 24], ["Ds1", 27]], "layers": [4]})");
    }

    juce::File recording (const char* name) const { return scratch.piano().getChildFile (name); }

    ScratchFolder scratch;
};

TEST_F (SampleLibraryFiles, MissingAndCorruptRecordingsAreSkippedWhileTheRestLoads)
{
    // 12000 frames of silence at 48 kHz, so the attack should be found 48 frames earlier, at
    // 11952.
    const int leadIn = 12000;  // 0.25 s
    writeOgg (recording ("A0v4.ogg"), tone (2, 48000, 48000.0, leadIn), 48000.0);
    writeOgg (recording ("Fs1v4.ogg"), tone (1, 22050, 44100.0, 0), 44100.0);
    // Has the right name but cannot be decoded, so it must be skipped like the missing one rather
    // than failing the set.
    recording ("Ds1v4.ogg").replaceWithText ("OggS but not really a vorbis stream at all");
    // C1v4.ogg is missing.

    orevan::Library library (scratch.folder);
    ASSERT_TRUE (library.loadSet ("grand_v4"));
    const auto* set = library.findSet ("grand_v4");
    ASSERT_NE (set, nullptr);
    // Four listed, one missing, one corrupt: two loaded. They come back sorted by root (21 before
    // 30) despite the manifest's order.
    ASSERT_EQ (set->samples.size(), 2u);

    const auto& a0 = set->samples[0];
    EXPECT_EQ (a0.rootNote, 21);
    EXPECT_EQ (a0.audio.getNumChannels(), 2);
    // Decoding appends four frames of silence after the recording, checked as zeros just below.
    EXPECT_EQ (a0.audio.getNumSamples(), 48000 + 4);
    EXPECT_EQ (a0.sampleRate, 48000.0);
    for (int c = 0; c < 2; ++c)
        for (int i = 48000; i < 48004; ++i)
            EXPECT_EQ (a0.audio.getSample (c, i), 0.0f);
    // The codec smears the onset by a few milliseconds at most.
    EXPECT_NEAR (a0.startOffset, leadIn - 48.0, 0.005 * 48000);

    const auto& fs1 = set->samples[1];
    EXPECT_EQ (fs1.rootNote, 30);
    EXPECT_EQ (fs1.audio.getNumChannels(), 1);
    EXPECT_EQ (fs1.audio.getNumSamples(), 22050 + 4);
    EXPECT_EQ (fs1.sampleRate, 44100.0);

    // The missing keys fall to the nearest recording that loaded.
    EXPECT_EQ (set->nearest (24)->rootNote, 21);
    EXPECT_EQ (set->nearest (27)->rootNote, 30);

    // Loading again is a no-op; a layer with no recordings gives no set.
    EXPECT_TRUE (library.loadSet ("grand_v4"));
    // A second load keeps the same set object, so pointers taken earlier stay valid.
    EXPECT_EQ (library.findSet ("grand_v4"), set);
    EXPECT_FALSE (library.loadSet ("grand_v8"));
    EXPECT_EQ (library.findSet ("grand_v8"), nullptr);
}

TEST_F (SampleLibraryFiles, SilentRecordingStartsAtItsBeginning)
{
    juce::AudioBuffer<float> silence (2, 4800);
    silence.clear();
    writeOgg (recording ("C1v4.ogg"), silence, 48000.0);
    orevan::Library library (scratch.folder);
    ASSERT_TRUE (library.loadSet ("grand_v4"));
    const auto& samples = library.findSet ("grand_v4")->samples;
    ASSERT_EQ (samples.size(), 1u);
    // No sample ever exceeds zero, so the start stays at the first frame rather than being
    // searched for.
    EXPECT_EQ (samples[0].startOffset, 0.0);
}

TEST (SampleLibraryDecoding, ValuesNoRecordingCouldHoldBecomeSilence)
{
    const ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile ("damaged.wav");
    const float values[] { 0.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), 1e30f, -15.9f, -0.25f };
    juce::AudioBuffer<float> audio (1, 7);
    for (int i = 0; i < 7; ++i)
        audio.setSample (0, i, values[i]);
    {
        juce::WavAudioFormat wav;
        // A 32-bit WAV keeps the non-finite and huge values as written, so the library must deal
        // with them on reading.
        auto writer = tessarel::createAudioWriter (wav, file.createOutputStream(), 44100.0, 1, 32);
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (audio, 0, 7);
    }

    orevan::Library library (scratch.folder);
    orevan::NoteSample sample;
    ASSERT_TRUE (library.readSample (file, sample));
    EXPECT_EQ (sample.sampleRate, 44100.0);
    ASSERT_EQ (sample.audio.getNumSamples(), 7 + 4);
    // NaN, both infinities and 1e30 read back as zero. -15.9, though past full scale, is finite
    // and kept, and the four padding zeros follow.
    const float expected[] { 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, -15.9f, -0.25f, 0.0f, 0.0f, 0.0f, 0.0f };
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ (sample.audio.getSample (0, i), expected[i]) << "frame " << i;

    // A missing file makes readSample return false.
    EXPECT_FALSE (library.readSample (scratch.folder.getChildFile ("missing.wav"), sample));
}

class SampleLibraryManifest : public ::testing::TestWithParam<const char*> {};

TEST_P (SampleLibraryManifest, UnusableManifestGivesNoSet)
{
    const ScratchFolder scratch;
    scratch.piano().createDirectory();
    writeOgg (scratch.piano().getChildFile ("A0v4.ogg"), tone (2, 4800, 48000.0, 0), 48000.0);
    // nullptr means no manifest is written at all. The other cases are truncated JSON, not JSON,
    // no "notes" key, a bare array, and "notes" as an object.
    if (GetParam() != nullptr)
        writeManifest (scratch.piano(), GetParam());

    orevan::Library library (scratch.folder);
    // A readable A0v4.ogg is present, so the failure can only come from the manifest.
    EXPECT_FALSE (library.loadSet ("grand_v4"));
    EXPECT_EQ (library.findSet ("grand_v4"), nullptr);
}

INSTANTIATE_TEST_SUITE_P (Broken, SampleLibraryManifest,
                          ::testing::Values (nullptr, "{\"notes\": [[\"A0\", 21]", "not json at all",
                                             "{\"layers\": [4, 8, 12, 16]}", "[[\"A0\", 21]]",
                                             "{\"notes\": {\"A0\": 21}}"));

TEST (SampleLibraryParallel, LoadingSetsTogetherGivesWhatLoadingThemOneByOneGives)
{
    const ScratchFolder scratch;
    writeManifest (scratch.piano(),
                   R"({"notes": [["C4", 60], ["A0", 21], ["Ds4", 63], ["Fs4", 66], ["A4", 69], ["C5", 72]]})");
    int seed = 0;
    for (const char* note : { "C4", "A0", "Ds4", "Fs4", "A4", "C5" })
    {
        for (int layer : { 4, 8 })
        {
            const auto file = scratch.piano().getChildFile (juce::String (note) + "v" + juce::String (layer) + ".ogg");
            // Seeds run 1 to 12 over the twelve files; seeds 5 and 10 (Ds4v4 and A4v8) are
            // skipped. Seeds divisible by 3 get 44.1 kHz, even seeds get two channels.
            if (++seed % 5 == 0)
                continue;  // a few missing
            writeOgg (file, tone (1 + seed % 2, 4000 + 700 * seed, seed % 3 ? 48000.0 : 44100.0, 300 * (seed % 4)),
                      seed % 3 ? 48000.0 : 44100.0);
        }
    }
    // Fills the skipped A4v8 slot with an undecodable file, so the v8 set meets both a missing and
    // a corrupt recording.
    scratch.piano().getChildFile ("A4v8.ogg").replaceWithText ("garbage");

    // grand_v4 appears twice to check that a repeated name loads once. grand_v12 has no recordings
    // and must give no set either way.
    const juce::StringArray names { "grand_v4", "grand_v8", "grand_v12", "grand_v4" };
    orevan::Library serial (scratch.folder), parallel (scratch.folder);
    for (const auto& name : names)
        serial.loadSet (name);
    parallel.loadSets (names, 3);

    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        const auto* a = serial.findSet (name);
        const auto* b = parallel.findSet (name);
        ASSERT_EQ (a == nullptr, b == nullptr);
        if (a == nullptr)
            continue;
        ASSERT_EQ (a->samples.size(), b->samples.size());
        for (size_t i = 0; i < a->samples.size(); ++i)
        {
            const auto& x = a->samples[i];
            const auto& y = b->samples[i];
            EXPECT_EQ (x.rootNote, y.rootNote);
            EXPECT_EQ (x.sampleRate, y.sampleRate);
            EXPECT_EQ (x.startOffset, y.startOffset);
            ASSERT_EQ (x.audio.getNumChannels(), y.audio.getNumChannels());
            ASSERT_EQ (x.audio.getNumSamples(), y.audio.getNumSamples());
            // Compares raw bytes, so every decoded sample must be identical, not merely close,
            // between the two ways of loading.
            for (int c = 0; c < x.audio.getNumChannels(); ++c)
                EXPECT_EQ (std::memcmp (x.audio.getReadPointer (c), y.audio.getReadPointer (c),
                                        sizeof (float) * (size_t) x.audio.getNumSamples()),
                           0);
        }
    }
    EXPECT_NE (serial.findSet ("grand_v4"), nullptr);
    EXPECT_EQ (serial.findSet ("grand_v12"), nullptr);
}

//==============================================================================
bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    // Runs the message loop in 5 ms slices so callbacks posted to the message thread get
    // delivered. Returns false once the deadline passes without done() holding.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

TEST (PianoLoading, ProcessorLoadsFourCompleteLayersAndInstallsTheEngine)
{
    SKIP_WITHOUT_PIANO();
    const ScratchFolder scratch;
    // An empty folder, so the processor must first write the embedded piano and then decode it.
    tessarel::TessarelProcessor processor (tessarel::TessarelProcessor::Options::loadingFrom (scratch.folder));
    processor.prepareToPlay (48000.0, 512);
    // Waits up to two minutes, which covers writing and decoding all 120 recordings.
    ASSERT_TRUE (processor.waitUntilReady (120000));
    ASSERT_NE (processor.getEngine(), nullptr);

    const auto& library = processor.getLibrary();
    for (const auto* name : tessarel::pianoSetNames)
    {
        SCOPED_TRACE (name);
        const auto* set = library.findSet (name);
        ASSERT_NE (set, nullptr);
        ASSERT_EQ (set->samples.size(), 30u);
        for (int k = 0; k < 30; ++k)
        {
            const auto& s = set->samples[(size_t) k];
            EXPECT_EQ (s.rootNote, 21 + 3 * k);
            EXPECT_EQ (s.getNumChannels(), 2);
            EXPECT_TRUE (s.isCompact());
            EXPECT_EQ (s.sampleRate, 48000.0);
            // At most ten seconds plus the four padding frames, and at least 2.8 seconds. The
            // attack begins within the first 0.4 s.
            EXPECT_LE (s.getNumFrames(), 10 * 48000 + 4);
            EXPECT_GE (s.getNumFrames(), (int) (2.8 * 48000));
            EXPECT_LT (s.startOffset, 0.4 * 48000);
        }
    }
}

TEST (PianoLoading, DestroyingTheProcessorWhileItLoadsWaitsForNothingAndLeavesNothing)
{
    SKIP_WITHOUT_PIANO();
    const ScratchFolder scratch;
    // Counted before, since libraries from other tests may still be alive.
    const int before = orevan::Library::getNumLiveLibraries();
    {
        tessarel::TessarelProcessor processor (tessarel::TessarelProcessor::Options::loadingFrom (scratch.folder));
        processor.prepareToPlay (48000.0, 512);
        // Gone at once, while the loader is still writing or decoding: the loader is not
        // waited for, it finishes on its own.
    }
    // The loader finishes: every file is written, and the library it loaded, which nobody
    // holds any more, goes (the completion step queued for the processor does nothing).
    tessarel::SharedPiano::waitForLoads();
    // The loader's last step reaches the message thread, so the queue must be pumped for the count
    // to return to where it began.
    EXPECT_TRUE (pumpUntil ([&] { return orevan::Library::getNumLiveLibraries() == before; }, 120000));
    EXPECT_EQ (scratch.piano().getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles),
               (int) getEmbeddedPianoFiles().size());
    // Once the loader has finished, nothing still holds the shared piano.
    EXPECT_EQ (tessarel::SharedPiano::getNumHeld(), 0);
}

} // namespace

namespace
{
// A library told to keep its recordings compact decodes them as before and then holds them
// as 16-bit integers: half the bytes, every figure measured from the decoded floats, and
// each sample within half a step of what was decoded (and the rounding of a float product).
TEST (SampleLibrary, ACompactLibraryHoldsHalfTheBytesAndTheSameFigures)
{
    const ScratchFolder scratch;
    const auto piano = scratch.piano();
    piano.createDirectory();
    ASSERT_TRUE (piano.getChildFile ("index.json").replaceWithText (R"({"notes":[["A0",21],["C4",60]]})"));
    for (const auto* name : { "A0v4.ogg", "C4v4.ogg" })
        writeOgg (piano.getChildFile (name), tone (2, 9000, 48000.0, 300, 0.4f), 48000.0);

    orevan::Library plain (scratch.folder), compact (scratch.folder);
    // Set before loading, so each recording is decoded as floats first and converted afterwards.
    compact.setKeepsCompact (true);
    ASSERT_TRUE (plain.loadSet ("grand_v4"));
    ASSERT_TRUE (compact.loadSet ("grand_v4"));
    // Both libraries load the same two files; the compact one stores two bytes per sample against
    // the four of a float.
    EXPECT_EQ (compact.getSampleBytes() * 2, plain.getSampleBytes());

    const auto& a = plain.findSet ("grand_v4")->samples;
    const auto& b = compact.findSet ("grand_v4")->samples;
    ASSERT_EQ (a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k)
    {
        EXPECT_FALSE (a[k].isCompact());
        EXPECT_TRUE (b[k].isCompact());
        EXPECT_EQ (b[k].getNumFrames(), a[k].audio.getNumSamples());
        EXPECT_EQ (b[k].getNumChannels(), a[k].audio.getNumChannels());
        EXPECT_EQ (b[k].startOffset, a[k].startOffset);
        EXPECT_EQ (b[k].loudness, a[k].loudness);
        EXPECT_EQ (b[k].firstSecondRms, a[k].firstSecondRms);
        const float peak = std::max (a[k].audio.getMagnitude (0, 0, a[k].audio.getNumSamples()),
                                     a[k].audio.getMagnitude (1, 0, a[k].audio.getNumSamples()));
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < a[k].audio.getNumSamples(); ++i)
                ASSERT_NEAR (b[k].getSample (c, i), a[k].audio.getSample (c, i), peak / 65534.0f + peak * 1.2e-7f);
        // The peak measured on the compact data matches the float peak to within 1e-6.
        EXPECT_NEAR (b[k].getMagnitude (0, 0, b[k].getNumFrames()), a[k].audio.getMagnitude (0, 0, a[k].audio.getNumSamples()), 1e-6f);
    }
}
} // namespace
