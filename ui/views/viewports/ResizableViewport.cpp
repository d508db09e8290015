/*
 * Frames a content component with a scroll area above a bottom strip that holds the resize edge
 * and the maximise toggle. setComponent installs the content and sets the normal size; the toggle
 * then switches between a remembered height and the size that maximise computes. Listening to the
 * content keeps the maximised size in step with it, and resized derives the children's bounds from
 * the frame's size.
 */
#include "ui/views/viewports/ResizableViewport.h"

#include "ui/floating/tiles/FloatingTilePopup.h"
#include "ui/lookandfeel/VantorShapeButton.h"

namespace vantor
{

ResizableViewport::ResizableViewport (int maximumHeight, bool startMaximised)
    : resizer (this, nullptr, juce::ResizableEdgeComponent::bottomEdge),
      maxHeight (juce::jmax (0, maximumHeight))
{
    maximiseButton = std::make_unique<VantorShapeButton> ("maximise", this, *this);
    maximiseButton->setToggleModeWithColourChange();
    maximiseButton->setToggleStateAndUpdateIcon (startMaximised, true);

    addAndMakeVisible (*maximiseButton);
    addAndMakeVisible (viewport);
    addAndMakeVisible (resizer);
    resizer.setLookAndFeel (&laf);
}

ResizableViewport::~ResizableViewport()
{
    // The viewport member deletes the content after this body has run, so the listener goes while
    // both still exist. The weak reference is null if the content went earlier.
    if (auto* c = watchedContent.getComponent())
        c->removeComponentListener (this);

    // laf is declared after resizer and viewport and so is destroyed before them; both have to let
    // go of it here.
    viewport.getVerticalScrollBar().setLookAndFeel (nullptr);
    resizer.setLookAndFeel (nullptr);
    maximiseButton->removeListener (this);
}

juce::Button& ResizableViewport::getMaximiseButton()
{
    return *maximiseButton;
}

bool ResizableViewport::isMaximised() const
{
    return maximiseButton->getToggleState();
}

juce::Path ResizableViewport::createPath (const juce::String& name) const
{
    if (! ids.contains (name))
        ids.add (name);

    // The tips lie at y 0 and y 3, with a shaft half a unit wide between the two heads.
    juce::Path p;
    p.startNewSubPath (0.0f, 0.0f);
    p.lineTo (1.0f, 1.0f);
    p.lineTo (0.25f, 1.0f);
    p.lineTo (0.25f, 2.0f);
    p.lineTo (1.0f, 2.0f);
    p.lineTo (0.0f, 3.0f);
    p.lineTo (-1.0f, 2.0f);
    p.lineTo (-0.25f, 2.0f);
    p.lineTo (-0.25f, 1.0f);
    p.lineTo (-1.0f, 1.0f);
    p.closeSubPath();
    return p;
}

void ResizableViewport::setComponent (std::unique_ptr<juce::Component> content)
{
    if (content == nullptr)
        return;

    // Has to come before setViewedComponent, which deletes the old content.
    if (auto* old = watchedContent.getComponent())
        old->removeComponentListener (this);

    auto* c = content.release();
    setName (c->getName());
    viewport.setViewedComponent (c, true);
    // With a maximum height of 800, content 1000 high gets 600, and the frame below becomes 618
    // high.
    preferredContentHeight = juce::jmin (maxHeight * 3 / 4, c->getHeight());

    watchedContent = c;
    c->addComponentListener (this);

    viewport.getVerticalScrollBar().setLookAndFeel (&laf);
    viewport.setScrollBarThickness (contentScrollBarThickness);

    // The two scroll bar widths are the left margin that resized leaves and the vertical bar
    // inside the viewport, so content 400 wide still has 400 pixels in a frame of 424.
    setSize (c->getWidth() + 2 * contentScrollBarThickness, preferredContentHeight + stripHeight);
    // Stored before a maximised start changes the height, so that switching the toggle off has a
    // height to return to.
    heightBeforeMaximising = getHeight();

    if (isMaximised())
        maximise();
}

void ResizableViewport::maximise()
{
    auto* c = viewport.getViewedComponent();

    if (c == nullptr)
        return;

    auto* top = getTopLevelComponent();
    const auto totalHeight = c->getHeight() + 36;

    // Content of 900 x 1200 with a maximum height of 800 in a parent of 1000 x 900 gives 800 x
    // 700: here the parent's limits are the smallest both ways.
    const auto w = juce::jmin (c->getWidth() + 36, maximumWidth, juce::jmax (0, top->getWidth() - 200));
    const auto h = juce::jmin (totalHeight, maxHeight - 80, juce::jmax (0, top->getHeight() - 200));

    // A maximum height below 80 makes h negative, hence the limit at 0.
    setSize (juce::jmax (0, w), juce::jmax (0, h));
    setName (c->getName());

    juce::Component::SafePointer<ResizableViewport> self (this);

    if (auto* popup = findParentComponentOfClass<FloatingTilePopup>())
    {
        // (Placing a popup whose component is gone closes it, and us.)
        juce::Component::SafePointer<FloatingTilePopup> safePopup (popup);
        popup->updatePosition();

        if (safePopup != nullptr)
        {
            safePopup->repaint();
            safePopup->resized();
        }
    }

    if (self != nullptr)
        resizer.setVisible (false);
}

void ResizableViewport::buttonClicked (juce::Button* b)
{
    if (b != maximiseButton.get())
        return;

    if (isMaximised())
    {
        // Taken before maximise overwrites it, so a height the user dragged comes back later.
        heightBeforeMaximising = getHeight();
        maximise();
    }
    else
    {
        setSize (getWidth(), heightBeforeMaximising);
        resizer.setVisible (true);
    }
}

void ResizableViewport::componentMovedOrResized (juce::Component& c, bool, bool wasResized)
{
    // Scrolling moves the content inside the viewport; without the wasResized test each scroll
    // step would maximise again.
    if (&c == watchedContent.getComponent() && wasResized && isMaximised())
        maximise();
}

void ResizableViewport::resized()
{
    const auto W = getWidth();
    const auto H = getHeight();
    const auto t = viewport.getScrollBarThickness();

    // The jmin limits keep the parts inside a frame smaller than the strip. A frame of 424 x 618
    // with a 12-pixel bar gives s 18, d 12, U 412 and e 18: the button is 16 x 16 at (407, 601),
    // the resizer 384 x 8 at (17, 605) and the viewport 412 x 600 at (12, 0).
    const auto s = juce::jmin (H, stripHeight);
    const auto d = juce::jmin (W, t);
    const auto U = W - d;
    const auto e = juce::jmin (U, s);

    maximiseButton->setBounds (W - e + 1, H - s + 1, e < 3 ? 0 : e - 2, juce::jmax (0, s - 2));
    resizer.setBounds (d + 5, H - s + 5, juce::jmax (0, U - e - 10), juce::jmax (0, s - 10));
    viewport.setBounds (d, 0, U, H - s);
}

} // namespace vantor
