#pragma once

// One text edit of the code editor: replace what a selection covers by a
// text. TextDocument::apply carries it out, moves every caret of the
// document so that it keeps its place in the text, and returns the inverse
// transaction, which undoes the edit exactly when applied (the text it
// replaced, over the range the new text occupies).
//
// Special content: a last character 8 (backspace) or 0x1002E (the delete
// key's code) deletes instead of inserting. When head and tail share a
// column, the head first steps one character back (backspace) or forwards
// (delete); the content becomes empty.
//
// Transaction::Undoable: a transaction as a juce::UndoableAction with a
// callback that receives the inverse of what was just applied (after
// perform the range the new text occupies, after undo the range the old
// text occupies again), so the caller can put the edited caret at its end.
// It holds the document by reference and must not outlive it. An empty
// callback is skipped.
//
// The undo history is the juce::CodeDocument's own undo manager, into which
// apply records each insertion and removal; grouping them into undo steps
// is the caller's.
//
// Threads: message thread only.

#include "editor/mcl/document/Selection.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>

namespace mcl
{

class TextDocument;

struct Transaction
{
    using Callback = std::function<void (const Transaction&)>;

    class Undoable;

    // The special content characters.
    static constexpr juce::juce_wchar backspaceCharacter = 8;
    static constexpr juce::juce_wchar deleteCharacter = 0x1002e;

    // A new undoable form of this transaction (its reverse empty).
    std::unique_ptr<Undoable> on (TextDocument& doc, Callback callback) const;

    // A copy with the special content resolved into a plain range and an
    // empty text (see the file comment).
    Transaction resolvedSpecialCharacters (TextDocument& doc) const;

    Selection selection;
    juce::String content;
    // What the edit touched; an inverse carries (0, 0, largest, largest):
    // everything.
    juce::Rectangle<float> affectedArea;
    // 0 or 1; flips with every application.
    int reversed = 0;
};

class Transaction::Undoable : public juce::UndoableAction
{
public:
    Undoable (TextDocument& doc, Callback callback, const Transaction& forward);

    // reverse = apply (forward), then the callback with reverse.
    bool perform() override;
    // forward = apply (reverse), then the callback with forward.
    bool undo() override;

    TextDocument& document;
    Callback callback;
    Transaction forward;
    Transaction reverse;
};

} // namespace mcl
