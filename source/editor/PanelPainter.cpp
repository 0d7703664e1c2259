#include "editor/PanelPainter.h"

#include "editor/Controls.h"
#include "editor/Decoration.h"
#include "editor/Overdraw.h"

namespace tessarel
{

void paintPanel (juce::Graphics& g, const PanelState& s)
{
    const auto isLit = [&s] (int strip) { return strip == s.activeStrip || strip == s.pressedStrip; };
    const auto isSelectedCard = [&s] (int card) {
        return card == s.pattern || (card == Controls::offCard && s.pattern >= Controls::offCard);
    };

    {
        // The lower panel and the ivory strips hide most of the backdrop.
        const juce::Graphics::ScopedSaveState hidden (g);
        Overdraw::excludeInteriorOf (g, Decoration::lowerPanelBounds, Decoration::lowerPanelCornerRadius);
        for (int i = 0; i < numStrips; ++i)
            Overdraw::excludeInteriorOf (g, Controls::chordStripFace (i, isLit (i)), Controls::stripCornerRadius);
        Decoration::drawBackdrop (g);
    }

    Decoration::drawCheeks (g);
    Decoration::drawScrews (g);
    Decoration::drawEmblem (g, { 52.0f, 12.0f, 78.0f, 78.0f }, s.animationTime);
    Decoration::drawNameplate (g);
    Decoration::drawInstrumentPlate (g, s.engineReady);
    if (s.levelHistory != nullptr)
        Decoration::drawLevelDisplay (g, s.levelHistory, s.levelHistorySize, s.levelWriteIndex);
    Decoration::drawKeyCaption (g);

    Controls::drawKeySelector (g, Controls::keyBounds, s.key);
    Controls::drawModeToggle (g, Controls::modeBounds, s.minor);
    Controls::drawViewButtons (g, Controls::chordsTabBounds, Controls::notesTabBounds, s.notesView);

    Decoration::drawDivider (g);

    for (int i = 0; i < numStrips; ++i)
    {
        Controls::StripLook look;
        look.numeral = s.numerals[i];
        look.chordName = s.chordNames[i];
        // The mouse and a MIDI key may each hold a strip, so two can be lit at once.
        look.lit = isLit (i);
        look.notesView = s.notesView;
        look.cells = s.toneCells[(size_t) i];
        look.pressedVariant = s.pressedVariant;
        Controls::drawChordStrip (g, i, look);
    }

    {
        // The pattern cards hide a good part of the lower panel. The smaller faces on it are
        // left alone: a busier clip costs more than the pixels it would save.
        const juce::Graphics::ScopedSaveState hidden (g);
        for (int card = 0; card < Controls::numPatternCards; ++card)
            Overdraw::excludeInteriorOf (g, Controls::patternCardFace (card, isSelectedCard (card)), Controls::cardCornerRadius);
        Decoration::drawLowerPanel (g);
    }
    Decoration::drawAutoplayCaption (g);

    Controls::drawStyleTabs (g, s.style);
    const auto& genres = getStyleTable().genres;
    const auto& genre = genres[(size_t) juce::jlimit (0, (int) genres.size() - 1, s.style)];
    for (int card = 0; card < Controls::numPatternCards; ++card)
    {
        const bool selected = isSelectedCard (card);
        // The playhead only runs while a strip sounds.
        const int playhead = s.activeStrip >= 0 ? s.currentStep : -1;
        Controls::drawPatternCard (g, card, genre, selected, playhead);
    }

    Decoration::drawVoicingCaption (g);
    Controls::drawVoicingButtons (g, s.voicing);

    Decoration::drawTempoBlock (g, s.bpm, s.followingHost);
    Decoration::drawHint (g);
    Decoration::drawSeparator (g);

    for (int knob = 0; knob < Controls::numKnobs; ++knob)
        Controls::drawKnob (g, knob, s.knobValues[(size_t) knob]);
    Controls::drawSustainToggle (g, Controls::sustainBounds, s.sustain);
}

} // namespace tessarel
