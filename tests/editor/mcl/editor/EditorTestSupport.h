#pragma once

// What the text editor tests share: an editor of a given size over a code
// document, numbered lines, and a check that a view transform holds only
// numbers.

#include "editor/mcl/editor/TextEditor.h"

#include "tests/editor/mcl/document/DocumentTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace mcl::test
{

// "line 0\nline 1\n..." without a break after the last line.
inline juce::String numberedLines (int count, const juce::String& prefix = "line ")
{
    juce::StringArray lines;

    for (int i = 0; i < count; ++i)
        lines.add (prefix + juce::String (i));

    return lines.joinIntoString ("\n");
}

// An editor whose keyboard focus the tests decide (a display without a
// window manager may not focus a window), and which opens a popup of one
// token without the timer.
struct OpenableEditor : public TextEditor
{
    using TextEditor::TextEditor;

    void openPopup()
    {
        TokenCollection::Ptr tokens = new TokenCollection ("Test");
        currentAutocomplete = std::make_unique<Autocomplete> (tokens, "", "", 0, this);
    }

    void update (bool forceShow) { updateAutocomplete (forceShow); }
    bool hasFocusForAutocomplete() const override { return focused; }

    bool focused = true;
};

struct EditorFixture
{
    explicit EditorFixture (const juce::String& text, int width = 800, int height = 600,
                            TokenCollection::Ptr tokens = nullptr)
        : doc (text)
    {
        editor = std::make_unique<OpenableEditor> (*doc.doc, tokens);
        editor->setSize (width, height);
    }

    TextDocument& document() { return *doc.doc; }
    juce::CodeDocument& code() { return doc.code; }

    void select (const juce::Array<Selection>& s) { doc.doc->setSelections (s, false); }
    void caretAt (int line, int column) { select ({ Selection (line, column, line, column) }); }

    EditedDocument doc;
    std::unique_ptr<OpenableEditor> editor;
};

inline ::testing::AssertionResult allFinite (const juce::AffineTransform& t)
{
    for (auto v : { t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12 })
        if (! std::isfinite (v))
            return ::testing::AssertionFailure() << "a member of the view transform is " << v;

    return ::testing::AssertionSuccess();
}

} // namespace mcl::test
