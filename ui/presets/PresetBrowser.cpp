#include "ui/presets/PresetBrowser.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/CheckedFileWrite.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/presets/PresetFileUtils.h"
#include "scripting/presets/PresetTagCache.h"
#include "scripting/presets/UserPresetFiles.h"
#include "platform/dialogs/DialogSeam.h"
#include "platform/shell/DesktopShell.h"
#include "ui/dialogs/MessageWindows.h"
#include "ui/presets/PresetArchive.h"
#include "ui/presets/PresetBrowserModalWindow.h"

#include <cmath>

namespace vantor
{

namespace
{
    // An array of exactly four numbers as a rectangle; anything else none.
    bool boundsFromList (const juce::Array<juce::var>& list, juce::Rectangle<int>& bounds)
    {
        if (list.size() != 4)
            return false;

        juce::Result r = juce::Result::ok();
        bounds = ApiHelpers::getIntRectangleFromVar (juce::var (list), &r);
        return r.wasOk();
    }

    bool sameFile (const juce::File& a, const juce::File& b)
    {
        return a.getFullPathName().equalsIgnoreCase (b.getFullPathName());
    }
}

PresetBrowser::PresetBrowser (MainController* mc, int width, int height)
    : ControlledObject (mc), safeThis (this)
{
    setName ("Preset Browser");
    getProperties().set ("class", ".preset-browser");

    auto& presets = mc->getUserPresetHandler();
    auto& expansions = mc->getExpansionHandler();
    expansionsEnabled = expansions.isEnabled();

    rootFile = presets.getUserPresetFolder();

    if (auto* e = expansions.getCurrentExpansion())
        rootFile = e->getSubDirectory (FileHandlerBase::UserPresets);

    getTagCache();
    loadPresetDatabase (rootFile);
    presets.addListener (this);

    bankColumn = std::make_unique<PresetBrowserColumn> (mc, this, 0, rootFile, this);
    categoryColumn = std::make_unique<PresetBrowserColumn> (mc, this, 1, rootFile, this);
    presetColumn = std::make_unique<PresetBrowserColumn> (mc, this, 2, rootFile, this);
    presetColumn->getModel().setDisplayDirectories (false);
    presetColumn->getModel().setAllowRecursiveSearch (true);
    presetColumn->getModel().setDatabase (favoriteDatabase);

    searchBar = std::make_unique<PresetBrowserSearchBar> (this);
    searchBar->getInputLabel().addListener (this);
    searchBar->getInputLabel().addListener (presetColumn.get());

    noteLabel = std::make_unique<BetterLabel> (this);
    noteLabel->getProperties().set ("class", ".notes");
    noteLabel->setEditable (true, true);
    noteLabel->setJustificationType (juce::Justification::centred);
    noteLabel->addListener (this);

    for (auto id : { juce::Label::textColourId, juce::Label::textWhenEditingColourId, juce::Label::outlineWhenEditingColourId,
                     (juce::Label::ColourIds) juce::TextEditor::highlightedTextColourId,
                     (juce::Label::ColourIds) juce::CaretComponent::caretColourId,
                     (juce::Label::ColourIds) juce::TextEditor::focusedOutlineColourId })
        noteLabel->setColour (id, searchBar->getInputLabel().findColour (id));

    tagList = std::make_unique<TagList> (mc, this);
    tagList->addTagListener (presetColumn.get());
    tagList->addTagListener (this);

    favoriteButton = std::make_unique<juce::ShapeButton> ("Show Favorites", juce::Colours::white, juce::Colours::white,
                                                          juce::Colours::white);
    favoriteButton->addListener (this);

    bankColumn->getListBox().getProperties().set ("id", "bank");
    categoryColumn->getListBox().getProperties().set ("id", "category");
    presetColumn->getListBox().getProperties().set ("id", "preset");

    for (auto* c : { bankColumn.get(), categoryColumn.get(), presetColumn.get() })
    {
        c->getListBox().getProperties().set ("class", ".column");
        addAndMakeVisible (c);
    }

    addAndMakeVisible (*searchBar);
    addAndMakeVisible (*noteLabel);
    addAndMakeVisible (*tagList);
    addAndMakeVisible (*favoriteButton);

    saveButton = std::make_unique<juce::TextButton> ("Save Preset");
    manageButton = std::make_unique<juce::TextButton> ("More");

    for (auto* b : { saveButton.get(), manageButton.get() })
    {
        addAndMakeVisible (b);
        b->addListener (this);
    }

    modalWindow = std::make_unique<ModalWindow> (this);
    addChildComponent (*modalWindow);

    setSize (width, height);

    if (auto* e = expansions.getCurrentExpansion())
        currentExpansion = e;

    bankColumn->setNewRootDirectory (rootFile);
    rebuildAllPresets();

    if (currentlySelectedIndex != -1)
        showLoadedPreset();

    setLookAndFeel (&laf);
    updateFavoriteButton();
    setOpaque (false);

    for (auto* c : { bankColumn.get(), categoryColumn.get(), presetColumn.get() })
        c->update();

    noteLabel->update();
    searchBar->getInputLabel().update();

    if (expansionsEnabled)
        expansions.addListener (this);
}

PresetBrowser::~PresetBrowser()
{
    // First: this waits for a library notification running on another
    // thread, which must find the browser whole.
    if (expansionsEnabled)
        getMainController()->getExpansionHandler().removeListener (this);

    auto& presets = getMainController()->getUserPresetHandler();
    presets.removeListener (this);

    if (rootFile.isDirectory())
        savePresetDatabase (rootFile);

    modalWindow = nullptr;
    searchBar->getInputLabel().removeListener (this);
    searchBar->getInputLabel().removeListener (presetColumn.get());
    noteLabel->removeListener (this);
    tagList->removeTagListener (this);
    tagList->removeTagListener (presetColumn.get());

    expansionColumn = nullptr;
    bankColumn = nullptr;
    categoryColumn = nullptr;
    presetColumn = nullptr;
    searchBar = nullptr;
    noteLabel = nullptr;
    tagList = nullptr;
    favoriteButton = nullptr;
    saveButton = nullptr;
    manageButton = nullptr;

    setLookAndFeel (nullptr);
}

//==============================================================================
juce::var PresetBrowser::readPresetDatabase (const juce::File& root, bool* readable)
{
    const auto file = root.getChildFile ("db.json");
    const auto exists = root != juce::File() && file.existsAsFile();

    if (readable != nullptr)
        *readable = ! exists;

    if (exists && file.getSize() <= maxDatabaseBytes)
    {
        auto db = ValueTreeReader::readJson (file.loadFileAsString());

        if (db.isObject() && db.getDynamicObject() != nullptr)
        {
            if (readable != nullptr)
                *readable = true;

            return db;
        }
    }

    return juce::var (new juce::DynamicObject());
}

bool PresetBrowser::writePresetDatabase (const juce::File& root, const juce::var& database)
{
    if (! root.isDirectory())
        return false;

    return CheckedFileWrite::replaceWithText (root.getChildFile ("db.json"), databaseText (database));
}

juce::String PresetBrowser::databaseText (const juce::var& database)
{
    return juce::JSON::toString (database, false, 15).removeCharacters ("\r");
}

void PresetBrowser::loadPresetDatabase (const juce::File& root)
{
    bool readable = true;
    favoriteDatabase = readPresetDatabase (root, &readable);
    storedDatabaseText = databaseText (favoriteDatabase);
    databaseUnreadable = ! readable;
    unreadableDatabaseReported = false;
}

void PresetBrowser::savePresetDatabase (const juce::File& root)
{
    // Only a changed database is written.
    const auto text = databaseText (favoriteDatabase);

    if (text == storedDatabaseText)
        return;

    // The file is there but could not be read: what this session knows is
    // not all it holds, so it is never written over (the favourites stay in
    // memory).
    if (databaseUnreadable)
    {
        if (! unreadableDatabaseReported)
        {
            unreadableDatabaseReported = true;

            if (auto* mc = getMainController())
                mc->writeToConsole ("Favourites are not saved: " + root.getChildFile ("db.json").getFullPathName()
                                        + " could not be read (damaged, larger than "
                                        + juce::String (maxDatabaseBytes / (1024 * 1024)) + " MB or no object) and is left as it is",
                                    1);
        }

        return;
    }

    if (writePresetDatabase (root, favoriteDatabase))
        storedDatabaseText = text;
}

void PresetBrowser::favoritesChanged()
{
    savePresetDatabase (rootFile);

    if (presetColumn != nullptr && presetColumn->getModel().isShowingFavoritesOnly())
        presetColumn->refreshList();
}

//==============================================================================
PresetBrowserLookAndFeelMethods& PresetBrowser::getPresetBrowserLookAndFeel()
{
    if (auto* methods = dynamic_cast<PresetBrowserLookAndFeelMethods*> (&getLookAndFeel()))
        return *methods;

    return laf;
}

PresetTagCache& PresetBrowser::getTagCache()
{
    auto& cache = getMainController()->getUserPresetHandler().getTagCache();
    cache.setRootDirectory (rootFile);
    return cache;
}

PresetBrowserColumn* PresetBrowser::getColumn (int index) const noexcept
{
    switch (index)
    {
        case -1: return expansionColumn.get();
        case 0:  return bankColumn.get();
        case 1:  return categoryColumn.get();
        case 2:  return presetColumn.get();
        default: return nullptr;
    }
}

Expansion* PresetBrowser::getCurrentExpansion() const
{
    return currentExpansion.get();
}

//==============================================================================
void PresetBrowser::rebuildAllPresets()
{
    allPresets.clearQuick();

    if (rootFile.isDirectory())
    {
        for (const auto& entry : juce::RangedDirectoryIterator (rootFile, true, "*.preset", juce::File::findFiles, juce::File::FollowSymlinks::no))
        {
            const auto& f = entry.getFile();

            if (! entry.isHidden() && ! f.getFileName().startsWithChar ('.') && f.getFileExtension() == ".preset")
                allPresets.add (f);
        }
    }

    PresetFileUtils::sortByFullPath (allPresets);

    const auto current = getMainController()->getUserPresetHandler().getCurrentlyLoadedFile();
    currentlySelectedIndex = -1;

    for (int i = 0; i < allPresets.size(); ++i)
    {
        if (sameFile (allPresets.getReference (i), current))
        {
            currentlySelectedIndex = i;
            break;
        }
    }

    if (numColumns == 1 && presetColumn != nullptr)
    {
        presetColumn->setNewRootDirectory (rootFile);
        bankColumn->getListBox().repaint();
        selectPresetInColumn (juce::dontSendNotification);
        presetColumn->updateButtonVisibility (false);
    }
}

void PresetBrowser::selectPresetInColumn (juce::NotificationType n)
{
    presetColumn->setSelectedFile (allPresets[currentlySelectedIndex], n);
}

void PresetBrowser::showLoadedPreset()
{
    if (currentlySelectedIndex == -1)
        return;

    const auto f = allPresets[currentlySelectedIndex];
    const auto category = f.getParentDirectory();
    const auto bank = numColumns == 2 ? category : category.getParentDirectory();

    bankColumn->setSelectedFile (bank, juce::dontSendNotification);
    categoryColumn->setNewRootDirectory (bank);
    categoryColumn->setSelectedFile (category, juce::dontSendNotification);
    presetColumn->setNewRootDirectory (numColumns == 1 ? rootFile : (numColumns == 2 ? bank : category));
    presetColumn->setSelectedFile (f, juce::dontSendNotification);
    saveButton->setEnabled (true);

    if (expansionColumn != nullptr && currentExpansion != nullptr)
        expansionColumn->setSelectedFile (currentExpansion->getRootFolder(), juce::dontSendNotification);
}

//==============================================================================
void PresetBrowser::selectionChanged (int columnIndex, int, const juce::File& file, bool)
{
    auto* mc = getMainController();

    if (columnIndex == -1)
    {
        currentBankFile = juce::File();
        currentCategoryFile = juce::File();
        currentlySelectedIndex = -1;

        if (file == juce::File())
        {
            switchRoot ({}, nullptr);
            return;
        }

        if (rootFile.isAChildOf (file))
            return;

        switchRoot (file.getChildFile ("UserPresets"), mc->getExpansionHandler().getExpansionForRootFolder (file));
        return;
    }

    if (columnIndex == 0)
    {
        currentBankFile = file;

        if (numColumns == 3)
        {
            categoryColumn->setNewRootDirectory (currentBankFile);
            currentCategoryFile = juce::File();
            presetColumn->setNewRootDirectory ({});
        }
        else
        {
            presetColumn->setNewRootDirectory (currentBankFile);
            selectPresetInColumn (juce::dontSendNotification);
        }

        bankColumn->updateButtonVisibility (false);

        if (numColumns == 2)
            presetColumn->updateButtonVisibility (false);

        noteLabel->setText ({}, juce::dontSendNotification);
        return;
    }

    if (columnIndex == 1)
    {
        currentCategoryFile = file;
        presetColumn->setNewRootDirectory (currentCategoryFile);
        selectPresetInColumn (juce::dontSendNotification);
        bankColumn->getListBox().repaint();
        categoryColumn->updateButtonVisibility (false);
        presetColumn->updateButtonVisibility (false);
        noteLabel->setText ({}, juce::dontSendNotification);
        return;
    }

    if (columnIndex == 2)
    {
        if (expansionsEnabled)
            mc->getExpansionHandler().setCurrentExpansion (currentExpansion.get(), juce::sendNotificationSync);

        if (file.existsAsFile())
        {
            auto& presets = mc->getUserPresetHandler();
            presets.loadPresetFile (file);
            currentlySelectedIndex = allPresets.indexOf (file);
            noteLabel->setText (PresetFileUtils::getNotes (file), juce::dontSendNotification);
            saveButton->setEnabled (true);
        }

        bankColumn->getListBox().repaint();
        categoryColumn->getListBox().repaint();
        presetColumn->updateButtonVisibility (false);
        bankColumn->resetModelFlag();
        categoryColumn->resetModelFlag();
    }
}

void PresetBrowser::switchRoot (const juce::File& newRoot, Expansion* newExpansion)
{
    // The favourites of the old root are on disk before the new root's
    // database replaces them.
    if (rootFile.isDirectory())
        savePresetDatabase (rootFile);

    rootFile = newRoot;
    currentExpansion = newExpansion;
    getTagCache();

    if (expansionColumn != nullptr)
        expansionColumn->getListBox().repaint();

    bankColumn->setModel (new PresetBrowserColumn::ColumnListModel (this, 0, this), rootFile);
    bankColumn->setNewRootDirectory (rootFile);
    categoryColumn->setModel (new PresetBrowserColumn::ColumnListModel (this, 1, this), rootFile);
    categoryColumn->setNewRootDirectory (currentCategoryFile);

    auto* presetModel = new PresetBrowserColumn::ColumnListModel (this, 2, this);
    presetModel->setDisplayDirectories (false);
    presetModel->setAllowRecursiveSearch (true);
    presetModel->setSearchText (searchBar->getInputLabel().getText());
    presetModel->setShowFavoritesOnly (favoriteButton->getToggleState());
    presetColumn->setModel (presetModel, rootFile);
    presetColumn->setNewRootDirectory ({});

    loadPresetDatabase (rootFile);
    presetModel->setDatabase (favoriteDatabase);
    presetModel->setDisplayedTags (currentlyActiveTags);
    presetColumn->refreshList();
    rebuildAllPresets();
}

void PresetBrowser::presetLoaded (const juce::File& newPreset)
{
    if (! forceSelectionRefresh && sameFile (allPresets[currentlySelectedIndex], newPreset))
    {
        presetColumn->setSelectedFile (newPreset, juce::dontSendNotification);
        return;
    }

    if (expansionColumn != nullptr)
    {
        const auto folder = currentExpansion != nullptr ? currentExpansion->getRootFolder() : juce::File();
        expansionColumn->setSelectedFile (folder, juce::sendNotification);
    }

    const auto folder = newPreset.getParentDirectory();

    if (numColumns == 3)
    {
        bankColumn->setSelectedFile (folder.getParentDirectory(), juce::sendNotification);
        categoryColumn->setSelectedFile (folder, juce::sendNotification);
    }
    else if (numColumns == 2)
    {
        bankColumn->setSelectedFile (folder, juce::sendNotification);
    }

    currentlySelectedIndex = -1;

    for (int i = 0; i < allPresets.size(); ++i)
        if (sameFile (allPresets.getReference (i), newPreset))
            currentlySelectedIndex = i;

    presetColumn->setSelectedFile (newPreset, juce::dontSendNotification);
    saveButton->setEnabled (true);
    noteLabel->setText (PresetFileUtils::getNotes (newPreset), juce::dontSendNotification);
    forceSelectionRefresh = false;
}

void PresetBrowser::tagSelectionChanged (const juce::StringArray& newSelection)
{
    currentlyActiveTags = newSelection;
    showOnlyPresets = ! currentlyActiveTags.isEmpty() || currentWildcard != "*" || favoriteButton->getToggleState();
    resized();
}

void PresetBrowser::expansionListChanged (Expansion*)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        juce::MessageManager::callAsync ([safe = safeThis]
        {
            if (auto* b = safe.getComponent())
                b->handleExpansionListChange();
        });
        return;
    }

    handleExpansionListChange();
}

void PresetBrowser::handleExpansionListChange()
{
    for (int i = -1; i < 3; ++i)
        if (auto* c = getColumn (i))
            c->getModel().clearRequirementCache();

    if (expansionColumn != nullptr)
    {
        expansionColumn->update();
        expansionColumn->refreshList();
    }
}

void PresetBrowser::currentExpansionChanged (Expansion* e)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // Delivered there, the library current by then is taken.
        juce::MessageManager::callAsync ([safe = safeThis]
        {
            if (auto* b = safe.getComponent())
                b->handleCurrentExpansionChange (b->getMainController()->getExpansionHandler().getCurrentExpansion());
        });
        return;
    }

    handleCurrentExpansionChange (e);
}

void PresetBrowser::handleCurrentExpansionChange (Expansion* e)
{
    forceSelectionRefresh = true;

    if (expansionColumn != nullptr)
    {
        selectionChanged (-1, -1, e != nullptr ? e->getRootFolder() : juce::File(), false);
        return;
    }

    // Without the library column the browser follows the preset root of
    // the user-preset service (the library's "UserPresets", else the
    // product's folder) rather than going blank.
    const auto newRoot = getMainController()->getUserPresetHandler().getPresetRootFolder();

    if (newRoot != rootFile)
    {
        currentBankFile = juce::File();
        currentCategoryFile = juce::File();
        switchRoot (newRoot, e);
    }
    else
    {
        currentExpansion = e;
    }
}

void PresetBrowser::labelTextChanged (juce::Label* l)
{
    if (l == &searchBar->getInputLabel())
    {
        const auto text = l->getText();

        if (! currentlyActiveTags.isEmpty())
            showOnlyPresets = true;
        else
            showOnlyPresets = text.isNotEmpty() || favoriteButton->getToggleState();

        currentWildcard = showOnlyPresets ? "*" + text + "*" : juce::String ("*");
        resized();
        return;
    }

    if (l == noteLabel.get())
    {
        const auto f = allPresets[currentlySelectedIndex];

        if (f.existsAsFile())
            PresetFileUtils::writeNotes (f, l->getText());
    }
}

void PresetBrowser::buttonClicked (juce::Button* b)
{
    if (b == favoriteButton.get())
    {
        favoriteButton->setToggleState (! favoriteButton->getToggleState(), juce::dontSendNotification);
        updateFavoriteButton();
    }
    else if (b == saveButton.get())
    {
        saveCurrentPreset();
    }
    else if (b == manageButton.get())
    {
        showMoreMenu();
    }
}

void PresetBrowser::applyFavoriteButtonColours()
{
    const auto h = getPresetBrowserLookAndFeel().highlightColour;
    favoriteButton->setColours (h.withAlpha ((juce::uint8) 0xb2), h.withAlpha ((juce::uint8) 0x80),
                                h.withAlpha ((juce::uint8) 0x99));
}

void PresetBrowser::updateFavoriteButton()
{
    if (favoriteButton == nullptr)
        return;

    const auto on = favoriteButton->getToggleState();
    showOnlyPresets = currentWildcard != "*" || on;
    favoriteButton->setShape (getPresetBrowserLookAndFeel().createIcon (on ? "favorite_on" : "favorite_off"), false, true, true);
    applyFavoriteButtonColours();
    presetColumn->getModel().setShowFavoritesOnly (on);
    presetColumn->refreshList();
    resized();
}

void PresetBrowser::setOptions (const Options& o)
{
    auto* mc = getMainController();

    if (o.showExpansionsAsColumn)
    {
        expansionColumn = std::make_unique<PresetBrowserColumn> (mc, this, -1, mc->getExpansionHandler().getExpansionFolder(), this);
        expansionColumn->setNewRootDirectory (mc->getExpansionHandler().getExpansionFolder());
        addAndMakeVisible (*expansionColumn);
        expansionColumn->update();
        showLoadedPreset();
    }
    else
    {
        expansionColumn = nullptr;
    }

    auto& methods = getPresetBrowserLookAndFeel();
    methods.backgroundColour = o.backgroundColour;
    methods.font = o.font;
    methods.highlightColour = o.highlightColour;
    applyFavoriteButtonColours();
    setOpaque (o.backgroundColour.getAlpha() == 0xff);
    methods.textColour = o.textColour;

    const auto newNumColumns = juce::jlimit (1, 3, o.numColumns);

    if (newNumColumns != numColumns)
    {
        numColumns = newNumColumns;
        resized();

        if (numColumns == 1)
            rebuildAllPresets();
    }

    columnWidthRatios = o.columnWidthRatios;
    searchBarBounds = o.searchBarBounds;
    favoriteButtonBounds = o.favoriteButtonBounds;
    saveButtonBounds = o.saveButtonBounds;
    moreButtonBounds = o.moreButtonBounds;

    manageButton->setVisible (o.showFolderButton);
    saveButton->setVisible (o.showSaveButton);

    const juce::Array<juce::var> noOffset;

    for (int i = -1; i < 3; ++i)
    {
        if (auto* c = getColumn (i))
        {
            c->setShowButton (0, o.showEditButtons);
            c->setShowButton (1, o.showAddButton);
            c->setShowButton (2, o.showRenameButton);
            c->setShowButton (3, o.showDeleteButton);
            c->setButtonsInsideBorder (o.buttonsInsideBorder);
            c->setEditButtonOffset (o.editButtonOffset);
            c->setListAreaOffset (o.listAreaOffset);
            c->setRowPadding (ValueTreeReader::toDouble (o.columnRowPadding[i + 1], 0.0, 1000.0, 0.0));
        }
    }

    tagList->setEditButtonAllowed (o.showEditButtons);
    searchBar->setVisible (o.showSearchBar);
    noteLabel->setVisible (o.showNotes);

    showFavoriteIcon = o.showFavoriteIcon;
    fullPathFavorites = o.fullPathFavorites;

    for (int i = -1; i < 3; ++i)
        if (auto* c = getColumn (i))
            c->update();

    searchBar->update();
    searchBar->getInputLabel().update();
    noteLabel->update();
    tagList->update();
    updateFavoriteButton();
    resized();
}

//==============================================================================
void PresetBrowser::attachAdditionalMouseProperties (const juce::MouseEvent& e, juce::var& object)
{
    auto* obj = object.getDynamicObject();

    if (obj == nullptr)
        return;

    for (int i = -1; i < 3; ++i)
    {
        auto* c = getColumn (i);

        if (c == nullptr)
            continue;

        auto& list = c->getListBox();

        if (e.eventComponent == &list || list.isParentOf (e.eventComponent))
        {
            const auto pos = e.getEventRelativeTo (&list).getPosition();
            const auto row = list.getRowContainingPosition (pos.x, pos.y);
            const auto f = c->getModel().getFileForIndex (row);
            obj->setProperty ("target", "listItem");
            obj->setProperty ("rowIndex", row);
            obj->setProperty ("columnIndex", i);
            obj->setProperty ("file", f == juce::File() ? juce::String() : f.getFullPathName());
            return;
        }
    }

    if (e.eventComponent == favoriteButton.get())
    {
        obj->setProperty ("target", "favoriteButton");
        obj->setProperty ("buttonState", favoriteButton->getToggleState());
    }
    else if (e.eventComponent == saveButton.get())
    {
        obj->setProperty ("target", "saveButton");
    }
}

void PresetBrowser::paint (juce::Graphics& g)
{
    getPresetBrowserLookAndFeel().drawPresetBrowserBackground (g, *this);
}

void PresetBrowser::resized()
{
    if (modalWindow != nullptr)
        modalWindow->setBounds (getLocalBounds());

    if (presetColumn == nullptr)
        return;

    const auto W = getWidth();
    const auto H = getHeight();
    juce::Rectangle<int> r;
    bool searchBarPlaced = false;

    if (searchBar->isVisible() && boundsFromList (searchBarBounds, r))
    {
        searchBar->setBounds (r);
        searchBarPlaced = true;
    }

    int a = W - 6;
    int x = 3;

    if (boundsFromList (saveButtonBounds, r))
    {
        saveButton->setBounds (r);
    }
    else
    {
        const auto s = juce::jmin (a, 100);
        saveButton->setBounds (a - s + 3, 6, s, 30);
        a -= s;
    }

    if (boundsFromList (moreButtonBounds, r))
    {
        manageButton->setBounds (r);
    }
    else
    {
        const auto s = juce::jmin (a, 100);
        manageButton->setBounds (3, 6, s, 30);
        x = s + 3;
        a -= s;
    }

    favoriteButton->setVisible (showFavoriteIcon);

    if (showFavoriteIcon)
    {
        if (boundsFromList (favoriteButtonBounds, r))
        {
            favoriteButton->setBounds (r);
        }
        else
        {
            const auto s = juce::jmin (a, 30);
            favoriteButton->setBounds (x, 6, s, 30);
            x += s;
            a -= s;
        }
    }

    if (searchBar->isVisible() && ! searchBarPlaced)
    {
        const auto m = juce::jmin (a, 10);
        searchBar->setBounds (x + m, 6, a - m, 30);
    }

    const auto top = (saveButton->isVisible() || manageButton->isVisible() || showFavoriteIcon
                      || (searchBar->isVisible() && searchBar->getHeight() >= 1)) ? 40 : 0;

    bankColumn->setVisible (! showOnlyPresets && numColumns >= 2);
    categoryColumn->setVisible (! showOnlyPresets && numColumns == 3);
    presetColumn->setResultBar (showOnlyPresets);
    presetColumn->updateButtonVisibility (false);

    int y = top;
    int h = H - top - 3;

    if (noteLabel->isVisible())
    {
        const auto l = juce::jmin (h, 40);
        noteLabel->setBounds (6, y + 5, juce::jmax (W - 12, 0), juce::jmax (l - 10, 0));
        y += l;
        h -= l;
    }

    if (tagList->getNumTags() > 0)
    {
        const auto l = juce::jmin (h, 30);
        tagList->setVisible (true);
        tagList->setBounds (3, y, W - 6, l);
        y += l;
        h -= l;
    }
    else
    {
        tagList->setVisible (false);
    }

    x = 3;
    a = W - 6;

    const auto place = [&] (PresetBrowserColumn& c, int width)
    {
        const auto cw = juce::jmin (a, width);
        c.setBounds (x + 2, y + 2, juce::jmax (cw - 4, 0), juce::jmax (h - 4, 0));
        x += cw;
        a -= cw;
    };

    if (! showOnlyPresets)
    {
        const auto n = juce::jmin (4, numColumns + (expansionColumn != nullptr ? 1 : 0));
        juce::Array<int> widths;

        for (int i = 0; i < n; ++i)
        {
            double w = (double) W / (double) n;

            if (columnWidthRatios.size() == n)
                w = juce::jlimit (0.0, 1.0, ValueTreeReader::toDouble (columnWidthRatios[i], 0.0, 1.0, 0.0)) * (double) W;

            widths.add ((int) std::nearbyint (w));
        }

        if (expansionColumn != nullptr)
            place (*expansionColumn, widths[0]);

        if (bankColumn->isVisible())
            place (*bankColumn, widths[expansionColumn != nullptr ? 1 : 0]);

        if (categoryColumn->isVisible())
            place (*categoryColumn, widths[n - 2]);

        place (*presetColumn, widths[n - 1]);
    }
    else
    {
        if (expansionColumn != nullptr)
        {
            const auto cw = juce::jmin (a, expansionColumn->getWidth() + 4);
            x += cw;
            a -= cw;
        }

        place (*presetColumn, a);
    }
}

} // namespace vantor
