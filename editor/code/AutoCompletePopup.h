#pragma once

// JavascriptCodeEditor::AutoCompletePopup: the list the script code editor
// opens under the caret on Escape. It gathers rows from the editor's
// aliases ("Template" rows), the holder's debug information entries (each
// parent before its children, ten levels deep at most, like the watch
// table) and the holder's API documentation tree (classes with documented
// methods), filters them by the typed expression (ignoring case, in
// gathering order), shows the selected row's description or type and
// value in the info box above the list, and names the selected row's
// documentation page (getLink). Accepting a row hands its code text to the
// editor (closeAutocomplete), which inserts it: the popup never edits the
// document.
//
// The editor offers it every key first (handleEditorKeyPress): cursor up
// and down move the selection, Return accepts the selected row (consumed
// only with a row selected), space, tab, ";" and "(" close it, any other key
// filters the rows again (a "." typed or deleted gathers them again).
//
// The rows are read from the provider while the script lock (tried) and the
// provider's read side are held and no compilation rebuilds the entries;
// when they cannot be had, only the template rows come. The rows keep
// copies of the texts only, never an entry or an object of the script, so a
// compilation that frees them while the popup shows or fades leaves nothing
// dangling; when the holder clears its provider the rows go (the list then
// paints nothing).
//
// A click on a row selects it; a double click accepts it (the editor closes
// and deletes the popup from within the list's mouse callback, which touches
// nothing of it afterwards).
//
// Sizes, with the editor's font height h: rows h + 4 high, the popup 456
// wide and min (200, (h + 4) x rows + 3 h) + 6 high.
//
// Threads: the message thread only.

#include "editor/code/JavascriptCodeEditor.h"

#include <memory>

namespace vantor
{

class JavascriptCodeEditor::AutoCompletePopup : public juce::ListBoxModel,
                                                public juce::Component,
                                                public ApiProviderBase::ApiComponentBase,
                                                public ComponentWithDocumentation
{
public:
    // The deepest level of debug entries gathered (level 0: the provider's
    // own list); deeper children are not asked for.
    static constexpr int maxEntryLevel = 10;

    // At most this many debug-entry rows: an entry that holds itself many
    // times over would otherwise give billions of rows within ten levels.
    // The member rows of one object (a script object may have any number of
    // properties) have the same bound.
    static constexpr int maxEntryRows = 100000;

    static constexpr int popupWidth = 456;

    struct RowInfo
    {
        RowInfo();

        juce::AttributedString description;
        juce::String codeToInsert, name, typeName, value, category, classId;
        int type = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (RowInfo)
    };

    class InfoBox : public juce::Component
    {
    public:
        InfoBox();

        // Shows the row; null shows nothing (the text stays).
        void setInfo (RowInfo* row);

        const juce::AttributedString& getText() const noexcept { return text; }
        RowInfo* getInfo() const noexcept { return currentInfo.get(); }

        void paint (juce::Graphics& g) override;

    private:
        juce::AttributedString text;
        juce::WeakReference<RowInfo> currentInfo;
    };

    // Sends every focus that reaches the popup to the editor.
    class AllToTheEditorTraverser : public juce::KeyboardFocusTraverser
    {
    public:
        explicit AllToTheEditorTraverser (juce::Component* editorComponent);

        juce::Component* getDefaultComponent (juce::Component* parent) override;
        juce::Component* getNextComponent (juce::Component* current) override;
        juce::Component* getPreviousComponent (juce::Component* current) override;
        std::vector<juce::Component*> getAllComponents (juce::Component* parent) override;

    private:
        juce::Component::SafePointer<JavascriptCodeEditor> editor;
    };

    AutoCompletePopup (int fontHeight, juce::Component* editor, ApiProviderBase::Holder* holder, const juce::String& text);
    ~AutoCompletePopup() override;

    // Gathers every row for the token again, then filters.
    void rebuild (const juce::String& token);

    // Keeps the rows whose name contains the token (ignoring case) and sets
    // the popup's size.
    void rebuildVisibleItems (const juce::String& token);

    // Selects a visible row: its documentation link, the list selection and
    // the info box follow (an index outside the visible rows leaves them).
    void selectRowInfo (int index);

    // A key the editor received; true when the popup used it. May close the
    // popup (the editor deletes it): nothing of the popup is touched after.
    bool handleEditorKeyPress (const juce::KeyPress& key);

    int getSelectedIndex() const noexcept { return selectedIndex; }
    const juce::String& getCurrentText() const noexcept { return currentText; }
    const juce::OwnedArray<RowInfo>& getAllRows() const noexcept { return allInfo; }
    int getNumVisibleRows() const noexcept { return visibleInfo.size(); }
    RowInfo* getVisibleRow (int index) const { return visibleInfo[index].get(); }
    InfoBox& getInfoBox() noexcept { return *infoBox; }
    juce::ListBox& getList() noexcept { return *listbox; }
    juce::TextButton& getHelpButton() noexcept { return *helpButton; }

    // ListBoxModel
    int getNumRows() override { return visibleInfo.size(); }
    void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) override;

    // ApiComponentBase: the holder cleared its provider; every row goes.
    void onProviderCleared() override;

    // Component
    void paint (juce::Graphics& g) override;
    void resized() override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    // ComponentWithDocumentation
    MarkdownLink getLink() const override { return currentLink; }

private:
    JavascriptCodeEditor* getEditor() const;

    void addDebugInformation (DebugInformationBase* entry, int level, int& rowsLeft);
    void addAllClasses (ApiProviderBase& provider, const juce::ValueTree& tree, const juce::String& token);
    void addDottedToken (ApiProviderBase& provider, const juce::ValueTree& tree, const juce::String& token);
    void addObjectMembers (DebugableObjectBase& object, const juce::String& prefix, const juce::ValueTree& tree);
    void addClassMethods (const juce::ValueTree& classNode, const juce::String& filterText, bool substitute);

    juce::String currentText;
    juce::OwnedArray<RowInfo> allInfo;
    juce::Array<juce::WeakReference<RowInfo>> visibleInfo;
    int fontHeight = 15;
    int selectedIndex = -1;
    std::unique_ptr<InfoBox> infoBox;
    std::unique_ptr<juce::ListBox> listbox;
    std::unique_ptr<juce::TextButton> helpButton;
    juce::Component::SafePointer<juce::Component> editor;
    MarkdownLink currentLink;

    JUCE_DECLARE_NON_COPYABLE (AutoCompletePopup)
};

} // namespace vantor
