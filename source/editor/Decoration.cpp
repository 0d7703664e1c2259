/*
 * Paints the panel's fixed scenery: the cabinet backdrop, the wooden cheeks, screws, the animated
 * emblem, the nameplate, the instrument plate, the level trace and the captions. Nearly every
 * shape gets its place from Layout constants, and the only inputs that change are the animation
 * time, the engine and audio flags, the level history, the tempo and the chord readout text. The
 * status and tempo strings are built by separate functions that return the text the draw calls
 * show. drawEmblem and the painters beside it use the font helpers (legible, drawTrackedText) and
 * the Palette colours in the same way as the controls.
 */
#include "editor/Decoration.h"

#include "editor/Fonts.h"
#include "editor/Layout.h"
#include "editor/Palette.h"

#include <cmath>
#include <vector>

namespace tessarel::Decoration
{
using juce::Colour;
using juce::ColourGradient;
using juce::Rectangle;

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // The captions all share this: bold sans, left-aligned, letter-spaced by kerning; only the
    // colour, size and spacing vary.
    void drawCaption (juce::Graphics& g, const char* text, Rectangle<float> area, Colour colour, float height,
                      float kerning)
    {
        g.setColour (colour);
        g.setFont (legible (g, sansFont (height, juce::Font::bold)));
        drawTrackedText (g, text, area, kerning, juce::Justification::left);
    }
} // namespace

// The base colour is painted first and clipped to the seams, then the cabinet gradient is painted
// over the rest.
void drawBackdrop (juce::Graphics& g)
{
    {
        // The base colour survives only where the cabinet and the cheeks meet inside one pixel,
        // and below the panel when a host ignores the aspect ratio.
        const juce::Graphics::ScopedSaveState seamsOnly (g);
        juce::RectangleList<int> seams;
        for (const auto& seam : Layout::cabinetSeams)
            seams.add (seam);
        // Adding each seam to one list and clipping once limits the base colour fill below to the
        // union of the seams.
        g.reduceClipRegion (seams);
        g.fillAll (Colour (0xFF050507));
    }
    const auto& w = Layout::window;
    // The gradient is set by the window's height but fills only the cabinet, so the colour at the
    // cabinet's top depends on where it sits in the window.
    g.setGradientFill (ColourGradient (Colour (0xFF1B1916), w.getCentreX(), w.getY(), Colour (0xFF0A0909), w.getCentreX(), w.getBottom(), false));
    g.fillRect (Layout::cabinet);
}

void drawCheek (juce::Graphics& g, Rectangle<float> cheek)
{
    // A horizontal gradient across the cheek's width with three stops inside, so the tone changes
    // from side to side.
    ColourGradient wood (Colour (0xFF2A160C), cheek.getX(), cheek.getY(), Colour (0xFF24130A), cheek.getRight(), cheek.getY(), false);
    wood.addColour (0.30, Colour (0xFF5A3220));
    wood.addColour (0.52, Colour (0xFF7A4A2E));
    wood.addColour (0.78, Colour (0xFF4A2716));
    g.setGradientFill (wood);
    g.fillRect (cheek);

    // Grain: slanted hairlines spread irregularly down the cheek, four units in from its sides.
    g.setColour (Palette::black.withAlpha (0.25f));
    for (int j = 0; j < 40; ++j)
    {
        // fmod wraps the evenly stepped offsets back into the cheek. For a cheek 100 high, j = 3
        // gives 111.9, which wraps to 11.9.
        const float y1 = cheek.getY() + std::fmod (37.3f * (float) j, cheek.getHeight());
        // Each line drops 18, 24 or 30 units across the cheek, cycling with j % 3, so neighbouring
        // lines are not parallel.
        g.drawLine (cheek.getX() + 4.0f, y1, cheek.getRight() - 4.0f, y1 + 18.0f + 6.0f * (float) (j % 3), 0.6f);
    }
}

void drawScrew (juce::Graphics& g, juce::Point<float> c)
{
    // A radial gradient from a light point up and left of the centre gives the 12-unit head its
    // dome. The slot is one slanted stroke across it.
    g.setGradientFill (ColourGradient (Colour (0xFFF7E2AE), c.x - 3.0f, c.y - 3.0f, Colour (0xFF5C4318), c.x + 6.0f,
                                       c.y + 6.0f, true));
    g.fillEllipse (c.x - 6.0f, c.y - 6.0f, 12.0f, 12.0f);
    g.setColour (Colour (0xFF3D2C12));
    g.drawLine (c.x - 4.0f, c.y + 2.5f, c.x + 4.0f, c.y - 2.5f, 1.6f);
}

//==============================================================================
float sparkleAlpha (float animationTime) noexcept
{
    // The sine wave is mapped from −1..1 to 0..1 and then to 0.6..1.0, so the sparkle never goes
    // fully dark. At time 0 it gives 0.8, and it repeats every 2π / 2.3 ≈ 2.73 time units.
    return (std::sin (2.3f * animationTime) * 0.5f + 0.5f) * 0.4f + 0.6f;
}

juce::Colour sparkleColour (float animationTime) noexcept
{
    return Palette::white.withAlpha (sparkleAlpha (animationTime));
}

// Order matters: shadow letter, flourishes, gold letter, pale bevel, gold again, jewels, sparkle.
// Each layer is drawn over the ones before it. The flourishes and jewels are skipped when the clip
// misses them.
void drawEmblem (juce::Graphics& g, Rectangle<float> box, float animationTime, const ClipMap& clip)
{
    const float x = box.getX(), y = box.getY(), w = box.getWidth(), h = box.getHeight();
    // One unit in design space is a hundredth of the box's width. Both u and v are scaled by this
    // same k, so the emblem keeps its shape on a box that is not square.
    const float k = w / 100.0f;
    auto at = [&] (float u, float v) { return juce::Point<float> (x + k * u, y + k * v); };

    ColourGradient goldLeaf (Colour (0xFFFFF6D2), x, y, Colour (0xFF7A4F0E), x + 0.35f * w, y + h, false);
    goldLeaf.addColour (0.15, Colour (0xFFF6D88A));
    goldLeaf.addColour (0.32, Colour (0xFFC8952F));
    goldLeaf.addColour (0.47, Colour (0xFFFBE7A6));
    goldLeaf.addColour (0.62, Colour (0xFFB07A1C));
    goldLeaf.addColour (0.88, Colour (0xFFD9A842));

    // The monogram: the V of Vantile.
    const juce::String letter ("V");
    g.setFont (legible (g, serifFont (86.0f * k, juce::Font::bold)));
    g.setColour (Palette::black.withAlpha ((juce::uint8) 140));
    // The letter's dark shadow is drawn 4k down and to the right before anything else, so
    // everything that follows covers it.
    g.drawText (letter, Rectangle<float> (x + 4.0f * k, y + 4.0f * k, w, h), juce::Justification::centred);

    // Four pen strokes around the letter, each a run of cubic segments in hundredths of the box.
    struct Flourish
    {
        juce::Point<float> start;
        std::vector<juce::Point<float>> controlsAndEnds;  // control, control, end; repeated
        float width;
    };
    // Each flourish lists its control and end points three at a time, one cubic per triple, with
    // the coordinates in the same hundredths as at().
    static const Flourish flourishes[] {
        { { 33, 21 }, { { 16, 15 }, { 6, 33 }, { 19, 39 }, { 28, 43 }, { 33, 32 }, { 25, 29 } }, 3.6f },
        { { 33, 81 }, { { 13, 88 }, { 4, 70 }, { 17, 64 }, { 26, 60 }, { 32, 71 }, { 24, 75 } }, 3.6f },
        { { 35, 50 }, { { 24, 46 }, { 15, 54 }, { 20, 60 } }, 2.8f },
        { { 57, 87 }, { { 68, 96 }, { 87, 93 }, { 93, 81 } }, 3.0f },
    };

    g.setGradientFill (goldLeaf);
    for (const auto& f : flourishes)
    {
        juce::Path path;
        path.startNewSubPath (at (f.start.x, f.start.y));
        const auto& p = f.controlsAndEnds;
        // i + 2 < size takes only complete triples; a leftover one or two points would be ignored.
        for (size_t i = 0; i + 2 < p.size(); i += 3)
            path.cubicTo (at (p[i].x, p[i].y), at (p[i + 1].x, p[i + 1].y), at (p[i + 2].x, p[i + 2].y));
        // A curve stays inside the hull of its control points; the pen adds half its width.
        if (! clip.shows (path.getBounds().expanded (f.width * k)))
            continue;
        // The stroke goes on with the gold-leaf gradient set before the loop, so the flourishes
        // share the letter's gold.
        g.strokePath (path, juce::PathStrokeType (f.width * k, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Gold letter, a pale edge up and left, and gold again slightly down and right: the
    // highlight survives only as a thin bevel along the upper-left strokes.
    g.drawText (letter, box, juce::Justification::centred);
    // The pale copy sits 0.8k up and left, and the gold copy drawn after it at 0.4k down and right
    // covers all but a thin edge.
    g.setColour (Palette::white.withAlpha ((juce::uint8) 46));
    g.drawText (letter, Rectangle<float> (x - 0.8f * k, y - 0.8f * k, w, h), juce::Justification::centred);
    g.setGradientFill (goldLeaf);
    g.drawText (letter, Rectangle<float> (x + 0.4f * k, y + 0.4f * k, w, h), juce::Justification::centred);

    struct Jewel { float u, v, radius; };
    for (const auto& jewel : { Jewel { 71.0f, 34.0f, 3.1f }, Jewel { 75.5f, 42.5f, 2.6f }, Jewel { 77.5f, 58.5f, 3.1f },
                               Jewel { 76.0f, 67.5f, 2.6f }, Jewel { 72.0f, 75.0f, 2.2f } })
    {
        const auto c = at (jewel.u, jewel.v);
        const float r = jewel.radius * k;
        // The test box reaches 2k past the jewel's radius, which also covers its darker setting,
        // drawn k wider below.
        if (! clip.shows ({ c.x - r - 2.0f * k, c.y - r - 2.0f * k, 2.0f * (r + 2.0f * k), 2.0f * (r + 2.0f * k) }))
            continue;
        g.setColour (Colour (0xFFB07A1C));
        // The darker setting ring is one k wider than the stone, which is drawn over it with a
        // radial gradient lit from its upper left.
        g.fillEllipse (c.x - r - k, c.y - r - k, 2.0f * (r + k), 2.0f * (r + k));
        g.setGradientFill (ColourGradient (Palette::white, c.x - 0.4f * r, c.y - 0.5f * r, Colour (0xFF5D6F86), c.x + r,
                                           c.y + r, true));
        g.fillEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);
    }

    // The sparkle point is given in the emblem's hundredths and drawn as a cross 6k wide and tall
    // whose alpha follows sparkleAlpha.
    const auto spark = at (Layout::sparkleInEmblem.x, Layout::sparkleInEmblem.y);
    g.setColour (sparkleColour (animationTime));
    g.drawLine (spark.x - 3.0f * k, spark.y, spark.x + 3.0f * k, spark.y, 1.0f);
    g.drawLine (spark.x, spark.y - 3.0f * k, spark.x, spark.y + 3.0f * k, 1.0f);
}

//==============================================================================
void drawNameplate (juce::Graphics& g)
{
    // The header line, the italic serif title and the maker line are each set with their own font;
    // the by and the name use two separate Layout boxes.
    g.setColour (Palette::gold);
    g.setFont (legible (g, sansFont (10.0f, juce::Font::bold)));
    drawTrackedText (g, utf8 ("OREVAN VANTILE  \xc2\xb7  No. 001"), Layout::headerLine, 0.32f, juce::Justification::left);

    g.setColour (Colour (0xFFF4ECDC));
    g.setFont (legible (g, serifFont (40.0f, juce::Font::italic)));
    g.drawText ("Tessarel", Layout::title, juce::Justification::left);

    g.setColour (Palette::muted);
    g.setFont (legible (g, sansFont (11.0f)));
    g.drawText ("by", Layout::makerBy, juce::Justification::left);
    g.setColour (Palette::gold);
    g.setFont (legible (g, sansFont (11.0f, juce::Font::bold)));
    drawTrackedText (g, "Quorrin", Layout::makerName, 0.18f, juce::Justification::left);
}

juce::String plateStatusText (bool engineReady, bool audioRunning)
{
    // Missing audio is tested first, so it overrides the loading text even while the engine is
    // still starting.
    if (! audioRunning)
        return "NO AUDIO OUTPUT";
    return engineReady ? juce::String ("CONCERT GRAND") : utf8 ("LOADING\xe2\x80\xa6");
}

// Layers go from back to front: the dark plate, the glass with its own gradient, the small print
// and status text, and last the faint sheen drawn over the text.
void drawInstrumentPlate (juce::Graphics& g, bool engineReady, bool audioRunning)
{
    const auto& plate = Layout::plate;
    g.setColour (Colour (0xFF0A0908));
    g.fillRoundedRectangle (plate, 10.0f);
    g.setColour (Palette::gold.withAlpha (0.35f));
    g.drawRoundedRectangle (plate, 10.0f, 1.0f);

    const auto& glass = Layout::plateGlass;
    g.setGradientFill (ColourGradient (Colour (0xFF1D1A12), glass.getX(), glass.getY(), Colour (0xFF110F0A), glass.getX(), glass.getBottom(), false));
    g.fillRoundedRectangle (glass, 8.0f);
    g.setColour (Palette::gold.withAlpha (0.55f));
    g.drawRoundedRectangle (glass, 8.0f, 1.0f);

    const auto& smallPrint = Layout::plateSmallPrint;
    g.setColour (Palette::gold.withAlpha (0.65f));
    g.setFont (legible (g, monoFont (9.0f, juce::Font::bold)));
    // A display of what sounds, not a selector: no program number, and it answers no pointer.
    g.drawText (utf8 ("GRAND \xc2\xb7 WARM"), smallPrint, juce::Justification::left);

    g.setColour (Colour (0xFFF6D48F));
    g.setFont (legible (g, monoFont (17.0f, juce::Font::bold)));
    g.drawText (plateStatusText (engineReady, audioRunning), Layout::plateStatus, juce::Justification::left);

    // A slanted reflection across the glass.
    const auto& corners = Layout::plateSheen;
    juce::Path sheen;
    // The sheen is a closed polygon through the Layout corners in order, and it needs at least one
    // corner.
    sheen.startNewSubPath (corners[0]);
    for (size_t i = 1; i < corners.size(); ++i)
        sheen.lineTo (corners[i]);
    sheen.closeSubPath();
    g.setColour (Palette::white.withAlpha (0.05f));
    g.fillPath (sheen);
}

//==============================================================================
void drawLevelDisplay (juce::Graphics& g, const float* history, int historySize, int writeIndex)
{
    const auto& display = Layout::levelDisplay;
    const float left = display.getX(), height = display.getHeight(), bottom = display.getBottom();
    // historySize must be above zero, because it divides the width here and is used for the modulo
    // below.
    const float slot = display.getWidth() / (float) historySize;

    for (int k = 0; k < historySize; ++k)
    {
        // The history is a ring: reading from writeIndex puts the oldest value at k = 0 on the
        // left and the newest at the right end. writeIndex must not be negative for % to stay in
        // range.
        const float v = history[(writeIndex + k) % historySize];
        const float h = height * v;
        // The oldest bars fade out on the left and the newest fade in on the right, so the
        // trace seems to scroll out of and into darkness.
        const float fade = juce::jmin ((float) (historySize - k) / 12.0f, (float) k / 10.0f, 1.0f);

        g.setGradientFill (ColourGradient::vertical (Palette::lightGold.withAlpha (fade), bottom - h, Palette::bronze.withAlpha (fade), bottom));
        // Each bar stands on the bottom edge with its height in proportion to the value, and is
        // 1.2 units narrower than its slot to leave a gap.
        g.fillRect (left + (float) k * slot, bottom - h, slot - 1.2f, h);
    }

    g.setColour (Palette::gold.withAlpha (0.4f));
    // The base line sits one unit below the bars so they never cover it.
    g.drawLine (left, bottom + 1.0f, display.getRight(), bottom + 1.0f, 1.0f);
}

//==============================================================================
void drawKeyCaption (juce::Graphics& g)
{
    g.setColour (Palette::muted);
    g.setFont (legible (g, sansFont (9.5f, juce::Font::bold)));
    g.drawText ("KEY", Layout::keyCaption, juce::Justification::left);
}

void drawDivider (juce::Graphics& g)
{
    g.setColour (Palette::gold.withAlpha (0.16f));
    g.drawLine (Layout::divider, 1.0f);
}

void drawLowerPanel (juce::Graphics& g)
{
    const auto& panel = Layout::lowerPanel;
    g.setGradientFill (ColourGradient::vertical (Colour (0xFF1A1815), panel.getY(), Colour (0xFF100F0D), panel.getBottom()));
    g.fillRoundedRectangle (panel, lowerPanelCornerRadius);
    g.setColour (Palette::hairline);
    g.drawRoundedRectangle (panel, lowerPanelCornerRadius, 1.0f);
    g.setColour (Palette::white.withAlpha (0.05f));
    g.drawLine (Layout::lowerPanelHighlight, 1.0f);
}

void drawAutoplayCaption (juce::Graphics& g)
{
    drawCaption (g, "AUTOPLAY", Layout::autoplayCaption, Palette::gold, 10.0f, 0.3f);
}

void drawVoicingCaption (juce::Graphics& g)
{
    drawCaption (g, "VOICING", Layout::voicingCaption, Palette::muted, 9.5f, 0.3f);
}

void drawColourCaption (juce::Graphics& g)
{
    drawCaption (g, "CHORD COLOUR", Layout::colourCaption, Palette::muted, 9.5f, 0.3f);
}

juce::String tempoText (double bpm, bool followingHost)
{
    // juce::String(bpm, 1) keeps one decimal place: 120 BPM from the host reads "Synced to host ·
    // 120.0 BPM".
    return utf8 (followingHost ? "Synced to host  \xc2\xb7  " : "Own clock  \xc2\xb7  ") + juce::String (bpm, 1) + " BPM";
}

void drawTempoBlock (juce::Graphics& g, double bpm, bool followingHost)
{
    drawCaption (g, "TEMPO", Layout::tempoCaption, Palette::muted, 9.5f, 0.3f);

    g.setColour (Palette::amber);
    g.fillEllipse (Layout::tempoLamp);
    g.setColour (Palette::amber.withAlpha (0.25f));
    // The halo is painted after the lamp at a quarter alpha and 4 units wider, so it also tints
    // the lamp itself.
    g.fillEllipse (Layout::tempoLamp.expanded (4.0f));

    g.setColour (Palette::paleGold);
    g.setFont (legible (g, sansFont (12.5f, juce::Font::bold)));
    g.drawText (tempoText (bpm, followingHost), Layout::tempoLine, juce::Justification::left);
}

void drawHint (juce::Graphics& g, const juce::String& message)
{
    g.setColour (Palette::muted);
    g.setFont (legible (g, sansFont (10.0f)));
    drawSpelledText (g, message, Layout::hint, juce::Justification::left);
}

void drawChordSourceCaption (juce::Graphics& g)
{
    // Set tighter than the other captions: the switch follows closely on its right.
    drawCaption (g, "CHORDS FROM", Layout::chordSourceCaption, Palette::muted, 8.0f, 0.1f);
}

void drawChordReadout (juce::Graphics& g, const juce::String& name, const juce::String& numeral)
{
    // The left hand's chord as the band plays it: its name large in the serif of the strips,
    // its numeral beside it in their bronze; a dash while the hand holds none.
    const auto box = Layout::chordReadout;
    g.setColour (Palette::ink.withAlpha (0.6f));
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (Palette::gold.withAlpha (0.3f));
    g.drawRoundedRectangle (box.reduced (0.5f), 6.0f, 1.0f);
    // An empty name means no chord is held: only the box and a centred dash are drawn, and the
    // numeral is ignored.
    if (name.isEmpty())
    {
        g.setColour (Palette::muted);
        g.setFont (legible (g, sansFont (10.0f)));
        g.drawText (utf8 ("\xe2\x80\x93"), box, juce::Justification::centred);
        return;
    }
    // After a 10-unit inset on each side, the name takes 62% of what remains and the numeral the
    // rest. A box 200 wide leaves 180: 111.6 for the name and 68.4 for the numeral.
    auto text = box.reduced (10.0f, 0.0f);
    g.setColour (Palette::paleGold);
    g.setFont (legible (g, serifFont (17.0f)));
    drawSpelledText (g, name, text.removeFromLeft (text.getWidth() * 0.62f), juce::Justification::left, true);
    g.setColour (Palette::bronze.brighter (0.4f));
    g.setFont (legible (g, serifFont (13.0f, juce::Font::italic)));
    drawSpelledText (g, numeral, text, juce::Justification::right, true);
}

void drawSeparator (juce::Graphics& g)
{
    g.setColour (Palette::hairline);
    g.drawLine (Layout::separator, 1.0f);
}

} // namespace tessarel::Decoration
