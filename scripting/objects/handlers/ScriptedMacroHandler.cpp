/*
 * Gives scripts the macro connections as an array of plain objects, rebuilds them from such an
 * array, and tells a script callback when they change. Reading copies the entries out of each
 * macro slot first and builds the script objects afterwards; writing empties every slot and then
 * adds the elements one by one through addElement. Change notifications are folded into one posted
 * update on the message thread, which reads the whole list again. That update holds a shared
 * UpdateState, not the handler itself, so it may run after the handler is gone.
 */
#include "scripting/objects/handlers/ScriptedMacroHandler.h"

#include "core/compression/ValueTreeReader.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/controller/MainController.h"
#include "frontend/presets/CustomAutomationData.h"
#include "frontend/presets/UserPresetHandler.h"
#include "frontend/threads/KillStateHandler.h"
#include "nodes/core/ParameterRange.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <atomic>
#include <memory>
#include <vector>

namespace vantor
{
namespace ScriptingObjects
{

namespace
{
using juce::var;
using nodalis::ParameterRange;
using RangeIds = ParameterRange::RangeIdentifier;

ScriptedMacroHandler& self (ApiClass* o) noexcept { return *static_cast<ScriptedMacroHandler*> (o); }

MainController* controllerOf (ProcessorWithScriptingContent* owner) noexcept
{
    return owner != nullptr ? owner->getScriptMainController() : nullptr;
}

// The inversion is passed separately because a juce::NormalisableRange has no field for it.
ParameterRange toParameterRange (const juce::NormalisableRange<double>& r, bool inverted)
{
    ParameterRange p (r.start, r.end, r.interval, r.skew);
    p.inverted = inverted;
    return p;
}

// One connection as read under its slot's read side.
struct ConnectionCopy
{
    int macroIndex = 0;
    // Held weakly because the module may be deleted between the copying and the building of the
    // script objects.
    juce::WeakReference<Processor> module;
    int parameterIndex = -1;
    bool customAutomation = false;
    bool inverted = false;
    juce::NormalisableRange<double> fullRange, connectionRange;
};
} // namespace

// Shared by the handler and its posted updates, so the lock and the owner pointer stay valid for
// an update that runs after the handler's destruction.
struct ScriptedMacroHandler::UpdateState
{
    // Held while an update reads the object; re-entrant.
    juce::CriticalSection lock;
    // Null once the object is being destroyed (written under the lock).
    ScriptedMacroHandler* owner = nullptr;
    // Whether an update is posted and has not started yet.
    std::atomic<bool> pending { false };
};

ScriptedMacroHandler::ScriptedMacroHandler (ProcessorWithScriptingContent* owner)
    : ConstScriptingObject (owner, 0),
      mc (controllerOf (owner)),
      updateCallback (*this, 1),
      updateState (std::make_shared<UpdateState>())
{
    // Set before the handler registers as a listener, since a change reported right after that may
    // already post an update that looks for the owner.
    updateState->owner = this;

    addFunction0 ("getMacroDataObject", [] (var& r, ApiClass* o) { r = self (o).getMacroDataObject(); });
    addFunction1 ("setMacroDataFromObject", [] (var& r, ApiClass* o, var a) { self (o).setMacroDataFromObject (a); r = var::undefined(); });
    addFunction1 ("setUpdateCallback", [] (var& r, ApiClass* o, var a) { self (o).setUpdateCallback (a); r = var::undefined(); });
    addFunction1 ("setExclusiveMode", [] (var& r, ApiClass* o, var a)
                  { self (o).setExclusiveMode (ApiHelpers::toBoolArgument (a)); r = var::undefined(); });

    if (auto* root = mc != nullptr ? mc->getRootChain() : nullptr)
    {
        broadcaster = static_cast<MacroControlBroadcaster*> (root);
        root->addMacroConnectionListener (this);
    }
}

ScriptedMacroHandler::~ScriptedMacroHandler()
{
    {
        // Waits for an update reading the object on the message thread;
        // updates that start later find no object.
        const juce::ScopedLock sl (updateState->lock);
        // Cleared before the listener is removed: a change that still arrives in between posts an
        // update that finds no owner and returns.
        updateState->owner = nullptr;
    }

    if (auto* b = broadcaster.get())
        b->removeMacroConnectionListener (this);
}

MacroControlBroadcaster* ScriptedMacroHandler::getBroadcaster() const noexcept
{
    return broadcaster.get();
}

juce::var ScriptedMacroHandler::getMacroDataObject() const
{
    juce::Array<var> list;
    auto* macros = getBroadcaster();

    if (macros == nullptr)
        return var (list);

    // Copied under each slot's read side (another thread may replace the
    // list), turned into objects outside it.
    std::vector<ConnectionCopy> connections;

    for (int i = 0; i < macros->getNumMacroControls(); ++i)
    {
        if (auto* slot = macros->getMacroControlData (i))
        {
            slot->containsEntry ([&connections, i] (const MacroControlBroadcaster::MacroControlledParameterData& p)
            {
                ConnectionCopy c;
                c.macroIndex = i;
                c.module = p.getProcessorReference();
                c.parameterIndex = p.getParameterIndex();
                c.customAutomation = p.isCustomAutomation();
                c.inverted = p.isInverted();
                c.fullRange = p.getParameterRange();
                c.connectionRange = p.getMacroRange();
                connections.push_back (c);
                // Returning false keeps the search going, so containsEntry serves here to visit
                // each entry of the slot.
                return false;
            });
        }
    }

    for (const auto& c : connections)
    {
        auto* o = new juce::DynamicObject();
        // The var takes a reference to the new object and keeps it alive, so the raw pointer stays
        // usable for the rest of this pass.
        var element (o);
        o->setProperty ("MacroIndex", c.macroIndex);

        // A connection whose module has gone meanwhile still gets an element, but one with
        // MacroIndex alone.
        if (auto* module = c.module.get())
        {
            o->setProperty ("Processor", module->getId());

            if (c.customAutomation)
            {
                juce::String id;

                // If the automation is no longer found, the id stays empty and the element is
                // still written.
                if (mc != nullptr)
                    if (auto slot = mc->getUserPresetHandler().findCustomAutomation (c.parameterIndex))
                        id = slot->getId();

                o->setProperty ("Attribute", id);
                o->setProperty ("CustomAutomation", true);
            }
            else
            {
                o->setProperty ("Attribute", module->getIdentifierForParameterIndex (c.parameterIndex).toString());
            }

            // Both ranges go into the same object under different identifiers. Only the connection
            // range carries the inversion; the full range describes the parameter itself.
            ParameterRange::storeInJSON (element, toParameterRange (c.fullRange, false), RangeIds::MidiAutomationFull);
            ParameterRange::storeInJSON (element, toParameterRange (c.connectionRange, c.inverted), RangeIds::MidiAutomation);
        }

        list.add (element);
    }

    return var (list);
}

void ScriptedMacroHandler::setMacroDataFromObject (const juce::var& jsonData)
{
    auto* macros = getBroadcaster();
    auto* elements = jsonData.getArray();

    // Anything but an array leaves the present connections untouched, whereas an empty array
    // removes them all. An audio thread changes nothing.
    if (macros == nullptr || elements == nullptr || MainController::KillStateHandler::isAudioThread (mc))
        return;

    // Entry 0 is removed again and again because the later ones move down. The loop also ends when
    // a removal fails, so it cannot spin on an entry that stays.
    for (int i = 0; i < macros->getNumMacroControls(); ++i)
        if (auto* slot = macros->getMacroControlData (i))
            while (slot->getNumParameters() > 0 && slot->removeParameterAt (0, dispatch::sendNotificationAsync))
                ;

    for (const auto& e : *elements)
        addElement (*macros, e);

    // addElement adds its entries without a notification, so listeners hear of the new connections
    // here, once the whole list is in place.
    macros->sendMacroConnectionChangeMessageForAll (true);
}

void ScriptedMacroHandler::addElement (MacroControlBroadcaster& macros, const juce::var& e)
{
    // An element without MacroIndex goes to macro 0.
    auto* slot = macros.getMacroControlData (ValueTreeReader::toInt (e.getProperty ("MacroIndex", 0), -1));
    auto* root = mc != nullptr ? mc->getRootChain() : nullptr;

    if (slot == nullptr || root == nullptr)
        return;

    const bool custom = ApiHelpers::toBoolArgument (e.getProperty ("CustomAutomation", false));
    const auto moduleId = e.getProperty ("Processor", juce::String()).toString();
    auto* module = moduleId.isNotEmpty() ? Processor::findProcessorWithId (root, moduleId) : nullptr;

    // An element that names no module, or one not found below the root chain, is skipped; the
    // elements after it are still added.
    if (module == nullptr)
        return;

    auto& presets = mc->getUserPresetHandler();
    const auto attribute = e.getProperty ("Attribute", var());
    int index = -1;
    juce::String name;

    // The attribute may be a name, as getMacroDataObject writes it, or a number. Either way the
    // other half is looked up, because the entry is built from both index and name.
    if (attribute.isString())
    {
        name = attribute.toString();

        if (custom)
            index = juce::jmax (0, presets.getCustomAutomationIndex (name));
        else
            index = module->getParameterIndexForIdentifier (juce::Identifier (name));
    }
    else
    {
        index = ValueTreeReader::toInt (attribute, -1);

        if (custom)
        {
            if (auto ca = presets.findCustomAutomation (index))
                name = ca->getId();
        }
        else
        {
            name = module->getIdentifierForParameterIndex (index).toString();
        }
    }

    auto full = ParameterRange::fromJSON (e, RangeIds::MidiAutomationFull);
    const auto connection = ParameterRange::fromJSON (e, RangeIds::MidiAutomation);

    // A full range that starts above its end is replaced by the connection range. With a full
    // range of 1 to 0 and a connection range of 0.2 to 0.8, both become 0.2 to 0.8, so differs is
    // false below and no macro range is set.
    if (full.rng.start > full.rng.end)
        full = connection;

    const auto converter = e.getProperty ("converter", juce::String()).toString();
    const juce::NormalisableRange<double> fullRange (full.rng.start, full.rng.end, full.rng.interval, full.rng.skew);

    // Built whole before it is in the slot's list, which an audio thread
    // may be driving.
    auto entry = std::make_unique<MacroControlBroadcaster::MacroControlledParameterData> (module, index, name, fullRange, true,
                                                                                         converter, custom);

    const auto& c = connection.rng;
    const auto& f = full.rng;
    const bool differs = c.start != f.start || c.end != f.end || c.interval != f.interval || c.skew != f.skew;

    // Only the two ends are carried over: with a full range of 0 to 100 and a connection range of
    // 20 to 80, the macro drives 20 to 80. An empty or reversed connection range is ignored and
    // the entry keeps the range it was built with.
    if (differs && c.start < c.end)
    {
        entry->setMacroRangeStart (c.start);
        entry->setMacroRangeEnd (c.end);
    }

    if (ApiHelpers::toBoolArgument (e.getProperty ("Inverted", false)))
        entry->setInverted (true);

    slot->addEntry (std::move (entry), dispatch::dontSendNotification);
}

void ScriptedMacroHandler::setUpdateCallback (const juce::var& callback)
{
    // The new callback is run at once, before this method returns, so the script gets the present
    // connections without waiting for a change.
    if (auto now = updateCallback.set (callback, "onMacroConnectionUpdate", false); now != nullptr && now->hasEngine())
    {
        const auto data = getMacroDataObject();
        now->callSync (&data, 1);
    }
}

void ScriptedMacroHandler::setExclusiveMode (bool shouldBeExclusive) noexcept
{
    // The mode is kept by the controller, and the destructor does not reset it.
    if (mc != nullptr)
        mc->setMacroExclusiveMode (shouldBeExclusive);
}

// The arguments are ignored because the update reads the complete list again, whichever connection
// changed.
void ScriptedMacroHandler::macroConnectionChanged (int, Processor*, int, bool)
{
    // Five changes reported before the posted update starts lead to one update: the first sets the
    // flag and the other four return here.
    if (updateState->pending.exchange (true))
        return;

    const auto posted = juce::MessageManager::callAsync ([state = updateState]
    {
        // Cleared before the list is read, so a change that arrives during the reading posts
        // another update. Cleared afterwards, that change could be missed.
        state->pending.store (false);

        std::unique_ptr<WeakCallbackHolder> callback;
        juce::var data;

        {
            // Held until readUpdate is done, which makes the destructor wait. It is released
            // before the callback is called, so no script call is made under this lock.
            const juce::ScopedLock sl (state->lock);

            if (state->owner == nullptr)
                return;

            state->owner->readUpdate (callback, data);
        }

        // The queued call holds its own copies; the object is not touched.
        if (callback != nullptr)
            callback->callWithValue (data);
    });

    // No update will run to clear the flag if posting failed; left set, it would make every later
    // change return early.
    if (! posted)
        updateState->pending.store (false);
}

// Runs on the message thread with the update lock held and the handler alive. Without a callback
// the list is not built at all.
void ScriptedMacroHandler::readUpdate (std::unique_ptr<WeakCallbackHolder>& callback, juce::var& data)
{
    callback = updateCallback.copy();

    if (callback != nullptr)
        data = getMacroDataObject();
}

} // namespace ScriptingObjects
} // namespace vantor
