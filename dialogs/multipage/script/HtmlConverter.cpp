#include "dialogs/multipage/script/HtmlConverter.h"

#include "core/compression/ValueTreeReader.h"
#include "dialogs/css/parser/StyleSheetParser.h"
#include "dialogs/multipage/PropertyIds.h"
#include "dialogs/multipage/State.h"

namespace vantor::multipage
{

HtmlConverter::HtmlConverter()
{
    for (auto [tag, type] : { std::pair { "body", "List" }, { "button", "Button" }, { "img", "Image" },
                              { "div", "List" }, { "select", "Choice" }, { "input", "TextInput" },
                              { "textarea", "TextInput" }, { "p", "MarkdownText" }, { "span", "SimpleText" },
                              { "li", "TagList" }, { "table", "Table" } })
        tagTypes.emplace_back (tag, type);

    for (auto [attribute, property] : { std::pair { "id", "ID" }, { "class", "Class" }, { "style", "Style" },
                                        { "onclick", "Code" }, { "onchange", "Code" }, { "src", "Source" },
                                        { "required", "Required" }, { "items", "Items" }, { "disabled", "Enabled" },
                                        { "placeholder", "EmptyText" }, { "autofocus", "Autofocus" } })
        attributeIds.emplace_back (attribute, property);
}

juce::Identifier HtmlConverter::lookup (const Table& table, const juce::Identifier& id)
{
    for (const auto& row : table)
        if (row.first == id)
            return row.second;

    return {};
}

std::unique_ptr<juce::XmlElement> HtmlConverter::parseMarkup (const juce::String& text, juce::String* errorMessage)
{
    if (! ValueTreeReader::isSafeToParseXml (text))
    {
        if (errorMessage != nullptr)
            *errorMessage = "The markup is no well-formed XML within the nesting limit";

        return nullptr;
    }

    juce::XmlDocument doc (text);
    auto xml = doc.getDocumentElement();

    if (xml == nullptr && errorMessage != nullptr)
        *errorMessage = doc.getLastParseError();

    return xml;
}

juce::var HtmlConverter::convert (const juce::XmlElement& element, Loader* loader, HeadContent& head) const
{
    if (element.hasTagName ("html"))
    {
        if (auto* h = element.getChildByName ("head"))
        {
            head.css = {};
            head.script = {};
            parseHead (*h, loader, head);
        }

        if (auto* body = element.getChildByName ("body"))
            return convert (*body, loader, head);
    }

    const auto type = lookup (tagTypes, element.getTagName());

    if (type.isNull())
        return {};

    auto* o = new juce::DynamicObject();
    juce::var result (o);

    o->setProperty (mpid::Type, type.toString());
    o->setProperty (mpid::NoLabel, true);

    if (type.toString() == "List")
        o->setProperty (mpid::Children, juce::Array<juce::var>());

    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const auto property = lookup (attributeIds, element.getAttributeName (i));

        if (property.isNull())
            continue;

        const auto value = element.getAttributeValue (i);

        if (property == mpid::Enabled)
            o->setProperty (property, ! (bool) juce::var (value));
        else
            o->setProperty (property, value);
    }

    if (type.toString() == "Table")
    {
        parseTable (element, *o);
        return result;
    }

    // Joined once: a text appended to measures itself at each append.
    juce::StringArray options;
    juce::Array<juce::var> children;

    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (child->isTextElement())
        {
            o->setProperty (mpid::Text, child->getText());
        }
        else if (child->hasTagName ("option"))
        {
            options.add (child->getAllSubText());
        }
        else
        {
            auto c = convert (*child, loader, head);

            if (c.isObject())
                children.add (c);
        }
    }

    if (! options.isEmpty())
        o->setProperty (mpid::Items, options.joinIntoString ("\n"));

    if (! children.isEmpty())
        o->setProperty (mpid::Children, children);

    if (element.hasTagName ("textarea"))
        o->setProperty (mpid::Multiline, true);

    return result;
}

void HtmlConverter::parseTable (const juce::XmlElement& table, juce::DynamicObject& object)
{
    juce::StringArray columns, items;
    int index = 0;

    for (auto* row = table.getFirstChildElement(); row != nullptr; row = row->getNextElement(), ++index)
    {
        if (! row->hasTagName ("tr"))
            continue;

        juce::StringArray cells;

        for (auto* cell = row->getFirstChildElement(); cell != nullptr; cell = cell->getNextElement())
        {
            if (cell->isTextElement())
                continue;

            if (index == 0)
                columns.add ("name:" + cell->getAllSubText());
            else
                cells.add (cell->getAllSubText());
        }

        if (index > 0)
            items.add (cells.joinIntoString (" | "));
    }

    object.setProperty (mpid::Items, items.joinIntoString ("\n"));
    object.setProperty (mpid::Columns, columns.joinIntoString ("\n"));
}

void HtmlConverter::parseHead (const juce::XmlElement& head, Loader* loader, HeadContent& content) const
{
    for (auto* child : head.getChildIterator())
    {
        if (child->hasTagName ("style"))
        {
            content.css << child->getAllSubText();
        }
        else if (child->hasTagName ("script"))
        {
            content.script << child->getAllSubText();
        }
        else if (child->hasTagName ("link"))
        {
            // Without a loader (the script document converts without one)
            // a link has nothing to name.
            if (loader == nullptr)
                continue;

            const auto text = loader->importStyleSheet (child->getStringAttribute ("href"));

            if (child->getStringAttribute ("rel") == "stylesheet")
                content.css << text;
            else
                content.script << text;
        }
    }
}

juce::Result HtmlConverter::HeadContent::apply (Loader* loader, State& state)
{
    simple_css::StyleSheet::Parser parser (css);
    const auto error = parser.parse();

    if (error.isNotEmpty())
        return juce::Result::fail (error);

    static_cast<simple_css::StyleSheet::Collection&> (*this) = parser.expandShorthands();

    auto atRules = performAtRules (loader);

    if (atRules.failed())
        return atRules;

    if (script.trim().isEmpty())
        return juce::Result::ok();

    return State::runScript ([this, &state] { return state.createJavascriptEngine().execute (script); });
}

} // namespace vantor::multipage
