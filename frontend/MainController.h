#pragma once

// MainController: the root object of one plug-in instance of the engine.
// Every module, script object, pool and editor component reaches the engine
// through it (see ControlledObject). It builds its services in a fixed order,
// owns them and tears them down in a fixed order; the front-end processor
// derives from it and supplies the root module chain.
//
// Bases, in this order: the script-compile broadcaster (external script files,
// embedded scripts, compile listeners), the overlay-message broadcaster, the
// controller's timer. (The quasi-modal progress-window holder arrives with the
// dialogs, before the timer.)
//
// Services held so far, in construction order (the numbers are the places of
// the services in the controller; a service that has no code yet is absent
// and takes its place when it arrives):
//    1 deletion-pending flag
//    6 processing-settings broadcaster (sample rate, block size)
//    9 registered objects
//   10 UI update pool (the instance's one 30 ms pooled timer)
//   11 dispatch root, bound to the UI update pool
//   12 module source manager "modules"
//   13 custom automation source manager "automation"
//   16 soft-bypass-ramps flag
//   17 AudioLock
//   18 IteratorLock
//   19 control undo manager (30000 units, at least 30 transactions)
//   22 console handler, then the module-building flag
//   23 the kept-events buffer and the master event buffer
//   24 MIDI output lock
//   25 MIDI output buffer
//   26 event id handler (walks the master event buffer)
//   27 lock-free dispatcher
//   29 user-preset service
//   34 custom font entries
//   35 the "CustomFonts" tree
//   36 two script data objects (the first holds the global script variables)
//   39 sample manager with the sample-loading thread and the project's
//      front-end file handler
//   43 thread guard (reads the sample-loading thread's id when it is built)
//   51 global font
// At the end of construction the controller becomes `currentController`,
// fills the process-wide tempo table, creates the script data objects and
// starts its 500 ms timer, which begins a new transaction on the control
// undo manager on every tick: control changes made within one period undo
// together.
//
// The ScriptLock is held by the controller itself until the script thread
// pool, which owns it, exists.
//
// Shut-down: the destructor stops the sample-loading thread (at most 5000 ms)
// and deletes the sample manager with its queued work before the other
// services go; the thread guard outlives it, so queued work returns its
// tickets.
//
// The controller also serves the resource layer (ResourceServices): the
// project file handler is the sample manager's; there is no expansion handler
// yet (null); it logs to the console and reports the process-wide device
// type.
//
// LifecycleTrace lets tests (and diagnostics) observe the order in which the
// services are built and torn down.
//
// Threads: construction and destruction on the message thread. The timer
// runs there. getCurrentController() from any thread. The accessors from any
// thread; what may be done with each service is said in its own header.

#include "core/files/GlobalScriptCompileBroadcaster.h"
#include "core/files/ResourceServices.h"
#include "frontend/OverlayMessageBroadcaster.h"
#include "frontend/VantorEventBuffer.h"
#include "ui/infrastructure/LambdaBroadcaster.h"
#include "ui/infrastructure/PooledUIUpdater.h"
#include "ui/infrastructure/SpinReadWriteLock.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace vantor
{

class ControlledObject;
class EventIdHandler;
class ModulatorSynthChain;
class Processor;

namespace dispatch
{
class RootObject;

namespace library
{
class ProcessorHandler;
class CustomAutomationSourceManager;
} // namespace library
} // namespace dispatch

class MainController : public GlobalScriptCompileBroadcaster,
                       public OverlayMessageBroadcaster,
                       public juce::Timer,
                       public ResourceServices
{
public:
    class CodeHandler;
    class KillStateHandler;
    class LockFreeDispatcher;
    class SampleManager;
    class UserPresetHandler;

    //==========================================================================
    // Reports, while a sink is set, every service of every controller as it is
    // built and torn down, and every start-up and shut-down step, in the order
    // in which they happen. One sink per process; set and cleared on the
    // message thread while no controller is being built or destroyed.
    class LifecycleTrace
    {
    public:
        enum class Kind
        {
            built,        // the service with that number was constructed
            startupStep,  // a start-up action after the last service
            shutdownStep, // a step of the destructor before the services go
            destroyed     // the service with that number is about to go
        };

        struct Event
        {
            Kind kind;
            int number;
            const char* what;
        };

        using Sink = std::function<void (const Event&)>;

        // An empty function switches the trace off.
        static void setSink (Sink newSink);

        static void report (Kind kind, int number, const char* what);

        // Placed right after the service it names: reports `built` when
        // constructed and `destroyed` when destroyed, so it sees the service's
        // real place in the construction and destruction order.
        class Mark
        {
        public:
            Mark (int n, const char* w) : number (n), what (w) { report (Kind::built, number, what); }
            ~Mark() { report (Kind::destroyed, number, what); }

        private:
            const int number;
            const char* const what;

            JUCE_DECLARE_NON_COPYABLE (Mark)
        };
    };

    // One custom typeface registered by restoreCustomFonts.
    struct CustomFontEntry
    {
        juce::Typeface::Ptr typeface;

        // The "FontId" it was registered with; empty when the typeface's own
        // name serves as its key.
        juce::String id;

        juce::String getKey() const { return id.isNotEmpty() ? id : typeface->getName(); }
    };

    //==========================================================================
    MainController();
    ~MainController() override;

    // The most recently constructed controller that is still alive, or null.
    // Set at the end of construction, cleared at the start of destruction.
    static MainController* getCurrentController() noexcept;

    //==========================================================================
    // The root module chain; the front-end processor owns and supplies it.
    virtual ModulatorSynthChain* getRootChain() = 0;
    virtual const ModulatorSynthChain* getRootChain() const = 0;

    // The root chain under the name the interface code uses.
    ModulatorSynthChain* getMainSynthChain() { return getRootChain(); }
    const ModulatorSynthChain* getMainSynthChain() const { return getRootChain(); }

    //==========================================================================
    // Appends the tree's children to the "CustomFonts" tree, then registers a
    // typeface for every child of "CustomFonts" that carries "Data" (children
    // without it are skipped), keyed by its "FontId" or, when that is empty,
    // by the typeface's own name. Message thread.
    void restoreCustomFonts (const juce::ValueTree& fontTree);

    const juce::Array<CustomFontEntry>& getCustomFontEntries() const noexcept { return customFontEntries; }
    const juce::ValueTree& getCustomFontTree() const noexcept { return customFonts; }

    // Calls onControllerDeletion of every registered object that still lives,
    // then empties the list. The owner calls it at the start of its own
    // destructor; the controller's destructor calls it again.
    void detachRegisteredObjects();

    int getNumRegisteredObjects() const noexcept { return registeredObjects.size(); }

    //==========================================================================
    // Set by the owner at the start of its destructor; from then on every tree
    // change runs at once.
    void setDeletionPending() noexcept { deletionPending.store (true); }
    bool isDeletionPending() const noexcept { return deletionPending.load(); }

    bool areSoftBypassRampsEnabled() const noexcept { return softBypassRampsEnabled.load(); }

    //==========================================================================
    LambdaBroadcaster<double, int>& getProcessingSettingsBroadcaster() noexcept { return processingSettingsBroadcaster; }
    PooledUIUpdater* getGlobalUIUpdater() noexcept { return &globalUIUpdater; }
    dispatch::RootObject& getRootDispatcher() noexcept { return *rootDispatcher; }
    dispatch::library::ProcessorHandler& getProcessorHandler() noexcept { return *processorHandler; }
    dispatch::library::CustomAutomationSourceManager& getCustomAutomationSourceManager() noexcept { return *customAutomationSourceManager; }
    juce::UndoManager* getControlUndoManager() noexcept { return controlUndoManager.get(); }
    VantorEventBuffer& getMasterEventBuffer() noexcept { return masterEventBuffer; }
    SpinReadWriteLock& getMidiOutputLock() noexcept { return midiOutputLock; }
    VantorEventBuffer& getOutputMidiBuffer() noexcept { return outputMidiBuffer; }
    EventIdHandler& getEventIdHandler() noexcept { return *eventIdHandler; }
    LockFreeDispatcher& getLockFreeDispatcher() noexcept { return *lockFreeDispatcher; }
    UserPresetHandler& getUserPresetHandler() noexcept { return *userPresetHandler; }
    const juce::Font& getGlobalFont() const noexcept { return globalFont; }

    KillStateHandler& getKillStateHandler() noexcept { return *killStateHandler; }
    const KillStateHandler& getKillStateHandler() const noexcept { return *killStateHandler; }
    SampleManager& getSampleManager() noexcept { return *sampleManager; }
    CodeHandler& getConsoleHandler() noexcept { return *codeHandler; }

    // Null while the service is not built (during construction and
    // destruction).
    KillStateHandler* getKillStateHandlerIfBuilt() const noexcept { return killStateHandler.get(); }
    SampleManager* getSampleManagerIfBuilt() const noexcept { return sampleManager.get(); }

    // Writes a line to the console (level 0 information, 1 error). Any
    // thread; never blocks.
    void writeToConsole (const juce::String& text, int level = 0, const Processor* source = nullptr);

    // Tells the tree that a module was added to or removed from a chain.
    // Added: its parent's child list is refreshed on the message thread.
    // Removed (the chain has let go of it): the module and its descendants
    // are marked as pending deletion; on the message thread its delete
    // listeners are told, its parent's child list is refreshed and it is
    // deleted (also when the controller goes first). While the controller is
    // being deleted all of this happens at once. Any thread.
    void notifyModuleTreeChange (Processor* p, bool wasAdded);

    // Whether a preset's modules are being restored. Any thread.
    bool isBuildingModules() const noexcept { return buildingModules.load(); }
    void setBuildingModules (bool isBuilding) noexcept { buildingModules.store (isBuilding); }

    //==========================================================================
    // The engine locks (see LockHelpers for the order they are taken in).
    // getAudioLock is the lock the audio callback tries before every block.
    juce::CriticalSection& getAudioLock() noexcept { return audioLock; }
    juce::CriticalSection& getAudioLockUnchecked() noexcept { return audioLock; }
    juce::CriticalSection& getIteratorLock() noexcept { return iteratorLock; }
    juce::CriticalSection& getScriptLock() noexcept { return scriptLock; }
    juce::CriticalSection& getSampleLock() noexcept;

    // 0: the global script variable object; 1: the second script data object.
    juce::DynamicObject* getScriptDataObject (int index) const noexcept;

    //==========================================================================
    // ResourceServices: the sample manager's project handler; no expansion
    // handler yet.
    FileHandlerBase* getProjectHandler() override;
    int getDeviceType() const override;

    // The undo-transaction tick.
    void timerCallback() override;

private:
    friend class ControlledObject;
    friend class ScopedSoftBypassDisabler;

    using Mark = LifecycleTrace::Mark;

    void registerObject (ControlledObject* object);
    void unregisterObject (ControlledObject* object);

    // Base not built yet: the quasi-modal progress-window holder (before the
    // timer).

    //==========================================================================
    // 1
    std::atomic<bool> deletionPending { false };
    Mark deletionPendingMark { 1, "deletion-pending flag" };

    // 2 uptime, 3 host transport record, 4 audio-file channel pool and
    // 5 Lottie manager: added with the block processing and the data objects.

    // 6
    LambdaBroadcaster<double, int> processingSettingsBroadcaster;
    Mark processingSettingsBroadcasterMark { 6, "processing-settings broadcaster" };

    // 7, 8 integer and boolean broadcasters: added with their users.

    // 9
    juce::Array<juce::WeakReference<ControlledObject>> registeredObjects;
    Mark registeredObjectsMark { 9, "registered objects" };

    // 10
    PooledUIUpdater globalUIUpdater;
    Mark globalUIUpdaterMark { 10, "UI update pool" };

    // 11
    std::unique_ptr<dispatch::RootObject> rootDispatcher;
    Mark rootDispatcherMark { 11, "dispatch root" };

    // 12
    std::unique_ptr<dispatch::library::ProcessorHandler> processorHandler;
    Mark processorHandlerMark { 12, "module source manager" };

    // 13
    std::unique_ptr<dispatch::library::CustomAutomationSourceManager> customAutomationSourceManager;
    Mark customAutomationSourceManagerMark { 13, "custom automation source manager" };

    // 14 plug-in bypass detector, 15 preview playback record: added with the
    // controller services around the audio block.

    // 16
    std::atomic<bool> softBypassRampsEnabled { true };
    Mark softBypassRampsEnabledMark { 16, "soft-bypass-ramps flag" };

    // 17
    juce::CriticalSection audioLock;
    Mark audioLockMark { 17, "AudioLock" };

    // 18
    juce::CriticalSection iteratorLock;
    Mark iteratorLockMark { 18, "IteratorLock" };

    // 19
    std::unique_ptr<juce::UndoManager> controlUndoManager;
    Mark controlUndoManagerMark { 19, "control undo manager" };

    // 20 script thread pool (script processors): until it exists the
    // controller holds the ScriptLock, which the pool owns later.
    juce::CriticalSection scriptLock;

    // 21 host input record: added with the block processing.

    // 22
    std::unique_ptr<CodeHandler> codeHandler;
    std::atomic<bool> buildingModules { false };
    Mark codeHandlerMark { 22, "console handler" };

    // 23
    VantorEventBuffer keptEventBuffer;
    VantorEventBuffer masterEventBuffer;
    Mark eventBuffersMark { 23, "event buffers" };

    // 24
    SpinReadWriteLock midiOutputLock;
    Mark midiOutputLockMark { 24, "MIDI output lock" };

    // 25
    VantorEventBuffer outputMidiBuffer;
    Mark outputMidiBufferMark { 25, "MIDI output buffer" };

    // 26
    std::unique_ptr<EventIdHandler> eventIdHandler;
    Mark eventIdHandlerMark { 26, "event id handler" };

    // 27
    std::unique_ptr<LockFreeDispatcher> lockFreeDispatcher;
    Mark lockFreeDispatcherMark { 27, "lock-free dispatcher" };

    // 28 module state manager: added with the module state manager.

    // 29
    std::unique_ptr<UserPresetHandler> userPresetHandler;
    Mark userPresetHandlerMark { 29, "user-preset service" };

    // 30 processor change handler, 31 back pointer, 32 keyboard state,
    // 33 processing buffer and oversampling record: added with their Parts of
    // the controller.

    // 34 (the default font entry "Oxygen" arrives with the embedded fonts)
    juce::Array<CustomFontEntry> customFontEntries;
    Mark customFontEntriesMark { 34, "font entries" };

    // 35 (the second tree arrives with its setter)
    juce::ValueTree customFonts { "CustomFonts" };
    Mark customFontsMark { 35, "custom fonts tree" };

    // 36
    juce::DynamicObject::Ptr globalVariableObject;
    juce::DynamicObject::Ptr secondScriptDataObject;
    Mark scriptDataObjectsMark { 36, "script data objects" };

    // 37, 38 the documentation, preprocessor and interface pointers: added
    // with their users.

    // 39
    std::unique_ptr<SampleManager> sampleManager;
    Mark sampleManagerMark { 39, "sample manager" };

    // 40 to 42: the expansion handler, macro manager and MIDI automation
    // handler arrive with their subsystems.

    // 43
    std::unique_ptr<KillStateHandler> killStateHandler;
    Mark killStateHandlerMark { 43, "thread guard" };

    // 44 to 50: the block-size and host-position records, command manager and
    // main look-and-feel arrive with their subsystems.

    // 51 (the embedded "Lato" typeface replaces it once the fonts are there)
    juce::Font globalFont;
    Mark globalFontMark { 51, "global font" };

    // 52 to 65: the second undo manager, the float broadcaster, auto saver,
    // debug logger, listener lists, CPU and tempo record, neural network
    // registry, engine sample rate, random generator, process-wide record and
    // expansion default handler arrive with their users.

    JUCE_DECLARE_WEAK_REFERENCEABLE (MainController)
    JUCE_DECLARE_NON_COPYABLE (MainController)
};

} // namespace vantor
