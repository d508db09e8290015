#pragma once

// Autocomplete: the completion popup the text editor opens below the word
// being typed. The editor owns it (creates it, adds it to the root and as a
// key listener, passes each new input through `setInput`, removes it through
// its closeAutocomplete); the popup never deletes itself.
//
// The list: the collection's tokens and the words of the editor's own
// document (copied once, at construction, without waiting: a popup opened
// while a rebuild holds the list has the document's words only, and tokens
// a rebuild publishes while the popup is open appear in the next one). `setInput` keeps the tokens
// that match, at most 8193, best first (MatchSorter): containing the input
// before not containing it, document words after the language's tokens,
// starting with the input before only containing it, then priority, then
// text ignoring case. The previous choice stays selected when it is listed
// again. Seven rows show at most; the window follows the selection, the
// wheel and the scroll bar; rows are roundToInt(28 x scale) high, the text
// "Consolas" at 16 x scale, the width that of the widest text + 30, at
// least 500. No match, or a single one equal to the input, dismisses the
// popup (it shrinks to nothing and asks the editor, asynchronously, to
// close it).
//
// Keys (as the editor's key listener; only without shift, ctrl and alt):
// Return inserts the selected token (stepping to the next placeholder first
// when the editor has one), Escape closes, Left and Right close and go on
// to the editor, Up and Down move the selection, Page Up and Page Down move
// it by seven and go on to the editor. The first key press allows the help
// panel (HelpPopup): the selected token's description as markdown, below
// the popup, at least 300 wide, at most 250 high, hidden for a token
// without one.
//
// ParameterSelection: one placeholder of an inserted snippet, between two
// maintained positions (they move with edits), with the text it held when
// it was made; its outline is in the editor's coordinates.
//
// Threads: message thread only.

#include "editor/mcl/document/TextDocument.h"
#include "editor/mcl/tokens/TokenCollection.h"
#include "docs/display/SimpleMarkdownDisplay.h"
#include "ui/views/viewports/ScrollbarFader.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

namespace mcl
{

class TextEditor;

class Autocomplete : public juce::Component,
                     public juce::KeyListener,
                     public juce::ScrollBar::Listener
{
public:
    class ParameterSelection : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<ParameterSelection>;

        // Character positions of the document (clamped into it by the code
        // document).
        ParameterSelection (TextDocument& doc, int startCharacter, int endCharacter);

        // (start line, start index) to (end line, end index), token 0.
        Selection getSelection() const;

        // The outline of the range (empty while start equals end), mapped
        // through the view transform.
        void update (TextDocument& doc, const juce::AffineTransform& transform);

        // A faint fill, and an outline for the current one.
        void draw (juce::Graphics& g, Ptr current) const;

        juce::Path outline;
        juce::CodeDocument::Position start;
        juce::CodeDocument::Position end;
        juce::String initialText;
    };

    // The order of the matches for one input (see the file comment).
    struct MatchSorter
    {
        explicit MatchSorter (const juce::String& i) : input (i) {}

        int compareElements (TokenCollection::Token::Ptr first, TokenCollection::Token::Ptr second) const;

        juce::String input;
    };

    class Item : public juce::Component
    {
    public:
        Item (TokenCollection::Token::Ptr token, const juce::String& input);

        // This item is its popup's selected one (false outside a popup).
        bool isSelected() const;

        // The token's text with the part that matches the input in bold; a
        // text that does not contain the input has no bold part.
        juce::AttributedString createDisplayText() const;

        void paint (juce::Graphics& g) override;
        void mouseUp (const juce::MouseEvent& e) override;

        TokenCollection::Token::Ptr token;
        juce::String input;
    };

    class HelpPopup : public juce::Component, public juce::ComponentListener
    {
    public:
        explicit HelpPopup (Autocomplete* owner);
        ~HelpPopup() override;

        // Shows the selected token's description (hidden when it has none;
        // nothing changes without a selected item).
        void updateText();

        void paint (juce::Graphics& g) override;
        void resized() override;
        // Directly below the popup, max(its width, 300) wide, as high as the
        // text + 20 up to 250.
        void componentMovedOrResized (juce::Component& c, bool wasMoved, bool wasResized) override;

        Autocomplete& owner;
        vantor::SimpleMarkdownDisplay display;
    };

    static constexpr int maxItems = 8193;
    static constexpr int maxRowsShown = 7;

    Autocomplete (TokenCollection::Ptr collection, const juce::String& input, const juce::String& previousToken,
                  int lineNumber, TextEditor* editor);
    ~Autocomplete() override;

    void setInput (const juce::String& input, const juce::String& previousToken, int lineNumber);
    void selectNextItem (bool down, int delta);
    void updateSelection();
    void dismiss();

    juce::String getCurrentText() const;
    juce::Array<juce::Range<int>> getCurrentParameterRanges() const;

    int getRowHeight() const;
    float getScaleFactor() const;
    int getNumDisplayed() const { return displayedRange.getLength(); }
    bool isSingleExactMatch() const;

    // The state the editor and the tests read.
    int getNumItems() const { return items.size(); }
    Item* getItem (int index) const { return items[index]; }
    int getSelectedIndex() const noexcept { return selectedIndex; }
    Item* getSelectedItem() const { return items[selectedIndex]; }
    juce::Range<int> getDisplayedRange() const noexcept { return displayedRange; }
    const juce::String& getInput() const noexcept { return input; }
    HelpPopup* getHelpPopup() const noexcept { return helpPopup.get(); }
    juce::ScrollBar& getScrollBar() noexcept { return scrollBar; }
    TextEditor* getEditor() const;
    juce::Font getItemFont() const;

    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

private:
    // Keeps the window inside the list (same length).
    void clampDisplayedRange();
    // Takes the items off this component and deletes them.
    void removeItems();

    juce::DropShadower shadow { juce::DropShadow (juce::Colour (0xB2000000), 5, {}) };
    juce::OwnedArray<Item> items;
    int selectedIndex = 0;
    juce::Range<int> displayedRange;
    juce::String input;
    TokenCollection::List allTokens;
    TokenCollection::Ptr tokenCollection;
    juce::ScrollBar scrollBar { true };
    vantor::ScrollbarFader fader;
    bool helpAllowed = false;
    std::unique_ptr<HelpPopup> helpPopup;
    juce::WeakReference<TextEditor> editor;

    JUCE_DECLARE_NON_COPYABLE (Autocomplete)
};

} // namespace mcl
