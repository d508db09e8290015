/*
 * Checks how a script namespace presents its registers, inline functions and constants to the
 * debugger, and how the root's special data finds, clears and arms what it holds. The first three
 * tests share one sample namespace from a builder function, so their expected indexes, names and
 * positions all depend on the order in which that builder fills the tables. The later tests build
 * a root object and work on its special data, which is itself a namespace and also owns the list
 * of further ones.
 */
#include "scripting/engine/debug/CycleCheckState.h"
#include "scripting/engine/debug/DebugInformationObjects.h"
#include "scripting/engine/VantorSpecialData.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

using RootObject = VantorJavascriptEngine::RootObject;
using JavascriptNamespace = RootObject::JavascriptNamespace;
using Location = DebugableObjectBase::Location;

JavascriptNamespace::Ptr makeSynthNamespace()
{
    // The returned counted pointer is what keeps the namespace alive; a test can end its life by
    // clearing that pointer.
    JavascriptNamespace::Ptr ns (new JavascriptNamespace ("Synth"));

    for (auto name : { "gain", "pitch", "mode" })
    {
        // Slot and declaration site are matched by index, so both must be added in the same pass
        // and order.
        ns->registerBank.setRegister (name, 0);
        // The size is read before the add, so the three sites get positions 0, 10 and 20.
        ns->registerDeclarationSites.add ({ "", 10 * ns->registerDeclarationSites.size() });
    }

    ns->inlineFunctionList.add (new RootObject::InlineFunction::Object ("clamp", { "x", "lo" }, "Keeps x above lo.", { "lib.js", 99 }));

    ns->constTable.set ("MAX", 127);
    // Sites follow the order of the constants: MAX is entry 0 and gets 200, NAME is entry 1 and
    // gets 210.
    ns->constDeclarationSites.add ({ "", 200 });
    ns->constTable.set ("NAME", "uninitialised");
    ns->constDeclarationSites.add ({ "", 210 });

    // Only gain gets a comment, which leaves pitch as the case of an entry without a description.
    ns->commentTable.set ("gain", "The output gain.");
    return ns;
}

TEST (JavascriptNamespace, ChildrenAreRegistersThenInlineFunctionsThenConstants)
{
    auto ns = makeSynthNamespace();
    ASSERT_EQ (ns->getNumChildren(), 6);

    struct Expected
    {
        int type;
        const char* name;
        int charIndex;
    };

    // Three registers, one function and two constants give indexes 0 to 2, 3, and 4 to 5. Each
    // position is distinct, so a site paired with the wrong entry shows up.
    const Expected expected[] = { { 0, "Synth.gain", 0 },        { 0, "Synth.pitch", 10 }, { 0, "Synth.mode", 20 },
                                  { 3, "Synth.clamp(x, lo)", 99 }, { 2, "Synth.MAX", 200 },  { 2, "Synth.NAME", 210 } };

    for (int i = 0; i < 6; ++i)
    {
        auto child = ns->getChild (i);
        ASSERT_NE (child, nullptr) << i;
        EXPECT_EQ (child->getEntryType(), expected[i].type) << i;
        EXPECT_EQ (child->getNameText(), expected[i].name) << i;
        EXPECT_EQ (child->getLocation().charNumber, expected[i].charIndex) << i;
    }

    // Six children end at index 5, so 6 is the first index past the end; both it and a negative
    // index give null.
    EXPECT_EQ (ns->getChild (6), nullptr);
    EXPECT_EQ (ns->getChild (-1), nullptr);

    // Documentation comments become the entries' descriptions.
    EXPECT_EQ (ns->getChild (0)->getDescription().getText(), "The output gain.");
    EXPECT_EQ (ns->getChild (1)->getDescription().getText(), "");
    EXPECT_TRUE (ns->getChild (3)->getDescription().getText().contains ("Keeps x above lo."));

    EXPECT_EQ (ns->getChild (4)->getValueText(), "127");
    EXPECT_EQ (ns->getChild (5)->getValueText(), "uninitialised");
}

TEST (JavascriptNamespace, EntriesReadTheSlotsLive)
{
    auto ns = makeSynthNamespace();
    // Both entries are fetched before the values change, so a value copied at creation would fail
    // the checks below.
    auto gain = ns->getChild (0);
    auto max = ns->getChild (4);

    *ns->registerBank.getValuePointer (0) = 0.5;
    // Setting an existing name replaces its value in place, so the entry fetched for index 4 still
    // means MAX.
    ns->constTable.set ("MAX", 100);
    EXPECT_EQ (gain->getValueText(), "0.5");
    EXPECT_EQ (max->getValueText(), "100");

    // Once the namespace is gone the entries read void.
    ns = nullptr;
    EXPECT_EQ (gain->getValueText(), "");
    EXPECT_EQ (max->getValueText(), "");
}

TEST (JavascriptNamespace, DebugFace)
{
    auto ns = makeSynthNamespace();
    EXPECT_EQ (ns->getObjectClassName(), juce::Identifier ("Namespace"));
    EXPECT_EQ (ns->getTypeText(), "Namespace");

    // An entry wrapping the namespace shows it with its members.
    ObjectDebugInformation entry (ns.get(), 8);
    EXPECT_EQ (entry.getNameText(), "Synth");
    EXPECT_EQ (entry.getValueText(), "Synth");
    EXPECT_EQ (entry.getTypeText(), "Namespace");
    EXPECT_EQ (entry.getLookupName(), "Synth");
    EXPECT_EQ (entry.getNumChildren(), 6);
    // Index 3 is the inline function, so the wrapping entry keeps the namespace's own child order.
    EXPECT_EQ (entry.getChild (3)->getEntryType(), 3);

    // An empty namespace has no children (not the "no list" answer).
    JavascriptNamespace empty ("Empty");
    EXPECT_EQ (empty.getNumChildren(), 0);

    RootObject root;
    EXPECT_EQ (root.getSpecialData().getObjectClassName(), juce::Identifier ("RootNamespace"));
}

TEST (VantorSpecialData, NamespacesCallbacksAndTheDebugList)
{
    RootObject::Ptr root (new RootObject());
    auto& data = root->getSpecialData();

    EXPECT_EQ (data.root, root.get());
    // The name "root" finds the special data itself, without any entry in its namespace list.
    EXPECT_EQ (data.getNamespace ("root"), &data);
    EXPECT_EQ (data.getNamespace ("Synth"), nullptr);

    data.namespaces.add (new JavascriptNamespace ("Synth"));
    data.namespaces.add (new JavascriptNamespace ("Ui"));
    EXPECT_EQ (data.getNamespace ("Ui"), data.namespaces[1].get());

    data.callbacks.add (new RootObject::Callback ("onInit", 0, 0.0));
    data.callbacks.add (new RootObject::Callback ("onNoteOn", 0, 0.0));
    EXPECT_EQ (data.getCallback ("onNoteOn"), data.callbacks[1].get());
    EXPECT_EQ (data.getCallback ("onTimer"), nullptr);

    // Clearing an empty list does nothing; a filled one is emptied.
    data.clearDebugInformation();
    EXPECT_TRUE (data.debugInformation.isEmpty());

    data.debugInformation.add (new ObjectDebugInformation (data.namespaces[0].get(), 8));
    data.clearDebugInformation();
    EXPECT_TRUE (data.debugInformation.isEmpty());
}

// An object that takes part in the cycle check and counts how often it is
// armed.
struct ArmCounter : public juce::DynamicObject, public VantorJavascriptEngine::CyclicReferenceCheckBase
{
    // A count instead of a flag, so that being reached through several slots can be told from
    // being reached once.
    void armCycleCheck() override { ++armed; }
    bool walkReferences (CycleCheckState&, const juce::Identifier&) override { return true; }

    int armed = 0;
};

TEST (JavascriptNamespace, ArmingReachesEveryHeldObject)
{
    juce::ReferenceCountedObjectPtr<ArmCounter> held (new ArmCounter());

    RootObject::Ptr root (new RootObject());
    auto& data = root->getSpecialData();
    data.namespaces.add (new JavascriptNamespace ("Synth"));

    // The object refers back to the namespace's owner and sits in two
    // register slots and one constant.
    held->setProperty ("root", root.get());
    data.registerBank.setRegister ("a", held.get());
    data.registerBank.setRegister ("b", held.get());
    data.registerBank.setRegister ("c", 1);
    // This slot lies in a nested namespace, so arming must descend from the special data into its
    // namespaces to reach it.
    data.namespaces[0]->constTable.set ("K", held.get());

    // The root holds nothing to arm itself; its special data arms the rest.
    root->armCycleCheck();
    EXPECT_EQ (held->armed, 0);

    data.armCycleCheck();
    // Arming goes slot by slot without merging duplicates: a and b give two, K gives the third.
    EXPECT_EQ (held->armed, 3);

    // Plain values are not armed and nothing else is.
    data.registerBank.setRegister ("b", 2);
    held->armed = 0;
    data.armCycleCheck();
    EXPECT_EQ (held->armed, 2);

    // The object holds the root, whose special data holds the object. Reference counting cannot
    // free such a cycle, so the link is cut before the pointers go.
    held->removeProperty ("root");
}

} // namespace
} // namespace vantor
