#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tessarel
{

// Pop-up menus in the cabinet's own look: a dark lacquered sheet with a gold rim, pale gold
// entries, the highlighted one on a gold band, the chosen one marked with an amber lamp. The
// entries are set in the panel's sans face at the size the window shows its buttons, so a
// menu opened from a small window stays as readable as the button it came from.
class MenuLook final : public juce::LookAndFeel_V4
{
public:
    MenuLook();

    // The window's pixels per design unit, so the menu's text follows the window's size.
    void setScale (float newScale) noexcept { scale = newScale; }
    float getScale() const noexcept { return scale; }

    juce::Font getPopupMenuFont() override;
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    int getPopupMenuBorderSize() override { return 3; }

    static const juce::Colour sheet;      // the menu's background
    static const juce::Colour highlight;  // the band under the entry the pointer is on

private:
    float scale = 1.0f;
};

} // namespace tessarel
