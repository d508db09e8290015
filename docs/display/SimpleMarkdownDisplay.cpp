/*
 * Shows one renderer's page in a viewport. A new text and a page the renderer changes itself both
 * end in layOut, which may resize the display, measures the content through resized and then
 * places the element components. The internal component gets the measured height, and painting and
 * link hits both use its full bounds, so they agree on positions.
 */
#include "docs/display/SimpleMarkdownDisplay.h"

#include <cmath>

namespace vantor
{

SimpleMarkdownDisplay::SimpleMarkdownDisplay()
    : renderer ({}), internalComp (*this)
{
    viewport.setViewedComponent (&internalComp, false);
    addAndMakeVisible (viewport);
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    viewport.setScrollBarsShown (true, false, false, false);
    fader.addScrollBarToAnimate (viewport.getVerticalScrollBar());
    viewport.setScrollBarThickness (scrollBarThickness);
    renderer.addListener (this);
}

SimpleMarkdownDisplay::~SimpleMarkdownDisplay()
{
    // The renderer takes its components out of the internal component,
    // which goes after it; the viewport lets go of the internal component
    // first.
    renderer.removeListener (this);
    renderer.setTargetComponent (nullptr);
    viewport.setViewedComponent (nullptr, false);
}

void SimpleMarkdownDisplay::setText (const juce::String& text)
{
    {
        // Parsing calls markdownWasParsed before the target is set below; the flag holds that
        // layout back, and its scope ends before layOut runs.
        const juce::ScopedValueSetter<bool> inSetText (settingText, true);
        renderer.setNewText (text);
    }

    renderer.setTargetComponent (&internalComp);
    layOut();
}

void SimpleMarkdownDisplay::markdownWasParsed (const juce::Result&)
{
    // setText lays out once its target is set.
    if (! settingText)
        layOut();
}

void SimpleMarkdownDisplay::layOut()
{
    if (resizeToFit)
    {
        const auto h = renderer.getHeightForWidth ((float) getWidth(), true);

        // With resizeToFit, a content height of 200.4 gives a display 201 pixels tall. A height
        // that is not finite keeps the old bounds.
        if (std::isfinite (h))
            setBounds (getX(), getY(), getWidth(), (int) juce::jlimit (0.0f, 1.0e7f, h + 1.0f));
    }

    // setBounds calls resized only when the size changes, so a new page of equal size needs this
    // call.
    resized();
    renderer.updateCreatedComponents();
}

void SimpleMarkdownDisplay::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    if (w < 1 || h <= 0)
        return;

    viewport.setBounds (getLocalBounds());

    const auto contentWidth = resizeToFit ? w : w - viewport.getScrollBarThickness();
    totalHeight = renderer.getHeightForWidth ((float) contentWidth, true);

    // Casting a non-finite float to int is undefined, so such a height becomes 0.
    const auto height = std::isfinite (totalHeight) ? (int) juce::jlimit (0.0f, 1.0e7f, totalHeight) : 0;
    // The position is kept because the viewport scrolls by moving this component.
    internalComp.setBounds (internalComp.getX(), internalComp.getY(), contentWidth, height);
    repaint();
}

void SimpleMarkdownDisplay::InternalComp::paint (juce::Graphics& g)
{
    display.renderer.draw (g, getLocalBounds().toFloat(), {});
}

void SimpleMarkdownDisplay::InternalComp::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown())
        display.renderer.handleLinkClick (e, { 0.0f, 0.0f, (float) getWidth(), (float) getHeight() }, juce::File());
}

void SimpleMarkdownDisplay::InternalComp::mouseMove (const juce::MouseEvent& e)
{
    const auto hotspot = display.renderer.getHotspotAt (e.position, getLocalBounds().toFloat());
    setMouseCursor (hotspot.valid ? juce::MouseCursor::PointingHandCursor
                                                                   : juce::MouseCursor::NormalCursor);
}

} // namespace vantor
