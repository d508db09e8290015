#pragma once

// FoldMap: the outline of a document's foldable ranges beside the editor.
//
// One Item per fold range, nested like the ranges, labelled with the
// cleaned-up text of the range's first line (after the host editor's
// language rewrote it) and coloured by what that line declares (ItemKind).
// Ranges whose first line starts with a control statement ("for", "if",
// "else", "while", "switch"), a comment opener or a markdown block marker
// get no entry, nor do the ranges nested in them. Keywords are stripped by
// substring: "print" loses its "int".
//
// It follows the document: any change of the fold ranges or fold states
// rebuilds every entry (outline-only states such as a collapsed entry do
// not survive); entries whose range is on screen are tinted (once when
// partly, twice when fully visible; a range enclosing the whole screen is
// not); entries holding the single caret are bold with an outlined icon.
//
// Input: a click collapses or expands an entry's sub-entries (the document's
// folds stay); a double click shows the range in the editor and puts the
// caret on its first line; the plain up and down arrows move the caret to
// the previous or next entry of the flat outline (other keys are not
// consumed). A rebuild asked for while an entry moves the caret (the editor
// may unfold a range to show it) waits until that entry is done.
//
// An entry whose label does not fit has the full label as its tooltip.
//
// The text editor reads `collectRangeStarts` of the top-level entries for
// its sticky lines.
//
// Threads: message thread only.

#include "editor/mcl/document/TextDocument.h"
#include "editor/mcl/document/TooltipWithArea.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mcl
{

class TextEditor;

class FoldMap : public juce::Component,
                public FoldableLineRange::Listener,
                public Selection::Listener
{
public:
    enum ItemKind
    {
        Hidden = 0,
        Class,
        Namespace,
        Enum,
        Function
    };

    // The icon colour of a kind (transparent for Hidden).
    static juce::Colour getKindColour (int kind);

    // Label and kind of a range's first line (the language's rewrite
    // already applied).
    static std::pair<juce::String, int> labelAndKind (juce::String label);

    class Item : public juce::Component, public TooltipWithArea::Client
    {
    public:
        static constexpr int rowHeight = 24;
        static constexpr int maxWidth = 600;

        // Builds the entry and its sub-entries; one of kind Hidden is to be
        // deleted at once by the caller.
        Item (FoldableLineRange::WeakPtr range, FoldMap& owner);
        ~Item() override;

        // Becoming active shows the range's lines, puts the caret on its
        // first line and, with grabFocus, focuses the host editor.
        void setActive (bool shouldBeActive, bool grabFocus);
        void setCaretLine (int line);
        void setDisplayedLines (juce::Range<int> lines);
        void updateHeight();
        int getDepth() const;

        // Appends the first line of this range and of every nested one that
        // holds the line, outermost first.
        void collectRangeStarts (juce::Array<int>& result, int line) const;

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;
        void resized() override;
        TooltipWithArea::Data getTooltip (juce::Point<float> position) override;

        // [first, max (first, last + 1)) of the range; empty when it died.
        juce::Range<int> getLines() const;

        bool folded = false;
        bool caretInside = false;
        bool fullyVisible = false;
        bool partlyVisible = false;
        juce::String text;
        int kind = Hidden;
        FoldableLineRange::WeakPtr range;
        juce::OwnedArray<Item> children;
        bool active = false;
        int width = 0;

    private:
        FoldMap& owner;

        JUCE_DECLARE_NON_COPYABLE (Item)
    };

    // Registers with the document as a fold and selection listener; no
    // entries and no displayed lines until the first rebuild and report.
    explicit FoldMap (TextDocument& doc);
    ~FoldMap() override;

    // Discards all entries and makes them again from the document's ranges.
    void rebuild();

    // The widest top-level entry plus 35, plus 10 (10 without entries).
    int getBestWidth() const;

    const juce::OwnedArray<Item>& getItems() const noexcept { return items; }

    // The editor this panel serves (the one of its frame), or null.
    TextEditor* getHostEditor() const;

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    void foldStateChanged (FoldableLineRange::WeakPtr) override;
    void rootWasRebuilt (FoldableLineRange::WeakPtr) override;
    void selectionChanged() override;
    void displayedLineRangeChanged (juce::Range<int> newRange) override;

    juce::Viewport viewport;
    juce::Component content;

private:
    // Defers rebuilds while an entry moves the caret; the last one out
    // carries out a deferred rebuild.
    struct ActivationScope
    {
        explicit ActivationScope (FoldMap& m) : map (m) { ++map.activations; }
        ~ActivationScope();
        FoldMap& map;
    };

    juce::OwnedArray<Item> items;
    juce::Range<int> displayedLines;
    int activations = 0;
    bool rebuildPending = false;

public:
    TextDocument& document;

    // Shows the tooltips of the entries (the editor's own serve only the
    // editor).
    TooltipWithArea tooltips { *this };

private:
    JUCE_DECLARE_NON_COPYABLE (FoldMap)
};

} // namespace mcl
