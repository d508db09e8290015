#pragma once

// Engine: the global script object through which a script reaches the engine
// as a whole ("Engine.getSampleRate()" ...). Every scripted module makes one
// of its own each time it compiles (JavascriptProcessor registers it before
// the module type's own API objects); all of them act on the module's main
// controller.
//
// The object is named "Engine" and has no constants. Its methods are entered
// at construction, each into the table of its argument count, in a fixed
// order (getMethodList): 140 methods, 58 without an argument, 61 with one, 16
// with two, 4 with three and 1 with four. A script call binds by name and
// argument count when the script is parsed; a call with another count does
// not bind. Every method is registered so that scripts that call it compile;
// the factories of script objects that do not exist yet answer undefined and
// change nothing.
// The plug-in's pools are loaded at start-up: quit, clearMidiFilePool,
// clearSampleMapPool, rebuildCachedPools, loadFont, loadFontAs and
// loadImageIntoPool do nothing and answer undefined;
// getExtraDefinitionsInBackend, getLorisManager and
// getSampleFilesFromDirectory answer void.
//
// User presets (the user-preset service, the module-state manager and the
// expansion handler do the work). The preset folder is the user-preset
// service's preset root: the current library's "UserPresets" while one is
// current, else the product's "User Presets". loadUserPreset takes a File
// object's path, or a text (an absolute path, or a path below the preset
// folder with "/" or "\\" between its parts) whose extension becomes
// ".preset", and loads the file when it exists, unless the engine has not
// started yet (a call from onInit while the plug-in starts) or is going
// away. saveUserPreset with a File object writes at once into it; with a
// name it returns at once and the service saves 300 ms later on the message
// thread (UserPresetHandler::getSaveFileForName: next to the current preset
// inside the root, sub-folders through "/", never outside the root).
// getUserPresetList lists every ".preset" file below the preset folder, in
// the order the file system gives them, relative, cut at ".preset", with "/"
// between folders. addModuleStateToUserPreset adds a module of the tree (by
// id, or an object with "ID", "RemovedProperties" and
// "RemovedChildElements") to the module states that presets store, in place
// of an entry of its id; "" clears the list; a module with a chain below its
// own chains (a modulator or effect with chains of its own in them, a
// container's child generators) is not added.
//
// Pools and fonts: loadAudioFileIntoBufferArray gives one Buffer per channel
// over the pooled samples (no copy: a write reaches every user of the
// entry), void when the pool gives nothing; loadAudioFilesIntoPool lists the
// reference texts of the audio-file pool in use (the current library's, else
// the project's); getWavetableList answers the bank names of the first
// wavetable synthesiser of the tree (WavetableBank::getBankNames), void
// without one (a script error on the audio thread: it reads the bank
// files); setGlobalFont sets the controller's global font on
// the message thread (MainController::setGlobalFont).
//
// Arguments come from scripts and are untrusted: every number goes through
// the checked conversions (a whole-number argument is cut toward zero and
// clamped to the range of int, NaN and the infinities give 0; a number
// argument that is not finite counts as 0). A bad argument never raises a
// script error: each method answers its fallback.
//
// Conversions (tempo, time, level, pitch, note names): pure computations over
// the arguments, the current tempo (the controller's, 120 when it is not
// above 0), the root chain's sample rate and the tempo table (TempoSyncer).
// Samples per quarter beat at a tempo B are 60 / B x sampleRate (a B of
// exactly 0 counts as 120, negative ones are used as given). A sample rate of
// 0 (before the engine is prepared) makes the millisecond results infinite or
// not a number. getSemitonesFromPitchRatio answers cents (1200 x log2).
//
// Engine state: the host tempo, the tempo override of the global settings
// (setHostBpm, limited to 1 ... 1000 BPM; 0 or less follows the host), the
// CPU load, voices, sample memory, uptime (inside a MIDI callback of a script
// MIDI processor plus the event's timestamp over the sample rate), the
// all-notes-off request, sample rate and block sizes, the minimum sample rate
// (clamped to 1 ... 384000, oversampling by the controller), the maximum
// block size, the latency reported to the host (0 or more; an unchanged value
// does not notify the host), the output peaks of the root chain, the
// play-head object, the global pitch factor (-12 ... 12 semitones), MPE,
// preloading, the disk mode and duplicate samples (handed to the message
// thread), reloading every sample map (the missing-sample check on the
// message thread, then the reload on the sample-loading thread once the
// voices are killed) and extendTimeOut, which moves the running deadline of
// the calling thread's script run later by that many milliseconds (not on
// an audio thread: a run there keeps the budget of its block).
//
// Threads: the object has no lock. Construction on the compiling thread;
// each method runs on the thread that runs the calling script callback (the
// script thread, the message thread, or the audio thread for the MIDI
// callbacks of a script MIDI processor). The conversions and the state reads
// allocate nothing but result strings. The methods that change the audio
// set-up (setMinimumSampleRate, setMaximumBlockSize, setLatencySamples,
// reloadAllSamples, setDiskMode, setAllowDuplicateSamples) must not be called
// from an audio thread; there they change nothing. Neither do the user-preset,
// library, pool and font methods, which read files and take locks (the
// answers there: false, "" and void; getExpansionList raises the factory's
// script error). The plug-in tells its host the latency that
// setLatencySamples sets plus that of the root chain's master effects
// (MainController::setScriptLatency); getLatencySamples answers what the
// host is told, the two together.

#include "scripting/objects/ScriptingBaseObjects.h"
#include "ui/data/ExternalData.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace vantor
{

class AudioRenderer;
class MainController;
class Processor;
class ProcessorWithScriptingContent;
class ScriptBaseMidiProcessor;

namespace ScriptingApi
{

class Engine : public ScriptingObject,
               public ApiClass
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Engine>;

    // owner may be null (then every state method answers its fallback).
    explicit Engine (ProcessorWithScriptingContent* owner);
    ~Engine() override;

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName() { return "Engine"; }

    // Every method in registration order.
    static const juce::Array<MethodInfo>& getMethodList();

    //==========================================================================
    // Conversions.
    juce::String getTempoName (int tempoIndex) const;
    double getMilliSecondsForTempo (int tempoIndex) const;
    double getSamplesForMilliSeconds (double milliSeconds) const;
    double getMilliSecondsForSamples (double samples) const;
    double getQuarterBeatsForMilliSeconds (double milliSeconds) const;
    double getQuarterBeatsForSamples (double samples) const;
    double getSamplesForQuarterBeats (double quarterBeats) const;
    double getMilliSecondsForQuarterBeats (double quarterBeats) const;
    double getQuarterBeatsForMilliSecondsWithTempo (double milliSeconds, double bpm) const;
    double getQuarterBeatsForSamplesWithTempo (double samples, double bpm) const;
    double getSamplesForQuarterBeatsWithTempo (double quarterBeats, double bpm) const;
    double getMilliSecondsForQuarterBeatsWithTempo (double quarterBeats, double bpm) const;
    static double getGainFactorForDecibels (double decibels);
    static double getDecibelsForGainFactor (double gainFactor);
    static double getFrequencyForMidiNoteNumber (int midiNumber);
    static double getPitchRatioFromSemitones (double semiTones);
    static double getSemitonesFromPitchRatio (double pitchRatio);
    static juce::String getMidiNoteName (int midiNumber);
    static int getMidiNoteFromName (const juce::String& midiNoteName);

    //==========================================================================
    // Host tempo, audio settings and engine state.
    double getHostBpm() const;
    void setHostBpm (double newTempo);
    double getCpuUsage() const;
    int getNumVoices() const;
    // The megabytes of the sample pools (SampleManager::countSampleMemory);
    // on the audio thread the figure of the last count, read without a lock.
    double getMemoryUsage() const;
    double getUptime() const;
    void allNotesOff();
    double getSampleRate() const;
    int getBufferSize() const;
    static int getNumPluginChannels() { return 2; }
    bool setMinimumSampleRate (double minimumSampleRate);
    void setMaximumBlockSize (int numSamplesPerBlock);
    void setLatencySamples (int latency);
    int getLatencySamples() const;
    static double getControlRateDownsamplingFactor() { return 8.0; }
    double getMasterPeakLevel (int channel) const;
    juce::var getPlayHead() const;
    double getGlobalPitchFactor() const;
    void setGlobalPitchFactor (double pitchFactorInSemitones);
    bool isMpeEnabled() const;
    double getPreloadProgress() const;
    juce::String getPreloadMessage() const;
    void reloadAllSamples();
    void setAllowDuplicateSamples (bool shouldAllow);
    void setDiskMode (int mode);

    // The disk mode stored in the global settings at once and handed to the
    // sample manager on the message thread (mode 1 streams from a slow disk);
    // nothing on an audio thread. Shared with the Settings object.
    static void applyDiskMode (MainController* mc, Processor* owner, int mode);
    void extendTimeOut (int additionalMilliseconds);
    void setCompileProgress (double progress);

    //==========================================================================
    // User presets and libraries.
    void loadUserPreset (const juce::var& relativePathOrFileObject);
    void saveUserPreset (const juce::var& presetName);
    void loadNextUserPreset (bool stayInDirectory);
    void loadPreviousUserPreset (bool stayInDirectory);
    juce::var getUserPresetList() const;
    juce::String getCurrentUserPresetName() const;
    static bool isUserPresetReadOnly() { return false; }
    void setUserPresetTagList (const juce::var& listOfTags);
    void addModuleStateToUserPreset (const juce::var& moduleId);
    juce::var getExpansionList();
    bool setCurrentExpansion (const juce::String& expansionName);

    //==========================================================================
    // Pools and fonts.
    juce::var loadAudioFileIntoBufferArray (const juce::String& audioFileReference);
    juce::var loadAudioFilesIntoPool();
    juce::var getWavetableList();
    void setGlobalFont (const juce::String& fontName);

    //==========================================================================
    // System, product and device information (ScriptingApiEngineInfo.cpp).
    // Each call builds a new result. getSystemStats reads the system (files
    // on Linux; the processor and memory figures once per process): void on
    // an audio thread. setZoomLevel does what the Settings object's does
    // (0.25 ... 2, nothing on an audio thread). getOS names
    // the system the plug-in runs on: "WIN", "OSX" or "LINUX".
    static juce::String getOS()
    {
       #if JUCE_WINDOWS
        return "WIN";
       #elif JUCE_MAC
        return "OSX";
       #else
        return "LINUX";
       #endif
    }
    juce::var getSystemStats() const;
    static juce::String getDeviceType();
    static juce::var getDeviceResolution();
    static bool isPlugin() { return true; }
    static bool isVantor() { return false; }
    static juce::String getVersion();
    static juce::String getName();
    static juce::var getProjectInfo();
    static juce::String getSystemTime (bool includeDividerCharacters);
    double getZoomLevel() const;
    void setZoomLevel (double newLevel);
    juce::var getFilterModeList() const;

    // "2 Dec 2026" for the compiler's date text "Dec  2 2026"; the text
    // unchanged when it has another form.
    static juce::String formatBuildDate (const juce::String& compilerDate);

    //==========================================================================
    // Regular expressions, formatting, text widths and sorting
    // (ScriptingApiEngineText.cpp).
    //
    // Patterns use the ECMAScript grammar of the standard library and search
    // the text's UTF-8 bytes, through the engine's guarded path
    // (scripting/engine/GuardedRegex.h): refused patterns (too long, nested
    // too deeply) are invalid ones; whether a pattern matches is decided in
    // one pass without recursion; the matches of getRegexMatches (and
    // patterns with back-references) are searched where the stack holds what
    // the text needs, on a worker thread when the calling thread's stack is
    // too small (not from an audio thread), beyond that void with a console
    // line. Every step counts as work of the run: a search that runs past
    // the run's deadline ends the run with the time-out error. No other
    // error leaves a call. In a MIDI callback on the audio thread a pattern
    // searched before (in onInit, say) costs matchesRegex no heap call
    // whatever the lengths (the strings' own UTF-8 bytes are searched in
    // place, checked once; bytes that are no UTF-8 match nothing) while the
    // text reaches automaton states made before; one met there first is
    // compiled there once, within a quarter of the block's budget
    // (GuardedRegex.h has the details), and getRegexMatches builds its
    // array on the heap.
    bool matchesRegex (const juce::String& text, const juce::String& pattern) const;
    juce::var getRegexMatches (const juce::String& text, const juce::String& pattern) const;
    static juce::String doubleToString (double value, int digits);
    static juce::String intToHexString (int value);

    // The width of the text in the font (the controller's custom font
    // entries by id or typeface name, else its default font) at that height
    // with the spacing as extra kerning; 0 on an audio thread, where the
    // font lock is not taken.
    double getStringWidth (const juce::String& text, const juce::String& fontName, double fontSize,
                           double fontSpacing) const;
    bool sortWithFunction (const juce::var& arrayToSort, const juce::var& sortFunction);

    //==========================================================================
    // JSON files, compressed JSON and Base64 trees (ScriptingApiEngineJson.cpp).
    // File names: absolute paths as they are; others below the user-preset
    // folder (UserPresetHandler::getPresetRootFolder), never outside it. Not
    // on an audio thread (file I/O): nothing is written, void is read.
    // Texts from outside are read through the bounded readers: frames
    // through the compressor's content-size cap (and the script text
    // bound), inflation bounded, trees through the checked binary reader,
    // JSON through the checked JSON reader; a refused text gives void ("" for
    // decodeBase64ValueTree).
    void dumpAsJSON (const juce::var& object, const juce::String& fileName) const;
    juce::var loadFromJSON (const juce::String& fileName) const;
    static juce::String compressJSON (const juce::var& object);
    static juce::var uncompressJSON (const juce::String& b64);
    static juce::String decodeBase64ValueTree (const juce::String& b64Data);

    // The file a dumpAsJSON / loadFromJSON name stands for (none when it
    // would leave the user-preset folder or there is none).
    juce::File getJsonFile (const juce::String& fileName) const;

    //==========================================================================
    // The factory of transport handlers: a new handler of the owner each call.
    // Not on the audio thread (a script error there).
    juce::var createTransportHandler();
    juce::var createExpansionHandler();

    // The error handler (it takes over the overlay messages and clears the
    // controller's default-overlay flag), the MIDI automation handler and
    // the macro handler: a new object each call; a script error on the
    // audio thread.
    juce::var createErrorHandler();
    juce::var createMidiAutomationHandler();
    juce::var createMacroHandler();
    juce::var createModulationMatrix (const juce::String& containerId);

    // New script objects for the owning module (each call a new one); a
    // script error on the audio thread.
    juce::var createTimerObject();

    // A "BackgroundTask" whose worker thread has the name (script thread).
    juce::var createBackgroundTask (const juce::String& name);
    // A "GlobalRoutingManager" object over the controller's routing manager.
    juce::var getGlobalRoutingManager();
    juce::var createUserPresetHandler();

    // The main controller's global script look-and-feel, made when it has
    // none (or only one whose script engine is gone).
    juce::var createGlobalScriptLookAndFeel();
    juce::var createMessageHolder();
    juce::var createThreadSafeStorage();
    juce::var createMidiList();
    juce::var createUnorderedStack();
    juce::var createFFT();

    // A "FixObjectFactory" whose fixed layout the prototype declares
    // (scripting/objects/fixobj/FixFactory.h).
    juce::var createFixObjectFactory (const juce::var& prototype);

    // A "NeuralNetwork" object on the engine's network of that id.
    juce::var createNeuralNetwork (const juce::String& id);

    // Complex data references (ScriptComplexData.h; a script error on the
    // audio thread). createAndRegisterData: the owning module's object of
    // the kind at the index, created when missing (the factories
    // createAndRegisterSliderPackData, ...TableData, ...AudioFile and
    // ...RingBuffer). getComplexDataReference: the object of the kind named
    // "Table", "SliderPack", "AudioFile" or "DisplayBuffer" (exact case) at
    // the index of the module with that id anywhere in the tree; void for
    // "FilterCoefficients", other names, unknown ids and missing objects.
    juce::var createAndRegisterData (ostrin::ExternalData::DataType type, int index);
    juce::var getComplexDataReference (const juce::String& dataType, const juce::String& moduleId, int index);

    // A new broadcaster of the owning module (ScriptBroadcaster.h) from its
    // default values or metadata object.
    juce::var createBroadcaster (const juce::var& defaultValues);

    //==========================================================================
    // Messages, dialogs, the clipboard and web links
    // (ScriptingApiEngineMessages.cpp). None of them waits for the user.
    //
    // showErrorMessage sends the controller's overlay state 8 (critical) or
    // 12 with the text, showMessage state 13; while state 8 is in force the
    // overlay keeps it (OverlayMessageBroadcaster). On an audio thread only
    // the state is stored. The other methods do nothing on an audio thread
    // (getClipboardContent answers "").
    //
    // showMessageBox (icon type 0 information, 1 warning, 2 question, 3
    // error, any other none) and showYesNoWindow always post their window
    // to the message thread, also when called there, and return at once
    // (the engine's message windows, ui/dialogs/MessageWindows.h). The
    // question's function is kept alive until it was called once, as a job
    // of the script thread pool, with true for "OK" and false otherwise.
    //
    // openWebsite opens the address 300 ms later from the message thread in
    // the default browser through the desktop shell (platform/shell: an
    // argument list, never a command line; a bare e-mail address as a
    // "mailto:" link); an empty address opens nothing.
    //
    // The clipboard is read and written on the message thread (the
    // platform dialog seam): there at once; from another thread a write is
    // posted there (later reads are posted after it) and a read waits for
    // the message thread at most clipboardWaitMs, answering "" when it does
    // not come.
    static constexpr int clipboardWaitMs = 1000;
    static constexpr int websiteDelayMs = 300;

    void showErrorMessage (const juce::String& message, bool isCritical);
    void showMessage (const juce::String& message);
    void showMessageBox (const juce::String& title, const juce::String& markdownMessage, int type);
    void showYesNoWindow (const juce::String& title, const juce::String& markdownMessage, const juce::var& callback);
    void openWebsite (const juce::String& url);
    juce::String getClipboardContent() const;
    void copyToClipboard (const juce::String& textToCopy);

    //==========================================================================
    // Offline rendering and the buffer preview (ScriptingApiEngineAudio.cpp).
    //
    // renderAudio renders the MessageHolder objects of the list through the
    // whole instrument on a thread of its own and reports to the function
    // (AudioRenderer.h); it returns at once. The render that runs is stopped
    // and deleted first (its thread ended, its queued reports withdrawn),
    // so that two renders never overlap and only the latest reports. A list
    // without events starts nothing and never calls the function.
    //
    // playBuffer plays a Buffer, or the first two Buffers of an array, once
    // through the output and reports the position (PreviewHandler,
    // EnginePreviewHandler.h); it returns at once. fileSampleRate 0 or less
    // plays at the output's rate.
    //
    // Neither does anything on an audio thread.
    void renderAudio (const juce::var& eventList, const juce::var& finishCallback);
    void playBuffer (const juce::var& bufferData, const juce::var& callback, double fileSampleRate);

    class PreviewHandler;

    // The render of the last renderAudio call that started one (null before).
    AudioRenderer* getCurrentRenderer() const noexcept { return currentRenderer.get(); }

    // The preview handler (null before the first playBuffer call).
    PreviewHandler* getPreviewHandler() const noexcept { return previewHandler.get(); }

    // Node networks. createDspNetwork: the owning module's network of that
    // id, made (as a chain named like it) when missing, on a module that
    // renders through networks (DspNetwork::Holder::canHoldScriptNetworks);
    // elsewhere void, composing "Not available on this script processor".
    // getDspNetworkReference: the network of that id held by the
    // network-holding module of that module id; void when there is none
    // (nothing is created, and the holder's active network stays).
    juce::var createDspNetwork (const juce::String& id);
    juce::var getDspNetworkReference (const juce::String& processorId, const juce::String& id);

    //==========================================================================
    // The on-screen keyboard, the macro names and the MIDI automation table
    // (ScriptingApiEngineControls.cpp).
    //
    // getMacroName: the name of macro slot 1 ... 8 of the root chain (the
    // slot's name lock), "Undefined" for any other index. setFrontendMacros:
    // an array names slots 1 ... 8 by its elements' texts ("" past its end,
    // elements past the eighth ignored) and offers the macros to the end
    // user while it has an element (MainController::
    // setMacroControlsInFrontEnd); anything else only withdraws the offer.
    // On an audio thread both do nothing (the name lock, the texts):
    // getMacroName answers void there.
    //
    // setKeyColour stores the colour (ApiHelpers::getColourFromVar) of key
    // 0 ... 126 of the controller's keyboard state and sends its change
    // message (also for other keys, which store nothing; on an audio thread
    // the message follows at the keyboard's next tick, so that the call
    // neither locks nor allocates there); setLowestKeyToDisplay
    // stores any number (the keyboard limits it when it draws).
    //
    // isControllerUsedByAutomation: the position, counted over every list
    // of the automation table (controller 0's first), of the first entry
    // that listens to the controller number; -1 without one. The table is
    // read inside the audio lock, as its writers change it (an audio
    // thread, which holds it during a MIDI callback, reads directly).
    juce::var getMacroName (int index) const;
    void setFrontendMacros (const juce::var& nameList);
    void setKeyColour (int keyNumber, const juce::var& colourAsHex);
    void setLowestKeyToDisplay (int keyNumber);
    int isControllerUsedByAutomation (int controllerNumber) const;

    // Undo: the controller's control undo history, shared with the
    // interface's control changes (ScriptUndoableAction.h).
    //
    // undo / redo: a transaction named "%SCRIPT_TRANSACTION%" is undone or
    // redone at once on the calling thread; any other is posted to the
    // message thread (bound to the owning module by weak reference) and the
    // method returns at once. clearUndoHistory does nothing while the undo
    // manager is in the middle of an undo or redo. performUndoAction hands a
    // new ScriptUndoableAction to the undo manager and answers whether it
    // was performed and recorded; on an audio thread it answers false before
    // it makes anything (no heap call). None of them acts on an audio
    // thread. An error of an action's function that runs within undo, redo
    // or performUndoAction is raised afterwards as a script error of the
    // call.
    void undo();
    void redo();
    void clearUndoHistory();
    bool performUndoAction (const juce::var& thisObject, const juce::var& undoAction);

    // The owner as a script MIDI processor (null for other owners).
    ScriptBaseMidiProcessor* getMidiProcessor() const noexcept { return midiProcessor; }

private:
    void refuseOnAudioThread (const char* factoryName) const;

    MainController* getMainController() const noexcept;

    // The controller, or null on an audio thread (and without one).
    MainController* getControllerOffAudioThread() const noexcept;

    // The file of a loadUserPreset argument (see the class comment).
    juce::File getUserPresetFile (const juce::var& relativePathOrFileObject) const;

    void loadNeighbourPreset (bool next, bool stayInDirectory);

    // The undo or redo of undo() / redo() (see there).
    void stepUndoHistory (bool isUndo);

    // The controller's tempo, 120 when it is not above 0.
    double getCurrentTempo() const;

    // 60 / bpm x sampleRate, with a bpm of exactly 0 as 120.
    double getSamplesPerQuarter (double bpm) const;

    ScriptBaseMidiProcessor* midiProcessor = nullptr;

    std::unique_ptr<AudioRenderer> currentRenderer;
    std::unique_ptr<PreviewHandler> previewHandler;

    JUCE_DECLARE_NON_COPYABLE (Engine)
};

} // namespace ScriptingApi
} // namespace vantor
