// At-rules resolved through a data provider ("@font-face", "@import" with
// errors, unknown texts, self-imports, cycles and shared files), the
// header-content-footer's at-rule step, clearCacheForComponent, the
// markdown style a collection gives, and markdown displays in flex columns.

#include "dialogs/css/components/HeaderContentFooter.h"
#include "docs/display/SimpleMarkdownDisplay.h"
#include "tests/dialogs/css/StyleSheetSupport.h"
#include "ui/infrastructure/InterfaceFonts.h"

#include <map>
#include <memory>

namespace vantor::simple_css
{
namespace
{

using test::buildSheets;

// Texts and fonts by URL; records what it was asked.
struct TextProvider : public StyleSheet::Collection::DataProvider
{
    // Declaring the map constructor suppresses the implicit default one, which CountedProvider and
    // the font tests need. Without texts, importStyleSheet finds nothing and answers an empty
    // string.
    TextProvider() = default;
    explicit TextProvider (std::map<juce::String, juce::String> t) : texts (std::move (t)) {}

    juce::Font loadFont (const juce::String& family, const juce::String& url) override
    {
        // Noted before the answer is chosen, so a URL that gets no real font is still in the list.
        fontsAsked.add (family + "@" + url);
        // Only "mono.ttf" gives a recognisable typeface. Any other URL gets a default-constructed
        // font, which the collection still keeps as an entry (see "Missing" below).
        return url == "mono.ttf" ? juce::Font (EmbeddedTypefaces::getConsolasTypeface()) : juce::Font();
    }

    juce::String importStyleSheet (const juce::String& url) override
    {
        importsAsked.add (url);
        auto it = texts.find (url);
        // An unknown URL and an entry with an empty text give the same answer, so the collection
        // can't tell the two apart.
        return it != texts.end() ? it->second : juce::String();
    }

    juce::Image loadImage (const juce::String&) override { return {}; }

    std::map<juce::String, juce::String> texts;
    // Both lists keep the order of the calls and their duplicates, so a joined string shows the
    // sequence as well as a URL asked for twice.
    juce::StringArray fontsAsked, importsAsked;
};

// Condenses a collection to one string in sheet order: an at-rule becomes "@" and its name,
// another sheet its first selector. For example, ".m { } @import url(x);" reads ".m,@import" while
// the import is unresolved.
juce::String sheetTexts (const StyleSheet::Collection& c)
{
    juce::StringArray names;

    for (auto* s : c.getSheets())
    {
        const auto atRule = s->getAtRuleName();
        // Relies on a sheet without an at-rule name having at least one selector, as the first one
        // is dereferenced. Further selectors of the same rule don't show.
        names.add (atRule.isNotEmpty() ? "@" + atRule : s->getSelectors().getFirst()->toString());
    }

    return names.joinIntoString (",");
}

TEST (StyleSheetAtRules, ImportsAreSplicedInPlaceOncePerUrl)
{
    struct Case
    {
        const char* name;
        std::map<juce::String, juce::String> texts;
        const char* main;
        const char* sheets;
        // The URLs in the order they are requested. An import nested in a text comes before the
        // next import of the main text, hence "a.css,c.css,b.css" in the last case.
        const char* asked;
    };

    // In the last case a.css is asked for first and its own import brings in c.css, giving
    // ".c,.a". When b.css names c.css again, that URL is not requested a second time, so its rule
    // stays as "@import" in front of ".b". The self-import and the cycle end the same way: the
    // rule that would go back to a URL already taken is left standing.
    const Case cases[] = {
        { "one import", { { "a.css", ".a { color: red; }" } }, ".m { color: red; } @import url(\"a.css\"); .z { color: red; }",
          ".m,.a,.z", "a.css" },
        { "nested", { { "a.css", "@import url(b.css); .a { color: red; }" }, { "b.css", ".b { color: red; }" } },
          "@import url(a.css); .m { color: red; }", ".b,.a,.m", "a.css,b.css" },
        { "two imports in one text", { { "a.css", ".a { color: red; }" }, { "b.css", ".b { color: red; }" } },
          "@import url(a.css); @import url(b.css);", ".a,.b", "a.css,b.css" },
        { "an unknown url and an empty text stay", { { "empty.css", "" } },
          "@import url(gone.css); @import url(empty.css); .m { color: red; }", "@import,@import,.m", "gone.css,empty.css" },
        { "a self-import", { { "a.css", "@import url(a.css); .a { color: red; }" } }, "@import url(a.css);",
          "@import,.a", "a.css" },
        { "a two-file cycle", { { "a.css", "@import url(b.css); .a { color: red; }" }, { "b.css", "@import url(a.css); .b { color: red; }" } },
          "@import url(a.css);", "@import,.b,.a", "a.css,b.css" },
        { "a file two others import", { { "a.css", "@import url(c.css); .a { color: red; }" },
                                        { "b.css", "@import url(c.css); .b { color: red; }" },
                                        { "c.css", ".c { color: red; }" } },
          "@import url(a.css); @import url(b.css);", ".c,.a,@import,.b", "a.css,c.css,b.css" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TextProvider provider (c.texts);
        // Provider and collection are made anew for each case, because performAtRules changes the
        // sheets in place and the provider's lists keep growing.
        auto collection = buildSheets (c.main);

        // Imports that stay unresolved, whether unknown, empty or repeated, are not errors. Only a
        // text that was found but doesn't parse makes the result fail, as the next test shows.
        EXPECT_TRUE (collection.performAtRules (&provider).wasOk());
        EXPECT_EQ (sheetTexts (collection), c.sheets);
        EXPECT_EQ (provider.importsAsked.joinIntoString (","), c.asked);
    }
}

TEST (StyleSheetAtRules, AnImportThatDoesNotParseEndsWithItsError)
{
    // The missing colon in "color red" is what makes other.css fail to parse.
    TextProvider provider ({ { "ok.css", ".ok { color: red; }" }, { "other.css", ".x { color red; }" } });
    auto collection = buildSheets (".m { color: red; } @import url(ok.css); @import url(other.css); .z { color: red; }");

    const auto result = collection.performAtRules (&provider);
    ASSERT_TRUE (result.failed());
    // Only the start is compared: it pins the URL and the line, and leaves the column and the
    // parser's own wording free.
    EXPECT_TRUE (result.getErrorMessage().startsWith ("Error at importing other.css: Line 1, column ")) << result.getErrorMessage();

    // What came before is resolved; the failing import and the rest stay.
    EXPECT_EQ (sheetTexts (collection), ".m,.ok,@import,.z");
}

TEST (StyleSheetAtRules, FontFacesLoadOnceAndReachEverySheet)
{
    // Two identical rules and one whose URL the provider has no typeface for: three rules, but two
    // fonts to load.
    TextProvider provider (std::map<juce::String, juce::String> { { "fonts.css", "@font-face { font-family: 'Mono'; src: url('mono.ttf'); } "
                                            "@font-face { font-family: 'Mono'; src: url('mono.ttf'); } "
                                            "@font-face { font-family: Missing; src: url(none.ttf); }" } });
    auto collection = buildSheets ("@import url(fonts.css); .mono { font-family: Mono; font-size: 20px; } "
                                   ".plain { font-size: 20px; } .mono.big { font-size: 30px; }");

    ASSERT_TRUE (collection.performAtRules (&provider).wasOk());
    // The repeated rule takes the font loaded for the first.
    EXPECT_EQ (provider.fontsAsked.joinIntoString (","), "Mono@mono.ttf,Missing@none.ttf");
    // The font for "Missing" counts as well, although the provider answered with a default one.
    // The assertion also guards the access to the first entry below.
    ASSERT_EQ (collection.getFonts().size(), 2u);
    EXPECT_EQ (collection.getFonts()[0].first, "Mono");

    // The rules that follow the import in the main text get the full list too, including ".plain",
    // which names no family.
    for (auto* sheet : collection.getSheets())
        EXPECT_EQ (sheet->fonts.size(), 2u);

    struct Root : public juce::Component, public CSSRootComponent
    {
    };

    // Declared before its children, so that they are destroyed first and detach themselves from a
    // parent that still exists.
    Root root;
    juce::Component mono, plain, both;
    for (auto* c : { &mono, &plain, &both })
        root.addAndMakeVisible (*c);

    FlexboxComponent::setCSSClass (mono, { ".mono" });
    FlexboxComponent::setCSSClass (plain, { ".plain" });
    FlexboxComponent::setCSSClass (both, { ".mono", ".big" });
    // The at-rules have to be resolved before this assignment: this root doesn't override
    // createDataProvider, and the sheets bring their loaded fonts along.
    root.getCollection() = collection;

    // A sheet handed out as it is and a combined one both draw with it.
    const auto monoSheet = root.getCollection().getForComponent (&mono);
    // This component matches both ".mono" and ".mono.big", so its sheet is merged: the family
    // comes from the first rule, and the size of 30 from the second replaces the 20.
    const auto bothSheet = root.getCollection().getForComponent (&both);
    ASSERT_NE (monoSheet, nullptr);
    ASSERT_NE (bothSheet, nullptr);
    EXPECT_EQ (bothSheet->fonts.size(), 2u);

    const auto monoFont = monoSheet->getFont (PseudoState (0), {});
    // The family "Mono" stands for whatever the provider returned for mono.ttf, so the name to
    // expect is the one of the embedded typeface.
    EXPECT_EQ (monoFont.getTypefaceName(), EmbeddedTypefaces::codeFontName);
    EXPECT_EQ (bothSheet->getFont (PseudoState (0), {}).getTypefaceName(), EmbeddedTypefaces::codeFontName);
    EXPECT_FLOAT_EQ (bothSheet->getFont (PseudoState (0), {}).getHeight(), 30.0f);

    // Measures how far the text reaches to the right as the sum of the x positions of its inked
    // pixels: pixels at x 10, 20 and 50 give 80. Both sheets compared below have a font size of
    // 20px, so the difference comes from the typeface.
    auto drawn = [] (const StyleSheet::Ptr& sheet)
    {
        // The image starts out transparent, so the alpha read back below comes from the text
        // alone. The software type keeps the pixels in ordinary memory on every platform.
        juce::Image image (juce::Image::ARGB, 120, 30, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.setFont (sheet->getFont (PseudoState (0), {}));
        g.setColour (juce::Colours::black);
        g.drawText ("iiiiii", 0, 0, 120, 30, juce::Justification::left);
        // Even a fully inked image stays far inside an int: the columns 0 to 119 add up to 7140,
        // times 30 rows is 214200.
        int inked = 0;
        for (int x = 0; x < 120; ++x)
            for (int y = 0; y < 30; ++y)
                inked += image.getPixelAt (x, y).getAlpha() > 128 ? x : 0;
        return inked;
    };

    // Monospaced "i"s reach further than proportional ones.
    EXPECT_GT (drawn (monoSheet), drawn (root.getCollection().getForComponent (&plain)));
}

TEST (StyleSheetAtRules, FontLoadsAreBoundedPerCall)
{
    // A text repeating one rule thousands of times loads its font once; one
    // naming ever new URLs loads at most maxFontFaces fonts.
    struct Case
    {
        const char* name;
        // When set, the loop index goes into the URL ("f0.ttf", "f1.ttf" and so on); otherwise
        // each rule names the same "f.ttf".
        bool distinctUrls;
        int rules, loads;
    } cases[] = { { "one rule repeated", false, 3000, 1 },
                  { "a new url in every rule", true, 3000, StyleSheet::Collection::maxFontFaces } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String text;

        for (int i = 0; i < c.rules; ++i)
            text << "@font-face { font-family: F; src: url(f" << (c.distinctUrls ? juce::String (i) : juce::String()) << ".ttf); } ";

        TextProvider provider;
        auto collection = buildSheets (text);
        // Reaching the limit is not an error: the surplus rules are passed over and the result is
        // still ok.
        ASSERT_TRUE (collection.performAtRules (&provider).wasOk());
        // The count must match exactly. For the second case this holds only while maxFontFaces is
        // not above the 3000 rules in the text, so a higher limit needs more rules here.
        EXPECT_EQ (provider.fontsAsked.size(), c.loads);
        EXPECT_LE ((int) collection.getFonts().size(), StyleSheet::Collection::maxFontFaces);
    }
}

TEST (StyleSheetAtRules, WithoutAProviderNothingIsResolved)
{
    auto collection = buildSheets ("@import url(a.css); .m { color: red; }");
    // A null provider is allowed and counts as success, with the import left in its place.
    EXPECT_TRUE (collection.performAtRules (nullptr).wasOk());
    EXPECT_EQ (sheetTexts (collection), "@import,.m");
}

TEST (StyleSheetAtRules, ClearCacheForComponent)
{
    struct Root : public juce::Component, public CSSRootComponent
    {
    };

    juce::Component outside;
    // Neither a component without a CSS root above it nor a null pointer has a cache to clear, and
    // both are answered with false.
    EXPECT_FALSE (clearCacheForComponent (&outside));
    EXPECT_FALSE (clearCacheForComponent (nullptr));

    Root root;
    juce::Component c;
    root.addAndMakeVisible (c);
    root.getCollection() = buildSheets ("* { color: red; } div { color: blue; }");

    // The return value tells whether something was cached. Nothing has been looked up yet, so this
    // is false; getForComponent then fills the cache, the next call empties it and returns true,
    // and the one after finds nothing again. The order of these four lines is the test.
    EXPECT_FALSE (clearCacheForComponent (&c));
    ASSERT_NE (root.getCollection().getForComponent (&c), nullptr);
    EXPECT_TRUE (clearCacheForComponent (&c));
    EXPECT_FALSE (clearCacheForComponent (&c));
}

// A root whose provider knows one imported text.
struct ImportingRoot : public HeaderContentFooter
{
    ImportingRoot() : HeaderContentFooter (false) {}

    // The caller takes ownership of the returned object. The two counters prove it: "made" goes up
    // per call, and "live" must be back at 0 once the caller has deleted its provider.
    StyleSheet::Collection::DataProvider* createDataProvider() override
    {
        ++made;
        auto* p = new CountedProvider (live);
        p->texts = { { "other.css", "#header { height: 40px; background: #ff0000; }" } };
        return p;
    }

    struct CountedProvider : public TextProvider
    {
        explicit CountedProvider (int& l) : live (l) { ++live; }
        ~CountedProvider() override { --live; }
        // Refers to the counter in the root, so a provider must not outlive the root that made it.
        int& live;
    };

    void styleSheetCollectionChanged() override { ++changes; }

    int made = 0, live = 0, changes = 0;
};

TEST (StyleSheetAtRules, TheHeaderContentFooterResolvesImportsWithItsProvider)
{
    ImportingRoot root;
    root.setBounds (0, 0, 200, 200);

    const auto collection = buildSheets ("@import url(other.css); #content { background: #0000ff; }");
    root.applyCollection (collection);

    EXPECT_EQ (root.made, 1);
    // The provider exists only during applyCollection and is gone when the call returns.
    EXPECT_EQ (root.live, 0);
    EXPECT_EQ (sheetTexts (root.getCollection()), "#header,#content");

    // The bounds were set before there was a collection, so the layout has to run again for the
    // 40px from the imported text to reach the header.
    root.resized();
    EXPECT_EQ (root.getHeader().getHeight(), 40);

    // The same collection again is not new, though its first sheet was
    // replaced by the imported one.
    auto* laf = root.getStyleSheetLookAndFeel();
    root.applyCollection (collection);
    // The repeated call is recognised before any work is done: no second provider, no further
    // change callback, and the same look-and-feel object, so pointers to it stay valid.
    EXPECT_EQ (root.made, 1);
    EXPECT_EQ (root.changes, 1);
    EXPECT_EQ (root.getStyleSheetLookAndFeel(), laf);

    // A collection with another first sheet is.
    root.applyCollection (buildSheets ("#footer { height: 10px; }"));
    EXPECT_EQ (root.made, 2);
    EXPECT_EQ (root.changes, 2);
}

// Markdown style ----------------------------------------------------------

struct MarkdownRoot : public juce::Component, public CSSRootComponent
{
    MarkdownRoot (const juce::String& css)
    {
        addAndMakeVisible (text);
        // The class is what ties the text to the ".md" rules in the tests. The component must also
        // be a child of this root, since its sheet is looked up through its parents.
        FlexboxComponent::setCSSClass (text, { ".md" });
        getCollection() = buildSheets (css);
    }

    MarkdownStyleData data() { return getCollection().getMarkdownStyleData (&text); }

    juce::Component text;
};

TEST (MarkdownStyleFromSheets, TheComponentSheetGivesFontsAndColours)
{
    const MarkdownStyleData defaults;

    // No rule matches the ".md" component here, so everything stays at its default, even though
    // the collection has an h1 rule: headline sheets take effect only along with a sheet for the
    // component itself.
    MarkdownRoot none (".other { color: red; } h1 { font-size: 40px; }");
    const auto unchanged = none.data();
    EXPECT_EQ (unchanged.textColour, defaults.textColour);
    EXPECT_EQ (unchanged.bgColour, defaults.bgColour);
    EXPECT_EQ (unchanged.fontSize, defaults.fontSize);
    EXPECT_EQ (unchanged.font, defaults.font);
    EXPECT_EQ (unchanged.headlineSizeFactors, defaults.headlineSizeFactors);
    // An element type of 0 marks an entry of the override array as unused.
    EXPECT_EQ (unchanged.headlineMarginOverrides[0].elementType, 0);
    EXPECT_FALSE (unchanged.useSpecialBoldFont);

    MarkdownRoot styled (".md { color: #ff0000; background-color: #00ff00; font-family: monospace; font-size: 20px; }");
    const auto d = styled.data();
    EXPECT_EQ (d.textColour.getARGB(), 0xffff0000u);
    EXPECT_EQ (d.bgColour.getARGB(), 0xff00ff00u);
    EXPECT_EQ (d.font.getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
    EXPECT_FLOAT_EQ (d.fontSize, 20.0f);
    // The bold font is derived from the sheet's font, with the same typeface name and a bold
    // style, and the flag below says that it is to be used.
    EXPECT_TRUE (d.boldFont.isBold());
    EXPECT_EQ (d.boldFont.getTypefaceName(), d.font.getTypefaceName());
    EXPECT_TRUE (d.useSpecialBoldFont);
    // The text colour of ".md" does not carry over to headlines; those need a rule of their own.
    EXPECT_EQ (d.headlineColour, defaults.headlineColour);

    // Without headline sheets the factors and margins stay.
    EXPECT_EQ (d.headlineSizeFactors, defaults.headlineSizeFactors);
    EXPECT_EQ (d.headlineMarginOverrides[0].elementType, 0);
}

TEST (MarkdownStyleFromSheets, HeadlineSheetsGiveFactorsMarginsAndColour)
{
    using M = MarkdownStyleData::HeadlineMargin;

    struct Case
    {
        const char* name;
        const char* css;
        std::array<float, 4> factors;
        // One entry per headline rule, packed from the front of the array, not placed by level.
        // The element type is 12 plus the level, so rules for h2 and h4 fill entries 0 and 1 with
        // the types 14 and 16.
        std::vector<M> margins;
        juce::uint32 headlineColour;
    };

    const MarkdownStyleData defaults;
    // Taken from the default style, so the cases state what changes against it and not the default
    // values.
    const auto f = defaults.headlineSizeFactors;
    const auto h = defaults.headlineColour.getARGB();

    // In the first case h2 sets only its top margin, giving { 14, 3.0, 10.1 } with the default
    // below. In the last, h1 has 40px against the 20px of ".md", a factor of 2.0, while h3 has no
    // size and keeps its default factor.
    const Case cases[] = {
        { "h2 and h4 only", ".md { font-size: 20px; } h2 { color: #0000ff; margin-top: 3px; } h4 { color: #ff0000; margin-bottom: 7px; }",
          f, { { 14, 3.0f, 10.1f }, { 16, 5.0f, 7.0f } }, 0xff0000ffu },
        { "unset margins take the defaults", ".md { font-size: 20px; } h1 { } h2 { } h3 { } h4 { }",
          f, { { 13, 29.1f, 10.1f }, { 14, 24.4f, 10.1f }, { 15, 19.1f, 10.1f }, { 16, 5.0f, 10.1f } }, h },
        { "a headline font size is a factor of the font size", ".md { font-size: 20px; } h1 { font-size: 40px; } h3 { color: #00ff00; }",
          { 2.0f, f[1], f[2], f[3] }, { { 13, 29.1f, 10.1f }, { 15, 19.1f, 10.1f } }, h },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MarkdownRoot root (c.css);
        const auto d = root.data();

        for (size_t i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ (d.headlineSizeFactors[i], c.factors[i]) << i;

        for (size_t i = 0; i < d.headlineMarginOverrides.size(); ++i)
        {
            // Entries past the expected list must be untouched, so they are compared with a
            // default-constructed margin.
            const auto expected = i < c.margins.size() ? c.margins[i] : M {};
            EXPECT_EQ (d.headlineMarginOverrides[i].elementType, expected.elementType) << i;
            EXPECT_FLOAT_EQ (d.headlineMarginOverrides[i].marginTop, expected.marginTop) << i;
            EXPECT_FLOAT_EQ (d.headlineMarginOverrides[i].marginBottom, expected.marginBottom) << i;
        }

        // The first headline sheet there is gives the colour (h1 has none).
        if (c.headlineColour != h)
            EXPECT_EQ (d.headlineColour.getARGB(), c.headlineColour);
    }
}

// Markdown in a flex column -------------------------------------------------

TEST (MarkdownFlexItem, AMarkdownDisplayIsAsTallAsItsText)
{
    struct Root : public juce::Component, public CSSRootComponent
    {
    };

    // The same text is laid out with its height left to the content and with a height from the
    // sheet, which must win over the measured one.
    for (const auto fixed : { false, true })
    {
        SCOPED_TRACE (fixed ? "height: 50px" : "no height");
        Root root;
        FlexboxComponent column { Selector ("#c") };
        SimpleMarkdownDisplay display;
        // The paragraphs are long enough to wrap, which makes the height depend on the width.
        display.setText ("The first paragraph, long enough to wrap over more than one line at this width.\n\n"
                         "The second paragraph.\n\nThe third paragraph, also long enough to wrap at least once here.");

        root.setBounds (0, 0, 1000, 1000);
        root.addAndMakeVisible (column);
        FlexboxComponent::setCSSClass (display, { ".md" });
        column.addFlexItem (display);

        root.getCollection() = buildSheets (juce::String ("#c { display: flex; flex-direction: column; } ")
                                            + (fixed ? ".md { width: 100%; height: 50px; }" : ".md { width: 100%; }"));
        // Comes after the item was added and the root got its collection, and passes the root's
        // own copy, not a separate one.
        column.setCSS (root.getCollection());

        // Both widths run on the same column, so a height kept from the 300 pixel layout would
        // show up at 400.
        for (const auto width : { 300, 400 })
        {
            column.setBounds (0, 0, width, 800);
            column.resized();

            const auto expected = fixed ? 50.0f : display.renderer.getHeightForWidth ((float) width);
            // Guards against a text that was not laid out at all: a measured height near 0 would
            // otherwise agree with an empty display.
            EXPECT_GT (expected, 20.0f);
            // Component heights are whole pixels while the renderer measures in floats, hence the
            // tolerance of one pixel.
            EXPECT_NEAR ((float) display.getHeight(), expected, 1.0f) << width;
            EXPECT_EQ (display.getWidth(), width);
        }
    }
}

} // namespace
} // namespace vantor::simple_css
