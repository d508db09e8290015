/*
 * Fills fixed word tables once, in the constructor, and answers lookups from them afterwards.
 * Lists that belong to a kind sit in an array indexed by KeywordType, while value words and
 * function names sit in maps keyed by property name. A value lookup passes through three tables in
 * turn: the property list, the value map, then the function map. Lookups never write to the
 * tables, which is why they take no lock, and only the instance count changes after construction,
 * so it is atomic.
 */
#include "dialogs/css/parser/KeywordDataBase.h"

namespace vantor::simple_css
{

// Static, so it counts across all instances; atomic because instances may be built and deleted on
// different threads at the same time.
std::atomic<int> KeywordDataBase::liveInstances { 0 };

juce::String getKeywordTypeName (int kind)
{
    // Indexed by the numeric value of KeywordType, so the order must follow the enum: 2 is
    // PseudoClass and gives "pseudo-class".
    static const char* const names[] = { "type", "property", "pseudo-class", "at-rule",
                                         "keywords", "expression", "numKeywords", "undefined" };

    // Both bounds are tested before the array is read, since the caller passes a plain int that
    // need not be an enum value.
    if (kind < 0 || kind >= (int) std::size (names))
        return {};

    return names[kind];
}

KeywordDataBase::KeywordDataBase()
{
    ++liveInstances;

    // Keeps the words in the order written, so a word's index in the finished list is its place
    // between the braces.
    auto list = [] (std::initializer_list<const char*> words)
    {
        juce::StringArray result;

        for (auto* w : words)
            result.add (w);

        return result;
    };

    // The same word can have a different index in each list: "center" is 2 in "justify-content"
    // but 3 in "align-items". Inserting a word in the middle shifts the index of every word after
    // it.
    valueKeywords["position"] = list ({ "initial", "relative", "absolute", "fixed" });
    valueKeywords["flex-direction"] = list ({ "row", "row-reverse", "column", "column-reverse" });
    valueKeywords["flex-wrap"] = list ({ "nowrap", "wrap", "wrap-reverse" });
    valueKeywords["justify-content"] = list ({ "flex-start", "flex-end", "center", "space-between", "space-around" });
    valueKeywords["align-items"] = list ({ "stretch", "flex-start", "flex-end", "center" });
    valueKeywords["align-content"] = list ({ "stretch", "flex-start", "flex-end", "center" });
    valueKeywords["align-self"] = list ({ "auto", "flex-start", "flex-end", "center", "stretch" });
    valueKeywords["font-weight"] = list ({ "default", "normal", "unset", "400", "bold", "bolder",
                                           "500", "600", "700", "800", "900" });
    valueKeywords["font-style"] = list ({ "normal", "italic" });
    valueKeywords["cursor"] = list ({ "default", "pointer", "wait", "crosshair", "text", "copy", "grabbing" });
    valueKeywords["box-sizing"] = list ({ "initial", "content-box", "border-box" });
    valueKeywords["transition"] = list ({ "linear", "ease", "ease-in", "ease-in-out" });
    valueKeywords["text-transform"] = list ({ "none", "capitalize", "uppercase", "lowercase" });
    valueKeywords["object-fit"] = list ({ "fill", "contain", "cover", "none", "scale-down" });
    valueKeywords["background-size"] = list ({ "fill", "contain", "cover", "none", "scale-down" });

    // Bare function names without "(", kept apart from the value words because getValueKeywords
    // falls back to them only when a property has no value list.
    expressionNames["transform"] = list ({ "none", "matrix", "translate", "translateX", "translateY", "translateZ",
                                           "scale", "scaleX", "scaleY", "scaleZ", "rotate", "rotateX", "rotateY",
                                           "rotateZ", "skew", "skewX", "skewY" });
    expressionNames["color"] = list ({ "rgba", "rgb", "hsl", "linear-gradient", "color-mix" });

    keywordLists[(int) KeywordType::Type] = list ({ "button", "body", "div", "select", "img", "input", "hr", "label",
                                                    "table", "th", "tr", "td", "p", "progress", "scrollbar",
                                                    "h1", "h2", "h3", "h4" });

    // Besides naming the Property kind, this list decides which names getValueKeywords answers
    // for, so a new property with value words needs an entry here as well as in the map.
    keywordLists[(int) KeywordType::Property] = list ({
        "::selection", "align-items", "align-content", "align-self", "background", "background-color",
        "background-size", "background-position", "background-image", "border", "border-width", "border-style",
        "border-color", "border-radius", "border-top-left-radius", "border-top-right-radius",
        "border-bottom-left-radius", "border-bottom-right-radius", "bottom", "box-shadow", "box-sizing", "color",
        "content", "caret-color", "cursor", "display", "flex-wrap", "flex-direction", "flex-grow", "flex-shrink",
        "flex-basis", "font-family", "font-size", "font-weight", "font-stretch", "gap", "height",
        "justify-content", "left", "letter-spacing", "margin", "margin-top", "margin-left", "margin-right",
        "margin-bottom", "min-width", "max-width", "min-height", "max-height", "opacity", "object-fit", "order",
        "overflow", "padding", "padding-top", "padding-left", "padding-right", "padding-bottom", "position",
        "right", "text-align", "text-transform", "text-shadow", "transition", "transform", "top",
        "vertical-align", "width" });

    keywordLists[(int) KeywordType::PseudoClass] = list ({ "hover", "active", "focus", "disabled", "hidden", "before",
                                                           "after", "root", "checked", "first-child", "last-child" });
    keywordLists[(int) KeywordType::AtRule] = list ({ "@font-face", "@import" });
    keywordLists[(int) KeywordType::Expression] = list ({ "calc", "clamp", "min", "max" });

    inheritedNames = list ({ "color", "cursor", "font-family", "font-size", "font-style", "font-variant",
                             "font-weight", "font", "letter-spacing", "opacity", "text-align", "text-transform" });
}

KeywordDataBase::~KeywordDataBase()
{
    --liveInstances;
}

const juce::StringArray& KeywordDataBase::getKeywords (KeywordType kind) const
{
    // The result is a reference, so the empty answer has to outlive the call; a function-local
    // static is also initialised safely when threads race for it.
    static const juce::StringArray empty;
    const auto index = (int) kind;

    if (index < 0 || index >= (int) KeywordType::NumKeywords)
        return empty;

    return keywordLists[index];
}

KeywordType KeywordDataBase::getKeywordType (const juce::String& word) const
{
    // Ascending order settles ties: a word held by two lists is reported as the lower kind.
    for (int i = 0; i < (int) KeywordType::NumKeywords; ++i)
        if (keywordLists[i].contains (word))
            return (KeywordType) i;

    return KeywordType::Undefined;
}

// The reference points into this instance's map when the name is found, so it must not be kept
// longer than the instance.
const juce::StringArray& KeywordDataBase::getExpressionNames (const juce::String& propertyName) const
{
    static const juce::StringArray empty;

    if (auto it = expressionNames.find (propertyName); it != expressionNames.end())
        return it->second;

    return empty;
}

juce::StringArray KeywordDataBase::getValueKeywords (const juce::String& propertyName) const
{
    if (! keywordLists[(int) KeywordType::Property].contains (propertyName))
        return {};

    if (auto it = valueKeywords.find (propertyName); it != valueKeywords.end())
        return it->second;

    // Copies the list, unlike the direct call, so this result stays valid on its own.
    return getExpressionNames (propertyName);
}

} // namespace vantor::simple_css
