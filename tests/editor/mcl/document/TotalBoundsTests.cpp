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
        EXPECT_EQ (doc.totalBounds(), fresh());
    }
}

} // namespace
} // namespace mcl
