#pragma once

// The text field of a dialog page (namespace multipage::factory):
// - TextInput ("TextInput"): a text editor on the labelled base. It stores
//   its text on every edit ("ParseArray": the comma-separated parts,
//   trimmed, empty parts kept, shown joined by ", "), can be multi-line
//   ("Multiline", at least 80 pixels high from "Height"; Return types a new
//   line), shows "EmptyText" while empty, sends "change" 400 ms after the
//   last keystroke with "CallOnTyping", "submit" on Return, and offers an
//   autocomplete popup over "Items" or, for "{DYNAMIC}", the suggestions of
//   the nearest HardcodedDialogWithStateBase ancestor (none: no popup). A
//   stored "${id}" shows the asset's text. Required: "<label> must not be
//   empty".
// - TextInput::Autocomplete: the popup (editor width + 20 by 137 pixels at
//   the editor's left - 10 and bottom, in the top-level component; four rows
//   of 28 pixels) filtering the items by the text after the last comma
//   (case-insensitive, in item order); accepting replaces that part.
//   Closes the popup starts go through SafeAsyncCall on the input.
// - TextInput::AutocompleteNavigator: Up/Down move the popup's selection
//   (not consumed at the ends or without a popup), Tab moves the focus on.
//
// Threads: message thread only.

#include "dialogs/multipage/inputs/LabelledInputs.h"
#include "ui/views/viewports/ScrollbarFader.h"

namespace vantor::multipage
{

// A component hosting a dialog may answer dynamic suggestions.
class HardcodedDialogWithStateBase
{
public:
    virtual ~HardcodedDialogWithStateBase() = default;
    virtual juce::StringArray getAutocompleteItems (const juce::Identifier& textEditorId) = 0;
};

} // namespace vantor::multipage

namespace vantor::multipage::factory
{

class TextInput : public LabelledComponent,
                  public juce::TextEditor::Listener,
                  public juce::Timer
{
public:
    class Autocomplete : public juce::Component,
                         public juce::ScrollBar::Listener,
                         public juce::ComponentMovementWatcher
    {
    public:
        explicit Autocomplete (TextInput& input);
        ~Autocomplete() override;

        static constexpr int rowHeight = 28;
        static constexpr int numRows = 4;

        void setFilter (const juce::String& text);
        void setSelectedIndex (int index);
        bool acceptSelection();
        bool dismissAsync();

        int getSelectedIndex() const noexcept { return selectedIndex; }
        const juce::StringArray& getVisibleItems() const noexcept { return visibleItems; }
        int getFirstVisibleRow() const { return (int) scrollbar.getCurrentRangeStart(); }

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
        void paint (juce::Graphics& g) override;
        bool keyPressed (const juce::KeyPress& k) override;
        void resized() override;

        void scrollBarMoved (juce::ScrollBar*, double) override { repaint(); }
        void componentMovedOrResized (bool, bool) override { dismissAsync(); }
        void componentPeerChanged() override {}
        void componentVisibilityChanged() override;

    private:
        juce::ScrollBar scrollbar { true };
        ScrollbarFader fader;
        juce::Font font;
        int selectedIndex = 0;
        juce::StringArray allItems, visibleItems;
        juce::WeakReference<PageBase> input;
    };

    struct AutocompleteNavigator : public juce::KeyListener
    {
        explicit AutocompleteNavigator (TextInput& p) : parent (p) {}
        bool keyPressed (const juce::KeyPress& k, juce::Component*) override;
        TextInput& parent;
    };

    TextInput (Dialog& dialog, int width, const juce::var& description);
    ~TextInput() override;

    static const juce::Identifier& getStaticId();

    void refreshFromState() override;
    DefaultProperties getDefaultProperties() const override;
    juce::Result checkAndStore (juce::var stateObjectToUse) override;
    juce::Result loadProperties (const juce::var& description) override;

    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override {}
    void timerCallback() override;

    void updateAutocomplete (const juce::String& text);
    void dismissAutocomplete();

    juce::TextEditor& getEditor() const noexcept { return static_cast<juce::TextEditor&> (getControl()); }
    Autocomplete* getAutocomplete() const noexcept { return autocomplete.get(); }
    const juce::StringArray& getItems() const noexcept { return items; }

private:
    void storeText();
    void closeFromPopup();

    AutocompleteNavigator navigator { *this };
    bool dynamicItems = false;
    bool callOnTyping = false;
    juce::String emptyText;
    std::unique_ptr<Autocomplete> autocomplete;
    juce::StringArray items;
    bool parseArray = false;

    friend class Autocomplete;
};

} // namespace vantor::multipage::factory
