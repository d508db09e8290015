/*
 * Checks TextDocument::totalBounds() by comparison instead of by fixed numbers. One document lives
 * through a list of edits, while a second one is built over the same code document after each step
 * and measured from nothing; the two results must be equal. The steps of a test build on each
 * other, so their order matters and the line numbers in a step refer to the text the earlier ones
 * left. The first test edits text only, the second also folds, wraps, undoes and empties the
 * document.
 */
#include "editor/mcl/document/TextDocument.h"

#include "tests/editor/mcl/document/DocumentTestSupport.h"

#include <gtest/gtest.h>

namespace mcl
{
namespace
{

using test::EditedDocument;

// The bounds kept across edits equal those of a document laid out afresh,
// whatever the edits did to the widest line.
TEST (TotalBounds, KeptAcrossEditsLikeAFreshLayout)
{
    EditedDocument d ("short\nthe widest line of all\nmiddle line\n\nend");
    auto& code = d.code;
    auto& doc = *d.doc;

    // The font and the line spacing of 1.5 have to match those of the document under test, or the
    // two bounds would differ without any edit being at fault.
    const auto fresh = [&code]
    {
        TextDocument other (code, test::codeFont(), 1.5f);
        return other.totalBounds();
    };

    struct Step
    {
        const char* what;
        std::function<void()> edit;
    };

    const Step steps[] = {
        { "a narrow line grows past the widest", [&] { code.insertText (juce::CodeDocument::Position (code, 0, 5), " and now much longer than any"); } },
        { "a line break inside a narrow line", [&] { code.insertText (juce::CodeDocument::Position (code, 2, 3), "\n"); } },
        { "lines inserted before the widest", [&] { code.insertText (juce::CodeDocument::Position (code, 0, 0), "a\nb\nc\n"); } },
        { "the widest line shrinks", [&] { code.deleteSection (juce::CodeDocument::Position (code, 3, 5), juce::CodeDocument::Position (code, 3, 30)); } },
        { "lines removed before the new widest", [&] { code.deleteSection (juce::CodeDocument::Position (code, 0, 0), juce::CodeDocument::Position (code, 2, 0)); } },
        { "the widest line joined with the next", [&] { code.deleteSection (juce::CodeDocument::Position (code, 2, 1000), juce::CodeDocument::Position (code, 3, 0)); } },
        { "two edits before the bounds are read", [&]
          {
              code.insertText (juce::CodeDocument::Position (code, 1, 0), "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n");
              code.insertText (juce::CodeDocument::Position (code, 0, 0), "\n\n");
          } },
        { "typing into the widest line", [&] { code.insertText (juce::CodeDocument::Position (code, 1, 3), "yy"); } },
        { "a line break in the widest line", [&] { code.insertText (juce::CodeDocument::Position (code, 1, 10), "\n"); } },
        { "the widest line loses a character", [&] { code.deleteSection (juce::CodeDocument::Position (code, 1, 0), juce::CodeDocument::Position (code, 1, 1)); } },
        { "everything replaced", [&] { code.replaceAllContent ("one\ntwo"); } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.edit();
        // Reading the bounds after each step also means that the next edit starts from bounds
        // already computed.
        EXPECT_EQ (doc.totalBounds(), fresh());
    }
}

} // namespace
} // namespace mcl

namespace mcl
{
namespace
{

// The bounds follow what changes the layout without touching the kept
// widest line: folds (heights), wrapping on and off, undo and redo, a
// removal that takes the widest line out of the middle, an empty document.
TEST (TotalBounds, FollowFoldsWrappingUndoAndEmptyDocuments)
{
    test::EditedDocument d ("a\n{\n  the widest line of all, by far the widest\n  b\n}\nend");
    auto& code = d.code;
    auto& doc = *d.doc;
    // These two repeat the wrapping and folding state of doc for fresh(). A step that changes
    // either on doc must change it here too, or the comparison fails; -1 means no wrapping and an
    // empty range means no fold.
    int wrapWidth = -1;
    juce::Range<int> folded;

    const auto fresh = [&]
    {
        TextDocument other (code, test::codeFont(), 1.5f);
        other.setMaxLineWidth (wrapWidth);

        if (! folded.isEmpty())
        {
            FoldableLineRange::List roots;
            // A new range object for each document, so none is shared with doc.
            roots.add (new FoldableLineRange (code, folded));
            other.getFoldRanges().setRanges (roots);
            other.getFoldRanges().toggleFoldAt (folded.getStart());
        }

        return other.totalBounds();
    };

    // Read once before the first step, so that folding too starts from bounds already computed.
    EXPECT_EQ (doc.totalBounds(), fresh());

    struct Step
    {
        const char* what;
        std::function<void()> edit;
    };

    const Step steps[] = {
        { "a block folded", [&]
          {
              folded = { 1, 4 };
              FoldableLineRange::List roots;
              roots.add (new FoldableLineRange (code, folded));
              doc.getFoldRanges().setRanges (roots);
              doc.getFoldRanges().toggleFoldAt (1);
          } },
        { "the block unfolded", [&]
          {
              doc.getFoldRanges().toggleFoldAt (1);
              folded = {};
          } },
        { "wrapping on", [&]
          {
              // The width of twelve spaces cut to whole pixels, narrow enough for the long line to
              // take several rows.
              wrapWidth = (int) (12.0f * test::codeFont().getStringWidthFloat (" "));
              doc.setMaxLineWidth (wrapWidth);
          } },
        { "typing while wrapped", [&] { code.insertText (juce::CodeDocument::Position (code, 0, 1), " more words here"); } },
        { "wrapping off", [&]
          {
              wrapWidth = -1;
              doc.setMaxLineWidth (wrapWidth);
          } },
        { "a longer line typed", [&]
          {
              // Starts a new undo step, so the undo that follows takes back these 80 characters
              // and not the earlier typing as well.
              code.newTransaction();
              code.insertText (juce::CodeDocument::Position (code, 5, 3), juce::String::repeatedString ("z", 80));
          } },
        { "its undo", [&] { code.undo(); } },
        { "its redo", [&] { code.redo(); } },
        { "lines around the widest removed at once", [&]
          {
              code.newTransaction();
              code.deleteSection (juce::CodeDocument::Position (code, 1, 0), juce::CodeDocument::Position (code, 6, 0));
          } },
        { "that removal undone", [&] { code.undo(); } },
        { "everything removed", [&] { code.replaceAllContent (""); } },
        { "a character typed into the empty document", [&] { code.insertText (juce::CodeDocument::Position (code, 0, 0), "x"); } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.edit();
        EXPECT_EQ (doc.totalBounds(), fresh());
    }
}

} // namespace
} // namespace mcl
