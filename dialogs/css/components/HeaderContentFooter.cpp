/*
 * Builds the two styled containers and keeps their layout in step with the installed sheets. The
 * root's constructor stacks three items in a body and gives that body an empty collection, so a
 * tree stands before the first applyCollection. Installing sheets goes from applyCollection
 * through the body's setCSS, which hands them down, also to the scrolling container when it is the
 * content. Variables and first-sheet pointers are kept beside the collection so that a later
 * install can be compared and completed.
 */
#include "dialogs/css/components/HeaderContentFooter.h"

namespace vantor::simple_css
{

FlexboxViewport::FlexboxViewport (const Selector& s)
    : viewport (juce::String()), content (s), selector (s)
{
    // With false the viewport does not own the content, which is a member here. The content is
    // declared after the viewport and so is destroyed first, hence the detaching in the
    // destructor.
    viewport.setViewedComponent (&content, false);
    addAndMakeVisible (viewport);

    fader.addScrollBarToAnimate (viewport.getVerticalScrollBar());

    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (scrollBarThickness);

    content.setApplyMargin (false);
    content.setDefaultStyleSheet ("display: flex; width: 100%;height: auto;");
}

FlexboxViewport::~FlexboxViewport()
{
    viewport.setViewedComponent (nullptr, false);
}

void FlexboxViewport::setCSS (StyleSheet::Collection& collection)
{
    content.setCSS (collection);
    ownSheet = collection.getForComponent (this, selector);
}

void FlexboxViewport::rebuildLayout()
{
    content.rebuildLayout();
    resized();
}

void FlexboxViewport::resized()
{
    auto area = getLocalBounds().toFloat();

    if (ownSheet != nullptr)
        area = ownSheet->shrinkBySides (area, { "margin", PseudoState (0) });

    const auto h = content.getAutoHeightForWidth (area.getWidth());
    auto w = area.getWidth();

    // With an area of 300 by 200 and content that needs 500, the content becomes 287 by 500 and
    // the bar takes the other 13.
    if (area.getHeight() < h)
        w -= (float) viewport.getScrollBarThickness();

    // The content's own position is its scroll offset, so keeping x and y keeps the place scrolled
    // to.
    content.setBounds (content.getX(), content.getY(), (int) w, (int) h);
    viewport.setBounds (area.toNearestInt());
}

//==============================================================================
HeaderContentFooter::HeaderContentFooter (bool useViewport)
{
    if (useViewport)
        content = std::make_unique<FlexboxViewport> (Selector ("#content"));
    else
        content = std::make_unique<FlexboxComponent> (Selector ("#content"));

    body.setDefaultStyleSheet ("display: flex; flex-direction: column;");
    header.setDefaultStyleSheet ("width: 100%;height: auto;");
    content->setDefaultStyleSheet ("width: 100%;flex-grow: 1;display: flex;");
    footer.setDefaultStyleSheet ("width: 100%; height: auto; display:flex;");

    addAndMakeVisible (body);

    body.addFlexItem (header);
    body.addFlexItem (getContentComponent());
    body.addFlexItem (footer);

    StyleSheet::Collection empty;
    empty.setAnimator (&getAnimator());
    getCollection() = empty;
    body.setCSS (getCollection());
}

HeaderContentFooter::~HeaderContentFooter()
{
    // The tree lets go of the look-and-feel before it is destroyed.
    setLookAndFeel (nullptr);
}

void HeaderContentFooter::resized()
{
    // JUCE calls resized only when a size changes. With equal bounds the body is therefore laid
    // out by hand, so calling this method forces a layout.
    const auto unchanged = body.getLocalBounds() == getLocalBounds();
    body.setBounds (getLocalBounds());

    if (unchanged)
        body.resized();

    body.repaint();
}

void HeaderContentFooter::applyVariables()
{
    if (variables == nullptr)
        return;

    for (auto& p : variables->getProperties())
        getCollection().setPropertyVariable (p.name, p.value);
}

void HeaderContentFooter::setPropertyVariables (juce::DynamicObject::Ptr newVariables)
{
    variables = std::move (newVariables);
    applyVariables();
}

void HeaderContentFooter::applyCollection (const StyleSheet::Collection& newCollection)
{
    auto& current = getCollection();

    if (keepStyle)
        current.clearCache();

    // The collection installed last, given again, is the same even when an
    // import at its start put other sheets first.
    const auto isInstalled = newCollection.getFirst() == appliedFirst && current.getFirst() == resolvedFirst;

    if (current.getFirst() != newCollection.getFirst() && ! isInstalled && ! keepStyle)
    {
        current = newCollection;

        if (std::unique_ptr<StyleSheet::Collection::DataProvider> provider { createDataProvider() })
            current.performAtRules (provider.get());

        appliedFirst = newCollection.getFirst();
        resolvedFirst = current.getFirst();

        // Variables come after the at-rules, so sheets that an import added get them too.
        applyVariables();
        current.setAnimator (&getAnimator());

        // A look-and-feel for the new sheets; the old one goes once the
        // tree has switched.
        auto next = std::make_unique<StyleSheetLookAndFeel> (*this);
        setLookAndFeel (next.get());
        lookAndFeel = std::move (next);

        // The body still holds its earlier child sheets during this call; setCSS below replaces
        // them.
        styleSheetCollectionChanged();
    }

    getCollection().setAnimator (&getAnimator());
    body.setCSS (getCollection());
}

} // namespace vantor::simple_css
