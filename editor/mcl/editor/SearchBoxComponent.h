#pragma once

// SearchBoxComponent: the find bar along the bottom edge of the text
// editor: a one-line field, toggles for case-sensitive (on at first),
// regular-expression and whole-word matching, previous and next, select all
// occurrences, close, and a match counter. Every change of the text or of a
// toggle searches the whole document again and stores the matches (in
// document order) as its search results; listeners hear
// `searchItemsChanged` after each search and each step.
//
// Plain search: every occurrence of the text (case-free unless the case
// toggle is on), overlapping ones too, found in one pass linear in the
// document and the text; with whole word on, an occurrence counts only
// where no letter or digit touches it on either side ('_' is a boundary). A one-character text at a CR LF break covers both
// characters; the scan steps over a CR LF at once.
//
// Regular expressions (ECMAScript grammar; case and whole word do not
// apply) go through vantor::RegexFunctions::getMatchRanges: successive
// non-empty matches, ending at the first empty one; an invalid pattern
// finds nothing and says nothing. A search that does not end (more stack
// than the search may take, or longer than maxRegexSeconds: it runs on the
// message thread at every keystroke) finds nothing, and the counter reads
// "Search stopped" instead of "0 matches" (`hasSearchStopped`); so does one
// that reaches the most matches the guarded path takes (99,999).
//
// Next and previous go from the first selection's start to the next (or
// previous) match, wrapping round; without matches the caret goes to
// (0, 0). Select all makes every match a selection in one undoable step and
// empties the results. Return steps to the next match; Escape and the close
// button send Escape to the parent component, asynchronously. Destruction
// empties the search results and tells the listeners.
//
// Threads: message thread only.

#include "editor/mcl/document/TextDocument.h"
#include "ui/lookandfeel/PathFactory.h"
#include "ui/lookandfeel/VantorShapeButton.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace mcl
{

class SearchBoxComponent : public juce::Component,
                           public juce::KeyListener,
                           public juce::TextEditor::Listener,
                           public juce::Button::Listener,
                           public vantor::PathFactory
{
public:
    class Listener
    {
    public:
        virtual ~Listener();

        // The document's search results or selections changed.
        virtual void searchItemsChanged();

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    // The longest a regular-expression search may run.
    static constexpr double maxRegexSeconds = 0.25;

    // fontScale: the editor's zoom when the bar was opened.
    SearchBoxComponent (TextDocument& doc, float fontScale);
    ~SearchBoxComponent() override;

    // Appends the listener unless it is registered already.
    void addSearchListener (Listener* l);

    // searchItemsChanged on every living listener, in registration order
    // (a copy of the list: a listener may add or remove listeners).
    void sendSearchChangeMessage();

    // Rebuilds the document's search results for the text, then tells the
    // listeners.
    void search (const juce::String& text);
    // The matches of a search without touching the document (what search
    // stores); stopped tells whether a regular-expression search gave up.
    juce::Array<Selection> findMatches (const juce::String& text, bool& stopped) const;

    // Whether the last search was a regular expression that did not end.
    bool hasSearchStopped() const noexcept { return searchStopped; }
    // "Search stopped" or the number of matches followed by " matches".
    juce::String getCounterText() const;

    // The next match (previous one for the prev button) becomes the only
    // selection, undoably.
    void buttonClicked (juce::Button* b) override;
    void selectAllMatches();

    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    void textEditorTextChanged (juce::TextEditor&) override;

    // The seven icons: "next", "prev", "close", "selectAll", "case",
    // "regex", "whole"; an empty path for any other name.
    juce::Path createPath (const juce::String& name) const override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    TextDocument& document;
    juce::TextEditor searchField;
    vantor::VantorShapeButton caseButton, regexButton, wholeButton;
    vantor::VantorShapeButton nextButton, prevButton;
    vantor::VantorShapeButton selectAllButton, closeButton;

private:
    juce::Font counterFont() const;
    // Sends the key to the parent's keyPressed from the message loop.
    void sendKeyToParent (const juce::KeyPress& key);

    juce::Array<juce::WeakReference<Listener>> searchListeners;
    bool searchStopped = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SearchBoxComponent)
    JUCE_DECLARE_NON_COPYABLE (SearchBoxComponent)
};

} // namespace mcl
