#pragma once

// simple_css::ComplexSelector: one comma-separated selector of a rule, split
// into the part an ancestor must carry (before the first descendant blank)
// and the part the component itself must carry; its specificity score for a
// component and the order in which matching sheets are merged. Also the
// selectors that describe a component (element type, classes, id), the
// identity a component carries in its properties for element(...) selectors,
// and the debug texts of pseudo states.
//
// Threads: message thread (component selectors read live components); the
// selector values themselves are plain data.

#include "dialogs/css/parser/Selector.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <utility>
#include <vector>

namespace vantor::simple_css
{

// A selector list made for lookups: which (type, name) pairs it holds how
// often, and whether it holds "*". Matching many rules against one
// component builds it once.
struct SelectorIndex
{
    explicit SelectorIndex (const std::vector<Selector>& list);

    int count (SelectorType t, const juce::String& name) const
    {
        const auto found = counts.find ({ (int) t, name });
        return found != counts.end() ? found->second : 0;
    }

    bool isEmpty = true;
    bool hasAll = false;
    std::map<std::pair<int, juce::String>, int> counts;
};

class ComplexSelector : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ComplexSelector>;
    using List = juce::ReferenceCountedArray<ComplexSelector>;

    // From the items of one comma-separated selector: the first descendant
    // blank that is not the last item ends the parent part; later blanks
    // are dropped, so everything after the first one is own part.
    explicit ComplexSelector (const std::vector<SelectorItem>& items);

    // An empty parent part and the one selector as own part.
    explicit ComplexSelector (const Selector& s, PseudoState state = {});

    // Both parts of equal length with equal types, names and pseudo-element
    // types item by item; pseudo-class bits are not compared.
    bool operator== (const ComplexSelector& other) const;

    // The own part against the component's selectors and, when there is a
    // parent part, the parent part against the ancestors' selectors.
    bool matches (const std::vector<Selector>& componentSelectors,
                  const std::vector<Selector>& ancestorSelectors) const;
    bool matches (const SelectorIndex& componentSelectors, const SelectorIndex& ancestorSelectors) const;

    // The selector as text: parent items run together, a blank, own items.
    juce::String toString() const;

    // A key that two selectors share exactly when they are equal.
    juce::String getEqualityKey() const;

    // Whether a part of items is found in a selector list.
    static bool matchesPart (const std::vector<SelectorItem>& part, const std::vector<Selector>& list);
    static bool matchesPart (const std::vector<SelectorItem>& part, const SelectorIndex& list);

    struct Score
    {
        Score() = default;
        Score (const ComplexSelector& selector, const std::vector<Selector>& componentSelectors);
        Score (const ComplexSelector& selector, const SelectorIndex& componentSelectors);

        static int compare (const Score& a, const Score& b) noexcept;

        bool operator> (const Score& other) const noexcept { return compare (*this, other) > 0; }
        bool operator< (const Score& other) const noexcept { return compare (*this, other) < 0; }

        bool operator== (const Score& other) const noexcept
        {
            return numIds == other.numIds && numClasses == other.numClasses && numTypes == other.numTypes
                   && hasParentSelectors == other.hasParentSelectors;
        }

        int numIds = 0;
        int numClasses = 0;
        int numTypes = 0;
        bool hasParentSelectors = false;
    };

    // a is less specific than b: by parent part (none first), then ids,
    // classes and types, each fewer first.
    static bool compareSpecificity (const Score& a, const Score& b) noexcept { return Score::compare (a, b) < 0; }

    std::vector<SelectorItem> parentSelectors;
    std::vector<SelectorItem> thisSelectors;
};

// What describes a component when sheets are matched: its element type
// (widget kind, a flexbox's own element type, a text display's, else its
// "custom-type" property, else "div"), its classes, its id (a flexbox
// viewport answers with its content's). Each part comes from
// FlexboxComponent's getTypeSelector, getClassSelectors and getIdSelector.
std::vector<Selector> getComponentSelectors (const juce::Component& c);

// The element-type selector of a component alone.
Selector getTypeSelector (const juce::Component& c);

// The selectors of every ancestor from the parent upwards, stopping before
// the first style-sheet root.
std::vector<Selector> getAncestorSelectors (const juce::Component& c);

// Whether a component is the root of a styled tree (a CSSRootComponent).
bool isCSSRoot (const juce::Component& c);

// The component's own element(...) selector. Its name is a number handed
// out once per component and kept in the component's properties, written
// in lowercase hexadecimal; a new component never gets an old number.
Selector getElementSelector (juce::Component& c);

// The number, or 0 when the component has not been given one yet.
juce::int64 getComponentIdentity (const juce::Component& c);

// How many numbered components were deleted so far (caches that hold
// numbered components look for dead entries only after this changed).
juce::uint64 getNumIdentitiesReleased() noexcept;

// ":hover:focus" for the bits in ascending order; "" for 0.
juce::String getPseudoStateText (int state);

// "none " (with the blank), "before", "after", "all", else "Unknown".
juce::String getPseudoElementName (int elementType);

} // namespace vantor::simple_css
