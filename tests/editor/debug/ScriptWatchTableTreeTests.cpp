// The watch table's tree on a script module's real provider (the fixture
// script tests/editor/data/watch-table-fixture.js): the level-0 nodes in the
// provider's order, the names of nested nodes, the depth cap, children
// hidden from the watch table, the walk that stops at a true visitor, and
// what a recompilation keeps (expansion through the expanded list) and
// clears (a root that names no entry). The hand-made provider shows the
// hidden child's subtree and the trimmed, indented name.

#include "tests/editor/debug/WatchTableTestSupport.h"

namespace vantor::test
{
namespace
{

using Info = ScriptWatchTable::Info;
using ViewState = ScriptWatchTable::ViewState;

struct ScriptWatchFixture
{
    // Tall enough for every row of the fixture script.
    explicit ScriptWatchFixture (const juce::String& script = watchFixtureScript()) : compiled (script) { table.setSize (600, 1000); }

    // The names of the provider's entries that the watch table shows, in
    // the provider's order.
    juce::StringArray providerNames()
    {
        juce::StringArray names;
        const LockHelpers::ScopedCheckedLock sl (&compiled.mc, LockHelpers::Type::ScriptLock);
        auto* provider = compiled.module.getProviderBase();

        for (int i = 0; i < provider->getNumDebugObjects(); ++i)
            if (auto e = provider->getDebugInformation (i); e != nullptr && e->isShownInWatchTable())
                names.add (e->getNameText().trim());

        return names;
    }

    void recompile (const juce::String& script)
    {
        compiled.module.doc ("onInit").setTextNow (script);
        const auto r = compileAndWait (compiled.module);
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    CompiledContentFixture compiled;
    ScriptWatchTable table { &compiled.module };
};

TEST (ScriptWatchTable, TheTreeFollowsTheScriptsEntries)
{
    ScriptWatchFixture f;
    auto& table = f.table;

    // Level 0: one node per shown entry, in the provider's order.
    juce::StringArray rootNames;

    for (auto* r : table.getRoots())
    {
        EXPECT_EQ (r->level, 0);
        EXPECT_EQ (r->getParent(), nullptr);
        rootNames.add (r->name);
    }

    EXPECT_EQ (rootNames, f.providerNames());
    ASSERT_TRUE (rootNames.contains ("config"));
    EXPECT_LT (rootNames.indexOf ("counter"), rootNames.indexOf ("config"));
    EXPECT_LT (rootNames.indexOf ("config"), rootNames.indexOf ("notes"));

    // Nested members carry one leading space per level; the name column
    // shows the last part after the indentation.
    auto* x = findNode (table, "  config.inner.x");
    ASSERT_NE (x, nullptr);
    EXPECT_EQ (x->level, 2);
    EXPECT_EQ (x->getParent()->name, " config.inner");
    EXPECT_EQ (x->typeText, "int");
    EXPECT_EQ (table.getTextForColumn (ScriptWatchTable::nameColumn, x, false), "  x");
    EXPECT_EQ (table.getTextForColumn (ScriptWatchTable::nameColumn, x, true), "config.inner.x");
    EXPECT_NE (findNode (table, "   config.inner.list[2]"), nullptr);
    EXPECT_NE (findNode (table, " notes[0]"), nullptr);

    // Twelve nested objects: the node ten levels down has no children,
    // although its entry has one.
    juce::String chain = "deep";
    Info* last = nullptr;

    for (int level = 0; level <= ScriptWatchTable::maxTreeLevel; ++level)
    {
        const auto name = juce::String::repeatedString (" ", level) + chain;
        last = findNode (table, name);
        ASSERT_NE (last, nullptr) << name;
        chain << ".a";
    }

    EXPECT_TRUE (last->children.isEmpty());
    EXPECT_EQ (last->source->getNumChildren(), 1);
    EXPECT_EQ (findNode (table, juce::String::repeatedString (" ", 11) + chain), nullptr);

    // The API object's constants are not shown in the watch table: the
    // node has no children although its entry has many.
    auto* colours = findNode (table, "Colours");
    ASSERT_NE (colours, nullptr);
    EXPECT_GT (colours->source->getNumChildren(), 0);
    EXPECT_TRUE (colours->children.isEmpty());
}

TEST (ScriptWatchTable, AHiddenChildIsNeverListedWithItsSubtree)
{
    HandMadeWatchFixture f;
    auto& table = *f.table;
    table.getViewState().toggleExpandAll();

    EXPECT_EQ (rowNames (table), "alpha| alpha.one| alpha.two|beta| beta.x|  x|gamma");

    for (const auto* search : { "secret", "inner" })
    {
        setSearch (table, search);
        EXPECT_EQ (rowNames (table), "") << search;
    }

    // The entry's name is trimmed before the level's spaces go in front.
    auto* x = findNode (table, "  x");
    ASSERT_NE (x, nullptr);
    EXPECT_EQ (x->source->getNameText(), " x ");
}

TEST (ScriptWatchTable, AWalkStopsAtTheFirstTrueVisitor)
{
    HandMadeWatchFixture f;
    auto* alpha = f.table->getRoots()[0].get();
    ASSERT_NE (alpha, nullptr);

    const struct
    {
        juce::String stopAt;
        bool force;
        const char* visited;
        bool result;
    } cases[] = {
        { "alpha", true, "alpha", true },
        { " alpha.one", true, "alpha| alpha.one", true },
        { "none", true, "alpha| alpha.one| alpha.two", false },
        // Collapsed and not forced: the children are not walked.
        { "none", false, "alpha", false },
    };

    for (const auto& c : cases)
    {
        juce::StringArray visited;
        const auto result = alpha->forEach ([&] (Info::Ptr n)
        {
            visited.add (n->name);
            return n->name == c.stopAt;
        }, c.force);

        EXPECT_EQ (visited.joinIntoString ("|"), c.visited) << c.stopAt;
        EXPECT_EQ (result, c.result) << c.stopAt;
    }
}

TEST (ScriptWatchTable, ARecompilationKeepsExpansionAndClearsARootThatIsGone)
{
    ScriptWatchFixture f;
    auto& table = f.table;
    auto& state = table.getViewState();

    // Expanded through the expand column, rooted at a member of config.
    auto* config = findNode (table, "config");
    ASSERT_NE (config, nullptr);
    table.mouseDown (watchMouseEvent (table.getList(), pointInRow (table, rowOf (table, "config"), 10.0f)));
    EXPECT_TRUE (state.containsName ("config", ViewState::expandedList));
    EXPECT_NE (rowOf (table, " config.inner"), -1);

    auto* inner = findNode (table, " config.inner");
    ASSERT_NE (inner, nullptr);
    state.toggleRoot (*inner);
    EXPECT_EQ (state.getRoot(), " config.inner");
    EXPECT_EQ (rowNames (table), " config.inner");

    // Collapsing the branch that holds the root keeps it.
    table.mouseDown (watchMouseEvent (table.getList(), pointInRow (table, 0, 10.0f)));
    EXPECT_EQ (state.getRoot(), " config.inner");
    EXPECT_TRUE (inner->expanded);

    // The next compilation makes new nodes: the expanded list restores
    // expansion, the root that still names an entry stays.
    f.recompile (watchFixtureScript() + "\nvar added = 1;\n");
    auto* configAgain = findNode (table, "config");
    ASSERT_NE (configAgain, nullptr);
    EXPECT_NE (configAgain, config);
    EXPECT_TRUE (configAgain->expanded);
    EXPECT_TRUE (findNode (table, " config.inner")->expanded);
    EXPECT_EQ (state.getRoot(), " config.inner");
    EXPECT_NE (findNode (table, "added"), nullptr);

    // A compilation without config: the root names no entry and is cleared;
    // the expanded names stay in their list.
    f.recompile ("var counter = 1;\nvar notes = [1];\n");
    EXPECT_EQ (state.getRoot(), "");
    EXPECT_EQ (findNode (table, "config"), nullptr);
    EXPECT_TRUE (state.containsName ("config", ViewState::expandedList));
    EXPECT_NE (rowOf (table, "counter"), -1);
}

TEST (ScriptWatchTable, WithoutAProviderTheTreeStaysEmpty)
{
    HandMadeWatchFixture f;
    auto& table = *f.table;
    ASSERT_FALSE (table.getRows().isEmpty());

    f.holder.withProvider = false;
    table.rebuildTree();
    EXPECT_TRUE (table.getRoots().isEmpty());
    EXPECT_TRUE (table.getRows().isEmpty());
    EXPECT_EQ (table.getEmptyText(), "No data values");

    // Cleared: the nodes go at once, the list follows on the message
    // thread (and not at all once the table is gone).
    f.holder.withProvider = true;
    table.rebuildTree();
    ASSERT_FALSE (table.getRows().isEmpty());
    f.holder.notifyProviderCleared();
    EXPECT_TRUE (table.getRows().isEmpty());
    EXPECT_TRUE (table.getRoots().isEmpty());
    pumpFor (20);
    EXPECT_EQ (table.getList().getNumRows(), 0);

    f.table->rebuildTree();
    f.holder.notifyProviderCleared();
    f.table = nullptr;
    pumpFor (20);
}

TEST (ScriptWatchTable, ABusyProviderIsReadAgainLater)
{
    HandMadeWatchFixture f;
    auto& table = *f.table;
    f.holder.provider.add (new WatchEntry ("delta", DebugInformation::Variables, "int", "1"));
    f.holder.provider.entries[2]->value = "7";

    {
        // A compilation holds the provider: the rebuild and the value tick
        // read nothing and leave what is there.
        const ApiProviderBase::Holder::RebuildScope compiling (&f.holder);
        table.rebuildTree();
        table.refreshValues();
        EXPECT_EQ (rowNames (table), "alpha|beta|gamma");
        EXPECT_TRUE (table.getChangedRows().isZero());
    }

    // The rebuild is asked for again by the updater; the next tick reads.
    EXPECT_TRUE (pumpUntil ([&] { return findNode (table, "delta") != nullptr; }, 30000))
        << "the refused rebuild was not tried again (waited 30 s)";
    EXPECT_EQ (rowNames (table), "alpha|beta|gamma|delta");
    table.refreshValues();
    EXPECT_EQ (table.getTextForColumn (ScriptWatchTable::valueColumn, table.getRows()[2].get(), false), "7");
}

TEST (ScriptWatchTable, AValueThatHoldsItselfGivesABoundedTree)
{
    // 128 references to itself at every level: without a bound, 128^10
    // nodes.
    ScriptWatchFixture f ("var a = [];\nfor (i = 0; i < 128; i++) a.push(a);\n");
    auto* a = findNode (f.table, "a");
    ASSERT_NE (a, nullptr);

    int nodes = 0;
    int deepest = 0;

    for (auto* r : f.table.getRoots())
        r->forEach ([&] (Info::Ptr n)
        {
            ++nodes;
            deepest = juce::jmax (deepest, n->level);
            return false;
        }, true);

    // Filled level by level: the upper levels are whole.
    EXPECT_EQ (nodes, ScriptWatchTable::maxTreeNodes);
    EXPECT_EQ (deepest, 3);
    EXPECT_EQ (a->children.size(), 128);
    EXPECT_EQ (a->children[5]->children.size(), 128);

    // Every node listed at once, each with its value.
    f.table.getViewState().toggleExpandAll();
    EXPECT_EQ (f.table.getRows().size(), nodes);
    EXPECT_TRUE (f.table.getTextForColumn (ScriptWatchTable::valueColumn, a, false).contains ("[...]"));
}

} // namespace
} // namespace vantor::test
