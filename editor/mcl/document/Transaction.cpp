/*
 * Runs an edit forwards and back by swapping transactions: perform keeps the inverse that apply
 * returns in reverse, undo applies that and keeps the new inverse in forward, so perform has to
 * come first.
 */
#include "editor/mcl/document/Transaction.h"

#include "editor/mcl/document/TextDocument.h"

namespace mcl
{

Transaction::Undoable::Undoable (TextDocument& doc, Callback f, const Transaction& t)
    : document (doc), callback (std::move (f)), forward (t)
{
}

bool Transaction::Undoable::perform()
{
    reverse = document.apply (forward);

    if (callback)
        callback (reverse);

    return true;
}

bool Transaction::Undoable::undo()
{
    forward = document.apply (reverse);

    if (callback)
        callback (forward);

    return true;
}

std::unique_ptr<Transaction::Undoable> Transaction::on (TextDocument& doc, Callback callback) const
{
    return std::make_unique<Undoable> (doc, std::move (callback), *this);
}

Transaction Transaction::resolvedSpecialCharacters (TextDocument& doc) const
{
    auto copy = *this;
    const auto last = content.getLastCharacter();

    // Only the last character decides; an empty text gives 0 here and returns unchanged. A
    // backspace at a caret in column 5 ends as the range from 4 to 5 with no text.
    if (last != backspaceCharacter && last != deleteCharacter)
        return copy;

    // The step starts from the document's own place for a caret out of it.
    auto& s = copy.selection;
    s.head = doc.clamped (s.head);
    s.tail = doc.clamped (s.tail);

    if (s.head.y == s.tail.y)
        doc.stepCharacter (s.head, last == deleteCharacter);

    copy.content = {};
    return copy;
}

} // namespace mcl
