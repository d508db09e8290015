/*
 * Paints scroll bars as pills and fades a group of them together once scrolling ends. One timer
 * serves two phases, told apart by the fading flag: the first tick after a movement ends the wait
 * and switches to the fast interval, and later ticks lower the alpha until the floor stops the
 * timer. A movement during the fade makes the bars opaque and starts the wait again.
 */
#include "ui/views/viewports/ScrollbarFader.h"

namespace vantor
{

void ScrollbarFader::Laf::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                         bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                         bool isMouseOver, bool isMouseDown)
{
    g.setColour (bg);
    g.fillRect (x, y, width, height);

    // The press is tested first, as the mouse is usually also over a bar it holds down.
    const auto alpha = isMouseDown ? 0.5f : (isMouseOver ? 0.4f : 0.3f);
    g.setColour (juce::Colours::white.withAlpha (alpha));

    juce::Rectangle<int> thumb;

    if (isScrollbarVertical)
        thumb = { x, y + juce::jmin (thumbStartPosition, height), width, juce::jmax (0, thumbSize) };
    else
        thumb = { x + juce::jmin (thumbStartPosition, width), y, juce::jmax (0, thumbSize), height };

    // A vertical thumb of 12 x 60 gives a pill of 4 x 52 with a corner radius of 2.
    const auto padding = thumb.getWidth() > 10 ? 4 : 2;
    const juce::Rectangle<float> pill ((float) (thumb.getX() + padding), (float) (thumb.getY() + padding),
                                       (float) juce::jmax (0, thumb.getWidth() - 2 * padding),
                                       (float) juce::jmax (0, thumb.getHeight() - 2 * padding));

    if (pill.isEmpty())
        return;

    g.fillRoundedRectangle (pill, juce::jmin (pill.getWidth(), pill.getHeight()) * 0.5f);
}

ScrollbarFader::~ScrollbarFader()
{
    for (auto& bar : scrollbars)
    {
        if (bar == nullptr)
            continue;

        // The bars can outlive the fader, so neither its listener pointer nor its laf may stay
        // behind in them.
        bar->removeListener (this);
        bar->setLookAndFeel (nullptr); // changes nothing when none is set
    }

    scrollbars.clear();
    stopTimer();
}

void ScrollbarFader::addScrollBarToAnimate (juce::ScrollBar& bar)
{
    // JUCE's listener list ignores a listener it already holds, so just the array below needs a
    // test for duplicates.
    bar.addListener (this);

    if (&bar.getLookAndFeel() != &laf)
        bar.setLookAndFeel (&laf);

    for (const auto& existing : scrollbars)
        if (existing == &bar)
            return;

    scrollbars.add (&bar);
}

void ScrollbarFader::scrollBarMoved (juce::ScrollBar* bar, double)
{
    // A bar that shows its whole range has nothing to scroll, so it does not wake the others.
    if (bar == nullptr || bar->getCurrentRange() == bar->getRangeLimit())
        return;

    bar->setAlpha (1.0f);

    for (auto& b : scrollbars)
        if (b != nullptr)
            b->setAlpha (1.0f);

    fading = false;
    // Starting a running timer resets its countdown, so steady scrolling keeps putting the fade
    // off.
    startTimer (waitMs);
}

void ScrollbarFader::timerCallback()
{
    // The tick that ends the wait also takes the first fade step, from 1.0 to 0.95.
    if (! fading)
    {
        fading = true;
        startTimer (fadeIntervalMs);
    }

    auto* first = scrollbars.isEmpty() ? nullptr : scrollbars.getReference (0).getComponent();

    if (first == nullptr)
    {
        // The bar whose alpha leads the fade is gone: nothing more fades.
        fading = false;
        stopTimer();
        return;
    }

    const auto alpha = juce::jmax (minimumAlpha, first->getAlpha() - fadeStep);

    for (auto& b : scrollbars)
        if (b != nullptr)
            b->setAlpha (alpha);

    // alpha is the result of jmax, not the rounded value a bar stores, so it meets the floor
    // exactly.
    if (alpha <= minimumAlpha)
    {
        fading = false;
        stopTimer();
    }
}

int ScrollbarFader::getNumLiveScrollBars() const
{
    auto n = 0;

    for (const auto& b : scrollbars)
        if (b != nullptr)
            ++n;

    return n;
}

} // namespace vantor
