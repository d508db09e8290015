// The document-word and code-snippet providers: the words a text offers,
// the refresh after the last edit, a document deleted while its shared
// collection lives on, and snippet files as a table (placeholders,
// languages, the messages, hostile files).

#include "editor/mcl/tokens/TokenProviders.h"
#include "core/compression/ValueTreeReader.h"
#include "tests/editor/mcl/tokens/TokenTestSupport.h"

#include <thread>

namespace mcl
{
namespace
{

using test::settle;
using test::textsOf;

// The bytes as they are, as a file's bytes reach a document.
juce::String rawText (const char* bytes)
{
    return juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + std::strlen (bytes)));
}

TokenCollection::List localTokensOf (const juce::String& text)
{
    TokenCollection::List tokens;
    SimpleDocumentTokenProvider::addLocalTokens (tokens, text);
    return tokens;
}

TEST (SimpleDocumentTokenProvider, TheWordsOfATextAsATable)
{
    const auto word59 = juce::String::repeatedString ("w", 59);
    const auto word60 = juce::String::repeatedString ("v", 60);

    const struct
    {
        const char* name;
        juce::String text;
        juce::StringArray words;
    } cases[] = {
        { "short, duplicate and digit-led words", "ab abc abc Abc _x1 9lives\n", { "abc", "Abc", "_x1", "lives" } },
        { "59 characters are taken", word59 + " ", { word59 } },
        { "60 characters are not", word60 + " " + "ok_" + word60 + "\n", { } },
        { "a last word with nothing after it", "first last", { "first" } },
        { "a last word that occurs earlier", "last first last", { "last", "first" } },
        { "accented letters", juce::String (L"caf\u00e9 na\u00efve \u00e9t\u00e9 x\n"), { juce::String (L"caf\u00e9"), juce::String (L"na\u00efve"), juce::String (L"\u00e9t\u00e9") } },
        { "punctuation ends words", "obj.method(arg1,arg2);", { "obj", "method", "arg1", "arg2" } },
        { "malformed UTF-8", rawText ("good \xC1\xB7 words here "), { } },
        { "empty", "", { } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (textsOf (localTokensOf (c.text)), c.words) << c.name;

    // The fields and the line of the first occurrence, with every kind of
    // line break.
    const auto tokens = localTokensOf ("one\r\ntwo\rthree\n\nfour two\n");
    ASSERT_EQ (textsOf (tokens), (juce::StringArray { "one", "two", "three", "four" }));

    for (const auto& [index, line] : { std::pair { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 5 } })
    {
        const auto* t = tokens[index].get();
        EXPECT_EQ (t->description, "local token, first occurrence at `Line " + juce::String (line) + "`");
        EXPECT_EQ (t->priority, -100);
        EXPECT_EQ (t->colour, juce::Colour (0xFF808080));
        EXPECT_TRUE (t->lineRange.isEmpty());
    }

    // The document form reads the same words.
    juce::CodeDocument doc;
    doc.replaceAllContent ("ab abc abc Abc _x1 9lives\n");
    TokenCollection::List fromDocument;
    SimpleDocumentTokenProvider::addLocalTokens (fromDocument, doc);
    EXPECT_EQ (textsOf (fromDocument), (juce::StringArray { "abc", "Abc", "_x1", "lives" }));
}

TEST (SimpleDocumentTokenProvider, EditsRestartTheTimerAndItsEndAsksForOneRebuild)
{
    juce::CodeDocument doc;
    doc.replaceAllContent ("alpha beta\n");

    // Not in a collection: the timer only stops.
    {
        SimpleDocumentTokenProvider loose (doc);
        doc.insertText (0, "x");
        EXPECT_TRUE (loose.isTimerRunning());
        loose.timerCallback();
        EXPECT_FALSE (loose.isTimerRunning());
    }

    TokenCollection collection ("Test");
    test::RecordingListener listener;
    listener.collection = &collection;
    collection.addListener (&listener);
    auto* provider = new SimpleDocumentTokenProvider (doc);
    collection.addProvider (provider);
    ASSERT_TRUE (settle (collection)) << "waited for the first rebuild";
    EXPECT_EQ (textsOf (collection.getTokens()), (juce::StringArray { "beta", "xalpha" }));
    const int runsBefore = listener.numStarted.load();

    // Two edits (three seconds apart in use): each one starts the five
    // seconds again, and nothing is asked for before the timer's end.
    doc.insertText (doc.getNumCharacters(), "gamma ");
    EXPECT_TRUE (provider->isTimerRunning());
    EXPECT_EQ (provider->getTimerInterval(), 5000);
    provider->startTimer (1000000); // as if the first edit's five seconds were partly gone
    doc.insertText (doc.getNumCharacters(), "delta ");
    EXPECT_EQ (provider->getTimerInterval(), 5000) << "the second edit did not restart the five seconds";
    ASSERT_TRUE (settle (collection));
    EXPECT_EQ (listener.numStarted.load(), runsBefore) << "an edit asked for a rebuild before the timer's end";

    provider->timerCallback();
    EXPECT_FALSE (provider->isTimerRunning());
    ASSERT_TRUE (settle (collection)) << "waited for the timer's rebuild";
    EXPECT_EQ (listener.numStarted.load(), runsBefore + 1);
    EXPECT_EQ (textsOf (collection.getTokens()), (juce::StringArray { "beta", "delta", "gamma", "xalpha" }));
}

// An editor: owns its document and tells the providers before the document
// goes.
struct EditorLike
{
    explicit EditorLike (const juce::String& text) { doc.replaceAllContent (text); }
    ~EditorLike() { SimpleDocumentTokenProvider::documentIsBeingDeleted (doc); }

    juce::CodeDocument doc;
};

TEST (SimpleDocumentTokenProvider, ADeletedDocumentsProviderOffersNothingWhileTheSharedCollectionLivesOn)
{
    TokenCollection::Ptr collection = new TokenCollection ("Test");
    auto first = std::make_unique<EditorLike> ("firstword\n");
    auto second = std::make_unique<EditorLike> ("secondword\n");

    auto* firstProvider = new SimpleDocumentTokenProvider (first->doc);
    collection->addProvider (firstProvider);
    collection->addProvider (new SimpleDocumentTokenProvider (second->doc));
    collection->requestRebuild();
    ASSERT_TRUE (settle (*collection)) << "waited for the rebuild with both documents";
    EXPECT_EQ (textsOf (collection->getTokens()), (juce::StringArray { "firstword", "secondword" }));

    first->doc.insertText (0, "edited ");
    EXPECT_TRUE (firstProvider->isTimerRunning());
    first.reset();
    EXPECT_FALSE (firstProvider->hasDocument());
    EXPECT_FALSE (firstProvider->isTimerRunning());

    firstProvider->timerCallback(); // reads nothing of the freed document
    collection->requestRebuild();
    ASSERT_TRUE (settle (*collection)) << "waited for the rebuild after the deletion";
    EXPECT_EQ (textsOf (collection->getTokens()), juce::StringArray ("secondword"));

    // The collection goes after the document: its provider does not
    // unregister from the freed document.
    collection = nullptr;
    second->doc.insertText (0, "still fine ");
}

// ---- snippets ----

struct SnippetFiles
{
    SnippetFiles() { folder.createDirectory(); }
    ~SnippetFiles() { folder.deleteRecursively(); }

    juce::File write (const juce::String& name, const juce::String& content)
    {
        auto f = folder.getChildFile (name);
        EXPECT_TRUE (f.replaceWithText (content, false, false, "\n"));
        return f;
    }

    TokenCollection::List collect (const juce::Array<juce::File>& files, const juce::Identifier& language = "Test")
    {
        CodeSnippetProvider provider (language, files, [this] (const juce::String& m) { messages.add (m); });
        TokenCollection::List tokens;
        provider.collectTokens (tokens);
        return tokens;
    }

    juce::File folder = juce::File::createTempFile ("snippets");
    juce::StringArray messages;
};

juce::String element (const juce::var& entry)
{
    return juce::JSON::toString (entry);
}

TEST (CodeSnippetProvider, SnippetFilesAsATable)
{
    SnippetFiles files;

    const auto forLoop = files.write ("for.json", R"J([{ "name": "for", "code": "for ($i$ = 0; $i$ < $num$; $i$++)", "description": "A loop", "priority": 3 }])J");
    auto tokens = files.collect ({ forLoop });
    ASSERT_EQ (tokens.size(), 1);
    auto* snippet = dynamic_cast<CodeSnippetProvider::CodeSnippetToken*> (tokens[0].get());
    ASSERT_NE (snippet, nullptr);
    EXPECT_EQ (snippet->text, "for");
    EXPECT_EQ (snippet->getTextToInsert ("f"), "for (i = 0; i < num; i++)");
    EXPECT_EQ (snippet->code, "for ($i$ = 0; $i$ < $num$; $i$++)");
    const auto ranges = snippet->getParameterRanges ("f");
    EXPECT_EQ (std::vector<juce::Range<int>> (ranges.begin(), ranges.end()),
               (std::vector<juce::Range<int>> { { 5, 6 }, { 12, 13 }, { 16, 19 }, { 21, 22 } }));
    EXPECT_EQ (snippet->colour, juce::Colour (0xFFFFFF00));
    EXPECT_EQ (snippet->description, "A loop");
    EXPECT_EQ (snippet->priority, 3);
    EXPECT_TRUE (files.messages.isEmpty());

    const struct
    {
        const char* name;
        juce::String json;
        juce::StringArray texts;
        juce::StringArray inserted;
        std::vector<std::vector<juce::Range<int>>> ranges;
    } cases[] = {
        { "an empty pair of marks", R"J([{ "name": "call", "code": "call($$)" }])J", { "call" }, { "call()" }, { { { 5, 5 } } } },
        { "an unpaired last mark", R"J([{ "name": "f", "code": "f($a$, $)" }])J", { "f" }, { "f(a, )" }, { { { 2, 3 }, { 5, 5 } } } },
        { "an object instead of an array", R"J({ "name": "x", "code": "x" })J", {}, {}, {} },
        { "languages", R"J([{ "name": "other", "code": "o", "language": "Other" }, { "name": "mine", "code": "m", "language": "Test" }, { "name": "any", "code": "a" }])J",
          { "mine", "any" }, { "m", "a" }, { {}, {} } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        files.messages.clear();
        const auto list = files.collect ({ files.write ("case.json", c.json) });
        ASSERT_EQ (textsOf (list), c.texts);

        for (int i = 0; i < list.size(); ++i)
        {
            EXPECT_EQ (list[i]->getTextToInsert ({}), c.inserted[i]);
            const auto r = list[i]->getParameterRanges ({});
            EXPECT_EQ (std::vector<juce::Range<int>> (r.begin(), r.end()), c.ranges[(size_t) i]);
        }

        EXPECT_TRUE (files.messages.isEmpty()) << files.messages.joinIntoString ("\n");
    }
}

TEST (CodeSnippetProvider, MissingNamesEmptyCodeAndBrokenFilesAreReported)
{
    SnippetFiles files;

    const juce::String incomplete = R"J([{ "code": "x = 1;" }, { "name": "marks", "code": "$$" }, { "name": "blank" }])J";
    auto tokens = files.collect ({ files.write ("incomplete.json", incomplete) });
    const auto elements = juce::JSON::parse (incomplete);

    EXPECT_EQ (tokens.size(), 3) << "a reported snippet was not offered";
    EXPECT_EQ (files.messages, (juce::StringArray { "Missing name for token " + element (elements[0]),
                                                    "Empty content for token " + element (elements[1]),
                                                    "Empty content for token " + element (elements[2]) }));

    // A broken file ends the reading: the file after it gives nothing in
    // this rebuild, the one before it still counts.
    files.messages.clear();
    const auto good = files.write ("good.json", R"J([{ "name": "good", "code": "g" }])J");
    const auto broken = files.write ("broken.json", R"J([{ "name": "x", )J");
    const auto later = files.write ("later.json", R"J([{ "name": "later", "code": "l" }])J");
    tokens = files.collect ({ good, broken, later });
    EXPECT_EQ (textsOf (tokens), juce::StringArray ("good"));
    ASSERT_EQ (files.messages.size(), 1);

    juce::var ignored;
    const auto parserMessage = juce::JSON::parse (broken.loadFileAsString(), ignored).getErrorMessage();
    EXPECT_EQ (files.messages[0], "Error parsing JSON file broken.json: " + parserMessage);

    // Hostile and missing files.
    const struct
    {
        const char* name;
        juce::String content; // empty: the file is not written
        juce::String message; // the expected reason, or empty for none
        juce::StringArray texts;
        int priority;
    } cases[] = {
        { "nested 100,000 deep", juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000),
          vantor::ValueTreeReader::refusedJsonMessage, {}, 0 },
        { "a huge priority", R"J([{ "name": "huge", "code": "h", "priority": 1e300 }])J", {}, { "huge" }, 0 },
        { "a NaN text as priority", R"J([{ "name": "nan", "code": "n", "priority": "NaN" }])J", {}, { "nan" }, 0 },
        { "a missing file", {}, {}, {}, 0 },
        { "malformed UTF-8", rawText ("[{ \"name\": \"\xC1\xB7\", \"code\": \"c\" }]"), vantor::ValueTreeReader::malformedTextMessage, {}, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        files.messages.clear();
        const auto file = files.folder.getChildFile ("hostile.json");
        file.deleteFile();

        if (c.content.isNotEmpty())
        {
            ASSERT_TRUE (file.replaceWithData (c.content.toRawUTF8(), c.content.getNumBytesAsUTF8()));
        }

        const auto list = files.collect ({ file, later });

        if (c.message.isEmpty())
        {
            EXPECT_TRUE (files.messages.isEmpty()) << files.messages.joinIntoString ("\n");
            auto expected = c.texts;
            expected.add ("later");
            EXPECT_EQ (textsOf (list), expected);

            if (! c.texts.isEmpty())
            {
                EXPECT_EQ (list[0]->priority, c.priority);
            }
        }
        else
        {
            EXPECT_EQ (files.messages, juce::StringArray ("Error parsing JSON file hostile.json: " + c.message));
            EXPECT_TRUE (list.isEmpty());
        }
    }
}

TEST (CodeSnippetProvider, SnippetsReachTheCollectionThroughItsRebuild)
{
    SnippetFiles files;
    const auto file = files.write ("s.json", R"J([{ "name": "forLoop", "code": "for ($i$)", "priority": 2 }])J");

    TokenCollection collection ("Test");
    collection.addProvider (new CodeSnippetProvider ("Test", { file }, {}));
    ASSERT_TRUE (settle (collection)) << "waited for the first rebuild";
    EXPECT_TRUE (collection.hasMatches ("fo", {}, 3));
    ASSERT_EQ (collection.getTokens().size(), 1);
    EXPECT_EQ (collection.getTokens()[0]->getTextToInsert ("fo"), "for (i)");

    // Files are read again on every rebuild.
    files.write ("s.json", R"J([{ "name": "whileLoop", "code": "while ($c$)" }])J");
    collection.requestRebuild();
    ASSERT_TRUE (settle (collection)) << "waited for the second rebuild";
    EXPECT_EQ (textsOf (collection.getTokens()), juce::StringArray ("whileLoop"));
}

// ---- threads ----

TEST (DocumentTokenProviderThreads, TypingOnTheMessageThreadWhileRebuildsRunReadsOnlySnapshots)
{
    juce::CodeDocument doc;
    doc.replaceAllContent ("start\n");

    TokenCollection collection ("Test");
    auto* provider = new SimpleDocumentTokenProvider (doc);
    collection.addProvider (provider);

    std::atomic<bool> typingDone { false };
    std::thread requester ([&] {
        // Bounded: at most 400 requests, handing the processor on between them.
        for (int i = 0; i < 400 && ! typingDone.load(); ++i)
        {
            collection.requestRebuild();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    for (int i = 0; i < 300; ++i)
    {
        doc.insertText (doc.getNumCharacters(), "word" + juce::String (i) + " ");

        if (i % 7 == 0)
            doc.deleteSection (0, 1);

        if (i % 25 == 0)
            provider->timerCallback();

        vantor::test::pumpFor (1);
    }

    typingDone = true;
    requester.join();

    provider->timerCallback();
    ASSERT_TRUE (settle (collection, 60000)) << "waited for the last rebuild";

    const auto texts = textsOf (collection.getTokens());
    EXPECT_TRUE (texts.contains ("word150"));
    EXPECT_TRUE (texts.contains ("word299")) << "the last rebuild did not scan the latest snapshot";
}

} // namespace
} // namespace mcl
