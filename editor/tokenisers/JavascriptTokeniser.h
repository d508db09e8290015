#pragma once

// JavascriptTokeniser: the colouring tokeniser of script text in code views
// built on juce::CodeEditorComponent (markdown code blocks, the JSON
// editor, later the node-graph property editors and the script editor).
// Its default colour scheme has one entry per token type of
// JavascriptTokeniserFunctions, in type order (13 entries, "Error" to
// "Preprocessor Deactive").
//
// Plain reading (the default) returns JavascriptTokeniserFunctions'
// tokens unchanged. The scoped-statement layer, off after construction and
// switched on by nothing of the product (setScopedStatementReading exists
// for tests and a later view), also colours block modifiers written right
// after an opening brace, as in "{ .lock(x); ...": the dot and word as one
// token (11 for a scoped word, 0 for another word), the head's outer
// parentheses, a chained ".word" after them and the closing ";" as 11. It
// keeps a stack of open statements; a pass that starts at position 0
// empties it, so one tokeniser serves one document at a time. The stack
// grows by one entry per "{ ." and shrinks at the matching "}", so its size
// is bounded by the document's length, and every call advances the
// iterator or finds it at the end.
//
// Threads: the thread of the editor that uses it (the message thread).

#include "editor/tokenisers/JavascriptTokeniserFunctions.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <vector>

namespace vantor
{

class JavascriptTokeniser : public juce::CodeTokeniser
{
public:
    JavascriptTokeniser() = default;
    ~JavascriptTokeniser() override = default;

    int readNextToken (juce::CodeDocument::Iterator& source) override;
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;

    void setScopedStatementReading (bool shouldRead) noexcept { scopedStatementReading = shouldRead; }
    bool isReadingScopedStatements() const noexcept { return scopedStatementReading; }

    // The statements still open after the last call (for tests).
    int getNumOpenScopes() const noexcept { return (int) scopes.size(); }

private:
    struct Scope
    {
        bool active = true;
        bool insideArguments = false;
        int parenthesisDepth = 0;

        // The brace depth is this minus closedBraces: a "}" lowers every
        // entry's depth by raising closedBraces alone, so it costs the same
        // however many statements are open.
        juce::int64 braceBase = 0;
    };

    juce::int64 braceDepthOf (const Scope& s) const noexcept { return s.braceBase - closedBraces; }

    int readScoped (juce::CodeDocument::Iterator& source);
    static void skipWithWhitespace (juce::CodeDocument::Iterator& source);

    bool scopedStatementReading = false;
    bool afterOpeningBrace = false;
    std::vector<Scope> scopes;
    juce::int64 closedBraces = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JavascriptTokeniser)
};

} // namespace vantor
