#pragma once

// MainController: the root object of one plug-in instance of the engine.
// Every module, script object, pool and editor component reaches the engine
// through it (see ControlledObject). It builds its services in a fixed order,
// owns them and tears them down in a fixed order; the front-end processor
// derives from it and supplies the root module chain.
//
// Bases, in this order: the script-compile broadcaster (external script files,
// embedded scripts, compile listeners), the overlay-message broadcaster, the
// queue of the engine's long jobs with their progress windows
// (ThreadWithQuasiModalProgressWindow::Holder, ui/dialogs/ProgressWindowJobs.h;
// the editor registers its progress overlay there), the controller's timer.
//
// Services held so far, in construction order (the numbers are the places of
// the services in the controller; a service that has no code yet is absent
// and takes its place when it arrives):
//    1 deletion-pending flag
//    2 uptime (seconds of audio processed)
//    3 host transport record (the master clock)
//    4 audio-file channel pool
//    5 Lottie manager (made on first use)
//    6 processing-settings broadcaster (sample rate, block size)
//    7 block-size broadcaster
//    8 non-realtime broadcaster (the applied offline-rendering state)
//    9 registered objects
//   10 UI update pool (the instance's one 30 ms pooled timer), and beside
//      it the control-change updater (a pooled updater of its own that
//      carries script controls' changes from audio threads to their control
//      callbacks; the suspension of the pool while no editor is open leaves
//      it running) with the deferred deletions it carries out
//   11 dispatch root, bound to the UI update pool
//   12 module source manager "modules"
//   13 custom automation source manager "automation"
//   14 plug-in bypass detector
//   15 preview playback record (the buffer preview)
//   16 soft-bypass-ramps flag
//   17 AudioLock
//   18 IteratorLock
//   19 control undo manager (30000 units, at least 30 transactions), and
//      beside it the interface edit selection (InterfaceEditSelection.h,
//      emptied by every compilation)
//   20 script thread pool (owns the ScriptLock; its thread starts at the
//      end of construction)
//   21 host input record (the block splitter)
//   22 console handler, then the module-building flag and the preset-load
//      observer
//   23 the note-off queue and the master event buffer
//   24 MIDI output lock
//   25 MIDI output buffer
//   26 event id handler (walks the master event buffer)
//   27 lock-free dispatcher
//   28 module state manager
//   29 user-preset service
//   30 processor change handler (coarse tree changes for the panels)
//   32 keyboard state (key colours, messages queued for the next block)
//   33 render buffer and oversampling record (with the latency counts, the
//      latency updater and the host's block size and sample rate)
//   34 custom font entries, the shared embedded typefaces and the default
//      entry (the embedded Lato)
//   35 the "CustomFonts" tree, then the web views with their lock
//   36 two script data objects (the first holds the global script variables),
//      then the project's documentation holder and the pointers to the built
//      expansion handler and debug logger
//   39 sample manager with the sample-loading thread and the project's
//      front-end file handler
//   40 expansion handler (the libraries below the expansion folder), then
//      the macro-control state
//   42 MIDI automation handler with the MPE data
//   43 thread guard (reads the sample-loading thread's id when it is built)
//   45 processing block size
//   46 block sizes of the current block (CPU reference, block being rendered)
//   47 transport notifier: the last host position and the tempo and
//      musical-update listener lists
//   48 tempo override source (the global settings' tempo)
//   50 main look-and-feel (a GlobalVantorLookAndFeel for the whole editor)
//      and the components that use it
//   51 global font
//   56 auto saver
//   57 debug logger (diagnostic runs written to "Logs" in the engine's
//      application-data folder)
//   58 audio processor (stored by prepare)
//   59 preview listeners
//   60 CPU and tempo record (with the host-notification flag)
//   61 neural network holder
//   62 engine sample rate and CPU block start
//   65 the expansion default handler (the preset that comes back while no
//      full-instrument expansion is current), then the code font size with
//      its broadcaster and the audio-thread guard switch
// They are destroyed in the reverse order, after what the destructor lets
// go of first (below).
// At the end of construction the controller becomes `currentController`,
// registers the user-preset state managers (MIDI automation, MPE data,
// module states, in that order), makes the embedded Lato at height 13 the
// global font, fills the process-wide tempo table,
// creates the script data objects and starts its 500 ms timer, which begins
// a new transaction on the control undo manager on every tick: control
// changes made within one period undo together. Last it starts the script
// thread (high priority) and registers it with the thread guard as the
// script thread.
//
// Shut-down: the destructor first stops being `currentController` (a newer
// controller keeps the name), cancels the queued long jobs, detaches the
// registered objects, stops the script thread (waiting for a task that
// runs, discarding its queued tasks), carries out the deferred deletions,
// drops the script look-and-feel, stops the sample-loading thread (at most
// 5000 ms), deletes the modules that still wait in the lock-free dispatcher
// for their deletion, empties the global script variables, clears the weak
// references to itself, empties the custom font entries, and deletes the
// sample manager with its queued work, the expansion default handler and
// then the script thread pool; the thread guard outlives them, so queued
// work returns its tickets. Then it lets go of the preview listeners, stops
// the auto saver, the controller's own timer and the latency updater's
// pending update, deletes the MIDI automation handler and then the
// user-preset service (whose slots ask the thread guard) and forgets the
// built expansion handler and debug logger, before the other services go
// in reverse construction order.
//
// The controller also serves the resource layer (ResourceServices): the
// project file handler is the sample manager's, the expansion resolver is the
// expansion handler; its log lines go to the debug logger (to the console
// while the logger is not built) and it reports the process-wide device
// type.
//
// LifecycleTrace lets tests (and diagnostics) observe the order in which the
// services are built and torn down.
//
// The audio road: the owner's block callback hands every host block to the
// block splitter (getBlockSplitter().process), which keeps the engine's
// blocks a multiple of 8 samples and no longer than the processing block
// size, and calls renderBlock for each. renderBlock turns host MIDI into
// engine events, follows the host's transport and tempo and renders the root
// chain beside a previewed buffer (BufferPreview.h), all under the
// AudioLock, which it only ever tries to take: a busy
// lock gives a silent block. While the thread guard holds the engine
// (module changes, preset loads, a host-state restore) blocks are silent and
// note-offs are queued (at most 255, no duplicates) to be played when
// rendering resumes (the host's own: an offline render's blocks neither
// queue nor play them). prepareToPlay sets the sample rate and block sizes.
//
// Threads: construction and destruction on the message thread. The timer
// runs there. getCurrentController() from any thread. The accessors from any
// thread; what may be done with each service is said in its own header.
// renderBlock, the block splitter, drainMidiOutput, the CPU meter and
// markBlockProcessed run on the audio thread and never allocate or wait;
// prepareToPlay, setMaximumBlockSize, refreshOversampling and
// setNumRenderChannels on the message thread or the host's preparing thread;
// the tempo-listener calls on any thread but the audio thread.

#include "core/files/GlobalScriptCompileBroadcaster.h"
#include "core/files/ResourceServices.h"
#include "scripting/engine/GlobalStorage.h"
#include "frontend/controller/ControlUndoManager.h"
#include "frontend/controller/ControlledObject.h"
#include "frontend/debug/DebugLogger.h"
#include "frontend/threads/Dispatchable.h"
#include "frontend/controller/OverlayMessageBroadcaster.h"
#include "frontend/controller/PlayHeadDataObject.h"
#include "frontend/controller/RuntimeTargets.h"
#include "ui/data/NeuralNetwork.h"
#include "frontend/events/VantorEventBuffer.h"
#include "ui/data/MultiChannelAudioBuffer.h"
#include "ui/dialogs/ProgressWindowJobs.h"
#include "ui/infrastructure/messaging/LambdaBroadcaster.h"
#include "ui/infrastructure/audio/MasterClock.h"
#include "ui/infrastructure/InterfaceFonts.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"
#include "frontend/threads/DeferredDeletions.h"
#include "ui/infrastructure/lockfree/LockfreeAsyncUpdater.h"
#include "ui/infrastructure/lockfree/SpinReadWriteLock.h"
#include "frontend/HostNotificationScopes.h"
#include "ui/lookandfeel/TransportNotifier.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace juce
{
class AudioProcessor;
class Component;
class LookAndFeel;

namespace dsp
{
template <typename SampleType>
class Oversampling;
} // namespace dsp
} // namespace juce

namespace vantor
{

class AutoSaver;
class BufferPreviewListener;
class CustomKeyboardState;
class EventIdHandler;
class ExpansionHandler;
class GlobalSettingManager;
class InterfaceEditSelection;
class JavascriptMidiProcessor;
class JavascriptThreadPool;
class MidiControllerAutomationHandler;
class ModuleStateManager;
class ModulatorSynthChain;
class Processor;
class ProjectDocDatabaseHolder;
class RLottieManager;
class VantorJavascriptPreprocessor;
class VantorRLottieManager;
class WebViewData;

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
                       public ThreadWithQuasiModalProgressWindow::Holder,
                       public juce::Timer,
                       public ResourceServices
{
public:
    class CodeHandler;
    class KillStateHandler;
    class LockFreeDispatcher;
    class ProcessorChangeHandler;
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
        // A service that the destructor's body deletes early reports it
        // there (gone), and its mark stays silent then.
        class Mark
        {
        public:
            Mark (int n, const char* w) : number (n), what (w) { report (Kind::built, number, what); }
            ~Mark() { gone(); }

            void gone()
            {
                if (! reported)
                    report (Kind::destroyed, number, what);

                reported = true;
            }

        private:
            const int number;
            const char* const what;
            bool reported = false;

            JUCE_DECLARE_NON_COPYABLE (Mark)
        };
    };

    // One custom typeface registered by restoreCustomFonts (or the default
    // entry, the embedded Lato under the id "Oxygen").
    struct CustomFontEntry
    {
        CustomFontEntry() = default;

        // Measures the printable characters 32 ... 126 of the typeface.
        CustomFontEntry (juce::Typeface::Ptr t, juce::String fontId);

        // Takes a typeface measured once for the process.
        CustomFontEntry (const MeasuredTypeface& measured, juce::String fontId);

        juce::Typeface::Ptr typeface;

        // The "FontId" it was registered with; empty when the typeface's own
        // name serves as its key.
        juce::String id;

        // The advance width of each character code at height 1.0: set for
        // 32 ... 126, 0 elsewhere.
        std::array<float, 128> characterWidths {};

        juce::String getKey() const { return id.isNotEmpty() ? id : typeface->getName(); }

        // The width of one code point at height 1.0: the table below 128
        // (codes up to 30 count as 31, so control characters are 0), the
        // typeface's own advance width from 128 on.
        float getCharacterWidth (juce::juce_wchar c) const;
    };

    // Plays a buffer through the output (the buffer preview).
    class PreviewPlayer;

    // Kept with a preview and dropped when it stops; the preview itself never
    // calls it.
    using PreviewFunction = std::function<void()>;

    //==========================================================================
    // Notices a host that stopped calling the plug-in (a host bypass): when
    // no block arrived for more than ten block durations the state becomes
    // bypassed, and the next block makes it active again. The broadcaster's
    // listeners hear of every change on the message thread (from a copy of
    // the list: a listener may be added or removed while one is called).
    // Nothing is watched while the broadcaster has no listeners.
    //
    // Threads: markBlockProcessed on the audio thread; the tick (a timer of
    // the UI update pool) and the broadcaster on the message thread.
    class PluginBypassHandler : public PooledUIUpdater::SimpleTimer,
                                public ControlledObject
    {
    public:
        explicit PluginBypassHandler (MainController* mc);

        // A block arrived.
        void markBlockProcessed() noexcept;

        // The detection step, every tick of the UI update pool.
        void timerCallback() override;

        bool isBypassed() const noexcept { return bypassed.load(); }

        LambdaBroadcaster<bool>& getBypassBroadcaster() noexcept { return bypassBroadcaster; }

    private:
        // JUCE's approximate millisecond counter (the exact one while the
        // approximate one has not been set yet).
        static juce::uint32 now() noexcept;

        std::atomic<juce::uint32> lastBlockTime { 0 };
        std::atomic<bool> bypassed { false };
        std::atomic<bool> resumePending { false };
        LambdaBroadcaster<bool> bypassBroadcaster;

        JUCE_DECLARE_NON_COPYABLE (PluginBypassHandler)
    };

    //==========================================================================
    // Cuts host blocks into the blocks the engine renders: never longer than
    // the processing block size and always a multiple of 8 samples. A host
    // block that is not a multiple of 8 is rendered up to 7 samples ahead;
    // the samples the host did not take yet wait in the leftover store and
    // are handed out first in the next host block, so the audio reaches the
    // host without gaps while MIDI is heard up to 7 samples late. The delay
    // is not reported to the host.
    //
    // Threads: process on the audio thread (never allocates or waits);
    // prepare with the controller's prepare.
    class BlockSplitter
    {
    public:
        static constexpr int numLeftoverChannels = 2;

        explicit BlockSplitter (MainController& mc);

        void process (juce::AudioSampleBuffer& buffer, juce::MidiBuffer& midi) noexcept;

        // Reserves the MIDI work space for blocks of this size.
        void prepare (int blockSize);

        // Rendered samples not handed to the host yet (0 ... 7).
        int getNumLeftoverSamples() const noexcept { return numLeftover; }

        // MIDI that arrived while the leftover covered whole host blocks and
        // waits for the next rendered block.
        int getNumDeferredEvents() const noexcept { return deferredEvents.getNumUsed(); }

    private:
        void processChunks (juce::AudioSampleBuffer& buffer, juce::MidiBuffer& midi, int maxBlock) noexcept;
        void processDelayed (juce::AudioSampleBuffer& buffer, juce::MidiBuffer& midi) noexcept;
        void deferMidi (const juce::MidiBuffer& midi, int numSamples) noexcept;
        void rebuildMidi (const juce::MidiBuffer& midi, int numToRender) noexcept;

        MainController& mc;

        // The MIDI of one chunk, the rebuilt MIDI of a delayed block and the
        // engine's output of a chunked block.
        juce::MidiBuffer chunkMidi;
        juce::MidiBuffer rebuiltMidi;
        juce::MidiBuffer outputMidi;

        VantorEventBuffer deferredEvents;
        int deferredOffset = 0;

        float leftover[numLeftoverChannels][8] = {};
        int numLeftover = 0;

        JUCE_DECLARE_NON_COPYABLE (BlockSplitter)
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
    // The macro manager: the chain that holds the macro controls (the root
    // chain; null until its owner names it, and again once it is deleted).
    void setMacroChain (ModulatorSynthChain* chain) noexcept { macroChain.store (chain); }
    ModulatorSynthChain* getMacroChain() const noexcept { return macroChain.load(); }

    // Called by every module's destructor: unless the module is the macro
    // chain or none is set, every macro control drops its connections to
    // the module, then the macro chain's "other" slot 1 tells its listeners
    // (asynchronously). The thread that deletes the module.
    void removeMacroParametersFor (Processor* module);

    // Macro learn mode: the slot that waits to learn the next control a
    // user touches, -1 while it is off. Whether the front interface offers
    // the macro slots (the learn menus then list them; user presets and the
    // host state then carry the slots, and restoring a slot keeps its
    // name). The macro exclusive mode: a slot that gains an entry keeps only
    // its first one beside it (the script's macro handler sets it). Any
    // thread.
    void setMacroLearnIndex (int macroIndex) noexcept { macroLearnIndex.store (macroIndex); }
    int getMacroLearnIndex() const noexcept { return macroLearnIndex.load(); }
    void setMacroControlsInFrontEnd (bool shouldOffer) noexcept { macroControlsInFrontEnd.store (shouldOffer); }
    bool hasMacroControlsInFrontEnd() const noexcept { return macroControlsInFrontEnd.load(); }
    void setMacroExclusiveMode (bool shouldBeExclusive) noexcept { macroExclusiveMode.store (shouldBeExclusive); }
    bool isMacroExclusiveMode() const noexcept { return macroExclusiveMode.load(); }

    // Set by every press on an engine slider, toggle or combo box; loading
    // a user preset clears it. Any thread.
    void setControlTouched (bool wasTouched) noexcept { controlTouched.store (wasTouched); }
    bool wasControlTouched() const noexcept { return controlTouched.load(); }

    //==========================================================================
    // The audio road (see the class comment).

    // Prepares the engine for the host's sample rate and block size: the
    // processing block size becomes min (block size, maximum block size) x
    // the oversampling factor, the render buffer follows the root chain's
    // channel count, the root chain is prepared and switched live, and the
    // console hears "New Buffer Specifications: ..." when the rate or the
    // size changed. A size < 1 changes nothing; a rate that is no positive
    // number up to maxSampleRate is not taken: the previous valid host rate
    // stays (defaultSampleRate before the first one) and the size still
    // applies.
    static constexpr double defaultSampleRate = 44100.0;
    static constexpr double maxSampleRate = 3072000.0;
    void prepareToPlay (double sampleRate, int samplesPerBlock);

    // One engine block (at most the processing block size; a multiple of 8
    // outside the splitter's delayed path) with its host MIDI. The MIDI
    // buffer receives the engine's MIDI output of the block.
    void renderBlock (juce::AudioSampleBuffer& buffer, juce::MidiBuffer& midi) noexcept;

    BlockSplitter& getBlockSplitter() noexcept { return blockSplitter; }

    // n rounded down to a multiple of 8 and limited to 16 ... 512. A change
    // prepares the engine again once a block size was prepared.
    void setMaximumBlockSize (int numSamples);
    int getMaximumBlockSize() const noexcept { return maximumBlockSize.load(); }

    // -1 until the first prepare.
    int getProcessingBlockSize() const noexcept { return processingBlockSize.load(); }
    double getEngineSampleRate() const noexcept { return engineSampleRate.load(); }
    double getHostSampleRate() const noexcept { return hostSampleRate.load(); }
    int getHostBlockSize() const noexcept { return hostBlockSize.load(); }

    // The length of the block being rendered (of the last one between blocks).
    int getCurrentBlockSize() const noexcept { return currentBlockSize.load(); }

    // Seconds of audio processed since construction.
    double getUptime() const noexcept { return uptime.load(); }

    // Resizes the render buffer to that many channels (when a block size is
    // known) under the AudioLock, then checks the oversampling set-up.
    void setNumRenderChannels (int numChannels);
    int getNumRenderChannels() const noexcept { return renderBuffer.getNumChannels(); }

    // The whole engine runs at a multiple of the host rate that reaches at
    // least the minimum sample rate (0 = none): factor 1, 2, 4 or 8.
    // refreshOversampling returns true when it handed a change of the
    // oversampler to the sample-loading thread (voices are killed first).
    bool setMinimumSampleRate (double newMinimumSampleRate);
    double getMinimumSampleRate() const noexcept { return minimumSampleRate.load(); }
    bool refreshOversampling();
    int getOversamplingFactor() const noexcept { return oversamplingFactor.load(); }

    // The latency the plug-in tells its host (when the controller is a
    // juce::AudioProcessor): what a script set (Engine.setLatencySamples,
    // at least 0) plus the latency of the root chain's master effects
    // (EffectProcessorChain::getMasterLatencySamples) at the host's rate.
    // The audio thread notes a change of the effects' latency at the end of
    // its block and a lock-free updater tells the host on the message
    // thread (within about 30 ms); prepareToPlay and setScriptLatency tell
    // it at once, on their own thread. The host is told only of a change.
    void setScriptLatency (int numSamples);

    // Tells the host of no further latency change: the plug-in's destructor
    // calls it first, before the processor part the update reads is gone.
    void cancelHostLatencyUpdate() { latencyUpdater.cancelPendingUpdate(); }
    int getScriptLatency() const noexcept { return scriptLatency.load (std::memory_order_relaxed); }
    int getEffectLatency() const noexcept { return effectLatency.load (std::memory_order_relaxed); }
    void updateHostLatency();

    // Moves the events of the MIDI output buffer that are due in the next
    // numSamples into the host's MIDI buffer; later ones move closer. Never
    // waits: when another thread holds the output lock the events wait for
    // the next block.
    void drainMidiOutput (juce::MidiBuffer& hostMidi, int numSamples) noexcept;

    // Run-time targets (RuntimeTargets.h): hands the connection record of
    // every cable of the global routing manager (in list order; none when
    // there is no manager, and asking makes none), then of every neural
    // network, to the callback with the object and the flag (true: connect,
    // false: disconnect). Without a callback nothing is called. Never on the
    // audio thread.
    void connectToRuntimeTargets (void* object, runtime_target::ConnectionCallback callback, bool shouldConnect);

    // The engine's named neural networks (ui/data/NeuralNetwork.h), made and
    // destroyed with the controller. Any thread but the audio thread.
    NeuralNetwork::Holder& getNeuralNetworks() noexcept { return neuralNetworks; }

    // The CPU meter: the block's share of its real-time duration in percent;
    // peaks show at once and decay by 1 % per block.
    void startCpuMeasurement (int numSamples) noexcept;
    void stopCpuMeasurement() noexcept;
    float getCpuUsage() const noexcept { return cpuUsage.load(); }

    PluginBypassHandler& getPluginBypassHandler() noexcept { return pluginBypassHandler; }

    // The next rendered block starts with one AllNotesOff event (channel 1,
    // timestamp 0) in place of its own events. Any thread.
    void setAllNotesOffPending() noexcept { allNotesOffPending.store (true); }
    bool isAllNotesOffPending() const noexcept { return allNotesOffPending.load(); }

    // Withdraws the request: only while nothing can sound yet (the front
    // end's start-up build), so that the host's first block keeps its notes.
    void cancelAllNotesOffPending() noexcept { allNotesOffPending.store (false); }

    // Whether a block carried MIDI since the last call; clears the flag.
    bool checkAndResetMidiActivity() noexcept { return midiActivity.exchange (false); }

    // True on the thread that is rendering a block right now.
    bool isInsideAudioRendering() const noexcept;

    // Note-offs held back while the engine could not render.
    int getNumQueuedNoteOffs() const noexcept { return keptEventBuffer.getNumUsed(); }

    LambdaBroadcaster<int>& getBlockSizeBroadcaster() noexcept { return blockSizeBroadcaster; }

    //==========================================================================
    // Tempo and transport.

    // The tempo the engine runs at (120 until a block says otherwise).
    double getBpm() const noexcept { return currentTempo.load(); }
    bool isPlaying() const noexcept { return playing.load(); }

    // Stores a new tempo and tells the master clock and every tempo listener
    // (tempoChanged) on the calling thread. The current tempo changes
    // nothing.
    void setHostBpm (double newTempo);

    // The tempo of a block: the host's tempo (hostTempo > 0) unless a
    // positive override replaces it, which it does not while the clock
    // follows the host's tempo in an external mode; without a host tempo the
    // override, else 120.
    static double chooseTempo (double hostTempo, double tempoOverride, bool clockFollowsHostTempo,
                               bool clockInExternalMode) noexcept;

    // Tells every tempo listener onTransportChange (playing, 0.0) on the
    // calling thread (the offline renderer, around a render).
    void sendTransportChange (bool isPlaying);

    // Every sound generator below the root chain takes its own voice limit
    // again, so that a changed global voice multiplier applies.
    void refreshVoiceLimits();

    // The listener lists change under the AudioLock. A new tempo listener is
    // brought up to date at once (tempo, time signature, transport), also
    // when it was there already, with the lock still held: no change of the
    // rendering can come between the values it is handed and its
    // registration, so it never stays behind the current values.
    void addTempoListener (TempoListener* listener);
    void removeTempoListener (TempoListener* listener);
    void addMusicalUpdateListener (TempoListener* listener);
    void removeMusicalUpdateListener (TempoListener* listener);

    MasterClock& getMasterClock() noexcept { return masterClock; }

    // The per-block transport step for a position and grid result made
    // outside the block start (an internal clock started or stopped from a
    // script inside the rendering): the tempo and musical-position
    // listeners hear what changed against the last position, which becomes
    // this one. The rendering thread, under the AudioLock; no allocation.
    void handleTransportCallbacks (const juce::AudioPlayHead::CurrentPositionInfo& position,
                                   const MasterClock::GridInfo& gridInfo) noexcept;

    // The global pitch factor: a ratio (1 = unchanged) that scripts set for
    // the whole instrument. Every note start of the sine, waveform and
    // sampler voices multiplies its frequency by the value it reads then.
    // Any thread.
    double getGlobalPitchFactor() const noexcept { return globalPitchFactor.load(); }
    void setGlobalPitchFactor (double newFactor) noexcept { globalPitchFactor.store (newFactor); }

    // The global MIDI playback ratio (1 at start): every MIDI player
    // multiplies its playback speed by the value it reads at each block.
    // Any thread.
    double getGlobalMidiPlaybackRatio() const noexcept { return globalMidiPlaybackRatio.load(); }
    void setGlobalMidiPlaybackRatio (double newRatio) noexcept { globalMidiPlaybackRatio.store (newRatio); }

    // The transport position of the last rendered block.
    const juce::AudioPlayHead::CurrentPositionInfo& getLastPosition() const noexcept { return transportNotifier.getLastPosition(); }

    //==========================================================================
    // Appends the tree's children to the stored fonts, then registers a
    // typeface for every stored font that carries "Data" (children without
    // it are skipped), keyed by its "FontId" or, when that is empty, by the
    // typeface's own name. The children are kept as they are, not copied
    // (the embedded project's fonts are one tree for the process): they are
    // only read from then on, and the caller changes them no more. Message
    // thread.
    void restoreCustomFonts (const juce::ValueTree& fontTree);

    //==========================================================================
    // The web-view data of the scripted interface, one per web-view
    // component name (WebViewData.h): the entry of that name, made (with
    // the web-view root folder, an empty path) and kept when there is none
    // yet, so every component of the name, also of a recompiled script,
    // shares it. Any thread but the audio thread (the list is locked).
    juce::ReferenceCountedObjectPtr<WebViewData> getOrCreateWebViewData (const juce::Identifier& id);

    // The names of the kept web-view data, in order. Any thread but the
    // audio thread.
    juce::Array<juce::Identifier> getWebViewDataIds() const;

    // Empties the list of web-view data, then, for a valid tree with
    // children, restores one data per child (its "ID") from that child
    // (WebViewData::restoreFromValueTree): the embedded project's and a
    // library package's "WebViewResources". Any thread but the audio
    // thread.
    void restoreWebResources (const juce::ValueTree& tree);

    // A "WebViewResources" tree without children. For each kept web-view
    // data whose resource folder (WebViewData::getResourceDirectory) lies
    // inside the project folder (the file handler's root folder), the folder
    // "Images/exported_webviews/Windows" is made in the project folder (with
    // its parents); no file is written. Any thread but the audio thread.
    juce::ValueTree exportWebViewResources();

    const juce::Array<CustomFontEntry>& getCustomFontEntries() const noexcept { return customFontEntries; }
    // A "CustomFonts" tree with a copy of each stored font, in the order
    // they were restored (for an export). Any thread but the audio thread.
    juce::ValueTree getCustomFontTree() const;
    juce::ValueTree getCustomFontsTree() const { return getCustomFontTree(); }
    const CustomFontEntry& getDefaultFontEntry() const noexcept { return defaultFontEntry; }

    // The embedded Lato Regular: one typeface for the process while any
    // controller (or caller) holds it. Any thread.
    static juce::Typeface::Ptr getEmbeddedDefaultTypeface();


    // Fonts by name (any thread; the font entries are kept under a lock):
    // - "Default" is the global font as it is (the height is not applied);
    // - an entry registered with that "FontId": its typeface at the height;
    // - otherwise " Bold" and " Italic" in the name ask for those styles and
    //   the rest of the name is an entry's key or else a system font.
    juce::Font getFontFromString (const juce::String& name, float height) const;

    // The product's documentation holder: made on the first call, which
    // rebuilds its database once, and kept for the controller's life.
    // Message thread.
    ProjectDocDatabaseHolder& getProjectDocHolder();

    // The global font becomes getFontFromString (name, 14), or the embedded
    // Lato at 13 for an empty name.
    void setGlobalFont (const juce::String& name);

    // The width of a text: for every code point its width at height 1.0
    // plus the kerning, all times the height. The font is the first entry
    // whose key or typeface name is fontName, else the default entry.
    float getStringWidthForFont (const juce::String& text, const juce::String& fontName, float height, float kerning) const;

    // The font of that entry (the same choice) at the height, with the
    // kerning as its extra kerning factor: what measures a text exactly.
    juce::Font getMeasuringFont (const juce::String& fontName, float height, float kerning) const;

    // The typeface of the first entry with that key, or null.
    juce::Typeface::Ptr getCustomTypeface (const juce::String& name) const;

    // Appends the key of every entry that the array does not hold yet.
    void getAllFontNames (juce::StringArray& names) const;

    // The code font size, 14 to 1000: the last one set through
    // setGlobalCodeFontSize, else the "CodeFontSize" setting. Any thread.
    float getCodeFontSize() const;

    // Stores the code font size (limited to 14 ... 1000; a size that is no
    // finite number is ignored) and tells the font-size listeners that size
    // (on the calling thread). Message thread.
    void setGlobalCodeFontSize (float newSize);
    LambdaBroadcaster<float>& getCodeFontSizeBroadcaster() noexcept { return codeFontSizeBroadcaster; }

    // Script settings, read from the settings object at every call (any
    // thread but the audio thread):
    // - isCallStackEnabled: whether script errors carry a call stack, the
    //   "EnableCallstack" setting;
    // - getCompileTimeout: the seconds a compilation may take, the
    //   "CompileTimeout" setting through the checked number reader (its
    //   default 5 for a value that is no number), at least 2;
    // - getGlobalScriptPath: the "GlobalScriptPath" setting as text.
    bool isCallStackEnabled() const;
    double getCompileTimeout() const;
    juce::String getGlobalScriptPath() const;

    // Sets every script processor's call-stack flag, and its engine's, from
    // "EnableCallstack", under the ScriptLock. Message thread.
    void refreshCallstackFlags();

    // The audio-thread-guard flag ("AudioThreadGuardEnabled"). Any thread.
    void setAudioThreadGuardEnabled (bool shouldBeEnabled) noexcept { audioThreadGuardEnabled.store (shouldBeEnabled); }
    bool isAudioThreadGuardEnabled() const noexcept { return audioThreadGuardEnabled.load(); }

    // Every script of the tree, under the ScriptLock.
    void compileAllScripts();

    //==========================================================================
    // The Lottie manager, made (and initialised) on the first call; an
    // initialisation error is raised as overlay state 12 (unless state 8
    // holds). Message thread.
    juce::WeakReference<RLottieManager> getRLottieManager();

    // The preprocessor every script engine of this instrument shares, made
    // on the first call. The script thread.
    VantorJavascriptPreprocessor* getJavascriptPreprocessor();

    // The timer that autosaves while the settings ask for it (AutoSaver.h).
    AutoSaver& getAutoSaver() noexcept { return *autoSaver; }

    // The voices the root chain plays (0 without one).
    int getNumActiveVoices() const;

    // Sets one key's colour on the keyboard state.
    void setKeyboardColour (int keyNumber, juce::Colour colour);

    //==========================================================================
    // The buffer preview: one buffer at a time, mixed into the output on the
    // audio thread (at sampleRate; sampleRate <= 0 plays at the host's rate)
    // until it ends or fades out. A buffer of at most 400000 samples (or any
    // buffer on the sample-loading thread) starts at once; a longer one is
    // copied here and started on the sample-loading thread once the voices
    // are killed. The listeners hear of every start on the starting thread,
    // of a stop at once, and of the end of a preview on the message thread
    // (with the emptied buffer). Message, script or sample-loading thread;
    // the position from any thread (-1 while idle).
    void setBufferToPlay (const juce::AudioSampleBuffer& buffer, double sampleRate, PreviewFunction function = {});

    // Fades a playing preview out (over a few blocks); a second call while
    // it fades tells the listeners at once that it stopped. Nothing while
    // idle.
    void stopBufferToPlay();

    int getPreviewBufferPosition() const noexcept;

    // Adds the listener unless it is there and tells it the current state.
    void addPreviewListener (BufferPreviewListener* listener);
    void removePreviewListener (BufferPreviewListener* listener);

    // Calls onControllerDeletion of every registered object that still lives,
    // then empties the list. The owner calls it at the start of its own
    // destructor; the controller's destructor calls it again.
    void detachRegisteredObjects();

    int getNumRegisteredObjects() const noexcept { return registeredObjects.size(); }

    // Drops every entry of the registered list that refers to the object,
    // walking the list from its end; a registered ControlledObject calls it
    // from its destructor. Any thread that may change registrations.
    void removeControlledObject (ControlledObject* object);

    //==========================================================================
    // Set by the owner at the start of its destructor; from then on every tree
    // change runs at once.
    void setDeletionPending() noexcept { deletionPending.store (true); }
    bool isDeletionPending() const noexcept { return deletionPending.load(); }

    bool areSoftBypassRampsEnabled() const noexcept { return softBypassRampsEnabled.load(); }

    //==========================================================================
    LambdaBroadcaster<double, int>& getProcessingSettingsBroadcaster() noexcept { return processingSettingsBroadcaster; }
    PooledUIUpdater* getGlobalUIUpdater() noexcept { return &globalUIUpdater; }

    // Carries the changes of script controls made on audio threads to the
    // message thread, which hands their control callbacks to the script
    // thread pool. Never suspended: host automation reaches the scripts with
    // or without an editor. Its ticks wait, as the interface updater's do,
    // while another thread builds a module tree (the root dispatcher's
    // ScopedTreeBuild): the callbacks would meet the tree half built.
    PooledUIUpdater* getControlChangeUpdater() noexcept { return &controlChangeUpdater; }

    // Objects an audio thread let go of wait here for the message thread
    // (see DeferredDeletions.h). Any thread.
    DeferredDeletions& getDeferredDeletions() noexcept { return deferredDeletions; }

    // The cache of the samples that multi-sample audio-file slots load.
    MultiChannelAudioBuffer::XYZPool* getXYZPool() noexcept { return xyzPool.get(); }
    dispatch::RootObject& getRootDispatcher() noexcept { return *rootDispatcher; }
    dispatch::library::ProcessorHandler& getProcessorHandler() noexcept { return *processorHandler; }
    dispatch::library::CustomAutomationSourceManager& getCustomAutomationSourceManager() noexcept { return *customAutomationSourceManager; }
    juce::UndoManager* getControlUndoManager() noexcept { return controlUndoManager.get(); }
    InterfaceEditSelection& getInterfaceEditSelection() noexcept { return *interfaceEditSelection; }
    VantorEventBuffer& getMasterEventBuffer() noexcept { return masterEventBuffer; }
    SpinReadWriteLock& getMidiOutputLock() noexcept { return midiOutputLock; }
    VantorEventBuffer& getOutputMidiBuffer() noexcept { return outputMidiBuffer; }
    EventIdHandler& getEventIdHandler() noexcept { return *eventIdHandler; }
    LockFreeDispatcher& getLockFreeDispatcher() noexcept { return *lockFreeDispatcher; }
    UserPresetHandler& getUserPresetHandler() noexcept { return *userPresetHandler; }
    ModuleStateManager& getModuleStateManager() noexcept { return *moduleStateManager; }
    MidiControllerAutomationHandler& getMidiControlAutomationHandler() noexcept { return *midiAutomationHandler; }
    ProcessorChangeHandler& getProcessorChangeHandler() noexcept { return *processorChangeHandler; }
    CustomKeyboardState& getKeyboardState() noexcept { return *keyboardState; }

    // The first script MIDI processor below the root chain, in tree order,
    // whose content is the interface; null when there is none. Collected
    // under the IteratorLock. Message thread or the preset-load job.
    JavascriptMidiProcessor* findInterfaceScriptProcessor();

    // Whether control changes made on the calling thread reach the host as
    // parameter changes: true unless a ScopedHostNotificationSuppression is
    // alive on this thread (the host's own changes, MIDI learn and macro
    // slots driving their targets). Any thread.
    bool isHostNotificationEnabled() const noexcept { return ! ScopedHostNotificationSuppression::isActiveOnThisThread(); }

    // Whether a script component's "changed" runs its control path on the
    // calling thread (a ScopedComponentChangedCall is alive there): a host
    // parameter then tells the host later, from the message thread. Any
    // thread.
    bool insideComponentChangedCall() const noexcept { return ScopedComponentChangedCall::isActiveOnThisThread(); }

    // Carries the applied offline-rendering state to its listeners (on the
    // message thread).
    LambdaBroadcaster<bool>& getNonRealtimeBroadcaster() noexcept { return nonRealtimeBroadcaster; }

    // Called by the sample manager once the modules took a new offline
    // state: the broadcaster carries it on when it has listeners. Any
    // thread; never allocates or waits.
    void sendNonRealtimeChange (bool isNonRealtime) noexcept;
    const juce::Font& getGlobalFont() const noexcept { return globalFont; }

    // The engine-wide look-and-feel (a GlobalVantorLookAndFeel unless a
    // script look-and-feel replaces it). Message thread.
    juce::LookAndFeel& getGlobalLookAndFeel() const noexcept { return *mainLookAndFeel; }

    // Keeps the object as the current global script look-and-feel at once
    // (any thread); the engine-wide look-and-feel follows on the message
    // thread (at once there, else through a posted call that holds this
    // controller weakly): a script-drawn one while an object is kept, a plain
    // GlobalVantorLookAndFeel again once the slot is cleared; the components
    // on the desktop that used the old one, and every widget given it
    // through useGlobalLookAndFeel (on the desktop or not), take the new one
    // before the old one is deleted.
    void setScriptLookAndFeel (juce::ReferenceCountedObject* newLaf) override;

    // Gives the widget the engine-wide look-and-feel and keeps it (weakly)
    // among the widgets that follow each later swap, wherever the widget is
    // then: off screen, hidden or not yet on the desktop. Message thread.
    void useGlobalLookAndFeel (juce::Component& widget);

    // The preprocessor every script engine of this instrument shares
    // (getJavascriptPreprocessor makes it). The script thread.
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> javascriptPreprocessor;

    KillStateHandler& getKillStateHandler() noexcept { return *killStateHandler; }
    const KillStateHandler& getKillStateHandler() const noexcept { return *killStateHandler; }
    SampleManager& getSampleManager() noexcept { return *sampleManager; }
    ExpansionHandler& getExpansionHandler() noexcept { return *expansionHandler; }
    CodeHandler& getConsoleHandler() noexcept { return *codeHandler; }
    JavascriptThreadPool& getJavascriptThreadPool() noexcept { return *javascriptThreadPool; }

    // The default handler of full-instrument expansions (a
    // FullInstrumentExpansion::DefaultHandler, null until one is installed).
    // A new one replaces and destroys the previous one. Message thread.
    void setExpansionDefaultHandler (std::unique_ptr<ControlledObject> handler);
    ControlledObject* getExpansionDefaultHandler() const noexcept { return expansionDefaultHandler.get(); }

    // Null while the service is not built (during construction and
    // destruction).
    KillStateHandler* getKillStateHandlerIfBuilt() const noexcept { return killStateHandler.get(); }
    SampleManager* getSampleManagerIfBuilt() const noexcept { return sampleManager.get(); }
    JavascriptThreadPool* getJavascriptThreadPoolIfBuilt() const noexcept { return javascriptThreadPool.get(); }

    // Writes a line to the console (level 0 information, 1 error). Any
    // thread except the audio thread, where the line would be allocated: a
    // write from there is dropped. Never blocks.
    void writeToConsole (const juce::String& text, int level = 0, const Processor* source = nullptr);

    // Tells the tree that a module was added to or removed from a chain.
    // Added: its parent's child list is refreshed on the message thread.
    // Removed (the chain has let go of it): the module and its descendants
    // are marked as pending deletion; on the message thread, once a block
    // that may have begun before the mark is over (the AudioLock is passed),
    // its delete listeners are told, its parent's child list is refreshed and
    // it is deleted (also when the controller goes first). While the controller is
    // being deleted all of this happens at once. Any thread.
    void notifyModuleTreeChange (Processor* p, bool wasAdded);

    // Whether a preset's modules are being restored. Any thread.
    bool isBuildingModules() const noexcept { return buildingModules.load(); }
    void setBuildingModules (bool isBuilding) noexcept { buildingModules.store (isBuilding); }

    //==========================================================================
    // Whole presets (MainControllerPresets.cpp).
    //
    // loadPresetFromTree copies the tree (a module tree of type "Processor",
    // or a tree holding one) and hands its load to the thread guard: it
    // returns at once and the load runs on the sample-loading thread once
    // audio is suspended; while the guard is not initialised (no host block
    // yet), restores host state or is shut down the load runs at once on the
    // calling thread. Any thread but the audio thread.
    //
    // loadPresetInternal is the load, step by step (PresetLoadStep); the
    // sample manager's status text reads "Closing...", "Building modules...",
    // "Compiling scripts..." and "Initialising audio..." on the way. The root
    // chain takes the module tree's "ID" ("MainSynthChain" without one). A
    // tree without a module tree, or a step that throws, ends the load there:
    // the module-building flag, the status text and the preloading state are
    // reset, deferred preloads run, the next block ends every note, and the
    // text is raised as overlay 12 and written to the console; the engine
    // resumes as after any load. Done, or Pending with nothing done while an
    // offline render runs (the sample-loading thread runs it again once the
    // render ended; a render asked for meanwhile waits for the load). The
    // thread the guard runs tree changes on (the sample-loading thread while
    // audio is suspended).
    void loadPresetFromTree (const juce::ValueTree& presetTree);
    Dispatchable::Status loadPresetInternal (const juce::ValueTree& presetTree);

    // Loads a container preset (an "extended_snippet" tree, or a "Processor"
    // tree whose "Type" is "SynthChain") as loadPresetFromTree does: voices
    // killed, the load on the sample-loading thread. An invalid tree loads
    // nothing and shows the error window "No valid container" (on the
    // message thread, through the expansion handler's showMessageWindow:
    // at once when called there, else posted); any other tree is ignored without a message. When
    // `stillWanted` is given, the queued load asks it on the thread where it
    // runs and loads nothing when it answers false (a library that is no
    // longer current). Any thread but the audio thread. The caller hands a
    // tree that went through the checked reader.
    void loadPresetContainer (const juce::ValueTree& container, std::function<bool()> stillWanted = {});

    // Empties the instrument: the processor change handler hears kind 3 for
    // the root chain (at once on the message thread, later from elsewhere),
    // the modules' pending child-list marks are dropped, then
    // resetController (0) runs: at once while the controller is being
    // deleted, otherwise through the thread guard on the sample-loading
    // thread (at once where the guard allows; while an offline render runs,
    // once it ended). Not the audio thread.
    void clearPreset();

    // Back to an empty engine, with dispatch suspended meanwhile: no MPE
    // connections, the master clock reset, the root chain reset (empty
    // chains; unless the controller is being deleted, defaults), no global
    // script variables, no key colours; on the message thread (at once
    // there, else at the dispatcher's next drain) no control undo history
    // and no script look-and-feel. The engine is prepared again with the
    // host's rate and block size (when it has been prepared), the processor
    // change handler hears kind 2 (posted) and the preset-load listeners hear
    // of mode (LockFreeDispatcher::sendPresetLoadedMessage). While audio is
    // suspended, or at once where the guard allows tree changes.
    void resetController (int mode);

    // The next block ends every note. With `deferred`, first (through the
    // thread guard, on the sample-loading thread) every sound generator
    // renders again according to its own bypass flag and its master effects
    // return to their bypass states.
    void resetVoicesAfterLoad (bool deferred);

    // Compiles every script of the instrument again, with the global script
    // variables emptied first; the default preset manager is built again.
    // Message thread.
    void rebuildAllScripts();

    // The steps of loadPresetInternal, in their order.
    enum class PresetLoadStep : int
    {
        startPreloading = 1,    // the sample manager reports preloading
        clearPreset,            // "Closing...": the current instrument goes
        deferPreloads,          // samplers preload once, at the end of the load
        findModuleTree,
        setRootId,
        restoreModules,         // "Building modules...": the root chain's restore
        connectGlobalModulators,
        compileStatus,          // "Compiling scripts..."
        compileScripts,
        prepareAudio,           // "Initialising audio..." (once prepared)
        restoreStates,          // MIDI learn, MPE data, macro controls
        notifyLoaded,           // the preset-load listeners, on the message thread
        endPreloading,          // while the guard runs no audio
        resetVoices,
        defaultPreset
    };

    // Told at the start of every step of a load, on the loading thread
    // (diagnostics and tests; what it throws ends the load like a failing
    // step). Set or cleared while no load runs; empty: none.
    void setPresetLoadObserver (std::function<void (PresetLoadStep)> observer) { presetLoadObserver = std::move (observer); }

    //==========================================================================
    // The engine locks (see LockHelpers for the order they are taken in).
    // getAudioLock is the lock the audio callback tries before every block.
    // While a logging run is active and the message thread asks for it, the
    // lock is tried once and, when it was free, the message thread's stack
    // back trace is kept for the log of a block that finds the lock held.
    juce::CriticalSection& getAudioLock();
    juce::CriticalSection& getAudioLockUnchecked() noexcept { return audioLock; }
    juce::CriticalSection& getIteratorLock() noexcept { return iteratorLock; }
    // The script thread pool's lock (a process-wide one that no engine code
    // takes while the pool is not built).
    juce::CriticalSection& getScriptLock() noexcept;
    juce::CriticalSection& getSampleLock() noexcept;

    // 0: the global script variable object; 1: the second script data object,
    // the play-head object.
    juce::DynamicObject* getScriptDataObject (int index) const noexcept;

    // The play-head object (script data object 1); never null while the
    // controller lives.
    const PlayHeadDataObject& getPlayHeadObject() const noexcept { return *secondScriptDataObject; }

    //==========================================================================
    // ResourceServices: the sample manager's project handler and the
    // expansion handler (null while they are not built).
    FileHandlerBase* getProjectHandler() override;
    ExpansionResolver* getExpansionResolver() override;
    int getDeviceType() const override;

    // A text of the debug log (see DebugLogger::logMessage); a console line
    // while the logger is not built. Any thread.
    void logMessage (const juce::String& message) override;

    DebugLogger& getDebugLogger() noexcept { return debugLogger; }
    const DebugLogger& getDebugLogger() const noexcept { return debugLogger; }

    // The undo-transaction tick.
    void timerCallback() override;

protected:
    // OverlayMessageBroadcaster: the thread guard knows the audio threads.
    bool isCallerOnAudioThread() const noexcept override;

    // The module tree restore that preset loads share with the front end's
    // start-up build: the module-building flag is raised for the root chain's
    // restore (and lowered also when it throws).
    void restoreModuleTree (const juce::ValueTree& moduleTree);

    // The tree's "MidiAutomation" and "MPEData", each when present, through
    // the state managers (a missing one keeps what the root chain's restore
    // left), then the root chain's macro controls from its "macro_controls".
    void restorePresetStates (const juce::ValueTree& stateTree);

    // Appends the object to the registered list (a ControlledObject made
    // with registration calls it).
    void registerObject (ControlledObject* object);

private:
    friend class ControlledObject;
    friend class ScopedSoftBypassDisabler;

    using Mark = LifecycleTrace::Mark;

    void connectToGlobalCables (void* object, runtime_target::ConnectionCallback callback, bool shouldConnect);
    void connectToNeuralNetworks (void* object, runtime_target::ConnectionCallback callback, bool shouldConnect);


    // clearPreset without its reset: the change message and the marks.
    void announceClearedPreset();

    // The load of loadPresetFromTree and loadPresetContainer: a copy of the
    // tree loaded with the voices killed, unless stillWanted (when given)
    // answers false where the load runs.
    void queuePresetLoad (const juce::ValueTree& presetTree, std::function<bool()> stillWanted);

    // Ends the sample manager's preloading state while the guard runs no
    // audio (no preload job ends it then).
    void endPreloadingWithoutAudio();

    void notifyPresetLoadStep (PresetLoadStep step);

    // renderBlock's parts.
    void holdBlock (juce::AudioSampleBuffer& buffer, juce::MidiBuffer& midi, int numSamples) noexcept;
    void advanceUptime (int numSamples) noexcept;
    void prepareEvents (const juce::MidiBuffer& midi) noexcept;
    void processTransportAndTempo (int numSamples) noexcept;
    void renderRootChain (juce::AudioSampleBuffer& buffer, int numSamples) noexcept;

    // The root chain's master effects' latency at the host's rate; a
    // change goes to the host (see setScriptLatency).
    void noteEffectLatency (int factor) noexcept;

    // Tells every live preview listener (off the audio thread).
    void sendPreviewStateChange (bool isPlaying, const juce::AudioSampleBuffer& buffer);
    void startPreview (juce::AudioSampleBuffer&& copy, double sampleRate, PreviewFunction function);

    // Base not built yet: the quasi-modal progress-window holder (before the
    // timer).

    //==========================================================================
    // 1
    std::atomic<bool> deletionPending { false };
    Mark deletionPendingMark { 1, "deletion-pending flag" };

    // 2
    std::atomic<double> uptime { 0.0 };
    Mark uptimeMark { 2, "uptime" };

    // 3: the host transport record is the master clock.
    MasterClock masterClock;
    Mark masterClockMark { 3, "host transport record" };

    // 4
    MultiChannelAudioBuffer::XYZPool::Ptr xyzPool { new MultiChannelAudioBuffer::XYZPool() };
    Mark xyzPoolMark { 4, "audio-file channel pool" };

    // 5: made on first use.
    std::unique_ptr<VantorRLottieManager> rLottieManager;
    Mark rLottieManagerMark { 5, "Lottie manager" };

    // 6
    LambdaBroadcaster<double, int> processingSettingsBroadcaster;
    Mark processingSettingsBroadcasterMark { 6, "processing-settings broadcaster" };

    // 7: the integer broadcaster tells its listeners the length of the
    // block being rendered when it changes (on the message thread).
    LambdaBroadcaster<int> blockSizeBroadcaster;
    Mark blockSizeBroadcasterMark { 7, "block-size broadcaster" };

    // 8: the applied offline-rendering state; the audio thread sends it
    // through the pooled timer.
    LambdaBroadcaster<bool> nonRealtimeBroadcaster;
    Mark nonRealtimeBroadcasterMark { 8, "boolean broadcaster" };

    // 9
    juce::Array<juce::WeakReference<ControlledObject>> registeredObjects;
    Mark registeredObjectsMark { 9, "registered objects" };

    // 10
    PooledUIUpdater globalUIUpdater;
    Mark globalUIUpdaterMark { 10, "UI update pool" };
    PooledUIUpdater controlChangeUpdater;

    // What audio threads let go of, deleted at the control-change updater's
    // tick (it outlives every module; it goes before the updater it uses).
    DeferredDeletions deferredDeletions { &controlChangeUpdater };

    // 11
    std::unique_ptr<dispatch::RootObject> rootDispatcher;
    Mark rootDispatcherMark { 11, "dispatch root" };

    // 12
    std::unique_ptr<dispatch::library::ProcessorHandler> processorHandler;
    Mark processorHandlerMark { 12, "module source manager" };

    // 13
    std::unique_ptr<dispatch::library::CustomAutomationSourceManager> customAutomationSourceManager;
    Mark customAutomationSourceManagerMark { 13, "custom automation source manager" };

    // 14
    PluginBypassHandler pluginBypassHandler { this };
    Mark pluginBypassHandlerMark { 14, "plug-in bypass detector" };

    // 15: the preview buffer, its position, speed, fade gain and fade flag.
    std::unique_ptr<PreviewPlayer> previewPlayer;
    Mark previewPlayerMark { 15, "preview playback record" };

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
    std::unique_ptr<ControlUndoManager> controlUndoManager;
    Mark controlUndoManagerMark { 19, "control undo manager" };

    // The selection of script components that editing views work on; it
    // outlives the modules (their engines empty it as they go).
    std::unique_ptr<InterfaceEditSelection> interfaceEditSelection;

    // 20: the pool owns the ScriptLock.
    std::unique_ptr<JavascriptThreadPool> javascriptThreadPool;
    Mark javascriptThreadPoolMark { 20, "script thread pool" };

    // 21: the block splitter, and the timestamp limit and split offset that
    // only it writes (audio thread).
    BlockSplitter blockSplitter { *this };
    int timestampLimit = 0;
    int splitOffset = 0;
    Mark blockSplitterMark { 21, "host input record" };

    // 22
    std::unique_ptr<CodeHandler> codeHandler;
    std::atomic<bool> buildingModules { false };
    Mark codeHandlerMark { 22, "console handler" };

    // Not a service: the observer of preset loads.
    std::function<void (PresetLoadStep)> presetLoadObserver;

    // 23: the first buffer is the queue of note-offs held back while the
    // engine cannot render (at most 255, in arrival order per timestamp).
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

    // 28
    std::unique_ptr<ModuleStateManager> moduleStateManager;
    Mark moduleStateManagerMark { 28, "module state manager" };

    // 29
    std::unique_ptr<UserPresetHandler> userPresetHandler;
    Mark userPresetHandlerMark { 29, "user-preset service" };

    // 30
    std::unique_ptr<ProcessorChangeHandler> processorChangeHandler;
    Mark processorChangeHandlerMark { 30, "processor change handler" };

    // 31 back pointer: added with its user.

    // 32
    std::unique_ptr<CustomKeyboardState> keyboardState;
    Mark keyboardStateMark { 32, "keyboard state" };

    // 33: the render buffer (root chain channels x processing block size;
    // changed only under the AudioLock) and the oversampling record.
    juce::AudioSampleBuffer renderBuffer;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    std::atomic<double> minimumSampleRate { 0.0 };
    std::atomic<int> maximumBlockSize { 512 };
    std::atomic<int> oversamplingFactor { 1 };
    std::atomic<int> scriptLatency { 0 }, effectLatency { 0 };

    struct LatencyUpdater : public LockfreeAsyncUpdater
    {
        explicit LatencyUpdater (MainController& c) : controller (c) {}
        void handleAsyncUpdate() override { controller.updateHostLatency(); }
        MainController& controller;
    };

    LatencyUpdater latencyUpdater { *this };
    std::atomic<int> hostBlockSize { 0 };
    std::atomic<double> hostSampleRate { 0.0 };
    Mark renderBufferMark { 33, "render buffer and oversampling record" };

    // The first entry whose key or typeface name is fontName, else the
    // default entry; the caller holds the font lock.
    const CustomFontEntry& findFontEntry (const juce::String& fontName) const;

    // 34: the custom entries, then the default entry "Oxygen" (the embedded
    // Lato, shared by the controllers of the process).
    juce::Array<CustomFontEntry> customFontEntries;

    juce::SharedResourcePointer<EmbeddedTypefaces> embeddedTypefaces;
    CustomFontEntry defaultFontEntry;
    Mark customFontEntriesMark { 34, "font entries" };

    // 35 (the second tree arrives with its setter)
    // The font trees restored (restoreCustomFonts), shared with whoever
    // handed them over and never changed; under the controller font lock.
    juce::Array<juce::ValueTree> customFonts;
    Mark customFontsMark { 35, "custom fonts tree" };

    // The web-view data by component name (with the interface's services).
    mutable juce::CriticalSection webViewLock;
    juce::Array<std::pair<juce::Identifier, juce::ReferenceCountedObjectPtr<WebViewData>>> webViews;

    // 36
    GlobalStorage::Ptr globalVariableObject;
    PlayHeadDataObject::Ptr secondScriptDataObject;
    Mark scriptDataObjectsMark { 36, "script data objects" };

    // 37: the documentation holder, made on first request.
    std::unique_ptr<ProjectDocDatabaseHolder> projectDocHolder;

    // 38 the preprocessor and interface pointers: added with their users.

    // The expansion handler for the resource layer: null until 40 is built
    // (the project's pools, built with 39, ask for it) and again from the end
    // of the destructor's body, before the services go.
    std::atomic<ExpansionHandler*> builtExpansionHandler { nullptr };

    // The debug logger for the resource layer's log lines: null until 57 is
    // built and again from the end of the destructor's body.
    std::atomic<DebugLogger*> builtDebugLogger { nullptr };

    // 39
    std::unique_ptr<SampleManager> sampleManager;
    Mark sampleManagerMark { 39, "sample manager" };

    // 40
    std::unique_ptr<ExpansionHandler> expansionHandler;
    Mark expansionHandlerMark { 40, "expansion handler" };

    // 41: the macro manager's chain (the rest of the block arrives with the
    // script macro handlers).
    std::atomic<ModulatorSynthChain*> macroChain { nullptr };
    std::atomic<int> macroLearnIndex { -1 };
    std::atomic<bool> macroControlsInFrontEnd { false };
    std::atomic<bool> macroExclusiveMode { false };
    std::atomic<bool> controlTouched { false };

    // 42
    std::unique_ptr<MidiControllerAutomationHandler> midiAutomationHandler;
    Mark midiAutomationHandlerMark { 42, "MIDI automation handler" };

    // 43
    std::unique_ptr<KillStateHandler> killStateHandler;
    Mark killStateHandlerMark { 43, "thread guard" };

    // 44 (reference-counted pointer): added with its user.

    // 45
    std::atomic<int> processingBlockSize { -1 };
    Mark processingBlockSizeMark { 45, "processing block size" };

    // 46
    std::atomic<int> cpuReferenceBlockSize { 0 };
    std::atomic<int> currentBlockSize { 0 };
    Mark blockSizesMark { 46, "block sizes" };

    // 47: the last host position, held with the tempo and musical-update
    // listener lists (the lists of 59) by the transport notifier.
    TransportNotifier transportNotifier;

    // Counts handleTransportCallbacks (the rendering thread only): a block
    // whose listeners started or stopped the clock keeps that later position.
    juce::uint32 transportStepCount = 0;
    Mark transportNotifierMark { 47, "last host position and tempo listeners" };

    // 48: where the tempo override comes from (taken by prepare).
    std::atomic<const GlobalSettingManager*> tempoOverrideSource { nullptr };
    Mark tempoOverrideMark { 48, "tempo override source" };

    // 49 command manager: added with its user.

    // 50: the engine-wide look-and-feel (popup menus of widgets without a
    // look-and-feel of their own, the editor's stock widgets).
    std::unique_ptr<juce::LookAndFeel> mainLookAndFeel;
    Mark mainLookAndFeelMark { 50, "main look-and-feel" };

    // The widgets useGlobalLookAndFeel gave it (emptied entries dropped as
    // widgets are added). Message thread.
    std::vector<juce::WeakReference<juce::Component>> globalLookAndFeelUsers;

    // 51 (the embedded Lato at 13 from the end of construction)
    juce::Font globalFont;
    Mark globalFontMark { 51, "global font" };

    // 52 to 55: the second undo manager, the float broadcaster and the
    // pointers arrive with their users.

    // 56
    std::unique_ptr<AutoSaver> autoSaver;
    Mark autoSaverMark { 56, "auto saver" };

    // 57
    DebugLogger debugLogger { this };
    Mark debugLoggerMark { 57, "debug logger" };

    // 58
    std::atomic<juce::AudioProcessor*> audioProcessor { nullptr };
    Mark audioProcessorMark { 58, "audio processor" };

    // 59: the preview listeners (the tempo and musical-update listener lists
    // live in the transport notifier, 47).
    juce::CriticalSection previewListenerLock;
    juce::Array<juce::WeakReference<BufferPreviewListener>> previewListeners;
    Mark previewListenersMark { 59, "preview listeners" };

    // 60
    std::atomic<float> cpuUsage { 0.0f };
    std::atomic<bool> insideRendering { false };
    std::atomic<juce::Thread::ThreadID> renderingThread { nullptr };
    std::atomic<double> currentTempo { 120.0 };
    std::atomic<bool> playing { false };
    std::atomic<bool> allNotesOffPending { false };
    std::atomic<bool> midiActivity { false };
    std::atomic<double> globalPitchFactor { 1.0 };
    std::atomic<double> globalMidiPlaybackRatio { 1.0 };
    Mark cpuAndTempoMark { 60, "CPU and tempo record" };

    // 61: the named neural networks. Nodes and script objects hold their
    // own references, so a network a module still uses outlives the holder;
    // declared before the later services, it goes after them.
    NeuralNetwork::Holder neuralNetworks;
    Mark neuralNetworksMark { 61, "neural network holder" };

    // 62
    std::atomic<double> engineSampleRate { -1.0 };
    std::atomic<double> blockStartTime { 0.0 };
    Mark engineSampleRateMark { 62, "engine sample rate and block start" };

    // 63, 64: the random generator and the process-wide record arrive with
    // their users.

    // 65 (deleted early in the destructor, after the sample manager)
    std::unique_ptr<ControlledObject> expansionDefaultHandler;
    Mark expansionDefaultHandlerMark { 65, "expansion default handler" };

    // The settings' values applied at run time (VantorSettings::Data::
    // settingWasChanged): the code font size (NaN until one is set) and its
    // listeners, the audio-thread-guard flag.
    std::atomic<float> globalCodeFontSize { std::numeric_limits<float>::quiet_NaN() };
    LambdaBroadcaster<float> codeFontSizeBroadcaster;
    std::atomic<bool> audioThreadGuardEnabled { true };

    JUCE_DECLARE_WEAK_REFERENCEABLE (MainController)
    JUCE_DECLARE_NON_COPYABLE (MainController)
};

} // namespace vantor
