/*
 * Drives the snapshot command-line command, which renders the editor to a PNG. Its checks cover
 * the image size, the regions changed by state options, and the exit codes for bad arguments and
 * unwritable files. Each run writes to a temporary file that is read back as an image. A state
 * option is tested by rendering a plain picture and a changed one at the same width. Each option's
 * design-space rectangle is scaled to the picture's pixels by width / 1280, and enough pixels must
 * differ there.
 */
#include "PixelDiff.h"
#include "cli/Snapshot.h"
#include "editor/Layout.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

using namespace tessarel;

namespace
{
// Prepends the command name and --out path, runs the command, reports its exit code through
// exitCode, and loads whatever sits at the path. If nothing loadable was written, the image is
// invalid.
juce::Image snapshot (const juce::File& file, juce::StringArray extraArgs, int& exitCode)
{
    juce::StringArray args { "snapshot", "--out", file.getFullPathName() };
    args.addArray (extraArgs);
    // The loaded image is only meaningful when this code is 0, and callers check the code before
    // using it.
    exitCode = runSnapshotCommand (args);
    return juce::ImageFileFormat::loadFrom (file);
}
} // namespace

TEST (EditorSnapshot, WritesAPngOfTheRequestedWidthAtTheWindowRatio)
{
    juce::TemporaryFile file (".png");
    int code = -1;
    const auto image = snapshot (file.getFile(), { "--width", "800" }, code);
    ASSERT_EQ (code, 0);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 800);
    // Height follows the window ratio: 800 × 665 / 1120 = 475.
    EXPECT_EQ (image.getHeight(), 475);

    // With no --width, the default is 1120 wide, and the same temporary file is simply
    // overwritten.
    const auto defaultSize = snapshot (file.getFile(), {}, code);
    ASSERT_EQ (code, 0);
    EXPECT_EQ (defaultSize.getWidth(), 1120);
    EXPECT_EQ (defaultSize.getHeight(), 665);
}

TEST (EditorSnapshot, StateOptionsChangeThePicture)
{
    juce::TemporaryFile file (".png");
    int code = -1;
    const auto plain = snapshot (file.getFile(), { "--width", "800" }, code);
    ASSERT_EQ (code, 0);

    // The plate's text, a lit strip, and the key label each change their own region.
    struct Case { juce::StringArray args; juce::Rectangle<float> designArea; };
    // Each case pairs its options with the design area they should repaint. The options are added
    // to --width 800, so every area is scaled by 0.625.
    const Case cases[] {
        { { "--ready" }, Layout::plateStatus },
        { { "--no-audio" }, Layout::plateStatus.getUnion (Layout::hint) },
        { { "--active-strip", "2" }, Layout::strip (2) },
        { { "--pressed-strip", "6", "--pressed-variant", "1" }, Layout::strip (6) },
        { { "--set", "key=3" }, Layout::keySelector },
        { { "--level", "0.5" }, Layout::levelDisplay },
        // Each latched colour lights its own button and relabels the strips.
        { { "--set", "colour=1" }, Layout::colourButton (1) },
        { { "--set", "colour=2" }, Layout::colourButton (2) },
        { { "--set", "colour=3" }, Layout::colourButton (3) },
        { { "--set", "colour=4" }, Layout::colourButton (4) },
        { { "--set", "colour=5" }, Layout::colourButton (5) },
        { { "--set", "colour=5" }, Layout::colourButton (0) },
        { { "--set", "colour=1" }, Layout::stripParts (0, false).name },
        { { "--set", "colour=1", "--active-strip", "4" }, Layout::stripParts (4, true).numeral },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        auto args = c.args;
        args.add ("--width");
        args.add ("800");
        const auto changed = snapshot (file.getFile(), args, code);
        ASSERT_EQ (code, 0);

        // The area is rounded outward to whole pixels, so a fractional edge is never dropped.
        const auto area = (c.designArea * 0.625f).getSmallestIntegerContainer();
        // Twenty or fewer changed pixels inside the area count as no change.
        EXPECT_GT (PixelDiff::countDifferentPixels (plain, changed, area), 20);
    }
}

TEST (EditorSnapshot, TheNewSignsShowAtEverySize)
{
    // A knob's value, the notes mode's hint and another tempo each change their own part of
    // the picture, at the smallest, the usual and the largest width.
    juce::TemporaryFile file (".png");
    int code = -1;
    // The three widths are the smallest, usual and largest. At 960 the design is scaled by 0.75,
    // and at 1920 by 1.5.
    for (const int width : { 960, 1120, 1920 })
    {
        SCOPED_TRACE (width);
        const juce::String w (width);
        const auto plain = snapshot (file.getFile(), { "--width", w }, code);
        ASSERT_EQ (code, 0);

        struct Case { juce::StringArray args; juce::Rectangle<float> designArea; };
        const Case cases[] {
            { { "--knob-value", "0" }, Layout::knobLabel (0) },
            { { "--knob-value", "2" }, Layout::knobLabel (2) },
            { { "--set", "notes=1" }, Layout::hint },
            { { "--set", "tempo=90" }, Layout::tempoLine },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.args.joinIntoString (" "));
            auto args = c.args;
            args.add ("--width");
            args.add (w);
            const auto changed = snapshot (file.getFile(), args, code);
            ASSERT_EQ (code, 0);
            const auto area = (c.designArea * ((float) width / 1280.0f)).getSmallestIntegerContainer();
            EXPECT_GT (PixelDiff::countDifferentPixels (plain, changed, area), 20);
        }

        // The value replaces the caption and stays inside the knob's label box.
        const auto valued = snapshot (file.getFile(), { "--width", w, "--knob-value", "1" }, code);
        // The expected box is knob 1's label in pixels. The differing area may exceed it by at
        // most 2 pixels on any side.
        const auto label = (Layout::knobLabel (1) * ((float) width / 1280.0f)).getSmallestIntegerContainer();
        const auto differing = PixelDiff::differingArea (plain, valued);
        EXPECT_FALSE (differing.isEmpty());
        EXPECT_TRUE (label.expanded (2).contains (differing)) << differing.toString() << " outside " << label.toString();
    }
}

// Every malformed argument list must return exit code 2: no arguments, no --out or no path after
// it, a non-numeric width, a --set without "=", an unknown parameter name, strip 8, or an unknown
// option.
TEST (EditorSnapshot, RejectsNonsenseWithAUsageError)
{
    juce::TemporaryFile file (".png");
    const auto out = file.getFile().getFullPathName();
    const juce::StringArray cases[] {
        {},
        { "snapshot" },
        { "snapshot", "--width", "1120" },
        { "snapshot", "--out" },
        { "snapshot", "--out", out, "--width", "wide" },
        { "snapshot", "--out", out, "--set", "volume" },
        { "snapshot", "--out", out, "--set", "loudness=1" },
        { "snapshot", "--out", out, "--active-strip", "8" },
        { "snapshot", "--out", out, "--colour", "red" },
    };

    for (const auto& args : cases)
        EXPECT_EQ (runSnapshotCommand (args), 2) << args.joinIntoString (" ");
    // Rejected runs must not create the output file.
    EXPECT_FALSE (file.getFile().existsAsFile());
}

TEST (EditorSnapshot, ReportsAnUnwritableFile)
{
    // The path sits beneath a folder that does not exist, so writing fails. That failure is exit
    // code 1, apart from the usage error's 2.
    const auto nowhere = juce::File::createTempFile ("").getChildFile ("no-such-folder").getChildFile ("x.png");
    EXPECT_EQ (runSnapshotCommand ({ "snapshot", "--out", nowhere.getFullPathName(), "--width", "800" }), 1);
}
