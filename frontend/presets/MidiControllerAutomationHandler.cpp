#include "frontend/presets/MidiControllerAutomationHandler.h"

#include "core/tree/modulation/MacroControlBroadcaster.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "core/tree/Processor.h"
#include "core/tree/ProcessorHelpers.h"
#include "frontend/controller/CustomKeyboardState.h"
#include "frontend/presets/CustomAutomationData.h"
#include "frontend/presets/UserPresetHandler.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockFreeDispatcher.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/controller/MainController.h"
#include "core/compression/ValueTreeReader.h"
#include "frontend/presets/UserPresetHandler.h"
#include "frontend/events/VantorEvent.h"
#include "ui/infrastructure/messaging/WeakListenerList.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace vantor
{

namespace
{

const juce::Identifier controllerId ("Controller");
const juce::Identifier processorId ("Processor");
const juce::Identifier macroIndexId ("MacroIndex");
const juce::Identifier startId ("Start");
const juce::Identifier endId ("End");
const juce::Identifier fullStartId ("FullStart");
const juce::Identifier fullEndId ("FullEnd");
const juce::Identifier skewId ("Skew");
const juce::Identifier intervalId ("Interval");
const juce::Identifier converterId ("Converter");
const juce::Identifier attributeId ("Attribute");
const juce::Identifier invertedId ("Inverted");
const juce::Identifier enabledId ("Enabled");
const juce::Identifier typeId ("Type");
const juce::Identifier idId ("ID");
const juce::Identifier intensityId ("Intensity");
const juce::Identifier childProcessorsId ("ChildProcessors");

// Room for a busy block of short messages (more than the engine takes in a
// block, and more than the keyboard state's merged block holds), so that the
// audio pass never allocates: a message past it is dropped.
constexpr int passThroughBytes = 8192;

// Mappings per controller that learning on the audio thread can add without
// allocating.
constexpr int reservedMappingsPerController = 4;

// Looks at the bytes: ASCII letters are never part of a longer UTF-8
// sequence.
bool containsAsciiLetter (const juce::String& s)
{
    for (auto* c = s.toRawUTF8(); *c != 0; ++c)
        if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z'))
            return true;

    return false;
}

// A range from its parts; a pair of ends that JUCE's range refuses (end not
// above start) gives a range that maps everything onto the start.
juce::NormalisableRange<double> makeRange (double start, double end, double interval, double skew)
{
    juce::NormalisableRange<double> r;

    if (! std::isfinite (start))
        start = 0.0;

    if (! std::isfinite (end))
        end = start;

    // The values become float attributes: ends beyond a float's range are
    // brought within it (a float conversion beyond it is undefined).
    constexpr auto largest = (double) std::numeric_limits<float>::max();
    start = juce::jlimit (-largest, largest, start);
    end = juce::jlimit (-largest, largest, end);

    r.start = start;
    r.end = end;
    r.interval = std::isfinite (interval) && interval > 0.0 ? interval : 0.0;
    r.skew = std::isfinite (skew) && skew > 0.0 ? skew : 1.0;
    return r;
}

// The value of p (0 ... 1) in the range, snapped to its legal values and
// clamped to its ends. Ranges with equal or swapped ends give the start.
double convertAndSnap (const juce::NormalisableRange<double>& r, double p)
{
    if (! (r.end > r.start))
        return r.start;

    return r.snapToLegalValue (r.convertFrom0to1 (p));
}

} // namespace

//==============================================================================
// MPEData
//==============================================================================
struct MidiControllerAutomationHandler::MPEData::Data : public Processor::DeleteListener
{
    explicit Data (MPEData& d) : parent (d) {}

    void processorDeleted (Processor* p) override
    {
        if (! MPEData::isMPEModulator (p))
            return;

        {
            const juce::ScopedLock sl (lock);
            connections.removeAllInstancesOf (p);
        }

        // Outside the list's lock: on the message thread the notification
        // runs at once and takes the listener lock, which a switch of the
        // MPE state holds while its listeners ask for the list.
        parent.sendAsyncNotification (p, ModulatorDisconnected);
    }

    void updateChildEditorList (bool) override {}

    MPEData& parent;

    // Guards the list: exports and panels read it on the message thread
    // while a restore job may change it on the sample-loading thread.
    juce::CriticalSection lock;
    juce::Array<juce::WeakReference<Processor>> connections;
};

MidiControllerAutomationHandler::MPEData::MPEData (MainController* mc)
    : ControlledObject (mc),
      connectionHolder (std::make_unique<Data> (*this))
{
}

MidiControllerAutomationHandler::MPEData::~MPEData()
{
    const juce::ScopedLock sl (connectionHolder->lock);

    for (auto& c : connectionHolder->connections)
        if (auto* p = c.get())
            p->removeDeleteListener (connectionHolder.get());
}

bool MidiControllerAutomationHandler::MPEData::isMPEModulator (const Processor* p)
{
    static const juce::Identifier mpeModulatorType ("MPEModulator");
    return p != nullptr && p->getType() == mpeModulatorType;
}

void MidiControllerAutomationHandler::MPEData::setEnabled (bool shouldBeEnabled)
{
    auto* mc = getMainController();

    // Controller 74 back to its centre and a centred pitch bend reach the
    // next block, then every note stops. Both happen also when the switch
    // keeps its value.
    auto& keyboard = mc->getKeyboardState();
    keyboard.queueMessage (juce::MidiMessage::controllerEvent (1, 74, 64));
    keyboard.queueMessage (juce::MidiMessage::pitchWheel (1, 8192));
    mc->setAllNotesOffPending();

    if (enabled.exchange (shouldBeEnabled) == shouldBeEnabled)
        return;

    const juce::ScopedLock sl (listenerLock);

    for (auto& l : listeners)
        if (auto* listener = l.get())
            listener->enabledStateChanged (shouldBeEnabled);
}

void MidiControllerAutomationHandler::MPEData::addConnection (Processor* modulator, juce::NotificationType n)
{
    if (modulator == nullptr || isConnected (modulator))
        return;

    modulator->addDeleteListener (connectionHolder.get());

    {
        const juce::ScopedLock sl (connectionHolder->lock);
        connectionHolder->connections.add (modulator);
    }

    if (auto* self = dynamic_cast<Listener*> (modulator))
        self->connectionChanged (modulator, true);

    if (n == juce::sendNotification)
        sendAsyncNotification (modulator, ModulatorConnected);
}

void MidiControllerAutomationHandler::MPEData::removeConnection (Processor* modulator)
{
    if (modulator == nullptr)
        return;

    if (! isConnected (modulator))
    {
        notifyModulatorListChanged();
        return;
    }

    modulator->removeDeleteListener (connectionHolder.get());

    {
        const juce::ScopedLock sl (connectionHolder->lock);
        connectionHolder->connections.removeAllInstancesOf (modulator);
    }

    if (modulator->isOnAir())
        if (auto* self = dynamic_cast<Listener*> (modulator))
            self->connectionChanged (modulator, false);

    sendAsyncNotification (modulator, ModulatorDisconnected);
}

void MidiControllerAutomationHandler::MPEData::clearConnections()
{
    juce::Array<juce::WeakReference<Processor>> previous;

    {
        const juce::ScopedLock sl (connectionHolder->lock);
        previous.swapWith (connectionHolder->connections);
    }

    for (auto& c : previous)
    {
        if (auto* p = c.get())
        {
            p->removeDeleteListener (connectionHolder.get());
            p->setBypassed (true, dispatch::dontSendNotification);
            p->sendOtherChangeMessage (4, dispatch::sendNotificationAsync);
        }
    }

    // Every MPE modulator of the tree takes its state from its parameters
    // again.
    if (auto* root = getMainController()->getRootChain())
    {
        ProcessorIterator<Processor> iter (root);

        while (auto* p = iter.getNextProcessor())
            if (isMPEModulator (p))
                if (auto* r = dynamic_cast<Resynchronisable*> (p))
                    r->resyncInternalState();
    }
}

bool MidiControllerAutomationHandler::MPEData::isConnected (const Processor* p) const
{
    const juce::ScopedLock sl (connectionHolder->lock);

    for (auto& c : connectionHolder->connections)
        if (c.get() == p && p != nullptr)
            return true;

    return false;
}

int MidiControllerAutomationHandler::MPEData::getNumConnections() const
{
    const juce::ScopedLock sl (connectionHolder->lock);
    return connectionHolder->connections.size();
}

Processor* MidiControllerAutomationHandler::MPEData::getConnection (int index) const
{
    const juce::ScopedLock sl (connectionHolder->lock);

    if (juce::isPositiveAndBelow (index, connectionHolder->connections.size()))
        return connectionHolder->connections.getReference (index).get();

    return nullptr;
}

Processor* MidiControllerAutomationHandler::MPEData::findMPEModulator (const juce::String& id) const
{
    auto* root = const_cast<MPEData*> (this)->getMainController()->getRootChain();

    if (root == nullptr)
        return nullptr;

    auto* p = Processor::findProcessorWithId (root, id);
    return isMPEModulator (p) ? p : nullptr;
}

juce::String MidiControllerAutomationHandler::MPEData::getDisplayName (const juce::String& id)
{
    const auto stripped = id.replace ("MPE", "");
    juce::String result;

    for (int i = 0; i < stripped.length(); ++i)
    {
        const auto c = stripped[i];

        if (i > 0 && juce::CharacterFunctions::isUpperCase (c) && ! juce::CharacterFunctions::isUpperCase (stripped[i - 1]))
            result << ' ';

        result << juce::String::charToString (c);
    }

    return result;
}

juce::StringArray MidiControllerAutomationHandler::MPEData::getUnconnectedModulatorIds (bool displayNames) const
{
    juce::StringArray ids;
    auto* root = const_cast<MPEData*> (this)->getMainController()->getRootChain();

    if (root == nullptr)
        return ids;

    ProcessorIterator<Processor> iter (root);

    while (auto* p = iter.getNextProcessor())
        if (isMPEModulator (p) && ! isConnected (p))
            ids.add (displayNames ? getDisplayName (p->getId()) : p->getId());

    return ids;
}

void MidiControllerAutomationHandler::MPEData::addListener (Listener* l)
{
    if (l == nullptr)
        return;

    {
        const juce::ScopedLock sl (listenerLock);
        addWeakListenerOnce (listeners, l);
    }

    l->enabledStateChanged (enabled.load());
}

void MidiControllerAutomationHandler::MPEData::removeListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);
    removeWeakListener (listeners, l);
}

void MidiControllerAutomationHandler::MPEData::notifyModulatorListChanged()
{
    const juce::ScopedLock sl (listenerLock);

    for (auto& l : listeners)
        if (auto* listener = l.get())
            listener->modulatorListChanged();
}

void MidiControllerAutomationHandler::MPEData::sendAsyncNotification (Processor* modulator, NotificationKind kind)
{
    juce::WeakReference<Processor> ref (modulator);

    getMainController()->getLockFreeDispatcher().callOnMessageThread (this, [ref, kind] (Dispatchable* d)
    {
        auto& data = *static_cast<MPEData*> (d);
        auto* m = ref.get();

        if ((kind == ModulatorConnected || kind == ModulatorDisconnected) && m == nullptr)
            return Dispatchable::Status::Done;

        auto* own = dynamic_cast<Listener*> (m);

        const juce::ScopedLock sl (data.listenerLock);

        for (auto& l : data.listeners)
        {
            auto* listener = l.get();

            if (listener == nullptr || listener == own)
                continue;

            switch (kind)
            {
                case EnabledStateChanged:   listener->enabledStateChanged (data.isEnabled()); break;
                case ModulatorConnected:    listener->connectionChanged (m, true); break;
                case ModulatorDisconnected: listener->connectionChanged (m, false); break;
                case StateRestored:         listener->stateRestored(); break;
            }
        }

        return Dispatchable::Status::Done;
    });
}

juce::ValueTree MidiControllerAutomationHandler::MPEData::exportAsValueTree() const
{
    juce::ValueTree v (getStateId());
    v.setProperty (enabledId, isEnabled(), nullptr);

    juce::Array<juce::WeakReference<Processor>> current;

    {
        const juce::ScopedLock sl (connectionHolder->lock);
        current = connectionHolder->connections;
    }

    for (auto& c : current)
    {
        if (auto* p = c.get())
        {
            auto child = p->exportAsValueTree();

            // The editor states and the child modules are not stored.
            for (int i = 0; i < 2 && child.getNumChildren() > 0; ++i)
                child.removeChild (0, nullptr);

            child.removeProperty (typeId, nullptr);
            child.removeProperty (intensityId, nullptr);
            v.appendChild (child, nullptr);
        }
    }

    return v;
}

void MidiControllerAutomationHandler::MPEData::restoreFromValueTree (const juce::ValueTree& v)
{
    auto* mc = getMainController();
    auto* root = mc->getRootChain();

    // The job reads (and completes) a copy of its own: the given tree is the
    // caller's (a preset, the embedded one among them), and a later restore
    // may come while this job still waits for its thread.
    auto job = [this, stored = v.createCopy()] (Processor*)
    {
        clearConnections();
        setEnabled ((bool) stored.getProperty (enabledId, false));

        for (auto child : stored)
        {
            child.setProperty (typeId, "MPEModulator", nullptr);
            child.setProperty (intensityId, 1.0, nullptr);
            child.appendChild (juce::ValueTree (childProcessorsId), nullptr);

            if (auto* m = findMPEModulator (child.getProperty (idId).toString()))
            {
                m->restoreFromValueTree (child);
                addConnection (m, juce::dontSendNotification);
            }
        }

        sendAsyncNotification (nullptr, StateRestored);
        return Dispatchable::Status::Done;
    };

    if (root == nullptr || mc->getKillStateHandlerIfBuilt() == nullptr)
    {
        job (nullptr);
        return;
    }

    mc->getKillStateHandler().killVoicesAndCall (root, job, MainController::KillStateHandler::ThreadKind::SampleLoading);
}

void MidiControllerAutomationHandler::MPEData::clear()
{
    clearConnections();
    enabled.store (false);
    sendAsyncNotification (nullptr, EnabledStateChanged);
}

//==============================================================================
// AutomationData
//==============================================================================
MidiControllerAutomationHandler::AutomationData::AutomationData() = default;

bool MidiControllerAutomationHandler::AutomationData::operator== (const AutomationData& other) const
{
    // Mappings whose slot ids name no slot yet differ by their ids.
    return processor.get() == other.processor.get() && attribute == other.attribute
           && (attribute != -1 || customAutomationId == other.customAutomationId);
}

void MidiControllerAutomationHandler::AutomationData::clear()
{
    processor = nullptr;
    attribute = -1;
    range = {};
    completeRange = {};
    macroIndex = -1;
    controllerNumber = -1;
    inverted = false;
    active = false;
    converter = {};
    customAutomationId = {};
}

juce::ValueTree MidiControllerAutomationHandler::AutomationData::exportAsValueTree() const
{
    juce::ValueTree v (controllerId);
    auto* p = processor.get();

    v.setProperty (controllerId, controllerNumber, nullptr);
    v.setProperty (processorId, p != nullptr ? p->getId() : juce::String(), nullptr);
    v.setProperty (macroIndexId, macroIndex, nullptr);
    v.setProperty (startId, range.start, nullptr);
    v.setProperty (endId, range.end, nullptr);
    v.setProperty (fullStartId, completeRange.start, nullptr);
    v.setProperty (fullEndId, completeRange.end, nullptr);
    v.setProperty (skewId, range.skew, nullptr);
    v.setProperty (intervalId, range.interval, nullptr);
    v.setProperty (converterId, converter, nullptr);

    // A custom automation slot of that index is named by its id, otherwise
    // the module's parameter identifier names the attribute.
    juce::String attributeName;

    if (mc != nullptr)
        if (auto slot = mc->getUserPresetHandler().findCustomAutomation (attribute))
            attributeName = slot->getId();

    // A slot id that names no slot yet is kept as it was stored.
    if (attributeName.isEmpty())
        attributeName = customAutomationId;

    if (attributeName.isEmpty() && p != nullptr)
        attributeName = p->getIdentifierForParameterIndex (attribute).toString();

    if (attributeName.isEmpty())
        attributeName = juce::String (attribute);

    v.setProperty (attributeId, attributeName, nullptr);
    v.setProperty (invertedId, inverted, nullptr);
    return v;
}

void MidiControllerAutomationHandler::AutomationData::restoreFromValueTree (const juce::ValueTree& v)
{
    const auto id = v.getProperty (processorId, juce::String()).toString();

    Processor* p = nullptr;

    if (mc != nullptr && id.isNotEmpty())
        if (auto* root = mc->getRootChain())
            p = Processor::findProcessorWithId (root, id);

    processor = p;
    macroIndex = ValueTreeReader::toInt (v[macroIndexId], 0);
    controllerNumber = ValueTreeReader::toInt (v[controllerId], 1);

    // Attribute values are floats: the range ends are kept within that
    // range; makeRange gives values that are no number their defaults.
    constexpr auto largest = (double) std::numeric_limits<float>::max();
    const auto number = [&v] (const juce::Identifier& property, double defaultValue)
    {
        return ValueTreeReader::toDouble (v.getProperty (property, defaultValue), -largest, largest,
                                          std::numeric_limits<double>::quiet_NaN());
    };

    const auto start = number (startId, 0.0);
    const auto end = number (endId, 0.0);
    const auto fullStart = number (fullStartId, start);
    const auto fullEnd = number (fullEndId, end);
    const auto skew = number (skewId, 1.0);
    const auto interval = number (intervalId, 0.0);

    range = makeRange (start, end, interval, skew);
    completeRange = makeRange (fullStart, fullEnd, interval, skew);
    converter = v.getProperty (converterId, juce::String()).toString();

    const auto attributeText = v.getProperty (attributeId, juce::String (attribute)).toString();
    customAutomationId = {};

    if (containsAsciiLetter (attributeText) && p != nullptr)
    {
        auto& presets = mc->getUserPresetHandler();

        if (presets.isUsingCustomDataModel())
        {
            // The custom data model drives slots only: the text is a slot id,
            // found now or once the list of slots arrives, and until then
            // the mapping drives nothing (never the slot at a module
            // attribute's index).
            customAutomationId = attributeText;
            attribute = presets.getCustomAutomationIndex (attributeText);
        }
        else if (const auto index = p->getParameterIndexForIdentifier (juce::Identifier (attributeText)); index != -1)
        {
            attribute = index;
        }
    }
    else
    {
        attribute = ValueTreeReader::toInt (attributeText, attribute);
    }

    inverted = (bool) v.getProperty (invertedId, false);
    active = true;
}

//==============================================================================
// MidiControllerAutomationHandler
//==============================================================================
MidiControllerAutomationHandler::MidiControllerAutomationHandler (MainController* controller)
    : SafeChangeBroadcaster (juce::String()),
      controllerNames (std::make_shared<const juce::StringArray>()),
      controllerNamePrefix (std::make_shared<const juce::String> ("MIDI CC")),
      mc (controller),
      mpeData (controller)
{
    passThroughBuffer.ensureSize (passThroughBytes);
    enablePooledUpdate (controller->getGlobalUIUpdater());

    for (auto& a : automationData)
        a.ensureStorageAllocated (reservedMappingsPerController);

    pendingLearn.mc = mc;

    // A new list of slots gives the mappings that name a slot by id the
    // slot's current position.
    mc->getUserPresetHandler().getCustomAutomationBroadcaster().addListener (*this, [] (MidiControllerAutomationHandler& h, bool)
    {
        h.resolveCustomAutomationIds();
    }, false);
}

MidiControllerAutomationHandler::~MidiControllerAutomationHandler()
{
    mc->getUserPresetHandler().getCustomAutomationBroadcaster().removeListener (*this);
}

void MidiControllerAutomationHandler::resolveCustomAutomationIds()
{
    auto& presets = mc->getUserPresetHandler();

    if (! presets.isUsingCustomDataModel())
        return;

    // Learning may add a mapping on the audio thread: the table is walked
    // while no block runs (the look-up neither locks nor allocates).
    LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::AudioLock);

    for (auto& list : automationData)
    {
        for (auto& a : list)
        {
            if (a.customAutomationId.isNotEmpty())
            {
                a.attribute = presets.getCustomAutomationIndex (a.customAutomationId);
                a.lastSentValue = -1.0f;
            }
        }
    }
}

//==============================================================================
juce::ValueTree MidiControllerAutomationHandler::exportAsValueTree() const
{
    // Learning may add a mapping on the audio thread: the table is copied
    // while no block runs.
    std::vector<AutomationData> mappings;

    {
        LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::AudioLock);

        for (const auto& list : automationData)
            for (const auto& a : list)
                if (a.active)
                    mappings.push_back (a);
    }

    juce::ValueTree v (getStateId());

    for (const auto& a : mappings)
        if (a.processor.get() != nullptr)
            v.appendChild (a.exportAsValueTree(), nullptr);

    return v;
}

void MidiControllerAutomationHandler::restoreFromValueTree (const juce::ValueTree& v)
{
    if (! v.hasType (getStateId()))
        return;

    // The table is replaced under the AudioLock: a script may restore while
    // audio runs; during a preset load or a host-state restore audio is held
    // anyway and the lock is free.
    if (v.getNumChildren() == 0)
    {
        // No mappings stored (most presets): the reserved table is emptied
        // in place, keeping its room, instead of 128 new lists being made.
        LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::AudioLock);

        for (auto& list : automationData)
            list.clearQuick();

        pendingLearn.clear();
        learning.store (false);
    }
    else
    {
        restoreMappings (v);
    }

    if (mc->getUserPresetHandler().isInternalPresetLoad())
        sendSynchronousChangeMessage();
    else
        sendChangeMessage();

    updateActiveState();
}

void MidiControllerAutomationHandler::restoreMappings (const juce::ValueTree& v)
{
    std::array<juce::Array<AutomationData>, numControllers> restored;

    // The new table replaces the reserved one: it gets the same room, so
    // that learning into it on the audio thread stays free of allocation.
    for (auto& list : restored)
        list.ensureStorageAllocated (reservedMappingsPerController);

    for (const auto& child : v)
    {
        AutomationData a;
        a.mc = mc;
        a.restoreFromValueTree (child);

        const auto n = a.controllerNumber;

        // A number outside the table has nothing to drive.
        if (! juce::isPositiveAndBelow (n, numControllers))
            continue;

        if (! restored[(size_t) n].contains (a))
            restored[(size_t) n].add (a);
    }

    {
        LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::AudioLock);
        automationData.swap (restored);
        pendingLearn.clear();
        learning.store (false);
    }
}

void MidiControllerAutomationHandler::clear()
{
    {
        LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::AudioLock);

        for (auto& a : automationData)
            a.clearQuick();

        pendingLearn.clear();
        learning.store (false);
        activeMappings.store (false);
    }

    sendChangeMessage();
}

//==============================================================================
void MidiControllerAutomationHandler::applyToMidiBuffer (juce::MidiBuffer& buffer)
{
    if (buffer.isEmpty() || ! (activeMappings.load() || learning.load()))
        return;

    passThroughBuffer.clear();

    for (const auto m : buffer)
    {
        const bool isController = m.numBytes >= 3 && (m.data[0] & 0xf0) == 0xb0;

        if (isController)
        {
            if (learning.load())
                completeLearning (m.data[1]);

            auto e = VantorEvent::fromRawMidi (m.data, m.numBytes, (double) m.samplePosition);

            if (applyControllerEvent (e))
                continue;
        }

        // A MIDI buffer event: the sample position, the size and the bytes.
        const auto eventBytes = (int) (sizeof (juce::int32) + sizeof (juce::uint16)) + m.numBytes;

        if (passThroughBuffer.data.size() + eventBytes <= passThroughBytes)
            passThroughBuffer.addEvent (m.data, m.numBytes, m.samplePosition);
    }

    // The host buffer only loses messages here, so refilling it stays
    // within its memory.
    buffer.clear();
    buffer.addEvents (passThroughBuffer, 0, -1, 0);
}

bool MidiControllerAutomationHandler::applyControllerEvent (const VantorEvent& e)
{
    const auto n = e.getControllerNumber();

    if (! juce::isPositiveAndBelow (n, numControllers))
        return false;

    const auto v = e.getControllerValue();
    bool consumed = false;

    // A controller drives its targets without the scripted interface
    // passing the changes on to the host as parameter changes.

    for (auto& a : automationData[(size_t) n])
    {
        auto* p = a.processor.get();

        // A module that left the tree waits for its deletion on the message
        // thread, which may run while this block does: it is left alone.
        if (! a.active || p == nullptr || p->isPendingDelete())
            continue;

        const ScopedHostNotificationSuppression suppression;

        auto normalised = (double) v / 127.0;

        if (a.inverted)
            normalised = 1.0 - normalised;

        normalised = juce::jlimit (0.0, 1.0, normalised);

        const auto value = convertAndSnap (a.range, normalised);

        if (a.macroIndex == -1)
        {
            if ((float) value != a.lastSentValue)
            {
                // With the custom data model the index names a custom
                // automation slot. A stored index that names no slot or
                // attribute drives nothing, nor one whose slot no longer has
                // the mapping's id (a list replaced and not yet resolved).
                if (auto& presets = mc->getUserPresetHandler(); presets.isUsingCustomDataModel())
                    presets.callCustomAutomation (a.attribute, (float) value, dispatch::sendNotificationSync,
                                                  a.customAutomationId.isNotEmpty() ? &a.customAutomationId : nullptr);
                else if (juce::isPositiveAndBelow (a.attribute, p->getNumAttributes()))
                    p->setAttribute (a.attribute, (float) value, dispatch::sendNotificationAsync);

                a.lastSentValue = (float) value;
            }
        }
        else if (auto* root = mc->getRootChain())
        {
            // A macro slot that does not exist is left alone.
            if (auto* macro = root->getMacroControlData (a.macroIndex))
            {
                macro->setValue ((float) v);
                root->sendOtherChangeMessage (1, dispatch::sendNotificationAsync);
            }
        }

        if (consumeAutomatedControllers.load())
            consumed = true;
    }

    return consumed;
}

//==============================================================================
void MidiControllerAutomationHandler::beginLearning (Processor* p, int attributeIndex, juce::NormalisableRange<double> parameterRange,
                                                     const juce::String& converterText, int macroIndex)
{
    LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::AudioLock);

    pendingLearn.clear();
    pendingLearn.processor = p;
    pendingLearn.attribute = attributeIndex;
    pendingLearn.range = parameterRange;
    pendingLearn.completeRange = parameterRange;
    pendingLearn.macroIndex = macroIndex;
    pendingLearn.converter = converterText;
    pendingLearn.active = true;
    learning.store (true);
}

void MidiControllerAutomationHandler::completeLearning (int controllerNumber)
{
    if (! isControllerAllowed (controllerNumber) || ! juce::isPositiveAndBelow (controllerNumber, numControllers))
        return;

    {
        LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::AudioLock);

        if (! pendingLearn.active)
            return;

        pendingLearn.controllerNumber = controllerNumber;
        auto& list = automationData[(size_t) controllerNumber];

        if (exclusiveMode.load())
        {
            list.clearQuick();
            list.add (pendingLearn);
        }
        else if (! list.contains (pendingLearn))
        {
            list.add (pendingLearn);
        }

        pendingLearn.clear();
        learning.store (false);
        activeMappings.store (true);
    }

    // Learning usually completes on the audio thread: the pooled message
    // neither locks nor allocates.
    sendPooledChangeMessage();
}

void MidiControllerAutomationHandler::cancelLearning()
{
    LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::AudioLock);
    pendingLearn.clear();
    learning.store (false);
}

bool MidiControllerAutomationHandler::isLearning (const Processor* p, int attributeIndex) const
{
    return learning.load() && pendingLearn.processor.get() == p && pendingLearn.attribute == attributeIndex;
}

bool MidiControllerAutomationHandler::isControllerAllowed (int controllerNumber) const
{
    if (! hasControllerFilter())
        return true;

    if (controllerNumber < 0 || controllerNumber >= 64 * (int) controllerNumbersInPopup.size())
        return false;

    const auto word = controllerNumbersInPopup[(size_t) (controllerNumber / 64)].load (std::memory_order_relaxed);
    return ((word >> (controllerNumber % 64)) & 1u) != 0;
}

bool MidiControllerAutomationHandler::hasControllerFilter() const
{
    for (const auto& word : controllerNumbersInPopup)
        if (word.load (std::memory_order_relaxed) != 0)
            return true;

    return false;
}

bool MidiControllerAutomationHandler::canLearn (int controllerNumber) const
{
    if (controllerNumber >= numControllers || controllerNumber < 0)
        return false;

    if (! isControllerAllowed (controllerNumber))
        return false;

    return ! exclusiveMode.load() || automationData[(size_t) controllerNumber].isEmpty();
}

//==============================================================================
void MidiControllerAutomationHandler::removeMapping (Processor* p, int attributeIndex, juce::NotificationType n)
{
    {
        LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::AudioLock);

        for (auto& list : automationData)
            list.removeIf ([p, attributeIndex] (const AutomationData& a)
                           { return a.processor.get() == p && a.attribute == attributeIndex; });
    }

    updateActiveState();

    if (n == juce::sendNotification)
        sendChangeMessage();
}

void MidiControllerAutomationHandler::updateActiveState()
{
    LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::AudioLock);

    bool anyActive = false;

    for (const auto& list : automationData)
        for (const auto& a : list)
            anyActive = anyActive || a.active;

    activeMappings.store (anyActive);
}

int MidiControllerAutomationHandler::getControllerForParameter (const Processor* p, int attributeIndex) const
{
    LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::AudioLock);

    for (int n = 0; n < numControllers; ++n)
        for (const auto& a : automationData[(size_t) n])
            if (a.processor.get() == p && a.attribute == attributeIndex)
                return n;

    return -1;
}

int MidiControllerAutomationHandler::getNumMappings() const
{
    LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::AudioLock);
    int num = 0;

    for (const auto& list : automationData)
        num += list.size();

    return num;
}

int MidiControllerAutomationHandler::getFlatIndexOfFirstMapping (int controllerNumber) const
{
    const auto onAudioThread = MainController::KillStateHandler::isAudioThread (mc);
    LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::AudioLock, ! onAudioThread);

    // A request the lock order refuses (reported on the console) reads
    // nothing rather than a list that a writer may be replacing.
    if (sl.wasRefused())
        return -1;

    int position = 0;

    for (const auto& list : automationData)
    {
        for (const auto& a : list)
        {
            if (a.controllerNumber == controllerNumber)
                return position;

            ++position;
        }
    }

    return -1;
}

bool MidiControllerAutomationHandler::findFlatIndex (int flatIndex, int& controller, int& position) const
{
    if (flatIndex < 0)
        return false;

    for (int n = 0; n < numControllers; ++n)
    {
        const auto size = automationData[(size_t) n].size();

        if (flatIndex < size)
        {
            controller = n;
            position = flatIndex;
            return true;
        }

        flatIndex -= size;
    }

    return false;
}

std::vector<MidiControllerAutomationHandler::AutomationData> MidiControllerAutomationHandler::getMappings() const
{
    std::vector<AutomationData> copies;

    // The room is made before the lock, so that the block the copies keep
    // waiting is only the copying (a list that grew meanwhile makes more).
    copies.reserve ((size_t) getNumMappings());

    LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::AudioLock);

    for (const auto& list : automationData)
        for (const auto& a : list)
            copies.push_back (a);

    return copies;
}

MidiControllerAutomationHandler::AutomationData MidiControllerAutomationHandler::getMappingAt (int flatIndex) const
{
    LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::AudioLock);
    int n = 0, i = 0;

    if (findFlatIndex (flatIndex, n, i))
        return automationData[(size_t) n].getReference (i);

    return {};
}

bool MidiControllerAutomationHandler::setMappingInverted (int flatIndex, bool shouldBeInverted)
{
    // The audio thread reads the record while a block runs.
    LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::AudioLock);
    int n = 0, i = 0;

    if (! findFlatIndex (flatIndex, n, i))
        return false;

    automationData[(size_t) n].getReference (i).inverted = shouldBeInverted;
    return true;
}

bool MidiControllerAutomationHandler::setMappingRange (int flatIndex, juce::NormalisableRange<double> newRange)
{
    // The range (with its conversion functions) is read by the audio thread
    // while a block runs: it is replaced between blocks.
    LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::AudioLock);
    int n = 0, i = 0;

    if (! findFlatIndex (flatIndex, n, i))
        return false;

    // Swapped in: the old range (and its conversion functions) is released
    // with the argument, after the lock.
    std::swap (automationData[(size_t) n].getReference (i).range, newRange);
    return true;
}

//==============================================================================
void MidiControllerAutomationHandler::setControllerNumbersInPopup (const juce::BigInteger& numbers)
{
    for (size_t w = 0; w < controllerNumbersInPopup.size(); ++w)
    {
        const auto low = (std::uint32_t) numbers.getBitRangeAsInt ((int) w * 64, 32);
        const auto high = (std::uint32_t) numbers.getBitRangeAsInt ((int) w * 64 + 32, 32);
        controllerNumbersInPopup[w].store ((std::uint64_t) low | ((std::uint64_t) high << 32), std::memory_order_relaxed);
    }
}

void MidiControllerAutomationHandler::setControllerNumberNames (const juce::String& prefix, const juce::StringArray& names)
{
    std::atomic_store (&controllerNamePrefix, std::make_shared<const juce::String> (prefix));
    std::atomic_store (&controllerNames, std::make_shared<const juce::StringArray> (names));
}

juce::String MidiControllerAutomationHandler::getControllerNamePrefix() const
{
    return *std::atomic_load (&controllerNamePrefix);
}

juce::String MidiControllerAutomationHandler::getControllerName (int controllerNumber) const
{
    const auto names = std::atomic_load (&controllerNames);

    if (juce::isPositiveAndBelow (controllerNumber, names->size()))
        return (*names)[controllerNumber];

    return "CC#" + juce::String (controllerNumber);
}

} // namespace vantor
