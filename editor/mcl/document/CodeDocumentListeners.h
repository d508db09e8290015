#pragma once

// The one change hook of a code document.
//
// CoallescatedCodeDocumentListener: a juce::CodeDocument::Listener bound to
// one document for its whole life. It turns JUCE's two text callbacks into
// a single codeDocumentChanged (wasInserted, startIndex, endIndex) call:
// for an insertion the range is where the new text now lies, for a deletion
// where the removed text lay, both in characters (code points) of the whole
// document, counted as the document counts them (malformed UTF-8 bytes
// included). Every JUCE notification becomes exactly one call, synchronously,
// before the edit returns; nothing is batched or deferred.
//
// LambdaCodeDocumentListener: the same listener with the hook held in a
// std::function (`callback`, empty until the owner sets it).
//
// Listener count: juce::CodeDocument does not tell how many listeners it
// has, so the code editor's parts register through `addCountedListener`
// and `removeCountedListener` (both listener classes here do), and
// `numCountedListeners` answers for a document (a large document shared by
// many editors is refreshed only in those that show). Listeners registered
// with the document directly are not counted.
//
// Threads: the thread that edits the document, which is the message thread
// for every document of the code editor. The document must outlive the
// listener.

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

namespace mcl
{

void addCountedListener (juce::CodeDocument& doc, juce::CodeDocument::Listener* listener);
void removeCountedListener (juce::CodeDocument& doc, juce::CodeDocument::Listener* listener);
int numCountedListeners (const juce::CodeDocument& doc);

class CoallescatedCodeDocumentListener : public juce::CodeDocument::Listener
{
public:
    // Registers with the document (a listener already registered is not
    // added twice).
    explicit CoallescatedCodeDocumentListener (juce::CodeDocument& doc);

    // Unregisters from the document.
    ~CoallescatedCodeDocumentListener() override;

    void codeDocumentTextInserted (const juce::String& newText, int insertIndex) override;
    void codeDocumentTextDeleted (int startIndex, int endIndex) override;

    // The single hook for subclasses; does nothing by default.
    virtual void codeDocumentChanged (bool wasInserted, int startIndex, int endIndex);

protected:
    juce::CodeDocument& document;

private:
    JUCE_DECLARE_NON_COPYABLE (CoallescatedCodeDocumentListener)
};

class LambdaCodeDocumentListener : public CoallescatedCodeDocumentListener
{
public:
    using CoallescatedCodeDocumentListener::CoallescatedCodeDocumentListener;

    ~LambdaCodeDocumentListener() override;

    // Forwards to `callback` when it is set; the callback may destroy this
    // listener.
    void codeDocumentChanged (bool wasInserted, int startIndex, int endIndex) override;

    std::function<void (bool wasInserted, int startIndex, int endIndex)> callback;
};

} // namespace mcl
