// The style-sheet mode of the code editor: the colouring tokens of short
// texts, a call that always moves on, the colour scheme, the completion
// tokens from the vocabulary, and how editors get and share the "CSS"
// collection.

#include "editor/mcl/tokens/CssLanguage.h"

#include "editor/mcl/tokens/Languages.h"
#include "editor/mcl/tokens/SharedTokenCollections.h"
#include "editor/mcl/tokens/TokenProviders.h"
#include "tests/editor/mcl/editor/EditorTestSupport.h"
#include "tests/editor/mcl/tokens/TokenTestSupport.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vantor::simple_css
{
namespace
{

using Css = LanguageManager;
using mcl::test::settle;
using mcl::test::textsOf;

struct Read
{
    int tokenClass;
    juce::String text;

    bool operator== (const Read& other) const { return tokenClass == other.tokenClass && text == other.text; }
};

void PrintTo (const Read& r, std::ostream* os)
{
    *os << "(" << r.tokenClass << " \"" << r.text << "\")";
}

// Every token of the text with its class and its text (without the
// whitespace read before it). Fails when a call that does not start at the
// end reads nothing, so a stuck reader ends the loop instead of hanging.
std::vector<Read> tokenise (const juce::String& text)
{
    juce::CodeDocument doc;
    doc.replaceAllContent (text);
    KeywordDataBase::Ptr db;
    juce::CodeDocument::Iterator it (doc);
    std::vector<Read> result;

    while (! it.isEOF())
    {
        const auto before = it.getPosition();
        const auto tokenClass = Css::readNextToken (it, *db);
        const auto after = it.getPosition();

        if (after == before)
        {
            ADD_FAILURE() << "a call read nothing at " << before << " of \"" << text << "\"";
            break;
        }

        result.push_back ({ tokenClass, doc.getTextBetween (juce::CodeDocument::Position (doc, before),
                                                            juce::CodeDocument::Position (doc, after))
                                            .trimStart() });
    }

    return result;
}

TEST (CssLanguage, TokenClassesOfShortTexts)
{
    const struct
    {
        const char* text;
        std::vector<Read> expected;
    } cases[] = {
        { "color", { { 1, "color" } } },
        { ":hover", { { 2, ":hover" } } },
        { "::before", { { 2, "::before" } } },
        { "!important", { { 11, "!important" } } },
        { "!foo", { { 9, "!foo" } } },
        { "/* x */", { { 10, "/* x */" } } },
        { "/* x", { { 10, "/* x" } } },
        { "/* a */b", { { 10, "/* a */" }, { 9, "b" } } },
        { "'a b'", { { 12, "'a b'" } } },
        { "\"a\"", { { 12, "\"a\"" } } },
        { "'a \"b", { { 12, "'a \"b" } } },
        { "*", { { 0, "*" } } },
        { ".x", { { 6, ".x" } } },
        { "#y", { { 7, "#y" } } },
        { "@import", { { 3, "@import" } } },
        { "button", { { 0, "button" } } },
        { "calc", { { 5, "calc" } } },
        { "12px", { { 9, "12px" } } },
        { "-3em", { { 9, "-3em" } } },
        { "50%", { { 9, "50%" } } },
        { "{", { { 8, "{" } } },
        { "}", { { 8, "}" } } },
        { ";", { { 8, ";" } } },
        // An unlisted word after a single colon takes the rest of the value.
        { ":red solid 1px;", { { 9, ":red solid 1px" }, { 8, ";" } } },
        { ":red !important", { { 9, ":red " }, { 11, "!important" } } },
        { ":red /* c */", { { 9, ":red " }, { 10, "/* c */" } } },
        { ":url 'a.png'", { { 9, ":url " }, { 12, "'a.png'" } } },
        // ... but never a brace: a missing ';' leaves the next rule alone.
        { ":red}", { { 9, ":red" }, { 8, "}" } } },
        { "a:foo{color: red;}", { { 9, "a" }, { 9, ":foo" }, { 8, "{" }, { 1, "color" }, { 9, ":" }, { 9, "red" },
                                  { 8, ";" }, { 8, "}" } } },
        { ": 10px", { { 9, ":" }, { 9, "10px" } } },
        { ":color", { { 1, ":color" } } },
        { "#123", { { 9, "#123" } } },
        { ". {", { { 8, "." }, { 8, "{" } } },
        { "/x", { { 9, "/x" } } },
        { "/ 2", { { 8, "/" }, { 9, "2" } } },
        { "rgba(1, 2)", { { 9, "rgba" }, { 8, "(" }, { 9, "1" }, { 8, "," }, { 9, "2" }, { 8, ")" } } },
        { "button.primary:hover { color: #fff !important; }",
          { { 0, "button" }, { 6, ".primary" }, { 2, ":hover" }, { 8, "{" }, { 1, "color" }, { 9, ":" },
            { 7, "#fff" }, { 11, "!important" }, { 8, ";" }, { 8, "}" } } },
        { "@font-face {\n  font-family: 'A B';\n}\n",
          { { 3, "@font-face" }, { 8, "{" }, { 1, "font-family" }, { 9, ":" }, { 12, "'A B'" }, { 8, ";" },
            { 8, "}" }, { 8, "" } } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tokenise (c.text), c.expected) << "text \"" << c.text << "\"";
}

TEST (CssLanguage, EveryCallMovesOnAndTheEndReadsNothing)
{
    // An empty text and a NUL byte (the code document keeps no NUL, so the
    // text is empty as well): no call at all, and a call at the end returns
    // without moving.
    for (const auto& text : { juce::String(), juce::String::charToString (0) })
    {
        juce::CodeDocument doc;
        doc.replaceAllContent (text);
        juce::CodeDocument::Iterator it (doc);
        KeywordDataBase::Ptr db;
        EXPECT_TRUE (it.isEOF());
        EXPECT_EQ (Css::readNextToken (it, *db), Css::SpecialCharacters);
        EXPECT_EQ (it.getPosition(), 0);
    }

    EXPECT_EQ (tokenise ("   \n\t "), (std::vector<Read> { { 8, "" } })) << "trailing whitespace is one call";

    // Every printable and control character alone, before a word, after a
    // mark and inside a value (tokenise fails a call that reads nothing).
    for (juce::juce_wchar c = 1; c < 0x250; ++c)
    {
        const auto ch = juce::String::charToString (c);

        for (const auto& text : { ch, ch + "a", "." + ch, ":" + ch, "!" + ch, "/" + ch, ":x " + ch + ";", ch + ch })
            tokenise (text);
    }

    // Letters, digits and spaces beyond Latin, the replacement character,
    // a byte-order mark and the last code point.
    for (const juce::juce_wchar c : { 0xA0, 0x3000, 0x0661, 0x4E2D, 0xFEFF, 0xFFFD, 0x1F600, 0x10FFFF })
    {
        const auto ch = juce::String::charToString (c);

        for (const auto& text : { ch, ch + "a", "." + ch, ":" + ch, "#" + ch + ch, "-" + ch, ":x " + ch + ";" })
            tokenise (text);
    }
}

TEST (CssLanguage, ColourSchemeHasTheThirteenClassesInOrder)
{
    const auto scheme = Css::getColourScheme();
    const struct
    {
        const char* name;
        juce::uint32 colour;
    } expected[] = {
        { "Type", 0xFFDDAADD },    { "Properties", 0xFFBBBBFF }, { "PseudoClass", 0xFFEEAA00 },
        { "AtRule", 0xFFB474C1 },  { "Keyword", 0xFFFFA500 },    { "Expression", 0xFFF787F5 },
        { "Class", 0xFF88BEC5 },   { "ID", 0xFFDDAAAA },         { "SpecialCharacters", 0xFFFFFFFF },
        { "Value", 0xFFCCCCEE },   { "Comment", 0xFF77CC77 },    { "Important", 0xFFBB3333 },
    };

    ASSERT_EQ (scheme.types.size(), 13);

    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ (scheme.types[i].name, expected[i].name) << i;
        EXPECT_EQ (scheme.types[i].colour.getARGB(), expected[i].colour) << i;
    }

    // "String" is the value colour darkened to 80 % brightness, same hue and
    // saturation, opaque.
    const auto value = juce::Colour (0xFFCCCCEE);
    const auto string = scheme.types[12].colour;
    EXPECT_EQ (scheme.types[12].name, "String");
    EXPECT_EQ (string.getAlpha(), 0xFF);
    EXPECT_NEAR (string.getBrightness(), value.getBrightness() * 0.8f, 1.0f / 255.0f);
    EXPECT_NEAR (string.getHue(), value.getHue(), 0.01f);
    EXPECT_NEAR (string.getSaturation(), value.getSaturation(), 0.01f);
    EXPECT_EQ (scheme.types[Css::Value].name, "Value");

    std::unique_ptr<juce::CodeTokeniser> tokeniser (Css().createTokeniser());
    ASSERT_NE (tokeniser, nullptr);
    const auto fromTokeniser = tokeniser->getDefaultColourScheme();
    ASSERT_EQ (fromTokeniser.types.size(), 13);

    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (fromTokeniser.types[i].colour, scheme.types[i].colour) << i;
}

TEST (CssLanguage, CompletionsAreTheVocabularyInListOrder)
{
    Css::CssTokens provider;
    mcl::TokenCollection::List tokens;
    provider.collectTokens (tokens);

    // 19 + 68 + 11 + 2 + 0 + 4 words of the kinds, 70 value keywords, 22
    // expression names.
    ASSERT_EQ (tokens.size(), 104 + 70 + 22);

    auto expectToken = [&] (int index, const char* text, const char* description, juce::uint32 colour, int priority)
    {
        auto* t = tokens[index].get();
        EXPECT_EQ (t->text, text) << index;
        EXPECT_EQ (t->description, description) << index;
        EXPECT_EQ (t->colour.getARGB(), colour) << index;
        EXPECT_EQ (t->priority, priority) << index;
    };

    expectToken (0, "button", "`button` (Type)", 0xFFDDAADD, 0);
    expectToken (18, "h4", "`h4` (Type)", 0xFFDDAADD, 0);
    expectToken (19, "::selection", "`::selection` (Property)", 0xFFBBBBFF, 1);
    expectToken (86, "width", "`width` (Property)", 0xFFBBBBFF, 1);
    expectToken (87, "hover", "`hover` (PseudoClass)", 0xFFEEAA00, 2);
    expectToken (97, "last-child", "`last-child` (PseudoClass)", 0xFFEEAA00, 2);
    expectToken (98, "@font-face", "`@font-face` (AtRules)", 0xFFB474C1, 3);
    expectToken (99, "@import", "`@import` (AtRules)", 0xFFB474C1, 3);
    expectToken (100, "calc(op1, op2)", "`calc` (Expression operator)", 0xFFF787F5, 5);
    expectToken (103, "max(op1, op2)", "`max` (Expression operator)", 0xFFF787F5, 5);

    // Value keywords by property name in ascending order, in list order.
    expectToken (104, "stretch", "stretch (property value for `align-content`)", 0xFFFFFFFF, -8);
    expectToken (108, "stretch", "stretch (property value for `align-items`)", 0xFFFFFFFF, -8);
    expectToken (173, "ease-in-out", "ease-in-out (property value for `transition`)", 0xFFFFFFFF, -8);

    // Expression names: "color" before "transform".
    expectToken (174, "rgba(expr)", "rgba (property expression for `color`)", 0xFFFFFFFF, -8);
    expectToken (178, "color-mix(expr)", "color-mix (property expression for `color`)", 0xFFFFFFFF, -8);
    expectToken (179, "none(expr)", "none (property expression for `transform`)", 0xFFFFFFFF, -8);
    expectToken (195, "skewY(expr)", "skewY (property expression for `transform`)", 0xFFFFFFFF, -8);

    // Every word of every kind, in the vocabulary's order, and the value
    // keywords property by property.
    KeywordDataBase::Ptr db;
    int index = 0;

    for (int kind = 0; kind < (int) KeywordType::NumKeywords; ++kind)
        for (const auto& w : db->getKeywords ((KeywordType) kind))
        {
            EXPECT_EQ (tokens[index]->text, kind == 5 ? w + "(op1, op2)" : w) << index;
            EXPECT_EQ (tokens[index++]->priority, kind) << index;
        }

    juce::String previousProperty;

    for (const auto& [property, keywords] : db->getValueKeywordMap())
    {
        EXPECT_LT (previousProperty, property);
        previousProperty = property;

        for (const auto& v : keywords)
            EXPECT_EQ (tokens[index++]->description, v + " (property value for `" + property + "`)") << index;
    }

    EXPECT_EQ (index, 174);
}

// A CSS editor window as the frames build one: it owns its document and
// tells the word providers before the document goes.
struct CssEditor
{
    explicit CssEditor (const juce::String& text, mcl::TokenCollection::Ptr own = nullptr)
        : fixture (text, 800, 600, own)
    {
        Css::setupEditor (*fixture.editor);
    }

    ~CssEditor()
    {
        fixture.editor.reset();
        mcl::SimpleDocumentTokenProvider::documentIsBeingDeleted (fixture.code());
    }

    mcl::TokenCollection* collection() const { return fixture.editor->getTokenCollection(); }

    mcl::test::EditorFixture fixture;
};

juce::StringArray completionsFor (const mcl::TokenCollection& collection, const juce::String& input)
{
    juce::StringArray texts;

    for (auto* t : collection.getTokens())
        if (t->isMatch (input, {}, 0))
            texts.add (t->text);

    return texts;
}

int countOf (const juce::StringArray& texts, const juce::String& text)
{
    return (int) std::count (texts.begin(), texts.end(), text);
}

TEST (CssLanguage, AnEditorWithoutACollectionGetsTheSharedCssOne)
{
    CssEditor editor (".panel {\n  color: myownvalue;\n}\n");
    auto* collection = editor.collection();
    ASSERT_NE (collection, nullptr);
    EXPECT_EQ (collection->getLanguageId(), juce::Identifier ("CSS"));
    EXPECT_NE (dynamic_cast<Css*> (editor.fixture.editor->getLanguageManager()), nullptr);
    ASSERT_TRUE (settle (*collection)) << "waited for the rebuild after set-up";

    const auto texts = textsOf (collection->getTokens());
    EXPECT_EQ (texts.size(), 196 + 3) << texts.joinIntoString (", ") << ": the vocabulary and the document's words";
    EXPECT_TRUE (texts.contains ("myownvalue"));
    EXPECT_TRUE (texts.contains ("panel"));

    EXPECT_TRUE (completionsFor (*collection, "just").contains ("justify-content"));
    EXPECT_TRUE (completionsFor (*collection, "space-b").contains ("space-between"));
    EXPECT_TRUE (collection->hasMatches ("just", {}, 0));

    // Set up again: nothing changes.
    Css::setupEditor (*editor.fixture.editor);
    EXPECT_EQ (editor.collection(), collection);
    collection->requestRebuild();
    ASSERT_TRUE (settle (*collection)) << "waited for the rebuild after the second set-up";
    EXPECT_EQ (collection->getTokens().size(), 199);
}

TEST (CssLanguage, AnEditorWithItsOwnCollectionKeepsIt)
{
    // A CSS editor keeps the shared collection alive meanwhile.
    CssEditor other ("otheronlyword\n");
    mcl::TokenCollection::Ptr shared = other.collection();
    ASSERT_NE (shared, nullptr);

    mcl::TokenCollection::Ptr own (new mcl::TokenCollection ("Styles"));

    {
        CssEditor editor ("ownonlyword\n", own);
        EXPECT_EQ (editor.collection(), own.get());
        ASSERT_TRUE (settle (*own)) << "waited for the rebuild of the editor's own collection";
        const auto texts = textsOf (own->getTokens());
        EXPECT_TRUE (texts.contains ("ownonlyword"));
        EXPECT_FALSE (texts.contains ("otheronlyword"));
        EXPECT_EQ (countOf (texts, "justify-content"), 1);
        EXPECT_EQ (texts.size(), 196 + 1);

        // The shared collection got nothing from this editor on the way.
        shared->requestRebuild();
        ASSERT_TRUE (settle (*shared)) << "waited for the shared collection's rebuild";
        const auto sharedTexts = textsOf (shared->getTokens());
        EXPECT_FALSE (sharedTexts.contains ("ownonlyword"));
        EXPECT_TRUE (sharedTexts.contains ("otheronlyword"));
        EXPECT_EQ (sharedTexts.size(), 196 + 1);
    }

    ASSERT_TRUE (settle (*own)) << "waited for the own collection to be idle";
}

TEST (CssLanguage, TwoEditorsShareOneCollectionWithTheVocabularyOnce)
{
    CssEditor first ("firstonlyword\n");
    CssEditor second ("secondonlyword\n");
    mcl::TokenCollection::Ptr shared = first.collection();
    ASSERT_NE (shared, nullptr);
    EXPECT_EQ (second.collection(), shared.get());
    ASSERT_TRUE (settle (*shared)) << "waited for the rebuild with both editors";

    const auto texts = textsOf (shared->getTokens());
    EXPECT_EQ (countOf (texts, "justify-content"), 1);
    EXPECT_EQ (countOf (texts, "@import"), 1);
    EXPECT_TRUE (texts.contains ("firstonlyword"));
    EXPECT_TRUE (texts.contains ("secondonlyword"));
    EXPECT_EQ (texts.size(), 196 + 2);
}

::testing::AssertionResult sameScheme (const juce::CodeEditorComponent::ColourScheme& a,
                                       const juce::CodeEditorComponent::ColourScheme& b)
{
    if (a.types.size() != b.types.size())
        return ::testing::AssertionFailure() << a.types.size() << " classes, not " << b.types.size();

    for (int i = 0; i < a.types.size(); ++i)
        if (a.types[i].name != b.types[i].name || a.types[i].colour != b.types[i].colour)
            return ::testing::AssertionFailure() << "class " << i << " is \"" << a.types[i].name << "\" "
                                                 << a.types[i].colour.toDisplayString (true) << ", not \""
                                                 << b.types[i].name << "\" " << b.types[i].colour.toDisplayString (true);

    return ::testing::AssertionSuccess();
}

TEST (CssLanguage, AnEditorPaintsWithTheCssColoursUntilAnotherTokeniserComes)
{
    // The tokeniser's classes index the editor's scheme: "!important" (11)
    // and strings (12) lie past the default scheme's eleven entries, and
    // the others would take the C++ colours.
    CssEditor editor ("a { color: 'x' !important; }\n");
    auto& e = *editor.fixture.editor;
    EXPECT_TRUE (sameScheme (e.colourScheme, Css::getColourScheme()));

    // A language with a tokeniser of its own paints with the default
    // colours again; one that keeps the CSS tokeniser keeps its colours.
    e.setLanguageManager (std::make_unique<mcl::MarkdownLanguage>());
    EXPECT_TRUE (sameScheme (e.colourScheme, Css::getColourScheme())) << "the CSS tokeniser is still in use";
    e.setLanguageManager (std::make_unique<mcl::XmlLanguage>());
    const mcl::test::EditorFixture plain ("");
    EXPECT_TRUE (sameScheme (e.colourScheme, plain.editor->colourScheme));
}

TEST (CssLanguage, ImportantAndStringsAreDrawnInTheirColours)
{
    // Red "!important" (0xFFBB3333) and the blue-grey of strings
    // (0xFFCCCCEE at 80 % brightness) on the dark background; anti-aliased
    // edges are counted too, so only the hue is checked.
    CssEditor editor ("!important\n'quoted text'\n");
    auto& e = *editor.fixture.editor;

    // While the collection rebuilds the editor draws plain text.
    ASSERT_NE (editor.collection(), nullptr);
    ASSERT_TRUE (settle (*editor.collection())) << "waited for the rebuild after set-up";
    juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);

    {
        juce::Graphics g (image);
        e.drawTextLayer (g);
    }

    int red = 0, blueGrey = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            red += p.getRed() > p.getGreen() + 0x40 && p.getRed() > p.getBlue() + 0x40 ? 1 : 0;
            blueGrey += p.getBlue() > p.getRed() + 0x10 && p.getRed() == p.getGreen() && p.getBlue() > 0x60 ? 1 : 0;
        }

    EXPECT_GT (red, 20) << "pixels of \"!important\"";
    EXPECT_GT (blueGrey, 20) << "pixels of the string";
}

TEST (CssLanguage, ACollectionLeftEmptyOnTheWayIsFilledByTheNextEditor)
{
    // Something holds the shared collection while an editor with its own
    // collection passes through it: the next CSS editor still fills it.
    auto shared = mcl::SharedTokenCollections::get ("CSS");
    mcl::TokenCollection::Ptr own (new mcl::TokenCollection ("Styles"));

    {
        CssEditor withOwn ("ownonlyword\n", own);
        EXPECT_EQ (withOwn.collection(), own.get());
        ASSERT_TRUE (settle (*own)) << "waited for the rebuild of the editor's own collection";
    }

    CssEditor plain ("plainonlyword\n");
    ASSERT_EQ (plain.collection(), shared.get());
    ASSERT_TRUE (settle (*shared)) << "waited for the rebuild of the shared collection";
    const auto texts = textsOf (shared->getTokens());
    EXPECT_EQ (countOf (texts, "justify-content"), 1);
    EXPECT_TRUE (texts.contains ("plainonlyword"));
    EXPECT_FALSE (texts.contains ("ownonlyword"));
}

} // namespace
} // namespace vantor::simple_css
