/*
 * Checks the Faust completion tokens on two levels. The first tests call the library provider
 * directly and hold the token list it fills against the entries and fixed texts: order,
 * priorities, colours, usage lines, links, and what a token matches and inserts. One more test
 * gives the provider to a token collection and reads the order after a rebuild. The last tests
 * open editors whose shared collection gathers the library together with the words of the open
 * documents. There a rebuild is requested and waited for before the tokens are read, so the result
 * reflects the documents as they stand at that point.
 */
#include "editor/mcl/tokens/FaustLanguage.h"
#include "editor/mcl/tokens/FaustLibraryTokenProvider.h"
#include "editor/mcl/tokens/TokenProviders.h"

#include "editor/mcl/editor/TextEditor.h"
#include "tests/editor/mcl/editor/EditorTestSupport.h"
#include "tests/editor/mcl/tokens/TokenTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace mcl
{
namespace
{

using Provider = FaustLibraryTokenProvider;
using test::settle;

// Runs a temporary provider once with no collection around it, so the list keeps the order in
// which the provider added its tokens. The provider is gone when the list comes back; callers
// reach the tokens through the list alone.
TokenCollection::List collectOnce()
{
    TokenCollection::List tokens;
    Provider().collectTokens (tokens);
    return tokens;
}

// Linear search for the exact text; the first match wins and nullptr means none. The pointer is
// borrowed from the list, so the list has to outlive it. Texts are not unique:
// fd.stairsInterp2DOut stands in the list twice, and this search stops at the first.
const TokenCollection::Token* find (const TokenCollection::List& tokens, const juce::String& text)
{
    for (auto* t : tokens)
        if (t->text == text)
            return t;

    return nullptr;
}

TEST (FaustLibraryTokens, OneRebuildGivesTheTablesInOrder)
{
    const auto tokens = collectOnce();
    // 764 library entries + 6 operators + 10 snippets + 4 snippets = 784. The fixed indices below
    // rest on this sum, so a different count ends the test here.
    ASSERT_EQ (tokens.size(), 784);

    const auto entries = Provider::createLibraryEntries();
    ASSERT_EQ (entries.size(), 764);
    const juce::String base (Provider::documentationBase);
    int twice = 0;
    juce::StringArray twiceCodes;

    for (int i = 0; i < 764; ++i)
    {
        // Token i and entry i must describe the same row, which is why one index serves both
        // lists. The cast also proves that no operator or snippet is mixed into the first 764
        // places.
        auto* t = dynamic_cast<Provider::LibraryToken*> (tokens[i].get());
        ASSERT_NE (t, nullptr) << i;
        EXPECT_EQ (t->text, entries[i].name);
        EXPECT_EQ (t->priority, 5);
        EXPECT_EQ (t->colour, juce::Colour (0xFF772299));
        EXPECT_TRUE (t->lineRange.isEmpty());
        EXPECT_TRUE (entries[i].link.startsWith (base + "/libs/")) << entries[i].link;

        // This name has two rows that differ in their usage line, and both must survive: nothing
        // on the way may merge tokens by text.
        if (t->text == "fd.stairsInterp2DOut")
        {
            ++twice;
            twiceCodes.add (t->code);
        }
    }

    EXPECT_EQ (tokens[0]->text, "aa.clip");
    EXPECT_EQ (tokens[763]->text, "wd.buildtree");
    EXPECT_EQ (twice, 2);
    EXPECT_EQ (twiceCodes.size(), 2);
    EXPECT_NE (twiceCodes[0], twiceCodes[1]);

    const char* kinds[] = { ",", ":", "<:", ":>", "~", "@" };

    // The operators follow the library directly: "," is at 764 + 0 and "@" at 764 + 5 = 769.
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_NE (dynamic_cast<Provider::OperatorToken*> (tokens[764 + i].get()), nullptr);
        EXPECT_EQ (tokens[764 + i]->text, kinds[i]);
        EXPECT_EQ (tokens[764 + i]->priority, 1000);
        EXPECT_EQ (tokens[764 + i]->colour, juce::Colour (0xFF44AA99));
    }

    for (int i = 770; i < 780; ++i)
    {
        // The template argument makes two separate types, so the cast tells the ten snippets at
        // 770 to 779 from the four at 780 to 783, besides priority and colour.
        EXPECT_NE (dynamic_cast<Provider::UISnippet<1>*> (tokens[i].get()), nullptr) << i;
        EXPECT_EQ (tokens[i]->priority, 50);
        EXPECT_EQ (tokens[i]->colour, juce::Colour (0xFF8833AA));
    }

    EXPECT_EQ (tokens[770]->text, "hslider");
    EXPECT_EQ (tokens[779]->text, "hbargraph");

    for (int i = 780; i < 784; ++i)
    {
        EXPECT_NE (dynamic_cast<Provider::UISnippet<0>*> (tokens[i].get()), nullptr) << i;
        EXPECT_EQ (tokens[i]->priority, 60);
        EXPECT_EQ (tokens[i]->colour, juce::Colour (0xFF1499CC));
    }

    EXPECT_EQ (tokens[783]->text, "prod");
}

TEST (FaustLibraryTokens, UsageLinesEmptyOnlyWhereTheReferenceHasNone)
{
    const auto entries = Provider::createLibraryEntries();
    ASSERT_EQ (entries.size(), 764);
    int empty = 0, sameAsName = 0, calls = 0;

    for (const auto& e : entries)
    {
        // The order of the branches matters, as an entry is counted once at most. A call may be
        // written with or without the prefix: "r1(i) = resistor(i, R);" counts for wd.resistor
        // because "resistor(" is found. A line such as "_ : aa.hyperbolic : _" has no bracket
        // after the name and is counted nowhere.
        if (e.code.isEmpty())
            ++empty;
        else if (e.code == e.name)
            ++sameAsName;
        else if (e.code.contains (e.name + "(") || e.code.contains (e.name.fromFirstOccurrenceOf (".", false, false) + "("))
            ++calls;
    }

    // 43 empty and 122 equal to the name leave 599 entries, and more than 382 of those have to
    // read as calls.
    EXPECT_EQ (empty, 43);
    EXPECT_EQ (sameAsName, 122);
    // The others are usage lines; most of them call the entry with its parameters.
    EXPECT_GT (calls, 764 / 2);

    // A few authored lines, one per kind: a call, a constant, a line cut short.
    struct Case
    {
        const char* name;
        const char* code;
    };

    for (const auto& c : { Case { "fi.lowpass", "fi.lowpass(N,fc)" }, Case { "os.osc", "os.osc(freq)" },
                           Case { "ma.PI", "ma.PI" }, Case { "ma.gamma", "" },
                           Case { "aa.hyperbolic", "_ : aa.hyperbolic : _" } })
    {
        const auto* found = std::find_if (entries.begin(), entries.end(),
                                          [&] (const Provider::LibraryEntry& e) { return e.name == c.name; });
        // The iterator is dereferenced next, so a missing name must end the test first.
        ASSERT_NE (found, entries.end()) << c.name;
        EXPECT_EQ (found->code, c.code) << c.name;
    }
}

TEST (FaustLibraryTokens, LinksAndTheRowsKeptAsTheyStand)
{
    struct Case
    {
        const char* name;
        const char* code;
        const char* linkPath;
    };

    const auto entries = Provider::createLibraryEntries();
    const juce::String base (Provider::documentationBase);

    // Gives the index of the first entry with this name, or -1. An index is returned, not the
    // entry, because the neighbours of a row are checked further down.
    auto entryIndex = [&] (const juce::String& name)
    {
        for (int i = 0; i < entries.size(); ++i)
            if (entries[i].name == name)
                return i;

        return -1;
    };

    // The anchor is mostly the name in lower case without its dot: ba.sec2samp gives #basec2samp.
    // The table also pins rows that do not follow the pattern, such as the doubled prefix in
    // "aa.aa.hardclip", the bracket in "pm)modalModel" and the four-point interpolator that links
    // to the two-point anchor. Tidying such a row in the provider's table makes this test fail.
    for (const auto& c : {
             Case { "aa.clip", "", "/libs/aanl/#aaclip" },
             Case { "aa.hardclip", "aa.aa.hardclip", "/libs/aanl/#aahardclip" },
             Case { "aa.parabolic2", "_ : aa.parabolic : _", "/libs/aanl/#aaparabolic2" },
             Case { "ba.sec2samp", "ba.sec2samp(d)", "/libs/basics/#basec2samp" },
             Case { "wd.resistor", "r1(i) = resistor(i, R);", "/libs/wdmodels/#wdresistor" },
             Case { "wd.buildtree", "wd.buildtree(A", "/libs/wdmodels/#wdbuildtree" },
             Case { "pm)modalModel", "_", "/libs/physmodels/#pm)modalmodel" },
             Case { "it.interpolator_four_points", "it.interpolator_four_points(idv,dv)",
                    "/libs/interpolators/#itinterpolator_two_points" },
             Case { "fd.stairsInterp2DOut", "fd.stairsInterp2DOut(pointsX,pointsY,pointX,pointY)", "/libs/fds/#fdstairsinterp2dout" },
         })
    {
        const auto i = entryIndex (c.name);
        ASSERT_GE (i, 0) << c.name;
        EXPECT_EQ (entries[i].code, juce::String (c.code)) << c.name;
        EXPECT_EQ (entries[i].link, base + c.linkPath) << c.name;
    }

    // The modal model row stands between the last physical model and the
    // first quantizer.
    const auto modal = entryIndex ("pm)modalModel");
    // The loop above has already ended the test if this row is missing, so modal is a valid index
    // here.
    EXPECT_EQ (entries[modal - 1].name, "pm.allpassNL");
    EXPECT_EQ (entries[modal + 1].name, "qu.quantize");

    // Every link is the base, the page and the name's anchor.
    for (const auto& e : entries)
        EXPECT_TRUE (e.link.startsWith (base + "/libs/") && e.link.contains ("/#")) << e.name;
}

TEST (FaustLibraryTokens, MatchingAndInsertion)
{
    // Kept in a local variable for the whole test, because clip, hardclip and the pointers found
    // later all point into it.
    const auto tokens = collectOnce();
    auto* clip = find (tokens, "aa.clip");
    auto* hardclip = find (tokens, "aa.hardclip");
    ASSERT_NE (clip, nullptr);
    ASSERT_NE (hardclip, nullptr);

    struct Match
    {
        const char* input;
        const char* previous;
        bool offered;
    };

    // The text before the input narrows the offer: "cl" after "aa." offers aa.clip, after "ba." it
    // does not, and even an empty input is refused after the wrong prefix. Without a previous text
    // "clip" is enough, though the token's text starts with "aa.".
    for (const auto& m : { Match { "cl", "aa.", true }, Match { "cl", "ba.", false }, Match { "", "ba.", false },
                           Match { "clip", "", true }, Match { "zz", "aa.", false } })
        EXPECT_EQ (clip->isMatch (m.input, m.previous, 0), m.offered) << m.input << " after " << m.previous;

    struct Insert
    {
        const TokenCollection::Token* token;
        const char* input;
        const char* inserted;
    };

    // A prefix the user has typed is not inserted a second time: "aa.cl" gives "clip", while "cl"
    // gives the full "aa.clip". For hardclip the usage line is inserted when no prefix was typed,
    // doubled prefix included.
    for (const auto& c : { Insert { clip, "aa.cl", "clip" }, Insert { clip, "cl", "aa.clip" },
                           Insert { hardclip, "hard", "aa.aa.hardclip" }, Insert { hardclip, "aa.h", "hardclip" } })
        EXPECT_EQ (c.token->getTextToInsert (c.input), juce::String (c.inserted)) << c.token->text << " / " << c.input;

    const auto base = juce::String (Provider::documentationBase);
    // The usage line of aa.clip is empty, so nothing stands between the two backquotes and the
    // reference link follows on the next line.
    EXPECT_EQ (clip->description, "``  \nReference: [aa.clip](" + base + "/libs/aanl/#aaclip)");

    using Ranges = juce::Array<juce::Range<int>>;
    auto* sequential = find (tokens, ":");
    ASSERT_NE (sequential, nullptr);
    EXPECT_EQ (sequential->getTextToInsert ({}), "(A : B)");
    // Ranges are half open and count from the start of the inserted text: in "(A : B)" the A is at
    // 1 and the B at 5, giving 1-2 and 5-6.
    EXPECT_EQ (sequential->getParameterRanges ({}), (Ranges { juce::Range<int> (1, 2), juce::Range<int> (5, 6) }));
    EXPECT_TRUE (sequential->description.startsWith ("> `(A : B)`  \nThe sequential composition"));

    auto* delay = find (tokens, "@");
    ASSERT_NE (delay, nullptr);
    EXPECT_EQ (delay->getTextToInsert ({}), "@(A)");
    EXPECT_EQ (delay->getParameterRanges ({}), (Ranges { juce::Range<int> (2, 3) }));

    auto* hslider = find (tokens, "hslider");
    ASSERT_NE (hslider, nullptr);
    const auto sliderCall = hslider->getTextToInsert ({});
    EXPECT_EQ (sliderCall, "hslider(\"label\", init, min, max, step)");
    // The quoted label counts as a parameter like the other four, which makes five.
    EXPECT_EQ (TokenCollection::Token::parseParameterRanges (sliderCall).size(), 5);
    EXPECT_EQ (hslider->description,
               "> `hslider(\"label\", init, min, max, step)`  \nThe hslider primitive implements a horizontal slider.");
    // Only the part after the first line break is compared, which leaves out the line with the
    // call.
    EXPECT_EQ (find (tokens, "vslider")->description.fromFirstOccurrenceOf ("\n", false, false),
               "The hslider primitive implements a vertical slider.");

    auto* par = find (tokens, "par");
    ASSERT_NE (par, nullptr);
    EXPECT_EQ (par->getTextToInsert ({}), "par(iterator, numIterations, expression)");
    EXPECT_EQ (TokenCollection::Token::parseParameterRanges (par->getTextToInsert ({})).size(), 3);
}

TEST (FaustLibraryTokens, SortedByTheCollectionOperatorsComeFirst)
{
    TokenCollection collection ("FaustSortTest");
    collection.addProvider (new Provider());
    ASSERT_TRUE (settle (collection)) << "waited for the first rebuild";

    const auto tokens = collection.getTokens();
    ASSERT_EQ (tokens.size(), 784);

    // The provider adds the operators after the library, so finding them at 0 to 5 shows that the
    // collection sorts by priority, highest first. The four snippets of priority 60 then take 6 to
    // 9, the ten of priority 50 take 10 to 19, and the library starts at 20.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (tokens[i]->priority, 1000) << i;

    EXPECT_EQ (tokens[6]->priority, 60);
    EXPECT_EQ (tokens[10]->priority, 50);
    EXPECT_EQ (tokens[20]->priority, 5);
}

// An editor window as the frames build one: it owns its document and tells
// the word providers before the document goes.
struct FaustEditor
{
    explicit FaustEditor (const juce::String& text) : fixture (text)
    {
        fixture.editor->setLanguageManager (std::make_unique<FaustLanguage>());
    }

    // The editor goes first, while its document still exists. The fixture is a member and is
    // destroyed after this body, so fixture.code() is still valid for the call.
    ~FaustEditor()
    {
        fixture.editor.reset();
        SimpleDocumentTokenProvider::documentIsBeingDeleted (fixture.code());
    }

    test::EditorFixture fixture;
};

TEST (FaustLanguage, EditorsShareOneCollectionThatOutlivesTheFirstDocument)
{
    auto first = std::make_unique<FaustEditor> ("firstonlyword\n");
    auto second = std::make_unique<FaustEditor> ("secondonlyword\n");
    // This reference is held by the test itself, so the collection can be read after the first
    // editor is gone.
    TokenCollection::Ptr shared = first->fixture.editor->getTokenCollection();
    ASSERT_NE (shared, nullptr);
    EXPECT_EQ (shared->getLanguageId(), juce::Identifier ("Faust"));
    EXPECT_EQ (second->fixture.editor->getTokenCollection(), shared.get());
    ASSERT_TRUE (settle (*shared)) << "waited for the first rebuild";

    // The rebuild waited for above may have begun before both documents were known, so another one
    // is requested before the words are counted.
    shared->requestRebuild();
    ASSERT_TRUE (settle (*shared)) << "waited for the rebuild with both documents";
    auto texts = test::textsOf (shared->getTokens());
    EXPECT_TRUE (texts.contains ("firstonlyword"));
    EXPECT_TRUE (texts.contains ("secondonlyword"));
    // 784 library tokens + 2 words = 786. A second copy of the library, added by the second
    // editor, would show up here.
    EXPECT_EQ (texts.size(), 786) << "the library once, one word of each document";

    // The first editor closes while the second one types.
    first.reset();
    second->fixture.caretAt (1, 0);
    second->fixture.editor->insert ("typedword ");
    shared->requestRebuild();
    ASSERT_TRUE (settle (*shared)) << "waited for the rebuild after the first document went";

    texts = test::textsOf (shared->getTokens());
    // Closing the editor must take its word out at the next rebuild, while the word of the editor
    // still open stays.
    EXPECT_FALSE (texts.contains ("firstonlyword"));
    EXPECT_TRUE (texts.contains ("secondonlyword"));
}

TEST (FaustLanguage, ALanguageInstalledAgainAddsTheDocumentsWordsOnce)
{
    FaustEditor editor ("onlyonceword\n");
    TokenCollection::Ptr shared = editor.fixture.editor->getTokenCollection();
    ASSERT_NE (shared, nullptr);

    // Installing the same language again must find the collection the editor already has, and must
    // not add a second word provider for the same document.
    editor.fixture.editor->setLanguageManager (std::make_unique<FaustLanguage>());
    EXPECT_EQ (editor.fixture.editor->getTokenCollection(), shared.get());

    shared->requestRebuild();
    ASSERT_TRUE (settle (*shared)) << "waited for the rebuild after the second install";
    const auto texts = test::textsOf (shared->getTokens());
    EXPECT_EQ (std::count (texts.begin(), texts.end(), juce::String ("onlyonceword")), 1);
    // 784 library tokens + 1 word.
    EXPECT_EQ (texts.size(), 785);
}

} // namespace
} // namespace mcl
