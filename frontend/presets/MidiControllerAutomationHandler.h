#pragma once

// MidiControllerAutomationHandler: MIDI learn. A table of mappings from MIDI
// controller numbers (0 ... 127) to module attributes or macro slots, one
// pending learn request, the settings of the learn menus and the
// instrument's MPE data (MPEData, held by value). Its state travels in user
// presets and in the host's state chunk as the tree "MidiAutomation":
//
//   "MidiAutomation"          no properties; one child per active mapping
//                             whose module still exists, controller 0 first
//     "Controller"            "Controller" (number), "Processor" (module id),
//                             "MacroIndex", "Start", "End", "FullStart",
//                             "FullEnd", "Skew", "Interval", "Converter",
//                             "Attribute" (custom automation slot id or the
//                             module's parameter identifier), "Inverted"
//
// A restore replaces the whole table; a tree of another type changes
// nothing. Absent properties read as: "Controller" 1, "MacroIndex" 0 (a
// macro mapping to slot 0), "Start"/"End" 0, "FullStart"/"FullEnd" the
// "Start"/"End" read, "Skew" 1, "Interval" 0, "Inverted" false. An
// "Attribute" with letters names a parameter (looked up by identifier, so
// mappings survive a change of the module's parameter order); one without
// letters is a stored index. A "Controller" outside 0 ... 127 is skipped.
// Custom automation slots: an index that names a slot of the user-preset
// service is exported as the slot's id. With the custom data model a
// restored "Attribute" with letters names the first slot of that id (looked
// up again whenever the list of slots is replaced, so a mapping restored
// before the list arrives finds its slot then, and drives nothing while no
// slot has the id; the id is exported as stored), and a mapping drives the
// slot of its index (set synchronously) in place of a module attribute.
// Range ends that are no finite numbers read as 0 (an end as the start),
// ends beyond a float's range as a float's ends.
//
// applyToMidiBuffer (audio thread, inside the block's AudioLock): completes
// a pending learn request with the first allowed controller, drives the
// mappings of every controller message (any channel) and removes the
// messages that drove a mapping while consumeAutomatedControllers is set.
// A module that left the tree and waits for its deletion is not set. Nothing
// is touched while there is no mapping and no learn request; the
// pass-through buffer is reserved in advance (room for about 900 short
// messages, far more than the engine takes in a block), so the pass never
// allocates: messages of a busier block that find no room are dropped.
//
// MPEData: the MPE switch and the list of connected MPE modulators (modules
// of type "MPEModulator"), stored as the tree "MPEData":
//
//   "MPEData"                 "Enabled" (bool, absent: false)
//     "Processor" ...         per connected modulator that still exists: its
//                             exported tree without its first two children
//                             and without "Type" and "Intensity"
//
// Its restore is two-phase: the connections change on the sample-loading
// thread once the voices are killed.
//
// Threads: the learn and mapping calls on the message thread (they enter the
// AudioLock); export on the message thread; restore and clear while audio is
// held (preset load, host-state restore); applyToMidiBuffer and
// applyControllerEvent on the audio thread. Change messages reach their
// listeners on the message thread. The switches, the popup numbers and the
// controller names may be set from a script's thread while the learn menus
// read them: the names are replaced as a whole.

#include "frontend/threads/Dispatchable.h"
#include "frontend/controller/ControlledObject.h"
#include "frontend/presets/UserPresetStateManager.h"
#include "ui/infrastructure/messaging/SafeChangeBroadcaster.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantor
{

class MainController;
class Processor;
class VantorEvent;

class MidiControllerAutomationHandler : public UserPresetStateManager,
                                        public SafeChangeBroadcaster
{
public:
    static constexpr int numControllers = 128;

    //==========================================================================
    class MPEData : public ControlledObject,
                    public UserPresetStateManager,
                    public Dispatchable
    {
    public:
        // Told about the MPE switch and the connections. Held by weak
        // reference.
        class Listener
        {
        public:
            virtual ~Listener() = default;

            virtual void enabledStateChanged (bool isEnabled) = 0;
            virtual void connectionChanged (Processor* modulator, bool isConnected) = 0;
            virtual void stateRestored() = 0;
            virtual void modulatorListChanged() {}

        private:
            JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
        };

        // What clearConnections asks of every MPE modulator of the tree: to
        // take its internal state from its parameters again.
        class Resynchronisable
        {
        public:
            virtual ~Resynchronisable() = default;
            virtual void resyncInternalState() = 0;
        };

        // Notification kinds of sendAsyncNotification.
        enum NotificationKind
        {
            EnabledStateChanged = 0,
            ModulatorConnected,
            ModulatorDisconnected,
            StateRestored
        };

        explicit MPEData (MainController* mc);
        ~MPEData() override;

        // Whether a module is an MPE modulator.
        static bool isMPEModulator (const Processor* p);

        // Queues controller 74 at 64 and a centred pitch bend (channel 1)
        // for the next block and sets the controller's all-notes-off
        // request, also when the value does not change; a change of the
        // switch reaches every listener synchronously.
        void setEnabled (bool shouldBeEnabled);
        bool isEnabled() const noexcept { return enabled.load(); }

        // A modulator that is already connected changes nothing.
        void addConnection (Processor* modulator, juce::NotificationType n = juce::sendNotification);

        // A modulator that is not connected makes the listeners refresh
        // their lists.
        void removeConnection (Processor* modulator);

        // Disconnects every modulator (each is bypassed), then every MPE
        // modulator of the tree resynchronises its state.
        void clearConnections();

        bool isConnected (const Processor* p) const;
        int getNumConnections() const;
        Processor* getConnection (int index) const;

        // The first module below the root chain with that id when it is an
        // MPE modulator.
        Processor* findMPEModulator (const juce::String& id) const;

        // The ids of the MPE modulators that are not connected, in tree
        // order; with display names "MPE" is removed and words split
        // ("MPEGlideAmount" becomes "Glide Amount").
        juce::StringArray getUnconnectedModulatorIds (bool displayNames) const;

        static juce::String getDisplayName (const juce::String& id);

        void addListener (Listener* l);
        void removeListener (Listener* l);
        void notifyModulatorListChanged();

        // Tells the listeners on the message thread (at once when called
        // there).
        void sendAsyncNotification (Processor* modulator, NotificationKind kind);

        //======================================================================
        juce::ValueTree exportAsValueTree() const override;
        void restoreFromValueTree (const juce::ValueTree& v) override;
        juce::Identifier getStateId() const override { return "MPEData"; }
        void resetState() override { clear(); }

        // Disconnects everything and switches MPE off (no MIDI is sent).
        void clear();

    private:
        struct Data;

        std::atomic<bool> enabled { false };
        std::unique_ptr<Data> connectionHolder;
        juce::CriticalSection listenerLock;
        juce::Array<juce::WeakReference<Listener>> listeners;

        JUCE_DECLARE_NON_COPYABLE (MPEData)
    };

    //==========================================================================
    // One mapping (or the pending learn request).
    struct AutomationData : public RestorableObject
    {
        AutomationData();
        AutomationData (const AutomationData&) = default;
        AutomationData& operator= (const AutomationData&) = default;
        ~AutomationData() override = default;

        // Same target module and attribute (and, while the attribute is
        // -1, the same slot id; nothing else is compared).
        bool operator== (const AutomationData& other) const;

        // Every field back to its default except lastSentValue and the
        // controller.
        void clear();

        juce::ValueTree exportAsValueTree() const override;

        // Needs the controller set first (it finds the module by id).
        void restoreFromValueTree (const juce::ValueTree& v) override;

        MainController* mc = nullptr;
        juce::WeakReference<Processor> processor;
        int attribute = -1;
        juce::NormalisableRange<double> range;
        juce::NormalisableRange<double> completeRange;
        float lastSentValue = -1.0f;
        int macroIndex = -1;
        int controllerNumber = -1;
        bool inverted = false;
        bool active = false;

        // The stored form of the value-to-text converter of the learn menus.
        juce::String converter;

        // With the custom data model: the slot id a restored mapping named
        // ("Attribute"); attribute is that slot's position, -1 while there
        // is none.
        juce::String customAutomationId;
    };

    //==========================================================================
    explicit MidiControllerAutomationHandler (MainController* mc);
    ~MidiControllerAutomationHandler() override;

    //==========================================================================
    // State manager.
    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree (const juce::ValueTree& v) override;
    juce::Identifier getStateId() const override { return "MidiAutomation"; }
    void resetState() override { clear(); }

    // Empties the table and the learn request; a change message follows.
    void clear();

    //==========================================================================
    // Audio thread.
    void applyToMidiBuffer (juce::MidiBuffer& buffer);
    bool applyControllerEvent (const VantorEvent& e);

    //==========================================================================
    // Learning (message thread).
    void beginLearning (Processor* p, int attributeIndex, juce::NormalisableRange<double> parameterRange,
                        const juce::String& converterText = {}, int macroIndex = -1);
    void completeLearning (int controllerNumber);
    void cancelLearning();
    bool isLearning() const noexcept { return learning.load(); }
    bool isLearning (const Processor* p, int attributeIndex) const;

    bool isControllerAllowed (int controllerNumber) const;
    bool hasControllerFilter() const;
    bool canLearn (int controllerNumber) const;

    //==========================================================================
    // Mappings.
    void removeMapping (Processor* p, int attributeIndex, juce::NotificationType n);
    void updateActiveState();
    bool hasActiveMappings() const noexcept { return activeMappings.load(); }
    int getControllerForParameter (const Processor* p, int attributeIndex) const;
    int getNumMappings() const;
    AutomationData getMappingAt (int flatIndex) const;

    // Every mapping in flat-index order, copied within one take of the
    // AudioLock (for a list that shows them: it reads its copy without the
    // lock and takes a new one when the handler's change message comes).
    // Message thread.
    std::vector<AutomationData> getMappings() const;

    // The flat index (controller 0's mappings first, each list in order) of
    // the first mapping that listens to the controller number, or -1. Read
    // inside the AudioLock, like the table's writers; an audio thread (which
    // holds it during its block) reads directly. Never allocates.
    int getFlatIndexOfFirstMapping (int controllerNumber) const;
    bool setMappingInverted (int flatIndex, bool shouldBeInverted);
    bool setMappingRange (int flatIndex, juce::NormalisableRange<double> newRange);

    //==========================================================================
    // Settings.
    void setExclusiveMode (bool shouldBeExclusive) noexcept { exclusiveMode.store (shouldBeExclusive); }
    bool isExclusiveMode() const noexcept { return exclusiveMode.load(); }
    void setConsumeAutomatedControllers (bool shouldConsume) noexcept { consumeAutomatedControllers.store (shouldConsume); }
    bool shouldConsumeAutomatedControllers() const noexcept { return consumeAutomatedControllers.load(); }
    void setControllerNumbersInPopup (const juce::BigInteger& numbers);
    void setControllerNumberNames (const juce::String& prefix, const juce::StringArray& names);
    juce::String getControllerNamePrefix() const;
    juce::String getControllerName (int controllerNumber) const;

    MPEData& getMPEData() noexcept { return mpeData; }
    const MPEData& getMPEData() const noexcept { return mpeData; }

private:
    // Replaces the table with the stored mappings (a state with children).
    void restoreMappings (const juce::ValueTree& v);

    // Gives the mappings restored with a slot id that slot's position in
    // the current list (-1 without one). Called when the list is replaced.
    void resolveCustomAutomationIds();

    // The flat index as (controller, position); false past the end.
    bool findFlatIndex (int flatIndex, int& controller, int& position) const;

    std::atomic<bool> exclusiveMode { false };
    std::atomic<bool> consumeAutomatedControllers { true };
    // Replaced whole by a script while the learn menus read them.
    std::shared_ptr<const juce::StringArray> controllerNames;
    std::shared_ptr<const juce::String> controllerNamePrefix;
    // The controller filter as bits 0..255 in atomic words: the audio thread
    // reads it while the interface may set it.
    std::array<std::atomic<std::uint64_t>, 4> controllerNumbersInPopup {};
    MainController* const mc;
    MPEData mpeData;
    std::atomic<bool> activeMappings { false };
    std::atomic<bool> learning { false };
    juce::MidiBuffer passThroughBuffer;
    std::array<juce::Array<AutomationData>, numControllers> automationData;
    AutomationData pendingLearn;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MidiControllerAutomationHandler)
    JUCE_DECLARE_NON_COPYABLE (MidiControllerAutomationHandler)
};

} // namespace vantor
