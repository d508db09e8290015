#include "scripting/objects/modules/ScriptBuilder.h"

#include "sampler/module/ModulatorSampler.h"
#include "scripting/api/ScriptingApiSampler.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/ProcessorWithExternalData.h"
#include "core/tree/chains/Chain.h"
#include "core/tree/effects/EffectProcessor.h"
#include "core/tree/midi/MidiProcessor.h"
#include "core/tree/synth/ModulatorSynth.h"
#include "core/tree/chains/ModuleCreation.h"
#include "core/tree/chains/ModuleFactoryTypes.h"
#include "core/tree/modulation/Modulation.h"
#include "core/tree/modulation/Modulator.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/controller/MainController.h"
#include "frontend/controller/ProcessorChangeHandler.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "scripting/content/ScriptingContent.h"
#include "scripting/engine/CallDepth.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/objects/data/ScriptComplexData.h"
#include "scripting/objects/data/ScriptedMidiPlayer.h"
#include "modules/midi/MidiPlayer.h"
#include "scripting/objects/modules/ScriptingModules.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/data/ExternalData.h"
#include "ui/infrastructure/dispatch/DispatchSystem.h"

#include <memory>

namespace vantor::ScriptingObjects
{

namespace
{

using juce::var;
using KSH = MainController::KillStateHandler;

ScriptBuilder& self (ApiClass* o) { return *static_cast<ScriptBuilder*> (o); }
int toInt (const var& v) noexcept { return ApiHelpers::toIntArgument (v); }
juce::String toText (const var& v) { return v.isString() ? v.toString() : ValueTreeReader::toText (v); }

constexpr int numBuilderConstants = 6;
constexpr int clearWaitMs = 500;

ModulatorSynthChain* rootOf (Processor* owner)
{
    auto* mc = owner != nullptr ? owner->getMainController() : nullptr;
    return mc != nullptr ? mc->getRootChain() : nullptr;
}

} // namespace

//==============================================================================
ScriptBuilder::ScriptBuilder (ProcessorWithScriptingContent* p)
    : ConstScriptingObject (p, numBuilderConstants),
      treeEditor (getOwnerAsProcessor())
{
    auto* root = rootOf (getOwnerAsProcessor());
    createdModules.add (root);
    addTypeConstants (root);

    addFunction0 ("clear", [] (var& r, ApiClass* o) { self (o).clear(); r = var::undefined(); });
    addFunction4 ("create", [] (var& r, ApiClass* o, var type, var id, var rootIndex, var chainIndex)
                  { r = self (o).create (type, id, toInt (rootIndex), toInt (chainIndex)); });
    addFunction2 ("get", [] (var& r, ApiClass* o, var index, var kind) { r = self (o).get (toInt (index), toText (kind)); });
    addFunction1 ("getExisting", [] (var& r, ApiClass* o, var id) { r = self (o).getExisting (toText (id)); });
    addFunction2 ("setAttributes", [] (var& r, ApiClass* o, var index, var values)
                  { self (o).setAttributes (toInt (index), values); r = var::undefined(); });
    addFunction0 ("flush", [] (var& r, ApiClass* o) { self (o).flush(); r = var::undefined(); });
    addFunction2 ("clearChildren", [] (var& r, ApiClass* o, var index, var chainIndex)
                  { self (o).clearChildren (toInt (index), toInt (chainIndex)); r = var::undefined(); });
    addFunction2 ("connectToScript", [] (var& r, ApiClass* o, var index, var path)
                  { self (o).connectToScript (toInt (index), toText (path)); r = var::undefined(); });
}

ScriptBuilder::~ScriptBuilder() = default;

const juce::StringArray& ScriptBuilder::getInterfaceTypeNames()
{
    static const juce::StringArray names = []
    {
        juce::StringArray n;
        n.add (ScriptingMidiProcessor::getStaticObjectName().toString());
        n.add (ScriptingModulator::getStaticObjectName().toString());
        n.add (ScriptingSynth::getStaticObjectName().toString());
        n.add (ScriptingEffect::getStaticObjectName().toString());
        n.add (ScriptingAudioSampleProcessor::getStaticObjectName().toString());
        n.add (ScriptSliderPackProcessor::getStaticObjectName().toString());
        n.add (ScriptingTableProcessor::getStaticObjectName().toString());
        n.add ("Sampler");
        n.add ("MidiPlayer");
        n.add (ScriptRoutingMatrix::getStaticObjectName().toString());
        n.add (ScriptingSlotFX::getStaticObjectName().toString());
        return n;
    }();

    return names;
}

juce::var ScriptBuilder::createTypeObject (FactoryType& factory)
{
    factory.setConstrainer (nullptr);

    auto* object = new juce::DynamicObject();
    var result (object);

    for (const auto& entry : factory.getAllowedTypes())
    {
        const auto typeId = entry.type.toString();
        const auto name = typeId.removeCharacters (" \t\r\n");

        if (name.isNotEmpty())
            object->setProperty (name, typeId);
    }

    return result;
}

void ScriptBuilder::addTypeConstants (Processor* root)
{
    auto typeObject = [root] (auto&& makeFactory) -> var
    {
        if (root == nullptr)
            return var (new juce::DynamicObject());

        auto factory = makeFactory();
        return createTypeObject (*factory);
    };

    addConstant ("MidiProcessors", typeObject ([root] { return std::make_unique<MidiProcessorFactoryType> (root); }));
    addConstant ("Modulators", typeObject ([root]
                 { return std::make_unique<ModulatorChainFactoryType> (256, (int) Modulation::GainMode, root); }));
    addConstant ("SoundGenerators", typeObject ([root] { return std::make_unique<ModulatorSynthChainFactoryType> (256, root); }));
    addConstant ("Effects", typeObject ([root] { return std::make_unique<EffectProcessorChainFactoryType> (256, root); }));

    auto* kinds = new juce::DynamicObject();
    var kindsValue (kinds);

    for (const auto& name : getInterfaceTypeNames())
        kinds->setProperty (name, name);

    addConstant ("InterfaceTypes", kindsValue);

    auto* chains = new juce::DynamicObject();
    var chainsValue (chains);
    chains->setProperty ("Direct", -1);
    chains->setProperty ("Midi", 0);
    chains->setProperty ("Gain", 1);
    chains->setProperty ("Pitch", 2);
    chains->setProperty ("FX", 3);
    chains->setProperty ("GlobalMod", 1);
    addConstant ("ChainIndexes", chainsValue);
}

//==============================================================================
Processor* ScriptBuilder::getModule (int buildIndex) const
{
    if (! juce::isPositiveAndBelow (buildIndex, createdModules.size()))
        return nullptr;

    return createdModules.getReference (buildIndex).get();
}

bool ScriptBuilder::isOnAudioThread() const
{
    auto* owner = getOwnerAsProcessor();
    return owner != nullptr && KSH::isAudioThread (owner->getMainController());
}

bool ScriptBuilder::holdsCallingScript (const Processor* m) const
{
    // The owner is read through the script processor, which tells whether it
    // still lives.
    if (m == nullptr || getScriptProcessor() == nullptr)
        return false;

    for (auto* p = getOwnerAsProcessor(); p != nullptr; p = p->getParentProcessor (false))
        if (p == m)
            return true;

    return false;
}

//==============================================================================
int ScriptBuilder::create (const juce::var& type, const juce::var& id, int rootBuildIndex, int chainIndex)
{
    auto* sp = getScriptProcessor();
    auto* content = sp != nullptr ? sp->getScriptingContent() : nullptr;

    if (content == nullptr || ! content->isInitWindowOpen() || isOnAudioThread())
        return -1;

    auto* parent = getModule (rootBuildIndex);

    if (parent == nullptr)
        return -1;

    const auto idText = toText (id);

    if (idText.isNotEmpty())
    {
        if (auto* existing = Processor::findProcessorWithId (parent, idText))
        {
            createdModules.add (existing);
            return createdModules.size() - 1;
        }
    }

    const auto typeText = toText (type);

    if (typeText.isEmpty())
        return -1;

    Processor* created = nullptr;

    {
        // New modules register their dispatch sources, which the message
        // thread's flushes walk: they wait while the module is made.
        // The unique-id walks read the whole tree: a removal running on the
        // sample-loading thread (which holds this lock) waits meanwhile.
        auto* mc = parent->getMainController();
        const dispatch::RootObject::ScopedTreeBuild building (mc->getRootDispatcher());
        const LockHelpers::ScopedCheckedLock iteratorLock (mc, LockHelpers::Type::IteratorLock, parent->isOnAir());
        created = createAndAddProcessor (parent, juce::Identifier (typeText), chainIndex, idText);
    }

    if (created == nullptr)
        return -1;

    createdModules.add (created);
    return createdModules.size() - 1;
}

juce::var ScriptBuilder::get (int buildIndex, const juce::String& interfaceType)
{
    auto* m = getModule (buildIndex);

    if (m == nullptr || interfaceType.isEmpty())
        return var::undefined();

    auto* sp = getScriptProcessor();
    const juce::Identifier kind (interfaceType);

    if (kind == ScriptingModulator::getStaticObjectName())
        if (auto* mod = dynamic_cast<Modulator*> (m))
            return var (new ScriptingModulator (sp, mod));

    if (kind == ScriptingAudioSampleProcessor::getStaticObjectName())
        return var (new ScriptingAudioSampleProcessor (sp, m));

    if (kind == ScriptSliderPackProcessor::getStaticObjectName())
        if (auto* holder = dynamic_cast<ostrin::ExternalDataHolder*> (m))
            return var (new ScriptSliderPackProcessor (sp, holder));

    if (kind == ScriptingTableProcessor::getStaticObjectName())
        if (auto* holder = dynamic_cast<ostrin::ExternalDataHolder*> (m))
            return var (new ScriptingTableProcessor (sp, holder));

    if (kind == ScriptingApi::Sampler::getStaticObjectName())
        if (auto* sampler = dynamic_cast<ModulatorSampler*> (m))
            return var (new ScriptingApi::Sampler (sp, sampler));

    if (kind == ScriptingEffect::getStaticObjectName())
        if (auto* fx = dynamic_cast<EffectProcessor*> (m))
            return var (new ScriptingEffect (sp, fx));

    if (kind == ScriptingSynth::getStaticObjectName())
        if (auto* synth = dynamic_cast<ModulatorSynth*> (m))
            return var (new ScriptingSynth (sp, synth));

    if (kind == ScriptingMidiProcessor::getStaticObjectName())
        if (dynamic_cast<MidiProcessor*> (m) != nullptr)
            return var (new ScriptingMidiProcessor (sp, m));

    if (kind == ScriptedMidiPlayer::getStaticObjectName())
        if (auto* player = dynamic_cast<MidiPlayer*> (m))
            return var (new ScriptedMidiPlayer (sp, player));

    if (kind == ScriptRoutingMatrix::getStaticObjectName())
        if (dynamic_cast<RoutableProcessor*> (m) != nullptr)
            return var (new ScriptRoutingMatrix (sp, m));

    if (kind == ScriptingSlotFX::getStaticObjectName())
        if (dynamic_cast<HotswappableProcessor*> (m) != nullptr)
            return var (new ScriptingSlotFX (sp, m));

    // The other kinds have no reference class in this build yet.
    return var::undefined();
}

int ScriptBuilder::getExisting (const juce::String& processorId)
{
    for (int i = 0; i < createdModules.size(); ++i)
        if (auto* m = createdModules.getReference (i).get(); m != nullptr && m->getId() == processorId)
            return i;

    auto* root = getModule (0);
    createdModules.add (root != nullptr && processorId.isNotEmpty() ? Processor::findProcessorWithId (root, processorId) : nullptr);
    return createdModules.size() - 1;
}

void ScriptBuilder::setAttributes (int buildIndex, const juce::var& attributeValues)
{
    auto* m = getModule (buildIndex);
    auto* values = attributeValues.getDynamicObject();

    if (m == nullptr || values == nullptr || attributeValues.isArray())
        return;

    const auto numAttributes = m->getNumAttributes();

    for (const auto& property : values->getProperties())
    {
        int index = -1;

        for (int i = 0; i < numAttributes && index == -1; ++i)
            if (m->getIdentifierForParameterIndex (i) == property.name)
                index = i;

        if (index == -1)
            return;

        m->setInternalAttribute (index, ApiHelpers::toSanitizedFloat (property.value));
    }
}

void ScriptBuilder::flush()
{
    auto* root = getModule (0);

    if (root == nullptr)
        return;

    root->sendChildListChangeMessage();
    root->getMainController()->getProcessorChangeHandler().sendChange (root, MainController::ProcessorChangeHandler::ModulesAdded);
}

//==============================================================================
void ScriptBuilder::removeModulesOf (Chain& chain, bool emptyAround)
{
    // Collected first: the removals may run later, on another thread.
    juce::Array<juce::WeakReference<Processor>> modules;

    {
        // Read under the lock the removals of earlier calls hold while they
        // change the list on the sample-loading thread.
        auto* chainModule = dynamic_cast<Processor*> (&chain);
        auto* mc = chainModule != nullptr ? chainModule->getMainController() : nullptr;
        const LockHelpers::ScopedCheckedLock iteratorLock (mc, LockHelpers::Type::IteratorLock,
                                                           chainModule != nullptr && chainModule->isOnAir());
        auto* handler = chain.getHandler();

        for (int i = 0; i < handler->getNumProcessors(); ++i)
            modules.add (handler->getProcessor (i));
    }

    for (auto& w : modules)
    {
        auto* m = w.get();

        // Gone, or on its way out from an earlier call.
        if (m == nullptr || m->isPendingDelete())
            continue;

        if (holdsCallingScript (m))
        {
            if (emptyAround && m != getOwnerAsProcessor())
                emptyChainsInside (*m);

            continue;
        }

        treeEditor.detachModule (m);
    }
}

void ScriptBuilder::emptyChainsInside (Processor& m)
{
    auto* ownChain = dynamic_cast<Chain*> (&m);

    // The module's own chains (MIDI, modulation, effects), collected under
    // the lock the removals of earlier calls hold while they change a
    // container's list on the sample-loading thread: a container counts its
    // generators among its children. The chains live as long as the module.
    juce::Array<Chain*> chains;

    {
        const LockHelpers::ScopedCheckedLock iteratorLock (m.getMainController(), LockHelpers::Type::IteratorLock, m.isOnAir());

        for (int i = 0; i < m.getNumChildProcessors(); ++i)
        {
            auto* child = m.getChildProcessor (i);
            auto* childChain = dynamic_cast<Chain*> (child);

            if (childChain == nullptr || child->getParentProcessor (false) != &m)
                continue;

            // ...but not the modules of its own list (a container's
            // generators), which follow below.
            bool inOwnList = false;

            if (ownChain != nullptr)
                for (int j = 0; j < ownChain->getHandler()->getNumProcessors() && ! inOwnList; ++j)
                    inOwnList = ownChain->getHandler()->getProcessor (j) == child;

            if (! inOwnList)
                chains.add (childChain);
        }
    }

    for (auto* chain : chains)
        removeModulesOf (*chain, true);

    if (ownChain != nullptr)
        removeModulesOf (*ownChain, true);
}

void ScriptBuilder::clearChildren (int buildIndex, int chainIndex)
{
    auto* m = getModule (buildIndex);

    if (m == nullptr || isOnAudioThread())
        return;

    // The module's own chains live as long as it does; a container's
    // generators beyond them may be on their way out, and its child list
    // changes under the iterator lock on the sample-loading thread.
    Chain* chain = nullptr;

    if (chainIndex == -1)
        chain = dynamic_cast<Chain*> (m);
    else if (juce::isPositiveAndBelow (chainIndex, m->getNumInternalChains()))
    {
        const LockHelpers::ScopedCheckedLock iteratorLock (m->getMainController(), LockHelpers::Type::IteratorLock, m->isOnAir());
        chain = dynamic_cast<Chain*> (m->getChildProcessor (chainIndex));
    }

    if (chain != nullptr)
        removeModulesOf (*chain, false);
}

void ScriptBuilder::clear()
{
    auto* root = getModule (0);

    if (root == nullptr || isOnAudioThread())
        return;

    auto* mc = root->getMainController();

    if (KSH::getCurrentThreadKind (mc) == KSH::ThreadKind::SampleLoading)
        return;

    dispatch::RootObject::ScopedGlobalSuspender suspender (mc->getRootDispatcher(), "clear from builder");

    mc->getProcessorChangeHandler().sendChange (root, MainController::ProcessorChangeHandler::TreeRebuilt);

    // An engine thread gives the listeners a moment; the message thread
    // (which delivers the change) must not wait for itself.
    if (auto* thread = juce::Thread::getCurrentThread())
    {
        const auto before = juce::Time::getMillisecondCounter();
        thread->wait (clearWaitMs);
        ScriptDeadline::extend ((double) (juce::Time::getMillisecondCounter() - before) * 0.001);
    }

    emptyChainsInside (*root);
}

void ScriptBuilder::connectToScript (int buildIndex, const juce::String& relativePath)
{
    auto* m = getModule (buildIndex);

    // The calling script's own module would be compiled anew while its
    // script runs.
    if (m == nullptr || m == getOwnerAsProcessor() || isOnAudioThread())
        return;

    if (auto* jp = dynamic_cast<JavascriptProcessor*> (m))
        jp->connectScriptFile (relativePath, true);
}

} // namespace vantor::ScriptingObjects
