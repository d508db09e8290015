#pragma once

// simple_css::Selector and the selector items that the style-sheet parser
// reads: a selector type with a name, the pseudo-class bits and the
// pseudo-element written directly after it.
//
// Threads: plain values; any thread.

#include <juce_core/juce_core.h>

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

struct Selector
{
    Selector() = default;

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

    bool operator== (const Selector& other) const noexcept { return type == other.type && name == other.name; }
    bool operator!= (const Selector& other) const noexcept { return ! (*this == other); }

    SelectorType type = SelectorType::None;
    juce::String name;
};

struct PseudoState
{
    PseudoState() = default;
    explicit PseudoState (int stateBits) : stateFlag (stateBits) {}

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
