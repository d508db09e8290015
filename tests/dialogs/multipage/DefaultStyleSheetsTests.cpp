// The six built-in style sheets, their selection by name and the export of
// a dialog's description.

#include "dialogs/multipage/DefaultStyleSheets.h"
#include "tests/dialogs/css/StyleSheetSupport.h"
#include "tests/dialogs/multipage/DialogTestSupport.h"

namespace vantor::multipage::test
{
namespace
{

using T = DefaultStyleSheets::Template;

// The index i ties three things together: the enum value, the line in getNames() and the result of
// indexOf(). Moving an entry in one without the others fails here.
TEST (MultipageDefaultStyleSheets, AllSixParseWithTheEnginesParser)
{
    const auto names = juce::StringArray::fromLines (DefaultStyleSheets::getNames());
    ASSERT_EQ (names.size(), 6);

    // The loop runs up to and including numTemplates, so seven texts are parsed for six names. The
    // last, i = 6, has no name, which is why the lookup below is guarded.
    for (int i = 0; i <= (int) T::numTemplates; ++i)
    {
        SCOPED_TRACE (i);
        simple_css::StyleSheet::Parser parser (DefaultStyleSheets::getText ((T) i));
        // parse() answers with an empty string on success, so a failure prints the parser's own
        // message.
        EXPECT_EQ (parser.parse(), juce::String());
        EXPECT_FALSE (parser.expandShorthands().isEmpty());

        if (i < names.size())
        {
            EXPECT_EQ (DefaultStyleSheets::indexOf (names[i]), i);
        }
    }

    // Values past the last give the base and the common blocks.
    EXPECT_TRUE (DefaultStyleSheets::getText (T::numTemplates).startsWith (DefaultStyleSheets::getText (T::None)));
    // ".help-popup" serves as the marker of the common blocks: it must be there for a value past
    // the last and absent from None.
    EXPECT_TRUE (DefaultStyleSheets::getText (T::numTemplates).contains (".help-popup"));
    EXPECT_FALSE (DefaultStyleSheets::getText (T::None).contains (".help-popup")) << "None is the base block only";

    // Every preset starts with the base block; Bright is Dark and more.
    for (auto t : { T::PropertyEditor, T::RawHTML, T::Dark, T::Bright, T::ModalPopup })
        EXPECT_TRUE (DefaultStyleSheets::getText (t).startsWith (DefaultStyleSheets::getText (T::None)));

    // The order matters, not just the content: with both rules in one text the later one wins, so
    // Dark's body background #333 gives way to Bright's #cccccf.
    EXPECT_TRUE (DefaultStyleSheets::getText (T::Bright).startsWith (DefaultStyleSheets::getText (T::Dark)));
}

// Each case goes the whole way from the description through the state and the dialog to its
// collection, so this checks what components resolve to and not just the text of the sheets.
TEST (MultipageDefaultStyleSheets, WhatEachSheetGivesTheDialog)
{
    struct Case
    {
        const char* sheet;
        const char* extra;
        // An empty string covers two outcomes: no style found for the header, or a style that
        // gives no "display".
        const char* headerDisplay;
        const char* bodyBackground;
    };

    const Case cases[] = {
        { "None", "", "", "" },
        { "Property Editor", "", "none", "" },
        { "RawHTML", "", "none", "white" },
        { "Dark", "", "flex", "#333" },
        { "Bright", "", "flex", "#cccccf" },
        { "ModalPopup", "", "flex", "#333" },
        // "Style" comes after the preset: it wins at equal specificity.
        { "Dark", "body { background-color: #010203; }", "flex", "#010203" },
    };

    // Puts a colour through the engine by writing it into a one-rule sheet and reading it back.
    // Both sides of the comparison then have the engine's written form, whatever notation the
    // sheet used.
    const auto norm = [] (const juce::String& colour) -> juce::String
    {
        // An empty text would make a declaration without a value. One that starts with "<" also
        // counts as no colour, so it matches a case that expects none.
        if (colour.isEmpty() || colour.startsWith ("<"))
            return {};

        return simple_css::test::firstSheet ("div { color: " + colour + "; }")->getPropertyValue ({ "color", simple_css::PseudoState (0) }).toString();
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sheet) + " " + c.extra);
        // The empty LayoutData object has to be in the JSON: the two lines below dereference it. A
        // var shares its DynamicObject, so properties set through the returned var land in the
        // description itself.
        auto description = json (R"({"LayoutData": {}})");
        description["LayoutData"].getDynamicObject()->setProperty ("StyleSheet", c.sheet);
        description["LayoutData"].getDynamicObject()->setProperty ("Style", c.extra);

        // The dialog takes the state by reference, so the state is declared first and destroyed
        // last.
        auto state = makeState (description);
        Dialog d (description, *state);
        d.loadStyleFromLayoutData();
        auto& collection = d.getCollection();
        ASSERT_FALSE (collection.isEmpty());

        // A sheet without a header rule may give null here, which is a valid outcome and is mapped
        // to the empty string.
        const auto header = collection.getForComponent (&d.getHeader());
        EXPECT_EQ (header != nullptr ? header->getPropertyValue ({ "display", simple_css::PseudoState (0) }).toString() : juce::String(), c.headerDisplay);

        // The dialog is looked up as the body element, by an explicit selector.
        const auto body = collection.getForComponent (&d, simple_css::Selector (simple_css::ElementType::Body));
        ASSERT_NE (body, nullptr) << "every preset has a body rule";
        const auto background = body->getPropertyValue ({ "background-color", simple_css::PseudoState (0) }).toString();
        EXPECT_EQ (norm (background), norm (c.bodyBackground)) << background;
    }
}

TEST (MultipageDefaultStyleSheets, NamesAreExactAndAnUnknownSheetPaintsRed)
{
    auto state = makeState();

    // The second argument holds a valid body rule, yet the result must be empty: the extra style
    // does not stand in for a sheet whose name is not found.
    for (const char* name : { "dark", "DARK", "Dark ", "", "Custom", "${missing}" })
        EXPECT_TRUE (state->getStyleSheet (name, "body { color: red; }").isEmpty()) << name;

    // The counterpart: an exact name is enough without extra style, so the empty results above
    // come from the names.
    EXPECT_FALSE (state->getStyleSheet ("Dark", {}).isEmpty());

    // Calls paint() directly, which draws the dialog's own background without its child
    // components. The image starts transparent, so the centre pixel gets its colour from that call
    // alone.
    const auto paint = [] (const char* descriptionJson)
    {
        auto description = json (descriptionJson);
        auto s = makeState (description);
        Dialog d (description, *s);
        d.loadStyleFromLayoutData();
        d.setSize (100, 80);
        juce::Image image (juce::Image::ARGB, 100, 80, true);
        juce::Graphics g (image);
        d.paint (g);
        return image.getPixelAt (50, 40);
    };

    EXPECT_EQ (paint (R"({"LayoutData": {"StyleSheet": "dark"}})"), juce::Colour (0xFFFF0000));
    // #333 is short for #333333, which is 0xFF333333 with full alpha.
    EXPECT_EQ (paint (R"({"LayoutData": {"StyleSheet": "Dark"}})"), juce::Colour (0xFF333333));
}

//==============================================================================
TEST (MultipageDialogExport, KeysInOrderFontsAsAssetsAndNoOnValue)
{
    const juce::File lato ("/usr/share/fonts/truetype/lato/Lato-Regular.ttf");
    ASSERT_TRUE (lato.existsAsFile()) << "fonts-lato is installed by scripts/setup";

    // "onValue" sits at three depths, as a number and as a string, so removing it from the top
    // level alone would not pass.
    auto description = json (R"({
        "LayoutData": {"DialogHeight": 300, "StyleSheet": "Bright"},
        "GlobalState": {"name": "x"},
        "Children": [{"Type": "List", "onValue": 1, "Children": [{"Type": "Column", "onValue": "f", "Children": [{"ID": "deep", "onValue": 2}]}]}]
    })");
    auto* asset = new juce::DynamicObject();
    asset->setProperty ("ID", "lato");
    asset->setProperty ("Filename", lato.getFullPathName());
    description.getDynamicObject()->setProperty ("Assets", juce::Array<juce::var> { juce::var (asset) });

    juce::TemporaryFile root;
    ASSERT_TRUE (root.getFile().createDirectory());
    auto state = makeState (description, root.getFile());
    ASSERT_EQ (state->getAssets().size(), 1);
    // Makes sure that the asset yields a named font before the export is asked to recognise it.
    const auto typefaceName = state->getAssets()[0]->toFont().getTypefaceName();
    ASSERT_TRUE (typefaceName.isNotEmpty());

    Dialog d (description, *state);
    // This is a copy, so the changed font reaches the dialog only through setStyleData().
    auto style = d.getStyleData();
    style.font = state->getAssets()[0]->toFont();
    d.setStyleData (style);

    juce::var exported;
    d.exportAsJSON (exported);

    juce::StringArray keys;

    for (auto& p : exported.getDynamicObject()->getProperties())
        keys.add (p.name.toString());

    // The description has neither StyleData nor Properties, but the export writes both. Properties
    // keep their insertion order, so the joined string pins the order as well.
    EXPECT_EQ (keys.joinIntoString (","), "StyleData,Properties,LayoutData,GlobalState,Children,Assets");

    juce::StringArray layoutKeys;

    for (auto& p : exported["LayoutData"].getDynamicObject()->getProperties())
        layoutKeys.add (p.name.toString());

    // Seven keys come out although the description sets two of them.
    EXPECT_EQ (layoutKeys.joinIntoString (","), "StyleSheet,Style,UseViewport,ConfirmClose,CloseMessage,DialogWidth,DialogHeight");
    EXPECT_EQ ((int) exported["LayoutData"]["DialogHeight"], 300);
    EXPECT_EQ (exported["LayoutData"]["StyleSheet"].toString(), "Bright");
    EXPECT_EQ (exported["StyleData"]["Font"].toString(), "${lato}") << "the font of a font asset is written as its reference";
    EXPECT_EQ (exported["GlobalState"]["name"].toString(), "x");
    EXPECT_EQ (exported["Assets"].size(), 1);

    // Searching the text finds the key at any depth. The check of "deep" below shows that the
    // children themselves survived the removal.
    const auto text = juce::JSON::toString (exported, true);
    EXPECT_FALSE (text.contains ("onValue")) << text;
    EXPECT_EQ (exported["Children"][0]["Children"][0]["Children"][0]["ID"].toString(), "deep");
}

TEST (MultipageDialogExport, TheDialogsOwnTreeKeepsItsOnValue)
{
    // The export is a copy: the dialog's pages and the state's values keep
    // their callbacks, an object the tree holds twice is one copy, and one
    // that holds itself ends the walk.
    auto description = json (R"({
        "GlobalState": {"picked": {"onValue": 3, "x": 1}},
        "Children": [{"Type": "List", "onValue": 1, "Children": [{"ID": "deep", "onValue": 2}]}]
    })");
    auto state = makeState (description);
    Dialog d (description, *state);

    // This is the dialog's live page object. The shared and cyclic parts are added to it in code
    // because JSON text cannot express either.
    auto* page = d.getPageListData()[0].getDynamicObject();
    ASSERT_NE (page, nullptr);
    juce::var shared (new juce::DynamicObject());
    shared.getDynamicObject()->setProperty ("onValue", 4);
    shared.getDynamicObject()->setProperty ("self", shared);
    page->setProperty ("first", shared);
    page->setProperty ("second", shared);

    juce::var exported;
    d.exportAsJSON (exported);

    EXPECT_TRUE (page->hasProperty ("onValue"));
    EXPECT_TRUE (d.getPageListData()[0]["Children"][0].getDynamicObject()->hasProperty ("onValue"));
    EXPECT_TRUE (shared.getDynamicObject()->hasProperty ("onValue"));
    // The values of the state are stripped in the export too, so they need the same check as the
    // pages.
    EXPECT_EQ ((int) state->getGlobalState()["picked"]["onValue"], 3);

    const auto first = exported["Children"][0]["first"];
    EXPECT_FALSE (first.getDynamicObject()->hasProperty ("onValue"));
    EXPECT_FALSE (exported["GlobalState"]["picked"].getDynamicObject()->hasProperty ("onValue"));
    EXPECT_EQ ((int) exported["GlobalState"]["picked"]["x"], 1);
    // One object under two keys must stay one object in the copy, and its "self" must lead to the
    // copy and not back to the original.
    EXPECT_EQ (first.getDynamicObject(), exported["Children"][0]["second"].getDynamicObject());
    EXPECT_EQ (first["self"].getDynamicObject(), first.getDynamicObject());
    EXPECT_NE (first.getDynamicObject(), shared.getDynamicObject());

    // The cycles go, or neither the tree nor its copy is ever freed.
    shared.getDynamicObject()->removeProperty ("self");
    first.getDynamicObject()->removeProperty ("self");
}

} // namespace
} // namespace vantor::multipage::test
