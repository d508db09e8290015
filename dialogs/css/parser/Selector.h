#pragma once

// simple_css::Selector and the selector items that the style-sheet parser
// reads: a selector type with a name, the pseudo-class bits and the
// pseudo-element written directly after it; the element types of the
// engine's widgets with their element-type selectors.
//
// Two selectors compare with a wildcard: a "*" selector (type All) equals
// every selector; otherwise type and name must be equal. isSameAs is the
// exact comparison.
//
// Threads: plain values; any thread.

#include <juce_core/juce_core.h>

#include <iterator>

namespace vantor::simple_css
{

enum class SelectorType
{
    None = 0,
    Type = 1,           // an element type such as "button"
    Class = 2,          // ".name"
    ID = 3,             // "#name"
    Element = 4,        // one particular component, "element(name)"
    AtRule = 5,         // "@name"
    All = 6,            // "*"
    ParentDivider = 7   // the descendant blank between two compound selectors
};

// Pseudo-class bits, combined by OR into a state word.
enum PseudoClassType
{
    PseudoClassNone = 0,
    PseudoClassFirst = 1,
    PseudoClassLast = 2,
    PseudoClassRoot = 4,
    PseudoClassHover = 8,
    PseudoClassActive = 16,
    PseudoClassFocus = 32,
    PseudoClassDisabled = 64,
    PseudoClassHidden = 128,
    PseudoClassChecked = 256
};

enum class PseudoElementType
{
    None = 0,
    Before = 1,
    After = 2,
    All = 3
};

// The widgets' element types, each standing for an element-type selector.
enum class ElementType
{
    Body = 0, Button, TextInput, Paragraph, Select, Panel, Ruler, Image, Table, TableHeader, TableRow,
    TableCell, Label, Headline1, Headline2, Headline3, Headline4, Progress, Scrollbar
};

struct Selector
{
    // The longest name read from a selector text.
    static constexpr int maxNameLength = 999;

    Selector() = default;

    // Reads a selector text: a leading blank gives the descendant marker
    // (named " "); "#", "." and "@" give an id, class or at-rule named by
    // the rest (at most maxNameLength characters, trimmed); anything else,
    // "*" included, is an element type named by the whole text.
    explicit Selector (const juce::String& text)
    {
        const auto first = text[0];

        if (first == ' ')
        {
            type = SelectorType::ParentDivider;
            name = " ";
            return;
        }

        if (first == '#' || first == '.' || first == '@')
        {
            type = first == '#' ? SelectorType::ID : (first == '.' ? SelectorType::Class : SelectorType::AtRule);
            name = text.substring (1, 1 + maxNameLength).trim();
            return;
        }

        type = SelectorType::Type;
        name = text;
    }

    // The element-type selector of a widget kind; type 1 with an empty name
    // for a number outside the table.
    explicit Selector (ElementType elementType) : type (SelectorType::Type)
    {
        static const char* const names[] = { "body", "button", "input", "p",   "select", "div", "hr",
                                             "img",  "table",  "th",    "tr",  "td",     "label", "h1",
                                             "h2",   "h3",     "h4",    "progress", "scrollbar" };

        const auto index = (int) elementType;

        if (index >= 0 && index < (int) std::size (names))
            name = names[index];
    }

    // Stores both; a class name loses a leading "." and an id a leading "#".
    Selector (SelectorType t, const juce::String& n) : type (t), name (n)
    {
        if (type == SelectorType::Class && name.startsWithChar ('.'))
            name = name.substring (1);
        else if (type == SelectorType::ID && name.startsWithChar ('#'))
            name = name.substring (1);
    }

    // The selector as it is written: ".a", "#b", "element(c)", "@import", ...
    juce::String toString() const
    {
        switch (type)
        {
            case SelectorType::Class:         return "." + name;
            case SelectorType::ID:            return "#" + name;
            case SelectorType::Element:       return "element(" + name + ")";
            case SelectorType::AtRule:        return "@" + name;
            case SelectorType::ParentDivider: return " " + name;
            case SelectorType::None:
            case SelectorType::Type:
            case SelectorType::All:
            default:                          return name;
        }
    }

    // The wildcard comparison: "*" on either side matches.
    bool operator== (const Selector& other) const noexcept
    {
        if (type == SelectorType::All || other.type == SelectorType::All)
            return true;

        return type == other.type && name == other.name;
    }

    bool operator!= (const Selector& other) const noexcept { return ! (*this == other); }

    bool isSameAs (const Selector& other) const noexcept { return type == other.type && name == other.name; }

    SelectorType type = SelectorType::None;
    juce::String name;
};

struct PseudoState
{
    PseudoState() = default;
    explicit PseudoState (int stateBits) : stateFlag (stateBits) {}
    PseudoState (int stateBits, PseudoElementType e) : stateFlag (stateBits), element (e) {}

    // The index of the element's property list: 0 none, 1 before, 2 after
    // (All and unknown values read as none).
    int getElementIndex() const noexcept
    {
        const auto index = (int) element;
        return index >= 0 && index <= 2 ? index : 0;
    }

    bool operator== (const PseudoState& other) const noexcept
    {
        return stateFlag == other.stateFlag && element == other.element;
    }

    int stateFlag = 0;
    PseudoElementType element = PseudoElementType::None;
};

// One simple selector with the pseudo state written directly after it.
struct SelectorItem
{
    Selector selector;
    PseudoState state;
};

} // namespace vantor::simple_css
