/*
 * Lays out and draws a component whose children are placed by a juce::FlexBox set up from CSS
 * style sheets. setCSS takes the component's sheet and its children's from the collection, hands
 * the collection on to nested containers and ends in rebuildLayout, which sets the children's
 * visibility, marks containers dirty and runs resized. resized turns the sheets into flex items
 * with createFlexboxData and applies them with performLayout; the auto size functions measure from
 * the same sheets. Classes, ids and styles live in the components' property sets, where the static
 * functions read and write them. Before a sheet is there, paint draws nothing, and rebuildLayout
 * leaves the dirty marks for a later pass.
 */
#include "dialogs/css/components/FlexboxComponent.h"

#include "dialogs/css/components/HeaderContentFooter.h"
#include "dialogs/css/parser/PropertyValues.h"
#include "dialogs/css/drawing/Renderer.h"
#include "ui/lookandfeel/VantorShapeButton.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace vantor::simple_css
{

namespace
{

// True for position types 2 and 3, which take a child out of the flex flow: getFirstLastChild
// skips it, and createFlexboxData places it by its sheet's own area. A child without a sheet stays
// in the flow.
bool isAbsolute (const StyleSheet::Ptr& sheet)
{
    if (sheet == nullptr)
        return false;

    const auto type = sheet->getPositionType (PseudoState (0));
    return type == 2 || type == 3;
}

void clearCacheEntry (juce::Component& c)
{
    clearCacheForComponent (&c);
}

// A height or width clamped by the item's limits (those above 0 count).
float clampToLimits (float value, float minimum, float maximum)
{
    // The maximum is applied last and so wins over a larger minimum: value 10 with minimum 50 and
    // maximum 30 becomes 50, then 30. Unset limits (0 or negative) drop out of both tests.
    if (minimum > 0.0f && minimum > value)
        value = minimum;

    if (maximum > 0.0f)
        value = juce::jmin (value, maximum);

    return value;
}

// The item of a child without a sheet. FlexItem's defaults assign no width or height.
juce::FlexItem defaultFlexItem (juce::Component* c)
{
    juce::FlexItem item;
    item.associatedComponent = c;
    return item;
}

} // namespace

//==============================================================================
float FlexboxComponent::limitLayoutSize (float size) noexcept
{
    // NaN compares false with both limits, so jlimit would let it through; it has to be caught
    // first.
    if (std::isnan (size))
        return 0.0f;

    return juce::jlimit (0.0f, maxLayoutPixels, size);
}

// Clamps before the cast, since casting a float beyond the int range is undefined. The edges are
// converted, not the size: x 1.6 with width 2.6 has its right edge at 4.2, which gives edges 1 and
// 4 and so a width of 3, where cutting the width itself would give 2.
juce::Rectangle<int> FlexboxComponent::toLayoutBounds (juce::Rectangle<float> r) noexcept
{
    auto edge = [] (float v)
    { return std::isnan (v) ? 0 : (int) juce::jlimit (-maxLayoutPixels, maxLayoutPixels, v); };

    // The flex box's own conversion: each edge cut towards zero.
    return juce::Rectangle<int>::leftTopRightBottom (edge (r.getX()), edge (r.getY()), edge (r.getRight()),
                                                     edge (r.getBottom()));
}

// Runs the flex box with its items detached from their components, so that FlexBox computes
// currentBounds but sets no bounds itself. The components are then put back and receive the bounds
// through toLayoutBounds, which copes with NaN and huge values.
void FlexboxComponent::performLayout (LayoutData& data)
{
    std::vector<juce::Component*> components;
    components.reserve ((size_t) data.box.items.size());

    for (auto& item : data.box.items)
    {
        components.push_back (item.associatedComponent);
        item.associatedComponent = nullptr;
    }

    data.box.performLayout (data.area);

    for (size_t i = 0; i < components.size(); ++i)
    {
        // Components and items are paired by index alone, so the item array must keep its order
        // between the two loops.
        auto& item = data.box.items.getReference ((int) i);
        item.associatedComponent = components[i];

        if (auto* c = components[i])
            c->setBounds (toLayoutBounds (item.currentBounds));
    }
}

//==============================================================================
void FlexboxComponent::SimpleTextDisplay::setText (const juce::String& newText)
{
    // Stops here for the same text, because a change costs a layout pass of the whole root.
    if (newText == text)
        return;

    text = newText;

    // A new text may need another size, which can shift anything in the tree, so the root lays out
    // again. Outside a root only the repaint remains.
    if (auto* root = CSSRootComponent::findRoot (getParentComponent()))
        if (auto* rootComponent = dynamic_cast<juce::Component*> (root))
            rootComponent->resized();

    repaint();
}

void FlexboxComponent::SimpleTextDisplay::paint (juce::Graphics& g)
{
    auto* root = CSSRootComponent::findRoot (getParentComponent());

    if (root == nullptr)
        return;

    const auto sheet = root->getCollection().getForComponent (this);

    if (sheet == nullptr)
        return;

    Renderer r (this, root->getStateWatcher());
    // The text child is always reported with state 0, unlike the flexbox itself, which passes the
    // renderer's pseudo-class state.
    root->getStateWatcher().checkChanges (this, sheet, 0);

    const auto w = (float) getWidth(), h = (float) getHeight();
    r.drawBackground (g, { 0.0f, 0.0f, w, h }, sheet);
    // The text is inset by 2 pixels on the left and right: a width of 100 leaves 96 from x = 2.
    // Widths below 4 give an empty area, never a negative one.
    r.renderText (g, { 2.0f, 0.0f, juce::jmax (w - 4.0f, 0.0f), juce::jmax (h, 0.0f) }, text, sheet,
                  PseudoElementType::None, juce::Justification (0), true);
}

//==============================================================================
FlexboxComponent::FlexboxComponent (const Selector& s) : selector (s)
{
    setOpaque (false);

    // A class or id selector is written into the properties, where the style lookup reads it. A
    // type selector stays in the member and is answered by getTypeSelector.
    if (s.type != SelectorType::Type)
        setCSSClass (*this, { s.toString() });

    // With true, the listener also gets the mouse events of all nested children, not just those of
    // this component.
    addMouseListener (&repainter, true);
}

FlexboxComponent::~FlexboxComponent()
{
    removeMouseListener (&repainter);
}

// The map is keyed by the raw pointer, so an address may have been reused by a new component. The
// safe pointer in the entry tells them apart: the sheet of a deleted child is never given to its
// successor.
StyleSheet::Ptr FlexboxComponent::getChildSheet (juce::Component* child) const
{
    const auto it = childSheets.find (child);

    if (it == childSheets.end() || it->second.component.getComponent() != child)
        return nullptr;

    return it->second.sheet;
}

// The sheet may be null; the entry then still records that the child is known here, which
// changeClass tests with count().
void FlexboxComponent::setChildSheet (juce::Component* child, StyleSheet::Ptr sheet)
{
    forgetStaleEntries();
    childSheets[child] = ChildSheet { child, std::move (sheet) };
}

// Read-only counterpart of getChildVisibility: it creates no entry, and null means that no
// override applies.
const FlexboxComponent::ChildVisibility* FlexboxComponent::findVisibility (juce::Component* child) const
{
    const auto it = visibilityOverrides.find (child);

    if (it == visibilityOverrides.end() || it->second.first.getComponent() != child)
        return nullptr;

    return &it->second.second;
}

// Creates the entry on first use. The reference points into the map, and forgetStaleEntries may
// drop entries whose component is no child of this one, so don't keep it beyond the child's stay
// here.
FlexboxComponent::ChildVisibility& FlexboxComponent::getChildVisibility (juce::Component* child)
{
    forgetStaleEntries();
    auto& entry = visibilityOverrides[child];

    // An entry left by a deleted child at the same address starts afresh.
    if (entry.first.getComponent() != child)
        entry = { child, ChildVisibility() };

    return entry.second;
}

// Decides whether a child takes part in layout and measuring. The order of the tests sets the
// precedence: alwaysInLayout beats everything, then forceHidden beats both forceVisible and the
// child's own visibility.
bool FlexboxComponent::isIncluded (juce::Component* child) const
{
    const auto* v = findVisibility (child);

    if (v == nullptr)
        return child->isVisible();

    if (v->alwaysInLayout)
        return true;

    return (child->isVisible() || v->forceVisible) && ! v->forceHidden;
}

//==============================================================================
void FlexboxComponent::addFlexItem (juce::Component& child)
{
    child.setVisible (true);
    addChildComponent (child);

    // Outside a root no sheet can be looked up yet; the child is then laid out with a default item
    // until setCSS supplies one.
    if (auto* root = CSSRootComponent::findRoot (this))
        setChildSheet (&child, root->getCollection().getForComponent (&child));
}

void FlexboxComponent::setCSS (StyleSheet::Collection& collection)
{
    ownSheet = collection.getForComponent (this);
    // Emptied first, so that a child the collection has no sheet for does not keep an outdated
    // one.
    childSheets.clear();

    for (auto* child : getChildren())
    {
        if (auto sheet = collection.getForComponent (child))
        {
            child->setMouseCursor (sheet->getCursor());
            setChildSheet (child, std::move (sheet));
        }

        // Nested containers take their sheets before this component lays out, because that pass
        // resizes them and they then need their own sheets.
        if (auto* container = dynamic_cast<FlexboxContainer*> (child))
            container->setCSS (collection);
    }

    rebuildLayout();
    repaint();
}

void FlexboxComponent::rebuildLayout()
{
    for (auto* child : getChildren())
    {
        const auto sheet = getChildSheet (child);

        // A child without a sheet keeps the visibility it has.
        if (sheet == nullptr)
            continue;

        // For a styled child the sheet decides afresh each time, so a plain setVisible (false)
        // from outside is undone here. forceHidden in the child's override lasts, and forceVisible
        // shows a child despite "display: none".
        const auto display = sheet->getPropertyValue ({ "display", PseudoState (0) });
        auto visible = ! (display.isValid() && sheet->resolveVariables (display) == "none");

        if (const auto* v = findVisibility (child))
            visible = (visible || v->forceVisible) && ! v->forceHidden;

        child->setVisible (visible);
    }

    // Every visible container of the subtree lays its children out again at
    // its next pass.
    std::vector<juce::Component*> pending { this };

    // Walks the whole subtree with its own stack. A hidden container is not marked itself, but its
    // descendants are still visited. isVisible looks at the component's own flag only, not at its
    // parents'.
    while (! pending.empty())
    {
        auto* c = pending.back();
        pending.pop_back();

        if (auto* container = dynamic_cast<FlexboxContainer*> (c); container != nullptr && c->isVisible())
            container->childLayoutDirty = true;

        for (auto* child : c->getChildren())
            pending.push_back (child);
    }

    // Without a size or a sheet nothing is laid out now; the dirty flags stay set and take effect
    // at the next resized.
    if (getWidth() > 0 && getHeight() > 0 && ownSheet != nullptr)
        resized();
}

//==============================================================================
std::pair<juce::Component*, juce::Component*> FlexboxComponent::getFirstLastChild()
{
    // (order or -1, child index, child)
    std::vector<std::tuple<int, int, juce::Component*>> collected;
    // Finds the first and last child in flow order, which createFlexboxData needs for the outer
    // margins. Both are null when no child is in the flow, and both are the same child when there
    // is just one.
    int index = 0;

    for (auto* child : getChildren())
    {
        const auto childIndex = index++;

        if (! isIncluded (child))
            continue;

        const auto sheet = getChildSheet (child);

        if (isAbsolute (sheet))
            continue;

        // A child without a usable "order" counts as -1 and so comes before those with an order of
        // 0 or more.
        int order = -1;

        if (sheet != nullptr)
            if (const auto v = sheet->getPropertyValue ({ "order", PseudoState (0) }); v.isValid())
                if (const auto text = sheet->resolveVariables (v); text.isNotEmpty())
                    order = readLeadingInteger (text);

        collected.emplace_back (order, childIndex, child);
    }

    if (collected.empty())
        return { nullptr, nullptr };

    // Equal orders keep their child order. For children 0 to 3 with the orders none, 2, none and 1
    // the sequence is 0, 2, 3, 1, so child 0 is first and child 1 is last.
    std::stable_sort (collected.begin(), collected.end(), [] (const auto& a, const auto& b)
    {
        if (std::get<0> (a) == -1 && std::get<0> (b) == -1)
            return std::get<1> (a) < std::get<1> (b);

        return std::get<0> (a) < std::get<0> (b);
    });

    return { std::get<2> (collected.front()), std::get<2> (collected.back()) };
}

// Gives 0 without a sheet, a "gap" property or a resolved text. The area is what the value is
// resolved against. createFlexboxData splits the result between neighbours, while
// getAutoHeightForWidth adds it whole.
float FlexboxComponent::getGap (juce::Rectangle<float> area) const
{
    if (ownSheet == nullptr)
        return 0.0f;

    const auto v = ownSheet->getPropertyValue ({ "gap", PseudoState (0) });

    if (! v.isValid())
        return 0.0f;

    const auto text = ownSheet->resolveVariables (v);

    if (text.isEmpty())
        return 0.0f;

    return parseNumberOrExpression (text, area, true, 16.0f);
}

FlexboxComponent::LayoutData FlexboxComponent::createFlexboxData()
{
    LayoutData data;
    data.area = getLocalBounds().toFloat();

    if (ownSheet != nullptr)
    {
        // The margin comes off before the padding, so the padding is resolved against the area
        // already reduced by the margin.
        if (applyMargin)
            data.area = ownSheet->shrinkBySides (data.area, { "margin", PseudoState (0) });

        data.area = ownSheet->shrinkBySides (data.area, { "padding", PseudoState (0) });
        ownSheet->setupFlexBox (data.box);
    }

    // Half the gap goes to each side of a child. In a row with gap 10 the first child gets left 0
    // and right 5, a middle one 5 and 5, the last 5 and 0, so neighbours are 10 apart and the ends
    // sit flush. Across the row each child has 5 above and below; a column swaps the axes.
    const auto h = getGap (data.area) * 0.5f;
    const auto [first, last] = getFirstLastChild();
    const auto isRow = data.box.flexDirection == juce::FlexBox::Direction::row
                       || data.box.flexDirection == juce::FlexBox::Direction::rowReverse;

    for (auto* child : getChildren())
    {
        if (! isIncluded (child))
            continue;

        // Absolute children get false for both, as getFirstLastChild leaves them out.
        child->getProperties().set ("first-child", child == first);
        child->getProperties().set ("last-child", child == last);

        const auto l = isRow ? (child == first ? 0.0f : h) : h;
        const auto r = isRow ? (child == last ? 0.0f : h) : h;
        const auto t = isRow ? h : (child == first ? 0.0f : h);
        const auto b = isRow ? h : (child == last ? 0.0f : h);
        const juce::FlexItem::Margin margin (t, r, b, l);

        const auto sheet = getChildSheet (child);

        // Kept out of the box, so they take no room from the flow; resized places them after it.
        if (isAbsolute (sheet))
        {
            data.absolutePlacements.emplace_back (child, toLayoutBounds (sheet->getArea (data.area, PseudoState (0))));
            continue;
        }

        auto item = sheet != nullptr ? sheet->getFlexItem (child, data.area) : defaultFlexItem (child);
        // Replaces whatever margin the sheet's item carried with the one made from the gap.
        item.margin = margin;
        data.box.items.add (item);
    }

    return data;
}

void FlexboxComponent::resized()
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    // A wrapper does no flex layout of its own: its first child fills it completely.
    if (invisibleWrapper)
    {
        if (auto* first = getChildComponent (0))
            first->setBounds (getLocalBounds());

        return;
    }

    auto data = createFlexboxData();

    // The sizes before the pass, for the comparison below. Safe pointers, since the resized of
    // another child may delete one of these.
    std::vector<std::pair<juce::Component::SafePointer<juce::Component>, juce::Rectangle<int>>> remembered;

    // JUCE calls resized from setBounds only when the size changes. A dirty container that keeps
    // its size would thus never lay out its children again, so it is remembered here and called by
    // hand below.
    if (childLayoutDirty)
        for (auto* child : getChildren())
            if (child->isVisible() && dynamic_cast<FlexboxContainer*> (child) != nullptr)
                remembered.emplace_back (child, child->getLocalBounds());

    performLayout (data);

    // toFront reorders the child list, so this must loop over the collected placements and not
    // over getChildren. Absolute children end up above the flow, the later ones on top; false
    // leaves the keyboard focus alone.
    for (auto& [child, bounds] : data.absolutePlacements)
    {
        child->toFront (false);
        child->setBounds (bounds);
    }

    // Local bounds hold only the size, so a child that merely moved is called too. One whose size
    // changed has already run resized.
    for (auto& [child, bounds] : remembered)
        if (child != nullptr && child->getLocalBounds() == bounds)
            child->resized();

    // Cleared only after a full pass; the early return for an empty size leaves the mark for the
    // next one.
    childLayoutDirty = false;
}

void FlexboxComponent::childrenChanged()
{
    forgetStaleEntries();
}

// Drops dead entries only once a map has outgrown the bound: with 10 children that is above 36
// entries. Until then leftovers do no harm, as the lookups check the safe pointer.
void FlexboxComponent::forgetStaleEntries()
{
    // Checked against a bound that grows with the children, so a list
    // that comes and goes child by child costs a linear time in all.
    const auto bound = (size_t) getNumChildComponents() * 2 + 16;

    // The order of the tests matters: the key is dereferenced only when the safe pointer still
    // equals it, so a deleted component is never touched.
    auto isStale = [this] (juce::Component* key, juce::Component* live)
    { return live != key || key->getParentComponent() != this; };

    if (childSheets.size() > bound)
        for (auto it = childSheets.begin(); it != childSheets.end();)
            it = isStale (it->first, it->second.component.getComponent()) ? childSheets.erase (it) : std::next (it);

    if (visibilityOverrides.size() > bound)
        for (auto it = visibilityOverrides.begin(); it != visibilityOverrides.end();)
            it = isStale (it->first, it->second.first.getComponent()) ? visibilityOverrides.erase (it) : std::next (it);
}

void FlexboxComponent::paint (juce::Graphics& g)
{
    if (ownSheet == nullptr)
        return;

    auto* root = CSSRootComponent::findRoot (this);

    if (root == nullptr)
        return;

    // A copy: a state change may replace what the member holds.
    const auto sheet = ownSheet;

    Renderer r (this, root->getStateWatcher());
    root->getStateWatcher().checkChanges (this, sheet, r.getPseudoClassState());
    // The same flag createFlexboxData uses, so that the drawn box and the laid-out children agree
    // about the margin.
    r.setApplyMargin (applyMargin);
    r.drawBackground (g, getLocalBounds().toFloat(), sheet);
}

//==============================================================================
float FlexboxComponent::getExtentOfChildren()
{
    // Both start at 0, so the parent's top edge always counts: a single child from 20 to 50 gives
    // 50, one from -10 to 50 gives 60. Transformed children count with their transformed bounds.
    float top = 0.0f, bottom = 0.0f;

    for (auto* child : getChildren())
    {
        if (! isIncluded (child))
            continue;

        auto b = child->getBounds().toFloat();

        if (child->isTransformed())
            b = b.transformedBy (child->getTransform());

        top = juce::jmin (top, b.getY());
        bottom = juce::jmax (bottom, b.getBottom());
    }

    return bottom - top;
}

float FlexboxComponent::getAutoHeightForWidth (float width)
{
    // A wrapper is as high as its first child's item. An item with no height assigned carries a
    // negative value, which limitLayoutSize turns into 0.
    if (invisibleWrapper)
    {
        const auto item = getFirstChildFlexItem ({ 0.0f, 0.0f, width, 0.0f });
        return limitLayoutSize (clampToLimits (item.height, item.minHeight, item.maxHeight));
    }

    const PseudoState s (0);
    // Without a sheet both indexes are 0, an unwrapped row. Each of the four cases below measures
    // differently: an unwrapped column adds up its items, an unwrapped row takes the highest, and
    // the wrapped ones run a real layout and read the extent.
    const auto wrap = ownSheet != nullptr ? ownSheet->getKeywordIndex ({ "flex-wrap", s }, 0) : 0;
    const auto direction = ownSheet != nullptr ? ownSheet->getKeywordIndex ({ "flex-direction", s }, 0) : 0;
    const auto isColumn = direction == 2 || direction == 3;
    const auto wraps = wrap == 1 || wrap == 2;

    float result = 0.0f;

    if (! wraps)
    {
        const juce::Rectangle<float> full (0.0f, 0.0f, (float) getWidth(), (float) getHeight());
        const auto gap = getGap (full);

        if (isColumn)
        {
            const auto last = getFirstLastChild().second;

            for (auto* child : getChildren())
            {
                if (! isIncluded (child))
                    continue;

                if (const auto sheet = getChildSheet (child))
                {
                    const auto item = sheet->getFlexItem (child, full);
                    result += clampToLimits (item.height, item.minHeight, item.maxHeight);
                }

                // The gap follows every item but the last in flow order: heights 20 and 30 with a
                // gap of 10 give 60.
                if (child != last)
                    result += gap;
            }
        }
        else
        {
            for (auto* child : getChildren())
            {
                if (! isIncluded (child))
                    continue;

                if (const auto sheet = getChildSheet (child))
                {
                    const auto item = sheet->getFlexItem (child, full);
                    result = juce::jmax (result, clampToLimits (item.height, item.minHeight, item.maxHeight));
                }
            }
        }
    }
    else if (isColumn)
    {
        // The column wraps into whatever height it has: it is laid out 1000
        // high and keeps that height.
        const auto unchanged = getHeight() == 1000;
        setBounds (getX(), getY(), getWidth(), 1000);

        // setBounds lays out only when the size changes, so a component already 1000 high has to
        // be laid out by hand; otherwise the extent would come from old positions.
        if (unchanged)
            resized();

        result = getExtentOfChildren();
    }
    else
    {
        // This trial really moves the children; the next resized places them anew.
        auto data = createFlexboxData();
        data.area.setWidth (width);
        performLayout (data);
        result = getExtentOfChildren();
    }

    if (ownSheet != nullptr)
    {
        // Holds the height before any side is added, so each margin and padding is resolved
        // against the same value and not against the growing sum. The width function does
        // likewise.
        const juce::Rectangle<float> area (0.0f, 0.0f, 0.0f, result);
        auto add = [&] (const char* name) { result += ownSheet->resolvePixels (area, { name, s }, 0.0f); };

        if (applyMargin)
        {
            add ("margin-top");
            add ("margin-bottom");
        }

        add ("padding-top");
        add ("padding-bottom");
    }

    return limitLayoutSize (result);
}

float FlexboxComponent::getAutoWidthForHeight (float height)
{
    if (invisibleWrapper)
    {
        const auto item = getFirstChildFlexItem ({ 0.0f, 0.0f, 0.0f, height });
        return limitLayoutSize (clampToLimits (item.width, item.minWidth, item.maxWidth));
    }

    float result = 0.0f;

    const auto data = [this]
    {
        // widthWalks is raised only while the items are built; the setter puts the old value back
        // when the lambda is left, by an exception too.
        const juce::ScopedValueSetter<int> walking (widthWalks, widthWalks + 1);
        return createFlexboxData();
    }();

    for (auto& item : data.box.items)
        result += item.width + juce::jmax (item.margin.left, item.margin.right);

    if (ownSheet != nullptr)
    {
        const PseudoState s (0);
        const juce::Rectangle<float> area (0.0f, 0.0f, result, 0.0f);
        auto add = [&] (const char* name) { result += ownSheet->resolvePixels (area, { name, s }, 0.0f); };

        add ("padding-left");
        add ("padding-right");

        if (applyMargin)
        {
            add ("margin-left");
            add ("margin-right");
        }
    }

    return limitLayoutSize (result);
}

//==============================================================================
FlexboxComponent::SimpleTextDisplay* FlexboxComponent::addTextElement (const juce::StringArray& selectors,
                                                                       const juce::String& text)
{
    // textChildren owns the element; the returned pointer is only for use and must not be deleted
    // by the caller.
    auto* t = textChildren.add (std::make_unique<SimpleTextDisplay> (textElementType));

    // Style and classes first, so the sheet the child is added with is
    // the one they give.
    setDefaultStyleSheet (*t, "background: rgba(0, 0, 0, 0)");

    if (! selectors.isEmpty())
        setCSSClass (*t, selectors);

    addFlexItem (*t);
    // Set after adding, so that setText finds the root through the parent and triggers the layout.
    t->setText (text);
    return t;
}

// An empty child that takes up free room through "flex-grow: 1", which pushes its neighbours
// apart. spacers owns it.
juce::Component* FlexboxComponent::addSpacer()
{
    auto* spacer = spacers.add (std::make_unique<juce::Component>());
    setCSSClass (*spacer, { ".spacer" });
    setDefaultStyleSheet (*spacer, "flex-grow: 1;");
    addFlexItem (*spacer);
    return spacer;
}

// Hands the id and classes over to the first child, so that the rules meant for this component
// style the child, and keeps only a neutral box around it. Add the child first: without one the
// selectors are dropped.
void FlexboxComponent::makeInvisibleWrapper()
{
    // A second run would collect empty selectors and overwrite the classes the child was given by
    // the first.
    if (invisibleWrapper)
        return;

    invisibleWrapper = true;

    juce::StringArray texts;

    if (const auto id = getIdSelector (*this); id.type != SelectorType::None)
        texts.add (id.toString());

    for (auto& c : getClassSelectors (*this))
        texts.add (c.toString());

    selector = Selector (ElementType::Panel);

    if (auto* first = getChildComponent (0))
        setCSSClass (*first, texts);

    // setCSSClass writes an id only when it is given one and never removes it, so it is removed
    // here. The call after it empties the class list and clears the cache entry for both changes.
    getProperties().remove ("id");
    setCSSClass (*this, {});
    setInlineStyle (*this, "display: flex; gap: 0px; width: auto; height: auto;");
}

juce::FlexItem FlexboxComponent::getFirstChildFlexItem (juce::Rectangle<float> area)
{
    auto* first = getChildComponent (0);

    auto fallback = [first]
    {
        auto item = defaultFlexItem (first);
        // Limits that are not above 0 are ignored by clampToLimits.
        item.minWidth = item.minHeight = -1.0f;
        return item;
    };

    if (first == nullptr)
        return fallback();

    // A wrapper may be measured before setCSS has reached it. The sheet is then fetched from the
    // root and stored, which spares the lookup next time.
    auto sheet = getChildSheet (first);

    if (sheet == nullptr)
        if (auto* root = CSSRootComponent::findRoot (this))
            if ((sheet = root->getCollection().getForComponent (first)) != nullptr)
                setChildSheet (first, sheet);

    if (sheet == nullptr)
        return fallback();

    return sheet->getFlexItem (first, area);
}

void FlexboxComponent::applyChildBackgroundColours (juce::Component& child, VantorShapeButton& button)
{
    const auto sheet = getChildSheet (&child);

    if (sheet == nullptr)
        return;

    // Only the colour of the returned pair is used. Without a "background" for the state the
    // button receives the default marker colour.
    auto colour = [&] (int state)
    {
        juce::Rectangle<float> area;
        return sheet->getColourOrGradient (area, { "background", PseudoState (state) },
                                           juce::Colour (StyleSheet::defaultColourMarker)).first;
    };

    button.setColours (colour (0), colour (PseudoClassHover), colour (PseudoClassChecked));
}

//==============================================================================
Selector FlexboxComponent::getTypeSelector (const juce::Component& c)
{
    // The first match decides, so "custom-type" counts only for components of none of the classes
    // tested before it, such as CSSImage with its "img". A viewport answers with its content's
    // type, and a flexbox made with a class or id selector counts as a panel.
    if (dynamic_cast<const juce::Button*> (&c) != nullptr)
        return Selector (ElementType::Button);

    if (auto* text = dynamic_cast<const SimpleTextDisplay*> (&c))
        return Selector ((ElementType) text->getElementType());

    if (dynamic_cast<const juce::ComboBox*> (&c) != nullptr)
        return Selector (ElementType::Select);

    if (auto* viewport = dynamic_cast<const FlexboxViewport*> (&c))
        return getTypeSelector (viewport->getContent());

    if (auto* flexbox = dynamic_cast<const FlexboxComponent*> (&c))
        return flexbox->selector.type == SelectorType::Type ? flexbox->selector : Selector (ElementType::Panel);

    if (dynamic_cast<const juce::TextEditor*> (&c) != nullptr)
        return Selector (ElementType::TextInput);

    if (dynamic_cast<const juce::TableListBox*> (&c) != nullptr)
        return Selector (ElementType::Table);

    if (dynamic_cast<const juce::TableHeaderComponent*> (&c) != nullptr)
        return Selector (ElementType::TableHeader);

    if (dynamic_cast<const juce::ProgressBar*> (&c) != nullptr)
        return Selector (ElementType::Progress);

    if (const auto* custom = c.getProperties().getVarPointer ("custom-type"))
        return Selector (custom->toString());

    return Selector (ElementType::Panel);
}

// A viewport is styled under its content's identity, so the id, as well as the type and classes,
// is read from there.
Selector FlexboxComponent::getIdSelector (const juce::Component& c)
{
    if (auto* viewport = dynamic_cast<const FlexboxViewport*> (&c))
        return getIdSelector (viewport->getContent());

    if (const auto id = c.getProperties()["id"].toString(); id.isNotEmpty())
        return Selector (SelectorType::ID, id);

    return {};
}

juce::String FlexboxComponent::getSelectorText (const juce::Component& c)
{
    juce::String text;

    if (const auto type = getTypeSelector (c); type.type != SelectorType::None)
        text << type.toString();

    text << " " << getIdSelector (c).toString();

    for (auto& s : getClassSelectors (c))
        text << " " << s.toString();

    return text;
}

std::vector<Selector> FlexboxComponent::getClassSelectors (const juce::Component& c)
{
    if (auto* viewport = dynamic_cast<const FlexboxViewport*> (&c))
        return getClassSelectors (viewport->getContent());

    std::vector<Selector> result;
    const auto& value = c.getProperties()["class"];

    // The class selector drops one leading ".".
    auto add = [&result] (const juce::String& text) { result.push_back (Selector (SelectorType::Class, text)); };

    // The property may hold a single string or an array. A string gives exactly one selector and
    // is not split into words.
    if (value.isString())
    {
        add (value.toString());
    }
    else if (auto* array = value.getArray())
    {
        result.reserve ((size_t) array->size());

        for (auto& element : *array)
            add (element.toString());
    }

    return result;
}

// Replaces the classes, so an empty list removes them all. The id changes only when the list names
// one, and the last of several wins; type selectors are ignored.
void FlexboxComponent::setCSSClass (juce::Component& c, const juce::StringArray& selectors)
{
    std::vector<Selector> classes;
    juce::String id;

    for (auto& text : selectors)
    {
        const Selector s (text);

        if (s.type == SelectorType::Class)
            classes.push_back (s);
        else if (s.type == SelectorType::ID)
            id = s.name;
    }

    writeClassSelectors (c, classes, false);

    if (id.isNotEmpty())
    {
        c.getProperties().set ("id", id);
        clearCacheEntry (c);
    }
}

// Stores the names as an array, the form getClassSelectors reads back, each cut to maxNameLength.
void FlexboxComponent::writeClassSelectors (juce::Component& c, const std::vector<Selector>& classes, bool append)
{
    juce::Array<juce::var> list;

    if (append)
        if (auto* existing = c.getProperties()["class"].getArray())
            list = *existing;

    list.ensureStorageAllocated (list.size() + (int) classes.size());

    for (auto& s : classes)
        list.add (s.name.substring (0, Selector::maxNameLength));

    c.getProperties().set ("class", list);
    clearCacheEntry (c);
}

void FlexboxComponent::changeClass (juce::Component& c, const Selector& s, bool add)
{
    // For a wrapper the classes sit on its first child, where makeInvisibleWrapper put them, so
    // the change is made there.
    auto* target = &c;

    if (auto* wrapper = dynamic_cast<FlexboxComponent*> (&c); wrapper != nullptr && wrapper->invisibleWrapper)
        if (auto* first = wrapper->getChildComponent (0))
            target = first;

    auto classes = getClassSelectors (*target);

    if (add)
    {
        // A class already there is not added twice, and the "all" selector is never added.
        bool present = s.type == SelectorType::All;

        for (auto& existing : classes)
        {
            if (present)
                break;

            present = existing.type == SelectorType::All || existing.isSameAs (s);
        }

        if (! present)
            classes.push_back (s);
    }
    else
    {
        classes.erase (std::remove_if (classes.begin(), classes.end(), [&s] (const Selector& e) { return e.isSameAs (s); }),
                       classes.end());
    }

    // Written before the lookup below: this also clears the target's cache entry, which could
    // otherwise still stand for the old classes.
    writeClassSelectors (*target, classes, false);

    auto* parent = c.getParentComponent();
    auto* root = CSSRootComponent::findRoot (parent);

    if (root == nullptr)
        return;

    const auto sheet = root->getCollection().getForComponent (&c);
    auto* flexbox = dynamic_cast<FlexboxComponent*> (&c);
    auto* parentFlexbox = dynamic_cast<FlexboxComponent*> (parent);

    // A component that is no flexbox keeps its sheet in its parent's map.
    const auto previous = flexbox != nullptr ? flexbox->ownSheet
                                             : (parentFlexbox != nullptr ? parentFlexbox->getChildSheet (&c) : nullptr);

    // The same sheet object means that nothing visible changed, which saves the layout of all
    // ancestors.
    if (sheet == previous)
        return;

    if (flexbox != nullptr)
        flexbox->ownSheet = sheet;

    // Only an existing entry is replaced; a child its parent holds no entry for gets none here.
    if (parentFlexbox != nullptr && parentFlexbox->childSheets.count (&c) != 0)
        parentFlexbox->setChildSheet (&c, sheet);

    // rebuildLayout runs the resized of arbitrary components, one of which may delete this one;
    // the parent chain is followed only if it is still alive.
    juce::Component::SafePointer<juce::Component> safe (&c);

    if (auto* container = dynamic_cast<FlexboxContainer*> (&c))
        container->rebuildLayout();

    // A new size here can change that of each container around it, so they are rebuilt from the
    // inside out.
    for (auto* p = safe != nullptr ? safe->getParentComponent() : nullptr; p != nullptr; p = p->getParentComponent())
        if (auto* container = dynamic_cast<FlexboxContainer*> (p))
            container->rebuildLayout();
}

// The first style set stays: later calls change nothing, so a component styled beforehand keeps
// its style. Use appendDefaultStyleSheet to add to it.
void FlexboxComponent::setDefaultStyleSheet (juce::Component& c, const juce::String& css)
{
    if (c.getProperties().contains ("style"))
        return;

    c.getProperties().set ("style", css);
    clearCacheEntry (c);
}

void FlexboxComponent::appendDefaultStyleSheet (juce::Component& c, const juce::String& css)
{
    // The texts are joined without a separator. After "background: rgba(0, 0, 0, 0)", as
    // addTextElement sets it, the added text must begin with ";" or the two declarations run
    // together.
    c.getProperties().set ("style", c.getProperties()["style"].toString() + css);
    clearCacheEntry (c);
}

// Replaces the whole inline style, unlike the default style, which is kept once set.
void FlexboxComponent::setInlineStyle (juce::Component& c, const juce::String& css)
{
    c.getProperties().set ("inline-style", css);
    clearCacheEntry (c);
}

juce::String FlexboxComponent::getInlineStyle (const juce::Component& c)
{
    return c.getProperties()["inline-style"].toString().trim();
}

void FlexboxComponent::writeManualPseudoState (juce::Component& c, int flags)
{
    // Only stores the flags: unlike the style setters, this clears no cache entry, and it triggers
    // no repaint.
    c.getProperties().set ("manualPseudoState", flags);
}

} // namespace vantor::simple_css
