/*
 * Shows one column of the preset browser: the libraries, a level of folders or the presets. The
 * column owns a list box and the model behind it; the model reads the disk into its entries, and
 * the list box then asks for names, painting and row components by row number. A new root, search
 * text or tag selection goes into the model first, and a refresh then re-reads the entries.
 * Clicked rows are reported to the model's listener, while the Add, Rename and Delete buttons open
 * the browser's modal window. A timer repeats the refresh so that changes on disk show up.
 */
#include "ui/presets/PresetBrowserColumn.h"

#include "scripting/presets/UserPresetFiles.h"
#include "ui/presets/PresetBrowserModalWindow.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/Expansion.h"
#include "core/files/ExpansionHandler.h"
#include "scripting/presets/PresetFileUtils.h"
#include "scripting/presets/PresetTagCache.h"
#include "ui/presets/PresetBrowser.h"

#include <unordered_set>

namespace vantor
{

namespace
{
    // Both tests look at the name only, and the extension has to match in lower case:
    // "Lead.preset" passes, while ".Lead.preset" and "Lead.PRESET" do not.
    bool isPresetFileName (const juce::File& f)
    {
        return ! f.getFileName().startsWithChar ('.') && f.getFileExtension() == ".preset";
    }

    // The file name without its extension: the text after the last
    // separator up to the last '.' after it.
    juce::String nameWithoutExtension (const juce::File& f)
    {
        const auto path = f.getFullPathName();
        const auto start = path.lastIndexOfChar (juce::File::getSeparatorChar()) + 1;
        const auto dot = path.lastIndexOfChar ('.');
        // "/Sounds/v1.0/Lead.v2.preset" gives "Lead.v2", as only the last dot counts. In
        // "/Sounds/v1.0/Lead" the last dot lies before the file name, so the whole name "Lead" is
        // kept, and so is a name whose only dot is its first character.
        return dot > start ? path.substring (start, dot) : path.substring (start);
    }
}

//==============================================================================
PresetBrowserColumn::ColumnListModel::FavoriteOverlay::FavoriteOverlay (ColumnListModel& m, int r)
    : model (m), row (r)
{
    juce::Colour text = juce::Colours::white;

    if (auto* laf = model.getPresetBrowserLookAndFeel())
        text = laf->textColour;

    button = std::make_unique<juce::ShapeButton> ("Favorite", juce::Colours::white.withAlpha ((juce::uint8) 0x33),
                                                  text.withAlpha ((juce::uint8) 0xcc), text);
    addAndMakeVisible (*button);
    // The button has to exist by now, because the shape, colours and toggle state are set on it.
    refreshShape();
    button->addListener (this);
    button->setWantsKeyboardFocus (false);
    // The overlay itself lets clicks through to the row beneath, which can still be selected; only
    // the button inside it takes them.
    setInterceptsMouseClicks (false, true);
}

PresetBrowserColumn::ColumnListModel::FavoriteOverlay::~FavoriteOverlay()
{
    button->removeListener (this);
    button = nullptr;
}

// Reads the favourite state from the database again rather than trusting the button, then sets
// icon, colours and toggle state from it. The toggle state therefore mirrors the stored value,
// which buttonClicked relies on to work out the new one.
void PresetBrowserColumn::ColumnListModel::FavoriteOverlay::refreshShape()
{
    auto* laf = model.getPresetBrowserLookAndFeel();

    if (laf == nullptr)
        return;

    const auto fav = PresetFileUtils::isFavorite (model.getDatabase(), model.getFileForIndex (row));
    button->setShape (laf->createIcon (fav ? "favorite_on" : "favorite_off"), false, true, true);
    button->setColours (laf->textColour.withAlpha ((juce::uint8) (fav ? 0x80 : 0x33)),
                        laf->textColour.withAlpha ((juce::uint8) 0xcc), laf->textColour);
    button->setToggleState (fav, juce::dontSendNotification);
}

void PresetBrowserColumn::ColumnListModel::FavoriteOverlay::buttonClicked (juce::Button*)
{
    // Refreshing the list makes new overlays for its rows and deletes this
    // one: nothing of it is touched once the browser has heard the change.
    juce::Component::SafePointer<juce::ListBox> list (findParentComponentOfClass<juce::ListBox>());
    auto* browser = model.getPresetBrowser();

    // The toggle state still holds the old value here. A preset that is no favourite has it false,
    // so true is stored, and refreshShape then reads that back and shows the "favorite_on" icon.
    PresetFileUtils::setFavorite (model.getDatabase(), model.getFileForIndex (row), ! button->getToggleState());
    refreshShape();

    if (browser != nullptr)
        browser->favoritesChanged();

    if (list != nullptr)
        list->updateContent();
}

void PresetBrowserColumn::ColumnListModel::FavoriteOverlay::resized()
{
    refreshShape();

    int f = 16;

    if (auto* laf = model.getPresetBrowserLookAndFeel())
        f = (int) laf->font.getHeight();

    // A font height of 16 gives a 24-pixel square. In a row 32 pixels high it starts at y 16 - 16
    // + 4 = 4, which leaves 4 pixels above and below.
    const auto s = juce::jmax (2 * f - 8, 0);
    button->setBounds (4, getHeight() / 2 - f + 4, s, s);
}

//==============================================================================
PresetBrowserColumn::ColumnListModel::ColumnListModel (PresetBrowser* b, int index, Listener* l)
    : PresetBrowserChildComponentBase (b), columnIndex (index), listener (l)
{
}

// Paths are compared without regard to case, so "/Sounds/Lead.preset" also finds
// "/sounds/lead.preset". The row is that of the last refresh, and -1 means the file is not listed.
int PresetBrowserColumn::ColumnListModel::getIndexForFile (const juce::File& f) const
{
    for (int i = 0; i < entries.size(); ++i)
        if (entries.getReference (i).getFullPathName().equalsIgnoreCase (f.getFullPathName()))
            return i;

    return -1;
}

// Any search text or active tag replaces the folder listing with a search of the whole total root,
// whatever folder is selected. Once both are empty, the next refresh returns to the folder.
void PresetBrowserColumn::ColumnListModel::refreshEntries()
{
    if (searchText.isNotEmpty() || ! currentlyActiveTags.isEmpty())
        readSearchResults();
    else
        readFolder();

    PresetFileUtils::sortByFullPath (entries);
    empty = entries.isEmpty();
}

// Collects preset files from every level below the total root. The conditions add up: with text
// and tags both set, a file has to match the text and also be marked shown in the tag cache.
void PresetBrowserColumn::ColumnListModel::readSearchResults()
{
    entries.clearQuick();

    if (! totalRoot.isDirectory())
        return;

    auto* browser = getPresetBrowser();
    std::unordered_set<juce::int64> shown;

    // The shown marks are gathered once into a set, so that each file costs one hash lookup
    // instead of a walk through the cache. With tags active but no browser the set stays empty and
    // no file passes.
    if (! currentlyActiveTags.isEmpty() && browser != nullptr)
        for (const auto& e : browser->getTagCache().getEntries())
            if (e.shown)
                shown.insert (e.hashCode);

    // The text is looked for below the root only, so that the root's own
    // folders never match.
    const auto rootPath = totalRoot.getFullPathName();

    for (const auto& entry : juce::RangedDirectoryIterator (totalRoot, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
    {
        const auto& f = entry.getFile();

        if (! isPresetFileName (f) || entry.isHidden())
            continue;

        if (searchText.isNotEmpty())
        {
            const auto path = f.getFullPathName();
            // With the root "/Sounds", the file "/Sounds/Bass/Sub.preset" is searched as
            // "/Bass/Sub.preset": "bass" finds it by its folder, "sounds" does not.
            const auto relative = path.startsWith (rootPath) ? path.substring (rootPath.length()) : path;

            if (! relative.containsIgnoreCase (searchText))
                continue;
        }

        if (! currentlyActiveTags.isEmpty() && shown.count (PresetTagCache::hashOf (f)) == 0)
            continue;

        if (showFavoritesOnly && columnIndex == 2 && ! PresetFileUtils::isFavorite (database, f))
            continue;

        entries.add (f);
    }
}

void PresetBrowserColumn::ColumnListModel::readFolder()
{
    entries.clearQuick();
    // Favourites mode ignores the selected folder and lists from the total root, including its
    // subfolders.
    const auto folder = showFavoritesOnly ? totalRoot : root;

    if (! folder.isDirectory())
        return;

    const auto type = displayDirectories ? juce::File::findDirectories : juce::File::findFiles;
    entries = folder.findChildFiles (type, allowRecursiveSearch || showFavoritesOnly, "*", juce::File::FollowSymlinks::no);

    PresetFileUtils::cleanFileList (nullptr, entries);

    // Hides presets whose required libraries are not available; folders are exempt. Without a
    // browser there is no controller to ask, so this filter is skipped.
    if (auto* b = getPresetBrowser())
        entries.removeIf ([this, mc = b->getMainController()] (const juce::File& f)
        {
            return ! f.isDirectory() && ! areRequiredExpansionsAvailable (mc, f);
        });

    if (displayDirectories)
        entries.removeIf ([] (const juce::File& f) { return f.isHidden() || f.getFileName().startsWithChar ('.'); });

    // The favourite test applies to the preset column alone, as the other columns would lose their
    // rows to it.
    if (showFavoritesOnly && columnIndex == 2)
        entries.removeIf ([this] (const juce::File& f) { return ! PresetFileUtils::isFavorite (database, f); });
}

bool PresetBrowserColumn::ColumnListModel::areRequiredExpansionsAvailable (MainController* mc, const juce::File& f)
{
    // Reading every preset's text on each refresh would cost a file read
    // per row every 4 seconds: the answer is kept per file until the file
    // changes or the library list does.
    const auto modified = f.getLastModificationTime();
    const auto key = f.getFullPathName();
    const auto found = requirementCache.find (key);

    // A changed modification time counts as a miss, and the new answer then overwrites the old one
    // under the same path.
    if (found != requirementCache.end() && found->second.modified == modified)
        return found->second.available;

    const auto available = PresetFileUtils::areRequiredExpansionsAvailable (mc, f);
    requirementCache[key] = { modified, available };
    return available;
}

juce::String PresetBrowserColumn::ColumnListModel::getItemName (int row) const
{
    if (! juce::isPositiveAndBelow (row, entries.size()))
        return {};

    const auto& f = entries.getReference (row);
    auto* b = getPresetBrowser();

    // With the root "/Sounds", a favourite can read "Bass/Deep/Sub.preset", path and extension
    // included, where the plain form is "Sub". The path tells apart favourites of the same name
    // from different folders.
    if (showFavoritesOnly && b != nullptr && b->isShowingFullPathFavorites())
        return f.getRelativePathFrom (totalRoot);

    return nameWithoutExtension (f);
}

void PresetBrowserColumn::ColumnListModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height,
                                                            bool rowIsSelected)
{
    if (! juce::isPositiveAndBelow (row, entries.size()))
        return;

    auto* b = getPresetBrowser();

    if (b == nullptr)
        return;

    // The look-and-feel wants the list box, which the model does not hold, so it is looked up
    // through the browser by column index. Nothing is drawn while the browser has no such column.
    auto* list = b->getColumn (columnIndex) != nullptr ? &b->getColumn (columnIndex)->getListBox() : nullptr;

    if (list == nullptr)
        return;

    // The item area leaves one pixel free above and below: a row 32 pixels high is drawn from y 1
    // with height 30.
    b->getPresetBrowserLookAndFeel().drawPresetBrowserListItem (g, *list, columnIndex, row, getItemName (row),
                                                                { 0, 1, width, height - 2 }, rowIsSelected, false,
                                                                isMouseHover (row));
}

juce::Component* PresetBrowserColumn::ColumnListModel::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    // The list box hands over ownership of the old component, so it is deleted even when nothing
    // replaces it. Making a new overlay each time also ties it to the right row and reads the
    // favourite state afresh.
    delete existing;

    auto* b = getPresetBrowser();

    if (columnIndex == 2 && b != nullptr && b->isShowingFavoriteIcon() && juce::isPositiveAndBelow (row, entries.size()))
        return new FavoriteOverlay (*this, row);

    return nullptr;
}

void PresetBrowserColumn::ColumnListModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    // The list scrolls when dragged, so releasing the mouse after a drag must not count as
    // choosing the row.
    if (e.mouseWasDraggedSinceMouseDown())
        return;

    returnKeyPressed (row);
}

void PresetBrowserColumn::ColumnListModel::returnKeyPressed (int row)
{
    // An index outside the entries gives an empty File here, not an invalid access, so the
    // listener has to cope with one.
    if (auto* l = listener.get())
        l->selectionChanged (columnIndex, row, entries[row], false);
}

// The marks in the cache have to be set before the next refresh, because readSearchResults takes
// the tag matches from them and uses the names only to see whether a tag filter is active.
void PresetBrowserColumn::ColumnListModel::setDisplayedTags (const juce::StringArray& tags)
{
    currentlyActiveTags = tags;

    if (auto* b = getPresetBrowser())
        b->getTagCache().setShownTags (tags);
}

bool PresetBrowserColumn::ColumnListModel::isMouseHover (int row) const
{
    auto* b = getPresetBrowser();

    if (b == nullptr)
        return false;

    // The global mouse position is converted to the browser's coordinates, which are also those
    // the columns' bounds are compared in.
    const auto pos = b->getLocalPoint (nullptr, juce::Desktop::getMousePosition());

    for (int index : { -1, 0, 1, 2 })
    {
        auto* c = b->getColumn (index);

        if (c == nullptr || ! c->isVisible() || ! c->getBounds().contains (pos))
            continue;

        auto& list = c->getListBox();
        const auto inList = list.getLocalPoint (b, pos);
        const auto hoverRow = list.getLocalBounds().contains (inList) ? list.getRowContainingPosition (inList.x, inList.y) : -1;
        // The first visible column under the mouse settles the answer, so at most one row of one
        // column is drawn as hovered. Over a column's border or buttons hoverRow is -1, which
        // matches no row.
        return index == columnIndex && hoverRow == row;
    }

    return false;
}

//==============================================================================
PresetBrowserColumn::ExpansionColumnModel::ExpansionColumnModel (PresetBrowser* b, MainController* mc, Listener* l)
    : ColumnListModel (b, -1, l), ControlledObject (mc), controller (mc)
{
    root = totalRoot = mc->getExpansionHandler().getExpansionFolder();
}

// The entries stay in the handler's order instead of being sorted, because getItemName passes the
// row number straight to the handler. Sorting them would put names and folders out of step.
void PresetBrowserColumn::ExpansionColumnModel::refreshEntries()
{
    entries.clearQuick();
    auto& handler = getMainController()->getExpansionHandler();

    for (int i = 0; i < handler.getNumExpansions(); ++i)
        if (auto* e = handler.getExpansion (i))
            entries.add (e->getRootFolder());

    empty = entries.isEmpty();
}

juce::String PresetBrowserColumn::ExpansionColumnModel::getItemName (int row) const
{
    if (auto* e = controller->getExpansionHandler().getExpansion (row))
        return e->getProperty ("Name");

    return {};
}

void PresetBrowserColumn::ExpansionColumnModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height,
                                                                 bool rowIsSelected)
{
    // After a second click the list box still holds the row as selected although selectedIndex is
    // -1. The extra test keeps it from being drawn as selected.
    ColumnListModel::paintListBoxItem (row, g, width, height, rowIsSelected && selectedIndex != -1);
}

juce::Component* PresetBrowserColumn::ExpansionColumnModel::refreshComponentForRow (int, bool, juce::Component* existing)
{
    delete existing;
    return nullptr;
}

// Clicking row 2 sets selectedIndex to 2, and clicking it again sets it to -1. In the second case
// entries[-1] yields an empty File, which tells the listener that the library was deselected.
void PresetBrowserColumn::ExpansionColumnModel::toggleRow (int row)
{
    selectedIndex = row == selectedIndex ? -1 : row;

    if (auto* l = listener.get())
        l->selectionChanged (-1, selectedIndex, entries[selectedIndex], false);
}

void PresetBrowserColumn::ExpansionColumnModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown())
        return;

    toggleRow (row);
}

void PresetBrowserColumn::ExpansionColumnModel::returnKeyPressed (int row)
{
    toggleRow (row);
}

//==============================================================================
PresetBrowserColumn::PresetBrowserColumn (MainController* mc, PresetBrowser* b, int index, const juce::File& rootDirectory,
                                          ColumnListModel::Listener* l)
    : PresetBrowserChildComponentBase (b), columnIndex (index)
{
    if (index == -1)
        listModel = std::make_unique<ExpansionColumnModel> (b, mc, l);
    else
        listModel = std::make_unique<ColumnListModel> (b, index, l);

    listModel->setTotalRoot (rootDirectory);

    addButton = std::make_unique<juce::TextButton> ("Add");
    renameButton = std::make_unique<juce::TextButton> ("Rename");
    deleteButton = std::make_unique<juce::TextButton> ("Delete");

    // The buttons start hidden, and updateButtonVisibility decides when they show. They have to
    // exist before setSize below, whose resized() places them.
    for (auto* button : { addButton.get(), renameButton.get(), deleteButton.get() })
    {
        addChildComponent (button);
        button->addListener (this);
    }

    listBox = std::make_unique<juce::ListBox> ("", listModel.get());
    addAndMakeVisible (*listBox);
    listBox->setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    listBox->setWantsKeyboardFocus (true);
    listBox->getViewport()->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    listBox->addMouseListener (this, true);

    setWantsKeyboardFocus (true);
    setSize (150, 300);
    // Needs the list box, as it sets the row height and scroll bar colours there.
    update();
    startTimer (4000);
}

PresetBrowserColumn::~PresetBrowserColumn()
{
    listBox->removeMouseListener (this);
    // The list box holds a plain pointer to the model, so it has to go first.
    listBox = nullptr;
    listModel = nullptr;
    deleteButton = nullptr;
    renameButton = nullptr;
    addButton = nullptr;
    stopTimer();
}

void PresetBrowserColumn::buttonClicked (juce::Button* b)
{
    auto* browser = getPresetBrowser();

    if (browser == nullptr)
        return;

    // Add needs no selected row and passes -1 for it. Rename and Delete act on the first selected
    // row and do nothing without one.
    if (b == addButton.get())
    {
        browser->openModalAction (PresetBrowser::ModalWindow::Add, columnIndex == 2 ? "New Preset" : "New Directory", {},
                                  columnIndex, -1);
        return;
    }

    const auto row = listBox->getSelectedRow (0);

    if (row < 0 || (b != renameButton.get() && b != deleteButton.get()))
        return;

    const auto file = listModel->getFileForIndex (row);

    if (b == renameButton.get())
        browser->openModalAction (PresetBrowser::ModalWindow::Rename, file.getFileNameWithoutExtension(), file, columnIndex, row);
    else
        browser->getModalWindow().confirmDelete (columnIndex, file);
}

// Creates a preset in the last column or a folder in the others, always directly below the current
// root. A name that isValidEntryName refuses creates nothing, but the buttons are still updated.
void PresetBrowserColumn::addEntry (const juce::String& newName)
{
    auto* browser = getPresetBrowser();

    if (browser == nullptr || ! currentRoot.isDirectory())
        return;

    if (PresetBrowser::isValidEntryName (newName))
    {
        if (columnIndex == 2)
        {
            auto* chain = browser->getMainController()->getMainSynthChain();
            const auto target = currentRoot.getChildFile (newName + ".preset");

            if (PresetBrowser::ModalWindow::isTemporaryFile (target))
            {
                // The temporary replacement's name is refused like a name
                // that leads elsewhere.
            }
            else if (! target.existsAsFile() && ! target.exists())
            {
                if (! UserPresetFiles::saveUserPreset (chain, target, true))
                    PresetBrowser::showFileError ("could not be written", target, browser->getMainController());

                setNewRootDirectory (currentRoot);
                browser->rebuildAllPresets();
                browser->showLoadedPreset();
            }
            else if (target.existsAsFile())
            {
                const auto temporary = currentRoot.getChildFile (PresetBrowser::ModalWindow::temporaryFileName);
                // The name is taken, so the preset is saved beside the old one and both files go
                // to the confirmation. Until then the existing preset is left untouched. A
                // leftover temporary file is removed first, and a failed save removes its own
                // remains.
                temporary.deleteFile();

                if (UserPresetFiles::saveUserPreset (chain, temporary, false))
                    browser->getModalWindow().confirmReplacement (temporary, target);
                else
                {
                    temporary.deleteFile();
                    PresetBrowser::showFileError ("could not be written", temporary, browser->getMainController());
                }
            }
        }
        else
        {
            const auto folder = currentRoot.getChildFile (newName);

            // A folder that exists already raises no error; the list is simply read again.
            if (! folder.exists() && ! folder.createDirectory().wasOk())
                PresetBrowser::showFileError ("could not be created", folder, browser->getMainController());

            setNewRootDirectory (currentRoot);
        }
    }

    updateButtonVisibility (false);
}

void PresetBrowserColumn::refreshList()
{
    // The model has to be read first, since updateContent asks it for the new number of rows.
    listModel->refreshEntries();
    listBox->updateContent();
    listBox->repaint();
    repaint();
}

void PresetBrowserColumn::setNewRootDirectory (const juce::File& newRoot)
{
    currentRoot = newRoot;
    listModel->setRoot (newRoot);
    // The selection is cleared before the refresh, because the same row number would stand for
    // another file under the new root.
    listBox->deselectAllRows();
    refreshList();
    updateButtonVisibility (false);
}

// Looks the file up in the entries as last read, so after a change of root the list has to be
// refreshed before this call. A file that is not listed clears the selection but is still
// remembered as the selected file.
void PresetBrowserColumn::setSelectedFile (const juce::File& file, juce::NotificationType n)
{
    const auto index = listModel->getIndexForFile (file);

    // The library column keeps its own index for toggling. Without this step the next click on the
    // row would select it again instead of clearing it.
    if (auto* e = dynamic_cast<ExpansionColumnModel*> (listModel.get()))
        e->selectedIndex = index;

    currentlySelectedFile = file;

    if (index == -1)
    {
        listBox->deselectAllRows();
    }
    else
    {
        listBox->selectRow (index, false, true);
        listBox->scrollToEnsureRowIsOnscreen (index);
    }

    updateButtonVisibility (false);
    listBox->repaint();

    if (n != juce::dontSendNotification)
        if (auto* l = listModel->getListener())
            l->selectionChanged (columnIndex, index, listModel->getFileForIndex (index), false);
}

// Takes ownership of the new model. Passing the model already in use only changes its total root,
// as resetting the pointer to itself would delete it.
void PresetBrowserColumn::setModel (ColumnListModel* newModel, const juce::File& totalRoot)
{
    if (newModel == listModel.get())
    {
        newModel->setTotalRoot (totalRoot);
        return;
    }

    newModel->setTotalRoot (totalRoot);
    newModel->setRoot (currentRoot);
    newModel->refreshEntries();
    // The list box is switched over before reset() deletes the old model, so it never points at a
    // deleted one.
    listBox->setModel (newModel);
    listModel.reset (newModel);
    listBox->updateContent();
    listBox->repaint();
}

void PresetBrowserColumn::setShowButton (int buttonId, bool shouldBeShown)
{
    // Id 0 switches the whole button row, and 1, 2 and 3 switch Add, Rename and Delete. Other ids
    // change nothing.
    if (juce::isPositiveAndBelow (buttonId, 4))
        showButtons[buttonId] = shouldBeShown;

    resized();
}

void PresetBrowserColumn::setRowPadding (double padding)
{
    rowPadding = padding;
    update();
    resized();
}

void PresetBrowserColumn::resetModelFlag()
{
    listModel->resetFlag();
    listBox->repaint();
}

void PresetBrowserColumn::updateButtonVisibility (bool isReadOnly)
{
    // Result bars have no editing buttons, and neither has a column without an existing folder as
    // its root. Rename and Delete also need a selected row, so this has to run again whenever root
    // or selection changes.
    const auto editable = showButtons[0] && ! isResultBar && currentRoot.isDirectory() && ! isReadOnly;
    const auto selected = listBox != nullptr ? listBox->getNumSelectedRows() : 0;

    addButton->setVisible (editable && showButtons[1]);
    renameButton->setVisible (editable && selected > 0 && showButtons[2]);
    deleteButton->setVisible (editable && selected > 0 && showButtons[3]);
}

void PresetBrowserColumn::update()
{
    auto* laf = getPresetBrowserLookAndFeel();

    if (laf == nullptr)
        return;

    const auto fontHeight = (int) laf->font.getHeight();
    // A font height of 16 and a padding of 4.5 give 36.5, cut to 36. The lower limit of 1 keeps a
    // large negative padding from producing an unusable height.
    listBox->setRowHeight (juce::jmax (1, (int) (2.0 * fontHeight + rowPadding)));
    listBox->updateContent();

    auto& scrollBar = listBox->getVerticalScrollBar();
    scrollBar.setColour (juce::ScrollBar::backgroundColourId, juce::Colours::transparentBlack);
    scrollBar.setColour (juce::ScrollBar::thumbColourId, laf->highlightColour.withAlpha ((juce::uint8) 0x1a));
}

juce::String PresetBrowserColumn::getHintText() const
{
    if (columnIndex == -1)
        return {};

    // In favourites mode the column lists the whole root, so it needs no
    // selection above it.
    if (currentRoot == juce::File() && listModel->getSearchText().isEmpty() && listModel->getActiveTags().isEmpty()
        && ! listModel->isShowingFavoritesOnly())
    {
        // The empty column names the column above it; the bank column's
        // hint shows only when a library selection was cleared.
        static const char* const above[] = { "Expansion", "Bank", "Category" };
        return juce::String ("Select a ") + above[juce::jlimit (0, 2, columnIndex)];
    }

    // Reached only once the column has a root or a filter. An empty column 1 then says "Add a
    // Category", whereas without a root it says "Select a Bank".
    if (listModel->isEmpty())
    {
        if (isResultBar)
            return "No results";

        static const char* const words[] = { "Bank", "Category", "Preset" };
        return juce::String ("Add a ") + words[juce::jlimit (0, 2, columnIndex)];
    }

    return {};
}

void PresetBrowserColumn::paint (juce::Graphics& g)
{
    if (auto* laf = getPresetBrowserLookAndFeel())
    {
        const auto area = buttonsInsideBorder ? getLocalBounds() : listArea;
        laf->drawPresetBrowserColumnBackground (g, *this, columnIndex, area, getHintText());
    }
}

// Works inwards from the full bounds: the button row is cut off the bottom, the panel's offsets
// are added, and what remains is the list area that paint() uses as background. The list box sits
// 3 pixels inside it.
void PresetBrowserColumn::resized()
{
    listArea = { 1, 1, juce::jmax (getWidth() - 2, 0), juce::jmax (getHeight() - 2, 0) };
    updateButtonVisibility (false);

    // The offsets come from the panel's properties: a missing or odd entry
    // counts as 0.
    const auto offset = [this] (int i) { return ValueTreeReader::toDouble (listAreaOffset[i], -1.0e6, 1.0e6, 0.0); };

    if (showButtons[0])
    {
        // A column of 150 by 300 starts with an area of 148 by 298. The strip takes 28, leaving
        // 270; with editButtonOffset 0 the buttons go to y 273, each 48 wide and 24 high, at x 3,
        // 51 and 99. A hidden button keeps its third, so the others do not move.
        const auto b = juce::jmin (listArea.getHeight(), 28);
        listArea.removeFromBottom (b);

        const auto y = listArea.getBottom() - editButtonOffset + 2;
        const auto h = juce::jmax (b - 4, 0);
        auto d = juce::jmax (listArea.getWidth() - 4, 0);
        const auto t = d / 3;
        auto x = listArea.getX() + 2;

        for (auto* button : { addButton.get(), renameButton.get(), deleteButton.get() })
        {
            const auto w = juce::jmin (d, t);
            button->setBounds (x, y, w, h);
            x += w;
            d -= w;
        }

        listArea.setHeight (listArea.getHeight() - editButtonOffset);
    }

    // The four offsets are added to x, y, width and height in that order, and the sums are cut to
    // whole pixels.
    listArea = { (int) (listArea.getX() + offset (0)), (int) (listArea.getY() + offset (1)),
                 (int) (listArea.getWidth() + offset (2)), (int) (listArea.getHeight() + offset (3)) };

    // Takes another 10 pixels off as a gap above the buttons; a height below 10 ends at 0.
    if (showButtons[0])
        listArea.setHeight (listArea.getHeight() - juce::jmin (listArea.getHeight(), 10));

    listBox->setBounds (listArea.getX() + 3, listArea.getY() + 3, juce::jmax (listArea.getWidth() - 6, 0),
                        juce::jmax (listArea.getHeight() - 6, 0));
}

void PresetBrowserColumn::labelTextChanged (juce::Label* l)
{
    listModel->setSearchText (l->getText());
    // Rows found for the old text mean other files in the new result, so no selection is carried
    // over.
    listBox->deselectAllRows();
    refreshList();
}

void PresetBrowserColumn::tagSelectionChanged (const juce::StringArray& tags)
{
    listModel->setDisplayedTags (tags);
    listBox->deselectAllRows();
    refreshList();
}

void PresetBrowserColumn::timerCallback()
{
    // A hidden column is skipped, which saves reading its folders every four seconds.
    if (isVisible())
        refreshList();
}

} // namespace vantor
