#pragma once

// Helpers of the watch table's tests: a provider of hand-made entries (each
// answer set by the test, children, a popup of its own) and a holder around
// it; the fixture script (tests/editor/data/watch-table-fixture.js) compiled
// in a script module whose provider the table watches; mouse events; and the
// names of a table's rows.

#include "editor/debug/ScriptWatchTable.h"
#include "tests/scripting/content/ContentTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantor::test
{

struct WatchEntry : public DebugInformationBase
{
    using Ptr = juce::ReferenceCountedObjectPtr<WatchEntry>;

    WatchEntry (const juce::String& n, int type, const juce::String& typeTextToUse, const juce::String& v = {})
        : name (n), entryType (type), typeText (typeTextToUse), value (v)
    {
    }

    WatchEntry* add (WatchEntry* child)
    {
        children.add (child);
        return child;
    }

    int getEntryType() const override { return entryType; }
    juce::String getNameText() const override { return name; }
    juce::String getTypeText() const override { return typeText; }
    juce::String getValueText() const override
    {
        ++valueReads;
        return value;
    }
    bool isShownInWatchTable() const override { return shown; }
    int getNumChildren() const override { return children.size(); }
    DebugInformationBase::Ptr getChild (int index) override { return children[index].get(); }

    void doubleClicked (const juce::MouseEvent&, juce::Component* clicked) override
    {
        ++doubleClicks;
        doubleClickedIn = clicked;
    }

    std::unique_ptr<juce::Component> createPopupComponent (const juce::MouseEvent&, juce::Component*) override
    {
        if (! hasPopup)
            return nullptr;

        auto label = std::make_unique<juce::Label> ("popup", name);
        label->setSize (100, 20);
        return label;
    }

    juce::String name;
    int entryType;
    juce::String typeText, value;
    bool shown = true;
    bool hasPopup = false;
    mutable int valueReads = 0;
    int doubleClicks = 0;
    juce::Component* doubleClickedIn = nullptr;
    juce::ReferenceCountedArray<WatchEntry> children;
};

struct WatchProvider : public ApiProviderBase
{
    int getNumDebugObjects() const override { return entries.size(); }
    DebugInformationBase::Ptr getDebugInformation (int index) override { return entries[index].get(); }

    WatchEntry* add (WatchEntry* e)
    {
        entries.add (e);
        return e;
    }

    juce::ReferenceCountedArray<WatchEntry> entries;
};

struct WatchHolder : public ApiProviderBase::Holder
{
    ApiProviderBase* getProviderBase() override { return withProvider ? &provider : nullptr; }

    WatchProvider provider;
    bool withProvider = true;
};

// A provider of hand-made entries:
//   alpha (Variables, "Object")
//     alpha.one (Variables, "Variables"), alpha.two (Constant, "int"),
//     alpha.secret (hidden) with alpha.secret.inner
//   beta (Constant, "Constant")
//     beta.x (Constant, "Object")
//       " x " (Constant, "int")
//   gamma (Register, "Register")
// with the type filter Variables, Constant and Register, all shown.
struct HandMadeWatchFixture
{
    HandMadeWatchFixture()
    {
        auto& p = holder.provider;
        auto* alpha = p.add (new WatchEntry ("alpha", DebugInformation::Variables, "Object", "{...}"));
        alpha->add (new WatchEntry ("alpha.one", DebugInformation::Variables, "Variables", "1"));
        alpha->add (new WatchEntry ("alpha.two", DebugInformation::Constant, "int", "2"));
        auto* secret = alpha->add (new WatchEntry ("alpha.secret", DebugInformation::Variables, "int", "3"));
        secret->shown = false;
        secret->add (new WatchEntry ("alpha.secret.inner", DebugInformation::Variables, "int", "4"));

        auto* beta = p.add (new WatchEntry ("beta", DebugInformation::Constant, "Constant", "{...}"));
        beta->add (new WatchEntry ("beta.x", DebugInformation::Constant, "Object", "{...}"))
            ->add (new WatchEntry (" x ", DebugInformation::Constant, "int", "5"));

        p.add (new WatchEntry ("gamma", DebugInformation::RegisterVariable, "Register", "6"));

        table = std::make_unique<ScriptWatchTable> (&holder);
        table->setSize (600, 300);
        table->getViewState().setDataTypes ({ { DebugInformation::Variables, "Variables", true },
                                              { DebugInformation::Constant, "Constant", true },
                                              { DebugInformation::RegisterVariable, "Register", true } });
        table->rebuildTree();
    }

    WatchHolder holder;
    std::unique_ptr<ScriptWatchTable> table;
};

// The text of the fixture script.
inline juce::String watchFixtureScript()
{
    return juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/editor/data/watch-table-fixture.js").loadFileAsString();
}

// The stored names of the table's rows, in order, joined by "|".
inline juce::String rowNames (const ScriptWatchTable& table)
{
    juce::StringArray names;

    for (auto* r : table.getRows())
        names.add (r->name);

    return names.joinIntoString ("|");
}

// The first node of that stored name in the table's tree, or null.
inline ScriptWatchTable::Info* findNode (const ScriptWatchTable& table, const juce::String& name)
{
    ScriptWatchTable::Info* found = nullptr;

    for (auto* r : table.getRoots())
        if (r->forEach ([&] (ScriptWatchTable::Info::Ptr n)
            {
                if (n->name == name)
                    found = n.get();

                return found != nullptr;
            }, true))
            break;

    return found;
}

// The index of the first row of that stored name, or -1.
inline int rowOf (const ScriptWatchTable& table, const juce::String& name)
{
    for (int i = 0; i < table.getRows().size(); ++i)
        if (table.getRows()[i]->name == name)
            return i;

    return -1;
}

// Types a search text (the field tells its listener later, on the message
// loop: here at once).
inline void setSearch (ScriptWatchTable& table, const juce::String& text)
{
    table.getSearchField().setText (text, false);
    table.textEditorTextChanged (table.getSearchField());
}

// The point in the list (its own coordinates) at x in the row.
inline juce::Point<float> pointInRow (ScriptWatchTable& table, int row, float x)
{
    auto& list = table.getList();
    return { x, (float) (list.getHeaderHeight() + row * list.getRowHeight() + list.getRowHeight() / 2) };
}

// A mouse event on a component at a position in its coordinates.
inline juce::MouseEvent watchMouseEvent (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = {}, int clicks = 1)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), clicks, false);
}

} // namespace vantor::test
