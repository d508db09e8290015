/*
 * Turns document text and JSON snippet files into completion tokens. An edit reaches a document
 * provider through its listener callback, which only restarts a timer; when that fires, the text
 * is stored as a snapshot under a lock and a rebuild is requested, and the collecting thread then
 * scans its own copy. A shared list of live providers lets a single call detach those of a
 * document about to go. The snippet provider keeps no parsed state between rebuilds, so changed
 * files show up with the next one. Both ask during their loops whether to stop, because the
 * message thread may be waiting for the run to end.
 */
#include "editor/mcl/tokens/TokenProviders.h"

#include "core/compression/ValueTreeReader.h"
#include "editor/mcl/document/CharacterClasses.h"

#include <unordered_set>

namespace mcl
{

namespace
{
// The document providers that still listen to a document (message thread).
juce::Array<SimpleDocumentTokenProvider*>& liveDocumentProviders()
{
    static juce::Array<SimpleDocumentTokenProvider*> providers;
    return providers;
}

const juce::String localTokenDescription ("local token, first occurrence at `Line ");
} // namespace

// ---- SimpleDocumentTokenProvider ----

SimpleDocumentTokenProvider::SimpleDocumentTokenProvider (juce::CodeDocument& doc)
    : document (&doc), listener (std::make_unique<LambdaCodeDocumentListener> (doc))
{
    listener->callback = [this] (bool wasInserted, int startIndex, int endIndex)
    {
        codeDocumentChanged (wasInserted, startIndex, endIndex);
    };

    // Registration is what lets documentIsBeingDeleted find this provider; a provider missing from
    // the list would keep a dangling document pointer.
    liveDocumentProviders().add (this);
    // Without this first snapshot a rebuild would find no words until an edit had been made and
    // its delay had passed.
    takeSnapshot();
}

SimpleDocumentTokenProvider::~SimpleDocumentTokenProvider()
{
    stopTimer();
    liveDocumentProviders().removeFirstMatchingValue (this);
    listener.reset();
}

void SimpleDocumentTokenProvider::documentIsBeingDeleted (juce::CodeDocument& doc)
{
    // Walks a copy of the list, because the body removes entries from the original and would
    // otherwise skip neighbours.
    for (auto* p : juce::Array<SimpleDocumentTokenProvider*> (liveDocumentProviders()))
    {
        if (p->document != &doc)
            continue;

        p->stopTimer();
        p->listener.reset();
        p->document = nullptr;
        liveDocumentProviders().removeFirstMatchingValue (p);

        // The rebuild thread may be copying the snapshot right now. A scan that already has its
        // copy carries on with it; later ones find an empty text.
        const juce::ScopedLock sl (p->snapshotLock);
        p->snapshot = {};
    }
}

void SimpleDocumentTokenProvider::takeSnapshot()
{
    if (document == nullptr)
        return;

    // The text is read before the lock is taken, so the rebuild thread is held up only for the
    // move, not for the reading of a large document.
    auto text = document->getAllContent();
    const juce::ScopedLock sl (snapshotLock);
    snapshot = std::move (text);
}

void SimpleDocumentTokenProvider::collectTokens (TokenCollection::List& tokens)
{
    juce::String text;

    {
        // Held only while the string is copied; the scan below can be long and must not block
        // takeSnapshot on the message thread.
        const juce::ScopedLock sl (snapshotLock);
        text = snapshot;
    }

    auto* thread = juce::Thread::getCurrentThread();
    addLocalTokens (tokens, text, [this, thread] { return shouldAbortRebuild (thread); });
}

void SimpleDocumentTokenProvider::codeDocumentChanged (bool, int, int)
{
    // Starting a running timer resets its countdown, so a burst of typing leads to one rebuild,
    // counted from the last edit.
    startTimer (refreshDelayMs);
}

void SimpleDocumentTokenProvider::timerCallback()
{
    if (collection.get() != nullptr && document != nullptr)
    {
        takeSnapshot();
        requestRebuild();
    }

    // JUCE timers repeat; stopping here makes each countdown fire once, also when there was
    // nothing to refresh.
    stopTimer();
}

void SimpleDocumentTokenProvider::addLocalTokens (TokenCollection::List& tokens, const juce::CodeDocument& doc)
{
    addLocalTokens (tokens, doc.getAllContent());
}

void SimpleDocumentTokenProvider::addLocalTokens (TokenCollection::List& tokens, const juce::String& text,
                                                  const std::function<bool()>& shouldAbort)
{
    // Must come before the scan, since the character pointers below decode UTF-8 without checking
    // it.
    if (! vantor::ValueTreeReader::isWellFormedText (text))
        return;

    std::unordered_set<juce::String> taken;
    int numTaken = 0;
    int numWordsSeen = 0;
    int line = 1;

    // Valid only while wordLength is above zero; a length of zero means that no word is open.
    auto wordStart = text.getCharPointer();
    int wordLength = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto here = p;
        const auto c = p.getAndAdvance();

        // A digit can continue a word but not start one: "x2y" is one word of three characters,
        // while "3abc" yields "abc".
        const bool continues = c == '_' || CharacterClasses::isLetter (c)
                               || (wordLength > 0 && CharacterClasses::isAlphaNumeric (c));

        if (continues)
        {
            if (wordLength == 0)
                wordStart = here;

            ++wordLength;
            continue;
        }

        if (wordLength > 0)
        {
            // Overlong words are dropped whole, not cut to the limit.
            if (wordLength >= minWordLength && wordLength <= maxWordLength)
            {
                // `here` points at the character that ended the word, so it serves as the
                // exclusive end.
                juce::String word (wordStart, here);

                // The insertion succeeds only for the first occurrence, which is why the line in
                // the description is the first one. A line break that ends the word is counted
                // further down, after the token has been made.
                if (taken.insert (word).second)
                {
                    auto* t = new TokenCollection::Token (word);
                    t->priority = -100;
                    t->colour = juce::Colour (0xFF808080);
                    t->description = localTokenDescription + juce::String (line) + "`";
                    tokens.add (t);

                    if (++numTaken >= maxLocalTokens)
                        return;
                }
            }

            wordLength = 0;

            // Counts every finished word, also short and repeated ones, and asks at the 64th,
            // 128th and so on to keep the check cheap. Tokens added before an early return stay in
            // the list.
            if ((++numWordsSeen & 63) == 0 && shouldAbort && shouldAbort())
                return;
        }

        // Line breaks as the code document splits lines: "\n", "\r\n" and
        // a lone "\r".
        if (c == '\n' || (c == '\r' && *p != '\n'))
            ++line;
    }

    // A word with nothing after it is not taken.
}

// ---- CodeSnippetProvider ----

CodeSnippetProvider::CodeSnippetToken::CodeSnippetToken (const juce::var& entry)
    : Token (vantor::ValueTreeReader::toText (entry["name"]))
{
    priority = vantor::ValueTreeReader::toInt (entry["priority"], 0);
    description = vantor::ValueTreeReader::toText (entry["description"]);
    colour = juce::Colour (0xFFFFFF00);
    code = vantor::ValueTreeReader::toText (entry["code"]);

    // Positions of the marks, counted in characters of the stripped text. "a($x$, $y$)" gives the
    // marks 2, 3, 5, 6, the text "a(x, y)" and the ranges (2, 3) and (5, 6).
    juce::Array<int> marks;
    int length = 0;

    // Built through a stream: appending to a juce::String measures it each
    // time.
    juce::MemoryOutputStream stripped;

    for (auto p = code.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c == '$')
        {
            // There is no escape: each '$' is a mark and never reaches the inserted text.
            marks.add (length);
            continue;
        }

        stripped.appendUTF8Char (c);
        ++length;
    }

    textToInsert = stripped.toUTF8();

    for (int i = 0; i < marks.size(); i += 2)
    {
        const auto start = marks[i];
        // A last mark without a partner gives an empty range: "f$" has the single mark 1 and
        // yields (1, 1).
        const auto end = i + 1 < marks.size() ? juce::jmax (start, marks[i + 1]) : start;
        parameterRanges.add ({ start, end });
    }
}

juce::Array<juce::Range<int>> CodeSnippetProvider::CodeSnippetToken::getParameterRanges (const juce::String&) const
{
    return parameterRanges;
}

juce::String CodeSnippetProvider::CodeSnippetToken::getTextToInsert (const juce::String&) const
{
    return textToInsert;
}

CodeSnippetProvider::CodeSnippetProvider (const juce::Identifier& lang, const juce::Array<juce::File>& files,
                                          ErrorFunction errorFn)
    : errorFunction (std::move (errorFn)), language (lang), snippetFiles (files)
{
}

void CodeSnippetProvider::report (const juce::String& message) const
{
    // Calling an empty std::function would throw on the rebuild thread.
    if (errorFunction)
        errorFunction (message);
}

void CodeSnippetProvider::collectTokens (TokenCollection::List& tokens)
{
    auto* thread = juce::Thread::getCurrentThread();
    const auto files = snippetFiles;

    for (const auto& file : files)
    {
        if (shouldAbortRebuild (thread))
            return;

        // A missing file or a folder reads as empty.
        juce::FileInputStream in (file);

        if (! in.openedOk() || file.isDirectory())
            continue;

        juce::MemoryBlock bytes;
        // One byte past the limit is enough to tell an oversized file from one of exactly the
        // permitted size, without loading the rest.
        in.readIntoMemoryBlock (bytes, (ssize_t) maxFileBytes + 1);

        juce::String failure;
        juce::var parsed;

        if ((juce::int64) bytes.getSize() > maxFileBytes)
        {
            failure = "The file is larger than " + juce::String (maxFileBytes / (1024 * 1024)) + " MB";
        }
        else
        {
            const auto text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());

            if (text.trim().isEmpty())
                continue;

            const auto result = vantor::ValueTreeReader::parseJson (text, parsed);

            if (result.failed())
                failure = result.getErrorMessage();
        }

        if (failure.isNotEmpty())
        {
            report ("Error parsing JSON file " + file.getFileName() + ": " + failure);
            // Tokens of the files before this one are already in the list and stay there.
            return;
        }

        const auto* elements = parsed.getArray();

        // Well-formed JSON whose root is not an array is passed over without a message, and the
        // next file is read.
        if (elements == nullptr)
            continue;

        for (const auto& entry : *elements)
        {
            if (shouldAbortRebuild (thread))
                return;

            const auto entryLanguage = vantor::ValueTreeReader::toText (entry["language"]);

            // An entry with an empty language text is offered for every language; otherwise the
            // match is exact, including case.
            if (entryLanguage.isNotEmpty() && entryLanguage != language.toString())
                continue;

            auto* token = new CodeSnippetToken (entry);

            if (token->text.isEmpty())
                report ("Missing name for token " + juce::JSON::toString (entry));

            // Tests the stripped text, so a code made up only of '$' marks is reported as well.
            if (token->textToInsert.isEmpty())
                report ("Empty content for token " + juce::JSON::toString (entry));

            tokens.add (token);
        }
    }
}

} // namespace mcl
