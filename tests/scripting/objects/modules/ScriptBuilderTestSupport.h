#pragma once

// A root chain (48 kHz, 512 samples) with a script processor "RootScript"
// in its MIDI chain and a test sine "Sine" whose MIDI chain holds a second
// script processor "InnerScript": builders are made for either script, and
// the initialisation window of a script's content is opened as its onInit
// would. The thread guard has not started (no block ran), so tree changes
// run at once on the calling thread; removed modules are deleted on the
// message thread (removed() pumps it until they are).

#include "core/tree/midi/MidiProcessorChain.h"
#include "frontend/controller/ProcessorChangeHandler.h"
#include "scripting/content/ScriptingContent.h"
#include "scripting/objects/modules/ScriptBuilder.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "tests/core/tree/synth/RootChainTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <vector>

namespace vantor::test
{

using BuilderPtr = juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptBuilder>;

// The kinds the processor-change listeners hear, in order.
struct HeardTreeChanges : public MainController::ProcessorChangeHandler::Listener
{
    explicit HeardTreeChanges (MainController& m) : mc (m) { mc.getProcessorChangeHandler().addProcessorChangeListener (this); }
    ~HeardTreeChanges() override { mc.getProcessorChangeHandler().removeProcessorChangeListener (this); }

    void treeChanged (Processor*, int kind) override
    {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread()) << "a tree change was told off the message thread";
        kinds.push_back (kind);
    }

    MainController& mc;
    std::vector<int> kinds;
};

struct BuilderRig
{
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;

    BuilderRig()
    {
        root.prepareToPlay (rate, blockSize);
        sine = &mc.addSine ("Sine", 4);
        rootScript = addScript (root, "RootScript");
        innerScript = addScript (*sine, "InnerScript");
    }

    ~BuilderRig()
    {
        for (auto* s : { rootScript.get(), innerScript.get() })
            if (auto* p = dynamic_cast<JavascriptMidiProcessor*> (s))
                if (p->getScriptingContent()->isInitWindowOpen())
                    p->getScriptingContent()->closeInitWindow();

        // Modules handed to the message thread for deletion go first.
        pumpFor (20);
    }

    static JavascriptMidiProcessor* addScript (ModulatorSynth& owner, const juce::String& id)
    {
        auto* s = new JavascriptMidiProcessor (owner.getMainController(), id);
        s->setOwnerSynth (&owner);
        owner.getMidiProcessorChain()->getHandler()->add (s, nullptr);
        return s;
    }

    // A builder of the script, with the script's onInit window open (or not).
    static BuilderPtr builderFor (JavascriptMidiProcessor* script, bool inOnInit = true)
    {
        auto* content = script->getScriptingContent();

        if (inOnInit && ! content->isInitWindowOpen())
            content->openInitWindow();
        else if (! inOnInit && content->isInitWindowOpen())
            content->closeInitWindow();

        return new ScriptingObjects::ScriptBuilder (script);
    }

    BuilderPtr rootBuilder (bool inOnInit = true) { return builderFor (dynamic_cast<JavascriptMidiProcessor*> (rootScript.get()), inOnInit); }
    BuilderPtr innerBuilder (bool inOnInit = true) { return builderFor (dynamic_cast<JavascriptMidiProcessor*> (innerScript.get()), inOnInit); }

    // Pumps the message thread until every module is deleted.
    static bool removed (std::initializer_list<juce::WeakReference<Processor>> modules)
    {
        return pumpUntil ([&]
        {
            for (const auto& m : modules)
                if (m.get() != nullptr)
                    return false;

            return true;
        });
    }

    // The ids of the whole tree, in pre-order.
    std::vector<juce::String> treeIds()
    {
        std::vector<juce::String> ids;
        Processor::Iterator<Processor> it (&root);

        while (auto* p = it.getNextProcessor())
            ids.push_back (p->getId());

        return ids;
    }

    int numModules() { return (int) treeIds().size(); }

    RootTestController mc;
    ModulatorSynthChain& root = mc.getRoot();
    SineSynth* sine = nullptr;
    juce::WeakReference<Processor> rootScript, innerScript;
};

inline juce::var call (BuilderPtr& b, const char* name, std::initializer_list<juce::var> args = {})
{
    return callApiMethod (*b, name, args);
}

} // namespace vantor::test
