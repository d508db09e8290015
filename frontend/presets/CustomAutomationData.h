#pragma once

// MainController::UserPresetHandler::CustomAutomationData: one custom
// automation slot. With the custom data model an instrument publishes named
// slots instead of its modules' attributes: each has a range and a list of
// connections, and a value set on it (by a host parameter, a MIDI
// controller, a widget, a cable or a script) is limited and snapped into the
// range and passed on to every connection.
//
// Description (a JSON object; every key optional):
//   "ID"                  the slot's id (empty: the result "No ID")
//   "min", "max"          the range (0, 1); an end below the start is the
//                         start
//   "middlePosition"      the value at the middle of the normalised range
//                         (skew ln 0.5 / ln ((m - min) / (max - min))); one
//                         at or outside the open range (min, max) is
//                         ignored, so no skew is NaN or infinite
//   "stepSize"            the range's interval (0: continuous; a negative
//                         one counts as 0)
//   "allowMidiAutomation" stored (true); nothing consults it
//   "allowHostAutomation" whether the plug-in publishes a host parameter
//                         for the slot (true)
//   "connections"         an array of connection descriptions, made in
//                         order; not an array: the result "No connections"
// Numbers that are no finite numbers read as their defaults.
//
// A connection description is tested in this order: "processorId" and
// "parameterId" (a module attribute, found from the root module), else
// "automationId" (a slot defined before this one), else "cableId" (a global
// cable, made when there is none). The first one that fails stops the loop:
// the slot keeps the connections made so far and its result is the text
// ("Can't find processor / parameter with ID <p>.<a>", "Can't find
// automation ID for meta automation: <id>", "unknown target type: <one-line
// JSON>"). Only when every description succeeded do the cable connections
// learn their slot (until then they ignore what their cable sends). A module
// connection starts the slot at that attribute's value. An empty id gives
// "No ID" whatever else went wrong.
//
// call (value, kind, filter): a value that is no normal number (zero,
// subnormal, infinite, NaN) counts as 0; it is limited to the range and
// snapped to its interval, stored (the last call arguments become (index,
// value)); unless the kind is dontSendNotification every connection the
// filter accepts gets it, in list order; then the dispatch slot "value"
// announces it with the kind. On an audio thread the announcement and the
// module connections' change messages go asynchronously (their synchronous
// listeners may lock), the slot's audio-thread listener (its host
// parameter) hears the value there at once. Every announcement counts
// itself (getChangeCount, getAudioThreadChangeCount).
//
// Connections (ConnectionBase): a module attribute (ProcessorConnection:
// valid while the module lives and the index is not -1; "Dangling
// connection" once the module is gone), another slot (MetaConnection, which
// holds it), a global cable (CableConnection, both ways: a slot value goes
// into the cable limited to 0 ... 1; a cable value is mapped into the slot's
// range and set on it synchronously). A value that comes from a cable never
// goes back into that cable from the same thread's delivery: a cable
// connection skips its cable while the calling thread is passing one of
// that cable's values on (so a slot with two connections to one cable, or
// one whose meta target shares its cable, ends its delivery).
//
// Threads: construction on the message or script thread. call and
// updateFromConnection on any thread, the audio thread included (no lock, no
// allocation there; the module connections set attributes as the control
// handler does). The connection list is fixed once built. Destruction on a
// thread that is not an audio thread and is not passing a cable's value on
// (the user-preset handler sees to both): the cable connections leave their
// cables first, waiting for a delivery that is running.

#include "frontend/controller/ControlledObject.h"
#include "frontend/controller/MainController.h"
#include "frontend/presets/UserPresetHandler.h"
#include "nodes/routing/GlobalRoutingManager.h"
#include "ui/infrastructure/dispatch/SingleValueSource.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>
#include <utility>

namespace vantor
{

class Processor;

class MainController::UserPresetHandler::CustomAutomationData : public juce::ReferenceCountedObject,
                                                               public dispatch::SourceOwner,
                                                               public ControlledObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<CustomAutomationData>;
    using List = juce::ReferenceCountedArray<CustomAutomationData>;

    //==========================================================================
    class ConnectionBase : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<ConnectionBase>;

        ~ConnectionBase() override = default;

        // Whether the connection still has its target.
        virtual bool isValid() const = 0;

        // Passes a slot value on to the target.
        virtual void call (float value, dispatch::DispatchType n) = 0;

        virtual juce::String getDisplayString() const = 0;

        // The target's current value (0 without a target).
        virtual float getLastValue() const = 0;
    };

    // A module attribute (index -1: none).
    class ProcessorConnection : public ConnectionBase
    {
    public:
        ProcessorConnection (Processor* module, int parameterIndex);

        bool isValid() const override;

        // Sets the attribute (a module waiting for its deletion is left
        // alone); on an audio thread the change message goes asynchronously.
        void call (float value, dispatch::DispatchType n) override;

        // "<module id>::<parameter identifier>", or "Dangling connection".
        juce::String getDisplayString() const override;
        float getLastValue() const override;

        Processor* getProcessor() const noexcept { return module.get(); }
        int getParameterIndex() const noexcept { return parameterIndex; }

    private:
        const juce::WeakReference<Processor> module;
        const int parameterIndex;
    };

    // Another slot, held.
    class MetaConnection : public ConnectionBase
    {
    public:
        explicit MetaConnection (CustomAutomationData* target);

        bool isValid() const override { return target != nullptr; }
        void call (float value, dispatch::DispatchType n) override;

        // "Automation: <id>".
        juce::String getDisplayString() const override;
        float getLastValue() const override;

        CustomAutomationData* getTarget() const noexcept { return target.get(); }

    private:
        const CustomAutomationData::Ptr target;
    };

    // A global cable, both ways; registered as one of the cable's targets
    // while it lives.
    class CableConnection : public ConnectionBase,
                            public nodalis::routing::GlobalRoutingManager::CableTargetBase
    {
    public:
        using Cable = nodalis::routing::GlobalRoutingManager::Cable;

        explicit CableConnection (Cable* cable);
        ~CableConnection() override;

        bool isValid() const override { return cable != nullptr; }

        // Slot to cable: the value limited to 0 ... 1 goes into the cable,
        // which passes it to its other targets. Nothing while the calling
        // thread passes a value of this cable on.
        void call (float value, dispatch::DispatchType n) override;

        // "Cable: <id>", or "Unknown cable".
        juce::String getDisplayString() const override;
        float getLastValue() const override;

        // Cable to slot: mapped into the owner's range and set on it
        // synchronously; nothing without an owner, or while the calling
        // thread passes a value of this cable on already.
        void sendValue (double v) override;
        juce::String getTargetId() const override { return "Automation"; }
        juce::Path getTargetIcon() const override { return {}; }

        // The slot that owns the connection (set once its connections were
        // all made).
        void setOwner (CustomAutomationData* slot) noexcept { owner.store (slot); }
        CustomAutomationData* getOwner() const noexcept { return owner.load(); }

        // Leaves the cable (waiting for a delivery running on another
        // thread) and forgets the owner; the slot does this first when it
        // goes.
        void detach();

        Cable* getCable() const noexcept { return cable.get(); }

        // Whether the calling thread is passing on a value of that cable, or
        // of any cable.
        static bool isDeliveringOnThisThread (const Cable* c) noexcept;
        static bool isDeliveringOnThisThread() noexcept;

    private:
        const juce::NormalisableRange<float> range { 0.0f, 1.0f };
        const Cable::Ptr cable;
        std::atomic<CustomAutomationData*> owner { nullptr };
        std::atomic<bool> registered { false };
    };

    using ConnectionFilter = std::function<bool (const ConnectionBase&)>;

    //==========================================================================
    // Told of every value a slot takes on an audio thread (with a
    // notification), there and at once. It must not allocate, lock or wait.
    class AudioThreadListener
    {
    public:
        virtual ~AudioThreadListener() = default;
        virtual void slotChangedOnAudioThread (int slotIndex, float newValue) noexcept = 0;
    };

    //==========================================================================
    // Builds the slot (see the header comment); earlierSlots are the slots
    // made before it.
    CustomAutomationData (const List& earlierSlots, MainController* mc, int index, const juce::var& description);
    ~CustomAutomationData() override;

    // Sets the value and drives the connections (see the header comment).
    void call (float newValue, dispatch::DispatchType n, const ConnectionFilter& filter = {});

    // Takes the value of one connection (the index limited to the list; a
    // value that is no normal number counts as 0) without calling any
    // connection and announces it synchronously; nothing without
    // connections.
    void updateFromConnection (int preferredIndex);

    // One connection of the description, or a thrown text (see the header
    // comment).
    static ConnectionBase::Ptr createConnection (CustomAutomationData& slot, const List& earlierSlots, MainController* mc,
                                                 const juce::var& description);

    //==========================================================================
    int getIndex() const noexcept { return index; }
    const juce::String& getId() const noexcept { return id; }
    float getLastValue() const noexcept { return lastValue.load(); }

    bool allowsMidiAutomation() const noexcept { return allowMidiAutomation; }
    bool allowsHostAutomation() const noexcept { return allowHostAutomation; }

    const juce::NormalisableRange<float>& getRange() const noexcept { return range; }

    // What went wrong while the slot was built (ok when nothing).
    const juce::Result& getLastResult() const noexcept { return lastResult; }

    // (index, value) of the last change.
    std::pair<int, float> getLastCallArguments() const noexcept { return { index, lastArgumentValue.load() }; }

    int getNumConnections() const noexcept { return connections.size(); }
    ConnectionBase* getConnection (int i) const noexcept { return connections.getObjectPointer (i); }
    bool hasMetaConnection() const noexcept;

    // The value in 0 ... 1 (the range's skew applied; 0 for a range without
    // width or a value that is no number).
    float convertTo0to1 (float value) const noexcept;

    // A normalised value in the range (NaN counts as 0; limited to 0 ... 1;
    // the start for a range without width). Not snapped.
    float convertFrom0to1 (float normalised) const noexcept;

    dispatch::SingleValueSource<float>& getDispatcher() noexcept { return dispatcher; }

    // Sets the audio-thread listener (one; a later one replaces it), or
    // removes it when it is the one set, waiting for a call of it running
    // on another thread. Not an audio thread.
    void setAudioThreadListener (AudioThreadListener* l) noexcept { audioThreadListener.store (l); }
    void removeAudioThreadListener (AudioThreadListener* l) noexcept;

    // How many changes the slot announced, and how many of them on an audio
    // thread (one atomic each; they wrap). Let a follower that must not run
    // there, or whose deliveries rest, pick the latest value up on another
    // thread. Any thread.
    juce::uint32 getChangeCount() const noexcept { return changes.load (std::memory_order_acquire); }
    juce::uint32 getAudioThreadChangeCount() const noexcept { return audioThreadChanges.load (std::memory_order_acquire); }

    // The link of the user-preset handler's list of slots to release.
    CustomAutomationData* nextToRelease = nullptr;

private:
    static juce::NormalisableRange<float> makeRange (const juce::var& description);
    void buildConnections (const List& earlierSlots, const juce::var& description);
    void announce (dispatch::DispatchType n, float value, bool onAudioThread);

    const int index;
    const juce::String id;
    std::atomic<float> lastValue { 0.0f };
    std::atomic<float> lastArgumentValue { 0.0f };
    const bool allowMidiAutomation;
    const bool allowHostAutomation;
    const juce::NormalisableRange<float> range;
    juce::Result lastResult = juce::Result::ok();
    dispatch::SingleValueSource<float> dispatcher;
    juce::ReferenceCountedArray<ConnectionBase> connections;

    std::atomic<AudioThreadListener*> audioThreadListener { nullptr };
    std::atomic<int> audioThreadListenerCalls { 0 };
    std::atomic<juce::uint32> changes { 0 };
    std::atomic<juce::uint32> audioThreadChanges { 0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (CustomAutomationData)
    JUCE_DECLARE_NON_COPYABLE (CustomAutomationData)
};

} // namespace vantor
