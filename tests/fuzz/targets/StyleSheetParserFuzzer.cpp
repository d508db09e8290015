// libFuzzer target: the input is a style-sheet text (any bytes, UTF-8 or
// not). It is parsed; then every value word read is classified and stored,
// read as a length on a box, as a colour, a gradient, a shadow list, a
// transform and a timing function, and written back where a writer exists.
// Then the style sheets of what was read are built, and a tree of three
// components (a root, a panel, a leaf carrying the first class and id the
// text names and parts of the text as its "style" and "inline-style") asks
// them for its combined sheets, every value of which is resolved.
// Whatever the bytes, this must end without a crash or undefined behaviour;
// an error must be a located error; every number read must be finite.
//
// Run with scripts/fuzz style_sheet_parser_fuzzer <seconds>.

#include "dialogs/css/drawing/CSSRootComponent.h"
#include "dialogs/css/parser/ColourParser.h"
#include "dialogs/css/parser/PropertyValues.h"
#include "dialogs/css/parser/StyleSheetParser.h"
#include "dialogs/css/parser/TransformParser.h"
#include "scripting/engine/parser/ScriptCharacters.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{

using namespace vantor::simple_css;

void check (bool condition)
{
    if (! condition)
        std::abort();
}

void exercise (const juce::String& word)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, 300.0f, 100.0f);

    for (auto horizontal : { true, false })
    {
        ExpressionParser::Context context;
        context.useWidth = horizontal;
        context.fullArea = area;
        check (std::isfinite (parseNumberOrExpression (word, context)));
    }

    const auto type = getValueType (word);
    convertValue (word);
    convertValue (word, ValueType::Time);
    getURLFromProperty (word);

    if (type == ValueType::Gradient)
    {
        const auto inner = word.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);
        const auto gradient = ColourParser::parseGradient (inner, area);
        check (gradient.getNumColours() >= 2);
        ColourParser::gradientToString (gradient, area);
    }

    const auto transforms = TransformParser::parse (word, area, 16.0f);
    TransformParser::getTransform (transforms, area.getCentre());

    if (auto timing = getTimingFunction (word))
        for (int i = 0; i <= 4; ++i)
            check (std::isfinite (timing (i / 4.0)));

    ShadowParser::fromString (word, area);
}

void exerciseShadows (const juce::StringArray& words)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, 300.0f, 100.0f);
    const auto shadows = ShadowParser::parse (words);
    ShadowParser::fromString (ShadowParser::toString (shadows), area);
    ShadowParser::getShadowParameters (shadows, true);
}

struct Root : public juce::Component, public CSSRootComponent
{
};

void resolveEverything (const StyleSheet::Ptr& sheet)
{
    if (sheet == nullptr)
        return;

    sheet->toString();
    sheet->forEachProperty ([&sheet] (PseudoElementType e, const Property& p)
    {
        for (auto state : { 0, (int) PseudoClassHover, (int) (PseudoClassHover | PseudoClassActive) })
        {
            sheet->getPropertyValueString ({ p.name, PseudoState (state, e) });
            sheet->getKeywordIndex ({ p.name, PseudoState (state, e) }, -1);
        }

        return false;
    });
}

void buildAndAsk (StyleSheet::Parser& parser, const juce::String& code)
{
    Root root;
    juce::Component panel, leaf;
    root.addChildComponent (panel);
    panel.addChildComponent (leaf);
    panel.getProperties().set ("class", "panel");

    for (auto& rule : parser.getRules())
        for (auto& group : rule.selectors)
            for (auto& item : group)
            {
                if (item.selector.type == SelectorType::Class && ! leaf.getProperties().contains ("class"))
                    leaf.getProperties().set ("class", juce::Array<juce::var> { item.selector.name, "x" });

                if (item.selector.type == SelectorType::ID && ! leaf.getProperties().contains ("id"))
                    leaf.getProperties().set ("id", item.selector.name);

                if (item.selector.type == SelectorType::Type && ! leaf.getProperties().contains ("custom-type"))
                    leaf.getProperties().set ("custom-type", item.selector.name);
            }

    const auto half = code.length() / 2;
    leaf.getProperties().set ("style", code.substring (0, half));
    leaf.getProperties().set ("inline-style", code.substring (half));

    auto& collection = root.getCollection();
    collection = parser.expandShorthands();
    collection.setPropertyVariable ("accent", "#f00");

    for (juce::Component* c : { (juce::Component*) &root, &panel, &leaf })
    {
        resolveEverything (collection.getForComponent (c));
        resolveEverything (collection.getForComponent (c, Selector (SelectorType::All, "*")));
        resolveEverything (collection.getForComponent (c, Selector ("scrollbar")));
        collection.getDebugText (c);
    }

    collection.clearCache (&leaf);
    resolveEverything (collection.getForComponent (&leaf));
    collection.toString();
}

} // namespace

// The fuzzing thread is the message thread of the components it makes.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juce::MessageManager::getInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;

    const auto code = vantor::ScriptCharacters::fromUtf8Bytes (reinterpret_cast<const char*> (data), size);

    StyleSheet::Parser parser (code);
    const auto error = parser.parse();

    check (error.isEmpty() || error.startsWith ("Line "));

    for (auto& warning : parser.getWarnings())
        check (warning.startsWith ("Line ") && warning.contains ("unsupported "));

    for (auto& rule : parser.getRules())
        for (auto& property : rule.properties)
        {
            for (auto& word : property.values)
                exercise (word);

            exerciseShadows (property.values);
        }

    buildAndAsk (parser, code);
    return 0;
}
