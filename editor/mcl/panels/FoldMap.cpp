/*
 * Builds an outline of the document's fold ranges as nested entries, leaving out hidden kinds, and
 * keeps it in step with caret and scrolling. A fold change rebuilds all entries; caret and
 * visible-range changes only update flags that are passed down the entries and read when painting.
 * A click folds an entry, while a double click or the arrow keys move the editor through the
 * document. A rebuild asked for during such a move waits until the last activation scope closes,
 * since it deletes the entries still in use.
 */
#include "editor/mcl/panels/FoldMap.h"

#include "editor/mcl/editor/FullEditor.h"

namespace mcl
{
namespace
{
juce::Font monospaced (bool bold)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, bold ? juce::Font::bold : juce::Font::plain);
}

// Everything after the keyword's first occurrence, trimmed; false (and the
// label unchanged) when it does not occur.
bool strip (juce::String& label, const char* keyword)
{
    if (! label.contains (keyword))
        return false;

    label = label.fromFirstOccurrenceOf (keyword, false, false).trim();
    return true;
}
} // namespace

//==============================================================================
juce::Colour FoldMap::getKindColour (int kind)
{
    switch (kind)
    {
        case Class: return juce::Colour (0xff5b617b);
        case Namespace: return juce::Colour (0xffa0916c);
        case Enum: return juce::Colour (0xff849667);
        case Function: return juce::Colour (0xff8c6175);
        default: return juce::Colours::transparentBlack;
    }
}

// The first matching test decides. "static inline void foo()" matches no type keyword, then loses
// "static", "inline" and "void" in turn and comes back as "foo()" with kind Function, which is
// also the fallback for anything unrecognised.
std::pair<juce::String, int> FoldMap::labelAndKind (juce::String label)
{
    const auto trimmed = label.trim();

    for (const auto* skipped : { "for", "if", "else", "while", "switch", "/*", "```", "---" })
        if (trimmed.startsWith (skipped))
            return { label, Hidden };

    // The parameter list goes first, or the "class" in "template <class T> struct Foo" would be
    // taken for the declaration's keyword; without it the result is "Foo" and Class. A template
    // line with no ">" leaves an empty label.
    if (label.startsWith ("template"))
        label = label.contains (">") ? label.fromFirstOccurrenceOf (">", false, false).trim() : juce::String();

    if (strip (label, "class") || strip (label, "struct"))
        return { label, Class };

    if (strip (label, "namespace"))
        return { label, Namespace };

    if (strip (label, "enum"))
        return { label, Enum };

    for (const auto* keyword : { "static", "inline", "function", "void", "int", "float", "double" })
        strip (label, keyword);

    return { label, Function };
}

//==============================================================================
FoldMap::Item::Item (FoldableLineRange::WeakPtr r, FoldMap& o) : range (r), owner (o)
{
    auto* rangeObject = range.get();

    if (rangeObject == nullptr)
        return;

    const auto first = rangeObject->getLineRange().getStart();
    auto label = owner.document.getCodeDocument().getLine (first);

    // Runs before the kind is chosen, so a title rewritten by the language also decides the kind.
    // Without a frame the line is used as it stands.
    if (auto* host = owner.getHostEditor())
        if (auto* language = host->getLanguageManager())
            language->rewriteBookmarkTitle (label);

    std::tie (text, kind) = labelAndKind (label);

    // No sub-entries are made for a hidden range, so whatever is nested in an "if" block, for
    // instance, does not appear either.
    if (kind == Hidden)
        return;

    // Limited before it becomes an int: a line can be wider than any int.
    const auto labelWidth = juce::jmin ((float) maxWidth, std::ceil (monospaced (true).getStringWidthFloat (text)));
    // Measured in bold because paint uses it for the active or caret entry. Each level of depth
    // adds 5: a label 80.2 wide at depth 2 gives 81 + 10 = 91, if maxWidth allows.
    width = juce::jmin (maxWidth, (int) labelWidth + juce::roundToInt ((float) getDepth() * 5.0f));

    auto height = rowHeight;

    for (auto* childRange : rangeObject->children)
    {
        auto child = std::make_unique<Item> (childRange, owner);

        if (child->kind == Hidden)
            continue; // deleted with its subtree here

        addAndMakeVisible (*child);
        height += child->getHeight();
        // A parent is at least 10 wider than its widest child, up to maxWidth, so a top-level
        // entry's width accounts for its whole subtree.
        width = juce::jmin (maxWidth, juce::jmax (width, child->width + 10));
        children.add (child.release());
    }

    // The hover tint in paint depends on the mouse position, so entering and leaving must repaint.
    setRepaintsOnMouseActivity (true);
    // The width of 1 is a placeholder that the parent entry or the map replaces in resized. The
    // height must already be right, because both stack entries by it.
    setBounds (getX(), getY(), 1, height);
}

FoldMap::Item::~Item()
{
    // Detached last first: a sub-entry deleted while still a child would
    // look itself up among all its siblings.
    removeAllChildren();
}

juce::Range<int> FoldMap::Item::getLines() const
{
    if (auto* r = range.get())
        return r->getLineRange();

    return {};
}

void FoldMap::Item::setActive (bool shouldBeActive, bool grabFocus)
{
    // Keeps this entry alive through the document calls below by holding off rebuilds.
    const ActivationScope scope (owner);
    active = shouldBeActive;

    if (active && range != nullptr)
    {
        const auto lines = getLines();
        owner.document.setDisplayedLineRange (lines);
        owner.document.jumpToLine (lines.getStart() + 1, false);

        // The arrow keys pass false, so the focus stays on the outline and the next key press
        // arrives there too.
        if (grabFocus)
            if (auto* host = owner.getHostEditor())
                host->focusAndRefresh();
    }

    repaint();
    // A rebuild deferred meanwhile deletes this entry when the scope ends.
}

// Enclosing entries contain the line as well, so the whole chain down to the innermost entry is
// marked. keyPressed allows for this by searching from the end.
void FoldMap::Item::setCaretLine (int line)
{
    caretInside = getLines().contains (line);

    for (auto* c : children)
        c->setCaretLine (line);

    repaint();
}

void FoldMap::Item::setDisplayedLines (juce::Range<int> lines)
{
    const auto own = getLines();
    const auto first = own.getStart();
    const auto end = own.getEnd();

    fullyVisible = lines.getStart() <= first && end <= lines.getEnd();
    partlyVisible = lines.getStart() < end && first < lines.getEnd() && (first > lines.getStart() || end < lines.getEnd());

    for (auto* c : children)
        c->setDisplayedLines (lines);

    repaint();
}

// Folding does not hide the sub-entries: the entry shrinks to one row and they are clipped outside
// its bounds.
void FoldMap::Item::updateHeight()
{
    auto h = rowHeight;

    if (! folded)
        for (auto* c : children)
            h += c->getHeight();

    // Own size first, since the parent sums its children's heights. The walk up ends at the
    // top-level entry, whose parent is not an Item.
    setSize (getWidth(), h);

    if (auto* parent = dynamic_cast<Item*> (getParentComponent()))
        parent->updateHeight();
}

// The range itself counts, so a root range has depth 1 and an expired one 0.
int FoldMap::Item::getDepth() const
{
    int depth = 0;

    for (auto* r = range.get(); r != nullptr; r = r->getParent().get())
        ++depth;

    return depth;
}

// Results run from the outermost range inwards, as an entry adds its own start before asking its
// children.
void FoldMap::Item::collectRangeStarts (juce::Array<int>& result, int line) const
{
    const auto lines = getLines();

    if (! lines.contains (line))
        return;

    result.add (lines.getStart());

    for (auto* c : children)
        c->collectRangeStarts (result, line);
}

// A double click delivers two presses, so the fold toggles twice and ends as it began.
void FoldMap::Item::mouseDown (const juce::MouseEvent&)
{
    folded = ! folded;
    updateHeight();
    // Restacks the top-level entries, which updateHeight does not move.
    owner.resized();
}

void FoldMap::Item::mouseDoubleClick (const juce::MouseEvent&)
{
    setActive (true, true);
}

void FoldMap::Item::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) juce::jmin (getHeight(), rowHeight);
    const juce::Rectangle<float> header (0.0f, 0.0f, w, h);

    g.setFont (monospaced (active || caretInside));

    if (partlyVisible)
    {
        g.setColour (juce::Colour (0x08ffffff));
        g.fillRect (header);

        // The second coat makes a fully visible entry brighter than one cut by the view's edge.
        if (fullyVisible)
            g.fillRect (header);
    }

    if (isMouseOver (false))
    {
        g.setColour (juce::Colour (0x0dffffff));
        g.fillRect (header);
        g.drawRect (header, 1.0f);
    }

    const auto s = juce::jmin (w, h);
    g.setColour (getKindColour (kind));

    if (children.isEmpty())
    {
        const juce::Rectangle<float> dot (7.0f, 7.0f, juce::jmax (0.0f, s - 14.0f), juce::jmax (0.0f, h - 14.0f));
        g.fillEllipse (dot);

        if (caretInside)
        {
            g.setColour (juce::Colour (0x80ffffff));
            g.drawEllipse (dot, 1.0f);
        }
    }
    else
    {
        juce::Path triangle;
        triangle.addTriangle ({ 0.0f, 0.0f }, { 0.5f, 1.0f }, { 1.0f, 0.0f });

        // The triangle points down while open and right when folded. Turning about the origin
        // shifts the path, so it is fitted to its box only afterwards.
        if (folded)
            triangle.applyTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi));

        const juce::Rectangle<float> box (5.0f, 5.0f, juce::jmax (0.0f, s - 10.0f), juce::jmax (0.0f, h - 10.0f));
        triangle.applyTransform (triangle.getTransformToScaleToFit (box, true));
        g.fillPath (triangle);

        if (caretInside)
        {
            g.setColour (juce::Colour (0x80ffffff));
            g.strokePath (triangle, juce::PathStrokeType (1.0f));
        }
    }

    g.setColour (juce::Colour (caretInside ? 0xffffffff : 0x99ffffff));
    // Capped so that the text's rectangle cannot get a negative width in a narrow entry.
    const auto indent = juce::jmin (w - s, (float) getDepth() * 5.0f);
    g.drawText (text, juce::Rectangle<float> (s + indent, 0.0f, w - s - indent, h), juce::Justification::centredLeft, true);
}

void FoldMap::Item::resized()
{
    // Sub-entries keep their old bounds while folded; the change of height on unfolding lays them
    // out again.
    if (folded)
        return;

    auto y = rowHeight;

    for (auto* c : children)
    {
        c->setBounds (0, y, getWidth(), c->getHeight());
        y += c->getHeight();
    }
}

TooltipWithArea::Data FoldMap::Item::getTooltip (juce::Point<float>)
{
    const auto labelWidth = juce::Font (14.0f).getStringWidthFloat (text);

    // Only a label wider than the whole entry gets a tooltip: width 100 and a label of 130 give a
    // relative x of -30.
    if ((float) getWidth() - labelWidth >= 0.0f || text.isEmpty())
        return {};

    TooltipWithArea::Data d;
    d.id = juce::Identifier (text);
    d.text = text;
    d.relativePosition = { (float) getWidth() - labelWidth, (float) rowHeight };
    return d;
}

//==============================================================================
FoldMap::ActivationScope::~ActivationScope()
{
    // Scopes nest: keyPressed holds one while setActive opens another, so going from 2 to 1 does
    // nothing and the last to close runs the pending rebuild.
    if (--map.activations == 0 && map.rebuildPending)
        map.rebuild();
}

FoldMap::FoldMap (TextDocument& doc) : document (doc)
{
    setWantsKeyboardFocus (true);
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    // A click on an entry hands the focus up to the fold map itself: a
    // focused viewport would spend the arrow keys on scrolling the outline.
    viewport.setWantsKeyboardFocus (false);
    addAndMakeVisible (viewport);
    document.addFoldListener (this);
    document.addSelectionListener (this);
}

FoldMap::~FoldMap()
{
    // Unregistered first, so that no document callback reaches entries being torn down.
    document.removeFoldListener (this);
    document.removeSelectionListener (this);
    content.removeAllChildren();
    items.clear();
    viewport.setViewedComponent (nullptr, false);
}

TextEditor* FoldMap::getHostEditor() const
{
    if (auto* frame = FullEditor::findFrame (*const_cast<FoldMap*> (this)))
        return &frame->editor;

    return nullptr;
}

void FoldMap::rebuild()
{
    if (activations > 0)
    {
        // Several requests during one activation merge into a single rebuild.
        rebuildPending = true;
        return;
    }

    rebuildPending = false;
    // Detached last first: an entry deleted while still a child would look
    // itself up among all the others.
    content.removeAllChildren();
    items.clear();

    int total = 0;

    for (auto* root : document.getFoldRanges().roots)
    {
        auto item = std::make_unique<Item> (root, *this);

        if (item->kind == Hidden)
            continue;

        content.addAndMakeVisible (*item);
        total += item->getHeight();
        items.add (item.release());
    }

    // Must precede resized(), which gives each top-level entry the content's width.
    content.setSize (juce::jmax (0, getWidth() - viewport.getScrollBarThickness()), total);
    resized();
    // New entries know neither the caret nor the visible lines, so both are passed in again.
    selectionChanged();
    displayedLineRangeChanged (displayedLines);
}

// Top-level widths already include their sub-entries. A widest entry of 120 gives 120 + 35 + 10 =
// 165.
int FoldMap::getBestWidth() const
{
    if (items.isEmpty())
        return 10;

    int widest = 0;

    for (auto* i : items)
        widest = juce::jmax (widest, i->width + 35);

    return widest + 10;
}

void FoldMap::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xe3212121));
}

bool FoldMap::keyPressed (const juce::KeyPress& key)
{
    const auto up = key == juce::KeyPress (juce::KeyPress::upKey);
    const auto down = key == juce::KeyPress (juce::KeyPress::downKey);

    if (! up && ! down)
        return false;

    juce::Array<Item*> flat;
    std::function<void (Item&)> add = [&] (Item& i)
    {
        flat.add (&i);

        for (auto* c : i.children)
            add (*c);
    };

    for (auto* i : items)
        add (*i);

    // The flat list holds raw pointers, which a rebuild would leave dangling, so rebuilds wait
    // until this method returns.
    const ActivationScope scope (*this);
    const auto n = flat.size();

    if (up)
    {
        // Searching from the end meets the innermost marked entry first. With A holding A1 and A2
        // and the caret in A1, both A and A1 are marked; up goes to A and down to A2.
        for (int i = n - 2; i >= 0; --i)
        {
            if (flat[i + 1]->caretInside)
            {
                flat[i + 1]->active = false;
                flat[i + 1]->repaint();
                flat[i]->setActive (true, false);
                return true;
            }
        }
    }
    else if (n > 0)
    {
        // Nothing follows the last entry, so the key is left unhandled for the parent component.
        if (flat.getLast()->caretInside)
            return false;

        for (int i = n - 2; i >= 0; --i)
        {
            if (flat[i]->caretInside)
            {
                flat[i]->active = false;
                flat[i]->repaint();
                flat[i + 1]->setActive (true, false);
                return true;
            }
        }
    }

    repaint();
    return false;
}

void FoldMap::resized()
{
    int y = 0;

    for (auto* i : items)
    {
        i->setBounds (0, y, content.getWidth(), i->getHeight());
        y += i->getHeight();
    }

    repaint();

    const auto inset = juce::jmin (10, getWidth());
    viewport.setBounds (inset, 0, getWidth() - inset, getHeight());
}

void FoldMap::foldStateChanged (FoldableLineRange::WeakPtr)
{
    rebuild();
}

void FoldMap::rootWasRebuilt (FoldableLineRange::WeakPtr)
{
    rebuild();
}

void FoldMap::selectionChanged()
{
    // With several selections there is no single caret line, and the marks stay as they were.
    if (document.getNumSelections() != 1)
        return;

    const auto line = document.getSelection (0).head.x;

    for (auto* i : items)
        i->setCaretLine (line);
}

void FoldMap::displayedLineRangeChanged (juce::Range<int> newRange)
{
    // Kept so that rebuild can pass the range to the entries it makes.
    displayedLines = newRange;

    for (auto* i : items)
        i->setDisplayedLines (newRange);

    repaint();
}

} // namespace mcl
