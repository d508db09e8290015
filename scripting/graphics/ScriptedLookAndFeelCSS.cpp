// The style-sheet look-and-feel of script components
// (ScriptedLookAndFeel::CSSLaf, ScriptedLookAndFeel.h).

#include "scripting/graphics/ScriptedLookAndFeel.h"

#include "dialogs/css/components/FlexboxComponent.h"
#include "scripting/objects/ApiHelpers.h"

namespace vantor::ScriptingObjects
{

using namespace simple_css;

namespace
{

// Names both the property read from the style-sheet tree and the one written to the component's
// own properties, so the two places stay in step.
const juce::Identifier classId ("class");

// These names serve twice: as the filter for the colour listener on the component properties, and
// unchanged as the names of the sheet variables that colourChanged sets.
juce::Array<juce::Identifier> colourIds()
{
    return { "bgColour", "itemColour", "itemColour2", "textColour" };
}

} // namespace

//==============================================================================
juce::StringArray ScriptedLookAndFeel::CSSLaf::splitClassWords (const juce::String& text)
{
    // Words may come with or without a leading dot, and runs of spaces leave empty tokens behind.
    // For " .big  red" the result is "big" and "red"; a lone "." shrinks to nothing and is
    // dropped. Callers add the dot back where they need a selector.
    juce::StringArray words;
    words.addTokens (text, " ", "");

    juce::StringArray classes;

    for (auto w : words)
    {
        w = w.trim();

        if (w.startsWithChar ('.'))
            w = w.substring (1);

        if (w.isNotEmpty())
            classes.add (w);
    }

    return classes;
}

// The cache for the component is cleared last, so that the next getForComponent looks the sheet up
// in the collection just attached instead of returning an earlier result.
void ScriptedLookAndFeel::CSSLaf::registerComponentCollection (StyleSheet::Collection& rootCollection,
                                                              juce::Component* c,
                                                              const StyleSheet::Collection& objectCollection)
{
    rootCollection.setIsolated (true);
    rootCollection.setSheetsForComponent (c, objectCollection);
    rootCollection.clearCache (c);
}

// Reads one property under the tree's read lock, so a writer on another thread cannot change the
// tree halfway through. A tree without a lock is read directly.
static juce::var readGuarded (const ScriptedLookAndFeel::CSSLaf::GuardedTree& t, const juce::Identifier& id)
{
    if (t.lock == nullptr)
        return t.tree.getProperty (id);

    const juce::ScopedReadLock sl (*t.lock);
    return t.tree.getProperty (id);
}

// Set-up runs in a fixed order: attach the parsed sheets, give the component its selectors, look
// up its sheet, then start the listeners. A null component ends it at once, and a component for
// which no sheet is found gets no animator, cursor or listeners. Values already in the trees are
// not applied here: start() queues them and they arrive later through the same callbacks as later
// changes.
ScriptedLookAndFeel::CSSLaf::CSSLaf (ScriptedLookAndFeel* scriptObject, CSSRootComponent& root, juce::Component* c,
                                     GuardedTree properties, GuardedTree sheetProperties)
    : StyleSheetLookAndFeel (root),
      object (scriptObject),
      component (c),
      componentProperties (properties),
      styleSheetProperties (sheetProperties)
{
    if (c == nullptr)
        return;

    if (scriptObject != nullptr)
        if (auto parsed = scriptObject->getParsedStyleSheets())
            registerComponentCollection (getCollection(), c, parsed->collection);

    juce::StringArray selectors;

    // The id is accepted with or without its "#": "Knob1" and "#Knob1" both become "#Knob1".
    // Together with the class text "big .red" the selectors are "#Knob1", ".big" and ".red". An
    // empty id adds no selector.
    if (auto id = readGuarded (componentProperties, "id").toString(); id.isNotEmpty())
        selectors.add ("#" + (id.startsWithChar ('#') ? id.substring (1) : id));

    for (const auto& w : splitClassWords (readGuarded (styleSheetProperties, classId).toString()))
        selectors.add ("." + w);

    FlexboxComponent::setCSSClass (*c, selectors);
    // Selectors decide which sheet matches, so the cached result has to go after they change and
    // before the lookup below.
    getCollection().clearCache (c);

    auto sheet = getCollection().getForComponent (c);

    if (sheet == nullptr)
        return;

    getCollection().setAnimator (&root.getAnimator());

    // Without a cursor property in the sheet, the mouse cursor the component already has is left
    // alone.
    if (sheet->getPropertyValue ({ "cursor", 0 }).isValid())
        c->setMouseCursor (sheet->getCursor());

    // The callback holds a raw this pointer, which is why the destructor stops the listeners. Both
    // the script object's additional properties and the style-sheet properties feed it, and each
    // passes an empty id list, which means that no property is filtered out.
    auto onVariable = [this] (juce::Identifier id, juce::var v) { variableChanged (id, v); };

    if (scriptObject != nullptr)
    {
        const auto lock = scriptObject->getAdditionalPropertiesLock();
        variablesListener.start ({ scriptObject->getAdditionalProperties(), &lock->lock, lock.get() }, {}, onVariable);
    }

    styleSheetPropertiesListener.start (styleSheetProperties, {}, onVariable);
    colourListener.start (componentProperties, colourIds(),
                          [this] (juce::Identifier id, juce::var v) { colourChanged (id, v); });
}

ScriptedLookAndFeel::CSSLaf::~CSSLaf()
{
    // Stopping here, before any member is destroyed, ensures that no queued change can call back
    // into a half-destroyed object.
    colourListener.stop();
    variablesListener.stop();
    styleSheetPropertiesListener.stop();
}

//==============================================================================
ScriptedLookAndFeel::CSSLaf::TreeListener::~TreeListener()
{
    stop();
}

// Restartable: an earlier registration is removed first, and an invalid tree leaves the listener
// stopped. An empty ids array watches all properties. The callback does not run from here, since
// current values go through the same queue as later changes.
void ScriptedLookAndFeel::CSSLaf::TreeListener::start (const GuardedTree& t, const juce::Array<juce::Identifier>& ids,
                                                      Callback f)
{
    stop();

    if (! t.tree.isValid())
        return;

    watchedIds = ids;
    callback = std::move (f);

    // Added under the write side: a writer calls the tree's listeners under
    // it, so the list never changes while one is called.
    juce::ReadWriteLock fallback;
    // The local fallback exists so that the scoped lock has something to hold when the tree comes
    // without a lock; being local, it shuts out no other thread.
    const juce::ScopedWriteLock sl (t.lock != nullptr ? *t.lock : fallback);

    guarded = t;
    guarded.tree.addListener (this);

    // Still under the write lock, so no change can slip in between adding the listener and taking
    // the starting values. With the colour filter, a tree holding "bgColour" and "width" queues
    // just "bgColour".
    for (int i = 0; i < guarded.tree.getNumProperties(); ++i)
    {
        const auto name = guarded.tree.getPropertyName (i);

        if (watchedIds.isEmpty() || watchedIds.contains (name))
            queue (name, guarded.tree.getProperty (name));
    }
}

// The order matters. The listener is removed first, under the write lock, so a writer in the
// middle of a notification finishes before it and none can queue anything afterwards. Then the
// pending update is cancelled and the leftover values are dropped. Calling it twice, or without a
// start, is harmless because the tree is invalid by then.
void ScriptedLookAndFeel::CSSLaf::TreeListener::stop()
{
    if (guarded.tree.isValid())
    {
        juce::ReadWriteLock fallback;
        const juce::ScopedWriteLock sl (guarded.lock != nullptr ? *guarded.lock : fallback);
        guarded.tree.removeListener (this);
        guarded.tree = {};
    }

    cancelPendingUpdate();

    const juce::ScopedLock sl (pendingLock);
    pending.clear();
}

void ScriptedLookAndFeel::CSSLaf::TreeListener::valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id)
{
    // On the writer's thread, under its write lock.
    if (t != guarded.tree || (! watchedIds.isEmpty() && ! watchedIds.contains (id)))
        return;

    queue (id, t.getProperty (id));
}

// Can be called from any thread that writes the tree. Values are stored by name, so several writes
// before the update is delivered collapse into the last one: setting "bgColour" three times gives
// one callback with the third value.
void ScriptedLookAndFeel::CSSLaf::TreeListener::queue (const juce::Identifier& id, const juce::var& value)
{
    {
        // A lock of its own, held just for the store. The message thread can then collect values
        // without waiting for the tree's lock.
        const juce::ScopedLock sl (pendingLock);
        pending.set (id, value);
    }

    triggerAsyncUpdate();
}

// Runs on the message thread, where components and sheets may be touched.
void ScriptedLookAndFeel::CSSLaf::TreeListener::handleAsyncUpdate()
{
    juce::NamedValueSet changes;

    {
        const juce::ScopedLock sl (pendingLock);
        // Taking the whole set out under the lock lets the callbacks run without it. A callback
        // that writes to the tree can therefore queue again: the new value lands in the emptied
        // set and triggers another update, while the loop below walks its own local copy.
        std::swap (changes, pending);
    }

    if (callback)
        for (const auto& change : changes)
            callback (change.name, change.value);
}

ScriptedLookAndFeel::Ptr ScriptedLookAndFeel::CSSLaf::get()
{
    return object.get();
}

//==============================================================================
void ScriptedLookAndFeel::CSSLaf::variableChanged (const juce::Identifier& id, const juce::var& value)
{
    // Changes arrive asynchronously, so by now the component may have been deleted or taken out of
    // its CSS root. Such a change is dropped.
    auto* c = component.getComponent();

    if (c == nullptr || CSSRootComponent::findRoot (c) == nullptr)
        return;

    // Fetched before the class branch clears the cache, because this sheet carries the variables
    // set so far.
    auto sheet = getCollection().getForComponent (c);

    if (sheet == nullptr)
        return;

    // A new class list can select a different sheet, so it is handled apart from ordinary
    // variables: store the words, clear the cached match, look up again. Variables live on the
    // sheet, and without the copy the newly matched one would lose the colours and other values
    // set earlier.
    if (id == classId)
    {
        juce::Array<juce::var> classes;

        for (const auto& w : splitClassWords (value.toString()))
            classes.add (w);

        c->getProperties().set (classId, classes);
        getCollection().clearCache (c);

        if (auto next = getCollection().getForComponent (c))
            next->copyVariablesFrom (*sheet);
    }
    else
    {
        // Variables are stored as text, so a number such as 12 becomes "12".
        sheet->setPropertyVariable (id, value.toString());
    }

    c->repaint();
}

// Turns a colour property into a sheet variable of the same name. It follows the same checks as
// variableChanged, then passes the variables on to parts that are drawn with sheets of their own.
void ScriptedLookAndFeel::CSSLaf::colourChanged (const juce::Identifier& id, const juce::var& value)
{
    auto* c = component.getComponent();

    if (c == nullptr || CSSRootComponent::findRoot (c) == nullptr)
        return;

    auto sheet = getCollection().getForComponent (c);

    if (sheet == nullptr)
        return;

    const auto colour = juce::Colour (ApiHelpers::getColourFromVar (value));
    // The text has eight hex digits with alpha first: the colour 0xFF336699 becomes "#FF336699".
    sheet->setPropertyVariable (id, "#" + colour.toDisplayString (true));

    // A slider pack has real child components with their own sheets, while the rows and scrollbar
    // of a list box are reached through element selectors on the list box itself. Hence the two
    // ways of copying.
    if (dynamic_cast<SliderPack*> (c) != nullptr)
        copyVariablesToChildren (*c);
    else if (dynamic_cast<juce::ListBox*> (c) != nullptr)
    {
        copyVariablesToSelector (*c, Selector (ElementType::TableRow));
        copyVariablesToSelector (*c, Selector (ElementType::Scrollbar));
    }

    c->repaint();
}

// Reaches direct children, not deeper levels. Children without a sheet are skipped.
void ScriptedLookAndFeel::CSSLaf::copyVariablesToChildren (juce::Component& c)
{
    auto sheet = getCollection().getForComponent (&c);

    if (sheet == nullptr)
        return;

    for (auto* child : c.getChildren())
        if (auto childSheet = getCollection().getForComponent (child))
            childSheet->copyVariablesFrom (*sheet);
}

// Both lookups use the same component; the selector alone picks the part. Nothing is copied if
// either sheet is missing.
void ScriptedLookAndFeel::CSSLaf::copyVariablesToSelector (juce::Component& c, const Selector& s)
{
    auto sheet = getCollection().getForComponent (&c);
    auto other = getCollection().getForComponent (&c, s);

    if (sheet != nullptr && other != nullptr)
        other->copyVariablesFrom (*sheet);
}

//==============================================================================
juce::Rectangle<float> ScriptedLookAndFeel::CSSLaf::placeText (const StyleSheet& sheet, juce::Rectangle<float> area,
                                                               const juce::String& text)
{
    const auto size = sheet.getPreferredSizeForText (text);
    const auto flags = sheet.getJustification (PseudoState (0), juce::Justification::horizontallyCentred);
    area = sheet.shrinkBySides (area, { "margin", 0 });

    auto x = area.getX();
    auto y = area.getY();

    if ((flags & juce::Justification::horizontallyCentred) != 0)
        x = area.getX() + (area.getWidth() - size.getWidth()) * 0.5f;
    else if ((flags & juce::Justification::right) != 0)
        x = area.getRight() - size.getWidth();

    if ((flags & juce::Justification::verticallyCentred) != 0)
        y = area.getY() + (area.getHeight() - size.getHeight()) * 0.5f;
    else if ((flags & juce::Justification::bottom) != 0)
        y = area.getBottom() - size.getHeight();

    return { x, y, size.getWidth(), size.getHeight() };
}

// The sheet is looked up on context, while bounds and rendering come from c, so the two may be
// different components. With sizeToText the background is drawn just around the text instead of
// across the whole component. False means that there is no label sheet and nothing was drawn, so
// the caller can paint the label itself.
bool ScriptedLookAndFeel::CSSLaf::drawLabelText (juce::Graphics& g, juce::Component& c, juce::Component& context,
                                                 const juce::String& text, bool sizeToText)
{
    auto sheet = getCollection().getForComponent (&context, Selector (ElementType::Label));

    if (sheet == nullptr)
        return false;

    auto area = c.getLocalBounds().toFloat();

    if (sizeToText)
        area = placeText (*sheet, area, text);
    else
        getStateWatcher().checkChanges (&c, sheet, 0);

    Renderer r (&c, getStateWatcher());
    r.setStoredState (0, true);
    r.drawBackground (g, area, sheet);
    r.renderText (g, area, text, sheet, PseudoElementType::None, juce::Justification::centred);
    return true;
}

juce::Rectangle<int> ScriptedLookAndFeel::CSSLaf::getLabelTextSize (juce::Component& context, const juce::String& text)
{
    auto sheet = getCollection().getForComponent (&context, Selector (ElementType::Label));

    if (sheet == nullptr)
        return {};

    // The large area is merely room to measure in, since the position is thrown away. The limits
    // keep width and height between 0 and 10000 before they are converted to int. Without a label
    // sheet the result is an empty rectangle.
    const auto placed = placeText (*sheet, { 0.0f, 0.0f, 10000.0f, 10000.0f }, text);
    return { 0, 0, juce::roundToInt (juce::jlimit (0.0f, 10000.0f, placed.getWidth())),
             juce::roundToInt (juce::jlimit (0.0f, 10000.0f, placed.getHeight())) };
}

void ScriptedLookAndFeel::CSSLaf::drawResizableEdge (juce::Graphics& g, juce::ResizableEdgeComponent& edge,
                                                     bool isMouseOver, bool isMouseDragging)
{
    auto sheet = getCollection().getForComponent (&edge, Selector (SelectorType::Class, "waveformedge"));
    const auto area = edge.getLocalBounds().toFloat();

    if (sheet == nullptr)
    {
        // With no matching sheet the edge is filled in solid red, so it stays visible.
        g.setColour (juce::Colour (0xffff0000));
        g.fillRect (area);
        return;
    }

    // Left and right edges share one sheet and are told apart by first and last. An edge that is
    // not an AreaEdge counts as last.
    auto* areaEdge = dynamic_cast<AudioDisplayComponent::SampleArea::AreaEdge*> (&edge);
    const bool left = areaEdge != nullptr && areaEdge->getEdgeKind() == juce::ResizableEdgeComponent::leftEdge;
    int state = left ? PseudoClassFirst : PseudoClassLast;

    // Dragging implies hover, so the hover style holds even when the mouse gets ahead of the edge.
    // A dragged left edge ends up with first, hover and active together.
    if (isMouseOver || isMouseDragging)
        state |= PseudoClassHover;

    if (isMouseDragging)
        state |= PseudoClassActive;

    Renderer r (&edge, getStateWatcher());
    r.setStoredState (state, true);
    getStateWatcher().checkChanges (&edge, sheet, state);
    r.drawBackground (g, area, sheet);
}

// Stores the path as text, since variables are strings. MemoryBlock writes its own form of Base64
// with the size in front, so it has to be read back with MemoryBlock::fromBase64Encoding and not
// with a standard decoder.
void ScriptedLookAndFeel::CSSLaf::setPathVariable (StyleSheet& sheet, const juce::Identifier& name, const juce::Path& p)
{
    juce::MemoryOutputStream out;
    p.writePathToStream (out);
    sheet.setPropertyVariable (name, out.getMemoryBlock().toBase64Encoding());
}

bool ScriptedLookAndFeel::CSSLaf::drawPlayhead (juce::Graphics& g, juce::Component& c, double position,
                                                juce::Rectangle<float> area)
{
    auto sheet = getCollection().getForComponent (&c, Selector (SelectorType::Class, "playhead"));

    if (sheet == nullptr)
        return false;

    // The position reaches the sheet as a variable with four decimals, 0.33333 as "0.3333", and
    // must be set before drawing. NaN and infinity become 0, so the sheet does not receive text
    // that is no number.
    sheet->setPropertyVariable ("playhead", juce::String (std::isfinite (position) ? position : 0.0, 4));

    Renderer r (&c, getStateWatcher());
    r.setStoredState (0, true);
    r.drawBackground (g, area, sheet);
    return true;
}

bool ScriptedLookAndFeel::CSSLaf::drawRangeEdge (juce::Graphics& g, AudioDisplayComponent::SampleArea::AreaEdge& edge,
                                                 bool isMouseOver, bool isMouseDragging)
{
    drawResizableEdge (g, edge, isMouseOver, isMouseDragging);
    // True in all cases, because drawResizableEdge paints something even when it finds no sheet.
    return true;
}

//==============================================================================
void ScriptedLookAndFeel::CSSLaf::drawPresetBrowserBackground (juce::Graphics& g, juce::Component& browser)
{
    auto sheet = getCollection().getForComponent (&browser);

    if (sheet == nullptr)
    {
        // The qualified call runs the default drawing of the base class. The other preset browser
        // methods use the same fallback when their sheet is missing.
        PresetBrowserLookAndFeelMethods::drawPresetBrowserBackground (g, browser);
        return;
    }

    Renderer r (&browser, getStateWatcher());
    r.setStoredState (0, true);
    getStateWatcher().checkChanges (&browser, sheet, 0);
    r.drawBackground (g, browser.getLocalBounds().toFloat(), sheet);
}

// With a sheet, the background and the empty text cover the full bounds of the column; listArea
// and columnIndex matter just to the fallback.
void ScriptedLookAndFeel::CSSLaf::drawPresetBrowserColumnBackground (juce::Graphics& g, juce::Component& column,
                                                                    int columnIndex, juce::Rectangle<int> listArea,
                                                                    const juce::String& emptyText)
{
    auto sheet = getCollection().getForComponent (&column);

    if (sheet == nullptr)
    {
        PresetBrowserLookAndFeelMethods::drawPresetBrowserColumnBackground (g, column, columnIndex, listArea, emptyText);
        return;
    }

    Renderer r (&column, getStateWatcher());
    r.setStoredState (0, true);
    getStateWatcher().checkChanges (&column, sheet, 0);

    const auto area = column.getLocalBounds().toFloat();
    r.drawBackground (g, area, sheet);

    if (emptyText.isNotEmpty())
        r.renderText (g, area, emptyText, sheet);
}

// Uses state 0, so the font, and any width measured with it, does not change with hover or
// selection. Without a sheet the default font is used at height 14.
juce::Font ScriptedLookAndFeel::CSSLaf::getTagFont (juce::Component& tagButton)
{
    if (auto sheet = getCollection().getForComponent (&tagButton, Selector (SelectorType::Class, "tag-button")))
        return sheet->getFont (PseudoState (0), tagButton.getLocalBounds().toFloat());

    return font.withHeight (14.0f);
}

void ScriptedLookAndFeel::CSSLaf::drawPresetBrowserTag (juce::Graphics& g, juce::Component& tagButton, bool hover,
                                                       bool blinking, bool active, bool selected,
                                                       const juce::String& name, juce::Rectangle<int> position)
{
    auto sheet = getCollection().getForComponent (&tagButton);

    if (sheet == nullptr)
    {
        PresetBrowserLookAndFeelMethods::drawPresetBrowserTag (g, tagButton, hover, blinking, active, selected, name,
                                                               position);
        return;
    }

    // The four flags map onto CSS pseudo-classes: blinking has none of its own and is shown as
    // focus, and selected becomes checked. They can combine, so a selected tag under the mouse has
    // hover and checked set.
    const int state = (hover ? PseudoClassHover : 0) | (blinking ? PseudoClassFocus : 0)
                      | (active ? PseudoClassActive : 0) | (selected ? PseudoClassChecked : 0);

    Renderer r (&tagButton, getStateWatcher());
    r.setStoredState (state, true);
    getStateWatcher().checkChanges (&tagButton, sheet, state);

    const auto area = tagButton.getLocalBounds().toFloat();
    r.drawBackground (g, area, sheet);
    r.renderText (g, area, name, sheet);
}

// Draws the dialog in up to three layers: background, title strip, then the text in what is left.
// Title and text have separate sheets, found by ID, and a part without one is not drawn.
void ScriptedLookAndFeel::CSSLaf::drawPresetBrowserDialog (juce::Graphics& g, juce::Component& dialog,
                                                          juce::Rectangle<int> area, juce::Rectangle<int> labelArea,
                                                          const juce::String& title, const juce::String& text)
{
    auto sheet = getCollection().getForComponent (&dialog);

    if (sheet == nullptr)
    {
        PresetBrowserLookAndFeelMethods::drawPresetBrowserDialog (g, dialog, area, labelArea, title, text);
        return;
    }

    getStateWatcher().checkChanges (&dialog, sheet, 0);

    {
        Renderer r (&dialog, getStateWatcher());
        r.setStoredState (0, true);
        r.drawBackground (g, sheet->getArea (area.toFloat(), PseudoState (0)), sheet);
    }

    auto rest = area.toFloat();

    if (auto titleSheet = getCollection().getForComponent (&dialog, Selector (SelectorType::ID, "modal-title")))
    {
        // The title takes its preferred height but no more than there is. In a dialog 200 high
        // with a title of 30, the text gets the lower 170; with no title sheet it gets all 200.
        const auto height = juce::jmin (titleSheet->getPreferredSizeForText (title).getHeight(), rest.getHeight());
        const auto titleArea = rest.removeFromTop (juce::jmax (0.0f, height));

        Renderer r (&dialog, getStateWatcher(), 0);
        r.setStoredState (0, true);
        r.drawBackground (g, titleArea, titleSheet);
        r.renderText (g, titleArea, title, titleSheet);
    }

    if (auto textSheet = getCollection().getForComponent (&dialog, Selector (SelectorType::ID, "modal-text")))
    {
        Renderer r (&dialog, getStateWatcher(), 1);
        r.setStoredState (0, true);
        r.drawBackground (g, rest, textSheet);
        r.renderText (g, rest, text, textSheet);
    }
}

void ScriptedLookAndFeel::CSSLaf::drawPresetBrowserListItem (juce::Graphics& g, juce::Component& column,
                                                            int columnIndex, int rowIndex, const juce::String& itemName,
                                                            juce::Rectangle<int> position, bool rowIsSelected,
                                                            bool deleteMode, bool hover)
{
    auto sheet = getCollection().getForComponent (&column, Selector (ElementType::TableRow));

    if (sheet == nullptr)
    {
        PresetBrowserLookAndFeelMethods::drawPresetBrowserListItem (g, column, columnIndex, rowIndex, itemName,
                                                                    position, rowIsSelected, deleteMode, hover);
        return;
    }

    const int state = (hover ? PseudoClassHover : 0) | (rowIsSelected ? PseudoClassChecked : 0);

    // All rows are painted through the one column component, so the row index is passed to both
    // the renderer and the state watcher to keep the hover and selection state of one row apart
    // from that of another.
    Renderer r (&column, getStateWatcher(), rowIndex);
    r.setStoredState (state, true);
    getStateWatcher().checkChanges (&column, rowIndex, sheet, state);

    const auto area = position.toFloat();
    r.drawBackground (g, area, sheet);
    r.renderText (g, area, itemName, sheet);
}

void ScriptedLookAndFeel::CSSLaf::drawPresetBrowserSearchBar (juce::Graphics& g, juce::Component& searchBar,
                                                             juce::Rectangle<int> area)
{
    // Default drawing applies just when the search bar has no sheet; otherwise this method paints
    // nothing.
    if (getCollection().getForComponent (&searchBar) == nullptr)
        PresetBrowserLookAndFeelMethods::drawPresetBrowserSearchBar (g, searchBar, area);
}

} // namespace vantor::ScriptingObjects
