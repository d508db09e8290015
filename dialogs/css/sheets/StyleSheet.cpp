/*
 * Stores the declared values of one rule, or of a component's combined sheet, and answers them by
 * name and state. Declarations enter through addProperty, which keeps a separate property for each
 * state word of a name; copyPropertiesFrom folds sheets together, gathering the states of a name
 * in one property sorted by state word. A lookup goes through propertyIndex to the first property
 * of the name, lets getForState pick the value and resolveVariables fill in the variables. The
 * lists, propertyIndex and splitNames have to change together, which is the job of appendProperty,
 * while valuesSorted tells a merge how much it must sort.
 */
#include "dialogs/css/sheets/StyleSheet.h"

#include "dialogs/css/drawing/Animator.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace vantor::simple_css
{

namespace
{

// The variable's value as text; "" for an unknown or empty name.
juce::String variableText (const juce::DynamicObject::Ptr& vars, const juce::String& name)
{
    if (vars == nullptr || name.isEmpty())
        return {};

    // Compared as texts: making an Identifier of every name a value refers
    // to would add it to JUCE's global string pool for good.
    const auto cut = name.substring (0, StyleSheet::maxVariableNameLength);

    // addProperty cuts variable names to the same length before it stores them, so a reference
    // with a longer name still finds its variable; compared uncut it would match nothing.
    for (auto& nv : vars->getProperties())
        if (nv.name.toString() == cut)
            return nv.value.toString();

    return {};
}

// w & (w - 1) clears the lowest set bit, so nothing is left of a single bit: 4 & 3 is 0, but 6 & 5
// is 4. Zero is excluded by hand, as it would pass that test too.
bool isSingleBit (int w) noexcept
{
    return w != 0 && (w & (w - 1)) == 0;
}

} // namespace

// The first test that fits decides, so the order is part of the result: "border-top-left-radius"
// is settled by the border test before any later prefix or suffix is looked at. Names that fit
// nothing, such as "color" or "text-align", are Other.
PropertyType getPropertyType (const juce::String& n)
{
    if (n.startsWith ("--") || n.startsWith ("var(--"))
        return PropertyType::Variable;

    if (n == "transform")
        return PropertyType::Transform;

    if (n.startsWith ("border"))
        return n.endsWith ("radius") ? PropertyType::BorderRadius : PropertyType::Border;

    if (n.startsWith ("padding"))
        return PropertyType::Sides;

    // Whole names are compared here, not prefixes: "line-height" is not taken for "height" and
    // goes on to the Text test below.
    static const juce::StringArray positions { "x",         "y",          "left",      "right",      "top",
                                               "bottom",    "width",      "height",    "min-width",  "min-height",
                                               "max-width", "max-height", "opacity",   "gap" };

    if (positions.contains (n))
        return PropertyType::PositionAndSize;

    if (n.startsWith ("margin") || n.startsWith ("layout"))
        return PropertyType::Sides;

    if (n.startsWith ("background"))
        return PropertyType::Background;

    if (n.startsWith ("transition"))
        return PropertyType::Transition;

    if (n.endsWith ("-shadow"))
        return PropertyType::Shadow;

    if (n.startsWith ("font") || n.startsWith ("letter") || n.startsWith ("line"))
        return PropertyType::Text;

    return PropertyType::Other;
}

juce::String TransitionData::toString() const
{
    if (! active)
        return {};

    juce::String text;
    text << " trans(dur:" << juce::String (duration, 2) << "s, del:" << juce::String (delay, 2) << "s";

    if (f)
        text << ", f: true";

    return text + ")";
}

// The prefix test works in both directions: a declared "background" covers "background-color", and
// a declared "background-color" also answers for "background". A shared ending does not count, so
// "color" does not match "background-color".
bool matchesTransitionProperty (const juce::String& declaredName, const juce::String& propertyName)
{
    return declaredName == "all" || declaredName == propertyName || declaredName.startsWith (propertyName)
           || propertyName.startsWith (declaredName);
}

// The answer is a copy, so later changes to the sheet do not reach it.
PropertyValue Property::getForState (int stateFlag) const
{
    auto defaultValue = [this]
    {
        for (auto& [w, v] : values)
            if (w == 0)
                return v;

        return PropertyValue();
    };

    if (values.empty())
        return {};

    if (stateFlag == 0)
        return defaultValue();

    // Searched from the end so that the last stored value wins. With words 0, 1, 2 and 6 and state
    // 3, the 6 shares a bit with the state but is neither a single bit nor equal to 3, so it is
    // passed over and 2 wins over 1. In sorted values an exact match comes after its own single
    // bits and therefore beats them.
    for (auto it = values.rbegin(); it != values.rend(); ++it)
    {
        const auto w = it->first;

        if ((w & stateFlag) != 0 && (isSingleBit (w) || w == stateFlag))
            return it->second;
    }

    return defaultValue();
}

void Property::writeTo (juce::MemoryOutputStream& out) const
{
    // A lone "default" says no more than an absent property. "all" is exempt because its "default"
    // is a reset that acts on other properties when merged.
    if (name != "all" && values.size() == 1 && values.front().second.toString() == "default")
        return;

    // Two spaces of indent plus the name: for "color" later values start after 7 spaces, so their
    // "[" stands under the first one.
    const auto prefixLength = 2 + name.length();

    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto& [w, v] = values[i];

        if (i == 0)
            out << "  " << name;
        else
            out.writeRepeatedByte (' ', (size_t) prefixLength);

        out << "[" << getPseudoStateText (w) << "]: " << v.valueAsString;

        if (v.transition.active)
            out << v.transition.toString();

        out << "\n";
    }
}

juce::String Property::toString() const
{
    juce::MemoryOutputStream out;
    writeTo (out);
    return out.toString();
}

StyleSheet::StyleSheet (const ComplexSelector::List& selectorList) : selectors (selectorList) {}

StyleSheet::StyleSheet (const Selector& singleSelector)
{
    selectors.add (new ComplexSelector (singleSelector));
}

bool StyleSheet::appendProperty (int elementIndex, Property p)
{
    auto& list = properties[elementIndex];

    // Tested before the index is touched, so a refused property leaves no position behind that
    // points past the list.
    if ((int) list.size() >= maxPropertiesPerList)
        return false;

    // The position is the list's size before the push, and the name is read before p is moved
    // from; pushing first would break both.
    auto& positions = propertyIndex[elementIndex][p.name];
    positions.push_back (list.size());
    splitNames = splitNames || positions.size() > 1;
    list.push_back (std::move (p));
    return true;
}

// Compares the state words alone. The stable sort keeps equal words in stored order, which
// getForState relies on when it lets the last one win.
void StyleSheet::sortValues (Property& p)
{
    std::stable_sort (p.values.begin(), p.values.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
}

PropertyValue StyleSheet::getPropertyValue (const PropertyKey& key) const
{
    const auto index = key.state.getElementIndex();
    const auto found = propertyIndex[index].find (key.name);

    if (found == propertyIndex[index].end() || found->second.empty())
        return {};

    // Reads the first property of the name and no other. In a sheet filled by addProperty the
    // other states sit in further properties, which hasSeveralPropertiesOfOneName reports.
    return properties[index][found->second.front()].getForState (key.state.stateFlag);
}

juce::String StyleSheet::getPropertyValueString (const PropertyKey& key) const
{
    return resolveVariables (getPropertyValue (key));
}

juce::String StyleSheet::resolveVariables (const PropertyValue& value, const juce::DynamicObject::Ptr& vars)
{
    auto text = value.valueAsString;

    if (text.startsWith ("var("))
    {
        if (vars == nullptr)
            return {};

        // Exactly one reference: its value. A text that goes on after the
        // reference is replaced piece by piece below.
        if (text.endsWithChar (')') && text.indexOfChar (')') == text.length() - 1)
            return variableText (vars, text.substring (6, text.length() - 1));
    }
    else if (! text.contains ("var("))
    {
        return text;
    }

    // Without a variable set the whole text is dropped, not just the reference, so callers get an
    // empty text and no literal "var(" to interpret.
    if (vars == nullptr)
        return {};

    // Each pass replaces every occurrence of the first reference found. For "1px solid var(--c)"
    // with c holding "var(--d)" and d holding "red", pass one gives "1px solid var(--d)", pass two
    // "1px solid red", and the third finds nothing and stops.
    for (int pass = 0; pass < maxVariablePasses; ++pass)
    {
        const auto start = text.indexOf ("var(--");

        if (start < 0)
            break;

        // 6 is the length of "var(--". In "calc(var(--a) + 1px)" the reference starts at 5, the
        // name at 11 and the bracket is at 12, which gives "a".
        const auto nameStart = start + 6;
        const auto close = text.indexOfChar (nameStart, ')');

        // An unterminated reference cannot be replaced: the rest stays.
        if (close < 0)
            break;

        const auto name = text.substring (nameStart, close);
        const auto reference = "var(--" + name + ")";
        const auto replacement = variableText (vars, name);

        // Every occurrence replaced in one walk; a pass that would grow the
        // text past the bound is not made (a variable holding itself twice
        // doubles the text, and many references to a long value multiply
        // it).
        juce::MemoryOutputStream out;
        // p walks the buffer of text, so text must stay unchanged until the walk is over. The
        // replacements go to a separate stream and are not searched again here; references inside
        // them wait for the next pass.
        auto p = text.getCharPointer();
        const auto end = p.findTerminatingNull();
        size_t length = 0;
        bool tooLong = false;

        for (auto found = p.indexOf (reference.getCharPointer()); found >= 0;
             found = p.indexOf (reference.getCharPointer()))
        {
            const auto before = p;
            p += found;
            // Counts the kept piece and the replacement before either is written, so an oversized
            // result is given up without being built.
            length += (size_t) found + (size_t) replacement.length();

            if (length > (size_t) maxResolvedLength)
            {
                tooLong = true;
                break;
            }

            out << juce::String (before, p) << replacement;
            p += reference.length();
        }

        // The tail after the last reference counts as well. On leaving here text still holds the
        // result of the previous pass, with its references in place.
        if (tooLong || length + (size_t) juce::String (p, end).length() > (size_t) maxResolvedLength)
            break;

        out << juce::String (p, end);
        auto replaced = out.toString();

        // A pass that changes nothing (a variable that holds its own
        // reference) ends the replacement.
        if (replaced == text)
            break;

        text = std::move (replaced);
    }

    return text;
}

int StyleSheet::getKeywordIndex (const PropertyKey& key, int defaultIndex) const
{
    const auto v = getPropertyValue (key);

    if (! v.isValid())
        return defaultIndex;

    // The keyword list is searched for the whole resolved text; one that is not in it counts like
    // a property that is not set.
    const auto index = keywords->getValueKeywords (key.name).indexOf (resolveVariables (v));
    return index >= 0 ? index : defaultIndex;
}

TransitionValue StyleSheet::getActiveTransition (const PropertyKey& key) const
{
    if (animator == nullptr)
        return {};

    if (auto* item = animator->findActiveItem (*this, key))
        return item->getValue();

    return {};
}

bool StyleSheet::forEachProperty (const std::function<bool (PseudoElementType, const Property&)>& f) const
{
    // The list index doubles as the enum value, so the order none, before, after must match the
    // enum. f must not add properties to this sheet, as that could move the list being walked.
    for (int i = 0; i < 3; ++i)
        for (auto& p : properties[i])
            if (f ((PseudoElementType) i, p))
                return true;

    return false;
}

void StyleSheet::setPropertyVariable (const juce::Identifier& name, const juce::var& value)
{
    if (variables == nullptr)
        variables = new juce::DynamicObject();

    auto& set = variables->getProperties();

    // A full set still accepts new values for names it already holds; just new names are dropped.
    if (set.size() < maxVariables || set.contains (name))
        set.set (name, value);
}

void StyleSheet::copyVariablesFrom (const StyleSheet& other)
{
    if (other.variables == nullptr)
        return;

    if (variables == nullptr)
    {
        // Makes a set of its own rather than sharing the pointer; otherwise a variable set here
        // later would show up in the other sheet.
        variables = new juce::DynamicObject (*other.variables);
        return;
    }

    // Names are found through an index of this set: looking each one up in
    // the set would cost the set's size per name, at every merge.
    auto& mine = variables->getProperties();
    // Keyed by address, which works because JUCE pools identifier texts: equal names share one
    // address.
    std::unordered_map<const void*, int> positions;

    for (int i = 0; i < mine.size(); ++i)
        positions[mine.getName (i).getCharPointer().getAddress()] = i;

    for (auto& nv : other.variables->getProperties())
    {
        const auto* key = nv.name.getCharPointer().getAddress();

        if (const auto found = positions.find (key); found != positions.end())
        {
            *mine.getVarPointerAt (found->second) = nv.value;
        }
        else if (mine.size() < maxVariables)
        {
            mine.set (nv.name, nv.value);
            // A new name goes to the end of the set, so earlier positions stay valid and its own
            // is the last.
            positions[key] = mine.size() - 1;
        }
    }
}

void StyleSheet::addProperty (const std::vector<PseudoState>& states, PropertyType type, bool important,
                              const juce::String& name, const juce::String& value)
{
    if (type == PropertyType::Variable)
    {
        // Drops the leading "--", so "--accent" is stored as "accent". States and importance play
        // no part for variables.
        const auto variableName = name.substring (2, 2 + maxVariableNameLength);

        if (variableName.isNotEmpty())
            setPropertyVariable (variableName, value);

        return;
    }

    const auto v = (value == "initial" || value == "unset" || value == "inherit") ? juce::String ("default") : value;

    for (auto& state : states)
    {
        const auto index = state.getElementIndex();
        auto& list = properties[index];
        bool found = false;

        if (auto named = propertyIndex[index].find (name); named != propertyIndex[index].end())
        {
            for (auto position : named->second)
            {
                for (auto& [w, entry] : list[position].values)
                {
                    if (w != state.stateFlag)
                        continue;

                    // Set before the importance test: a value refused by an important one still
                    // counts as found and must not be appended as a second property.
                    found = true;

                    if (! important && entry.important)
                        continue;

                    // Replaces the whole entry, so a transition attached to the old value goes
                    // with it.
                    entry = PropertyValue (type, v, important);
                }
            }
        }

        // A state word not yet stored gets a property of its own even if the name exists. "color"
        // declared for words 0 and 2 gives two properties at two positions, and splitNames becomes
        // true.
        if (! found)
        {
            Property p;
            p.name = name;
            p.values.push_back ({ state.stateFlag, PropertyValue (type, v, important) });
            appendProperty (index, std::move (p));
            valuesSorted = false;
        }
    }
}

void StyleSheet::copyPropertiesFrom (const StyleSheet& other, const juce::StringArray& filter)
{
    // Merged into itself a sheet would walk the lists it appends to; its
    // values end sorted as after any merge.
    if (&other == this)
    {
        for (auto& list : properties)
            for (auto& p : list)
                sortValues (p);

        valuesSorted = true;
        return;
    }

    copyVariablesFrom (other);

    // Values end sorted by state word: all of them at the first merge, then
    // those this merge touched (the others are sorted already).
    std::vector<std::pair<int, size_t>> touched;

    for (int i = 0; i < 3; ++i)
    {
        auto& target = properties[i];

        for (auto& p : other.properties[i])
        {
            // "all" is applied and not stored. It overwrites, important or not, what the target's
            // list holds at this moment, including properties merged earlier in this loop; those
            // that follow it in the other sheet are put on top.
            if (p.name == "all")
            {
                if (p.values.empty())
                    continue;

                const auto& replacement = p.values.front().second;

                for (auto& t : target)
                    for (auto& entry : t.values)
                        entry.second = replacement;

                continue;
            }

            if (! filter.isEmpty() && ! filter.contains (p.name))
                continue;

            const auto named = propertyIndex[i].find (p.name);

            if (named == propertyIndex[i].end() || named->second.empty())
            {
                // Once appended, the name is in the index, so a second property of that name in
                // the other sheet takes the branch below and adds its state to this one. That is
                // how the split states of a parsed sheet become one property.
                if (appendProperty (i, p))
                    touched.push_back ({ i, target.size() - 1 });

                continue;
            }

            touched.push_back ({ i, named->second.front() });
            auto& existing = target[named->second.front()];

            for (auto& [s, v] : p.values)
            {
                bool hasState = false;

                for (auto& entry : existing.values)
                {
                    if (entry.first != s)
                        continue;

                    hasState = true;

                    // Just one of the four cases keeps the old value: an important entry meeting
                    // an incoming value that is not important.
                    if (v.important || ! entry.second.important)
                        entry.second = v;
                }

                if (! hasState)
                    existing.values.push_back ({ s, v });
            }
        }
    }

    // addProperty clears the flag, so properties this merge did not touch may be out of order too
    // and the whole sheet is sorted once.
    if (! valuesSorted)
    {
        for (auto& list : properties)
            for (auto& p : list)
                sortValues (p);

        valuesSorted = true;
        return;
    }

    // A position may be listed more than once when several properties of a name were merged;
    // sorting it again changes nothing.
    for (auto& [i, position] : touched)
        sortValues (properties[i][position]);
}

void StyleSheet::copyInheritedPropertiesFrom (const StyleSheet& other)
{
    // The names act as the filter for properties, while variables are copied whatever their name.
    // An empty name list would mean no filter and copy every property.
    copyPropertiesFrom (other, keywords->getInheritedNames());
}

bool StyleSheet::isAll() const
{
    // One lone "*" among several selectors is enough, so "*, button" qualifies, while "div *" has
    // a parent and does not.
    for (auto* cs : selectors)
        if (cs->parentSelectors.empty() && cs->thisSelectors.size() == 1
            && cs->thisSelectors.front().selector.type == SelectorType::All)
            return true;

    return false;
}

juce::String StyleSheet::getAtRuleName() const
{
    // Unlike isAll, a list of several selectors gives no name, even if one of them is an at-rule.
    if (selectors.size() == 1)
    {
        const auto& own = selectors.getFirst()->thisSelectors;

        if (selectors.getFirst()->parentSelectors.empty() && own.size() == 1
            && own.front().selector.type == SelectorType::AtRule)
            return own.front().selector.name;
    }

    return {};
}

bool StyleSheet::matchesRawList (const std::vector<Selector>& list) const
{
    for (auto* cs : selectors)
        if (cs->matches (list, {}))
            return true;

    return false;
}

// Order does not matter: "a, b" matches "b, a". The size test comes first because the loop checks
// one direction alone and would accept a longer list that merely contains these selectors.
bool StyleSheet::matchesComplexSelectorList (const ComplexSelector::List& list) const
{
    if (list.size() != selectors.size())
        return false;

    for (auto* mine : selectors)
    {
        bool found = false;

        for (auto* theirs : list)
            if (*mine == *theirs)
            {
                found = true;
                break;
            }

        if (! found)
            return false;
    }

    return true;
}

juce::String StyleSheet::toString() const
{
    juce::StringArray names;

    for (auto* cs : selectors)
        names.add (cs->toString());

    const auto selectorText = names.joinIntoString (", ");

    // One stream for the whole text: appending to one String copies it
    // every time.
    juce::MemoryOutputStream out;

    for (int i = 0; i < 3; ++i)
    {
        // Elements without properties write nothing, and variables are not written at all, so a
        // sheet that holds just variables gives an empty text.
        if (properties[i].empty())
            continue;

        out << selectorText;

        if (i > 0)
            out << "::" << getPseudoElementName (i);

        out << " {\n";

        for (auto& p : properties[i])
            p.writeTo (out);

        out << "}\n";
    }

    return out.toString();
}

} // namespace vantor::simple_css
