#pragma once

// PresetBrowser: the product's preset browser. The user-preset folder (or
// the current library's "UserPresets") as up to three columns of banks,
// categories and presets (PresetBrowserColumn.h), optionally preceded by a
// column of the installed libraries; above them "More", the favourites
// toggle, the search field and "Save Preset", then the note line and the
// tag bar (PresetBrowserChildComponents.h).
//
// A click on a preset row loads it through the user-preset service; steps
// of the service (loadNeighbourPreset) move the selection along through
// presetLoaded. A search text, selected tags or the favourites toggle
// switch to a flat list of matches in the preset column.
//
// Favourites live in the root's "db.json" (one object, an entry per
// favourite key with "Favorite" true; other properties of an entry are
// kept). The file comes from outside (libraries ship their "UserPresets"):
// it is read through the checked JSON reader (at most 16 MB; anything
// missing, damaged, larger or not an object gives an empty database) and
// written whole through a temporary file at every favourite change, and
// for the old root before another root's database is read; a database
// that did not change since it was read or written is not written again.
// A file that is there but could not be read (damaged, larger, no object)
// is never written: the favourites of this session are kept in memory, and
// the console says why at the first change that is not saved.
//
// Drawing goes through getPresetBrowserLookAndFeel: the browser's current
// look-and-feel (its own, else the first set on a parent, else the global
// default) when it implements PresetBrowserLookAndFeelMethods, otherwise the
// embedded DefaultPresetBrowserLookAndFeel, which the browser installs as
// its own at construction.
//
// Editing (PresetBrowserModalWindow.h asks first): the column buttons add,
// rename and delete banks, categories and presets; "Save Preset" replaces
// the loaded preset with the current state (keeping its note and tags);
// "More" shows the root in the desktop's file browser or moves presets in
// and out as a collection file or clipboard text (PresetArchive.h), for
// the selected category or the whole root. A name holding "/" or "\",
// starting with "~" (a home folder to juce::File), or "." or "..", is
// refused like a name that exists, and so is a preset named like the
// temporary replacement file (which a question deletes after either
// answer; "Save Preset" does nothing while such a file is the loaded
// one). A replacement moves the
// new file onto the old one in one rename within the folder; when that
// fails the old preset stays. A renamed or replacing preset that was the
// loaded one stays the user-preset service's current file under its new
// path. A failed delete, move, folder creation or write shows "Error"
// naming the file; the lists then show what is on disk.
//
// Threads: the message thread. The user-preset listener is called there;
// the library handler may tell its listeners on another thread (a host
// state restored there makes a library current at once): such a call only
// posts the change to the message thread, and the browser leaves the
// handler's listeners first when it goes, which waits for a call running
// on another thread.

#include "core/files/Expansion.h"
#include "core/files/ExpansionHandler.h"
#include "frontend/controller/ControlledObject.h"
#include "frontend/controller/MainController.h"
#include "frontend/presets/UserPresetHandler.h"
#include "ui/controls/ComponentWithAdditionalMouseProperties.h"
#include "ui/dialogs/ModalBaseWindow.h"
#include "scripting/presets/PresetTagCache.h"
#include "ui/presets/PresetBrowserColumn.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantor
{

class PresetBrowser : public juce::Component,
                      public ControlledObject,
                      public QuasiModalComponent,
                      public juce::Button::Listener,
                      public ComponentWithAdditionalMouseProperties,
                      public PresetBrowserColumn::ColumnListModel::Listener,
                      public juce::Label::Listener,
                      public MainController::UserPresetHandler::Listener,
                      public TagList::Listener,
                      public ExpansionHandler::Listener
{
public:
    struct Options
    {
        juce::Colour highlightColour { 0xffffa8a8 };
        juce::Colour backgroundColour { 0x00000000 };
        juce::Colour textColour { juce::Colours::white.withAlpha ((juce::uint8) 0xe6) };
        juce::Font font;
        int numColumns = 3;
        juce::Array<juce::var> columnWidthRatios { 1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0 };
        bool showNotes = true;
        bool showEditButtons = true;
        bool showAddButton = true;
        bool showRenameButton = true;
        bool showDeleteButton = true;
        bool showSearchBar = true;
        bool buttonsInsideBorder = false;
        int editButtonOffset = 10;
        juce::Array<juce::var> listAreaOffset { 0, 0, 0, 0 };
        juce::Array<juce::var> columnRowPadding { 0, 0, 0, 0 };
        juce::Array<juce::var> searchBarBounds, favoriteButtonBounds, moreButtonBounds, saveButtonBounds;
        bool showSaveButton = true;
        bool showFolderButton = true;
        bool showFavoriteIcon = true;
        bool fullPathFavorites = false;
        bool showExpansionsAsColumn = false;
    };

    class ModalWindow;

    // The largest "db.json" read.
    static constexpr juce::int64 maxDatabaseBytes = 16 * 1024 * 1024;

    PresetBrowser (MainController* mc, int width = 810, int height = 500);
    ~PresetBrowser() override;

    void setOptions (const Options& newOptions);

    void rebuildAllPresets();
    void showLoadedPreset();

    // The database of a root's "db.json" (see the header comment) and its
    // write; the write answers whether the file was replaced. readable
    // (when given) tells whether the file was missing or read: false for one
    // that is there but could not be read.
    static juce::var readPresetDatabase (const juce::File& root, bool* readable = nullptr);
    static bool writePresetDatabase (const juce::File& root, const juce::var& database);

    // The database's text as written to "db.json".
    static juce::String databaseText (const juce::var& database);

    void loadPresetDatabase (const juce::File& root);

    // Writes the database when it differs from what was read or last
    // written there.
    void savePresetDatabase (const juce::File& root);

    // A favourite was set or cleared: the database goes to disk at once.
    void favoritesChanged();

    void updateFavoriteButton();
    PresetBrowserLookAndFeelMethods& getPresetBrowserLookAndFeel();

    // The process's tag cache rooted at this browser's root. The user-preset
    // service's getTagCache roots it at the service's preset root, which is
    // not the browser's root while a library chosen in the library column
    // is not the current one yet: the browser and its tag bar and columns
    // take the cache through here only.
    PresetTagCache& getTagCache();

    // The column of that index (-1 the library column, null without one).
    PresetBrowserColumn* getColumn (int index) const noexcept;

    const juce::File& getRootFile() const noexcept { return rootFile; }
    const juce::Array<juce::File>& getAllPresets() const noexcept { return allPresets; }
    int getCurrentlySelectedIndex() const noexcept { return currentlySelectedIndex; }
    int getNumColumns() const noexcept { return numColumns; }
    bool isShowingOnlyPresets() const noexcept { return showOnlyPresets; }
    const juce::String& getCurrentWildcard() const noexcept { return currentWildcard; }
    const juce::StringArray& getCurrentlyActiveTags() const noexcept { return currentlyActiveTags; }
    bool isShowingFavoriteIcon() const noexcept { return showFavoriteIcon; }
    bool isShowingFullPathFavorites() const noexcept { return fullPathFavorites; }
    Expansion* getCurrentExpansion() const;
    const juce::var& getFavoriteDatabase() const noexcept { return favoriteDatabase; }

    PresetBrowserSearchBar& getSearchBar() noexcept { return *searchBar; }
    BetterLabel& getNoteLabel() noexcept { return *noteLabel; }
    TagList& getTagList() noexcept { return *tagList; }
    juce::ShapeButton& getFavoriteButton() noexcept { return *favoriteButton; }
    juce::TextButton& getSaveButton() noexcept { return *saveButton; }
    juce::TextButton& getMoreButton() noexcept { return *manageButton; }

    ModalWindow& getModalWindow() noexcept { return *modalWindow; }
    const juce::File& getCurrentBankFile() const noexcept { return currentBankFile; }
    const juce::File& getCurrentCategoryFile() const noexcept { return currentCategoryFile; }

    // A question of the overlay: Delete asks to delete the file, every
    // other action pushes a name question (a Rename renames the file).
    void openModalAction (int action, const juce::String& preFilledName, const juce::File& file, int columnIndex,
                          int rowIndex);

    // Column listener. deleteEntry deletes the bank or category folder with
    // its contents, or the preset file, by the column and the number of
    // columns; renameEntry renames the file of that row of the column.
    void selectionChanged (int columnIndex, int rowIndex, const juce::File& file, bool doubleClick) override;
    void deleteEntry (int columnIndex, const juce::File& file) override;
    void renameEntry (int columnIndex, int rowIndex, const juce::String& newName) override;

    // Renames the bank, category or preset file (by the column and the
    // number of columns); a preset name that exists asks to replace it.
    void renameFile (int columnIndex, const juce::File& file, const juce::String& newName);

    // Moves the replacement onto the target in one rename, keeping the
    // target's note and tags; false (the target as it was, "Error" shown)
    // when the rename fails.
    bool replacePreset (const juce::File& replacement, const juce::File& target);

    // "Save Preset": the current state into a temporary file beside the
    // loaded preset, then the Replace question. Nothing without a loaded
    // preset file.
    void saveCurrentPreset();

    // "More": the menu (see the header comment); the chosen item's action.
    void showMoreMenu();
    void performMoreMenuItem (int itemId);

    // The "More" menu with X = "presets in <category>" or "all presets".
    juce::PopupMenu createMoreMenu() const;

    // Whether a typed name may become a file or folder name here: not
    // empty, no "/" or "\", no leading "~", not "." or "..".
    static bool isValidEntryName (const juce::String& name);

    // The message window "Error" naming the file.
    static void showFileError (const juce::String& what, const juce::File& file, MainController* mc = nullptr);

    // User-preset listener.
    void presetLoaded (const juce::File& newPreset) override;
    void presetListChanged() override { rebuildAllPresets(); }

    // Tag bar listener.
    void tagSelectionChanged (const juce::StringArray& newSelection) override;

    // Library listener.
    void expansionListChanged (Expansion* current) override;
    void currentExpansionChanged (Expansion* e) override;

    void labelTextChanged (juce::Label* l) override;
    void buttonClicked (juce::Button* b) override;
    void attachAdditionalMouseProperties (const juce::MouseEvent& e, juce::var& object) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override { updateFavoriteButton(); }

private:
    // New models for the columns at the new root, its database read (the
    // old root's written first) and the preset list rebuilt.
    void switchRoot (const juce::File& newRoot, Expansion* newExpansion);
    void handleCurrentExpansionChange (Expansion* e);
    void handleExpansionListChange();
    void selectPresetInColumn (juce::NotificationType n);

    // The folder the preset column shows by the number of columns.
    juce::File getPresetFolder() const;

    // Points the user-preset service's current file at `to` when it named
    // `from`.
    void followLoadedFile (const juce::File& from, const juce::File& to);
    void applyFavoriteButtonColours();

    juce::File rootFile;
    juce::File currentBankFile, currentCategoryFile;
    juce::Array<juce::File> allPresets;
    int currentlySelectedIndex = -1;
    int numColumns = 3;
    juce::Array<juce::var> columnWidthRatios;
    juce::Array<juce::var> searchBarBounds, favoriteButtonBounds, saveButtonBounds, moreButtonBounds;
    bool showOnlyPresets = false;
    juce::String currentWildcard { "*" };
    juce::StringArray currentlyActiveTags;
    bool showFavoriteIcon = true;
    bool fullPathFavorites = false;
    juce::WeakReference<Expansion> currentExpansion;
    bool forceSelectionRefresh = false;
    juce::var favoriteDatabase;
    juce::String storedDatabaseText;
    bool databaseUnreadable = false, unreadableDatabaseReported = false;
    bool expansionsEnabled = false;

    DefaultPresetBrowserLookAndFeel laf;

    // Made on the message thread at construction, so that a library
    // notification on another thread only copies it.
    juce::Component::SafePointer<PresetBrowser> safeThis;

    std::unique_ptr<PresetBrowserColumn> expansionColumn, bankColumn, categoryColumn, presetColumn;
    std::unique_ptr<PresetBrowserSearchBar> searchBar;
    std::unique_ptr<BetterLabel> noteLabel;
    std::unique_ptr<TagList> tagList;
    std::unique_ptr<juce::ShapeButton> favoriteButton;
    std::unique_ptr<juce::TextButton> saveButton, manageButton;
    std::unique_ptr<ModalWindow> modalWindow;

    JUCE_DECLARE_NON_COPYABLE (PresetBrowser)
};

} // namespace vantor
