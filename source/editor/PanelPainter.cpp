#include "editor/PanelPainter.h"

#include "common/Exact.h"
#include "editor/Controls.h"
#include "editor/Decoration.h"
#include "editor/Overdraw.h"
#include "editor/PanelAreas.h"

namespace tessarel
{

bool isStripLit (const PanelState& s, int strip) noexcept
{
    return strip == s.activeStrip || strip == s.pressedStrip || s.heldVariants[(size_t) strip] >= 0;
}

int markedCell (const PanelState& s, int strip) noexcept
{
    if (! s.notesView || ! isStripLit (s, strip))
        return -1;
    const int held = s.heldVariants[(size_t) strip];
    const int variant = held >= 0 ? held : s.pressedVariant;
    return variant >= 2 ? variant - 2 : -1;
}

bool isCardSelected (const PanelState& s, int card) noexcept
{
    return card == s.pattern || (card == Controls::offCard && s.pattern >= Controls::offCard);
}

int playheadOf (const PanelState& s, int card) noexcept
{
    return isCardSelected (s, card) && s.activeStrip >= 0 ? s.currentStep : -1;
}

namespace
{
    const StyleGenre& genreOf (const PanelState& s)
    {
        const auto& genres = getStyleTable().genres;
        return genres[(size_t) juce::jlimit (0, (int) genres.size() - 1, s.style)];
    }

    constexpr std::array<juce::Point<float>, 4> screwCentres { { { 46.0f, 12.0f }, { 1234.0f, 12.0f },
                                                                 { 46.0f, 748.0f }, { 1234.0f, 748.0f } } };
} // namespace

void paintPanel (juce::Graphics& g, const PanelState& s, const ClipMap& clip)
{
    {
        // The lower panel and the ivory strips hide most of the backdrop.
        const juce::Graphics::ScopedSaveState hidden (g);
        Overdraw::excludeInteriorOf (g, Decoration::lowerPanelBounds, Decoration::lowerPanelCornerRadius);
        for (int i = 0; i < numStrips; ++i)
            Overdraw::excludeInteriorOf (g, Controls::chordStripFace (i, isStripLit (s, i)), Controls::stripCornerRadius);
        Decoration::drawBackdrop (g);
    }

    for (const float x : { 0.0f, 1246.0f })
        if (clip.shows (PanelAreas::cheek (x)))
            Decoration::drawCheek (g, x);
    for (const auto centre : screwCentres)
        if (clip.shows (PanelAreas::screw (centre)))
            Decoration::drawScrew (g, centre);

    if (clip.shows (PanelAreas::emblem()))
        Decoration::drawEmblem (g, { 52.0f, 12.0f, 78.0f, 78.0f }, s.animationTime, clip);
    if (clip.shows (PanelAreas::nameplate()))
        Decoration::drawNameplate (g);
    if (clip.shows (PanelAreas::plate()))
        Decoration::drawInstrumentPlate (g, s.engineReady);
    if (clip.shows (PanelAreas::levelDisplay()))
        Decoration::drawLevelDisplay (g, s.levels.data(), levelBarCount, 0);
    if (clip.shows (PanelAreas::keyCaption()))
        Decoration::drawKeyCaption (g);

    if (clip.shows (PanelAreas::pill (Controls::keyBounds)))
        Controls::drawKeySelector (g, Controls::keyBounds, s.key);
    if (clip.shows (PanelAreas::pill (Controls::modeBounds)))
        Controls::drawModeToggle (g, Controls::modeBounds, s.minor);
    if (clip.shows (PanelAreas::pill (Controls::chordsTabBounds.getUnion (Controls::notesTabBounds))))
        Controls::drawViewButtons (g, Controls::chordsTabBounds, Controls::notesTabBounds, s.notesView);

    if (clip.shows (PanelAreas::divider()))
        Decoration::drawDivider (g);

    for (int i = 0; i < numStrips; ++i)
    {
        if (! clip.shows (PanelAreas::chordStrip (i)))
            continue;

        Controls::StripLook look;
        look.numeral = s.numerals[i];
        look.chordName = s.chordNames[i];
        look.lit = isStripLit (s, i);
        look.notesView = s.notesView;
        look.cells = s.toneCells[(size_t) i];
        const int cell = markedCell (s, i);
        look.pressedVariant = cell >= 0 ? cell + 2 : 0;
        Controls::drawChordStrip (g, i, look);
    }

    if (clip.shows (PanelAreas::lowerPanel()))
    {
        // The pattern cards hide a good part of the lower panel. The smaller faces on it are
        // left alone: a busier clip costs more than the pixels it would save.
        const juce::Graphics::ScopedSaveState hidden (g);
        for (int card = 0; card < Controls::numPatternCards; ++card)
            Overdraw::excludeInteriorOf (g, Controls::patternCardFace (card, isCardSelected (s, card)), Controls::cardCornerRadius);
        Decoration::drawLowerPanel (g);
    }
    if (clip.shows (PanelAreas::autoplayCaption()))
        Decoration::drawAutoplayCaption (g);

    const auto& tabs = Controls::getStyleTabRow();
    for (size_t i = 0; i < tabs.size(); ++i)
        if (clip.shows (PanelAreas::pill (tabs[i])))
            Controls::drawStyleTab (g, (int) i, (int) i == s.style);

    const auto& genre = genreOf (s);
    for (int card = 0; card < Controls::numPatternCards; ++card)
        if (clip.shows (PanelAreas::patternCard (card)))
            Controls::drawPatternCard (g, card, genre, isCardSelected (s, card), playheadOf (s, card), clip);

    if (clip.shows (PanelAreas::voicingCaption()))
        Decoration::drawVoicingCaption (g);
    for (int i = 0; i < (int) Controls::voicingBounds.size(); ++i)
        if (clip.shows (PanelAreas::pill (Controls::voicingBounds[(size_t) i])))
            Controls::drawVoicingButton (g, i, i == s.voicing);

    if (clip.shows (PanelAreas::tempoBlock()))
        Decoration::drawTempoBlock (g, s.bpm, s.followingHost);
    if (clip.shows (PanelAreas::hint()))
        Decoration::drawHint (g, s.hint);
    if (clip.shows (PanelAreas::capture()))
        Controls::drawCaptureButton (g, Controls::captureBounds, s.takeReady);
    if (clip.shows (PanelAreas::separator()))
        Decoration::drawSeparator (g);

    for (int knob = 0; knob < Controls::numKnobs; ++knob)
        if (clip.shows (PanelAreas::knob (knob)))
            Controls::drawKnob (g, knob, s.knobValues[(size_t) knob]);
    if (clip.shows (PanelAreas::sustain()))
        Controls::drawSustainToggle (g, Controls::sustainBounds, s.sustain);
}

//==============================================================================
std::vector<PanelAreas::Repaint> changedAreas (const PanelState& a, const PanelState& b)
{
    // The key and the mode relabel every strip and the header; the view redraws every strip
    // and both view buttons. Repainting the lot is simplest and costs one full paint.
    if (a.key != b.key || a.minor != b.minor || a.notesView != b.notesView)
        return { { PanelAreas::whole } };

    std::vector<PanelAreas::Repaint> areas;
    const auto add = [&areas] (juce::Rectangle<float> area) { areas.push_back ({ area, false }); };
    // What changes from tick to tick is kept cheap: its own box, not its rows.
    const auto addBox = [&areas] (juce::Rectangle<float> area) { areas.push_back ({ area, true }); };

    // The sparkle pulses all the time; it is redrawn whenever its colour comes out different.
    if (Decoration::sparkleColour (a.animationTime) != Decoration::sparkleColour (b.animationTime))
        addBox (PanelAreas::sparkle());

    if (a.engineReady != b.engineReady)
        add (PanelAreas::plateStatus());

    // The trace scrolls by a bar each tick, but a steady level (silence) looks the same. The
    // whole display is repainted: its left edge meets only the backdrop, while a box starting
    // among the bars would cut across the base line.
    if (a.levels != b.levels)
        addBox (PanelAreas::levelDisplay());

    for (int i = 0; i < numStrips; ++i)
        if (isStripLit (a, i) != isStripLit (b, i) || markedCell (a, i) != markedCell (b, i))
            add (PanelAreas::chordStrip (i));

    if (a.style != b.style)
    {
        // The tabs of both genres, and every card: names and rhythms are the genre's.
        const auto& tabs = Controls::getStyleTabRow();
        for (const int tab : { a.style, b.style })
            if (juce::isPositiveAndBelow (tab, (int) tabs.size()))
                add (PanelAreas::pill (tabs[(size_t) tab]));
        for (int card = 0; card < Controls::numPatternCards; ++card)
            add (PanelAreas::patternCard (card));
    }
    else
    {
        const auto& genre = genreOf (b);
        for (int card = 0; card < Controls::numPatternCards; ++card)
        {
            if (isCardSelected (a, card) != isCardSelected (b, card))
            {
                add (PanelAreas::patternCard (card));
                continue;
            }

            const int before = playheadOf (a, card), after = playheadOf (b, card);
            if (before == after || card == Controls::offCard)
                continue;
            const int steps = genre.patterns[(size_t) card].steps;
            for (const int step : { before, after })
                if (juce::isPositiveAndBelow (step, steps))
                    addBox (PanelAreas::playheadBar (card, step, steps));
        }
    }

    if (a.voicing != b.voicing)
        for (const int button : { a.voicing, b.voicing })
            if (juce::isPositiveAndBelow (button, (int) Controls::voicingBounds.size()))
                add (PanelAreas::pill (Controls::voicingBounds[(size_t) button]));

    // Compared as written: the line shows the tempo to one decimal place.
    if ((! exactlyEqual (a.bpm, b.bpm) || a.followingHost != b.followingHost)
        && Decoration::tempoText (a.bpm, a.followingHost) != Decoration::tempoText (b.bpm, b.followingHost))
        add (PanelAreas::tempoLine());

    for (int knob = 0; knob < Controls::numKnobs; ++knob)
        if (! exactlyEqual (a.knobValues[(size_t) knob], b.knobValues[(size_t) knob]))
            add (PanelAreas::knobDial (knob));

    if (a.sustain != b.sustain)
        add (PanelAreas::sustain());

    if (a.takeReady != b.takeReady)
        add (PanelAreas::capture());
    if (a.hint != b.hint)
        add (PanelAreas::hint());

    return areas;
}

} // namespace tessarel
