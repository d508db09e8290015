#pragma once

// simple_css::StyleSheet::Collection: the style sheets of one parse for one
// style-sheet root, and the combined sheet of each component built from
// them: the inherited values of the "*" rules and of the parent, the
// matching rules in ascending specificity (a rule that matches through
// several of its selectors once, at the most specific of them, which
// answers as merging it at each), the component's "style" text below and
// its "inline-style" text above all of them. Combined sheets are
// cached per component (and per component and selector for the fixed
// selectors of widget parts) until clearCache; the cache holds components
// weakly, and the first lookup after numbered components went removes
// their entries. With the debug flag set a readable text of how each
// combined sheet was built is kept beside it.
//
// performAtRules resolves the at-rules of the main list with a root's data
// provider: each "@font-face" loads its family's font once into the
// collection's font list (a family and URL loaded once per call, at most
// maxFontFaces fonts loaded and kept; every sheet of
// the list and every combined sheet gets the list), each "@import
// url(...)" is replaced by the sheets of the text it names, read and
// resolved in their place. A URL is expanded at most once per call, so a
// text that imports itself, a cycle or a file that two others import ends
// with each text's sheets once; a URL met again, one the provider has no
// text for and an empty text leave their "@import" sheet in the list. A
// text that does not parse ends the call with "Error at importing <url>:
// <the parser's message>", the list holding what was resolved before it.
//
// getMarkdownStyleData gives markdown inside the tree its fonts, colours,
// headline sizes and margins from the component's sheet and the "h1" to
// "h4" rules.
//
// Threads: message thread only (it reads live component trees); no locks.

#include "dialogs/css/sheets/StyleSheet.h"
#include "docs/parser/MarkdownStyleData.h"

#include <map>
#include <tuple>

namespace vantor::simple_css
{

class StyleSheet::Collection
{
public:
    // Loads what a sheet names from outside: the font of a "@font-face"
    // rule, the text of an "@import" rule, the image of a "background-image"
    // url. A root makes one for a batch of loading and deletes it after.
    class DataProvider
    {
    public:
        virtual ~DataProvider() = default;
        virtual juce::Font loadFont (const juce::String& fontName, const juce::String& url) = 0;
        virtual juce::String importStyleSheet (const juce::String& url) = 0;
        virtual juce::Image loadImage (const juce::String& url) = 0;
    };

    // The most matched rules merged into one component's sheet (the most
    // specific ones).
    static constexpr int maxMatchesPerComponent = 1024;

    Collection() = default;

    // Takes a parse's sheets, in source order, as the main list.
    explicit Collection (List sheets) : list (std::move (sheets)) {}

    Collection (const Collection&) = default;
    Collection& operator= (const Collection&) = default;

    bool isEmpty() const noexcept { return list.isEmpty(); }
    const List& getSheets() const noexcept { return list; }
    StyleSheet::Ptr getFirst() const { return list.getFirst(); }

    // Everything that applies to the component, or null when nothing does.
    StyleSheet::Ptr getForComponent (juce::Component* c);

    // The combined sheet of every sheet with a single selector equal to the
    // given one (a "*" request only finds lone "*" sheets, others never do).
    StyleSheet::Ptr getForComponent (juce::Component* c, const Selector& s);

    // The first sheet of the main list one of whose selectors matches the
    // selector alone (a "*" sheet only when no other does).
    StyleSheet::Ptr getForSelector (const Selector& s) const;

    // Null empties both caches; a component drops its own combined sheet
    // (false when it had none) and leaves the selector cache alone.
    bool clearCache (juce::Component* c = nullptr);

    // The other collection's sheets become the list of the component: they
    // apply to its descendants (in an isolated collection to it too).
    void setSheetsForComponent (juce::Component* c, const Collection& other);

    void setAnimator (Animator* a);

    // Every sheet of the main list and of both caches (live entries).
    void forEach (const std::function<void (StyleSheet::Ptr)>& f);

    // Sets the variable on every sheet forEach visits.
    void setPropertyVariable (const juce::Identifier& name, const juce::var& value);

    // When set, only the per-component lists are consulted.
    void setIsolated (bool shouldBeIsolated) noexcept { isolated = shouldBeIsolated; }

    void setUseDebugMode (bool shouldUseDebugMode) noexcept { debugMode = shouldUseDebugMode; }

    // How the component's cached combined sheet was built ("" when it has
    // none or the debug flag was clear).
    juce::String getDebugText (juce::Component* c) const;

    void setFonts (std::vector<std::pair<juce::String, juce::Font>> newFonts) { fonts = std::move (newFonts); }
    const std::vector<std::pair<juce::String, juce::Font>>& getFonts() const noexcept { return fonts; }

    // The most "@font-face" families kept (each sheet holds a copy of the
    // list).
    static constexpr int maxFontFaces = 256;

    // Resolves "@font-face" and "@import" with the provider (nothing
    // without one); the failure of an imported text that does not parse.
    juce::Result performAtRules (DataProvider* provider);

    // The markdown style of the component: the defaults without a combined
    // sheet for it.
    MarkdownStyleData getMarkdownStyleData (juce::Component* c);

    // The sheets' texts joined in order.
    juce::String toString() const;

    // Cache sizes, dead entries included (for tests and the debug view).
    int getNumCachedComponents() const noexcept { return (int) componentCache.size(); }
    int getNumCachedSelectors() const noexcept { return (int) selectorCache.size(); }

private:
    struct ComponentListEntry
    {
        juce::Component::SafePointer<juce::Component> component;
        List sheets;
    };

    struct ComponentCacheEntry
    {
        juce::Component::SafePointer<juce::Component> component;
        StyleSheet::Ptr sheet;
        juce::String debugText;
    };

    struct SelectorCacheEntry
    {
        juce::Component::SafePointer<juce::Component> component;
        StyleSheet::Ptr sheet;
    };

    // (component identity or 0, selector type, selector name)
    using SelectorKey = std::tuple<juce::int64, int, juce::String>;

    StyleSheet::Ptr buildForComponent (juce::Component& c, const StyleSheet::Ptr& parentSheet);
    void purgeDeadEntries();

    bool isolated = false;
    std::vector<ComponentListEntry> perComponentLists;
    bool debugMode = true;
    std::map<SelectorKey, SelectorCacheEntry> selectorCache;
    std::map<juce::int64, ComponentCacheEntry> componentCache;
    Animator* animator = nullptr;
    std::vector<std::pair<juce::String, juce::Font>> fonts;
    List list;

    juce::uint64 releasesSeen = 0;
};

} // namespace vantor::simple_css
