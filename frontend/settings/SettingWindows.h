#pragma once

// SettingWindows: the quasi-modal window over the settings tree
// (VantorSettings::Data): a column of category tabs, a search field, a
// scrolling property panel with one section per category and one row per
// key, and "Save", "Cancel" and "Undo".
//
// - Tabs (radio group 1): "Project", "Development", "Documentation",
//   "Ostrin Workbench" and "Audio & Midi" each show a fixed list of
//   categories; "All" shows the window's list (the one given, or
//   Data::getAllIds when that is empty). "All" is always visible and on
//   when the window opens; the others show when the window's list holds
//   their category ("Audio & Midi" never does): with the product's
//   categories "Development" and "All".
// - Rows, by key: a file or folder chooser (FileNameValuePropertyComponent,
//   a file for "ExternalEditorPath"), a toggle list ("MidiInput",
//   ToggleButtonListPropertyComponent), a text row of at most 1024
//   characters (multi-line when the name holds "Extra") for keys without
//   choices, an "Enabled" switch for Yes/No keys (it writes the texts "Yes"
//   and "No" and reads any stored value through VantorSettings::toFlag),
//   else a choice row that writes the choice text.
//   Each row's name is the key's display name; a key's help text is kept
//   on its row (the component property `helpTextProperty`), and such a row
//   shows a "?" MarkdownHelpButton inside its left edge that opens the
//   rendered text.
// - Every edit goes through the window's undo manager (one transaction per
//   edit) under the write side of the settings tree's lock, and is then
//   checked (Data::checkInput): an accepted value is applied at once
//   (Data::settingWasChanged); a rejected one asks "Wrong input" (through
//   the dialog seam) whether to load the default, which OK sets without
//   undo (and applies); Cancel leaves the value in the tree, unapplied. The
//   question is asked after the lock is released. A change of a key's
//   value made elsewhere (Data::setSetting) is checked the same way one
//   message later, once that writer has released the lock.
// - "Save" closes the window keeping the edits; the categories that have a
//   file are written by their own owners ("AudioSettings", "MidiSettings",
//   "GeneralSettings"), the others of the product have none, so the window
//   writes nothing. "Cancel" (Escape) closes it and undoes every edit,
//   after it stopped listening, so the restored values are not applied
//   again. "Undo" (Ctrl+Z) undoes the last edit (which is checked and
//   applied like an edit).
// - The search text keeps the keys whose lower-case "description" property
//   and key hold the lower-case search text; every change of it, every
//   change message of the settings object and (one change message later) a
//   child added anywhere in the settings tree rebuild the panel.
//
// Content: the property panel in the engine's property-panel look (fonts
// Lato Regular 14, labels 190 wide, scroll bar 13 thick).
//
// Threads: the message thread.

#include "frontend/settings/VantorSettings.h"
#include "ui/dialogs/ModalBaseWindow.h"
#include "ui/infrastructure/InterfaceFonts.h"
#include "ui/lookandfeel/BlackTextButtonLookAndFeel.h"
#include "ui/lookandfeel/SpecialisedLookAndFeels.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vantor
{

class SettingWindows : public juce::Component,
                       public QuasiModalComponent,
                       public juce::Button::Listener,
                       public juce::TextEditor::Listener,
                       public juce::ValueTree::Listener,
                       public SafeChangeListener
{
public:
    // The tab look: a selected tab is filled in the window's grey with a
    // shadow under it; the text is right-aligned in Lato Bold 14.
    class TabButtonLookAndFeel : public juce::LookAndFeel_V3
    {
    public:
        void drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool isMouseOverButton,
                               bool isButtonDown) override;

    private:
        juce::SharedResourcePointer<EmbeddedTypefaces> typefaces;
    };

    // The property panel filling the content area.
    class Content : public juce::Component
    {
    public:
        Content();
        ~Content() override;

        void resized() override;

        juce::PropertyPanel& getPanel() noexcept { return panel; }
        VaPropertyPanelLookAndFeel& getLookAndFeel() noexcept { return laf; }

    private:
        VaPropertyPanelLookAndFeel laf;
        juce::PropertyPanel panel;
    };

    enum Tab
    {
        ProjectTab = 0,
        DevelopmentTab,
        DocumentationTab,
        OstrinWorkbenchTab,
        AudioMidiTab,
        AllTab,
        numTabs
    };

    // The row property holding a key's help text (markdown).
    static const juce::Identifier helpTextProperty;

    SettingWindows (VantorSettings::Data& settings, const juce::Array<juce::Identifier>& categories);
    ~SettingWindows() override;

    // Clears the panel and shows the categories, in list order.
    void setContent (juce::Array<juce::Identifier> categories);

    // Adds a section for the category's keys (none for a missing category
    // or one without a row).
    void fillPropertyPanel (const juce::Identifier& category, juce::PropertyPanel& panel);

    // Makes the row of a key and appends it to the list.
    void createPropertyComponent (const juce::ValueTree& keyTree, juce::Array<juce::PropertyComponent*>& list);

    // Writes a category that has a file and is not written by its owner.
    void saveCategory (const juce::Identifier& category);

    juce::ValueTree getCategoryTree (const juce::Identifier& category) const;
    juce::String getCategoryName (const juce::Identifier& category) const;
    bool isShownCategory (const juce::Identifier& category) const;

    // Asks the settings object for an asynchronous change message (which
    // rebuilds the panel).
    void triggerRefresh();

    // The categories a tab shows (the window's list for "All").
    juce::Array<juce::Identifier> getCategoriesOf (Tab tab) const;

    void buttonClicked (juce::Button* b) override;
    void textEditorTextChanged (juce::TextEditor& e) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void changeListenerCallback (SafeChangeBroadcaster* b) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    //==========================================================================
    juce::ToggleButton& getTab (Tab tab) noexcept { return *tabs[(int) tab]; }
    juce::TextButton& getSaveButton() noexcept { return saveButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::TextButton& getUndoButton() noexcept { return undoButton; }
    juce::TextEditor& getSearchEditor() noexcept { return searchBar; }
    Content& getContent() noexcept { return *content; }
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }
    const juce::Array<juce::Identifier>& getShownCategories() const noexcept { return currentList; }

    // The rows of the shown panel, in panel order.
    const juce::Array<juce::PropertyComponent*>& getRows() const noexcept { return rows; }

    static constexpr int defaultWidth = 800;
    static constexpr int defaultHeight = 650;

private:
    class SettingValue;
    friend class SettingValue;

    // Stores a value of a key (through the undo manager when undoable)
    // under the tree's write lock, then checks what changed.
    void writeValue (juce::ValueTree keyTree, const juce::var& value, bool undoable);

    // Rebuilds the panel now, or (during an edit) once the edit is over,
    // through another change message.
    void rebuildPanel();

    struct EditScope
    {
        explicit EditScope (SettingWindows& w);
        ~EditScope();
        SettingWindows& window;
    };
    void undoLastEdit();
    void runPendingChecks();
    void checkOutsideChanges();
    void checkEdit (juce::ValueTree keyTree);
    bool isKeyTree (const juce::ValueTree& tree) const;
    bool matchesSearch (const juce::ValueTree& keyTree) const;

    VantorSettings::Data& settings;
    juce::ValueTree settingsTree; // the root, listened to while the window lives
    TabButtonLookAndFeel tabLaf;
    BlackTextButtonLookAndFeel blackTextLaf;
    std::unique_ptr<juce::LookAndFeel> alertLaf;
    std::unique_ptr<juce::ToggleButton> tabs[numTabs];
    juce::Array<juce::Identifier> allIds;
    juce::TextButton saveButton { "Save" }, cancelButton { "Cancel" }, undoButton { "Undo" };
    std::unique_ptr<Content> content;
    juce::Array<juce::Identifier> currentList;
    juce::TextEditor searchBar;
    bool saveOnDestroy = false;
    juce::UndoManager undoManager;

    juce::Array<juce::PropertyComponent*> rows;
    juce::Array<juce::ValueTree> pendingChecks;
    int writeDepth = 0, editDepth = 0;
    bool rebuildAfterEdit = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingWindows)
};

} // namespace vantor
