#pragma once

// ScriptWatchTable: the variable inspector ("Watch Script Variable"). A
// search field, four icon buttons and a five-column table of the debug
// entries (editor/debug/DebugInformation.h) of a provider holder's provider
// (scripting/engine/debug/ApiProviderBase.h), shown as a tree flattened
// into rows: column 1 the expand triangle, the root mark "R" or the pin,
// column 2 the entry-type letter in a coloured box, then the type text, the
// name indented by level and the value text. No view of the plug-in makes
// one; a front end that embeds the engine creates it where it wants a
// variable inspector.
//
// The tree (Info): one node per provider entry shown in the watch table,
// and below each the children its entry gives, down to maxTreeLevel levels
// (deeper nodes have no children) and at most maxTreeNodes nodes in all,
// built level by level (a value that holds itself many times over would
// otherwise give billions).
// A node's name is the entry's name with "%PARENT%" resolved, trimmed and
// prefixed with one space per level. The tree is built again after every
// compilation (onProviderRebuilt), from the rebuild button, every list-ratio
// ticks and after an import or reset; expansion survives a rebuild through
// the view settings' expanded list.
//
// The rows: the pinned section first (each pinned node with its expanded
// descendants, each once), then, unless "pinned only" is set, every node
// whose type is shown, that lies under the root and that matches the search
// text (name or type text, any case; a search walks collapsed branches too):
// a pinned node is listed a second time in place.
//
// The view settings (ViewState): logged, pinned and expanded name lists
// (exact names, leading spaces included, compared case-sensitively), the
// root, the data-type filter and the two flags. They are exported to and
// imported from a JSON file ("Root", "DebugEntries", "PinnedEntries",
// "ExpandedEntries", "DataTypes"); the flags and the refresh rates are not
// stored. A file is read through the checked JSON reader: one that does not
// read leaves the settings as they were and says so; an export replaces the
// file whole or not at all.
//
// Live values: the entries read the script's own values, which a callback
// on the script thread may be changing meanwhile (a push moves an array's
// elements). Every read of an entry (building the tree, the value tick,
// the popup and the double click) runs while the table holds the script
// lock of the holder's controller, taken with a try, and the read side of
// the holder's provider lock, also tried; a refused tick is skipped, a
// refused rebuild is tried again by the asynchronous updater. Painting and
// logging use the texts cached at the last read. The owner's callbacks (the
// value logger, the popup callback) may replace themselves or delete the
// table, and so may the owner while a menu or file chooser is open.
//
// Threads: the message thread (construction, timer, painting, mouse, menus,
// rebuilds). The provider's notifications reach the table there.

#include "editor/debug/DebugInformation.h"
#include "scripting/engine/debug/ApiProviderBase.h"
#include "ui/infrastructure/lockfree/LockfreeAsyncUpdater.h"
#include "ui/lookandfeel/PathFactory.h"
#include "ui/lookandfeel/SpecialisedLookAndFeels.h"
#include "ui/lookandfeel/VantorShapeButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

namespace vantor
{

class MainController;

class ScriptWatchTable : public juce::Component,
                         public juce::TableListBoxModel,
                         public juce::Timer,
                         public juce::SettableTooltipClient,
                         public juce::TextEditor::Listener,
                         public juce::Button::Listener,
                         public ApiProviderBase::ApiComponentBase
{
public:
    static constexpr int maxTreeLevel = 10;
    static constexpr int maxTreeNodes = 100000;

    // The column identifiers.
    enum ColumnId
    {
        expandColumn = 1,
        typeColumn,
        dataTypeColumn,
        nameColumn,
        valueColumn
    };

    //==========================================================================
    // One node of the tree. Built (and its value read) only while the table
    // holds the locks above.
    class Info : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<Info>;
        using List = juce::ReferenceCountedArray<Info>;
        using Visitor = std::function<bool (Info::Ptr)>;

        // The node alone (its children come from buildChildren).
        Info (DebugInformationBase::Ptr source, Info* parent, int level);
        ~Info() override;

        // Adds the children of the nodes below them, level by level, those
        // whose entries are shown in the watch table, down to maxTreeLevel
        // and until the tree (the nodes given included) holds maxNodes.
        static void buildChildren (List& nodes, int maxNodes);

        // Calls the visitor with this node and then, when it is expanded or
        // force is set, with each child's subtree; a true result stops the
        // whole walk and is returned.
        bool forEach (const Visitor& visitor, bool force);

        // The cached value text, read from the entry first when none is
        // cached.
        juce::String getValueText();

        // Reads the entry's value text (once more when none was cached) and
        // stores it; true when it differs from the cached text.
        bool checkValueChanged();

        // The cached text without touching the entry ("" when none).
        juce::String getCachedValueText() const { return valueCached ? cachedValue : juce::String(); }
        bool isValueCached() const noexcept { return valueCached; }

        Info* getParent() const { return parent.get(); }

        const int entryType;
        const juce::String typeText;

        // The provider's colour and letter of the entry type (read with the
        // node, so that painting never asks the provider).
        juce::Colour typeColour { 0xffffffff };
        char typeLetter = 'U';

        juce::String name;
        const DebugInformationBase::Ptr source;
        const int level;
        bool expanded = false;
        List children;

    private:
        juce::WeakReference<Info> parent;
        bool valueCached = false;
        juce::String cachedValue;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Info)
    };

    //==========================================================================
    // The view settings.
    class ViewState
    {
    public:
        enum ListNumber
        {
            loggedList = 0,
            pinnedList,
            expandedList,
            numLists
        };

        enum Flag
        {
            expandAllFlag = 0,
            pinnedOnlyFlag
        };

        // One record of the data-type filter: entries of that type are
        // listed while it is shown; the display name is what a configuration
        // file stores.
        struct DataType
        {
            int entryType = 0;
            juce::String name;
            bool shown = true;
        };

        static constexpr int dataTypeItemOffset = 70000;
        static constexpr int toggleAllItemId = 80000;

        explicit ViewState (ScriptWatchTable& table);

        bool contains (const Info& info, int listNumber) const;
        bool containsName (const juce::String& name, int listNumber) const;

        // Removes every occurrence of the info's name, or appends it.
        void toggle (const Info& info, int listNumber);

        // Empties the list, then rebuilds the tree.
        void clearList (int listNumber);
        bool hasEntries (int listNumber) const;
        const juce::StringArray& getList (int listNumber) const;

        bool getFlag (int flag) const;
        void toggleExpandAll();
        void setPinnedOnly (bool shouldBePinnedOnly);

        bool isTypeShown (const Info& info) const;
        bool isRoot (const Info& info) const;
        bool isUnderRoot (const Info& info) const;
        void toggleRoot (const Info& info);
        const juce::String& getRoot() const noexcept { return root; }

        // The records are the owner's; setting them shows the list again.
        void setDataTypes (const std::vector<DataType>& records);
        const juce::Array<DataType>& getDataTypes() const noexcept { return dataTypes; }

        void addDataTypeItems (juce::PopupMenu& menu) const;
        bool performDataTypeMenuResult (int result);

        juce::var toJSON() const;

        // Resets every setting, takes those of an object value, then
        // rebuilds the tree.
        void fromJSON (const juce::var& value);
        void reset() { fromJSON (juce::var()); }

    private:
        friend class ScriptWatchTable;

        struct NameList
        {
            void add (const juce::String& name);
            void removeAll (const juce::String& name);
            void clear();
            bool contains (const juce::String& name) const { return lookup.find (name) != lookup.end(); }

            juce::StringArray names;
            std::unordered_set<juce::String> lookup;
        };

        NameList& list (int listNumber);
        const NameList& list (int listNumber) const;

        ScriptWatchTable& table;
        NameList lists[numLists];
        juce::String root;
        juce::Array<DataType> dataTypes;
        bool expandAll = false;
        bool pinnedOnly = false;
    };

    //==========================================================================
    // The delayed bubble of a cell whose text does not fit.
    class TooltipInfo : public juce::Timer
    {
    public:
        static constexpr int delayMs = 800;

        TooltipInfo (ScriptWatchTable& table, const juce::String& text, int column, int row, juce::Rectangle<int> area);
        ~TooltipInfo() override;

        void timerCallback() override;

        ScriptWatchTable& table;
        const juce::String text;
        const int column;
        const int row;
        const juce::Rectangle<int> area;
        bool ready = false;
    };

    //==========================================================================
    // The icons of the table: "search", "expand", "pinned", "menu",
    // "refresh".
    class IconFactory : public PathFactory
    {
    public:
        juce::String getId() const override { return "ScriptWatchTable"; }
        juce::Path createPath (const juce::String& name) const override;
    };

    //==========================================================================
    // The locks are found through the holder: the controller of the module
    // that the holder is (none for a holder that is no module).
    explicit ScriptWatchTable (ApiProviderBase::Holder* holder);
    ~ScriptWatchTable() override;

    //==========================================================================
    // The tree and the rows.
    void rebuildTree();
    void rebuildRows();
    void refreshValues();

    // The nodes of the selected rows in row order (indices outside the rows
    // left out).
    Info::List getSelectedInfos() const;
    DebugInformationBase::Ptr getDebugInformationForRow (int row) const;

    const Info::List& getRoots() const noexcept { return roots; }
    const Info::List& getRows() const noexcept { return rows; }
    Info::Ptr getInfoForRow (int row) const { return rows[row]; }
    const juce::BigInteger& getChangedRows() const noexcept { return changedRows; }

    ViewState& getViewState() noexcept { return viewState; }

    // The text of a cell (a value text cut to its first maxCellTextLength
    // characters and "...").
    juce::String getTextForColumn (int columnId, const Info* info, bool forTooltip) const;
    static constexpr int maxCellTextLength = 1000;

    // Where the bubble of a cell is drawn, in the table.
    juce::Rectangle<int> getBubbleBounds (const TooltipInfo& tip) const;

    // The text of the empty table ("" while there are rows).
    juce::String getEmptyText() const;

    //==========================================================================
    // The owner's settings.
    void setValueLogger (std::function<void (const juce::String&)> logger) { valueLogger = std::move (logger); }

    // content, the list, the position in the table.
    using PopupCallback = std::function<void (std::unique_ptr<juce::Component> content, juce::Component* list, juce::Point<int> position)>;
    void setPopupCallback (PopupCallback callback) { popupCallback = std::move (callback); }

    void setUsePlainTooltips (bool shouldUsePlainTooltips);
    void setFitToRows (bool shouldFitToRows) { fitToRows = shouldFitToRows; }
    void setBackgroundColour (juce::Colour c);

    // The value interval (ms, the timer period) and the list ratio (the
    // tree is rebuilt every this many ticks; 0: only on compilation).
    void setRefreshRates (int valueIntervalMs, int listRatio);
    int getValueInterval() const noexcept { return valueInterval; }
    int getListRatio() const noexcept { return listRatio; }

    //==========================================================================
    // The menus: their items, and what a chosen item does.
    juce::PopupMenu createSettingsMenu();
    void performSettingsMenuResult (int result);
    juce::PopupMenu createContextMenu (bool popupAvailable);
    void performContextMenuResult (int result, std::unique_ptr<juce::Component> popupContent, int mouseY);

    // The settings menu shown at the settings button (through the dialog
    // seam) and its result performed.
    void showSettingsMenu();

    // Export and import of the view settings (the file dialogs ask first).
    bool exportViewSettings (const juce::File& file);
    bool importViewSettings (const juce::File& file);

    static constexpr const char* importFailedTitle = "Could not read the watch table configuration";
    static constexpr const char* exportFailedTitle = "Could not write the watch table configuration";

    //==========================================================================
    juce::TableListBox& getList() noexcept { return *list; }
    juce::TextEditor& getSearchField() noexcept { return *searchField; }
    VantorShapeButton& getRebuildButton() noexcept { return *rebuildButton; }
    VantorShapeButton& getSettingsButton() noexcept { return *menuButton; }
    VantorShapeButton& getExpandAllButton() noexcept { return *expandButton; }
    VantorShapeButton& getPinnedOnlyButton() noexcept { return *pinnedOnlyButton; }
    const TooltipInfo* getCurrentTooltip() const noexcept { return currentTooltip.get(); }

    // How often a value tick asked for a repaint (for the tests).
    int getNumValueRepaints() const noexcept { return numValueRepaints; }

    //==========================================================================
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;
    juce::String getCellTooltip (int rowNumber, int columnId) override;
    void selectedRowsChanged (int) override {}

    void timerCallback() override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void buttonClicked (juce::Button* b) override;

    void onProviderRebuilt() override;
    void onProviderCleared() override;

private:
    struct RebuildRetry : public LockfreeAsyncUpdater
    {
        explicit RebuildRetry (ScriptWatchTable& t) : table (t) {}
        void handleAsyncUpdate() override { table.rebuildTree(); }
        ScriptWatchTable& table;
    };

    // Runs f with the provider while the table holds the tried script lock
    // and the read side of the provider lock; false when either was busy
    // (f did not run). f may be given a null provider.
    bool withProvider (const std::function<void (ApiProviderBase*)>& f) const;

    // Reads the values of rows that have none cached (under the locks).
    void cacheRowValues();

    void toggleExpansion (Info& info);
    void openContextMenu (const juce::MouseEvent& e, int row);
    juce::Font getCellFont() const;

    bool usePlainTooltips = false;
    std::unique_ptr<TooltipInfo> currentTooltip;
    int valueInterval = 500;
    int listRatio = 0;
    int tickCounter = 0;
    std::function<void (const juce::String&)> valueLogger;
    bool fitToRows = false;
    RebuildRetry rebuildRetry { *this };
    std::unique_ptr<juce::TextEditor> searchField;
    IconFactory factory;
    TableHeaderLookAndFeel headerLookAndFeel;
    PopupLookAndFeel popupLookAndFeel;
    Info::List roots;
    Info::List rows;
    ViewState viewState { *this };
    juce::BigInteger changedRows;
    PopupCallback popupCallback;
    std::unique_ptr<juce::TableListBox> list;
    std::unique_ptr<VantorShapeButton> rebuildButton, menuButton, expandButton, pinnedOnlyButton;
    juce::WeakReference<MainController> lockOwner;
    juce::Colour backgroundColour { 0xff222222 };
    int numValueRepaints = 0;
    juce::uint32 rowsGeneration = 0; // counts the rebuilds of the rows
    bool columnsLaidOut = false;
    bool providerFound = false; // at the last rebuild

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptWatchTable)
    JUCE_DECLARE_NON_COPYABLE (ScriptWatchTable)
};

} // namespace vantor
