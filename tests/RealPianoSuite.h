#pragma once

#include "sound/PianoLoader.h"

#include <gtest/gtest.h>

#include <memory>

namespace tessarel::testing
{

// A suite that plays the recordings compiled into the instrument, decoded once for all its
// tests as the loader decodes them. Its tests are skipped in a build without them.
template <typename Suite>
class RealPianoSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (getEmbeddedPianoFiles().empty())
            return;
        folder = new juce::File (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                     .getNonexistentChildFile ("tessarel-piano", "", false));
        library = loadPianoLibrary (*folder, 2);
    }

    static void TearDownTestSuite()
    {
        library.reset();
        if (folder != nullptr)
            folder->deleteRecursively();
        delete folder;
        folder = nullptr;
    }

    void SetUp() override
    {
        if (library == nullptr)
            GTEST_SKIP() << "built without the piano recordings";
    }

    inline static juce::File* folder = nullptr;
    inline static std::shared_ptr<orevan::Library> library;
};

} // namespace tessarel::testing
