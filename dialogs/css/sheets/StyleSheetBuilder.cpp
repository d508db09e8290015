// StyleSheet::Parser::expandShorthands: from raw rules to style sheets.

#include "dialogs/css/parser/ColourParser.h"
#include "dialogs/css/parser/PropertyValues.h"
#include "dialogs/css/parser/StyleSheetParser.h"

#include <cmath>
#include <map>
#include <set>

namespace vantor::simple_css
{

namespace
{

// Converts a time word to seconds, held between 0 and TransitionData::maxSeconds.
double readSeconds (const juce::String& word)
{
    const auto seconds = convertValue (word, ValueType::Time).getDoubleValue();
    // An infinite or not-a-number result becomes 0, not the maximum. The test is needed because
    // jlimit alone hands a NaN back: both of its comparisons fail.
    return std::isfinite (seconds) ? juce::jlimit (0.0, TransitionData::maxSeconds, seconds) : 0.0;
}

bool isStyleWord (const juce::String& w)
{
    return w == "solid" || w == "dotted" || w == "outset" || w == "dashed";
}

// The suffix a value word adds to its property's name; a colour word is
// replaced by its stored form.
juce::String getPropertySuffix (PropertyType type, const juce::String& name, juce::String& word)
{
    const auto kind = getValueType (word);

    // Tested before the lengths: a gradient's text can hold "%" for its stops, as in
    // "linear-gradient(red 0%, blue 100%)", and would otherwise count as a length below.
    if (kind == ValueType::Gradient)
        return name.endsWith ("-color") ? juce::String() : juce::String ("-color");

    // A plain substring test, so "1.5rem" passes through "em". In a border the word is the width;
    // in the other types a length adds nothing to the name.
    if (word.contains ("px") || word.contains ("em") || word.contains ("%"))
        return type == PropertyType::Border ? juce::String ("-width") : juce::String();

    if (isStyleWord (word))
        return "-style";

    if (kind == ValueType::Colour)
    {
        word = convertValue (word, ValueType::Colour);

        // A name that already ends in "-color" gains nothing, so "border-left-color" is not
        // doubled. For other types, such as a text colour, the word is still rewritten but the
        // name stays as it is.
        if (type == PropertyType::Border || name == "background")
            return name.endsWith ("-color") ? juce::String() : juce::String ("-color");
    }

    return {};
}

// The key under which two rules with equal selector lists share a sheet.
juce::String getListKey (const ComplexSelector::List& list)
{
    // The set sorts the keys and drops duplicates, so ".a, .b" and ".b, .a" give the same text.
    std::set<juce::String> keys;

    for (auto* cs : list)
        keys.insert (cs->getEqualityKey());

    // The list's size leads the key, so ".a, .a" (2, one key) does not share a sheet with ".a" (1,
    // one key).
    juce::StringArray parts (juce::String (list.size()));

    for (auto& k : keys)
        parts.add (k);

    return parts.joinIntoString ("\n");
}

// Writes one rule's declarations into its sheet. Properties are stored as they come, while
// transitions are gathered by property name and applied at the end by applyTransitions. The sheet
// may already hold properties of earlier rules with the same selector list; the two references are
// shared by all rules of one parse, which makes their limits count across rules.
struct RuleBuilder
{
    StyleSheet& sheet;
    std::vector<PseudoState> states;
    std::map<juce::String, TransitionData> transitions;

    // Property visits left for applying transitions in this parse.
    int64_t& transitionBudget;

    // The variable names this parse stored.
    std::set<juce::String>& variableNames;

    // A name already present is overwritten, so the last declaration wins. At the limit new names
    // are dropped, except "all", which can still be added.
    void setTransition (const juce::String& name, const TransitionData& t)
    {
        if (transitions.count (name) != 0 || (int) transitions.size() < StyleSheet::Parser::maxTransitionsPerRule
            || name == "all")
            transitions[name] = t;
    }

    // Only states with flag 0 set a default, so a transition declared for a hover state alone
    // leaves the element's default untouched.
    void setDefaultTransitions (const TransitionData& t)
    {
        for (auto& s : states)
            if (s.stateFlag == 0)
                sheet.setDefaultTransition (s.element, t);
    }

    void store (PropertyType type, bool important, const juce::String& name, const juce::String& value)
    {
        sheet.addProperty (states, type, important, name, value);
    }

    // Stores a declaration from its first word. The copy is needed because getPropertySuffix may
    // rewrite a colour word, while the gradient and time branches read the word as written.
    void addSingleWord (PropertyType type, bool important, const juce::String& name, const juce::String& firstWord)
    {
        auto word = firstWord;
        const auto suffix = getPropertySuffix (type, name, word);

        // A gradient image is kept under "background-color", the same name getPropertySuffix leads
        // to for a gradient in "background".
        if (name == "background-image" && firstWord.startsWith ("linear-gradient"))
        {
            store (type, important, "background-color", convertValue (firstWord));
            return;
        }

        // A lone time, as in "transition: 0.3s", counts as a duration for "all" properties.
        if (type == PropertyType::Transition)
        {
            TransitionData t;
            t.active = true;
            t.duration = readSeconds (firstWord);
            setDefaultTransitions (t);
            setTransition ("all", t);
            return;
        }

        // The suffix is added only when the name lacks it: "border: solid" is stored as
        // "border-style", and "border-style: solid" keeps its name.
        store (type, important, suffix.isNotEmpty() && name.endsWith (suffix) ? name : name + suffix, convertValue (word));
    }

    // Splits one declaration into stored properties. It strips "!important", applies the limit on
    // variables, then either stores the first word alone or expands the words by property type.
    void addDeclaration (const RawProperty& declaration)
    {
        const auto& name = declaration.name;
        const auto type = getPropertyType (name);
        auto words = declaration.values;
        bool important = false;

        if (! words.isEmpty() && words[words.size() - 1] == "!important")
        {
            words.remove (words.size() - 1);
            important = true;
        }

        // Reached with nothing left, for example when "!important" was the only word. Returning
        // here also keeps words[0] and order[n - 1] below within range.
        if (words.isEmpty())
            return;

        // An empty quoted "content" ('') still makes a pseudo-element: it is
        // kept quoted (its text, unquoted, is empty) instead of as no value.
        if (name == "content" && words.size() == 1 && words[0].isEmpty())
            words.set (0, "''");

        // Each new variable name becomes an Identifier, which JUCE keeps in
        // one sorted global pool: a parse adds a bounded number of them.
        if (type == PropertyType::Variable)
        {
            // Skips the two leading dashes and cuts the name to the limit, so names that differ
            // only after that length count once. Past the maximum, declarations of new names are
            // dropped, while names already counted can still be set again.
            const auto variableName = name.substring (2, 2 + StyleSheet::maxVariableNameLength);

            if (variableNames.count (variableName) == 0)
            {
                if ((int) variableNames.size() >= StyleSheet::Parser::maxVariablesPerParse)
                    return;

                variableNames.insert (variableName);
            }
        }

        const auto n = words.size();
        // Normally two words or more expand. "margin" and "border-radius" expand even with one
        // word, so that "margin: 4px" sets all four sides, while "margin-top" takes only its first
        // word.
        bool expands = n >= 2;

        if (type == PropertyType::Sides)
            expands = ! name.containsChar ('-');
        else if (type == PropertyType::BorderRadius)
            expands = name == "border-radius";

        if (! expands)
        {
            addSingleWord (type, important, name, words[0]);
            return;
        }

        switch (type)
        {
            case PropertyType::Sides:
            {
                // Row n - 1 gives the word for top, right, bottom and left. With "1px 2px 3px" the
                // row is { 0, 1, 2, 1 }: top 1px, right 2px, bottom 3px, left 2px.
                static const int order[4][4] = { { 0, 0, 0, 0 }, { 0, 1, 0, 1 }, { 0, 1, 2, 1 }, { 0, 1, 2, 3 } };

                if (n > 4)
                    return;

                const char* sides[] = { "-top", "-right", "-bottom", "-left" };

                for (int i = 0; i < 4; ++i)
                    store (type, important, name + sides[i], words[order[n - 1][i]]);

                return;
            }

            case PropertyType::BorderRadius:
            {
                // Corners top-left, top-right, bottom-right, bottom-left;
                // three words as CSS reads them.
                static const int order[4][4] = { { 0, 0, 0, 0 }, { 0, 1, 0, 1 }, { 0, 1, 2, 1 }, { 0, 1, 2, 3 } };

                if (n > 4)
                    return;

                const char* corners[] = { "border-top-left-radius", "border-top-right-radius",
                                          "border-bottom-right-radius", "border-bottom-left-radius" };

                for (int i = 0; i < 4; ++i)
                    store (type, important, corners[i], words[order[n - 1][i]]);

                return;
            }

            case PropertyType::Transform:
            {
                // One value text of the functions run together, replacing
                // what an earlier declaration stored.
                store (type, important, name, words.joinIntoString ({}));
                return;
            }

            case PropertyType::Border:
            case PropertyType::Background:
            {
                // Each word finds its own property, in any order: "border: 1px solid red" stores
                // "border-width", "border-style" and "border-color".
                for (auto& w : words)
                {
                    auto word = w;
                    // A side's own property ("border-left-width") already
                    // names what its word sets.
                    const auto suffix = getPropertySuffix (type, name, word);
                    const auto target = suffix.isNotEmpty() && name.endsWith (suffix) ? name : name + suffix;
                    store (type, important, target, word.contains ("var(--") ? w : convertValue (word));
                }

                return;
            }

            case PropertyType::Transition:
            {
                // Words are read by position: property, duration, timing function, delay. In
                // "opacity 0.3s ease 0.1s" the delay is 0.1 seconds; words after the fourth are
                // ignored.
                TransitionData t;
                t.active = true;
                t.duration = readSeconds (words[1]);

                if (n >= 3)
                    t.f = getTimingFunction (words[2]);

                if (n >= 4)
                    t.delay = readSeconds (words[3]);

                if (words[0] == "all")
                    setDefaultTransitions (t);

                setTransition (words[0], t);
                return;
            }

            case PropertyType::Shadow:
            {
                // With a variable among the words the shadow is not parsed here. The raw words are
                // stored with a bar before each one, as in "|0|2px|var(--c)"; otherwise the parsed
                // shadow's text is stored.
                bool hasVariable = false;

                for (auto& w : words)
                    hasVariable = hasVariable || getPropertyType (w) == PropertyType::Variable;

                juce::String text;

                if (hasVariable)
                {
                    text = "|" + words.joinIntoString ("|");
                }
                else
                {
                    text = ShadowParser::toString (ShadowParser::parse (words));
                }

                store (type, important, name, text);
                return;
            }

            case PropertyType::PositionAndSize:
            case PropertyType::Text:
            case PropertyType::Variable:
            case PropertyType::Other:
            default:
                // With two words or more these types store nothing.
                return;
        }
    }

    // Runs after all declarations are stored, so a transition written above the property it names
    // still reaches it. It walks the sheet's whole property lists, including what earlier rules
    // with the same selectors put there.
    void applyTransitions (StyleSheet::PropertyList* lists)
    {
        // The map is walked in name order, and a later match overwrites an earlier one: where both
        // "all" and "opacity" match a property, the values of "opacity" stay.
        for (auto& [declared, t] : transitions)
        {
            for (auto& s : states)
            {
                for (auto& p : lists[s.getElementIndex()])
                {
                    // Each property looked at costs one visit, matching or not. Once the budget is
                    // spent the remaining transitions are left out, for this rule and for the
                    // rules after it.
                    if (--transitionBudget < 0)
                        return;

                    if (! matchesTransitionProperty (declared, p.name))
                        continue;

                    for (auto& [w, v] : p.values)
                    {
                        if (w != s.stateFlag)
                            continue;

                        v.transition = t;

                        // The list's first value takes the transition as well when it is empty or
                        // "default", whatever state it belongs to.
                        auto& first = p.values.front().second;

                        if (first.valueAsString.isEmpty() || first.valueAsString == "default")
                            first.transition = t;

                        break;
                    }
                }
            }
        }
    }
};

} // namespace

// Goes through the parsed rules in order, finds or makes the sheet for each one, and lets a
// RuleBuilder fill it.
StyleSheet::Collection StyleSheet::Parser::expandShorthands()
{
    StyleSheet::List sheets;
    std::map<juce::String, StyleSheet*> sheetsByKey;
    int64_t transitionBudget = maxTransitionVisits;
    std::set<juce::String> variableNames;

    for (auto& rule : rules)
    {
        ComplexSelector::List selectorList;

        for (auto& group : rule.selectors)
            selectorList.add (new ComplexSelector (group));

        // Each at-rule is a sheet of its own: two "@import" rules name two
        // texts, two "@font-face" rules two fonts.
        const auto isAtRule = rule.selectors.size() == 1 && rule.selectors.front().size() == 1
                              && rule.selectors.front().front().selector.type == SelectorType::AtRule;

        StyleSheet* atRuleSheet = nullptr;
        // A reference to the slot, so the assignment below also records a new sheet in the map.
        // For an at-rule the slot is a local that starts as null in each pass, which gives it a
        // new sheet and leaves the map alone.
        auto*& sheet = isAtRule ? atRuleSheet : sheetsByKey[getListKey (selectorList)];

        if (sheet == nullptr)
        {
            sheet = new StyleSheet (selectorList);
            sheets.add (sheet);
        }

        // The transitions start empty for each rule, while the visit budget and the variable names
        // carry over.
        RuleBuilder builder { *sheet, {}, {}, transitionBudget, variableNames };

        for (auto* cs : selectorList)
        {
            for (auto& item : cs->thisSelectors)
            {
                // Collects each distinct state of all selectors once, up to the limit.
                // Declarations are stored for all of these states, so a state left out here gets
                // no values from this rule.
                if ((int) builder.states.size() >= maxStatesPerRule)
                    break;

                if (std::find (builder.states.begin(), builder.states.end(), item.state) == builder.states.end())
                    builder.states.push_back (item.state);
            }
        }

        for (auto& declaration : rule.properties)
            builder.addDeclaration (declaration);

        builder.applyTransitions (sheet->properties);
    }

    return Collection (std::move (sheets));
}

} // namespace vantor::simple_css
