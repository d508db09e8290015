#pragma once

// HtmlConverter: turns a small subset of HTML, already parsed by JUCE's XML
// parser, into dialog element descriptions (objects with "Type", "Children"
// and the element properties). Two fixed tables map HTML tags to element
// types and HTML attributes to description properties; tags and attributes
// outside them are dropped without a message (an unknown tag drops its
// whole subtree).
//
// - convert: an "html" element reads its "head" into the head content and
//   converts its "body"; any other element is converted by the tables. A
//   "select" collects its "option" texts as "Items", a "table" its first
//   "tr" as "Columns" and its later ones as "Items", a "textarea" is a
//   multi-line "TextInput", "disabled" is stored inverted as "Enabled".
// - HeadContent: the style sheets and the script of a head. "style" and
//   "script" texts are appended as they are; a "link" asks the loader for
//   the text of its "href" (a style sheet for rel="stylesheet", script
//   otherwise) and is ignored without a loader. apply parses the CSS (its
//   failure is the parser's message and no script runs), resolves the
//   at-rules through the loader and runs the script in the state's engine
//   (whose failure it answers).
//
// Callers parse the markup after ValueTreeReader::isSafeToParseXml, so a
// text nested deeper than the checked reader allows never reaches the
// XML parser or the converter's recursion.
//
// Threads: convert on any thread (it touches only its arguments); apply on
// the message thread (it runs the dialog script).

#include "dialogs/css/sheets/StyleSheetCollection.h"

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace vantor::multipage
{

class State;

class HtmlConverter
{
public:
    using Loader = simple_css::StyleSheet::Collection::DataProvider;
    using Table = std::vector<std::pair<juce::Identifier, juce::Identifier>>;

    struct HeadContent : public simple_css::StyleSheet::Collection
    {
        juce::Result apply (Loader* loader, State& state);

        juce::String css;
        juce::String script;
    };

    HtmlConverter();

    // The element description, or void when the element is not convertible.
    juce::var convert (const juce::XmlElement& element, Loader* loader, HeadContent& head) const;

    // The second column's entry of the first row whose first (HTML) column
    // holds the id (null when none).
    static juce::Identifier lookup (const Table& table, const juce::Identifier& id);

    // The parsed element of a markup text, or null when the text fails the
    // checked reader's XML test or does not parse (the parser's error then
    // goes into errorMessage when given).
    static std::unique_ptr<juce::XmlElement> parseMarkup (const juce::String& text, juce::String* errorMessage = nullptr);

    const Table& getTagTypes() const noexcept { return tagTypes; }
    const Table& getAttributeIds() const noexcept { return attributeIds; }

private:
    void parseHead (const juce::XmlElement& head, Loader* loader, HeadContent& content) const;
    static void parseTable (const juce::XmlElement& table, juce::DynamicObject& object);

    Table tagTypes;
    Table attributeIds;
};

} // namespace vantor::multipage
