// The script multi-page dialog without an interface: its properties and
// their choices, the script methods on a new component (one table of calls
// in order), the description it builds, and its bound functions called as
// the dialog's script calls them ("{BIND::x}"), asynchronously on the script
// thread pool or synchronously before the call returns.

#include "project/ProjectInfo.h"
#include "scripting/content/components/ScriptMultipageDialog.h"
#include "scripting/objects/files/ScriptFile.h"
#include "tests/scripting/content/ContentTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{
using MultipageDialog = ScriptingApi::Content::ScriptMultipageDialog;

const juce::String dialogScript = "const var D = Content.addMultipageDialog(\"D\", 10, 20);\n"
                                  "var calls = [];\n"
                                  "function f(id, value) { calls.push(value); TestContent.noteThread(); }\n";

struct DialogFixture : public CompiledContentFixture
{
    explicit DialogFixture (const juce::String& extra = {}) : CompiledContentFixture (dialogScript + extra) {}

    MultipageDialog& dialog() { return component<MultipageDialog> ("D"); }

    // How often the text is on the console now.
    int consoleCount (const juce::String& text)
    {
        const auto all = mc.getConsoleHandler().getConsoleData().getAllContent();
        int n = 0;

        for (int i = all.indexOf (text); i >= 0; i = all.indexOf (i + 1, text))
            ++n;

        return n;
    }

    // The same once it arrived (the lines are queued for the message
    // thread), waiting at most 5 s.
    int arrivedCount (const juce::String& text)
    {
        pumpUntil ([&] { return consoleCount (text) > 0; }, 5000);
        return consoleCount (text);
    }
};

// The element objects of the first page, as the description holds them.
juce::Array<juce::var> firstPageChildren (MultipageDialog& d)
{
    const auto description = d.createDialogData ({});
    const auto page = description["Children"][0];
    return page["Children"].isArray() ? *page["Children"].getArray() : juce::Array<juce::var>();
}
} // namespace

TEST (ScriptMultipageDialog, PropertiesDefaultsHiddenIdsAndChoices)
{
    DialogFixture f;
    auto& d = f.dialog();

    EXPECT_EQ (d.getObjectName().toString(), "ScriptMultipageDialog");
    ASSERT_EQ (d.getNumIds(), 35);

    const struct { const char* id; juce::var value; } own[] = {
        { "Font", "Default" }, { "FontSize", 16.0 }, { "EnableConsoleOutput", false }, { "DialogWidth", 500 },
        { "DialogHeight", 400 }, { "UseViewport", true }, { "StyleSheet", "Dark" }, { "ConfirmClose", false }
    };

    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (d.getIdFor (27 + i).toString(), own[i].id);
        EXPECT_EQ (d.getPropertyByName (own[i].id), own[i].value) << own[i].id;
    }

    const struct { const char* id; juce::var value; } base[] = {
        { "x", 10 }, { "y", 20 }, { "width", 600 }, { "height", 500 }, { "saveInPreset", false }, { "visible", true },
        { "textColour", (juce::int64) 0xFFFFFFFF }, { "bgColour", (juce::int64) 0x88111111 },
        { "itemColour", (juce::int64) 0xFF90FFB1 }
    };

    for (const auto& b : base)
        EXPECT_EQ (d.getPropertyByName (b.id), b.value) << b.id;

    for (const auto* id : { "saveInPreset", "macroControl", "isPluginParameter", "min", "max", "locked", "itemColour2",
                            "defaultValue", "pluginParameterName", "tooltip", "useUndoManager", "processorId",
                            "parameterId", "isMetaParameter", "linkedTo", "automationID" })
        EXPECT_TRUE (d.isDeactivated (id)) << id;

    for (const auto* id : { "text", "visible", "enabled", "x", "width", "bgColour", "itemColour", "textColour", "parentComponent" })
        EXPECT_FALSE (d.isDeactivated (id)) << id;

    EXPECT_EQ (d.getPropertyOptions ("StyleSheet"),
               juce::StringArray ({ "None", "Property Editor", "RawHTML", "Dark", "Bright", "ModalPopup" }));

    const auto fonts = d.getPropertyOptions ("Font");
    ASSERT_GE (fonts.size(), 2);
    EXPECT_EQ (fonts[0], "Oxygen");
    EXPECT_EQ (fonts[1], "Source Code Pro");
    EXPECT_FALSE (fonts.contains ("Default"));

    // The constants: every type and property name under its own name.
    EXPECT_EQ (f.eval ("D.types.Button").toString(), "Button");
    EXPECT_EQ (f.eval ("D.types.List").toString(), "List");
    EXPECT_EQ (f.eval ("D.ids.Children").toString(), "Children");
    EXPECT_TRUE (f.eval ("D.types.NoSuchType").isVoid());
}

TEST (ScriptMultipageDialog, ScriptMethodsOnANewComponent)
{
    DialogFixture f;
    auto& d = f.dialog();

    const struct { const char* call; juce::var result; } calls[] = {
        { "D.addPage()", 0 },
        { "D.addModalPage()", 1 },
        { "D.add(0, \"Button\", {\"ID\": \"b\"})", 2 },
        { "D.add(3, \"Button\", {\"ID\": \"c\"})", -1 },     // three elements: 3 is none
        { "D.add(-1, \"Button\", {\"ID\": \"c\"})", -1 },
        { "D.add(0, \"Button\", 5)", -1 },                    // no properties object
        { "D.add(0, \"NoSuchType\", {\"ID\": \"u\"})", 3 },   // still added, with a warning
        { "D.add(0, \"Button\", {\"ID\": \"c\", \"Callback\": f})", 4 },
        { "D.add(0, \"Button\", {\"Text\": \"no id\", \"NotAnId\": 1})", 5 },
        { "D.add(2, \"Button\", {\"ID\": \"nested\"})", 6 },  // into an element: it gets "Children"
        { "D.bindCallback(\"x\", f, false)", "{BIND::x}" },
        { "D.navigate(2, false)", true },
        { "D.getElementProperty(2, \"ID\")", juce::var() },
    };

    for (const auto& c : calls)
        EXPECT_EQ (f.eval (c.call), c.result) << c.call;

    EXPECT_EQ (f.arrivedCount ("Illegal type NoSuchType"), 1);
    EXPECT_EQ (f.arrivedCount ("unknown ID NotAnId"), 1);
    EXPECT_EQ (f.consoleCount ("unknown ID ID"), 0);
    EXPECT_EQ (d.getNumElements(), 7);

    // The navigation sets the index at once, with no dialog open.
    EXPECT_EQ (d.getDialogState()->currentPageIndex.load(), 2);

    const auto children = firstPageChildren (d);
    ASSERT_EQ (children.size(), 4);
    EXPECT_EQ (children[0]["Type"].toString(), "Button");
    EXPECT_EQ (children[0]["ID"].toString(), "b");
    EXPECT_EQ (children[0]["Children"][0]["ID"].toString(), "nested");
    EXPECT_EQ (children[1]["Type"].toString(), "NoSuchType");

    // A callable "Callback" becomes the bound "Code".
    EXPECT_EQ (children[2]["Code"].toString(), "{BIND::f}");
    EXPECT_FALSE (children[2].getDynamicObject()->hasProperty ("Callback"));

    // A page made by addPage is no modal page: nothing is shown or bound.
    f.run ("D.showModalPage(0, {}, f);");
    EXPECT_EQ (f.arrivedCount ("0 is not a modal page"), 1);
    pumpFor (20);

    // setElementValue writes under the element's "ID", "" without one.
    f.run ("D.setElementValue(2, 5); D.setElementValue(5, 7); D.setElementValue(99, 1);");
    EXPECT_EQ (f.eval ("D.getState()[\"b\"]"), juce::var (5));
    EXPECT_EQ (d.getDialogState()->getValue (juce::Identifier ("b")), juce::var (5));
    EXPECT_EQ (d.getDialogState()->getValue (juce::Identifier (juce::String())), juce::var (7));

    // getState is the State's object itself; show(true) replaces it.
    const auto before = f.eval ("D.getState()");
    EXPECT_EQ (before.getObject(), d.getDialogState()->getGlobalState().getObject());
    f.run ("D.show(true);");
    const auto after = f.eval ("D.getState()");
    EXPECT_NE (after.getObject(), before.getObject());
    EXPECT_EQ (after.getObject(), d.getDialogState()->getGlobalState().getObject());
    EXPECT_TRUE (f.eval ("D.getState()[\"b\"]").isVoid());

    // setElementProperty writes into the shared element object.
    f.run ("D.setElementProperty(2, \"Text\", \"changed\");");
    EXPECT_EQ (firstPageChildren (d)[0]["Text"].toString(), "changed");

    // After a reset the numbering starts again.
    f.run ("D.resetDialog();");
    EXPECT_EQ (d.getNumElements(), 0);
    EXPECT_EQ (d.getDialogState()->currentPageIndex.load(), 0);
    EXPECT_EQ (f.eval ("D.addPage()"), juce::var (0));
    EXPECT_EQ (d.getLastBackdropMessage(), MultipageDialog::MessageType::Close);

    pumpFor (20);
}

TEST (ScriptMultipageDialog, TheDescriptionCarriesTheComponentsProperties)
{
    DialogFixture f ("D.set(\"text\", \"Title\");\n"
                     "D.set(\"DialogWidth\", 420);\n"
                     "D.set(\"StyleSheet\", \"Bright\");\n"
                     "D.set(\"FontSize\", 21);\n"
                     "D.set(\"itemColour\", 0xFF112233);\n"
                     "D.addPage(); D.addPage();\n");
    auto& d = f.dialog();
    const auto description = d.createDialogData ({});

    EXPECT_EQ (description.getDynamicObject()->getProperties().getName (0).toString(), "StyleData");
    EXPECT_EQ (description["Children"].size(), 2);

    const auto properties = description["Properties"];
    EXPECT_EQ (properties["Header"].toString(), "Title");
    EXPECT_EQ (properties["Company"].toString(), ProjectInfo::getMakerName());
    EXPECT_EQ (properties["ProjectName"].toString(), ProjectInfo::getProductName());
    EXPECT_EQ (properties["Version"].toString(), ProjectInfo::getProductVersion());
    EXPECT_FALSE ((bool) properties["UseGlobalAppData"]);

    const auto layout = description["LayoutData"];
    EXPECT_FALSE (layout.getDynamicObject()->hasProperty ("Style"));
    EXPECT_EQ ((int) layout["DialogWidth"], 420);
    EXPECT_EQ ((int) layout["DialogHeight"], 400);
    EXPECT_EQ (layout["StyleSheet"].toString(), "Bright");
    EXPECT_FALSE ((bool) layout["ConfirmClose"]);
    EXPECT_TRUE ((bool) layout["UseViewport"]);

    const auto style = description["StyleData"];
    EXPECT_EQ ((double) style["FontSize"], 21.0);
    EXPECT_EQ ((juce::int64) style["headlineColour"], (juce::int64) 0xFF112233);
    EXPECT_EQ ((juce::int64) style["textColour"], (juce::int64) 0xFFFFFFFF);
    EXPECT_EQ (style["Font"].toString(), "Default");

    // A given style-sheet code goes into "LayoutData".
    EXPECT_EQ (d.createDialogData ("body { color: red; }")["LayoutData"]["Style"].toString(), "body { color: red; }");

    // loadFromDataFile takes a script file object's path, nothing else.
    const juce::TemporaryFile file;
    d.loadFromDataFile (juce::var (new ScriptingObjects::ScriptFile (&f.module, file.getFile())));
    EXPECT_EQ (d.getDataFile(), file.getFile().getFullPathName());
    f.run ("D.loadFromDataFile(5);");
    EXPECT_EQ (d.getDataFile(), file.getFile().getFullPathName());

    // With no dialog open the export writes nothing and says why.
    EXPECT_EQ (f.eval ("D.exportAsMonolith(undefined)").toString(), "No dialog to export");
}

TEST (ScriptMultipageDialog, BoundFunctionsRunAsynchronouslyOrBeforeTheCallReturns)
{
    RunningContentFixture f (dialogScript + "D.bindCallback(\"async\", f, false);\n"
                                            "D.bindCallback(\"sync\", f, SyncNotification);\n"
                                            "D.bindCallback(\"later\", f, AsyncNotification);\n");
    auto* d = dynamic_cast<MultipageDialog*> (&f.module.component ("D"));
    ASSERT_NE (d, nullptr);

    // Building the description registers them with the State.
    d->createDialogData ({});
    auto s = d->getDialogState();

    for (const auto* id : { "async", "sync", "later" })
        EXPECT_TRUE (s->hasCustomCallback (id)) << id;

    const auto messageThread = juce::Thread::getCurrentThreadId();
    const juce::var syncArgs[] = { "b", 1 };
    EXPECT_TRUE (s->callCustomCallback ("sync", juce::var::NativeFunctionArgs ({}, syncArgs, 2)));

    // Called on this thread before the call returned.
    EXPECT_EQ (f.module.globalSize ("calls"), 1);
    EXPECT_EQ (f.module.scriptThread.load(), messageThread);

    for (const auto* id : { "async", "later" })
    {
        const auto before = f.module.globalSize ("calls");
        const juce::var args[] = { "b", 2 };
        f.module.scriptThread.store (nullptr);
        EXPECT_TRUE (s->callCustomCallback (id, juce::var::NativeFunctionArgs ({}, args, 2)));

        EXPECT_TRUE (pumpUntil ([&] { return f.module.globalSize ("calls") == before + 1; }, 10000))
            << id << ": the queued call ran";
        EXPECT_NE (f.module.scriptThread.load(), messageThread) << id;
    }
}

} // namespace vantor::test
