#pragma once

// PresetBrowserColumn: one column of the preset browser (PresetBrowser.h):
// a list box of the folders or files of one folder (bank column 0,
// category column 1, preset column 2) or of the installed libraries
// (column -1, ExpansionColumnModel), the "Add", "Rename" and "Delete"
// buttons below it and the hint text of an empty column.
//
// ColumnListModel holds the rows. refreshEntries reads them again: in
// search or tag mode (a search text or a selected tag) every ".preset"
// file below the browser's root whose path relative to that root (bank,
// category, file name) holds the text, ignoring case, and that carries
// every selected tag (the tag cache's shown flags); otherwise the folders
// or files of the column's folder (recursively for the preset column, and
// from the browser's root in favourites mode). Hidden files, names starting
// with ".", extensions other than ".preset" and presets whose libraries are
// missing are dropped; the preset column in favourites mode keeps only
// favourites; rows sort by full path ignoring case. The list box asks only
// the rows read last (getNumRows reads no folder). The required-library
// test keeps its answer per file until the file's modification time or the
// library list changes, so a refresh reads no preset's text again.
//
// "Add" asks for a name ("New Preset" in the preset column, "New
// Directory" otherwise) and then runs addEntry; "Rename" and "Delete" ask
// about the first selected row's file (nothing without one), through the
// browser's overlay (PresetBrowserModalWindow.h).
//
// The arrow keys of a focused column move the highlighted row without
// telling the browser; Return reports it as a click. A click on a row whose
// mouse moved between press and release is ignored. Every 4 seconds a
// visible column reads its folder again.
//
// Threads: the message thread.

#include "frontend/controller/ControlledObject.h"
#include "ui/controls/TouchAndHoldComponent.h"
#include "ui/presets/PresetBrowserChildComponents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <unordered_map>

namespace vantor
{

class PresetBrowserColumn : public juce::Component,
                            public PresetBrowserChildComponentBase,
                            public TouchAndHoldComponent,
                            public juce::Button::Listener,
                            public juce::Label::Listener,
                            public TagList::Listener,
                            public juce::Timer
{
public:
    class ColumnListModel : public juce::ListBoxModel,
                            public PresetBrowserChildComponentBase
    {
    public:
        class Listener
        {
        public:
            virtual ~Listener() = default;

            virtual void selectionChanged (int columnIndex, int rowIndex, const juce::File& file, bool doubleClick) = 0;
            virtual void deleteEntry (int columnIndex, const juce::File& file) = 0;
            virtual void renameEntry (int columnIndex, int rowIndex, const juce::String& newName) = 0;

        private:
            JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
        };

        // The favourite toggle over a row of the preset column.
        class FavoriteOverlay : public juce::Component,
                                public juce::Button::Listener
        {
        public:
            FavoriteOverlay (ColumnListModel& model, int row);
            ~FavoriteOverlay() override;

            void refreshShape();
            void buttonClicked (juce::Button* b) override;
            void resized() override;

            juce::ShapeButton& getButton() noexcept { return *button; }

        private:
            ColumnListModel& model;
            const int row;
            std::unique_ptr<juce::ShapeButton> button;
        };

        ColumnListModel (PresetBrowser* browser, int columnIndex, Listener* listener);

        void update() override {}

        // Reads the rows again (see the header comment).
        virtual void refreshEntries();

        int getNumRows() override { return entries.size(); }
        void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
        juce::Component* refreshComponentForRow (int rowNumber, bool isRowSelected, juce::Component* existing) override;
        void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
        void returnKeyPressed (int row) override;

        // The text a row shows.
        virtual juce::String getItemName (int row) const;

        void setDisplayedTags (const juce::StringArray& tags);
        bool isMouseHover (int row) const;

        juce::File getFileForIndex (int index) const { return entries[index]; }
        int getIndexForFile (const juce::File& f) const;
        const juce::Array<juce::File>& getEntries() const noexcept { return entries; }

        int getColumnIndex() const noexcept { return columnIndex; }
        Listener* getListener() const noexcept { return listener.get(); }
        void setRoot (const juce::File& f) { root = f; }
        const juce::File& getRoot() const noexcept { return root; }
        void setTotalRoot (const juce::File& f) { totalRoot = f; }
        const juce::File& getTotalRoot() const noexcept { return totalRoot; }
        void setSearchText (const juce::String& t) { searchText = t; }
        const juce::String& getSearchText() const noexcept { return searchText; }
        const juce::StringArray& getActiveTags() const noexcept { return currentlyActiveTags; }
        void setDatabase (const juce::var& db) { database = db; }
        juce::var& getDatabase() noexcept { return database; }
        void setDisplayDirectories (bool shouldDisplay) noexcept { displayDirectories = shouldDisplay; }
        void setAllowRecursiveSearch (bool shouldAllow) noexcept { allowRecursiveSearch = shouldAllow; }
        void setShowFavoritesOnly (bool shouldShow) noexcept { showFavoritesOnly = shouldShow; }
        bool isShowingFavoritesOnly() const noexcept { return showFavoritesOnly; }
        bool isEmpty() const noexcept { return empty; }
        void resetFlag() noexcept { empty = false; }

        // Forgets the kept answers of the required-library test (the
        // library list changed).
        void clearRequirementCache() { requirementCache.clear(); }

    protected:
        const int columnIndex;
        juce::WeakReference<Listener> listener;
        juce::File root, totalRoot;
        juce::Array<juce::File> entries;
        juce::String searchText;
        juce::var database;
        juce::StringArray currentlyActiveTags;
        bool displayDirectories = true;
        bool allowRecursiveSearch = false;
        bool showFavoritesOnly = false;
        bool empty = false;

    private:
        struct Requirement
        {
            juce::Time modified;
            bool available = true;
        };

        void readSearchResults();
        void readFolder();
        bool areRequiredExpansionsAvailable (MainController* mc, const juce::File& f);

        std::unordered_map<juce::String, Requirement> requirementCache;
    };

    class ExpansionColumnModel : public ColumnListModel,
                                 public ControlledObject
    {
    public:
        ExpansionColumnModel (PresetBrowser* browser, MainController* mc, Listener* listener);

        void refreshEntries() override;
        void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
        juce::Component* refreshComponentForRow (int, bool, juce::Component* existing) override;
        void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
        void returnKeyPressed (int row) override;
        juce::String getItemName (int row) const override;

        int selectedIndex = -1;

    private:
        void toggleRow (int row);

        MainController* const controller;
    };

    PresetBrowserColumn (MainController* mc, PresetBrowser* browser, int columnIndex, const juce::File& rootDirectory,
                         ColumnListModel::Listener* listener);
    ~PresetBrowserColumn() override;

    void setNewRootDirectory (const juce::File& newRoot);
    void setSelectedFile (const juce::File& file, juce::NotificationType n);

    // Installs the model when it is not the current one (which it deletes)
    // and gives it the root as its total root.
    void setModel (ColumnListModel* newModel, const juce::File& totalRoot);
    ColumnListModel& getModel() noexcept { return *listModel; }

    // Button row ids: 0 edit buttons, 1 add, 2 rename, 3 delete.
    void setShowButton (int buttonId, bool shouldBeShown);
    void setButtonsInsideBorder (bool inside) { buttonsInsideBorder = inside; repaint(); }
    void setEditButtonOffset (int offset) { editButtonOffset = offset; resized(); }
    void setListAreaOffset (const juce::Array<juce::var>& offset) { listAreaOffset = offset; resized(); }
    void setRowPadding (double padding);
    void setResultBar (bool isResult) { isResultBar = isResult; }
    void resetModelFlag();

    // Reads the rows again and repaints the list.
    void refreshList();

    void updateButtonVisibility (bool isReadOnly);
    void update() override;

    juce::String getHintText() const;
    int getColumnIndex() const noexcept { return columnIndex; }
    const juce::File& getCurrentRoot() const noexcept { return currentRoot; }
    const juce::File& getSelectedFile() const noexcept { return currentlySelectedFile; }
    juce::ListBox& getListBox() noexcept { return *listBox; }
    juce::Rectangle<int> getListArea() const noexcept { return listArea; }
    juce::TextButton& getAddButton() noexcept { return *addButton; }
    juce::TextButton& getRenameButton() noexcept { return *renameButton; }
    juce::TextButton& getDeleteButton() noexcept { return *deleteButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override { repaint(); }
    void touchAndHold (juce::Point<int>) override {}
    void buttonClicked (juce::Button* b) override;

    // After "OK" on an Add: the preset column saves the current state as a
    // new preset of that name (asking to replace one that exists), the
    // other columns create a folder of that name. Nothing when the
    // column's folder does not exist or the name is refused.
    void addEntry (const juce::String& newName);
    void labelTextChanged (juce::Label* l) override;
    void tagSelectionChanged (const juce::StringArray& tags) override;
    void timerCallback() override;

private:
    const int columnIndex;
    bool showButtons[4] = { true, true, true, true };
    bool buttonsInsideBorder = false;
    int editButtonOffset = 10;
    double rowPadding = 0.0;
    juce::Array<juce::var> listAreaOffset;
    bool isResultBar = false;
    juce::File currentRoot;
    juce::File currentlySelectedFile;
    juce::Rectangle<int> listArea;

    std::unique_ptr<juce::ListBox> listBox;
    std::unique_ptr<ColumnListModel> listModel;
    std::unique_ptr<juce::TextButton> deleteButton, renameButton, addButton;

    JUCE_DECLARE_NON_COPYABLE (PresetBrowserColumn)
};

} // namespace vantor
