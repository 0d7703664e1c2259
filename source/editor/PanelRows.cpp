#include "editor/PanelRows.h"

#include "common/Exact.h"
#include "editor/Controls.h"
#include "editor/Decoration.h"
#include "editor/Hints.h"
#include "editor/Layout.h"
#include "editor/Overdraw.h"
#include "harmony/StyleTable.h"

namespace tessarel
{
namespace
{
    using Rect = juce::Rectangle<float>;
    using juce::Graphics;

    const StyleGenre& genreOf (const PanelState& s)
    {
        const auto& genres = getStyleTable().genres;
        return genres[(size_t) juce::jlimit (0, (int) genres.size() - 1, s.asInt (Param::style))];
    }

    // Whether a `choose` control shows as the chosen one: its value is the parameter's.
    bool isChosen (const PanelRow& row, const PanelState& s)
    {
        const auto param = row.parameter->param;
        if (row.parameter->kind == ParameterInfo::Kind::toggle)
            return s.isOn (param) == (row.value > 0.5f);
        return s.asInt (param) == (int) row.value;
    }

    // A parameter as a control shows it: on or off, a whole step, or the value itself.
    float shownValue (const ParameterInfo& info, const PanelState& s)
    {
        switch (info.kind)
        {
            case ParameterInfo::Kind::toggle:
                return s.isOn (info.param) ? 1.0f : 0.0f;
            case ParameterInfo::Kind::stepped:
            case ParameterInfo::Kind::growing:
            case ParameterInfo::Kind::integer:
                return (float) s.asInt (info.param);
            case ParameterInfo::Kind::continuous:
                break;
        }
        return s.get (info.param);
    }

    void repaintWhen (bool differs, const PanelRow& row, Repaints& out)
    {
        if (differs)
            out.push_back ({ row.area });
    }

    //==============================================================================
    // Furniture.
    // Leaves out what a face hides, when the paint reaches it at all: under a fractional scale
    // every exclusion turns the clip into an edge table, which the small repaints of every
    // tick (the sparkle, the playhead) would pay for faces nowhere near them.
    void excludeFace (Graphics& g, const ClipMap& clip, Rect face, float cornerRadius)
    {
        if (clip.shows (face))
            Overdraw::excludeInteriorOf (g, face, cornerRadius);
    }

    void paintBackdrop (Graphics& g, const PanelRow&, const PanelState& s, const ClipMap& clip)
    {
        // The lower panel and the ivory strips hide most of the backdrop.
        const Graphics::ScopedSaveState hidden (g);
        excludeFace (g, clip, Layout::lowerPanel, Decoration::lowerPanelCornerRadius);
        for (int i = 0; i < numStrips; ++i)
            excludeFace (g, clip, Layout::stripFace (i, isStripLit (s, i)), Controls::stripCornerRadius);
        Decoration::drawBackdrop (g);
    }

    void paintCheek (Graphics& g, const PanelRow& row, const PanelState&, const ClipMap&)
    {
        Decoration::drawCheek (g, Layout::cheeks[(size_t) row.index]);
    }

    void paintScrew (Graphics& g, const PanelRow& row, const PanelState&, const ClipMap&)
    {
        Decoration::drawScrew (g, Layout::screws[(size_t) row.index]);
    }

    void paintEmblem (Graphics& g, const PanelRow&, const PanelState& s, const ClipMap& clip)
    {
        Decoration::drawEmblem (g, Layout::emblem, s.animationTime, clip);
    }

    // The sparkle pulses all the time; it is redrawn whenever its colour comes out different.
    void sparkleChanges (const PanelRow&, const PanelState& a, const PanelState& b, Repaints& out)
    {
        if (Decoration::sparkleColour (a.animationTime) != Decoration::sparkleColour (b.animationTime))
            out.push_back ({ Layout::sparkleArea(), true });
    }

    void paintNameplate (Graphics& g, const PanelRow&, const PanelState&, const ClipMap&) { Decoration::drawNameplate (g); }

    void paintPlate (Graphics& g, const PanelRow&, const PanelState& s, const ClipMap&)
    {
        Decoration::drawInstrumentPlate (g, s.engineReady, s.audioRunning);
    }

    void plateChanges (const PanelRow&, const PanelState& a, const PanelState& b, Repaints& out)
    {
        if (a.engineReady != b.engineReady || a.audioRunning != b.audioRunning)
            out.push_back ({ Layout::plateStatusArea });
    }

    void paintLevelDisplay (Graphics& g, const PanelRow&, const PanelState& s, const ClipMap&)
    {
        Decoration::drawLevelDisplay (g, s.levels.data(), levelBarCount, 0);
    }

    // The trace scrolls by a bar each tick, but a steady level (silence) looks the same. The
    // whole display is repainted: its left edge meets only the backdrop, while a box starting
    // among the bars would cut across the base line.
    void levelChanges (const PanelRow& row, const PanelState& a, const PanelState& b, Repaints& out)
    {
        if (a.levels != b.levels)
            out.push_back ({ row.area, true });
    }

    void paintKeyCaption (Graphics& g, const PanelRow&, const PanelState&, const ClipMap&) { Decoration::drawKeyCaption (g); }
    void paintDivider (Graphics& g, const PanelRow&, const PanelState&, const ClipMap&) { Decoration::drawDivider (g); }

    void paintLowerPanel (Graphics& g, const PanelRow&, const PanelState& s, const ClipMap& clip)
    {
        // The pattern cards hide a good part of the lower panel. The smaller faces on it are
        // left alone: a busier clip costs more than the pixels it would save.
        const Graphics::ScopedSaveState hidden (g);
        for (int card = 0; card <= noPattern; ++card)
            excludeFace (g, clip, Layout::patternCardFace (card, isCardSelected (s, card)), Controls::cardCornerRadius);
        Decoration::drawLowerPanel (g);
    }

    void paintAutoplayCaption (Graphics& g, const PanelRow&, const PanelState&, const ClipMap&) { Decoration::drawAutoplayCaption (g); }
    void paintColourCaption (Graphics& g, const PanelRow&, const PanelState&, const ClipMap&) { Decoration::drawColourCaption (g); }
    void paintVoicingCaption (Graphics& g, const PanelRow&, const PanelState&, const ClipMap&) { Decoration::drawVoicingCaption (g); }

    // A playing host's tempo, else the own clock's setting (shown at once, also while no
    // audio runs the clock).
    double shownTempo (const PanelState& s) { return s.followingHost ? s.bpm : (double) s.get (Param::tempo); }

    void paintTempo (Graphics& g, const PanelRow&, const PanelState& s, const ClipMap&)
    {
        Decoration::drawTempoBlock (g, shownTempo (s), s.followingHost);
    }

    // Compared as written: the line shows the tempo to one decimal place.
    void tempoChanges (const PanelRow&, const PanelState& a, const PanelState& b, Repaints& out)
    {
        if ((! exactlyEqual (shownTempo (a), shownTempo (b)) || a.followingHost != b.followingHost)
            && Decoration::tempoText (shownTempo (a), a.followingHost) != Decoration::tempoText (shownTempo (b), b.followingHost))
            out.push_back ({ Layout::tempoLineArea });
    }

    void paintHint (Graphics& g, const PanelRow&, const PanelState& s, const ClipMap&) { Decoration::drawHint (g, hintText (s)); }
    void hintChanges (const PanelRow& row, const PanelState& a, const PanelState& b, Repaints& out)
    {
        repaintWhen (hintText (a) != hintText (b), row, out);
    }

    void paintChordSourceCaption (Graphics& g, const PanelRow&, const PanelState&, const ClipMap&) { Decoration::drawChordSourceCaption (g); }

    void paintChordReadout (Graphics& g, const PanelRow&, const PanelState& s, const ClipMap&)
    {
        Decoration::drawChordReadout (g, s.fingeredName, s.fingeredNumeral);
    }
    void readoutChanges (const PanelRow& row, const PanelState& a, const PanelState& b, Repaints& out)
    {
        repaintWhen (a.fingeredName != b.fingeredName || a.fingeredNumeral != b.fingeredNumeral, row, out);
    }

    void paintSeparator (Graphics& g, const PanelRow&, const PanelState&, const ClipMap&) { Decoration::drawSeparator (g); }

    //==============================================================================
    // Controls.
    void paintKeySelector (Graphics& g, const PanelRow& row, const PanelState& s, const ClipMap&)
    {
        Controls::drawPillButton (g, row.bounds, false, Controls::keySelectorText (s.asInt (row.parameter->param)), 13.0f);
    }

    void paintModeToggle (Graphics& g, const PanelRow& row, const PanelState& s, const ClipMap&)
    {
        const bool minor = s.isOn (row.parameter->param);
        Controls::drawPillButton (g, row.bounds, minor, minor ? "minor" : "major", 11.5f);
    }

    void valueChanges (const PanelRow& row, const PanelState& a, const PanelState& b, Repaints& out)
    {
        repaintWhen (! exactlyEqual (shownValue (*row.parameter, a), shownValue (*row.parameter, b)), row, out);
    }

    // A genre tab or a voicing button.
    void paintChoice (Graphics& g, const PanelRow& row, const PanelState& s, const ClipMap&)
    {
        Controls::drawPillButton (g, row.bounds, isChosen (row, s), row.text, 11.5f);
    }

    // "CHORDS" or "NOTES", set a little smaller.
    void paintViewTab (Graphics& g, const PanelRow& row, const PanelState& s, const ClipMap&)
    {
        Controls::drawPillButton (g, row.bounds, isChosen (row, s), row.text, 11.0f);
    }

    // A colour button: a small pill, set like the view buttons.
    void paintColourButton (Graphics& g, const PanelRow& row, const PanelState& s, const ClipMap&)
    {
        Controls::drawPillButton (g, row.bounds, isChosen (row, s), row.text, 11.0f);
    }

    void choiceChanges (const PanelRow& row, const PanelState& a, const PanelState& b, Repaints& out)
    {
        repaintWhen (isChosen (row, a) != isChosen (row, b), row, out);
    }

    void paintStrip (Graphics& g, const PanelRow& row, const PanelState& s, const ClipMap&)
    {
        const int i = row.index;
        Controls::drawChordStrip (g, i, s.labels[(size_t) i], isStripLit (s, i), s.isOn (Param::notes), markedCell (s, i));
    }

    void stripChanges (const PanelRow& row, const PanelState& a, const PanelState& b, Repaints& out)
    {
        const int i = row.index;
        const auto &before = a.labels[(size_t) i], &after = b.labels[(size_t) i];
        const bool relabelled = before.chordName != after.chordName || before.numeral != after.numeral || before.cells != after.cells;
        repaintWhen (relabelled || isStripLit (a, i) != isStripLit (b, i) || markedCell (a, i) != markedCell (b, i), row, out);
    }

    void paintCard (Graphics& g, const PanelRow& row, const PanelState& s, const ClipMap& clip)
    {
        Controls::drawPatternCard (g, row.index, genreOf (s), isCardSelected (s, row.index), playheadOf (s, row.index), clip);
    }

    void cardChanges (const PanelRow& row, const PanelState& a, const PanelState& b, Repaints& out)
    {
        const int card = row.index;

        // Another genre renames every card and redraws every rhythm.
        if (a.asInt (Param::style) != b.asInt (Param::style) || isCardSelected (a, card) != isCardSelected (b, card))
        {
            out.push_back ({ row.area });
            return;
        }

        // What changes from tick to tick is kept cheap: the playhead's two bars, each its own box.
        const int before = playheadOf (a, card), after = playheadOf (b, card);
        if (before == after || card == noPattern)
            return;
        const int steps = genreOf (b).patterns[(size_t) card].steps;
        for (const int step : { before, after })
            if (juce::isPositiveAndBelow (step, steps))
                out.push_back ({ Layout::playheadBarArea (card, step, steps), true });
    }

    void paintCapture (Graphics& g, const PanelRow&, const PanelState& s, const ClipMap&)
    {
        Controls::drawCaptureButton (g, s.takeReady);
    }

    void captureChanges (const PanelRow& row, const PanelState& a, const PanelState& b, Repaints& out)
    {
        repaintWhen (a.takeReady != b.takeReady, row, out);
    }

    // A knob's caption, or its value with its unit while a pointer is over it or turns it.
    juce::String knobCaption (const PanelRow& row, const PanelState& s)
    {
        return s.valueShownOnKnob == row.index ? row.parameter->valueText (s.get (row.parameter->param)) : row.text;
    }

    void paintKnob (Graphics& g, const PanelRow& row, const PanelState& s, const ClipMap&)
    {
        Controls::drawKnob (g, row.index, s.get (row.parameter->param), knobCaption (row, s));
    }

    // The dial moves with the value; the caption changes when it shows the value.
    void knobChanges (const PanelRow& row, const PanelState& a, const PanelState& b, Repaints& out)
    {
        if (knobCaption (row, a) != knobCaption (row, b))
            out.push_back ({ row.area });
        else if (! exactlyEqual (shownValue (*row.parameter, a), shownValue (*row.parameter, b)))
            out.push_back ({ Layout::knobDialArea (row.index) });
    }

    void paintSustain (Graphics& g, const PanelRow& row, const PanelState& s, const ClipMap&)
    {
        Controls::drawSustainToggle (g, s.isOn (row.parameter->param));
    }

    void paintHold (Graphics& g, const PanelRow& row, const PanelState& s, const ClipMap&)
    {
        Controls::drawHoldToggle (g, s.isOn (row.parameter->param));
    }

    void paintSectionButton (Graphics& g, const PanelRow& row, const PanelState& s, const ClipMap&)
    {
        Controls::drawSectionButton (g, row.bounds, (Section) row.index, s.playingSection == row.index,
                                     s.queuedSection == row.index);
    }

    void sectionChanges (const PanelRow& row, const PanelState& a, const PanelState& b, Repaints& out)
    {
        const int i = row.index;
        repaintWhen ((a.playingSection == i) != (b.playingSection == i) || (a.queuedSection == i) != (b.queuedSection == i),
                     row, out);
    }

    //==============================================================================
    PanelRow furniture (const char* name, Rect area, PanelRow::Draw draw, PanelRow::Changes changes = nullptr, int index = 0)
    {
        PanelRow row;
        row.name = name;
        row.index = index;
        row.area = area;
        row.draw = draw;
        row.changes = changes;
        return row;
    }

    // A control's row, column by column: what it is called and which of its kind it is, the
    // parameter it shows, what a press does (and the value a choice writes), where it answers
    // the mouse, what its drawing may touch, how it is drawn, when it looks different, and
    // its fixed caption.
    PanelRow control (const char* name, int index, const ParameterInfo* parameter, Press press, float value, Rect bounds,
                      Rect area, PanelRow::Draw draw, PanelRow::Changes changes, const juce::String& text = {})
    {
        PanelRow row;
        row.name = name;
        row.index = index;
        row.parameter = parameter;
        row.press = press;
        row.value = value;
        row.bounds = bounds;
        row.area = area;
        row.text = text;
        row.draw = draw;
        row.changes = changes;
        return row;
    }

    const ParameterInfo* parameter (Param p) { return &parameterInfo (p); }

    // The panel, back to front. The order never decides which control a click reaches: no
    // two controls' bounds overlap (editor_layout_test checks).
    std::vector<PanelRow> makeRows()
    {
        using namespace Layout;
        std::vector<PanelRow> rows;
        rows.push_back (furniture ("backdrop", window, paintBackdrop));
        for (int i = 0; i < (int) cheeks.size(); ++i)
            rows.push_back (furniture ("cheek", cheekArea (cheeks[(size_t) i]), paintCheek, nullptr, i));
        for (int i = 0; i < (int) screws.size(); ++i)
            rows.push_back (furniture ("screw", screwArea (screws[(size_t) i]), paintScrew, nullptr, i));
        rows.push_back (furniture ("emblem", emblemArea, paintEmblem, sparkleChanges));
        rows.back().moves = true;
        rows.push_back (furniture ("nameplate", nameplateArea, paintNameplate));
        rows.push_back (furniture ("plate", plateArea, paintPlate, plateChanges));
        rows.push_back (furniture ("level display", levelDisplayArea, paintLevelDisplay, levelChanges));
        rows.back().moves = true;
        rows.push_back (furniture ("key caption", keyCaptionArea, paintKeyCaption));

        rows.push_back (control ("key selector", 0, parameter (Param::key), Press::keyMenu, 0.0f, keySelector, pillArea (keySelector),
                                 paintKeySelector, valueChanges));
        rows.push_back (control ("mode toggle", 0, parameter (Param::minor), Press::toggle, 0.0f, modeToggle, pillArea (modeToggle),
                                 paintModeToggle, valueChanges));
        rows.push_back (control ("chords tab", 0, parameter (Param::notes), Press::choose, 0.0f, chordsTab, pillArea (chordsTab),
                                 paintViewTab, choiceChanges, "CHORDS"));
        rows.push_back (control ("notes tab", 0, parameter (Param::notes), Press::choose, 1.0f, notesTab, pillArea (notesTab),
                                 paintViewTab, choiceChanges, "NOTES"));
        rows.push_back (furniture ("divider", dividerArea, paintDivider));

        for (int i = 0; i < numStrips; ++i)
            rows.push_back (control ("strip", i, nullptr, Press::holdStrip, 0.0f, strip (i), stripArea (i), paintStrip, stripChanges));

        rows.push_back (furniture ("lower panel", lowerPanelArea, paintLowerPanel));
        rows.push_back (furniture ("autoplay caption", autoplayCaptionArea, paintAutoplayCaption));

        const auto& genres = getStyleTable().genres;
        for (int i = 0; i < (int) genres.size(); ++i)
            rows.push_back (control ("style tab", i, parameter (Param::style), Press::choose, (float) i, styleTab (i), pillArea (styleTab (i)),
                                     paintChoice, choiceChanges, juce::String::fromUTF8 (genres[(size_t) i].name)));

        for (int card = 0; card <= noPattern; ++card)
            rows.push_back (control ("pattern card", card, parameter (Param::pattern), Press::choose, (float) (card == noPattern ? patternOff : card), patternCard (card),
                                     patternCardArea (card), paintCard, cardChanges));

        rows.push_back (furniture ("voicing caption", voicingCaptionArea, paintVoicingCaption));
        const auto& voicings = parameterInfo (Param::voicing).labels;
        for (int i = 0; i < voicings.size(); ++i)
            rows.push_back (control ("voicing button", i, parameter (Param::voicing), Press::choose, (float) i, voicingButton (i),
                                     pillArea (voicingButton (i)), paintChoice, choiceChanges, voicings[i]));

        rows.push_back (control ("tempo", 0, parameter (Param::tempo), Press::tempo, 0.0f, tempoLine, tempoBlockArea, paintTempo, tempoChanges));
        rows.push_back (control ("hint", 0, nullptr, Press::keys, 0.0f, hint, hintArea, paintHint, hintChanges));

        rows.push_back (furniture ("chord source caption", chordSourceCaptionArea, paintChordSourceCaption));
        const auto& sources = parameterInfo (Param::chordInput).labels;
        for (int i = 0; i < sources.size(); ++i)
            rows.push_back (control ("chord source button", i, parameter (Param::chordInput), Press::choose, (float) i,
                                     chordSourceButton (i), pillArea (chordSourceButton (i)), paintColourButton, choiceChanges,
                                     sources[i]));
        rows.push_back (furniture ("chord readout", chordReadoutArea, paintChordReadout, readoutChanges));
        rows.push_back (control ("capture button", 0, nullptr, Press::capture, 0.0f, captureButton, captureArea, paintCapture, captureChanges));
        rows.push_back (furniture ("separator", separatorArea, paintSeparator));

        // The knobs, left to right: each is captioned with its parameter's name and restores the
        // parameter's default on a double-click, so a new continuous parameter brings its own knob.
        const auto& knobs = knobParameters();
        for (int i = 0; i < (int) knobs.size(); ++i)
        {
            const auto p = knobs[(size_t) i];
            rows.push_back (control ("knob", i, parameter (p), Press::turnKnob, 0.0f, knob (i), knobArea (i), paintKnob, knobChanges,
                                     juce::String (parameterInfo (p).name).toUpperCase()));
        }

        rows.push_back (furniture ("colour caption", colourCaptionArea, paintColourCaption));
        const auto& colours = parameterInfo (Param::colour).labels;
        jassert (colours.size() == numChordColours);
        for (int i = 0; i < colours.size(); ++i)
            rows.push_back (control ("colour button", i, parameter (Param::colour), Press::choose, (float) i, colourButton (i),
                                     pillArea (colourButton (i)), paintColourButton, choiceChanges, colours[i]));

        rows.push_back (control ("sustain toggle", 0, parameter (Param::sustain), Press::toggle, 0.0f, sustainToggle, sustainArea,
                                 paintSustain, valueChanges));
        rows.push_back (control ("hold toggle", 0, parameter (Param::hold), Press::toggle, 0.0f, holdToggle(),
                                 toggleArea (holdToggle()), paintHold, valueChanges));

        // Intro, fill and ending: they ask the band, they write no parameter.
        for (int i = 0; i < sectionButtonCount; ++i)
            rows.push_back (control ("section button", i, nullptr, Press::section, (float) i, sectionButton (i),
                                     pillArea (sectionButton (i)), paintSectionButton, sectionChanges,
                                     sectionName ((Section) i)));
        return rows;
    }
} // namespace

const std::vector<PanelRow>& panelRows()
{
    static const auto rows = makeRows();
    return rows;
}

const PanelRow* controlAt (juce::Point<float> p)
{
    for (const auto& row : panelRows())
        if (row.isControl() && Controls::containsPoint (row.bounds, p))
            return &row;
    return nullptr;
}

const PanelRow* findPanelRow (const juce::String& name, int index)
{
    for (const auto& row : panelRows())
        if (name == row.name && row.index == index)
            return &row;
    return nullptr;
}

} // namespace tessarel
