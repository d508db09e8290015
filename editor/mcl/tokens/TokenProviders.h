#pragma once

// Two generic token sources of the token collection.
//
// SimpleDocumentTokenProvider: the words of one document as local tokens
// (priority -100, grey, "local token, first occurrence at `Line N`"),
// refreshed five seconds after the document's last edit. The rebuild thread
// never reads the document: the provider takes a snapshot of its text on
// the message thread when it is made (just before it is added to its
// collection) and whenever its timer fires (just before it asks for the
// rebuild), and scans the snapshot. A collection shared by several editors
// may outlive a document: the document's owner calls
// `documentIsBeingDeleted` before it deletes the document (the editor does
// so in its destructor); every provider of that document then lets go of
// it (it is no longer its listener) and offers no tokens from then on.
//
// addLocalTokens: one pass over a text, in linear time. A word starts with
// a letter or '_' and goes on with letters, digits and '_' (the letters of
// every script, from the editor's private character classes); words of 3 to
// 59 characters are taken once each (case-sensitive), a word that runs up
// to the very end of the text without a character after it is not taken,
// and at most maxLocalTokens are taken. A text that is not well-formed UTF-8
// gives no tokens.
//
// CodeSnippetProvider: snippets read from JSON files on every rebuild, each
// a CodeSnippetToken whose code has its '$' marks removed; each pair of
// marks becomes a parameter range, an unpaired last mark an empty one.
// Files go through the project's checked JSON reader; a file that fails
// (a parse error, a refused or malformed text, a file past maxFileBytes)
// gives "Error parsing JSON file <name>: <reason>" and ends the reading of
// the files after it in that rebuild. A missing or blank file gives
// nothing. Snippets of another "language" are skipped; a missing name or an
// empty code is reported ("Missing name for token " / "Empty content for
// token " and the element as JSON) and the token is still offered.
//
// Threads: construction, the timer, the document hooks and
// documentIsBeingDeleted on the message thread; collectTokens on the
// rebuild thread; addLocalTokens on any thread for a text, on the thread
// that edits the document for a document.

#include "editor/mcl/document/CodeDocumentListeners.h"
#include "editor/mcl/tokens/TokenCollection.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>

namespace mcl
{

class SimpleDocumentTokenProvider : public TokenCollection::Provider,
                                    public juce::Timer
{
public:
    static constexpr int refreshDelayMs = 5000;
    static constexpr int minWordLength = 3;
    static constexpr int maxWordLength = 59;
    static constexpr int maxLocalTokens = 200000;

    explicit SimpleDocumentTokenProvider (juce::CodeDocument& document);
    ~SimpleDocumentTokenProvider() override;

    // Scans the latest snapshot (none once the document is gone).
    void collectTokens (TokenCollection::List& tokens) override;

    // Fires: snapshot, then one rebuild request through the collection (a
    // provider that belongs to no collection takes no snapshot), then the
    // timer stops.
    void timerCallback() override;

    // Every edit restarts the five-second timer.
    void codeDocumentChanged (bool wasInserted, int startIndex, int endIndex);

    // Every provider of this document lets go of it. Message thread; call
    // it before the document is deleted.
    static void documentIsBeingDeleted (juce::CodeDocument& document);

    bool hasDocument() const noexcept { return listener != nullptr; }

    // The local tokens of a document (its whole text, read on the calling
    // thread) or of a text. shouldAbort, when given, is asked between words
    // and ends the scan early when it answers true.
    static void addLocalTokens (TokenCollection::List& tokens, const juce::CodeDocument& document);
    static void addLocalTokens (TokenCollection::List& tokens, const juce::String& text,
                                const std::function<bool()>& shouldAbort = {});

private:
    void takeSnapshot();

    juce::CodeDocument* document = nullptr;
    std::unique_ptr<LambdaCodeDocumentListener> listener;

    juce::CriticalSection snapshotLock;
    juce::String snapshot;

    JUCE_DECLARE_NON_COPYABLE (SimpleDocumentTokenProvider)
};

class CodeSnippetProvider : public TokenCollection::Provider
{
public:
    static constexpr juce::int64 maxFileBytes = 16 * 1024 * 1024;

    class CodeSnippetToken : public TokenCollection::Token
    {
    public:
        // From one array element of a snippet file.
        explicit CodeSnippetToken (const juce::var& entry);

        juce::Array<juce::Range<int>> getParameterRanges (const juce::String& input) const override;
        juce::String getTextToInsert (const juce::String& input) const override;

        juce::Array<juce::Range<int>> parameterRanges;
        juce::String code;
        juce::String textToInsert;
    };

    // Receives every message, on the thread that collects (the collection's
    // rebuild thread); may be empty, then messages are dropped.
    using ErrorFunction = std::function<void (const juce::String&)>;

    CodeSnippetProvider (const juce::Identifier& language, const juce::Array<juce::File>& snippetFiles,
                         ErrorFunction errorFunction);

    void collectTokens (TokenCollection::List& tokens) override;

private:
    void report (const juce::String& message) const;

    ErrorFunction errorFunction;
    juce::Identifier language;
    juce::Array<juce::File> snippetFiles;
};

} // namespace mcl
