/*
 * Gives pop-up menus the panel's colours, face and lamp: the constructor sets the menu's colour
 * ids, and the overrides draw the background, measure each entry and draw it. The text size
 * follows the scale the window sets through setScale, and getIdealPopupMenuItemSize and
 * drawPopupMenuItem both take their font from getPopupMenuFont, so the entries are sized for the
 * text they are drawn with.
 */
#include "editor/MenuLook.h"

#include "editor/Fonts.h"
#include "editor/Palette.h"

namespace tessarel
{

const juce::Colour MenuLook::sheet { 0xFF14120F };
const juce::Colour MenuLook::highlight { 0xFF3A3020 };

MenuLook::MenuLook()
{
    setColour (juce::PopupMenu::backgroundColourId, sheet);
    setColour (juce::PopupMenu::textColourId, Palette::paleGold);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, highlight);
    setColour (juce::PopupMenu::highlightedTextColourId, Palette::lightGold);
}

// At a scale of 0.8 the size would be 12, so the floor gives 13; at 1.5 it is 22.5.
juce::Font MenuLook::getPopupMenuFont()
{
    // The key selector's own size, in pixels, but never below what reads comfortably.
    return sansFont (juce::jmax (13.0f, 15.0f * scale), juce::Font::bold);
}

void MenuLook::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto bounds = juce::Rectangle<int> (width, height).toFloat();
    g.fillAll (sheet);
    g.setColour (Palette::gold.withAlpha (0.55f));
    g.drawRect (bounds, 1.0f);
}

void MenuLook::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                          int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 8;
        return;
    }
    const auto font = getPopupMenuFont();
    // Each entry is at least 1.7 font heights tall, and its width is the text plus one height on
    // each side; the left one is the lamp's square margin that drawPopupMenuItem trims off. With a
    // 15-unit font height and a standard height of 17, the height is 26 (25.5 rounded) and the
    // width is the text plus 52.
    idealHeight = juce::jmax (standardMenuItemHeight, juce::roundToInt (font.getHeight() * 1.7f));
    idealWidth = juce::roundToInt (stringWidth (font, text)) + idealHeight * 2;
}

void MenuLook::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                  bool isHighlighted, bool isTicked, bool, const juce::String& text, const juce::String&,
                                  const juce::Drawable*, const juce::Colour*)
{
    if (isSeparator)
    {
        g.setColour (Palette::hairline);
        // A one-pixel line centred in the separator's height, with 6 pixels clear at each end.
        g.fillRect (area.reduced (6, 0).withSizeKeepingCentre (area.getWidth() - 12, 1));
        return;
    }

    const auto r = area.toFloat();
    if (isHighlighted && isActive)
    {
        g.setColour (highlight);
        g.fillRect (r.reduced (2.0f, 1.0f));
        g.setColour (Palette::gold.withAlpha (0.6f));
        g.drawRect (r.reduced (2.0f, 1.0f), 1.0f);
    }

    // The chosen entry's lamp sits in the left margin, as on the panel's toggles.
    const float lampSize = juce::jmax (6.0f, r.getHeight() * 0.28f);
    // The lamp is centred in a square margin one entry-height wide, which is exactly the part
    // trimmed from the text's left. For a 22-pixel entry it is about 6.2 across, centred 11 in
    // from the left.
    const auto lamp = juce::Rectangle<float> (lampSize, lampSize).withCentre ({ r.getX() + r.getHeight() * 0.5f, r.getCentreY() });
    if (isTicked)
    {
        g.setColour (Palette::amber.withAlpha (0.3f));
        // The halo grows by half the lamp's size on every side, so it is twice as wide as the
        // bulb.
        g.fillEllipse (lamp.expanded (lampSize * 0.5f));
        g.setColour (Palette::amber);
        g.fillEllipse (lamp);
    }

    // An inactive entry is muted even when highlighted; the highlight band above is drawn only for
    // active ones.
    g.setColour (! isActive ? Palette::muted : isHighlighted ? Palette::lightGold : Palette::paleGold);
    g.setFont (getPopupMenuFont());
    drawSpelledText (g, text, r.withTrimmedLeft (r.getHeight()).withTrimmedRight (6.0f), juce::Justification::centredLeft, true);
}

} // namespace tessarel
