/*
 * Lays out the icon buttons and search field of a document preview, passes clicks on to that
 * preview, and runs the popup that searches the current page and the database. Typed text goes
 * from the field's editor to setSearchText, which starts a 200 ms timer; timerCallback then
 * collects page matches, rebuilds the result rows and resizes the popup. The popup is held in
 * preview.currentSearchResults and can be absent, so the bar tests that pointer before using it.
 * Opening a row navigates first and posts the popup's removal to the message queue, because the
 * row belongs to the popup.
 */
#include "docs/display/MarkdownPreview.h"

#include "ui/lookandfeel/VantorLookAndFeel.h"

#include <cmath>

namespace vantor
{

namespace
{
    // Opaque ARGB value shared by the field's colours in the constructor and the open editor's
    // colours in editorShown, so the two stay in step.
    const juce::Colour signalColour { 0xff90ffb1 };

    // Builds a rectangle whose size cannot go below zero. The layouts subtract fixed margins from
    // cells that may have shrunk to nothing: a cell of 10 less 24 would be -14, which becomes 0
    // here.
    juce::Rectangle<int> clampedRect (int x, int y, int w, int h)
    {
        return { x, y, juce::jmax (0, w), juce::jmax (0, h) };
    }
}

//==============================================================================
// The bar

MarkdownPreview::Topbar::Topbar (MarkdownPreview& parent)
    : preview (parent)
{
    // The contents button shows the book (its own name has no icon).
    const auto book = iconFactory.createPath ("book");
    // The same path is given twice, so this button keeps its picture when its state changes.
    tocButton.setShapes (book, book);

    // With this set, JUCE flips the toggle state before it reports the click, so buttonClicked
    // reads the new state and not the one before the press.
    for (auto* b : { &nightButton, &selectButton, &editButton })
        b->setClickingTogglesState (true);

    // Paired with the removal in the destructor, which has to ask for the holder again because it
    // may be gone by then.
    preview.getHolder().addDatabaseListener (this);

    for (auto* b : getButtons())
        addAndMakeVisible (b);

    // One click opens the editor, a double click is not needed, and losing the focus keeps the
    // typed text instead of discarding it.
    searchField.setEditable (true, false, false);
    searchField.setColour (juce::Label::backgroundColourId, juce::Colour (0x22000000));
    searchField.setColour (juce::Label::textColourId, juce::Colours::white);
    searchField.setColour (juce::Label::textWhenEditingColourId, juce::Colours::white);
    searchField.setColour (juce::Label::outlineWhenEditingColourId, signalColour);
    searchField.setColour (juce::TextEditor::highlightColourId, signalColour);
    searchField.setColour (juce::TextEditor::focusedOutlineColourId, signalColour);
    searchField.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::black);
    searchField.setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    searchField.setFont (getStyleFont());
    addAndMakeVisible (searchField);
    searchField.addListener (this);

    searchIcon = iconFactory.createPath ("Search");

    // Run once by hand, since a holder that already lacks its cached content may send no further
    // notice to a bar that has only just registered.
    databaseRebuilt();
}

MarkdownPreview::Topbar::~Topbar()
{
    // The field's editor listens to the bar: it goes first.
    searchField.hideEditor (true);
    // Has to follow hideEditor: closing the editor calls editorHidden, which detaches the bar from
    // it, and that call arrives only while the bar still listens to the field. Passing true above
    // drops the typed text, so closing does not count as an edit.
    searchField.removeListener (this);

    if (auto* holder = preview.getLiveHolder())
        holder->removeDatabaseListener (this);
}

std::array<VantorShapeButton*, 8> MarkdownPreview::Topbar::getButtons()
{
    return { &tocButton, &homeButton, &backButton, &forwardButton, &nightButton, &selectButton, &rebuildButton, &editButton };
}

// Reads the preview's internalComponent, and the constructor calls this, so that member must
// already be built when the bar is created.
juce::Font MarkdownPreview::Topbar::getStyleFont() const
{
    const auto& style = preview.internalComponent.styleData;
    return style.font.withHeight (style.fontSize);
}

void MarkdownPreview::Topbar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff444444));
    // The icon path is in the bar's own coordinates, placed by resized. When the search is
    // switched off that path is empty and this fill draws nothing.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
    g.fillPath (searchIcon);
}

void MarkdownPreview::Topbar::applyButtonColours()
{
    const auto normal = juce::Colours::white.withAlpha ((juce::uint8) 0xcc);

    for (auto* b : { &tocButton, &nightButton, &selectButton })
        b->setColours (normal, juce::Colours::white, juce::Colours::white);

    // The constructor made each button from getButtons visible, this one included. It gets no cell
    // in resized, so it is hidden here on each layout.
    homeButton.setVisible (false);
}

// Hands out square cells from the left, then one at the right end for editing, and leaves what
// remains to the search. Until the right-hand cell is taken, x + freeWidth equals the full width.
// With flags 0x42, width 400 and height 48, cells are 48 wide and buttons 24: contents at 12, back
// at 60, forward at 108 and selection at 156.
void MarkdownPreview::Topbar::resized()
{
    applyButtonColours();

    const auto flags = preview.viewOptions;
    const auto h = getHeight();
    auto x = 0;
    auto freeWidth = getWidth();

    // Hidden buttons return before x moves, so they leave no gap. The cell is capped by the free
    // width, so in a narrow bar the later buttons shrink to nothing instead of running past the
    // edge.
    const auto place = [&] (juce::Component& c, bool shown)
    {
        if (! shown)
        {
            c.setVisible (false);
            return;
        }

        const auto cell = juce::jmin (freeWidth, h);
        c.setVisible (true);
        c.setBounds (clampedRect (x + 12, 12, cell - 24, h - 24));
        x += cell;
        freeWidth -= cell;
    };

    place (tocButton, (flags & 0x40) != 0);
    place (rebuildButton, (flags & 8) != 0);
    place (backButton, (flags & 2) != 0);
    place (forwardButton, (flags & 2) != 0);
    // Either of the two bits is enough to show this button.
    place (nightButton, (flags & 0x10) != 0 || (flags & 0x80) != 0);
    place (selectButton, true);

    if ((flags & 8) != 0)
    {
        const auto cell = juce::jmin (freeWidth, h);
        editButton.setVisible (true);
        // Placed from the right edge: with width 400 and height 48 it starts at 400 - 48 + 12 =
        // 364. Only freeWidth shrinks afterwards, not x, so the search area still begins after the
        // left-hand buttons.
        editButton.setBounds (clampedRect (x + freeWidth - cell + 12, 12, cell - 24, h - 24));
        freeWidth -= cell;
    }
    else
    {
        editButton.setVisible (false);
    }

    if ((flags & 4) != 0)
    {
        const auto cell = juce::jmin (freeWidth, h);
        // Loaded anew on each layout, so the scaling starts from the stored drawing and not from
        // the result of the previous size.
        searchIcon = iconFactory.createPath ("Search");
        PathHelpers::scalePathIntoArea (searchIcon, clampedRect (x + 12, 12, cell - 24, h - 24).toFloat());

        const auto rest = freeWidth - cell;
        searchField.setVisible (true);
        // With only flag 4 set, width 400 and height 48, the selection button takes 48 and the
        // icon the next 48. The field then starts at 101 and is 304 - 10 = 294 wide, ending 5
        // before the edge.
        searchField.setBounds (clampedRect (x + cell + 5, 5, rest - 10, h - 10));
    }
    else
    {
        searchField.setVisible (false);
        searchIcon.clear();
    }

    repaint();
}

void MarkdownPreview::Topbar::buttonClicked (juce::Button* b)
{
    if (b == &tocButton)
    {
        preview.toc.setVisible (! preview.toc.isVisible());
        // Showing or hiding the contents changes the room left for the page, so the preview is
        // laid out again at once.
        preview.resized();
    }
    else if (b == &backButton)
    {
        preview.renderer.navigate (true);
    }
    else if (b == &forwardButton)
    {
        preview.renderer.navigate (false);
    }
    else if (b == &nightButton)
    {
        const bool on = nightButton.getToggleState();
        preview.setStyleData (on ? MarkdownStyleData::makeLightStyle() : MarkdownStyleData());
        nightButton.setToggleStateAndUpdateIcon (on, true);
        applyButtonColours();
    }
    else if (b == &selectButton)
    {
        const bool on = selectButton.getToggleState();
        preview.setSelectMode (on);
        selectButton.setToggleStateAndUpdateIcon (on, true);
        applyButtonColours();
    }
    else if (b == &rebuildButton)
    {
        preview.rebuild();
    }
    else if (b == &editButton)
    {
        const bool on = editButton.getToggleState();
        editButton.setToggleStateAndUpdateIcon (on, true);
        preview.enableEditing (on);
    }
}

void MarkdownPreview::Topbar::labelTextChanged (juce::Label* label)
{
    const auto text = label->getText();

    // Only a path from the root is followed when the field's text is committed; other text is left
    // to the popup, which has already been searching it.
    if (! text.startsWith ("/"))
        return;

    auto* holder = preview.getLiveHolder();
    preview.renderer.gotoLink (MarkdownLink (holder != nullptr ? holder->getDatabaseRootDirectory() : preview.rootDirectory, text));
}

void MarkdownPreview::Topbar::editorShown (juce::Label*, juce::TextEditor& editor)
{
    editor.setColour (juce::TextEditor::highlightColourId, signalColour);
    editor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::black);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, signalColour);
    editor.setColour (juce::CaretComponent::caretColourId, juce::Colours::white);

    // The label creates a new editor each time editing starts, so the bar registers here and
    // editorHidden undoes the same three registrations before that editor goes.
    editor.addListener (this);
    editor.addKeyListener (this);
    editor.addMouseListener (this, true);
    openSearchResults();
}

void MarkdownPreview::Topbar::editorHidden (juce::Label*, juce::TextEditor& editor)
{
    editor.removeListener (this);
    editor.removeKeyListener (this);
    editor.removeMouseListener (this);
}

void MarkdownPreview::Topbar::textEditorTextChanged (juce::TextEditor& editor)
{
    // With no popup open, for example after Escape, typing is ignored here until openSearchResults
    // has run again.
    if (preview.currentSearchResults != nullptr)
        preview.currentSearchResults->setSearchText (editor.getText());
}

void MarkdownPreview::Topbar::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    preview.closeSearchResults();
}

bool MarkdownPreview::Topbar::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Tested before the modifier check below, which would turn it away on platforms where the
    // command modifier is Ctrl.
    if (key == juce::KeyPress ('f', juce::ModifierKeys::commandModifier, 0))
    {
        openSearchResults();
        return true;
    }

    const auto mods = key.getModifiers();

    // Returning false leaves the key to the editor, so combinations such as Shift with an arrow
    // keep their usual text editing meaning.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        if (preview.currentSearchResults != nullptr)
            preview.currentSearchResults->moveSelection (code == juce::KeyPress::downKey);

        // The arrows are consumed even with no popup open, so they do not reach the single-line
        // editor.
        return true;
    }

    if (code == juce::KeyPress::returnKey)
    {
        // While the editor is open the label still holds the text from before the edit, so the
        // editor's own text is preferred.
        const auto text = searchField.getCurrentTextEditor() != nullptr ? searchField.getCurrentTextEditor()->getText()
                                                                         : searchField.getText();

        if (text.startsWith ("/"))
        {
            preview.renderer.gotoLink (MarkdownLink (preview.rootDirectory, text));
            searchField.hideEditor (false);
            searchField.setText ({}, juce::dontSendNotification);
            preview.currentSearchResults.reset();
        }
        else if (preview.currentSearchResults != nullptr)
        {
            preview.currentSearchResults->openSelected();
        }

        return true;
    }

    if (code == juce::KeyPress::tabKey)
    {
        // Tab steps to the next page match through the button's own click path. The call runs
        // later from the message queue, when the preview or its popup may be gone, so both are
        // tested again.
        juce::MessageManager::callAsync ([safePreview = juce::Component::SafePointer<MarkdownPreview> (&preview)]
        {
            if (safePreview != nullptr && safePreview->currentSearchResults != nullptr)
                safePreview->currentSearchResults->nextMatchButton.triggerClick();
        });

        return true;
    }

    return false;
}

// Creates the popup as a child of the preview, not of the bar, so it can hang below the bar's
// bottom edge. A second call while it is open does nothing.
void MarkdownPreview::Topbar::openSearchResults()
{
    if (preview.currentSearchResults != nullptr)
        return;

    preview.currentSearchResults = std::make_unique<SearchResults> (*this);
    auto& results = *preview.currentSearchResults;
    preview.addAndMakeVisible (results);

    const auto corner = preview.getLocalPoint (&searchField, searchField.getLocalBounds().getBottomLeft());
    // The width must be set before the first search, because the rows are measured against the
    // viewport's width. The height of 24 is provisional; timerCallback replaces it.
    results.setBounds (corner.x, corner.y, searchField.getWidth(), 24);

    auto* editor = searchField.getCurrentTextEditor();
    results.setSearchText (editor != nullptr ? editor->getText() : searchField.getText());
    // Runs the search at once instead of waiting for the delay that setSearchText has just
    // started, and stops that timer on its way out.
    results.timerCallback();

    results.grabKeyboardFocus();
}

void MarkdownPreview::Topbar::databaseRebuilt()
{
    // A rebuild puts a new database in the old one's place (which may then
    // go): the search reads the one in place.
    auto* holder = preview.getLiveHolder();

    if (holder == nullptr)
        return;

    // Only a pointer that is already set is replaced; a null one stays null, and rebuildResults
    // then lists nothing.
    if (database != nullptr)
        database = &holder->getDatabase();

    if (! holder->cachedContentMissing)
        return;

    // Posted instead of called, as the constructor also comes through here, while the preview that
    // owns the bar is still being built. Holder and preview can each disappear before the message
    // runs, so both are held weakly.
    juce::MessageManager::callAsync ([weakHolder = juce::WeakReference<MarkdownDatabaseHolder> (holder),
                                      safePreview = juce::Component::SafePointer<MarkdownPreview> (&preview)]
    {
        if (weakHolder != nullptr && safePreview != nullptr)
            safePreview->rebuild();
    });
}

//==============================================================================
// The search popup

MarkdownPreview::Topbar::SearchResults::SearchResults (Topbar& bar)
    : topbar (bar), preview (bar.preview)
{
    // The false means the viewport does not delete the list, which is a member of this popup. The
    // destructor detaches it again before the members go.
    viewport.setViewedComponent (&listContent, false);
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    addAndMakeVisible (viewport);

    shadow.setOwner (this);

    // Added hidden: resized shows these three only when the current page has matches.
    addChildComponent (nextMatchButton);
    addChildComponent (previousMatchButton);
    addChildComponent (pageMatchLabel);

    pageMatchLabel.setEditable (false);
    pageMatchLabel.setFont (topbar.getStyleFont());
    pageMatchLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0xffff0000).withSaturation (0.3f));
}

MarkdownPreview::Topbar::SearchResults::~SearchResults()
{
    viewport.setViewedComponent (nullptr, false);
}

void MarkdownPreview::Topbar::SearchResults::setSearchText (const juce::String& text)
{
    searchText = text;
    // Starting a running timer resets its countdown, so quick typing leads to one search, 200 ms
    // after the last change.
    startTimer (200);
    selectedIndex = 0;
}

void MarkdownPreview::Topbar::SearchResults::timerCallback()
{
    const auto found = preview.renderer.searchInContent (searchText);
    pageMatches.clearQuick();

    for (const auto& r : found)
        pageMatches.add (r);

    updatePageMatchLabel();
    preview.repaint();
    rebuildResults();

    // The list part is capped at 350 and scrolls beyond that; the strip for page matches comes on
    // top. A list of 500 with matches gives 350 + 32 = 382, and a list of 74 without matches gives
    // 74.
    auto h = juce::jmin (350, listContent.getHeight());

    if (! pageMatches.isEmpty())
        h += 32;

    setSize (getWidth(), h);
    // Makes the repeating timer fire once for each setSearchText.
    stopTimer();
}

void MarkdownPreview::Topbar::SearchResults::addResult (const MarkdownDataBase::Item& item)
{
    // exactMatches owns the row, while items holds a plain pointer to it for layout and selection.
    auto* c = exactMatches.add (new ItemComponent (item, preview.internalComponent.styleData));
    items.add (c);
    listContent.addAndMakeVisible (c);
}

void MarkdownPreview::Topbar::SearchResults::rebuildResults()
{
    // The database goes with its holder: a preview that outlived it lists
    // what it had.
    auto* database = preview.getLiveHolder() != nullptr ? topbar.database : nullptr;

    if (database == nullptr)
        return;

    // The selection and the plain pointers are dropped before exactMatches deletes the rows they
    // refer to.
    selectedItem = nullptr;
    items.clearQuick();
    exactMatches.clear();

    const auto w = viewport.getMaximumVisibleWidth();

    if (searchText.isEmpty())
    {
        // An empty search has no rows, but a height of 20 keeps the popup visible as a thin strip.
        listContent.setSize (w, 20);
        return;
    }

    if (searchText.startsWith ("/"))
    {
        const MarkdownLink link (preview.rootDirectory, searchText);

        for (const auto& item : database->getAllItems())
        {
            if (item.url == link)
            {
                addResult (item);
                // At most one row is listed for a typed path; the search ends at the first equal
                // link.
                break;
            }
        }
    }
    else
    {
        // This is a copy, so sorting leaves the database's own order alone. Sorting comes before
        // filtering, so when maxResults cuts the list short, the matches earliest in that order
        // are kept.
        auto list = database->getAllItems();
        MarkdownDataBase::Item::sortByWeight (list);

        for (const auto& item : list)
        {
            if (exactMatches.size() >= maxResults)
                break;

            if (item.matchesSearchText (searchText))
                addResult (item);
        }
    }

    auto y = 0;

    for (auto* c : items)
    {
        const auto h = c->calculateHeight (w);
        c->setBounds (0, y, w, h);
        // A row without height takes no gap either. Heights 30, 0 and 40 give tops of 0, 32 and 32
        // and a content height of 74.
        y += h > 0 ? h + 2 : 0;
    }

    listContent.setSize (w, y);
}

// With nothing selected, either direction picks the first row. Down from the last row wraps to the
// first. Up from the first of three sets the index to 3, where the array returns null, so no row
// is selected.
void MarkdownPreview::Topbar::SearchResults::moveSelection (bool down)
{
    if (selectedItem == nullptr)
    {
        selectedIndex = 0;
    }
    else if (down)
    {
        if (++selectedIndex >= items.size())
            selectedIndex = 0;
    }
    else if (--selectedIndex < 0)
    {
        // No result at this index: the selection is cleared, and the next
        // press starts at the first result again.
        selectedIndex = items.size();
    }

    selectedItem = items[selectedIndex];

    // The selection is drawn as hovering; a cleared one draws none.
    for (auto* c : items)
    {
        c->hovered = (c == selectedItem.get());
        c->repaint();
    }

    if (auto* s = selectedItem.get())
    {
        const auto visible = viewport.getViewArea();

        if (! visible.contains (s->getPosition()))
        {
            // A row below the view is scrolled just far enough to sit at the bottom edge: a bottom
            // of 500 in a view of 300 gives position 200. Otherwise its top goes to the top edge.
            if (visible.getBottom() < s->getY())
                viewport.setViewPosition (0, s->getBottom() - visible.getHeight());
            else
                viewport.setViewPosition (0, s->getY());
        }
    }
}

void MarkdownPreview::Topbar::SearchResults::openSelected()
{
    if (auto* s = selectedItem.get())
        s->openItem();
}

void MarkdownPreview::Topbar::SearchResults::updatePageMatchLabel()
{
    if (pageMatches.isEmpty())
        pageMatchLabel.setText ("No matches", juce::dontSendNotification);
    else
        pageMatchLabel.setText ("Search in current page:" + juce::String (pageMatchIndex + 1) + "/"
                                    + juce::String (pageMatches.size()),
                                juce::dontSendNotification);
}

// Steps through the page matches in a ring. With three matches, next goes from 2 to 0 and previous
// from 0 to 2. With none, next gives 0 and previous -1; both fail the range test below, and an
// empty rectangle is passed on.
void MarkdownPreview::Topbar::SearchResults::buttonClicked (juce::Button* b)
{
    const auto count = pageMatches.size();

    if (b == &nextMatchButton)
    {
        if (++pageMatchIndex >= count || pageMatchIndex < 0)
            pageMatchIndex = 0;
    }
    else if (b == &previousMatchButton)
    {
        // From before the first match (or an index out of range) it goes to
        // the last one, as it does from the first.
        if (pageMatchIndex <= 0 || pageMatchIndex >= count)
            pageMatchIndex = count - 1;
        else
            --pageMatchIndex;
    }
    else
    {
        return;
    }

    // Shrinks the popup to the match strip, so the result list no longer covers the page being
    // scrolled.
    setSize (getWidth(), 32);
    preview.internalComponent.scrollToSearchResult (juce::isPositiveAndBelow (pageMatchIndex, count)
                                                        ? pageMatches.getReference (pageMatchIndex)
                                                        : juce::Rectangle<float>());
    preview.repaint();
    updatePageMatchLabel();
}

void MarkdownPreview::Topbar::SearchResults::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff333333));
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x1a));
}

void MarkdownPreview::Topbar::SearchResults::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    if (! pageMatches.isEmpty())
    {
        const auto r = juce::jmin (h, 32);
        const auto c = juce::jmin (w, 32);
        // The second cell gets only what the first one left, so a narrow popup never gives it a
        // negative width.
        const auto c2 = juce::jmin (w - c, 32);

        nextMatchButton.setVisible (true);
        previousMatchButton.setVisible (true);
        pageMatchLabel.setVisible (true);

        nextMatchButton.setBounds (clampedRect (w - c + 6, 6, c - 12, r - 12));
        // At width 300 the next button starts at 274, the previous one at 242, and the label fills
        // the first 236.
        previousMatchButton.setBounds (clampedRect (w - c - c2 + 6, 6, c2 - 12, r - 12));
        pageMatchLabel.setBounds (clampedRect (0, 0, w - c - c2, r));
        viewport.setBounds (clampedRect (0, r, w, h - r));
    }
    else
    {
        nextMatchButton.setVisible (false);
        previousMatchButton.setVisible (false);
        pageMatchLabel.setVisible (false);
        viewport.setBounds (getLocalBounds());
    }
}

//==============================================================================
// One result

MarkdownPreview::Topbar::SearchResults::ItemComponent::ItemComponent (const MarkdownDataBase::Item& entry,
                                                                      const MarkdownStyleData& styleData)
    : style (&styleData), descriptionRenderer ({}), item (entry)
{
    // The style first (it parses a text it has), then one parse.
    descriptionRenderer.setStyleData (styleData);
    descriptionRenderer.setNewText (entry.description);
}

MarkdownPreview::Topbar::SearchResults::ItemComponent::~ItemComponent()
{
    // Weak references to this row, such as the popup's selection, read as null from here on.
    masterReference.clear();
}

juce::Font MarkdownPreview::Topbar::SearchResults::ItemComponent::getTitleFont()
{
    return juce::Font (14.0f);
}

int MarkdownPreview::Topbar::SearchResults::ItemComponent::calculateHeight (int width)
{
    const auto title = item.keywords[0];
    // Rounded up so the title is not cut off, plus 20 for padding. A text 80.3 wide gives 81 + 20
    // = 101.
    const auto titleWidth = (int) std::ceil (getTitleFont().getStringWidthFloat (title)) + 20;

    // Zero stands for not yet measured, so a row keeps its first non-zero height even if a later
    // call passes another width. The list creates new rows for each search.
    if (cachedHeight == 0)
    {
        // Must use the same width as the draw call in paint, or the text would wrap differently
        // from what was measured. At width 400 with a title of 101, both use 289.
        const auto h = descriptionRenderer.getHeightForWidth ((float) (width - 10 - titleWidth));
        // A non-finite height must not reach the integer conversion, so it becomes 0, and the
        // limit keeps very tall results within int range.
        cachedHeight = std::isfinite (h) ? (int) juce::jlimit (0.0f, 1.0e6f, h) : 0;
    }

    titleArea = { 0, 0, titleWidth, cachedHeight };
    return cachedHeight;
}

void MarkdownPreview::Topbar::SearchResults::ItemComponent::paint (juce::Graphics& g)
{
    // Pressed wins over hovered. The keyboard selection sets hovered too, so a row chosen with the
    // arrows looks like one under the mouse.
    const auto alpha = pressed ? 0.6f : (hovered ? 0.3f : 0.1f);
    g.fillAll (juce::Colour (0xff808080).withAlpha (alpha));

    g.setColour (item.colour);
    g.fillRect (0, 0, 3, getHeight());

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x1a));
    g.fillRect (titleArea);

    g.setColour (juce::Colours::white);
    g.setFont (getTitleFont());
    g.drawText (item.keywords[0], titleArea, juce::Justification::centred, true);

    const auto titleWidth = titleArea.getWidth();
    descriptionRenderer.draw (g, juce::Rectangle<int> (titleWidth + 5, 0, getWidth() - titleWidth - 10, getHeight() - 10).toFloat());
}

void MarkdownPreview::Topbar::SearchResults::ItemComponent::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    repaint();
}

void MarkdownPreview::Topbar::SearchResults::ItemComponent::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

void MarkdownPreview::Topbar::SearchResults::ItemComponent::mouseDown (const juce::MouseEvent& e)
{
    pressed = true;
    repaint();

    if (e.mods.isPopupMenu())
        if (auto* p = findParentComponentOfClass<MarkdownPreview>())
            p->showLinkMenu (item.url);
}

void MarkdownPreview::Topbar::SearchResults::ItemComponent::mouseUp (const juce::MouseEvent& e)
{
    pressed = false;
    repaint();

    // Dragging scrolls the list, so a release after a drag does not open the row, nor does the
    // click that asked for the menu.
    if (! e.mouseWasDraggedSinceMouseDown() && ! e.mods.isPopupMenu())
        openItem();
}

void MarkdownPreview::Topbar::SearchResults::ItemComponent::openItem()
{
    auto* p = findParentComponentOfClass<MarkdownPreview>();

    // The preview is found through the parent chain, so a row that is not inside one does nothing.
    if (p == nullptr)
        return;

    p->renderer.gotoLink (item.url.withRoot (p->rootDirectory, true));

    // The popup owns this result: it goes once the call that asked returned.
    juce::MessageManager::callAsync ([safePreview = juce::Component::SafePointer<MarkdownPreview> (p)]
    {
        if (safePreview != nullptr)
        {
            safePreview->currentSearchResults.reset();
            // Cleared without notification, so labelTextChanged does not treat the reset as a new
            // entry.
            safePreview->topbar.searchField.setText ({}, juce::dontSendNotification);
        }
    });
}

} // namespace vantor
