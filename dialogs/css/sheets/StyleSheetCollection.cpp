/*
 * Finds the sheets that apply to a component, merges them into one and caches the answer. A lookup
 * first drops stale cache entries, then builds the uncached part of the parent chain from the
 * outside in, each result passing inherited values to the next. Sheets come from the shared list
 * and from lists attached to single components; in isolated mode only the attached ones count.
 * Resolving the at-rules rewrites the shared list, hands out the loaded fonts and empties the
 * caches, so it belongs before the lookups that should see imported rules.
 */
#include "dialogs/css/sheets/StyleSheetCollection.h"

#include "dialogs/css/components/FlexboxComponent.h"
#include "dialogs/css/parser/PropertyValues.h"
#include "dialogs/css/parser/StyleSheetParser.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace vantor::simple_css
{

namespace
{

// One sheet that applies through one of its selectors, with that selector's score against the
// component. The counted pointer keeps the sheet alive while matches are sorted and moved.
struct Match
{
    ComplexSelector::Score score;
    StyleSheet::Ptr sheet;
};

// The matching sheets of a list in order (a sheet once per matching
// selector); a lone "*" sheet replaces the star sheet instead.
void collectMatches (const StyleSheet::List& sheets, const SelectorIndex& componentSelectors,
                     const SelectorIndex& ancestorSelectors, std::vector<Match>& matches, StyleSheet::Ptr& allSheet)
{
    // Matches are appended in list order, which the stable sort in buildForComponent relies on.
    // With several lone "*" sheets the last one stays in allSheet.
    for (auto* sheet : sheets)
    {
        if (sheet->getAtRuleName().isNotEmpty())
            continue;

        if (sheet->isAll())
        {
            allSheet = sheet;
            continue;
        }

        for (auto* cs : sheet->getSelectors())
            if (cs->matches (componentSelectors, ancestorSelectors))
                matches.push_back ({ ComplexSelector::Score (*cs, componentSelectors), sheet });
    }
}

// Names a component by its type, its id if it has one, and its classes, joined by spaces. Used
// only in the debug text.
juce::String describe (const juce::Component& c)
{
    juce::StringArray parts (getTypeSelector (c).toString());

    if (const auto id = c.getProperties()["id"].toString(); id.isNotEmpty())
        parts.add (Selector (SelectorType::ID, id).toString());

    for (auto& s : FlexboxComponent::getClassSelectors (c))
        parts.add (s.toString());

    return parts.joinIntoString (" ");
}

// Every "element(name)" of a chain component replaced by its description,
// in one walk over the text.
juce::String replaceElementSelectors (const juce::String& text, const std::map<juce::String, juce::String>& replacements)
{
    juce::StringArray pieces;
    int done = 0;

    for (int start = text.indexOf ("element("); start >= 0; start = text.indexOf (start + 1, "element("))
    {
        const auto close = text.indexOfChar (start, ')');

        if (close < 0)
            break;

        // The name starts 8 characters in, after "element(". In "x element(ab) y" start is 2 and
        // close is 12, so characters 10 and 11 are looked up and copying resumes at 13.
        const auto found = replacements.find (text.substring (start + 8, close));

        // An unknown name is left in place: done does not move, so the next piece copied includes
        // it. After an unclosed bracket the loop ends and the rest is copied as it is.
        if (found == replacements.end())
            continue;

        pieces.add (text.substring (done, start));
        pieces.add (found->second);
        done = close + 1;
        start = close;
    }

    pieces.add (text.substring (done));
    return pieces.joinIntoString ({});
}

juce::String withClosingSemicolon (const juce::String& text)
{
    return text.endsWithChar (';') ? text : text + ";";
}

} // namespace

// Cheap when nothing was released since the last call: the counter alone decides whether the two
// caches are walked.
void StyleSheet::Collection::purgeDeadEntries()
{
    const auto released = getNumIdentitiesReleased();

    if (released == releasesSeen)
        return;

    releasesSeen = released;

    // An entry goes with its component, and with the number it was kept
    // under (a component whose properties were cleared gets a new one).
    for (auto it = componentCache.begin(); it != componentCache.end();)
    {
        auto* c = it->second.component.getComponent();
        it = (c == nullptr || getComponentIdentity (*c) != it->first) ? componentCache.erase (it) : std::next (it);
    }

    // Entries with owner 0 belong to lookups made without a component, so their null component
    // does not mean they are dead.
    for (auto it = selectorCache.begin(); it != selectorCache.end();)
    {
        const auto owner = std::get<0> (it->first);
        auto* c = it->second.component.getComponent();
        it = owner != 0 && (c == nullptr || getComponentIdentity (*c) != owner) ? selectorCache.erase (it) : std::next (it);
    }
}

// Combines the sheets that have a plain selector equal to s, without looking at the component's
// other selectors or its parents' values. A null component is allowed. A lookup that finds nothing
// is not cached and is searched again next time.
StyleSheet::Ptr StyleSheet::Collection::getForComponent (juce::Component* c, const Selector& s)
{
    purgeDeadEntries();

    const auto identity = c != nullptr ? getComponentIdentity (*c) : 0;

    // A component without a number has identity 0, the key used for lookups without a component,
    // so it must skip the cache.
    if (c == nullptr || identity != 0)
    {
        const auto hit = selectorCache.find ({ identity, (int) s.type, s.name });

        // The stored component is compared too, so an entry is used only for the component it was
        // made for.
        if (hit != selectorCache.end() && hit->second.component.getComponent() == c)
            return hit->second.sheet;
    }

    const bool wantsAll = s.type == SelectorType::All;
    std::vector<StyleSheet*> found;
    std::set<StyleSheet*> added;

    // Adds a sheet once, at its first fitting selector. Star sheets are taken only when "*" is
    // asked for, and other sheets only when it is not.
    auto test = [&] (StyleSheet* sheet)
    {
        if (sheet->getAtRuleName().isNotEmpty() || sheet->isAll() != wantsAll || added.count (sheet) != 0)
            return;

        for (auto* cs : sheet->getSelectors())
        {
            // Selectors with parent parts or several parts of their own depend on the component's
            // surroundings or its other selectors, which this lookup does not check.
            if (! cs->parentSelectors.empty() || cs->thisSelectors.size() != 1)
                continue;

            const auto& own = cs->thisSelectors.front().selector;

            if (own.type == SelectorType::All || s.type == SelectorType::All || own.isSameAs (s))
            {
                added.insert (sheet);
                found.push_back (sheet);
                return;
            }
        }
    };

    if (isolated)
    {
        if (perComponentLists.empty())
            return nullptr;

        // Here the shared list is not consulted. An entry applies when its component is c or lies
        // above it, up to and including the nearest CSS root; without a component every entry
        // applies.
        for (auto& entry : perComponentLists)
        {
            bool applies = c == nullptr;

            for (auto* p = c; p != nullptr && ! applies; p = p->getParentComponent())
            {
                // Compared before the root test, so sheets attached to the root itself still
                // apply.
                if (p == entry.component.getComponent())
                    applies = true;
                else if (isCSSRoot (*p))
                    break;
            }

            if (applies)
                for (auto* sheet : entry.sheets)
                    test (sheet);
        }
    }
    else
    {
        for (auto* sheet : list)
            test (sheet);

        // Attached sheets come after the shared list. isParentOf is false for the component
        // itself, so sheets attached to c reach its descendants and not c, unlike in isolated
        // mode.
        if (c != nullptr)
            for (auto& entry : perComponentLists)
                if (auto* owner = entry.component.getComponent(); owner != nullptr && owner->isParentOf (c))
                    for (auto* sheet : entry.sheets)
                        test (sheet);
    }

    if (found.empty())
        return nullptr;

    // Merged into a new sheet, so the sheets of the lists stay unchanged.
    StyleSheet::Ptr result = new StyleSheet (s);

    for (auto* sheet : found)
        result->copyPropertiesFrom (*sheet);

    result->setAnimator (animator);

    juce::int64 owner = 0;

    if (c != nullptr)
    {
        getElementSelector (*c); // numbers the component when it has no number yet
        owner = getComponentIdentity (*c);
    }

    // The number was made sure of just above; without it the entry would land under owner 0, among
    // the lookups without a component.
    selectorCache[SelectorKey (owner, (int) s.type, s.name)] = { c, result };
    return result;
}

// Returns the complete sheet of a component, or null when nothing applies to it.
StyleSheet::Ptr StyleSheet::Collection::getForComponent (juce::Component* c)
{
    if (c == nullptr)
        return nullptr;

    purgeDeadEntries();

    auto cached = [this] (juce::Component* comp) -> const ComponentCacheEntry*
    {
        const auto identity = getComponentIdentity (*comp);

        if (identity == 0)
            return nullptr;

        const auto hit = componentCache.find (identity);
        return hit != componentCache.end() && hit->second.component.getComponent() == comp ? &hit->second : nullptr;
    };

    if (auto* hit = cached (c))
        return hit->sheet;

    // The parent chain whose sheets are not cached yet, built from the
    // outermost inwards (no recursion, however deep the tree).
    std::vector<juce::Component*> chain { c };
    // Holds the nearest cached ancestor's sheet, or null when the walk reached a CSS root or the
    // top. In isolated mode it starts as null and the chain is only c, so nothing is inherited
    // from parents.
    StyleSheet::Ptr parentSheet;

    if (! isolated)
    {
        // The root test is made before moving up, so a CSS root is the last component in the chain
        // and nothing above it is inherited.
        for (auto* p = c; ! isCSSRoot (*p) && p->getParentComponent() != nullptr;)
        {
            p = p->getParentComponent();

            if (auto* hit = cached (p))
            {
                parentSheet = hit->sheet;
                break;
            }

            chain.push_back (p);
        }
    }

    // The chain was filled from c outwards, so it is walked backwards: each component needs its
    // parent's sheet first. The last one built is c itself.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        parentSheet = buildForComponent (**it, parentSheet);

    return parentSheet;
}

// Builds one component's sheet in rising priority: the "style" text, inherited values, matching
// sheets from least to most specific, and the "inline-style" text last. The caller must pass the
// parent's finished sheet, or null if there is none.
StyleSheet::Ptr StyleSheet::Collection::buildForComponent (juce::Component& c, const StyleSheet::Ptr& parentSheet)
{
    auto starSheet = getForComponent (&c, Selector (SelectorType::All, "*"));
    const SelectorIndex ancestorSelectors (getAncestorSelectors (c));
    const SelectorIndex componentSelectors (getComponentSelectors (c));

    std::vector<Match> matches;

    if (isolated)
    {
        std::vector<juce::Component*> scope;

        for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        {
            scope.push_back (p);

            if (isCSSRoot (*p))
                break;
        }

        // Takes the first entry whose component is in scope, in the order the entries were added,
        // and stops there.
        for (auto& entry : perComponentLists)
        {
            if (std::find (scope.begin(), scope.end(), entry.component.getComponent()) != scope.end())
            {
                collectMatches (entry.sheets, componentSelectors, ancestorSelectors, matches, starSheet);
                break;
            }
        }
    }
    else
    {
        // The order of collecting matters: among equal scores the later match wins, so attached
        // sheets come after the shared list.
        collectMatches (list, componentSelectors, ancestorSelectors, matches, starSheet);

        for (auto& entry : perComponentLists)
            if (auto* owner = entry.component.getComponent(); owner != nullptr && owner->isParentOf (&c))
                collectMatches (entry.sheets, componentSelectors, ancestorSelectors, matches, starSheet);
    }

    const auto styleText = c.getProperties()["style"].toString();
    const auto inlineText = c.getProperties()["inline-style"].toString().trim();

    // With nothing to merge, a new sheet can be avoided. These early returns skip the cache, so
    // such a component is looked up again each time and has no debug text. A returned match is the
    // shared sheet itself, not a copy, and changing it affects every component that uses it.
    if (styleText.isEmpty() && inlineText.isEmpty() && parentSheet == nullptr && starSheet == nullptr)
    {
        // A sheet read from text answers a lookup from the first property
        // of a name only; one that keeps its states in several properties of
        // a name is merged like any other.
        if (! isolated && matches.size() == 1 && ! matches.front().sheet->hasSeveralPropertiesOfOneName())
            return matches.front().sheet;

        if (matches.empty())
            return nullptr;
    }

    // Sorts the most specific matches to the end, where they are merged last. The sort must be
    // stable: rules of equal weight keep their collected order, so the later one overrides.
    std::stable_sort (matches.begin(), matches.end(),
                      [] (const Match& a, const Match& b) { return ComplexSelector::compareSpecificity (a.score, b.score); });

    // A sheet that matches through several of its selectors is merged once,
    // at its last (most specific) place: merging it again there sets every
    // value it set at its earlier places (an important value of a sheet in
    // between stays against a plain one either way), so the answer is the
    // same, and a rule listing one selector a thousand times costs one merge.
    {
        // Walking backwards keeps each sheet's last place, and the reversed copy restores the
        // order. For A B A C the walk keeps C, A, B, which becomes B A C.
        std::set<StyleSheet*> kept;
        std::vector<Match> lastPlaces;

        for (auto it = matches.rbegin(); it != matches.rend(); ++it)
            if (kept.insert (it->sheet.get()).second)
                lastPlaces.push_back (std::move (*it));

        matches.assign (std::make_move_iterator (lastPlaces.rbegin()), std::make_move_iterator (lastPlaces.rend()));
    }

    // Only the most specific ones are merged when a text makes a component
    // match more rules than any real sheet does.
    if ((int) matches.size() > maxMatchesPerComponent)
        matches.erase (matches.begin(), matches.end() - maxMatchesPerComponent);

    // Stands for this component alone, and also gives it a number if it has none, which the cache
    // entry at the end needs.
    const auto elementSelector = getElementSelector (c);
    StyleSheet::Ptr result;

    if (styleText.isNotEmpty())
    {
        // The text is wrapped as a rule for this component's own selector, so the same selector
        // finds it again in the expanded sheets.
        StyleSheet::Parser parser (elementSelector.toString() + "{ " + withClosingSemicolon (styleText) + " }");

        if (parser.parse().isEmpty())
            result = parser.expandShorthands().getForSelector (elementSelector);
    }

    // A "style" text that does not parse adds nothing: the matched and
    // inherited values still apply.
    if (result == nullptr)
        result = new StyleSheet (elementSelector);

    if (starSheet != nullptr)
        result->copyInheritedPropertiesFrom (*starSheet);

    if (parentSheet != nullptr)
        result->copyInheritedPropertiesFrom (*parentSheet);

    // The sort left the strongest match last, so later sheets overwrite earlier ones.
    for (auto& m : matches)
        result->copyPropertiesFrom (*m.sheet);

    StyleSheet::Ptr inlineSheet;

    if (inlineText.isNotEmpty())
    {
        StyleSheet::Parser parser (elementSelector.toString() + "{" + withClosingSemicolon (inlineText) + "}");
        parser.parse();

        auto inlineCollection = parser.expandShorthands();
        inlineCollection.setAnimator (animator);
        // The counted pointer outlives the temporary collection, so the sheet is still there for
        // the debug text below.
        inlineSheet = inlineCollection.getForComponent (nullptr, elementSelector);

        if (inlineSheet != nullptr)
            result->copyPropertiesFrom (*inlineSheet);
    }

    result->fonts = fonts;
    result->setAnimator (animator);

    juce::String debugText;

    if (debugMode)
    {
        // Lists the sheets in the order they were merged, each once, since the text below reads
        // them from the back.
        std::vector<StyleSheet*> contributing;

        auto addOnce = [&contributing] (StyleSheet* s)
        {
            if (s != nullptr && std::find (contributing.begin(), contributing.end(), s) == contributing.end())
                contributing.push_back (s);
        };

        addOnce (starSheet.get());
        addOnce (parentSheet.get());

        for (auto& m : matches)
            addOnce (m.sheet.get());

        addOnce (inlineSheet.get());

        // From the last (winning) sheet back: a line of a property that a
        // later sheet already set is shown as a comment. Texts are joined
        // once at the end (appending to one String copies it every time).
        juce::StringArray collected;
        std::set<juce::String> seen;

        for (auto it = contributing.rbegin(); it != contributing.rend(); ++it)
        {
            auto lines = juce::StringArray::fromLines ((*it)->toString());
            std::vector<juce::String> keys;

            for (auto& line : lines)
            {
                // Lines without a colon, such as a closing brace, are neither compared nor
                // commented out.
                if (! line.containsChar (':'))
                    continue;

                const auto lineKey = line.upToFirstOccurrenceOf (":", false, false).trim();
                keys.push_back (lineKey);

                if (lineKey.isEmpty() || seen.count (lineKey) != 0)
                    line = "/*" + line + "*/";
            }

            // Added only after the whole sheet was read, so a property that one sheet sets for
            // several states shows all its lines.
            seen.insert (keys.begin(), keys.end());
            collected.add (lines.joinIntoString ("\n") + "\n");
        }

        juce::StringArray descriptions;
        std::map<juce::String, juce::String> replacements; // element selector name -> description

        // Walks outwards from the component and ends at the body or at a component without a type
        // of its own. That last one is described but gets no replacement.
        for (juce::Component* p = &c; p != nullptr; p = p->getParentComponent())
        {
            const auto description = describe (*p);
            descriptions.add (description);

            const auto type = getTypeSelector (*p);

            if (type.type == SelectorType::All || type.name == "body")
                break;

            replacements[getElementSelector (*p).name] = description;
        }

        juce::StringArray pieces ("/* CSS for component hierarchy: */\n");

        // Printed from the outermost in, one more space per level: with three descriptions, index
        // 2 gets no space, index 1 one and index 0 two.
        for (int i = descriptions.size(); --i >= 0;)
            pieces.add ("\n" + juce::String::repeatedString (" ", descriptions.size() - 1 - i) + descriptions[i]);

        pieces.add ("\n\n/** Component stylesheet: */\n");
        pieces.add (result->toString());
        pieces.add ("\n\n/** Inherited style sheets: */\n");
        pieces.add (collected.joinIntoString ({}));

        debugText = replaceElementSelectors (pieces.joinIntoString ({}), replacements);
    }

    componentCache[getComponentIdentity (c)] = { &c, result, debugText };
    return result;
}

// Searches the shared list only and merges nothing. The first sheet that matches and is not a star
// sheet wins; otherwise the last matching star sheet is returned, or null.
StyleSheet::Ptr StyleSheet::Collection::getForSelector (const Selector& s) const
{
    StyleSheet::Ptr lastAll;
    const std::vector<Selector> one { s };

    for (auto* sheet : list)
    {
        if (! sheet->matchesRawList (one))
            continue;

        if (! sheet->isAll())
            return sheet;

        lastAll = sheet;
    }

    return lastAll;
}

// Without a component both caches are emptied and the answer is true. With one, only its own entry
// goes, and the result tells whether there was one; the sheets cached for its children and its
// selector lookups stay.
bool StyleSheet::Collection::clearCache (juce::Component* c)
{
    if (c == nullptr)
    {
        componentCache.clear();
        selectorCache.clear();
        return true;
    }

    const auto identity = getComponentIdentity (*c);
    return identity != 0 && componentCache.erase (identity) != 0;
}

// Attaches the sheets to a component, replacing an earlier set in the same position. Entries of
// deleted components met on the way are removed; the index stays put after a removal because the
// next entry moves into its place. Results already cached are not touched here.
void StyleSheet::Collection::setSheetsForComponent (juce::Component* c, const Collection& other)
{
    for (size_t i = 0; i < perComponentLists.size();)
    {
        auto& entry = perComponentLists[i];

        if (entry.component == nullptr)
        {
            perComponentLists.erase (perComponentLists.begin() + (std::ptrdiff_t) i);
            continue;
        }

        if (entry.component.getComponent() == c)
        {
            entry.sheets = other.list;
            return;
        }

        ++i;
    }

    perComponentLists.push_back ({ c, other.list });
}

void StyleSheet::Collection::setAnimator (Animator* a)
{
    animator = a;
    forEach ([a] (StyleSheet::Ptr sheet) { sheet->setAnimator (a); });
}

// Calls the function for the shared list and both caches; sheets attached to components are not
// visited. The collected counted pointers keep each sheet alive until its turn, even if the caches
// are cleared meanwhile.
void StyleSheet::Collection::forEach (const std::function<void (StyleSheet::Ptr)>& f)
{
    // Collected first: the function may clear the caches it is called for.
    std::vector<StyleSheet::Ptr> sheets (list.begin(), list.end());

    for (auto& [identity, entry] : componentCache)
        if (entry.component != nullptr)
            sheets.push_back (entry.sheet);

    for (auto& [key, entry] : selectorCache)
        sheets.push_back (entry.sheet);

    for (auto& sheet : sheets)
        f (sheet);
}

// The value is passed on as text, whatever type it had, and reaches the cached sheets too, so they
// need no rebuilding.
void StyleSheet::Collection::setPropertyVariable (const juce::Identifier& name, const juce::var& value)
{
    const juce::var text (value.toString());
    forEach ([&] (StyleSheet::Ptr sheet) { sheet->setPropertyVariable (name, text); });
}

// Only reads the cache. The text is empty unless the component's sheet was built and cached in
// debug mode.
juce::String StyleSheet::Collection::getDebugText (juce::Component* c) const
{
    if (c == nullptr)
        return {};

    const auto hit = componentCache.find (getComponentIdentity (*c));
    return hit != componentCache.end() && hit->second.component.getComponent() == c ? hit->second.debugText
                                                                                     : juce::String();
}

juce::String StyleSheet::Collection::toString() const
{
    juce::StringArray texts;

    for (auto* sheet : list)
        texts.add (sheet->toString());

    return texts.joinIntoString ({});
}

//==============================================================================
juce::Result StyleSheet::Collection::performAtRules (DataProvider* provider)
{
    if (provider == nullptr)
        return juce::Result::ok();

    // The list is rebuilt in one pass: an imported text's sheets are walked
    // (and resolved) before the rest of the text that imported it, from a
    // stack of the texts under way, so splicing never moves what follows.
    struct Text
    {
        // next is the first sheet not yet handled; after a failure it marks what still has to be
        // copied.
        List sheets;
        int next = 0;
    };

    std::vector<Text> texts;
    texts.push_back ({ list, 0 });

    List resolved;
    std::set<juce::String> expanded;
    std::map<std::pair<juce::String, juce::String>, juce::Font> loadedFonts;
    auto result = juce::Result::ok();

    while (! texts.empty())
    {
        auto& text = texts.back();

        if (text.next >= text.sheets.size())
        {
            texts.pop_back();
            continue;
        }

        // A counted pointer, since the text that holds the sheet may leave the stack.
        StyleSheet::Ptr sheet = text.sheets[text.next];
        const auto name = sheet->getAtRuleName();

        juce::String url;

        if (const auto src = sheet->getPropertyValue ({ "src", PseudoState (0) }); src.isValid())
            url = getURLFromProperty (sheet->resolveVariables (src));

        if (name == "font-face" && (int) fonts.size() < maxFontFaces)
        {
            juce::String family;

            if (const auto v = sheet->getPropertyValue ({ "font-family", PseudoState (0) }); v.isValid())
                family = sheet->resolveVariables (v).unquoted().trim();

            // A family and URL met again takes the font loaded for them: a
            // text repeating one rule loads its font once, and no more
            // than maxFontFaces fonts are loaded in one call.
            auto loaded = loadedFonts.find ({ family, url });

            // At the limit a new pair loads nothing and loaded stays at the end, which the test
            // below relies on.
            if (loaded == loadedFonts.end() && (int) loadedFonts.size() < maxFontFaces)
                loaded = loadedFonts.emplace (std::make_pair (family, url), provider->loadFont (family, url)).first;

            if (loaded != loadedFonts.end())
            {
                const auto& font = loaded->second;

                // The fonts list outlives the call while loadedFonts does not, so a font listed by
                // an earlier call is caught here.
                const auto known = std::any_of (fonts.begin(), fonts.end(),
                                                [&] (const auto& entry) { return entry.first == family && entry.second == font; });

                if (! known)
                    fonts.emplace_back (family, font);
            }
        }
        else if (name == "import" && url.isNotEmpty() && expanded.count (url) == 0)
        {
            if (const auto code = provider->importStyleSheet (url); code.isNotEmpty())
            {
                Parser parser (code);

                if (const auto error = parser.parse(); error.isNotEmpty())
                {
                    // Leaves the loop with next still on this import, so its sheet is kept in the
                    // list along with those after it.
                    result = juce::Result::fail ("Error at importing " + url + ": " + error);
                    break;
                }

                // Noted before the imported sheets are walked, so a text that imports itself,
                // directly or through another, is expanded once. A repeated import stays in the
                // list as an at-rule sheet, which matching skips.
                expanded.insert (url);

                auto imported = parser.expandShorthands();

                for (auto* s : imported.getSheets())
                    s->setAnimator (animator);

                // The "@import" sheet gives way to the imported ones.
                ++text.next;
                // Must come after next was moved on: push_back may reallocate the vector and leave
                // the reference text dangling, which is also why the loop restarts at once.
                texts.push_back ({ imported.getSheets(), 0 });
                continue;
            }
        }

        // Everything not replaced by imported sheets is kept, including "@font-face" rules and
        // imports that returned no text.
        resolved.add (sheet);
        ++text.next;
    }

    // After a failure the sheets not reached stay as they were, in order.
    for (auto it = texts.rbegin(); it != texts.rend(); ++it)
        for (int i = it->next; i < it->sheets.size(); ++i)
            resolved.add (it->sheets[i]);

    list = std::move (resolved);

    // Also after a failure: the fonts loaded reach every sheet, so that a
    // sheet handed out as it is draws with them as a combined one does.
    if (! fonts.empty())
        for (auto* sheet : list)
            sheet->fonts = fonts;

    // Sheets cached before were merged from the old list and fonts, so none of them may stay.
    clearCache();
    return result;
}

// Collects colours, fonts and headline sizes for Markdown text from the component's sheet. Without
// a component or a sheet the record keeps its defaults.
MarkdownStyleData StyleSheet::Collection::getMarkdownStyleData (juce::Component* c)
{
    MarkdownStyleData data;

    const auto sheet = c != nullptr ? getForComponent (c) : nullptr;

    if (sheet == nullptr)
        return data;

    const PseudoState s (0);
    juce::Rectangle<float> area;

    StyleSheet::Ptr headlines[4];
    StyleSheet::Ptr headlineSheet;

    for (int level = 0; level < 4; ++level)
    {
        // Relies on the four headline types having consecutive values. Headlines are looked up in
        // the shared list, not for the component, and the first one found supplies the colour for
        // all levels.
        headlines[level] = getForSelector (Selector ((ElementType) ((int) ElementType::Headline1 + level)));

        if (headlineSheet == nullptr)
            headlineSheet = headlines[level];
    }

    auto colourOf = [&] (const StyleSheet::Ptr& from, const char* name, juce::Colour defaultColour)
    {
        // A copy is passed, so the call cannot alter the area used by the other lookups.
        auto box = area;
        return from->getColourOrGradient (box, { name, s }, defaultColour).first;
    };

    data.bgColour = colourOf (sheet, "background-color", data.bgColour);
    data.textColour = colourOf (sheet, "color", data.textColour);

    // Held within the sizes the style record reads back.
    data.font = sheet->getFont (s, area);
    // The clamped height is written back to the font, so the size and the font agree, and the bold
    // font is made after that.
    data.fontSize = juce::jlimit (MarkdownStyleData::minFontSize, MarkdownStyleData::maxFontSize, data.font.getHeight());
    data.font = data.font.withHeight (data.fontSize);
    data.boldFont = data.font.boldened();
    data.useSpecialBoldFont = true;

    if (headlineSheet != nullptr)
        data.headlineColour = colourOf (headlineSheet, "color", data.headlineColour);

    // Top and bottom margin in pixels for each level, used when the headline's sheet sets none.
    static constexpr float defaultMargins[4][2] = { { 29.1f, 10.1f }, { 24.4f, 10.1f }, { 19.1f, 10.1f }, { 5.0f, 10.1f } };
    size_t found = 0;

    for (int level = 0; level < 4; ++level)
    {
        const auto& h = headlines[level];

        if (h == nullptr)
            continue;

        auto& factor = data.headlineSizeFactors[(size_t) level];
        const auto pixels = h->resolvePixels (area, { "font-size", s }, factor * data.fontSize);

        // Sizes are kept relative to the text: 24 pixels with a font size of 16 gives 1.5. Without
        // a "font-size" the fallback divides back to the old factor, and zero, negative or
        // non-finite sizes leave it alone.
        if (std::isfinite (pixels) && pixels > 0.0f)
            factor = pixels / data.fontSize;

        // Slots are filled without gaps: with sheets for levels 0 and 2 only, slots 0 and 1 are
        // used, and elementType tells which headline each belongs to.
        auto& margin = data.headlineMarginOverrides[found++];
        margin.elementType = (int) ElementType::Headline1 + level;
        margin.marginTop = h->resolvePixels (area, { "margin-top", s }, defaultMargins[level][0]);
        margin.marginBottom = h->resolvePixels (area, { "margin-bottom", s }, defaultMargins[level][1]);
    }

    return data;
}

} // namespace vantor::simple_css
