/*
 * Checks that the editor's occlusion clips in Overdraw change no pixel. Each helper paints a scene
 * twice: once in full, and once with clips that skip whatever an opaque top shape will cover.
 * countDifferentPixels must then find the two pictures identical. The scenes are rounded faces
 * over a backdrop and a two-layer shadow, and a knob's bezel and teeth under a round cap, painted
 * at fractional scales and offsets where anti-aliased edges are most likely to differ. One further
 * test fills through the shadow clip alone to show which pixels it keeps.
 */
#include "PixelDiff.h"
#include "editor/Overdraw.h"

#include <gtest/gtest.h>

using namespace tessarel;
using PixelDiff::countDifferentPixels;

namespace
{
// Paints a background, a shadow and an opaque rounded face at some scale, either in full or
// with the editor's occlusion clips, and returns the picture.
juce::Image paintFaceOverShadow (float scale, juce::Rectangle<float> face, float radius, bool occlude)
{
    // The picture is sized from a 400 by 300 design area and rounded; the scale transform puts
    // face edges between pixels at scales such as 0.7.
    const int width = juce::roundToInt (400.0f * scale), height = juce::roundToInt (300.0f * scale);
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));

    {
        // Each clipped layer has its own saved state, so its clip is gone before the next layer
        // and the face itself is painted unclipped.
        const juce::Graphics::ScopedSaveState hidden (g);
        if (occlude)
            Overdraw::excludeInteriorOf (g, face, radius);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF1B1916), 0, 0, juce::Colour (0xFF3A2F20), 0, 300, false));
        g.fillRect (juce::Rectangle<float> (0, 0, 400, 300));
    }

    // The lower shadow layer sits 12 units below the face, so the clip has to keep everything down
    // to the face's bottom plus 12.
    const float shadowBottom = face.getBottom() + 12.0f;
    {
        const juce::Graphics::ScopedSaveState shadowOnly (g);
        if (occlude)
            Overdraw::clipToShadowBelow (g, face, radius, shadowBottom);
        g.setColour (juce::Colour (0xFF6E6250));
        g.fillRoundedRectangle (face.translated (0, 6), radius);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.fillRoundedRectangle (face.translated (0, 12), radius);
    }

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFFF5EFE2), 0, face.getY(), juce::Colour (0xFFE9E0CC), 0,
                                             face.getBottom(), false));
    // The face is opaque and painted last; that is what lets the occluded run skip what lies under
    // its interior and still match pixel for pixel.
    g.fillRoundedRectangle (face, radius);
    return image;
}
} // namespace

TEST (EditorOverdraw, SkippingHiddenPixelsLeavesThePictureUnchanged)
{
    struct Face { juce::Rectangle<float> bounds; float radius; };
    const Face faces[] {
        { { 56.0f, 40.0f, 138.125f, 200.0f }, 12.0f },     // a strip
        { { 203.125f, 45.0f, 133.33333f, 92.0f }, 10.0f },  // a card at a fractional edge
        { { 20.3f, 150.7f, 84.0f, 34.0f }, 8.0f },          // a pill
    };

    // Scales such as 1.0414 are included so that edges fall at awkward fractions of a pixel.
    for (const float scale : { 0.625f, 0.7f, 0.875f, 1.0f, 1.0414f, 1.5f })
    {
        for (const auto& face : faces)
        {
            SCOPED_TRACE (juce::String (scale) + " " + face.bounds.toString());
            const auto full = paintFaceOverShadow (scale, face.bounds, face.radius, false);
            const auto occluded = paintFaceOverShadow (scale, face.bounds, face.radius, true);
            EXPECT_EQ (countDifferentPixels (full, occluded), 0);
        }
    }
}

TEST (EditorOverdraw, ShadowStillShowsBelowTheFace)
{
    // Without a face on top the clip keeps only the lower band and the sides.
    juce::Image image (juce::Image::ARGB, 400, 300, true);
    juce::Graphics g (image);
    const juce::Rectangle<float> face { 50, 40, 140, 200 };
    // On a blank image with no transform, filling through the clip alone shows exactly which
    // pixels the clip keeps.
    Overdraw::clipToShadowBelow (g, face, 12.0f, 252.0f);
    g.fillAll (juce::Colours::black);

    // y 245 lies between the face's bottom at 240 and the shadow's bottom at 252. x 51 and 188 are
    // inside the face's span from 50 to 190 yet still kept, so the excluded interior stops short
    // of the sides.
    EXPECT_EQ (image.getPixelAt (120, 245).getAlpha(), 255);  // below the face
    EXPECT_EQ (image.getPixelAt (51, 120).getAlpha(), 255);   // along its left edge
    EXPECT_EQ (image.getPixelAt (188, 120).getAlpha(), 255);  // along its right edge
    EXPECT_EQ (image.getPixelAt (120, 120).getAlpha(), 0);    // hidden behind it
}

namespace
{
// Draws a knob's insides (a bezel and alternating teeth that all meet in the middle) under an
// opaque cap, either in full or with the middle left out of the clip.
juce::Image paintTeethUnderCap (float scale, juce::Point<float> centre, bool occlude)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (200.0f * scale), juce::roundToInt (200.0f * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF1B1916), 0, 0, juce::Colour (0xFF3A2F20), 0, 200, false));
    g.fillRect (juce::Rectangle<float> (0, 0, 200, 200));

    {
        const juce::Graphics::ScopedSaveState hidden (g);
        if (occlude)
            Overdraw::excludeInteriorOfDisc (g, centre, 23.0f);
        g.setColour (juce::Colour (0xFF6E4C1C));
        g.fillEllipse (centre.x - 34.0f, centre.y - 34.0f, 68.0f, 68.0f);
        // Each of the 48 teeth spans 0.1308997 radians, about 2π / 48, and all of them meet at the
        // centre, where their edges crowd together most.
        for (int j = 0; j < 48; ++j)
        {
            const float from = juce::MathConstants<float>::twoPi * (float) j / 48.0f;
            juce::Path tooth;
            tooth.addPieSegment (centre.x - 28.0f, centre.y - 28.0f, 56.0f, 56.0f, from, from + 0.1308997f, 0.0f);
            g.setColour (j % 2 == 1 ? juce::Colour (0xFF3B3229) : juce::Colours::black.withAlpha (0.8f));
            g.fillPath (tooth);
        }
    }

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF5A4C3E), centre.x - 9.8f, centre.y - 12.6f, juce::Colour (0xFF1C1712),
                                             centre.x + 16.8f, centre.y + 19.6f, true));
    // The cap has the same radius as the excluded disc, so the clip skips only what the cap
    // repaints.
    g.fillEllipse (centre.x - 23.0f, centre.y - 23.0f, 46.0f, 46.0f);
    return image;
}
} // namespace

TEST (EditorOverdraw, SkippingWhatACapHidesLeavesThePictureUnchanged)
{
    for (const float scale : { 0.625f, 0.7f, 0.875f, 1.0f, 1.0414f, 1.5f })
    {
        // The second centre is off the pixel grid, so the disc's edge crosses pixels at fractional
        // positions.
        for (const auto centre : { juce::Point<float> (100.0f, 100.0f), juce::Point<float> (99.3f, 101.7f) })
        {
            SCOPED_TRACE (juce::String (scale) + " " + centre.toString());
            const auto full = paintTeethUnderCap (scale, centre, false);
            const auto occluded = paintTeethUnderCap (scale, centre, true);
            EXPECT_EQ (countDifferentPixels (full, occluded), 0);
        }
    }
}
