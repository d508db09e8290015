/*
 * Shows the documentation database as a tree of pages and headings, and sends clicks and the
 * return key on its entries to the preview's renderer. Each build is posted to the message loop
 * and works on its own copy of the database's root item, into which the entries refer. Entries
 * make their children when opened and drop them when closed, so a link can be found among the
 * entries only after the path to it has been opened. A link that comes before the first build
 * waits in pendingLink, and buildTree takes it up.
 */
#include "docs/display/MarkdownPreview.h"

#include "ui/lookandfeel/VantorLookAndFeel.h"

#include <cmath>

namespace vantor
{

//==============================================================================
// The contents tree

MarkdownPreview::MarkdownDatabaseTreeview::MarkdownDatabaseTreeview (MarkdownPreview& parent)
    : preview (parent)
{
    tree.setColour (juce::TreeView::backgroundColourId, backgroundColour);
    tree.setColour (juce::TreeView::selectedItemBackgroundColourId, juce::Colours::transparentBlack);
    tree.setColour (juce::TreeView::linesColourId, juce::Colour (0xffff0000));
    tree.setRootItemVisible (false);
    tree.getViewport()->setScrollBarsShown (true, false);
    tree.getViewport()->setScrollBarThickness (13);
    scrollbarFader.addScrollBarToAnimate (tree.getViewport()->getVerticalScrollBar());

    preview.getHolder().addDatabaseListener (this);
    addAndMakeVisible (tree);
    // This build is posted too, so rootEntry stays null until the message loop has run, and the
    // methods below have to cope with that.
    postTreeBuild();
}

MarkdownPreview::MarkdownDatabaseTreeview::~MarkdownDatabaseTreeview()
{
    // The holder may be gone before this view; then there is no listener list left to leave.
    if (auto* holder = preview.getLiveHolder())
        holder->removeDatabaseListener (this);

    // The tree does not own its root item, so it has to let go of it before the entries are
    // destroyed. Resetting rootEntry here, while the tree still exists, also lets each entry take
    // itself off the tree's key listeners.
    tree.setRootItem (nullptr);
    rootEntry.reset();
}

void MarkdownPreview::MarkdownDatabaseTreeview::databaseRebuilt()
{
    postTreeBuild();
}

void MarkdownPreview::MarkdownDatabaseTreeview::postTreeBuild()
{
    // The holder tells its listeners on the message thread; the build waits
    // for the next pass of the message loop all the same, so that a
    // database swapped in while a view draws reaches the tree only between
    // two messages, and only while the tree still exists.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<MarkdownDatabaseTreeview> (this)]
    {
        if (safeThis != nullptr)
            safeThis->buildTree();
    });
}

void MarkdownPreview::MarkdownDatabaseTreeview::buildTree()
{
    // A preview that outlived its holder keeps the entries it has.
    auto* holder = preview.getLiveHolder();

    // Checked before anything is torn down, so that the old entries stay usable.
    if (holder == nullptr)
        return;

    tree.setRootItem (nullptr);
    rootEntry.reset();

    // The entries keep references into this copy instead of the holder's database, so a later swap
    // of that database cannot leave them dangling before the posted rebuild runs.
    rootEntry = std::make_unique<Item> (*this, std::make_unique<const MarkdownDataBase::Item> (holder->getDatabase().rootItem));
    tree.setRootItem (rootEntry.get());
    resized();

    // The hidden root opens at once and makes the top-level entries; a
    // single one is shown open.
    if (rootEntry->getNumSubItems() == 1)
    {
        if (auto* only = rootEntry->getSubItem (0))
        {
            // A tree item reports a change of openness only when its state really changes. Closing
            // it first makes the opening a change, so itemOpennessChanged runs and makes the
            // children.
            only->setOpen (false);
            only->setOpen (true);
        }
    }

    if (pendingLink.getType() != MarkdownLink::Invalid && pendingLink.toString (MarkdownLink::UrlWithAnchor) != "/")
    {
        // A copy is needed: setCurrentLink takes its argument by reference and resets pendingLink
        // when it succeeds, while the anchor is still read from the link afterwards.
        const auto link = pendingLink;
        setCurrentLink (link);
        selectAnchor (link.toString (MarkdownLink::AnchorWithoutHash));
    }

    repaint();
}

// Searches depth first, testing the given entry before its children. It sees just the entries made
// so far and opens nothing, so a page below a closed entry gives null until openTowards has been
// there.
MarkdownPreview::MarkdownDatabaseTreeview::Item* MarkdownPreview::MarkdownDatabaseTreeview::findEntry (
    Item& from, const MarkdownLink& link)
{
    if (from.entry.url == link)
        return &from;

    for (int i = 0; i < from.getNumSubItems(); ++i)
        if (auto* child = dynamic_cast<Item*> (from.getSubItem (i)))
            if (auto* found = findEntry (*child, link))
                return found;

    return nullptr;
}

// Leaves the path to the link open and returns true, or returns false with the searched entry
// closed again. With A holding A1 and A2 and a link to A2, A is opened, A1 is opened and closed,
// and A2 matches, so A stays open. The matching entry itself is not opened here; setCurrentLink
// does that.
bool MarkdownPreview::MarkdownDatabaseTreeview::openTowards (Item& entry, const MarkdownLink& link)
{
    if (entry.entry.url == link)
        return true;

    // Opened to search its children (which makes them), closed again when
    // the link is not among them.
    entry.setOpen (true);

    for (int i = 0; i < entry.getNumSubItems(); ++i)
        if (auto* child = dynamic_cast<Item*> (entry.getSubItem (i)))
            if (openTowards (*child, link))
                return true;

    entry.setOpen (false);
    return false;
}

void MarkdownPreview::MarkdownDatabaseTreeview::setCurrentLink (const MarkdownLink& link)
{
    if (link.getType() == MarkdownLink::Invalid)
        return;

    // Before the first build there is nothing to search, so the link is kept for buildTree; a
    // second call before then replaces the first link.
    if (rootEntry == nullptr)
    {
        pendingLink = link;
        return;
    }

    bool found = false;

    // The search starts below the hidden root, because openTowards closes an entry it fails in,
    // and closing the root would take the top-level rows away.
    for (int i = 0; i < rootEntry->getNumSubItems() && ! found; ++i)
        if (auto* top = dynamic_cast<Item*> (rootEntry->getSubItem (i)))
            found = openTowards (*top, link);

    // An unknown link leaves the selection and any waiting pendingLink as they were.
    if (! found)
        return;

    // openTowards has made the entry and left its path open, so this search can now reach it.
    if (auto* entry = findEntry (*rootEntry, link))
    {
        entry->setSelected (true, true);
        entry->setOpen (true);
        tree.scrollToKeepItemVisible (entry);
    }

    // Reset once the link has been shown, so that the next rebuild does not jump back to it.
    pendingLink = {};
}

// Selects the entry for a heading of the page the renderer showed last. The anchor is joined to
// that page's link, and no entries are opened for it: without a matching entry among those already
// made, the selection stays.
void MarkdownPreview::MarkdownDatabaseTreeview::selectAnchor (const juce::String& anchor)
{
    if (rootEntry == nullptr)
        return;

    const auto link = preview.renderer.getLastLink().withAnchor (anchor);

    if (auto* entry = findEntry (*rootEntry, link))
    {
        entry->setSelected (true, true);
        tree.scrollToKeepItemVisible (entry);
    }
}

// A fixedWidth other than -1 wins outright. Otherwise the widest entry made so far decides, with
// 300 as the least: a widest entry of 280 gives 300, one of 340 gives 340.
int MarkdownPreview::MarkdownDatabaseTreeview::getPreferredWidth() const
{
    if (fixedWidth != -1)
        return fixedWidth;

    if (rootEntry == nullptr)
        return 300;

    return juce::jmax (300, rootEntry->getItemWidth());
}

void MarkdownPreview::MarkdownDatabaseTreeview::setBackgroundColour (juce::Colour c)
{
    // Kept here for paint as well as set on the tree, which fills its own background; the two have
    // to change together.
    backgroundColour = c;
    tree.setColour (juce::TreeView::backgroundColourId, c);
}

void MarkdownPreview::MarkdownDatabaseTreeview::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
}

void MarkdownPreview::MarkdownDatabaseTreeview::resized()
{
    tree.setBounds (getLocalBounds());
}

//==============================================================================
// Its entries

MarkdownPreview::MarkdownDatabaseTreeview::Item::Item (MarkdownDatabaseTreeview& treeview,
                                                       std::unique_ptr<const MarkdownDataBase::Item> rootCopy)
    : ownedEntry (std::move (rootCopy)), entry (*ownedEntry), owner (treeview), preview (treeview.preview)
{
    // Matched by the removal in the destructor; the tree keeps a plain pointer to its key
    // listeners.
    owner.tree.addKeyListener (this);
}

// A child entry owns no data: its item lives inside the copy held by the root entry, which
// therefore has to outlive it.
MarkdownPreview::MarkdownDatabaseTreeview::Item::Item (MarkdownDatabaseTreeview& treeview,
                                                       const MarkdownDataBase::Item& item)
    : entry (item), owner (treeview), preview (treeview.preview)
{
    owner.tree.addKeyListener (this);
}

MarkdownPreview::MarkdownDatabaseTreeview::Item::~Item()
{
    // The entries below refer into this one's item: they go first.
    clearSubItems();
    owner.tree.removeKeyListener (this);
}

MarkdownRenderer& MarkdownPreview::MarkdownDatabaseTreeview::Item::getRenderer()
{
    return preview.renderer;
}

// Answers from the database item, not from the entries made, so a closed entry shows its open
// button before its children exist.
bool MarkdownPreview::MarkdownDatabaseTreeview::Item::mightContainSubItems()
{
    return ! entry.children.empty();
}

juce::String MarkdownPreview::MarkdownDatabaseTreeview::Item::getUniqueName() const
{
    return entry.url.toString (MarkdownLink::UrlWithAnchor);
}

void MarkdownPreview::MarkdownDatabaseTreeview::Item::itemOpennessChanged (bool isNowOpen)
{
    // An always-open entry keeps its children when it is closed.
    if (entry.alwaysOpen && ! isNowOpen)
        return;

    // Children from an earlier opening are deleted before new ones are made, so reopening does not
    // double them.
    clearSubItems();
    treeHasChanged();

    if (! isNowOpen)
        return;

    const auto shown = getRenderer().getLastLink();

    for (const auto& child : entry.children)
    {
        // An item without a contents title gets no row, and so nothing below it can be reached
        // through the tree either.
        if (child.tocString.isEmpty())
            continue;

        auto* childEntry = new Item (owner, child);
        addSubItem (childEntry);

        // Opening the child runs this same method on it, so the path to the shown page unfolds
        // level by level, along with the always-open entries.
        if (child.alwaysOpen || shown.isChildOf (child.url))
            childEntry->setOpen (true);
    }
}

// Used for measuring in getItemWidth and for drawing in paintItem, so that the widths fit the text
// drawn.
juce::Font MarkdownPreview::MarkdownDatabaseTreeview::Item::getTitleFont() const
{
    return preview.internalComponent.styleData.getBoldFont().withHeight (16.0f);
}

int MarkdownPreview::MarkdownDatabaseTreeview::Item::getIndentation() const
{
    // As the tree indents its rows: one step per level above the entry, the
    // hidden root's level and the missing open/close buttons taken off.
    auto* view = getOwnerView();

    if (view == nullptr)
        return 0;

    // With a hidden root and visible buttons the count starts at 0, so a top-level entry, whose
    // one parent is the root, gets one step and its child two. Without the buttons it starts at
    // -1, giving none and one.
    auto steps = (view->isRootItemVisible() ? 1 : 0) - (view->areOpenCloseButtonsVisible() ? 0 : 1);

    for (auto* p = getParentItem(); p != nullptr; p = p->getParentItem())
        ++steps;

    return steps * view->getIndentSize();
}

int MarkdownPreview::MarkdownDatabaseTreeview::Item::getItemWidth() const
{
    // An indentation of 24 and a title 120.3 wide give 24 + 121 + 30 = 175. The loop then raises
    // this to the widest entry below, so the root's result covers all entries made.
    auto width = getIndentation() + (int) std::ceil (getTitleFont().getStringWidthFloat (entry.tocString)) + 30;

    for (int i = 0; i < getNumSubItems(); ++i)
        if (auto* child = getSubItem (i))
            width = juce::jmax (width, child->getItemWidth());

    return width;
}

void MarkdownPreview::MarkdownDatabaseTreeview::Item::paintItem (juce::Graphics& g, int width, int height)
{
    // The tree's own selection colour is set to transparent, so this rectangle is what marks the
    // selected row.
    if (isSelected())
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
        g.fillRoundedRectangle ({ 0.0f, 0.0f, (float) width, (float) height }, 2.0f);
    }

    // Both limits keep the text width from going negative in a very narrow row. At width 200 the
    // strip takes 3 and the gap 5, leaving 192 for text; at width 2 the strip takes 2 and nothing
    // is left.
    const auto stripWidth = juce::jmin (width, 3);
    g.setColour (entry.colour);
    g.fillRect (0, 1, stripWidth, height - 2);

    const auto gap = juce::jmin (width - stripWidth, 5);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    g.setFont (getTitleFont());
    g.drawText (entry.tocString, stripWidth + gap, 0, width - stripWidth - gap, height,
                juce::Justification::centredLeft, true);
}

void MarkdownPreview::MarkdownDatabaseTreeview::Item::showPage()
{
    preview.closeSearchResults();
    getRenderer().gotoLink (entry.url.withRoot (preview.rootDirectory, true));
}

void MarkdownPreview::MarkdownDatabaseTreeview::Item::itemClicked (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        preview.showLinkMenu (entry.url);
        return;
    }

    // A click opens an entry but does not close it. The page comes last, since following a link
    // can end the display this entry belongs to.
    setOpen (true);
    showPage();
}

bool MarkdownPreview::MarkdownDatabaseTreeview::Item::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Other keys are passed on, so the tree's own arrow key handling still works.
    if (key.getKeyCode() != juce::KeyPress::returnKey)
        return false;

    // Every entry listens to the tree's keys; whichever the tree asks first
    // shows the selected entry's page, and the key ends there.
    if (auto* selected = dynamic_cast<Item*> (owner.tree.getSelectedItem (0)))
        selected->showPage();

    // Returned even with nothing selected. If false were returned, the next entry listening would
    // show the same page again.
    return true;
}

} // namespace vantor
