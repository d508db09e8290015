#include "editor/mcl/document/CodeDocumentListeners.h"

#include <mutex>
#include <set>
#include <unordered_map>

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

// The counted listeners of every document that has any.
struct ListenerRegistry
{
    std::mutex lock;
    std::unordered_map<const juce::CodeDocument*, std::set<const void*>> listeners;
};

ListenerRegistry& registry()
{
    static ListenerRegistry r;
    return r;
}
} // namespace

void addCountedListener (juce::CodeDocument& doc, juce::CodeDocument::Listener* listener)
{
    // juce::ListenerList::add ignores a listener that is already registered;
    // so does the set.
    doc.addListener (listener);
    auto& r = registry();
    const std::lock_guard<std::mutex> g (r.lock);
    r.listeners[&doc].insert (listener);
}

void removeCountedListener (juce::CodeDocument& doc, juce::CodeDocument::Listener* listener)
{
    doc.removeListener (listener);
    auto& r = registry();
    const std::lock_guard<std::mutex> g (r.lock);

    if (auto it = r.listeners.find (&doc); it != r.listeners.end())
    {
        it->second.erase (listener);

        if (it->second.empty())
            r.listeners.erase (it);
    }
}

int numCountedListeners (const juce::CodeDocument& doc)
{
    auto& r = registry();
    const std::lock_guard<std::mutex> g (r.lock);
    const auto it = r.listeners.find (&doc);
    return it != r.listeners.end() ? (int) it->second.size() : 0;
}

CoallescatedCodeDocumentListener::CoallescatedCodeDocumentListener (juce::CodeDocument& doc)
    : document (doc)
{
    addCountedListener (document, this);
}

CoallescatedCodeDocumentListener::~CoallescatedCodeDocumentListener()
{
    removeCountedListener (document, this);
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
