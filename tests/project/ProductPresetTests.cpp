// The product preset: the module tree as stored and as the plug-in builds
// it, the interface layout in the "Interface" processor's design tree, and
// the interface as its compilation leaves it (home screen shown, every
// window, pop-up and overlay hidden; fonts and images at hand).

#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/processor/FrontendProcessor.h"
#include "project/EmbeddedProject.h"
#include "scripting/content/ScriptingContent.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantor
{
namespace
{

// Reads one property from each direct child, in child order. A child without the property adds an
// empty string instead of being skipped, so comparing the result with a literal list checks the
// number of children, their order and their names in one go.
juce::StringArray idsOf (const juce::ValueTree& tree, const char* idProperty)
{
    juce::StringArray ids;
    for (const auto& c : tree)
        ids.add (c[idProperty].toString());
    return ids;
}

// The node that holds a processor's children. When there is none, the result is an invalid tree,
// which has no children and whose own lookups are invalid too, so calls can be nested without a
// check at each step.
juce::ValueTree childProcessors (const juce::ValueTree& processor)
{
    return processor.getChildWithName ("ChildProcessors");
}

// The module tree's facts that the product fixes: four chains under
// "corvane01" (the MIDI chain holding only "Interface"), no sound generator,
// the pitch chain bypassed, straight stereo routing, eight macros at 0
// without a controller.
void expectProductModuleTree (const juce::ValueTree& root, const char* where)
{
    // The same checks run on the stored and on the built tree; the trace tells in a failure which
    // of the two it was.
    SCOPED_TRACE (where);
    EXPECT_EQ (root["Type"].toString(), "SynthChain");
    EXPECT_EQ (root["ID"].toString(), "corvane01");

    const auto chains = childProcessors (root);
    // The checks below pick the chains by index (0 MIDI, 1 gain, 2 pitch, 3 effects), so they only
    // make sense once this order holds. A failed ASSERT leaves this function only; the calling
    // test goes on.
    ASSERT_EQ (idsOf (chains, "ID"), juce::StringArray ({ "Midi Processor", "GainModulation", "PitchModulation", "FX" }));

    // The types are compared in the same order as the IDs. Chains 1 and 2 share the type
    // "ModulatorChain", so only the ID tells gain from pitch.
    juce::StringArray types;
    for (const auto& c : chains)
        types.add (c["Type"].toString());
    EXPECT_EQ (types, juce::StringArray ({ "MidiProcessorChain", "ModulatorChain", "ModulatorChain", "EffectChain" }));

    const auto scripts = childProcessors (chains.getChild (0));
    ASSERT_EQ (scripts.getNumChildren(), 1);
    EXPECT_EQ (scripts.getChild (0)["Type"].toString(), "ScriptProcessor");
    EXPECT_EQ (scripts.getChild (0)["ID"].toString(), "Interface");
    EXPECT_FALSE ((bool) scripts.getChild (0)["Bypassed"]);

    // Starts at 1, as chain 0 holds the script. A chain passes with an empty "ChildProcessors"
    // node as well as with none.
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ (childProcessors (chains.getChild (i)).getNumChildren(), 0) << chains.getChild (i)["ID"].toString();

    EXPECT_FALSE ((bool) chains.getChild (1)["Bypassed"]);
    EXPECT_DOUBLE_EQ ((double) chains.getChild (1)["Intensity"], 1.0);
    EXPECT_TRUE ((bool) chains.getChild (2)["Bypassed"]);
    EXPECT_FALSE ((bool) chains.getChild (3)["Bypassed"]);

    // A property that is not there reads as 0, so the check of Channel0 would also pass on a
    // missing matrix; the source count of 2, Channel1 and the sends at -1 would not.
    const auto matrix = root.getChildWithName ("RoutingMatrix");
    EXPECT_EQ ((int) matrix["NumSourceChannels"], 2);
    EXPECT_EQ ((int) matrix["Channel0"], 0);
    EXPECT_EQ ((int) matrix["Channel1"], 1);
    EXPECT_EQ ((int) matrix["Send0"], -1);
    EXPECT_EQ ((int) matrix["Send1"], -1);

    const auto macros = root.getChildWithName ("macro_controls");
    ASSERT_EQ (macros.getNumChildren(), 8);
    for (int i = 0; i < 8; ++i)
    {
        // Names count from 1 and indices from 0: child 0 is "Macro 1", child 7 is "Macro 8".
        EXPECT_EQ (macros.getChild (i)["name"].toString(), "Macro " + juce::String (i + 1));
        EXPECT_DOUBLE_EQ ((double) macros.getChild (i)["value"], 0.0);
        EXPECT_EQ ((int) macros.getChild (i)["midi_cc"], -1);
    }
}

// Goes by position, not by ID: first chain of the root, then first processor in that chain.
// expectProductModuleTree pins both places, so a chain put before "Midi Processor" fails there and
// would make this return another node.
juce::ValueTree interfaceNode (const juce::ValueTree& preset)
{
    return childProcessors (childProcessors (preset).getChild (0)).getChild (0);
}

// Builds the whole processor when it is constructed, so each test that declares one starts from a
// fresh compilation. It owns the processor: what content() returns must not be used after the
// Product is gone.
struct Product
{
    std::unique_ptr<FrontendProcessor> processor { FrontendProcessor::create (EmbeddedProject::open()) };

    ScriptingApi::Content& content()
    {
        auto* script = processor->findInterfaceScriptProcessor();
        EXPECT_NE (script, nullptr);
        return *script->getScriptingContent();
    }

    // An unknown id gives an empty value, which converts to false. The expectation here is what
    // makes a mistyped id fail in a list of components expected to be hidden.
    juce::var property (const char* id, const char* name)
    {
        auto* c = content().getComponentWithName (id);
        EXPECT_NE (c, nullptr) << id;
        return c != nullptr ? c->getPropertyByName (name) : juce::var();
    }
};

} // namespace

TEST (ProductPreset, TheStoredAndTheBuiltTreeHoldTheFourChainsAndNoSoundGenerator)
{
    const auto project = EmbeddedProject::open();
    ASSERT_TRUE (project.result.wasOk()) << project.result.getErrorMessage();
    expectProductModuleTree (project.preset, "stored");

    // The script's other callbacks are empty; the product handles no MIDI.
    const auto script = interfaceNode (project.preset)["Script"].toString();
    // An exact text match, line breaks included: a statement or even a space added to the
    // callback's body fails it.
    EXPECT_TRUE (script.contains ("function onNoteOn()\n{\n}"));
    EXPECT_TRUE (script.contains ("function onControl(number, value)\n{\n}"));

    Product product;
    auto* root = product.processor->getRootChain();
    EXPECT_EQ (root->getHandler()->getNumProcessors(), 0);
    EXPECT_EQ (root->getNumMacroControls(), 8);
    for (int i = 0; i < root->getNumMacroControls(); ++i)
    {
        EXPECT_EQ (root->getMacroControlData (i)->getCurrentValue(), 0.0f) << i;
        EXPECT_EQ (root->getMacroControlData (i)->getMidiController(), -1) << i;
    }

    // The running processor is written back to a tree and held to the same facts, so a value lost
    // or changed between loading and exporting shows up under "built".
    expectProductModuleTree (root->exportAsValueTree(), "built");
}

TEST (ProductPreset, TheDesignTreeHoldsTheHomeScreenInTableOrderWithParentsAndPositions)
{
    const auto project = EmbeddedProject::open();
    const auto uiData = interfaceNode (project.preset).getChildWithName ("UIData");
    ASSERT_EQ (uiData.getNumChildren(), 1);

    const auto design = uiData.getChild (0);
    EXPECT_TRUE (design.hasType ("ContentProperties"));
    EXPECT_EQ (design["DeviceType"].toString(), "Desktop");

    // Later components lie above earlier ones.
    EXPECT_EQ (idsOf (design, "id"),
               juce::StringArray ({ "BlackBackground", "Background", "AddLibraryButton", "MainLogo", "KeySwitchSettingsButton",
                                    "UpdateNoticePanel", "UpdateNoticeButton1", "UpdateNoticeButton2", "LibraryPanel",
                                    "KeySwitchSettingsPanel", "GetExpansionFilePanel", "DownLoadInstallPanel", "ZoomPanel",
                                    "InstrumentDragOverlay", "VSDialogPanel", "UpdatesListPanel" }));

    // Searches breadth first: nodes are taken from the front and their children added at the end,
    // so with a repeated id the node nearest the root wins. The result refers to the node in the
    // tree itself, not a copy, so its parent can be asked for. An unknown id is reported here and
    // gives an invalid tree.
    const auto node = [&] (const char* id)
    {
        juce::ValueTree found;
        juce::Array<juce::ValueTree> pending { design };

        while (! pending.isEmpty() && ! found.isValid())
        {
            const auto t = pending.removeAndReturn (0);

            if (t["id"].toString() == id)
                found = t;

            for (const auto& c : t)
                pending.add (c);
        }

        EXPECT_TRUE (found.isValid()) << id;
        return found;
    };

    // A coordinate that is not stored reads as 0.
    const auto bounds = [&] (const char* id)
    {
        const auto n = node (id);
        return juce::Rectangle<int> ((int) n["x"], (int) n["y"], (int) n["width"], (int) n["height"]);
    };

    // Each node sits below its parent, which it also names.
    struct Placement
    {
        const char* id;
        // Empty for a component directly under the design root.
        const char* parent;
        juce::Rectangle<int> bounds;
    };

    // For example, ZoomPanel ends at 1125 + 20 = 1145 and 574 + 20 = 594, exactly the bottom right
    // corner of the 1145 x 594 interface.
    const Placement placements[] = {
        { "Background", "", { -131, 0, 1145, 594 } },
        { "MainLogo", "", { 262, 229, 364, 75 } },
        { "AddLibraryButton", "", { 800, 12, 90, 30 } },
        { "ZoomPanel", "", { 1125, 574, 20, 20 } },
        { "LibrarySearchPanel", "LibraryPanel", { 4, 12, 228, 30 } },
        { "LibraryDisplayPanel", "LibraryViewport", { 1, 0, 212, 532 } },
        { "KeySwitchAllStartNoteSelector", "AllStartHolder", { 1, 1, 73, 28 } },
        { "FilePathValue", "FilePathHolderPanel", { 5, 0, 374, 30 } },
        { "ExpFileResult", "GetExpansionFilePanel", { 80, 190, 590, 30 } },
        { "ShowMissingArchivesPanel", "DownLoadInstallPanel", { 30, 159, 760, 311 } },
        { "VSDialogOK", "VSDialogPanel", { 502, 429, 140, 40 } },
        { "UpdatesListClose", "UpdatesListPanel", { 582, 350, 140, 32 } },
    };

    for (const auto& p : placements)
    {
        const auto n = node (p.id);
        EXPECT_EQ (bounds (p.id), p.bounds) << p.id;
        // The parent of a top-level component is the "ContentProperties" node, not a "Component",
        // and counts as no parent. The nesting and the "parentComponent" property are stored
        // separately, so both are checked.
        EXPECT_EQ (n.getParent().hasType ("Component") ? n.getParent()["id"].toString() : juce::String(), juce::String (p.parent)) << p.id;
        EXPECT_EQ (n["parentComponent"].toString(), juce::String (p.parent)) << p.id;
    }

    // The stored list rows: six libraries, three categories, 24 instruments.
    int libraries = 0, categories = 0, instruments = 0;
    // Only direct children of the panel are counted, and the prefixes exclude each other, so a row
    // adds to one count at most.
    for (const auto& row : node ("LibraryDisplayPanel"))
    {
        const auto id = row["id"].toString();
        libraries += id.startsWith ("iLibPanel") ? 1 : 0;
        categories += id.startsWith ("iCatPanel") ? 1 : 0;
        instruments += id.startsWith ("iInstPanel") ? 1 : 0;
    }
    EXPECT_EQ (libraries, 6);
    EXPECT_EQ (categories, 3);
    EXPECT_EQ (instruments, 24);

    // Colours are stored as numbers; a default of the type stands where a row
    // says nothing else.
    EXPECT_EQ ((juce::int64) node ("BlackBackground")["itemColour"], (juce::int64) 0xFF000000);
    EXPECT_EQ (node ("Background")["fileName"].toString(), "{PROJECT_FOLDER}SettingsBackground_1145_594.png");
    EXPECT_DOUBLE_EQ ((double) node ("AddLibraryButton")["scaleFactor"], 0.5);
    EXPECT_TRUE ((bool) node ("AddLibraryButton")["isMomentary"]);
    EXPECT_FALSE ((bool) node ("AddLibraryButton")["saveInPreset"]);
    EXPECT_FALSE ((bool) node ("PauseDownloadBtn")["isMomentary"]);
    EXPECT_EQ (node ("ZoomPanel")["allowCallbacks"].toString(), "Clicks, Hover & Dragging");
    // The items are one string with a line for each; this takes the first line, and the next check
    // counts them all.
    EXPECT_EQ (node ("KeySwitchStartMIDICCNumberSelector")["items"].toString().upToFirstOccurrenceOf ("\n", false, false), "3");
    EXPECT_EQ (juce::StringArray::fromLines (node ("KeySwitchStartMIDICCNumberSelector")["items"].toString()).size(), 25);
}

// Needs no editor window: the properties are read straight from the script's components once the
// processor has been made.
TEST (ProductPreset, AfterCompilationTheHomeScreenShowsAndEveryWindowPopupAndOverlayIsHidden)
{
    Product product;
    auto& content = product.content();

    // Every stored component exists, with no script adding one.
    EXPECT_EQ (content.getNumComponents(), content.countDesignNodes());
    EXPECT_EQ (content.getContentWidth(), 1145);
    EXPECT_EQ (content.getContentHeight(), 594);

    for (const auto* shown : { "BlackBackground", "Background", "AddLibraryButton", "MainLogo", "KeySwitchSettingsButton",
                               "LibraryPanel", "LibraryViewport", "LibraryDisplayPanel", "ZoomPanel" })
        EXPECT_TRUE ((bool) product.property (shown, "visible")) << shown;

    // UpdateNoticeButton1 and 2 are siblings of UpdateNoticePanel in the design tree, not its
    // children, so they are checked on their own. The last two ids are samples of the 6 + 3 + 24 =
    // 33 stored list rows.
    for (const auto* hidden : { "UpdateNoticePanel", "UpdateNoticeButton1", "UpdateNoticeButton2", "KeySwitchSettingsPanel",
                                "GetExpansionFilePanel", "DownLoadInstallPanel", "InstrumentDragOverlay", "VSDialogPanel",
                                "UpdatesListPanel", "ObjectOpeningPanel", "ObjectClosingPanel", "LibraryDragOverlay",
                                "ApplySettingsButton", "DownloadInstallProgressPanel", "ShowMissingArchivesPanel", "GetLinkPanel",
                                "ResumeInstallPanel", "DownloadInstallStartPanel", "GetUserDownloadPanel", "GetArchiveFolderPanel",
                                "DeleteDataFilesBtn", "BrowseForLinkDirectoryButton1", "AcceptLinkDirectoryButton1",
                                "iLibPanel1", "iInstPanel24" })
        EXPECT_FALSE ((bool) product.property (hidden, "visible")) << hidden;

    // The interface fonts and images are the embedded ones.
    EXPECT_NE (product.processor->getCustomTypeface ("Inter"), nullptr);
    EXPECT_NE (product.processor->getCustomTypeface ("Barlow"), nullptr);
    // Compares the typeface objects, not their names. Two null pointers would also be equal, which
    // the check of "Inter" above rules out.
    EXPECT_EQ (product.processor->getGlobalFont().getTypefacePtr(), product.processor->getCustomTypeface ("Inter"));
}

} // namespace vantor
