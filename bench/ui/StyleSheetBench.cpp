// Style sheets: reading and building a text of 300 rules (selectors of every
// kind, pseudo states, shorthands, variables, transitions), and the combined
// sheets of a tree of 200 components (a root, 10 panels of 19 widgets),
// first pass (caches emptied before each pass) and cached, with the debug
// text on and off. The reading is timed beside litehtml parsing the same
// text ("ours_us" reading and building, "ours_build_us" the building alone,
// "litehtml_us" per text, "speedup" = litehtml / ours).
// A styled panel of 40 boxes (background, rounded border, one blurred shadow
// each) is painted into an image through the renderer, first paint (a new
// root: every shadow rendered) and repeated (the shadow images kept).
// Message thread only; nothing here runs on the audio thread.

#include "dialogs/css/drawing/CSSRootComponent.h"
#include "dialogs/css/drawing/Renderer.h"
#include "dialogs/css/parser/StyleSheetParser.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#if CORVANE_HAVE_LITEHTML
 #include <litehtml.h>
#endif

namespace
{

using namespace vantor::simple_css;

// The universal rule counts towards numRules, and the loop from 1 adds the rest, so 300 gives 300
// rule blocks. The text depends on i alone, so each call with the same count returns the same
// sheet.
juce::String makeStyleSheetText (int numRules)
{
    const char* types[] = { "div", "button", "label", "input", "select", "p" };
    const char* states[] = { "", ":hover", ":active", ":focus", ":disabled", ":checked", "::before", "::after" };
    juce::String text;

    text << "* { --accent: #3af; color: #ddd; font-size: 14px; }\n";

    for (int i = 1; i < numRules; ++i)
    {
        // Each remainder gives another selector shape: i = 5 writes "p:checked", 1 writes
        // ".c1:hover", 2 writes ".p2 .c2", 3 writes "#w3, .c10" and 4 writes "select.c4".
        // Selectors recur with other values: 40 is a multiple of 8, so i = 1, 41 and 81 all write
        // ".c1:hover".
        switch (i % 5)
        {
            case 0:  text << types[i % 6] << states[i % 8]; break;
            case 1:  text << ".c" << i % 40 << states[i % 8]; break;
            case 2:  text << ".p" << i % 10 << " ." << "c" << i % 40; break;
            case 3:  text << "#w" << i % 200 << ", ." << "c" << (i + 7) % 40; break;
            default: text << types[i % 6] << ".c" << i % 40 << states[(i / 5) % 8]; break;
        }

        text << " {\n";
        text << "  margin: " << i % 7 << "px " << i % 3 << "px;\n";
        // The base keeps the colour at six digits: i = 1 gives 1003d1, where 977 alone would give
        // the three digits 3d1.
        text << "  border: 1px solid #" << juce::String::toHexString (0x100000 + i * 977).getLastCharacters (6) << ";\n";
        // The variable is defined in the universal rule written before the loop.
        text << "  background-color: var(--accent);\n";
        text << "  color: rgba(" << i % 255 << ", 20, 30, 0.5)" << (i % 11 == 0 ? " !important" : "") << ";\n";
        text << "  transition: opacity " << 100 + i % 300 << "ms ease-in-out;\n";
        text << "  border-radius: " << i % 9 << "px;\n";
        text << "  box-shadow: 0px 2px 4px rgba(0, 0, 0, 0.3);\n";
        text << "}\n";
    }

    return text;
}

struct Root : public juce::Component, public CSSRootComponent
{
};

// Builds the components that the generated selectors are looked up for. The class and id names
// must stay in step with makeStyleSheetText(), or fewer rules find a component. 10 panels and 190
// widgets make 200 entries, and the root is added after them.
struct ComponentTree
{
    ComponentTree()
    {
        for (int p = 0; p < 10; ++p)
        {
            auto panel = std::make_unique<juce::Component>();
            // A panel carries two classes in one array, so panel 3 has "p3" and "c9"; widgets
            // below have a single class given as a string.
            panel->getProperties().set ("class", juce::Array<juce::var> { "p" + juce::String (p), "c" + juce::String (p * 3) });
            root.addAndMakeVisible (*panel);

            for (int w = 0; w < 19; ++w)
            {
                // Runs from 0 to 189 over all panels, which keeps the ids unique while the classes
                // wrap at 40. Panel 2, widget 4 is index 42: class "c2", id "w42", a fit for the
                // rule ".p2 .c2".
                const auto index = p * 19 + w;
                std::unique_ptr<juce::Component> widget;

                switch (w % 3)
                {
                    case 0:  widget = std::make_unique<juce::TextButton>(); break;
                    case 1:  widget = std::make_unique<juce::Label>(); widget->getProperties().set ("custom-type", "label"); break;
                    default: widget = std::make_unique<juce::Component>(); break;
                }

                widget->getProperties().set ("class", "c" + juce::String (index % 40));
                widget->getProperties().set ("id", "w" + juce::String (index));

                // Widgets 0, 7 and 14 of each panel, 30 in all, have inline properties besides the
                // sheet's rules.
                if (w % 7 == 0)
                    widget->getProperties().set ("inline-style", "width: 10px; color: red");

                panel->addAndMakeVisible (*widget);
                // The raw pointer has to be taken before the move, which leaves widget null.
                components.push_back (widget.get());
                widgets.push_back (std::move (widget));
            }

            components.push_back (panel.get());
            panels.push_back (std::move (panel));
        }

        components.push_back (&root);
    }

    // Members are destroyed in reverse order: widgets, then panels, then the root, so each child
    // goes before its parent. JUCE parents don't own children added this way; the two vectors do,
    // and the pointers in components own nothing.
    Root root;
    std::vector<std::unique_ptr<juce::Component>> panels, widgets;
    std::vector<juce::Component*> components; // 200, the root last
};

// The counters come from separate clock readings inside each pass, because the benchmark's own
// time covers both parsers together. The parsers and their results are destroyed at the end of the
// loop body, outside those readings.
void styleSheetParse (benchmark::State& state)
{
    const auto text = makeStyleSheetText (300);
    const auto utf8 = text.toStdString();
    double oursSeconds = 0.0, buildSeconds = 0.0;
    int64_t passes = 0;
    int sheets = 0;

#if CORVANE_HAVE_LITEHTML
    double litehtmlSeconds = 0.0;
    size_t litehtmlSelectors = 0;
#endif

    using Clock = std::chrono::steady_clock;

    for (auto _ : state)
    {
        auto start = Clock::now();
        StyleSheet::Parser parser (text);
        parser.parse();
        const auto parsed = Clock::now();
        // Works on what parse() has read, so it must follow it. The clock reading between the two
        // splits off the build share, while the total also includes constructing the parser.
        auto collection = parser.expandShorthands();
        const auto built = Clock::now();
        oursSeconds += std::chrono::duration<double> (built - start).count();
        buildSeconds += std::chrono::duration<double> (built - parsed).count();
        sheets = collection.getSheets().size();
        benchmark::DoNotOptimize (sheets);

#if CORVANE_HAVE_LITEHTML
        start = Clock::now();
        litehtml::css css;
        css.parse_stylesheet (utf8.c_str(), "", nullptr, nullptr);
        // The sorting lies inside litehtml's timed span, so its figure is for parsing and sorting
        // together.
        css.sort_selectors();
        litehtmlSeconds += std::chrono::duration<double> (Clock::now() - start).count();
        litehtmlSelectors = css.selectors().size();
#endif
        ++passes;
    }

    // Defined after the loop because it copies passes at this point. 0.3 s over 100 passes gives
    // 3000 us; the lower bound of 1 prevents a division by zero.
    const auto perPass = [passes] (double seconds) { return seconds * 1.0e6 / (double) juce::jmax ((int64_t) 1, passes); };
    state.counters["ours_us"] = perPass (oursSeconds);
    state.counters["ours_build_us"] = perPass (buildSeconds);
    state.counters["sheets"] = sheets;
#if CORVANE_HAVE_LITEHTML
    state.counters["litehtml_us"] = perPass (litehtmlSeconds);
    state.counters["litehtml_selectors"] = (double) litehtmlSelectors;
    state.counters["speedup"] = oursSeconds > 0.0 ? litehtmlSeconds / oursSeconds : 0.0;
#else
    state.SetLabel ("litehtml missing: run scripts/setup");
#endif
}

// Arguments: cached (0 first pass, 1 cached), debug text (0 off, 1 on).
void styleSheetCombined (benchmark::State& state)
{
    const bool cached = state.range (0) != 0;
    ComponentTree tree;
    auto& collection = tree.root.getCollection();
    StyleSheet::Parser parser (makeStyleSheetText (300));
    parser.parse();
    collection = parser.expandShorthands();
    // Set after the assignment above, so that it applies to the collection the loop queries.
    collection.setUseDebugMode (state.range (1) != 0);

    int found = 0;

    // This untimed walk asks for each component once, so the cached case starts with its lookups
    // already made.
    for (auto* c : tree.components)
        found += collection.getForComponent (c) != nullptr ? 1 : 0;

    for (auto _ : state)
    {
        // Emptying the cache is inside the timed loop, so its cost is part of the first-pass
        // figure.
        if (! cached)
            collection.clearCache();

        // Reset on each pass, so "with_sheet" reports the components of one walk and not a sum
        // over all iterations.
        found = 0;

        for (auto* c : tree.components)
            found += collection.getForComponent (c) != nullptr ? 1 : 0;

        benchmark::DoNotOptimize (found);
    }

    state.counters["components"] = (double) tree.components.size();
    state.counters["with_sheet"] = found;
    state.SetItemsProcessed (state.iterations() * (int64_t) tree.components.size());
}

// A root with 40 boxes in a 8 x 5 grid, each 60 x 30.
struct StyledPanel
{
    StyledPanel()
    {
        root.setBounds (0, 0, 480, 150);
        root.getCollection() = StyleSheet::Collection (
            [] {
                StyleSheet::Parser parser ("div { background: #334455; border-width: 1px; border-color: #8899aa; "
                                           "border-radius: 3px; margin: 4px; box-shadow: 1px 1px 4px black; }");
                parser.parse();
                return parser.expandShorthands().getSheets();
            }());

        for (int i = 0; i < 40; ++i)
        {
            boxes.push_back (std::make_unique<juce::Component>());
            root.addAndMakeVisible (*boxes.back());
            // Fills the rows from the left: box 13 stands in column 5, row 1, at (300, 30). Eight
            // columns of 60 and five rows of 30 fill the root's 480 x 150 exactly.
            boxes.back()->setBounds ((i % 8) * 60, (i / 8) * 30, 60, 30);
        }
    }

    // Draws the boxes directly, without a window or JUCE's own paint traversal. The state watcher
    // belongs to the root and outlives each call, while a Renderer is made anew for each box.
    void paint (juce::Image& image)
    {
        juce::Graphics g (image);

        for (auto& b : boxes)
        {
            const auto sheet = root.getCollection().getForComponent (b.get());
            // setOrigin() is relative to the current origin, so each box must restore the state.
            // Otherwise box 2, at x = 120, would be drawn at 180, after box 1's shift of 60.
            juce::Graphics::ScopedSaveState save (g);
            g.setOrigin (b->getPosition());
            Renderer r (b.get(), root.getStateWatcher());
            // The watcher gets the sheet and the current pseudo state before the background is
            // drawn from them.
            root.getStateWatcher().checkChanges (b.get(), sheet, r.getPseudoClassState());
            r.drawBackground (g, b->getLocalBounds().toFloat(), sheet);
        }
    }

    Root root;
    std::vector<std::unique_ptr<juce::Component>> boxes;
};

// Argument: repeated (0 the first paint of a new panel, 1 a repeated paint).
void styledPanelPaint (benchmark::State& state)
{
    const bool repeated = state.range (0) != 0;
    juce::Image image (juce::Image::ARGB, 480, 150, true, juce::SoftwareImageType());
    auto panel = std::make_unique<StyledPanel>();
    // Gives the repeated case its first paint outside the timing. The other case replaces this
    // panel before it measures anything.
    panel->paint (image);

    int renders = 0;
    int64_t paints = 0;

    for (auto _ : state)
    {
        if (! repeated)
        {
            state.PauseTiming();
            // Building the new panel and destroying the old one both happen while the timing is
            // paused. The new root brings its own state watcher, so nothing carries over from the
            // previous iteration.
            panel = std::make_unique<StyledPanel>();
            state.ResumeTiming();
        }

        // Read after a possible panel change, since the count belongs to that panel's watcher. The
        // difference then covers just the paint that follows.
        const auto before = panel->root.getStateWatcher().getNumShadowRenders();
        panel->paint (image);
        renders += panel->root.getStateWatcher().getNumShadowRenders() - before;
        ++paints;
    }

    state.counters["components"] = (double) panel->boxes.size();
    state.counters["shadow_renders_per_paint"] = (double) renders / (double) juce::jmax ((int64_t) 1, paints);
    state.SetItemsProcessed (state.iterations() * (int64_t) panel->boxes.size());
}

} // namespace

BENCHMARK (styledPanelPaint)->ArgNames ({ "repeated" })->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (styleSheetParse)->Unit (benchmark::kMicrosecond);
// The pairs are cached, then debug: { 0, 1 } is a first pass with the debug text on.
BENCHMARK (styleSheetCombined)->ArgNames ({ "cached", "debug" })->Args ({ 0, 1 })->Args ({ 0, 0 })->Args ({ 1, 1 })->Args ({ 1, 0 })->Unit (benchmark::kMicrosecond);
