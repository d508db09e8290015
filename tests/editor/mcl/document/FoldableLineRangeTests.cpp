/*
 * Tests how a collection of foldable ranges prunes, flattens, folds and rebuilds its tree. Trees
 * are built by hand with makeRange and handed to setRanges, which lists them in allRanges; toggles
 * then fold or open ranges, and hiddenLines holds the lines the folds hide. The counting listener
 * records the collection's state inside its callbacks, so the tests can judge the order of events
 * as well as the results. Lines are zero-based, and makeRange's first and last line both belong to
 * the range.
 */
#include "editor/mcl/document/FoldableLineRange.h"

#include <gtest/gtest.h>

namespace mcl
{
namespace
{

juce::String numberedLines (int count)
{
    juce::String text;

    for (int i = 0; i < count; ++i)
        text << "line " << i << "\n";

    return text;
}

// Links both ways: the parent's children list holds the new range, so callers may drop the
// returned pointer, and a child whose own parent pointer disagrees with that list fails validate.
FoldableLineRange::Ptr makeRange (const juce::CodeDocument& doc, int first, int last,
                                  FoldableLineRange* parent = nullptr)
{
    FoldableLineRange::Ptr r = new FoldableLineRange (doc, { first, last });

    if (parent != nullptr)
    {
        r->parent = parent;
        parent->children.add (r);
    }

    return r;
}

struct CountingListener : FoldableLineRange::Listener
{
    explicit CountingListener (FoldableLineRange::Collection& c) : collection (c) {}

    void foldStateChanged (FoldableLineRange::WeakPtr) override
    {
        ++foldChanges;
        // A copy, not a reference: it shows whether hiddenLines was already recomputed when the
        // notification went out.
        hiddenAtLastChange = collection.hiddenLines;
    }

    void rootWasRebuilt (FoldableLineRange::WeakPtr) override
    {
        ++rebuilds;
        // The watched pointer is weak and turns null once its range is deleted, so this records
        // whether the old tree still lives during the callback.
        oldRangeAliveAtRebuild = watched != nullptr;
    }

    FoldableLineRange::Collection& collection;
    int foldChanges = 0;
    int rebuilds = 0;
    juce::BigInteger hiddenAtLastChange;
    FoldableLineRange::WeakPtr watched;
    bool oldRangeAliveAtRebuild = false;
};

// Lines 10-20 (with 12-15 inside), 30-35 (with 31-33 inside), and a range
// of one line (3-3) whose child 3-5 goes with it.
struct FoldFixture : ::testing::Test
{
    FoldFixture() : doc(), listener (collection)
    {
        doc.replaceAllContent (numberedLines (40));
        collection.listeners.add (&listener);
    }

    FoldableLineRange::List buildTree()
    {
        FoldableLineRange::List roots;
        auto single = makeRange (doc, 3, 3);
        makeRange (doc, 3, 5, single.get());
        roots.add (single);

        auto outer = makeRange (doc, 10, 20);
        makeRange (doc, 12, 15, outer.get());
        roots.add (outer);

        auto second = makeRange (doc, 30, 35);
        makeRange (doc, 31, 33, second.get());
        roots.add (second);
        return roots;
    }

    // Declared before the collection so that it is destroyed after it: the ranges hold positions
    // that the document keeps up to date.
    juce::CodeDocument doc;
    FoldableLineRange::Collection collection;
    CountingListener listener;
};

TEST_F (FoldFixture, PruningFoldingAndLineQueries)
{
    collection.setRanges (buildTree());

    // The one-line range and its child are gone; pre-order is kept.
    ASSERT_EQ (collection.roots.size(), 2);
    ASSERT_EQ (collection.allRanges.size(), 4);
    EXPECT_EQ (collection.allRanges[0]->getLineRange(), juce::Range<int> (10, 21));
    EXPECT_EQ (collection.allRanges[1]->getLineRange(), juce::Range<int> (12, 16));
    EXPECT_EQ (collection.rangeStartingAt (3), nullptr);

    collection.toggleFoldAt (10);

    for (int line = 0; line < 40; ++line)
        EXPECT_EQ (collection.isHidden (line), line >= 11 && line <= 20) << line;

    EXPECT_FALSE (collection.isHidden (-1));

    struct Case
    {
        int line;
        FoldableLineRange::LineState state;
        juce::Range<int> rangeAt;
        int innermostStart;
    };

    const Case cases[] = {
        { 0, FoldableLineRange::none, {}, 0 },
        { 10, FoldableLineRange::foldedRangeStart, { 10, 11 }, 10 },
        { 11, FoldableLineRange::hiddenByFold, { 11, 12 }, 10 },
        // The open range 12-15 inside the folded one.
        { 13, FoldableLineRange::hiddenByFold, { 13, 14 }, 12 },
        { 20, FoldableLineRange::hiddenByFold, { 20, 21 }, 10 },
        { 25, FoldableLineRange::none, {}, 25 },
        { 30, FoldableLineRange::rangeStart, { 30, 36 }, 30 },
        { 32, FoldableLineRange::insideRange, { 30, 36 }, 31 },
        { 33, FoldableLineRange::rangeEnd, { 30, 36 }, 31 },
        { 34, FoldableLineRange::insideRange, { 30, 36 }, 30 },
        { 35, FoldableLineRange::rangeEnd, { 30, 36 }, 30 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (collection.lineState (c.line), c.state) << c.line;
        EXPECT_EQ (collection.lineRangeAt (c.line), c.rangeAt) << c.line;
        EXPECT_EQ (collection.innermostStartContaining (c.line), c.innermostStart) << c.line;
    }

    collection.unfoldContaining (15);
    EXPECT_TRUE (collection.hiddenLines.isZero());
}

TEST_F (FoldFixture, ToggleWhereNoRangeStartsDoesNothing)
{
    collection.setRanges (buildTree());
    collection.toggleFoldAt (10);
    const auto changes = listener.foldChanges;
    const auto hidden = collection.hiddenLines;

    // Before the ranges, inside a folded one, between two, just past the last line of 30-35, and a
    // negative line.
    for (int line : { 0, 11, 25, 36, -1 })
        collection.toggleFoldAt (line);

    EXPECT_EQ (listener.foldChanges, changes);
    EXPECT_EQ (collection.hiddenLines, hidden);
}

TEST_F (FoldFixture, RebuildKeepsFoldsAndNotifiesInOrder)
{
    collection.setRanges (buildTree());
    // Hides 32 and 33; the two lines inserted below shift this range to 33-35, so the refold must
    // hide 34 and 35.
    collection.toggleFoldAt (31);
    listener.watched = collection.rangeStartingAt (31);
    ASSERT_NE (listener.watched, nullptr);

    // Text above moves the ranges' maintained starts with it; the fresh
    // tree is built where the blocks now are.
    doc.insertText (0, "new\nlines\n");
    EXPECT_EQ (listener.watched->start.getLineNumber(), 33);

    FoldableLineRange::List fresh;
    auto outer = makeRange (doc, 32, 37);
    makeRange (doc, 33, 35, outer.get());
    fresh.add (outer);
    const auto rebuildsBefore = listener.rebuilds;
    collection.setRanges (fresh);

    EXPECT_EQ (listener.rebuilds, rebuildsBefore + 1);
    EXPECT_TRUE (listener.oldRangeAliveAtRebuild);
    // Released after the rebuild: nothing else held it.
    EXPECT_EQ (listener.watched, nullptr);

    auto refolded = collection.rangeStartingAt (33);
    ASSERT_NE (refolded, nullptr);
    EXPECT_TRUE (refolded->folded);
    EXPECT_FALSE (collection.rangeStartingAt (32)->folded);

    // foldStateChanged came after the hidden lines were recomputed.
    EXPECT_TRUE (listener.hiddenAtLastChange[34]);
    EXPECT_TRUE (listener.hiddenAtLastChange[35]);
    EXPECT_FALSE (listener.hiddenAtLastChange[33]);
}

TEST_F (FoldFixture, RebuildFoldsTheFirstOfRangesSharingAStart)
{
    // Two blocks opening on one line start at the same character; the fold
    // goes to the first of them in the new tree (the one a toggle of that
    // line folds), however many folded old ranges start there.
    const auto tree = [this]
    {
        FoldableLineRange::List roots;
        auto outer = makeRange (doc, 10, 20);
        makeRange (doc, 10, 15, outer.get());
        roots.add (outer);
        return roots;
    };

    collection.setRanges (tree());
    collection.toggleFoldAt (10);
    // A toggle reaches the first range starting at a line, so the second, 10-15, is folded
    // directly to get two folded ranges with one start.
    collection.allRanges[1]->setFolded (true);

    collection.setRanges (tree());
    ASSERT_EQ (collection.allRanges.size(), 2);
    EXPECT_TRUE (collection.allRanges[0]->folded);
    EXPECT_FALSE (collection.allRanges[1]->folded);
    EXPECT_TRUE (collection.isHidden (20));
}

TEST_F (FoldFixture, MismatchedParentKeepsItsSubtree)
{
    FoldableLineRange::List roots;
    auto outer = makeRange (doc, 10, 20);
    auto stray = makeRange (doc, 12, 15);
    outer->children.add (stray); // parent left null
    roots.add (outer);

    EXPECT_TRUE (FoldableLineRange::Collection::validate (roots, nullptr).failed());

    // validate reports the broken link, yet setRanges still takes the tree and lists both ranges.
    collection.setRanges (roots);
    EXPECT_EQ (collection.allRanges.size(), 2);
}

TEST_F (FoldFixture, ListenerRemovedOrDestroyedDuringDelivery)
{
    struct SelfRemoving : FoldableLineRange::Listener
    {
        explicit SelfRemoving (FoldableLineRange::Collection& c) : collection (c) {}

        void foldStateChanged (FoldableLineRange::WeakPtr) override
        {
            ++calls;
            collection.listeners.removeAllInstancesOf (this);
        }

        FoldableLineRange::Collection& collection;
        int calls = 0;
    };

    collection.setRanges (buildTree());
    SelfRemoving selfRemoving (collection);
    auto destroyed = std::make_unique<CountingListener> (collection);
    // Goes to the front so that its removal during delivery moves the fixture's listener down one
    // place; a plain forward index loop would then skip that listener.
    collection.listeners.insert (0, &selfRemoving);
    collection.listeners.add (destroyed.get());
    // Deleted while still registered: delivery has to pass over its entry.
    destroyed.reset();

    collection.toggleFoldAt (10);
    collection.toggleFoldAt (10);

    EXPECT_EQ (selfRemoving.calls, 1);
    EXPECT_EQ (listener.foldChanges, 3); // setRanges and both toggles
}

TEST_F (FoldFixture, TitleOfARange)
{
    doc.replaceAllContent ("## Section one  \nbody\nend\n");
    // The title leaves out the leading marks and the trailing blanks of the range's first line.
    FoldableLineRange range (doc, { 0, 2 });
    EXPECT_EQ (range.getTitle(), std::make_pair (juce::String ("Section one"), 0));
}

} // namespace
} // namespace mcl
