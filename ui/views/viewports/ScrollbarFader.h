#pragma once

// ScrollbarFader: the quiet look of the engine's scroll containers. Scroll
// bars registered with a fader are drawn by its Laf as thin translucent
// pills; any movement of a bar that does not show its whole range makes all
// registered bars opaque, and 500 ms after the last movement they fade back
// in 30 ms steps of -0.05 to an alpha of 0.1 (never to 0). Component alpha
// is stored with 8-bit precision, so each step continues from the rounded
// value; from opaque, 18 steps reach the floor.
//
// The fader holds its bars by weak reference: a destroyed bar is skipped,
// and once the first registered bar is gone (its alpha leads the fade) the
// fade stops. Destroying the fader unregisters it from every live bar and
// hands each bar that has a look-and-feel set back to its parent's.
//
// Laf::drawScrollbar: the background colour over the whole bar, then the
// thumb (white at 0.3, 0.4 while the mouse is over the bar, 0.5 while it is
// down) as a pill inset by 4 pixels on each side when the thumb is wider
// than 10 pixels, else by 2; the thumb start is limited to the bar's length.
//
// Threads: the message thread.

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

class ScrollbarFader : public juce::Timer,
                       public juce::ScrollBar::Listener
{
public:
    class Laf : public juce::LookAndFeel_V4
    {
    public:
        void drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width, int height,
                            bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                            bool isMouseDown) override;

        juce::Colour bg { juce::Colours::transparentBlack };
    };

    ScrollbarFader() = default;
    ~ScrollbarFader() override;

    // Registers the bar (once; a second call changes nothing) and gives it
    // the fading look.
    void addScrollBarToAnimate (juce::ScrollBar& bar);

    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;
    void timerCallback() override;

    Laf& getLookAndFeel() noexcept { return laf; }

    // The registered bars that still exist.
    int getNumLiveScrollBars() const;

    // Whether the fade runs at its fast rate.
    bool isFading() const noexcept { return fading; }

    static constexpr int waitMs = 500;
    static constexpr int fadeIntervalMs = 30;
    static constexpr float fadeStep = 0.05f;
    static constexpr float minimumAlpha = 0.1f;

private:
    Laf laf;
    bool fading = false;
    juce::Array<juce::Component::SafePointer<juce::ScrollBar>> scrollbars;

    JUCE_DECLARE_NON_COPYABLE (ScrollbarFader)
};

} // namespace vantor
