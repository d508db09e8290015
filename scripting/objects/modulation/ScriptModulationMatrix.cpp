/*
 * Keeps the connections between a container's modulators and the declared targets, for script
 * calls, undo steps and preset restores alike. A changing script method asks for an undo manager:
 * with one it wraps the request in a MatrixUndoAction, whose perform() calls the matching direct
 * method, and without one it calls that method itself. The direct methods find targets by id under
 * the matrix lock and leave the change to the target object. When the set of connections changes,
 * rebuildConnections adjusts modulator bypass and display timers. A restore holds back rebuilds
 * and events through the suspended flag until its records are in.
 */
#include "scripting/objects/modulation/ScriptModulationMatrix.h"
#include "frontend/controller/ControlUndoManager.h"

#include "core/compression/ValueTreeReader.h"
#include "core/compression/ZCompressor.h"
#include "core/tree/modulation/Modulator.h"
#include "core/tree/modulation/ModulatorChain.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/controller/MainController.h"
#include "frontend/presets/UserPresetHandler.h"
#include "modules/generators/GlobalModulatorContainer.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "scripting/content/ScriptingContent.h"

namespace vantor
{
namespace ScriptingObjects
{

namespace
{
using juce::var;
using Matrix = ScriptModulationMatrix;
using Compressor = zstd::ZCompressor<zstd::NoDictionaryProvider<void>>;

// The cast is unchecked: it holds because the wrappers that use it are registered by this class's
// constructor on its own object.
Matrix& self (ApiClass* o) noexcept { return *static_cast<Matrix*> (o); }

juce::String str (const var& v) { return v.toString(); }

MainController* controllerOf (ProcessorWithScriptingContent* owner) noexcept
{
    // A null owner gives a null controller, so the constructor and destructor test
    // getMainController() before using it.
    return owner != nullptr ? owner->getScriptMainController() : nullptr;
}

// Indexed by the numeric value of ConnectionEvent, so the order must follow that enum; a new event
// also needs the limit of 6 in getEventName raised.
const char* const eventNames[] = { "Add", "Delete", "Update", "Intensity", "ValueMode", "Rebuild" };
// Indexed by ValueMode in the same way. The names are also what scripts pass in and what
// getValueModeIndex compares against, so renaming one changes the script interface.
const char* const modeNames[] = { "Default", "Scale", "Unipolar", "Bipolar", "Undefined" };

// The matrix's state tree of a list of records.
juce::ValueTree treeOfRecords (const juce::Array<var>& records)
{
    juce::ValueTree v ("ModulationMatrix");

    for (const auto& r : records)
    {
        // A record that is no object still yields a child, just without properties. The null undo
        // manager means that building the tree records no undo steps.
        juce::ValueTree c ("Connection");

        if (auto* o = r.getDynamicObject())
            for (const auto& p : o->getProperties())
                c.setProperty (p.name, p.value, nullptr);

        v.appendChild (c, nullptr);
    }

    return v;
}
} // namespace

//==============================================================================
juce::String Matrix::getEventName (int event)
{
    // An index outside 0 to 5, negative ones included, gives an empty string instead of reading
    // past the table.
    return juce::isPositiveAndBelow (event, 6) ? juce::String (eventNames[event]) : juce::String();
}

juce::String Matrix::getValueModeName (int mode)
{
    return juce::isPositiveAndBelow (mode, 5) ? juce::String (modeNames[mode]) : juce::String();
}

int Matrix::getValueModeIndex (const juce::String& name)
{
    // The search stops before index 4, and the fallthrough returns Undefined, which is 4 as well.
    // The comparison is case sensitive: "Unipolar" gives 2, "unipolar" gives 4.
    for (int i = 0; i < 4; ++i)
        if (name == modeNames[i])
            return i;

    return Undefined;
}

//==============================================================================
Matrix::ScriptModulationMatrix (ProcessorWithScriptingContent* owner, const juce::String& containerId)
    : ConstScriptingObject (owner, 11),
      ControlledObject (controllerOf (owner)),
      connectionCallback (*this, 3),
      editCallback (*this, 1)
{
    // Each step passes a null on to the next, so a missing controller, a missing root chain, an
    // unknown id and a processor of another type all end in gmc being null.
    auto* mc = getMainController();
    auto* root = mc != nullptr ? static_cast<Processor*> (mc->getRootChain()) : nullptr;
    auto* found = root != nullptr ? Processor::findProcessorWithId (root, containerId) : nullptr;
    auto* gmc = dynamic_cast<GlobalModulatorContainer*> (found);

    // Construction goes on without a container: the script still gets an object with its constants
    // and methods, but the source list stays empty and connectDirect refuses every source.
    if (gmc == nullptr)
    {
        if (composesMisuseTexts())
            dropMisuseText (containerId + " is not a global modulation container");
    }
    else
    {
        container = gmc;
    }

    // These three constants and the eight names below make up the 11 passed to the base class;
    // adding or removing one means changing that number too.
    addConstant ("Gain", 1);
    addConstant ("Pitch", 2);
    addConstant ("Frequency", 0);

    // Each constant's value equals its own name, so a script can compare the event text its
    // callback receives with, for example, the Add constant.
    for (auto* name : { "Scale", "Intensity", "Bipolar", "Unipolar", "Add", "Delete", "Update", "Rebuild" })
        addConstant (name, juce::String (name));

    // The wrappers convert the script's arguments and set the result r. Methods without a result
    // set it to undefined.
    addFunction1 ("addModulatorTarget", [] (var& r, ApiClass* o, var a) { self (o).addModulatorTarget (a); r = var::undefined(); });
    addFunction1 ("addParameterTarget", [] (var& r, ApiClass* o, var a) { self (o).addParameterTarget (a); r = var::undefined(); });
    addFunction1 ("setNumModulationSlots", [] (var& r, ApiClass* o, var a) { self (o).setNumModulationSlots (a); r = var::undefined(); });
    addFunction3 ("connect", [] (var& r, ApiClass* o, var a, var b, var c)
                  { r = self (o).connect (str (a), str (b), ApiHelpers::toBoolArgument (c)); });
    addFunction1 ("getModValue", [] (var& r, ApiClass* o, var a) { r = self (o).getModValue (a); });
    addFunction1 ("getConnectionData", [] (var& r, ApiClass* o, var a) { r = self (o).getConnectionData (str (a)); });
    addFunction1 ("fromBase64", [] (var& r, ApiClass* o, var a) { self (o).fromBase64 (str (a)); r = var::undefined(); });
    addFunction0 ("toBase64", [] (var& r, ApiClass* o) { r = self (o).toBase64(); });
    addFunction1 ("setConnectionCallback", [] (var& r, ApiClass* o, var a) { self (o).setConnectionCallback (a); r = var::undefined(); });
    addFunction1 ("updateConnectionData", [] (var& r, ApiClass* o, var a) { self (o).updateConnectionData (a); r = var::undefined(); });
    addFunction1 ("setEditCallback", [] (var& r, ApiClass* o, var a) { self (o).setEditCallback (a); r = var::undefined(); });
    addFunction0 ("getSourceList", [] (var& r, ApiClass* o) { r = self (o).getSourceList(); });
    addFunction0 ("getTargetList", [] (var& r, ApiClass* o) { r = self (o).getTargetList(); });
    addFunction2 ("getIntensitySliderData", [] (var& r, ApiClass* o, var a, var b) { r = self (o).getIntensitySliderData (str (a), str (b)); });
    addFunction3 ("updateIntensity", [] (var& r, ApiClass* o, var a, var b, var c)
                  { r = self (o).updateIntensity (str (a), str (b), ApiHelpers::toFloatArgument (c)); });
    addFunction2 ("getValueModeData", [] (var& r, ApiClass* o, var a, var b) { r = self (o).getValueModeData (str (a), str (b)); });
    addFunction3 ("updateValueMode", [] (var& r, ApiClass* o, var a, var b, var c)
                  { r = self (o).updateValueMode (str (a), str (b), str (c)); });
    addFunction1 ("getTargetId", [] (var& r, ApiClass* o, var a) { r = self (o).getTargetId (str (a)); });
    addFunction1 ("getComponentId", [] (var& r, ApiClass* o, var a) { r = self (o).getComponentId (str (a)); });
    addFunction2 ("canConnect", [] (var& r, ApiClass* o, var a, var b) { r = self (o).canConnect (str (a), str (b)); });
    addFunction0 ("clearAllConnections", [] (var& r, ApiClass* o) { self (o).clearAllConnections(); r = var::undefined(); });
    addFunction1 ("setUseUndoManager", [] (var& r, ApiClass* o, var a)
                  { self (o).setUseUndoManager (ApiHelpers::toBoolArgument (a)); r = var::undefined(); });

    if (gmc != nullptr && mc != nullptr)
    {
        auto manager = Manager::getOrCreate (mc);

        if (auto* chain = gmc->getGlobalModulatorChain())
        {
            for (int i = 0; i < chain->getHandler()->getNumProcessors(); ++i)
            {
                // Processors that are no modulators are skipped, so an index into sources can be
                // lower than the processor's index in the chain.
                auto* m = dynamic_cast<Modulator*> (chain->getHandler()->getProcessor (i));

                if (m == nullptr)
                    continue;

                SourceData s;
                s.manager = manager;
                // The cable is looked up by the modulator's id. A slot that is not a cable leaves
                // s.cable null; the source is still listed, and later uses of the cable test for
                // that.
                s.cable = dynamic_cast<Manager::Cable*> (manager->getOrCreateSlot (m->getId(), Manager::SlotType::Cable).get());
                s.modulator = m;
                s.id = m->getId();

                if (s.cable != nullptr)
                    gmc->connectToGlobalCable (m, s.cable, true);

                sources.add (s);
            }
        }
    }

    // The listener hands the latest event to the callback (a job of the
    // script thread pool); the broadcaster keeps only the latest.
    connectionBroadcaster.addListener (*this, [] (Matrix& m, juce::String source, juce::String target, int event)
    {
        // Works on a copy of the callback, which is null when none is set; in that case the event
        // is dropped here.
        if (auto cb = m.connectionCallback.copy())
        {
            var args[3] = { source, target, getEventName (event) };
            cb->callAsync (args, 3);
        }
    }, false);

    // From here on the preset handler can call restoreFromValueTree and exportAsValueTree, so this
    // comes after the sources have been collected.
    if (mc != nullptr)
        mc->getUserPresetHandler().addStateManager (this);
}

Matrix::~ScriptModulationMatrix()
{
    // Unregistering comes first, so that the preset handler no longer holds this object while its
    // targets are being taken down.
    if (auto* mc = getMainController())
        mc->getUserPresetHandler().removeStateManager (this);

    // Clears the weak references to this object. Undo actions that outlive the matrix then find
    // null and return false instead of calling into it.
    masterReference.clear();

    const juce::ScopedLock sl (matrixLock);
    // The targets hold a reference to this matrix, so they are deleted here while its members
    // still exist, and before the sources they were connected to.
    targets.clear();
    sources.clear();
}

//==============================================================================
void Matrix::checkOnInit() const
{
    auto* owner = getScriptProcessor();
    auto* content = owner != nullptr ? owner->getScriptingContent() : nullptr;

    // A missing content object counts as not initialising. The check only reports; the calling
    // method carries on either way.
    if (content == nullptr || ! content->isInitialising())
        if (composesMisuseTexts())
            dropMisuseText ("You must declare all modulation targets at onInit");
}

void Matrix::addModulatorTarget (const juce::var& targetData)
{
    checkOnInit();
    const juce::ScopedLock sl (matrixLock);
    addTarget (std::make_unique<ModulatorTargetData> (*this), targetData);
}

juce::String Matrix::getContainerId() const
{
    // The container is held weakly, so it may be deleted before the matrix; the id is then empty,
    // as if none had been found.
    auto* c = container.get();
    return c != nullptr ? c->getId() : juce::String();
}

void Matrix::addParameterTarget (const juce::var& targetData)
{
    checkOnInit();
    const juce::ScopedLock sl (matrixLock);
    addTarget (std::make_unique<ParameterTargetData> (*this), targetData);
}

void Matrix::addTarget (std::unique_ptr<TargetDataBase> t, const juce::var& targetData)
{
    // A target whose init fails is deleted by the unique_ptr on return and never enters the list.
    if (! t->init (targetData))
        return;

    // release() passes ownership to the OwnedArray. The rebuild that follows takes the new target
    // into account for bypass states and timers.
    targets.add (t.release());
    rebuildConnections();
}

void Matrix::setNumModulationSlots (const juce::var& slots)
{
    checkOnInit();

    // Checked before the lock is taken and before anything is written, so a wrong argument leaves
    // the earlier counts untouched.
    if (! slots.isArray() || slots.size() != 3)
    {
        if (composesMisuseTexts())
            dropMisuseText ("You must pass in an array with three numbers into setNumModulationSlots");

        return;
    }

    const juce::ScopedLock sl (matrixLock);

    for (int i = 0; i < 3; ++i)
        slotCounts[i] = ValueTreeReader::toInt (slots[i], 0, 128, 0);
}

int Matrix::getNumTargets() const
{
    const juce::ScopedLock sl (matrixLock);
    return targets.size();
}

Matrix::TargetDataBase* Matrix::getTarget (int index) const
{
    const juce::ScopedLock sl (matrixLock);
    // OwnedArray answers an index out of range with null. The lock covers just this lookup, not
    // the caller's later use of the pointer.
    return targets[index];
}

int Matrix::findSourceIndex (const juce::String& sourceId) const
{
    // Compares ids exactly and returns the first match, so with two equal ids the one earlier in
    // the chain is found.
    for (int i = 0; i < sources.size(); ++i)
        if (sources.getReference (i).id == sourceId)
            return i;

    return -1;
}

//==============================================================================
juce::UndoManager* Matrix::getUndoManagerToUse() const
{
    // The const_cast is there because const methods need the controller too, and
    // getMainController() is called on a non-const object.
    auto* mc = const_cast<ScriptModulationMatrix*> (this)->getMainController();
    // Null means "apply directly", whether because undo is switched off or because there is no
    // controller. Callers branch on this one result.
    return useUndoManager.load() && mc != nullptr ? mc->getControlUndoManager() : nullptr;
}

bool Matrix::perform (MatrixUndoAction* action)
{
    // Takes ownership at once, so the action is also deleted on the path that runs without an undo
    // manager.
    std::unique_ptr<MatrixUndoAction> owned (action);

    if (auto* um = getUndoManagerToUse())
    {
        // Opening a transaction first makes this request an undo step of its own, rather than part
        // of the previous one.
        ControlUndoManager::beginNewTransaction (um);
        return ControlUndoManager::perform (um, owned.release());
    }

    // Reached when the undo manager is gone by now although the caller saw one, since the flag can
    // change in between; the action then runs once and is dropped.
    return owned->perform();
}

bool Matrix::connect (const juce::String& source, const juce::String& target, bool addConnection)
{
    // The check and the change under one hold of the matrix lock (another
    // thread's connect cannot come between them). A pair that already is as
    // asked on every target of that id changes nothing and leaves no undo
    // step: undoing one would take away a connection made before (or make
    // one that never was).
    const juce::ScopedLock sl (matrixLock);

    // Looks for a target of that id whose state differs from the request. With two targets "T",
    // one already connected to the source, an add finds the second one different and returns true.
    // An id that matches no target also returns true, so the request goes on and is refused in
    // connectDirect.
    const auto changesSomething = [&]
    {
        bool found = false;

        for (auto* t : targets)
        {
            if (t->id != target)
                continue;

            found = true;

            if (t->isConnected (source) != addConnection)
                return true;
        }

        return ! found;
    };

    // The undo manager is tested first, so the search is skipped when undo is off. perform() ends
    // in connectDirect, which takes the matrix lock again; this works because the lock is
    // recursive.
    if (getUndoManagerToUse() != nullptr && changesSomething())
        return perform (new MatrixUndoAction (*this, addConnection ? MatrixUndoAction::AddConnection : MatrixUndoAction::RemoveConnection,
                                              {}, {}, source, target));

    return connectDirect (source, target, addConnection);
}

bool Matrix::connectDirect (const juce::String& source, const juce::String& target, bool add)
{
    const juce::ScopedLock sl (matrixLock);

    // An unknown source fails before a target is asked, but the bypass states and timers are still
    // refreshed, as on the other two ways out.
    if (findSourceIndex (source) == -1)
    {
        rebuildConnections();
        return false;
    }

    for (auto* t : targets)
    {
        // The first target of that id which accepts the change ends the search; one that refuses
        // lets the loop try the next with the same id.
        if (t->id == target && t->connect (source, add))
        {
            t->repaintComponent();
            rebuildConnections();
            return true;
        }
    }

    rebuildConnections();
    return false;
}

bool Matrix::updateIntensity (const juce::String& source, const juce::String& target, float value)
{
    if (getUndoManagerToUse() != nullptr)
    {
        // The old value has to be read before the action runs, because undo() writes it back.
        // Going from 0.5 to 0.8 stores 0.5 as old and 0.8 as new. Without a matching target the
        // old value is void.
        const auto old = getIntensitySliderData (source, target).getProperty ("Value", var());
        return perform (new MatrixUndoAction (*this, MatrixUndoAction::SetIntensity, old, value, source, target));
    }

    return setIntensityDirect (source, target, value);
}

bool Matrix::setIntensityDirect (const juce::String& source, const juce::String& target, float value)
{
    const juce::ScopedLock sl (matrixLock);

    for (auto* t : targets)
    {
        // The event goes out only after a target has accepted the value, so a refused change stays
        // silent and returns false.
        if (t->id == target && t->setIntensity (source, value))
        {
            sendConnectionEvent (source, target, ConnectionEvent::Intensity);
            return true;
        }
    }

    return false;
}

bool Matrix::updateValueMode (const juce::String& source, const juce::String& target, const juce::String& mode)
{
    if (getUndoManagerToUse() != nullptr)
    {
        const auto old = getValueModeData (source, target).getProperty ("Value", var());
        return perform (new MatrixUndoAction (*this, MatrixUndoAction::SetValueMode, old, mode, source, target));
    }

    return setValueModeDirect (source, target, mode);
}

bool Matrix::setValueModeDirect (const juce::String& source, const juce::String& target, const juce::String& mode)
{
    // An unknown name becomes Undefined, is reported, and is still handed to the target, whose
    // setValueMode decides what to do with it.
    const auto index = getValueModeIndex (mode);

    if (index == Undefined && composesMisuseTexts())
        dropMisuseText ("invalid value mode " + mode);

    const juce::ScopedLock sl (matrixLock);

    for (auto* t : targets)
    {
        if (t->id == target && t->setValueMode (source, index))
        {
            sendConnectionEvent (source, target, ConnectionEvent::ValueMode);
            return true;
        }
    }

    return false;
}

void Matrix::clearAllConnections()
{
    if (getUndoManagerToUse() != nullptr)
    {
        // toBase64() is evaluated while the connections still exist. That text is the action's old
        // value, and undo() rebuilds the whole state from it.
        perform (new MatrixUndoAction (*this, MatrixUndoAction::ClearAll, toBase64(), {}, {}, {}));
        return;
    }

    clearAllDirect();
}

void Matrix::clearAllDirect()
{
    const juce::ScopedLock sl (matrixLock);

    for (auto* t : targets)
        t->clearConnections();

    // During a restore both calls hold back: the rebuild returns at once and the event is sent
    // without notification. Otherwise the modulators are brought up to date before the event is
    // announced.
    rebuildConnections();
    sendConnectionEvent ({}, {}, ConnectionEvent::Rebuild);
}

void Matrix::setUseUndoManager (bool shouldUse)
{
    useUndoManager.store (shouldUse);
}

//==============================================================================
float Matrix::getModValue (const juce::var& component) const
{
    juce::String name;

    // Accepts a component's name or the component object itself. Any other argument leaves the
    // name empty.
    if (component.isString())
        name = component.toString();
    else if (auto* sc = dynamic_cast<ScriptingApi::Content::ScriptComponent*> (component.getObject()))
        name = sc->getName().toString();

    const juce::ScopedLock sl (matrixLock);

    for (auto* t : targets)
        if (t->componentId == name)
            return t->getDisplayValue();

    // Without a matching target the answer is 1, the top of the display range, not 0.
    return 1.0f;
}

juce::var Matrix::getConnectionData (const juce::String& componentId) const
{
    juce::Array<var> list;
    const juce::ScopedLock sl (matrixLock);

    for (auto* t : targets)
    {
        // An empty id selects all targets, which is how exportAsValueTree collects the full state.
        // The records are joined into one flat list: targets with two and one connections give
        // three entries.
        if (componentId.isEmpty() || t->componentId == componentId)
        {
            const auto records = t->getConnectionList();

            if (auto* a = records.getArray())
                list.addArray (*a);
        }
    }

    return var (list);
}

juce::var Matrix::getSourceList() const
{
    juce::Array<var> list;

    for (const auto& s : sources)
        list.add (s.id);

    return var (list);
}

juce::var Matrix::getTargetList() const
{
    juce::Array<var> list;
    const juce::ScopedLock sl (matrixLock);

    for (auto* t : targets)
        list.add (t->id);

    return var (list);
}

juce::var Matrix::getIntensitySliderData (const juce::String& source, const juce::String& target) const
{
    const juce::ScopedLock sl (matrixLock);

    for (auto* t : targets)
        if (t->id == target)
            return t->getIntensitySliderData (source);

    // An id without a target gives a void value. updateIntensity relies on this, as getProperty on
    // a void value returns the default it is given.
    return {};
}

juce::var Matrix::getValueModeData (const juce::String& source, const juce::String& target) const
{
    const juce::ScopedLock sl (matrixLock);

    for (auto* t : targets)
        if (t->id == target)
            return t->getValueModeData (source);

    return {};
}

juce::String Matrix::getTargetId (const juce::String& componentId) const
{
    const juce::ScopedLock sl (matrixLock);

    for (auto* t : targets)
        if (t->componentId == componentId)
            return t->id;

    return {};
}

juce::String Matrix::getComponentId (const juce::String& targetId) const
{
    const juce::ScopedLock sl (matrixLock);

    for (auto* t : targets)
        if (t->id == targetId)
            return t->componentId;

    return {};
}

bool Matrix::canConnect (const juce::String& source, const juce::String& target) const
{
    const juce::ScopedLock sl (matrixLock);

    for (auto* t : targets)
        if (t->id == target)
            return t->canConnect (source);

    return false;
}

//==============================================================================
void Matrix::setConnectionCallback (const juce::var& callback)
{
    // The flag is raised only when the callback was accepted. A rejected one does not lower it
    // again, which is why sendConnectionEvent also tests the callback itself.
    if (connectionCallback.set (callback, "onConnectionChange", true) != nullptr)
        hasConnectionCallback.store (true);
}

void Matrix::setEditCallback (const juce::var& callback)
{
    // Targets look at the edit callback when they are declared, hence the order. A late call is
    // reported, but the callback is still set.
    if (getNumTargets() > 0 && composesMisuseTexts())
        dropMisuseText ("You must call this function before adding modulation targets");

    if (editCallback.set (callback, "onEdit", false) != nullptr)
        editCallbackSet.store (true);
}

void Matrix::callEditCallback (const juce::String& targetId)
{
    if (auto cb = editCallback.copy())
        cb->callWithValue (targetId);
}

void Matrix::sendConnectionEvent (const juce::String& source, const juce::String& target, ConnectionEvent event)
{
    // A cheap atomic test, so that a matrix without a callback does not copy one for each change.
    if (! hasConnectionCallback.load())
        return;

    if (connectionCallback.copy() == nullptr)
        return;

    // While suspended, the message goes out without notifying listeners, so the script does not
    // hear of the single steps of a restore.
    connectionBroadcaster.sendMessage (suspended.load() ? juce::dontSendNotification : juce::sendNotificationAsync,
                                       source, target, (int) event);
}

//==============================================================================
void Matrix::updateConnectionData (const juce::var& data)
{
    // A single record is wrapped into a list of one, so both paths below handle arrays only.
    // Anything that is neither array nor object is ignored.
    var list;

    if (data.isArray())
        list = data;
    else if (data.getDynamicObject() != nullptr)
        list = var (juce::Array<var> { data });
    else
        return;

    if (getUndoManagerToUse() != nullptr)
    {
        // One list may touch many connections, so the old value is a snapshot of the entire state
        // instead of one old value per record.
        perform (new MatrixUndoAction (*this, MatrixUndoAction::ConnectionList, toBase64(), list, {}, {}));
        return;
    }

    applyConnectionList (list);
}

void Matrix::applyConnectionList (const juce::var& list)
{
    const juce::ScopedLock sl (matrixLock);

    if (auto* records = list.getArray())
    {
        for (const auto& record : *records)
        {
            const auto target = record.getProperty ("Target", var()).toString();

            if (target.isEmpty() && composesMisuseTexts())
                dropMisuseText ("missing target ID");

            const auto source = record.getProperty ("Source", var()).toString();

            // Unlike the single setters above, this loop does not stop at the first match: each
            // target with that id gets the record. The set of connections is not meant to change
            // here, so no rebuild follows.
            for (auto* t : targets)
            {
                if (t->id == target)
                {
                    t->updateConnection (record);
                    sendConnectionEvent (source, target, ConnectionEvent::Update);
                }
            }
        }
    }
}

void Matrix::rebuildConnections()
{
    // A restore would otherwise switch modulators and timers with half the connections in place;
    // it calls this method itself once the flag is back.
    if (suspended.load())
        return;

    const juce::ScopedLock sl (matrixLock);

    for (auto& s : sources)
    {
        bool any = false;

        for (auto* t : targets)
            any = t->isConnected (s.id) || any;

        // The modulator is held weakly and may be gone. Equal values mean the state is wrong:
        // bypassed while connected (true, true) gets unbypassed, and active without a connection
        // (false, false) gets bypassed. When they differ nothing is sent.
        if (auto* m = s.modulator.get())
            if (m->isBypassed() == any)
                m->setBypassed (! any, dispatch::sendNotificationAsync);

        if (s.cable != nullptr)
            s.cable->cleanup();
    }

    // A display timer runs while its target has a connection.
    for (auto* t : targets)
        t->startOrStop (t->hasAnyConnection());
}

//==============================================================================
juce::ValueTree Matrix::exportAsValueTree() const
{
    auto records = getConnectionData ({});
    return treeOfRecords (records.getArray() != nullptr ? *records.getArray() : juce::Array<var>());
}

void Matrix::restoreFromValueTree (const juce::ValueTree& v)
{
    juce::Array<var> records;

    // Turns the children into the same object form that scripts pass in, so updateConnection reads
    // both alike. An invalid tree has no children, so restoring it just clears the connections.
    for (const auto& c : v)
    {
        auto* o = new juce::DynamicObject();

        for (int i = 0; i < c.getNumProperties(); ++i)
            o->setProperty (c.getPropertyName (i), c.getProperty (c.getPropertyName (i)));

        records.add (var (o));
    }

    const juce::ScopedLock sl (matrixLock);
    // exchange keeps the earlier value, so a restore that starts while the matrix is already
    // suspended leaves it suspended and the final rebuild to the outer one.
    const bool wasSuspended = suspended.exchange (true);

    clearAllDirect();

    for (const auto& record : records)
    {
        const auto target = record.getProperty ("Target", var()).toString();
        const auto source = record.getProperty ("Source", var()).toString();

        for (auto* t : targets)
        {
            // Records that name a source or target this matrix does not have are passed over
            // without a report, and the rest are still restored.
            if (t->id == target && findSourceIndex (source) != -1)
            {
                // The connection has to exist first, because updateConnection fills in the
                // intensity, inversion and mode of an existing connection only.
                t->connect (source, true);
                t->updateConnection (record);
            }
        }
    }

    // The flag must be put back before the lines below, as both the event and the rebuild test it
    // and would otherwise do nothing.
    suspended.store (wasSuspended);

    if (! wasSuspended)
    {
        sendConnectionEvent ({}, {}, ConnectionEvent::Rebuild);
        rebuildConnections();
    }
}

juce::String Matrix::toBase64() const
{
    const auto tree = exportAsValueTree();
    juce::MemoryBlock compressed;
    Compressor compressor;

    // A failed compression gives an empty string, with no report.
    if (compressor.compress (tree, compressed).failed())
        return {};

    return compressed.toBase64Encoding();
}

void Matrix::fromBase64 (const juce::String& data)
{
    juce::ValueTree tree;
    juce::MemoryBlock compressed;

    // A frame of at most maxStateBytes (stated before anything is
    // expanded); anything else restores the empty tree.
    const auto maxCompressed = (size_t) maxStateBytes;

    if (ValueTreeReader::fromBase64 (data, compressed, maxCompressed))
    {
        // Reads the size stated in the frame header without expanding anything. The limit is
        // inclusive: 1048576 bytes pass, 1048577 are refused, and so is a frame that states no
        // size.
        const auto stated = ZSTD_getFrameContentSize (compressed.getData(), compressed.getSize());

        if (stated != ZSTD_CONTENTSIZE_UNKNOWN && stated != ZSTD_CONTENTSIZE_ERROR && stated <= maxStateBytes)
        {
            Compressor compressor;
            juce::ValueTree expanded;

            // The type is checked too, so a well-formed tree of another kind counts as refused and
            // leaves the tree invalid.
            if (compressor.expand (compressed, expanded).wasOk() && expanded.hasType ("ModulationMatrix"))
                tree = expanded;
        }
    }

    // Runs for refused data as well, so the earlier connections do not survive a failed load.
    restoreFromValueTree (tree);
}

//==============================================================================
Matrix::MatrixUndoAction::MatrixUndoAction (ScriptModulationMatrix& m, Kind k, const juce::var& oldV, const juce::var& newV,
                                            const juce::String& source, const juce::String& target)
    : matrix (&m), kind (k), oldValue (oldV), newValue (newV), sourceId (source), targetId (target)
{
}

bool Matrix::MatrixUndoAction::perform()
{
    // The undo manager may keep this action longer than the matrix lives; the weak reference then
    // yields null and the step reports failure.
    auto* m = matrix.get();

    if (m == nullptr)
        return false;

    // Calls the direct methods, not the script methods: those would see the undo manager and
    // create another action from inside this one.
    switch (kind)
    {
        case ClearAll: m->clearAllDirect(); return true;
        case AddConnection: return m->connectDirect (sourceId, targetId, true);
        case RemoveConnection: return m->connectDirect (sourceId, targetId, false);
        case SetIntensity: return m->setIntensityDirect (sourceId, targetId, ValueTreeReader::toFloat (newValue, 0.0f));
        case SetValueMode: return m->setValueModeDirect (sourceId, targetId, newValue.toString());
        case ConnectionList: m->applyConnectionList (newValue); return true;
    }

    return false;
}

bool Matrix::MatrixUndoAction::undo()
{
    auto* m = matrix.get();

    if (m == nullptr)
        return false;

    switch (kind)
    {
        // Neither kind has a simple opposite, so the stored snapshot replaces the whole state.
        // Connections changed by other means since then are overwritten too.
        case ClearAll:
        case ConnectionList: m->fromBase64 (oldValue.toString()); return true;
        // Disconnecting is a true inverse because connect() creates an action only when the
        // request changes something; a pair that was already connected leaves no step to undo.
        case AddConnection: return m->connectDirect (sourceId, targetId, false);
        case RemoveConnection: return m->connectDirect (sourceId, targetId, true);
        // Writes the old value through the same method as perform(), so the callback hears of an
        // undone intensity with an Intensity event as well.
        case SetIntensity: return m->setIntensityDirect (sourceId, targetId, ValueTreeReader::toFloat (oldValue, 0.0f));
        case SetValueMode: return m->setValueModeDirect (sourceId, targetId, oldValue.toString());
    }

    return false;
}

} // namespace ScriptingObjects
} // namespace vantor
