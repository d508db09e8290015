#include "editor/mcl/document/CodeDocumentListeners.h"

namespace mcl
{

namespace
{
// Code points of a text: one pass over its UTF-8 bytes, continuation bytes
// (10xxxxxx) not counted, nothing allocated.
int countCodePoints (const juce::String& text) noexcept
{
    int count = 0;

    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
        if ((static_cast<unsigned char> (*p) & 0xc0) != 0x80)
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
    if (callback)
        callback (wasInserted, startIndex, endIndex);
}

} // namespace mcl
