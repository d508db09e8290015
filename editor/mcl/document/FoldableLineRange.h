#pragma once

// Foldable blocks of whole lines.
//
// FoldableLineRange: one block (a brace block, a region) covering the lines
// start.line to end.line; its `start` and `end` are maintained positions at
// column 0 of those lines, so they follow edits between rebuilds. Folding
// hides the lines after the first one, the last line included. Ranges nest
// through `children` and `parent` (the language manager sets each child's
// parent to the range whose children it is in).
//
// FoldableLineRange::Collection: the tree of one document. `setRanges`
// checks and prunes a freshly built tree (ranges of one line are dropped
// with their children), keeps the folded state of ranges whose start
// character is the same across the rebuild, derives the hidden and tinted
// lines and answers per-line questions for the gutter and the fold map.
// Listeners hear `rootWasRebuilt` while the old ranges are still alive and
// `foldStateChanged` after the hidden lines are recomputed. Listeners are
// held weakly; one destroyed during a delivery is skipped, one added or
// removed during a delivery takes part from the next one.
//
// Threads: message thread only.

#include <juce_gui_extra/juce_gui_extra.h>

namespace mcl
{

class FoldableLineRange : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<FoldableLineRange>;
    using List = juce::ReferenceCountedArray<FoldableLineRange>;
    using WeakPtr = juce::WeakReference<FoldableLineRange, juce::ReferenceCountedObject>;

    class Listener
    {
    public:
        virtual ~Listener();

        // The fold state changed (the range that changed, or null when
        // several or all may have).
        virtual void foldStateChanged (WeakPtr rangeThatHasChanged) = 0;

        // The tree was replaced; the old ranges are still alive.
        virtual void rootWasRebuilt (WeakPtr newRoot);

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    enum LineState
    {
        none = 0,
        rangeStart,
        foldedRangeStart,
        insideRange,
        hiddenByFold,
        rangeEnd
    };

    class Collection
    {
    public:
        // Validates and takes a freshly built tree (see the file comment).
        void setRanges (List newRoots);

        // Drops ranges of at most one line (with their children) and checks
        // that each range's parent is expectedParent; the first mismatch is
        // returned at once (its subtree stays as it is).
        static juce::Result validate (List& list, WeakPtr expectedParent);

        // Recomputes the hidden and tinted lines, then notifies
        // foldStateChanged (changed).
        void updateFoldedLines (WeakPtr changed);

        LineState lineState (int line) const;

        // The line range of the outermost range containing the line: (0, 0)
        // for none, the line alone when that range is folded.
        juce::Range<int> lineRangeAt (int line) const;
        WeakPtr rangeContaining (int line) const;
        // The start line of the innermost range containing the line, or the
        // line itself.
        int innermostStartContaining (int line) const;
        WeakPtr rangeStartingAt (int line) const;

        // Flips the range starting at the line; nothing (and no
        // notification) when none starts there.
        void toggleFoldAt (int line);
        void unfoldContaining (int line);

        bool isHidden (int line) const;

        void notifyFoldStateChanged (WeakPtr range);

        juce::BigInteger hiddenLines;
        juce::BigInteger tintedLines;
        juce::Array<juce::WeakReference<Listener>> listeners;
        List allRanges;
        List roots;
    };

    // The lines (first, last) of the range, both inclusive.
    FoldableLineRange (const juce::CodeDocument& doc, juce::Range<int> lines);
    ~FoldableLineRange() override;

    // [start.line, max(start.line, end.line + 1)).
    juce::Range<int> getLineRange() const;

    // This range or a living ancestor is folded.
    bool isFolded() const;
    void setFolded (bool shouldBeFolded);

    WeakPtr getParent() const { return parent; }

    void setEndPosition (int characterIndex);

    // The first line's text without leading '#' characters, trimmed, and
    // the line.
    std::pair<juce::String, int> getTitle() const;

    List children;
    WeakPtr parent;
    bool tinted = false;
    juce::CodeDocument::Position start;
    juce::CodeDocument::Position end;
    bool folded = false;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (FoldableLineRange)
    JUCE_DECLARE_NON_COPYABLE (FoldableLineRange)
};

} // namespace mcl
