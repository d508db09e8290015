#include "dialogs/css/parser/ComplexSelector.h"

#include "dialogs/css/drawing/CSSRootComponent.h"
#include "dialogs/css/components/FlexboxComponent.h"

#include <atomic>
#include <set>
#include <utility>

namespace vantor::simple_css
{

namespace
{

const juce::Identifier identityProperty ("css-identity");

std::atomic<juce::int64> nextIdentity { 1 };
std::atomic<juce::uint64> identitiesReleased { 0 };

// Kept in the component's properties: it goes with the component, and its
// going tells the caches to look for dead entries.
struct IdentityToken : public juce::ReferenceCountedObject
{
    IdentityToken() : identity (nextIdentity.fetch_add (1)) {}
    ~IdentityToken() override { identitiesReleased.fetch_add (1); }

    const juce::int64 identity;
};

juce::String itemKey (const SelectorItem& item)
{
    return juce::String ((int) item.selector.type) + ":" + juce::String ((int) item.state.element) + ":"
           + juce::String (item.selector.name.length()) + ":" + item.selector.name;
}

bool samePart (const std::vector<SelectorItem>& a, const std::vector<SelectorItem>& b)
{
    if (a.size() != b.size())
        return false;

    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].selector.type != b[i].selector.type || a[i].selector.name != b[i].selector.name
            || a[i].state.element != b[i].state.element)
            return false;

    return true;
}

} // namespace

ComplexSelector::ComplexSelector (const std::vector<SelectorItem>& items)
{
    std::vector<SelectorItem> working;
    bool split = false;

    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto& item = items[i];

        if (item.selector.type != SelectorType::ParentDivider)
        {
            working.push_back (item);
            continue;
        }

        if (! split && i + 1 < items.size())
        {
            parentSelectors = std::move (working);
            working = {};
            split = true;
        }
    }

    thisSelectors = std::move (working);
}

ComplexSelector::ComplexSelector (const Selector& s, PseudoState state)
{
    thisSelectors.push_back ({ s, state });
}

bool ComplexSelector::operator== (const ComplexSelector& other) const
{
    return samePart (parentSelectors, other.parentSelectors) && samePart (thisSelectors, other.thisSelectors);
}

juce::String ComplexSelector::getEqualityKey() const
{
    // Joined once: appending to one String copies it every time.
    juce::StringArray keys;

    for (auto& item : parentSelectors)
        keys.add (itemKey (item));

    keys.add ("|");

    for (auto& item : thisSelectors)
        keys.add (itemKey (item));

    return keys.joinIntoString (";");
}

SelectorIndex::SelectorIndex (const std::vector<Selector>& list) : isEmpty (list.empty())
{
    for (auto& s : list)
    {
        hasAll = hasAll || s.type == SelectorType::All;
        ++counts[{ (int) s.type, s.name }];
    }
}

bool ComplexSelector::matchesPart (const std::vector<SelectorItem>& part, const SelectorIndex& list)
{
    // An empty part matches anything; one item matches "*" or a list that
    // holds it (or "*"); a longer part never matches an empty list.
    if (part.empty())
        return true;

    if (part.size() == 1 && part.front().selector.type == SelectorType::All)
        return true;

    if (part.size() > 1 && list.isEmpty)
        return false;

    if (list.hasAll)
        return true;

    for (auto& item : part)
        if (item.selector.type != SelectorType::All && list.count (item.selector.type, item.selector.name) == 0)
            return false;

    return true;
}

bool ComplexSelector::matchesPart (const std::vector<SelectorItem>& part, const std::vector<Selector>& list)
{
    return matchesPart (part, SelectorIndex (list));
}

bool ComplexSelector::matches (const SelectorIndex& componentSelectors, const SelectorIndex& ancestorSelectors) const
{
    if (! matchesPart (thisSelectors, componentSelectors))
        return false;

    return parentSelectors.empty() || matchesPart (parentSelectors, ancestorSelectors);
}

bool ComplexSelector::matches (const std::vector<Selector>& componentSelectors,
                               const std::vector<Selector>& ancestorSelectors) const
{
    return matches (SelectorIndex (componentSelectors), SelectorIndex (ancestorSelectors));
}

juce::String ComplexSelector::toString() const
{
    juce::StringArray texts;

    for (auto& item : parentSelectors)
        texts.add (item.selector.toString());

    if (! parentSelectors.empty())
        texts.add (" ");

    for (auto& item : thisSelectors)
        texts.add (item.selector.toString());

    return texts.joinIntoString ({});
}

ComplexSelector::Score::Score (const ComplexSelector& selector, const std::vector<Selector>& componentSelectors)
    : Score (selector, SelectorIndex (componentSelectors))
{
}

ComplexSelector::Score::Score (const ComplexSelector& selector, const SelectorIndex& componentSelectors)
    : hasParentSelectors (! selector.parentSelectors.empty())
{
    // Each id and type selector of the component counts when it names the
    // first own item of its kind; each class selector when an own item
    // names it.
    auto firstOfType = [&selector] (SelectorType t) -> const Selector*
    {
        for (auto& item : selector.thisSelectors)
            if (item.selector.type == t)
                return &item.selector;

        return nullptr;
    };

    if (auto* id = firstOfType (SelectorType::ID))
        numIds = componentSelectors.count (SelectorType::ID, id->name);

    if (auto* type = firstOfType (SelectorType::Type))
        numTypes = componentSelectors.count (SelectorType::Type, type->name);

    std::set<juce::String> classes;

    for (auto& item : selector.thisSelectors)
        if (item.selector.type == SelectorType::Class && classes.insert (item.selector.name).second)
            numClasses += componentSelectors.count (SelectorType::Class, item.selector.name);
}

int ComplexSelector::Score::compare (const Score& a, const Score& b) noexcept
{
    auto cmp = [] (int x, int y) { return x < y ? -1 : (x > y ? 1 : 0); };

    if (auto r = cmp (a.hasParentSelectors ? 1 : 0, b.hasParentSelectors ? 1 : 0))
        return r;

    if (auto r = cmp (a.numIds, b.numIds))
        return r;

    if (auto r = cmp (a.numClasses, b.numClasses))
        return r;

    return cmp (a.numTypes, b.numTypes);
}

Selector getTypeSelector (const juce::Component& c)
{
    return FlexboxComponent::getTypeSelector (c);
}

std::vector<Selector> getComponentSelectors (const juce::Component& c)
{
    std::vector<Selector> result;

    if (auto type = getTypeSelector (c); type.type != SelectorType::None)
        result.push_back (std::move (type));

    for (auto& s : FlexboxComponent::getClassSelectors (c))
        result.push_back (std::move (s));

    if (auto id = FlexboxComponent::getIdSelector (c); id.type != SelectorType::None)
        result.push_back (std::move (id));

    return result;
}

bool isCSSRoot (const juce::Component& c)
{
    return dynamic_cast<const CSSRootComponent*> (&c) != nullptr;
}

std::vector<Selector> getAncestorSelectors (const juce::Component& c)
{
    std::vector<Selector> result;

    for (auto* p = c.getParentComponent(); p != nullptr && ! isCSSRoot (*p); p = p->getParentComponent())
        for (auto& s : getComponentSelectors (*p))
            result.push_back (std::move (s));

    return result;
}

juce::int64 getComponentIdentity (const juce::Component& c)
{
    if (auto* token = dynamic_cast<IdentityToken*> (c.getProperties()[identityProperty].getObject()))
        return token->identity;

    return 0;
}

Selector getElementSelector (juce::Component& c)
{
    auto identity = getComponentIdentity (c);

    if (identity == 0)
    {
        auto* token = new IdentityToken();
        identity = token->identity;
        c.getProperties().set (identityProperty, juce::var (token));
    }

    return Selector (SelectorType::Element, juce::String::toHexString (identity));
}

juce::uint64 getNumIdentitiesReleased() noexcept
{
    return identitiesReleased.load();
}

juce::String getPseudoStateText (int state)
{
    static const char* const names[] = { ":first", ":last", ":root", ":hover", ":active",
                                         ":focus", ":disabled", ":hidden", ":checked" };
    juce::String text;

    for (int bit = 0; bit < (int) std::size (names); ++bit)
        if ((state & (1 << bit)) != 0)
            text << names[bit];

    return text;
}

juce::String getPseudoElementName (int elementType)
{
    switch (elementType)
    {
        case 0:  return "none ";
        case 1:  return "before";
        case 2:  return "after";
        case 3:  return "all";
        default: return "Unknown";
    }
}

} // namespace vantor::simple_css
