#include "editor/mcl/document/CodeDocumentListeners.h"

namespace mcl
{

namespace
{
// Characters of a text as juce::CodeDocument counts them when it splits the
// text into lines: one per decoded code point, up to a decoded 0. For UTF-8
// this is the number of code points; for malformed bytes (a stray
// continuation byte, one too many) it is still what the document gained,
// so the range stays on the text. Nothing allocated.
int countCodePoints (const juce::String& text) noexcept
{
    int count = 0;

    for (auto p = text.getCharPointer(); p.getAndAdvance() != 0;)
        ++count;

    return count;
}
} // namespace

CoallescatedCodeDocumentListener::CoallescatedCodeDocumentListener (juce::CodeDocument& doc)
    : document (doc)
{
    // juce::ListenerList::add ignores a listener that is already registered.
    document.addListener (this);
}

CoallescatedCodeDocumentListener::~CoallescatedCodeDocumentListener()
{
    document.removeListener (this);
}

void CoallescatedCodeDocumentListener::codeDocumentTextInserted (const juce::String& newText, int insertIndex)
{
    codeDocumentChanged (true, insertIndex, insertIndex + countCodePoints (newText));
}

void CoallescatedCodeDocumentListener::codeDocumentTextDeleted (int startIndex, int endIndex)
{
    codeDocumentChanged (false, startIndex, endIndex);
}

void CoallescatedCodeDocumentListener::codeDocumentChanged (bool, int, int) {}

LambdaCodeDocumentListener::~LambdaCodeDocumentListener()
{
    callback = nullptr;
}

void LambdaCodeDocumentListener::codeDocumentChanged (bool wasInserted, int startIndex, int endIndex)
{
    if (! callback)
        return;

    // Called through a copy: the callback may destroy this listener, and
    // `callback` with it, while it runs.
    const auto f = callback;
    f (wasInserted, startIndex, endIndex);
}

} // namespace mcl
