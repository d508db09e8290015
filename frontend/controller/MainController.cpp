#include "frontend/controller/MainController.h"

#include "core/files/ExpansionHandler.h"
#include "core/files/FrontendHandler.h"
#include "core/tree/effects/EffectProcessorChain.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "core/tree/Processor.h"
#include "core/tree/ProcessorHelpers.h"
#include "core/compression/ValueTreeReader.h"
#include "core/lottie/RLottieManager.h"
#include "frontend/presets/AutoSaver.h"
#include "frontend/controller/BufferPreview.h"
#include "frontend/settings/GlobalSettingManager.h"
#include "frontend/settings/ProjectDocDatabaseHolder.h"
#include "frontend/controller/CodeHandler.h"
#include "frontend/controller/CustomKeyboardState.h"
#include "frontend/controller/ControlledObject.h"
#include "frontend/controller/CustomAutomationSourceManager.h"
#include "frontend/controller/ControllerFontLock.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockFreeDispatcher.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "frontend/presets/ModuleStateManager.h"
#include "frontend/controller/ProcessorChangeHandler.h"
#include "frontend/threads/SampleManager.h"
#include "frontend/presets/UserPresetHandler.h"
#include "nodes/routing/GlobalRoutingManager.h"
#include "scripting/content/InterfaceEditSelection.h"
#include "scripting/engine/nodes/ScriptValues.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "ui/infrastructure/DeviceTypeNames.h"
#include "ui/infrastructure/dispatch/DispatchSystem.h"
#include "ui/infrastructure/audio/EventIdHandler.h"
#include "ui/infrastructure/dispatch/ProcessorDispatch.h"
#include "ui/infrastructure/audio/TempoSyncer.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"
#include "ui/interface/displays/WebViewData.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <limits>

#if JUCE_LINUX || JUCE_BSD
 #include <ft2build.h>
 #include FT_FREETYPE_H
#endif

namespace vantor
{

namespace
{

std::atomic<MainController*> currentController { nullptr };

MainController::LifecycleTrace::Sink& traceSink()
{
    static MainController::LifecycleTrace::Sink sink;
    return sink;
}

// Whether the typeface of the platform can be made from these bytes. JUCE's
// FreeType typeface dereferences the face without checking it, so bytes that
// FreeType refuses (a damaged or foreign file in an instrument's fonts), or a
// font without character maps, would crash the plug-in.
bool canMakeTypeface (const void* data, size_t numBytes)
{
#if JUCE_LINUX || JUCE_BSD
    FT_Library library = nullptr;

    if (FT_Init_FreeType (&library) != 0)
        return false;

    FT_Face face = nullptr;
    const auto ok = FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) numBytes, 0, &face) == 0
                    && face != nullptr && face->num_charmaps > 0;

    if (face != nullptr)
        FT_Done_Face (face);

    FT_Done_FreeType (library);
    return ok;
#else
    juce::ignoreUnused (data, numBytes);
    return true;
#endif
}

// Control changes made within one tick of the controller timer undo together.
constexpr int undoTransactionPeriodMs = 500;

} // namespace

//==============================================================================
void MainController::LifecycleTrace::setSink (Sink newSink)
{
    traceSink() = std::move (newSink);
}

void MainController::LifecycleTrace::report (Kind kind, int number, const char* what)
{
    if (auto& sink = traceSink())
        sink ({ kind, number, what });
}

//==============================================================================
MainController::MainController()
    : rootDispatcher (std::make_unique<dispatch::RootObject> (&globalUIUpdater, &controlChangeUpdater)),
      processorHandler (std::make_unique<dispatch::library::ProcessorHandler> (*rootDispatcher)),
      customAutomationSourceManager (std::make_unique<dispatch::library::CustomAutomationSourceManager> (*rootDispatcher)),
      previewPlayer (std::make_unique<PreviewPlayer> (*this)),
      controlUndoManager (std::make_unique<ControlUndoManager> (30000, 30)),
      interfaceEditSelection (std::make_unique<InterfaceEditSelection> (this)),
      javascriptThreadPool (std::make_unique<JavascriptThreadPool> (this)),
      codeHandler (std::make_unique<CodeHandler> (this)),
      eventIdHandler (std::make_unique<EventIdHandler> (masterEventBuffer)),
      lockFreeDispatcher (std::make_unique<LockFreeDispatcher> (this)),
      moduleStateManager (std::make_unique<ModuleStateManager> (this)),
      userPresetHandler (std::make_unique<UserPresetHandler> (this)),
      processorChangeHandler (std::make_unique<ProcessorChangeHandler> (this)),
      keyboardState (std::make_unique<CustomKeyboardState> (&globalUIUpdater)),
      defaultFontEntry (*EmbeddedTypefaces::getLatoRegularMeasured(), "Oxygen"),
      sampleManager (std::make_unique<SampleManager> (this)),
      expansionHandler (std::make_unique<ExpansionHandler> (this)),
      midiAutomationHandler (std::make_unique<MidiControllerAutomationHandler> (this)),
      killStateHandler (std::make_unique<KillStateHandler> (this)),
      mainLookAndFeel (std::make_unique<GlobalVantorLookAndFeel>()),
      autoSaver (std::make_unique<AutoSaver> (this))
{
    using Kind = LifecycleTrace::Kind;

    builtExpansionHandler.store (expansionHandler.get());
    builtDebugLogger.store (&debugLogger);

    currentController.store (this);
    LifecycleTrace::report (Kind::startupStep, 1, "current controller");

    // User presets and the host state store and restore them in this order.
    userPresetHandler->addStateManager (midiAutomationHandler.get());
    userPresetHandler->addStateManager (&midiAutomationHandler->getMPEData());
    userPresetHandler->addStateManager (moduleStateManager.get());
    LifecycleTrace::report (Kind::startupStep, 2, "user-preset state managers");

    setGlobalFont ({});
    LifecycleTrace::report (Kind::startupStep, 3, "global font");

    TempoSyncer::initTempoData();
    LifecycleTrace::report (Kind::startupStep, 4, "tempo table");

    globalVariableObject = new GlobalStorage();
    secondScriptDataObject = new PlayHeadDataObject();
    LifecycleTrace::report (Kind::startupStep, 5, "script data objects");

    startTimer (undoTransactionPeriodMs);
    LifecycleTrace::report (Kind::startupStep, 6, "undo transaction timer");

    javascriptThreadPool->startThread (juce::Thread::Priority::high);
    LifecycleTrace::report (Kind::startupStep, 7, "script thread started");

    killStateHandler->setScriptThread (javascriptThreadPool->getThreadId());
    LifecycleTrace::report (Kind::startupStep, 8, "script thread registered");

    // The audio thread tells the block-size listeners and the overlay
    // listeners through the pooled timer: neither a lock nor an allocation
    // on its side.
    blockSizeBroadcaster.enableLockFreeUpdate (&globalUIUpdater);
    nonRealtimeBroadcaster.enableLockFreeUpdate (&globalUIUpdater);
    enablePooledDelivery (&globalUIUpdater);
}

MainController::~MainController()
{
    using Kind = LifecycleTrace::Kind;

    // Only this controller's own entry is cleared: a newer controller
    // stays named until it goes itself.
    auto* self = this;
    currentController.compare_exchange_strong (self, nullptr);
    LifecycleTrace::report (Kind::shutdownStep, 1, "current controller cleared");

    // Queued long jobs may use any service: they stop while all still live
    // (the front end has stopped them before its module tree went).
    if (getNumJobs() > 0)
        cancelAll();

    detachRegisteredObjects();
    LifecycleTrace::report (Kind::shutdownStep, 2, "registered objects detached");

    javascriptThreadPool->stopThreadAndDiscardTasks();
    LifecycleTrace::report (Kind::shutdownStep, 3, "script thread stopped");

    // No module and no audio thread is left: what an audio thread let go of
    // goes now, while the services its destructors may use still live.
    deferredDeletions.deleteAll();

    // The global script look-and-feel object holds pooled images and script
    // functions: it goes while the pools and the modules still exist.
    GlobalScriptCompileBroadcaster::setScriptLookAndFeel (nullptr);

    sampleManager->stopLoading();
    LifecycleTrace::report (Kind::shutdownStep, 4, "sample-loading thread stopped");

    // Modules removed at run time may still wait in the dispatcher for their
    // deletion on the message thread: they go now, while the services their
    // destructors use still live (the dispatcher itself is destroyed after
    // the thread guard and the sample manager).
    lockFreeDispatcher->discardQueuedRequests();

    // The process-wide logger belongs to whoever installed it (the host or
    // another instance). This controller installs none, so it leaves the
    // logger as it is, just as it never ends the host's message loop.
    LifecycleTrace::report (Kind::shutdownStep, 5, "process logger left to its owner");

    // What scripts left in the global storage goes without recursing into
    // values nested deeply.
    {
        const juce::ScopedLock sl (globalVariableObject->walkLock);
        ScriptValues::clearProperties (*globalVariableObject);
    }

    masterReference.clear();
    LifecycleTrace::report (Kind::shutdownStep, 7, "weak references cleared");

    {
        const juce::ScopedWriteLock sl (getControllerFontLock());
        customFontEntries.clear();
    }
    LifecycleTrace::report (Kind::shutdownStep, 8, "custom font entries emptied");

    // Queued module changes are discarded, not run; their tickets go back to
    // the thread guard, which is still there.
    sampleManager.reset();
    sampleManagerMark.gone();
    expansionDefaultHandler.reset();
    expansionDefaultHandlerMark.gone();
    javascriptThreadPool.reset();
    javascriptThreadPoolMark.gone();
    LifecycleTrace::report (Kind::shutdownStep, 9, "sample manager, expansion default handler and script thread pool deleted");

    {
        const juce::ScopedLock sl (previewListenerLock);
        previewListeners.clear();
    }

    LifecycleTrace::report (Kind::shutdownStep, 10, "preview listeners released");

    autoSaver->stopTimer();
    LifecycleTrace::report (Kind::shutdownStep, 11, "auto saver stopped");

    stopTimer();
    latencyUpdater.cancelPendingUpdate();

    // The user-preset service releases its custom automation slots, which
    // ask the thread guard on which thread they are: it goes while the
    // guard (declared after it, so destroyed before it) is still there,
    // after the MIDI automation handler, which leaves its broadcaster.
    midiAutomationHandler.reset();
    midiAutomationHandlerMark.gone();
    userPresetHandler.reset();
    userPresetHandlerMark.gone();
    LifecycleTrace::report (Kind::shutdownStep, 12, "MIDI automation handler and user-preset service deleted");

    builtExpansionHandler.store (nullptr);
    builtDebugLogger.store (nullptr);

    // The remaining services go in reverse construction order.
}

MainController* MainController::getCurrentController() noexcept
{
    return currentController.load();
}

//==============================================================================
void MainController::timerCallback()
{
    ControlUndoManager::beginNewTransaction (controlUndoManager.get());

    if (killStateHandler != nullptr)
        killStateHandler->refreshMessageThread();
}

FileHandlerBase* MainController::getProjectHandler()
{
    return sampleManager != nullptr ? &sampleManager->getProjectHandler() : nullptr;
}

ExpansionResolver* MainController::getExpansionResolver()
{
    return builtExpansionHandler.load();
}

void MainController::logMessage (const juce::String& message)
{
    if (auto* logger = builtDebugLogger.load())
        logger->logMessage (message);
    else
        ResourceServices::logMessage (message);
}

juce::CriticalSection& MainController::getAudioLock()
{
    // The lock is only tried: the back trace is taken after it is left
    // again, so that audio does not wait while the trace is made.
    if (debugLogger.isLogging() && juce::MessageManager::existsAndIsCurrentThread() && audioLock.tryEnter())
    {
        audioLock.exit();
        debugLogger.setPendingStackTrace (juce::SystemStats::getStackBacktrace());
    }

    return audioLock;
}

juce::CriticalSection& MainController::getSampleLock() noexcept
{
    // After the sample manager is gone nothing loads samples any more; the
    // lookup still needs an answer.
    static juce::CriticalSection noSampleManagerLock;
    return sampleManager != nullptr ? sampleManager->getSampleLock() : noSampleManagerLock;
}

juce::CriticalSection& MainController::getScriptLock() noexcept
{
    // Before the pool is built and after it is gone no script runs.
    static juce::CriticalSection noScriptThreadPoolLock;
    return javascriptThreadPool != nullptr ? javascriptThreadPool->getLock() : noScriptThreadPoolLock;
}

void MainController::writeToConsole (const juce::String& text, int level, const Processor* source)
{
    // The console allocates every line it queues.
    if (isCallerOnAudioThread())
    {
        jassertfalse;
        return;
    }

    if (codeHandler != nullptr)
        codeHandler->writeToConsole (text, level, source);
}

bool MainController::isCallerOnAudioThread() const noexcept
{
    auto* guard = getKillStateHandlerIfBuilt();
    return guard != nullptr && guard->isAudioThread();
}

int MainController::getDeviceType() const
{
    return getCurrentDeviceType();
}

juce::DynamicObject* MainController::getScriptDataObject (int index) const noexcept
{
    switch (index)
    {
        case 0: return globalVariableObject.get();
        case 1: return secondScriptDataObject.get();
        default: return nullptr;
    }
}

//==============================================================================
juce::ReferenceCountedObjectPtr<WebViewData> MainController::getOrCreateWebViewData (const juce::Identifier& id)
{
    const juce::ScopedLock sl (webViewLock);

    for (const auto& entry : webViews)
        if (entry.first == id)
            return entry.second;

    juce::ReferenceCountedObjectPtr<WebViewData> data (new WebViewData (juce::File()));
    webViews.add ({ id, data });
    return data;
}

juce::Array<juce::Identifier> MainController::getWebViewDataIds() const
{
    juce::Array<juce::Identifier> ids;
    const juce::ScopedLock sl (webViewLock);

    for (const auto& entry : webViews)
        ids.add (entry.first);

    return ids;
}

void MainController::restoreWebResources (const juce::ValueTree& tree)
{
    {
        // The data go once the lock is free (a view may still hold one).
        juce::Array<std::pair<juce::Identifier, juce::ReferenceCountedObjectPtr<WebViewData>>> dropped;
        const juce::ScopedLock sl (webViewLock);
        dropped.swapWith (webViews);
    }

    if (! tree.isValid() || tree.getNumChildren() == 0)
        return;

    for (const auto& child : tree)
    {
        const auto id = ValueTreeReader::toText (child.getProperty ("ID"));

        // An id that is no identifier names no component.
        if (! juce::Identifier::isValidIdentifier (id))
            continue;

        getOrCreateWebViewData (id)->restoreFromValueTree (child);
    }
}

juce::ValueTree MainController::exportWebViewResources()
{
    juce::ValueTree resources ("WebViewResources");
    auto* files = getProjectHandler();

    if (files == nullptr)
        return resources;

    const auto projectFolder = files->getRootFolder();
    juce::Array<juce::File> folders;

    {
        const juce::ScopedLock sl (webViewLock);

        for (const auto& entry : webViews)
            folders.add (entry.second->getResourceDirectory());
    }

    for (const auto& folder : folders)
    {
        if (projectFolder == juce::File() || ! folder.isAChildOf (projectFolder))
            continue;

        projectFolder.getChildFile ("Images").getChildFile ("exported_webviews").getChildFile ("Windows").createDirectory();
        break;
    }

    return resources;
}

//==============================================================================
void MainController::restoreCustomFonts (const juce::ValueTree& fontTree)
{
    // The tree is a font collection (the embedded "CustomFonts", an
    // instrument's fonts): its font children join the stored ones.
    juce::Array<juce::ValueTree> fonts;

    {
        const juce::ScopedWriteLock sl (getControllerFontLock());

        if (fontTree.isValid())
            for (const auto& child : fontTree)
                customFonts.add (child);

        fonts = customFonts;
    }

    for (const auto& child : fonts)
    {
        const auto* data = child.getProperty ("Data").getBinaryData();

        if (data == nullptr || data->isEmpty())
            continue;

        // Made and measured once per process, shared by every instance that
        // loads the same font; only new font data is checked first.
        auto measured = MeasuredTypefaces::findData (data->getData(), data->getSize());

        if (measured == nullptr && canMakeTypeface (data->getData(), data->getSize()))
            measured = MeasuredTypefaces::forData (data->getData(), data->getSize());

        if (measured == nullptr)
            continue;

        const juce::ScopedWriteLock sl (getControllerFontLock());
        customFontEntries.add ({ *measured, child.getProperty ("FontId").toString() });
    }
}

juce::ValueTree MainController::getCustomFontTree() const
{
    juce::ValueTree tree ("CustomFonts");
    const juce::ScopedReadLock sl (getControllerFontLock());

    for (const auto& child : customFonts)
        tree.appendChild (child.createCopy(), nullptr);

    return tree;
}

void MainController::setExpansionDefaultHandler (std::unique_ptr<ControlledObject> handler)
{
    // The old one leaves the expansion handler's listeners as it goes.
    auto previous = std::exchange (expansionDefaultHandler, std::move (handler));
    previous.reset();
}

//==============================================================================
void MainController::detachRegisteredObjects()
{
    // A hook may unregister other objects; work on a copy and skip what died.
    const auto objects = registeredObjects;
    registeredObjects.clear();

    for (const auto& ref : objects)
    {
        if (auto* object = ref.get())
        {
            object->registered = false;
            object->onControllerDeletion();
        }
    }
}

void MainController::registerObject (ControlledObject* object)
{
    registeredObjects.add (object);
}

void MainController::removeControlledObject (ControlledObject* object)
{
    for (int i = registeredObjects.size(); --i >= 0;)
        if (registeredObjects.getReference (i).get() == object)
            registeredObjects.remove (i);
}

//==============================================================================
void MainController::notifyModuleTreeChange (Processor* p, bool wasAdded)
{
    if (p == nullptr)
        return;

    if (wasAdded)
    {
        if (isDeletionPending())
        {
            if (auto* parent = p->getParentProcessor (false))
                parent->sendChildListChangeMessage();

            return;
        }

        getLockFreeDispatcher().callOnMessageThread (p, [] (Dispatchable* d)
                                                     {
                                                         if (auto* parent = static_cast<Processor*> (d)->getParentProcessor (false))
                                                             parent->sendChildListChangeMessage();

                                                         return Dispatchable::Status::Done;
                                                     });
        return;
    }

    auto removeNow = [this] (Processor* module)
    {
        // A block that began before the module was marked may still use it
        // (a learned controller, a macro slot): it ends before the module's
        // listeners are told and the module goes. Blocks after the mark leave
        // it alone. The lock is only passed, not held.
        {
            const LockHelpers::ScopedCheckedLock blockOver (this, LockHelpers::Type::AudioLock);
        }

        module->sendDeleteMessage();

        if (auto* parent = module->getParentProcessor (false))
            parent->sendChildListChangeMessage();

        delete module;
    };

    if (isDeletionPending())
    {
        removeNow (p);
        return;
    }

    p->setPendingDeleteRecursive (true);

    // The job owns the module: when the dispatcher drops it unrun (it is
    // destroyed first), the module is deleted all the same.
    struct Owned
    {
        explicit Owned (Processor* m) : module (m) {}
        ~Owned() { delete module.get(); }
        juce::WeakReference<Processor> module;
    };

    auto owned = std::make_shared<Owned> (p);

    getLockFreeDispatcher().callOnMessageThread (p, [owned, removeNow] (Dispatchable*)
                                                 {
                                                     if (auto* module = owned->module.get())
                                                     {
                                                         owned->module = nullptr;
                                                         removeNow (module);
                                                     }

                                                     return Dispatchable::Status::Done;
                                                 });
}

JavascriptMidiProcessor* MainController::findInterfaceScriptProcessor()
{
    ProcessorIterator<JavascriptMidiProcessor> iter (getRootChain());

    while (auto* p = iter.getNextProcessor())
        if (p->isFrontInterface())
            return p;

    return nullptr;
}

void MainController::removeMacroParametersFor (Processor* module)
{
    auto* chain = getMacroChain();

    if (chain == nullptr || module == nullptr || module == static_cast<Processor*> (chain))
        return;

    for (int i = 0; i < chain->getNumMacroControls(); ++i)
        if (auto* macro = chain->getMacroControlData (i))
            macro->removeAllParametersWithProcessor (module, true);

    chain->sendOtherChangeMessage (1, dispatch::sendNotificationAsync);
}

//==============================================================================
// The audio road.

namespace
{

// A message converted for the engine: its bytes, or an Empty event for
// anything the engine does not take (system messages, SysEx).
VantorEvent toEvent (const juce::MidiMessageMetadata& m) noexcept
{
    return VantorEvent::fromRawMidi (m.data, m.numBytes, (double) m.samplePosition);
}

bool isNoteOff (const VantorEvent& e) noexcept
{
    return e.getType() == VantorEvent::Type::NoteOff;
}

// The host's transport is outside input: every number is made finite and
// limited here, once, so that the clock, the tempo listeners and the
// musical-position conversions never cast a value out of reach.
constexpr double maxQuarterPosition = (double) (1 << 24);   // 97 days at 120 BPM
constexpr int maxTimeSignaturePart = 128;
constexpr juce::int64 maxSamplePosition = (juce::int64) 1 << 62;   // room for the split offsets

double positionOf (double quarters) noexcept
{
    return ValueTreeReader::clampToDouble (quarters, -maxQuarterPosition, maxQuarterPosition, 0.0);
}

// The host's answer as the record the engine keeps (see above). A position
// that is no finite number makes the block render as if the host were
// stopped; a time signature with a part below 1 counts as none given.
juce::AudioPlayHead::CurrentPositionInfo toCurrentPosition (const juce::AudioPlayHead::PositionInfo& p) noexcept
{
    juce::AudioPlayHead::CurrentPositionInfo info;

    if (auto bpm = p.getBpm())
        info.bpm = TempoSyncer::limitTempo (*bpm);

    if (auto sig = p.getTimeSignature(); sig && sig->numerator >= 1 && sig->denominator >= 1)
    {
        info.timeSigNumerator = juce::jmin (sig->numerator, maxTimeSignaturePart);
        info.timeSigDenominator = juce::jmin (sig->denominator, maxTimeSignaturePart);
    }

    if (auto samples = p.getTimeInSamples())
        info.timeInSamples = juce::jlimit (-maxSamplePosition, maxSamplePosition, (juce::int64) *samples);

    if (auto seconds = p.getTimeInSeconds())
        info.timeInSeconds = std::isfinite (*seconds) ? *seconds : 0.0;

    if (auto start = p.getEditOriginTime())
        info.editOriginTime = std::isfinite (*start) ? *start : 0.0;

    bool positionIsFinite = true;

    if (auto ppq = p.getPpqPosition())
    {
        positionIsFinite = std::isfinite (*ppq);
        info.ppqPosition = positionOf (*ppq);
    }

    if (auto barStart = p.getPpqPositionOfLastBarStart())
        info.ppqPositionOfLastBarStart = positionOf (*barStart);

    if (auto frameRate = p.getFrameRate())
        info.frameRate = *frameRate;

    info.isPlaying = p.getIsPlaying() && positionIsFinite;
    info.isRecording = p.getIsRecording() && positionIsFinite;
    info.isLooping = p.getIsLooping();

    if (auto loop = p.getLoopPoints())
    {
        info.ppqLoopStart = positionOf (loop->ppqStart);
        info.ppqLoopEnd = positionOf (loop->ppqEnd);
    }

    return info;
}

// Copies the first channels of one buffer into another.
void copyChannels (juce::AudioSampleBuffer& target, const juce::AudioSampleBuffer& source, int numChannels, int numSamples) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::copy (target.getWritePointer (c), source.getReadPointer (c), numSamples);
}

} // namespace

//==============================================================================
MainController::PluginBypassHandler::PluginBypassHandler (MainController* mc)
    : PooledUIUpdater::SimpleTimer (mc->getGlobalUIUpdater()),
      ControlledObject (mc, false)
{
    // Script listeners take the script lock in their callback: a delivery
    // calls a copy of the list, so that a script thread holding that lock
    // can still add or remove listeners meanwhile.
    bypassBroadcaster.setCopyBeforeSending (true);
}

juce::uint32 MainController::PluginBypassHandler::now() noexcept
{
    auto t = juce::Time::getApproximateMillisecondCounter();

    // The approximate counter is only set once the exact one was read.
    if (t == 0)
        t = juce::Time::getMillisecondCounter();

    return t;
}

void MainController::PluginBypassHandler::markBlockProcessed() noexcept
{
    if (bypassBroadcaster.getNumListeners() == 0)
        return;

    if (bypassed.load())
        resumePending.store (true);

    bypassed.store (false);
    lastBlockTime.store (now());
}

void MainController::PluginBypassHandler::timerCallback()
{
    if (bypassBroadcaster.getNumListeners() == 0)
        return;

    const auto t = now();
    auto* mc = getMainController();
    const auto rate = mc->getHostSampleRate();

    if (rate <= 0.0)
        return;

    if (resumePending.exchange (false))
    {
        bypassed.store (false);
        bypassBroadcaster.sendMessage (juce::sendNotificationSync, false);
        return;
    }

    // More than ten block durations without a block.
    const auto threshold = juce::roundToInt ((double) mc->getHostBlockSize() / rate * 10000.0);
    const auto elapsed = (juce::int64) t - (juce::int64) lastBlockTime.load();
    const bool isNowBypassed = elapsed > threshold;

    if (isNowBypassed == bypassed.load())
        return;

    bypassed.store (isNowBypassed);
    bypassBroadcaster.sendMessage (juce::sendNotificationSync, isNowBypassed);
}

//==============================================================================
MainController::BlockSplitter::BlockSplitter (MainController& m)
    : mc (m)
{
    prepare (512);
}

void MainController::BlockSplitter::prepare (int blockSize)
{
    // Room for a busy block of short messages, so that the work buffers do
    // not grow on the audio thread.
    const auto bytes = (size_t) juce::jmax (512, blockSize) * 16;
    chunkMidi.ensureSize (bytes);
    rebuiltMidi.ensureSize (bytes);
    outputMidi.ensureSize (bytes);
}

void MainController::BlockSplitter::process (juce::AudioSampleBuffer& buffer, juce::MidiBuffer& midi) noexcept
{
    const auto n = buffer.getNumSamples();

    // The engine's blocks are a multiple of 8 and no longer than the host's
    // prepared size.
    const auto maxBlock = (juce::jmin (mc.getHostBlockSize(), mc.getMaximumBlockSize()) / 8) * 8;

    // A block before the first prepare (or an empty one) has nothing the
    // engine could render.
    if (maxBlock <= 0 || n <= 0)
    {
        buffer.clear();
        midi.clear();
        return;
    }

    if (n > maxBlock)
    {
        processChunks (buffer, midi, maxBlock);
        return;
    }

    if (n % 8 == 0 && numLeftover == 0)
    {
        mc.renderBlock (buffer, midi);
        return;
    }

    processDelayed (buffer, midi);
}

void MainController::BlockSplitter::processChunks (juce::AudioSampleBuffer& buffer, juce::MidiBuffer& midi, int maxBlock) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();

    outputMidi.clear();

    for (int done = 0; done < n; done += maxBlock)
    {
        const auto length = juce::jmin (maxBlock, n - done);

        mc.splitOffset = done;

        chunkMidi.clear();
        chunkMidi.addEvents (midi, done, length, -done);

        // A view of the chunk (the channel list lives in the view itself for
        // up to 32 channels).
        juce::AudioSampleBuffer chunk (buffer.getArrayOfWritePointers(), numChannels, done, length);
        process (chunk, chunkMidi);

        // What the engine sent out in this chunk, at its place in the block.
        outputMidi.addEvents (chunkMidi, 0, -1, done);
    }

    mc.splitOffset = 0;

    midi.clear();
    midi.addEvents (outputMidi, 0, -1, 0);
}

void MainController::BlockSplitter::deferMidi (const juce::MidiBuffer& midi, int numSamples) noexcept
{
    if (midi.isEmpty())
        return;

    // The MIDI of covered blocks in a row queues one block after the other,
    // so that no message overtakes an earlier one (a note-off its note-on).
    for (const auto m : midi)
    {
        auto e = toEvent (m);
        e.setTimestamp (deferredOffset + m.samplePosition);
        deferredEvents.addEvent (e);
    }

    deferredOffset += numSamples;
}

void MainController::BlockSplitter::rebuildMidi (const juce::MidiBuffer& midi, int numToRender) noexcept
{
    rebuiltMidi.clear();

    VantorEventBuffer::Iterator iter (deferredEvents);

    while (auto* e = iter.getNextEventPointer())
    {
        const auto message = e->toMidiMessage();

        if (message.getRawDataSize() > 0)
            rebuiltMidi.addEvent (message, e->getTimestamp());
    }

    for (const auto m : midi)
        rebuiltMidi.addEvent (m.data, m.numBytes, juce::jmin (numToRender, deferredOffset + m.samplePosition));

    deferredEvents.clear();
    deferredOffset = 0;
}

void MainController::BlockSplitter::processDelayed (juce::AudioSampleBuffer& buffer, juce::MidiBuffer& midi) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto toRender = n - numLeftover;

    // The leftover store holds stereo audio: further host channels (the bus
    // layout has none) stay silent on this path.
    const auto numChannels = juce::jmin (buffer.getNumChannels(), numLeftoverChannels);

    for (int c = numChannels; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, n);

    if (toRender <= 0)
    {
        // The leftover covers the whole block: nothing is rendered; the MIDI
        // waits for the next rendered block.
        deferMidi (midi, n);
        midi.clear();

        for (int c = 0; c < numChannels; ++c)
        {
            auto* out = buffer.getWritePointer (c);

            for (int i = 0; i < n; ++i)
                out[i] = leftover[c][i];

            for (int i = n; i < numLeftover; ++i)
                leftover[c][i - n] = leftover[c][i];
        }

        numLeftover -= n;
        return;
    }

    const auto pad = (8 - toRender % 8) % 8;
    const auto numToRender = toRender + pad;

    // The render buffer lives on the stack: at most one processing block of
    // stereo audio.
    constexpr int maxRenderSize = 512 + 8;
    jassert (numToRender <= maxRenderSize);

    float renderData[numLeftoverChannels][maxRenderSize];
    float* renderChannels[numLeftoverChannels] = { renderData[0], renderData[1] };

    for (int c = 0; c < numChannels; ++c)
    {
        juce::FloatVectorOperations::clear (renderData[c], numToRender);
        juce::FloatVectorOperations::copy (renderData[c], buffer.getReadPointer (c), juce::jmin (n, numToRender));
    }

    juce::AudioSampleBuffer renderBuffer (renderChannels, numChannels, numToRender);

    // MIDI after the rendered part (or MIDI that waited) is rebuilt into the
    // block.
    bool lateMessage = false;

    if (! midi.isEmpty())
        lateMessage = midi.getLastEventTime() > toRender;

    // The rebuilt MIDI is rendered from the splitter's own buffer, which has
    // room for it (the host's buffer may not); the host's buffer then gets
    // what the engine sent out.
    auto* blockMidi = &midi;

    if (lateMessage || ! deferredEvents.isEmpty())
    {
        rebuildMidi (midi, toRender);
        blockMidi = &rebuiltMidi;
    }

    mc.timestampLimit = toRender;
    mc.renderBlock (renderBuffer, *blockMidi);
    mc.timestampLimit = 0;

    if (blockMidi != &midi)
    {
        midi.clear();
        midi.addEvents (rebuiltMidi, 0, -1, 0);
    }

    for (int c = 0; c < numChannels; ++c)
    {
        auto* out = buffer.getWritePointer (c);
        const auto* rendered = renderData[c];

        for (int i = 0; i < numLeftover; ++i)
            out[i] = leftover[c][i];

        juce::FloatVectorOperations::copy (out + numLeftover, rendered, toRender);

        for (int i = 0; i < pad; ++i)
            leftover[c][i] = rendered[toRender + i];
    }

    numLeftover = pad;
}

//==============================================================================
void MainController::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    if (samplesPerBlock < 1)
        return;

    // The host's rate is taken only when it is a positive number no higher
    // than maxSampleRate; otherwise the last valid one stays (the default
    // before the first). Far higher rates overflow the sample counts the
    // modules derive from the rate.
    const auto isUsableRate = [] (double rate) { return rate > 0.0 && rate <= maxSampleRate; };

    if (! isUsableRate (sampleRate))
    {
        const auto previous = hostSampleRate.load();
        sampleRate = isUsableRate (previous) ? previous : defaultSampleRate;
    }

    const auto previousRate = engineSampleRate.load();
    const auto previousSize = processingBlockSize.load();

    const auto factor = oversamplingFactor.load();

    hostBlockSize.store (samplesPerBlock);
    hostSampleRate.store (sampleRate);
    processingBlockSize.store (juce::jmin (samplesPerBlock, maximumBlockSize.load()) * factor);
    engineSampleRate.store (sampleRate * factor);

    const auto rate = engineSampleRate.load();
    const auto size = processingBlockSize.load();

    audioProcessor.store (dynamic_cast<juce::AudioProcessor*> (this));
    tempoOverrideSource.store (dynamic_cast<const GlobalSettingManager*> (this));

    blockSplitter.prepare (samplesPerBlock);

    auto* root = getRootChain();

    if (root != nullptr)
    {
        setNumRenderChannels (root->getMatrix().getNumSourceChannels());
        root->getMatrix().setNumDestinationChannels (2);
    }

    processingSettingsBroadcaster.sendMessage (juce::sendNotificationAsync, rate, size);

    if (root != nullptr)
    {
        root->prepareToPlay (rate, size);

        LockHelpers::ScopedCheckedLock iteratorLock (this, LockHelpers::Type::IteratorLock);
        LockHelpers::ScopedCheckedLock audioLockScope (this, LockHelpers::Type::AudioLock);
        root->setLiveRecursive (true);
    }

    if (oversampler != nullptr)
        oversampler->initProcessing ((size_t) samplesPerBlock);

    // The effects' latency as prepared, told to the host now.
    noteEffectLatency (oversamplingFactor.load());
    latencyUpdater.cancelPendingUpdate();
    updateHostLatency();

    if (size != previousSize || rate != previousRate)
        writeToConsole ("New Buffer Specifications: Samplerate: " + juce::String (rate) + ", Buffersize: " + juce::String (size),
                        0, root);

    masterClock.prepareToPlay (rate, size);
}

void MainController::setMaximumBlockSize (int numSamples)
{
    const auto r = juce::jlimit (16, 512, (numSamples / 8) * 8);

    if (r == maximumBlockSize.load())
        return;

    maximumBlockSize.store (r);

    if (hostBlockSize.load() > 0)
        prepareToPlay (hostSampleRate.load(), hostBlockSize.load());
}

void MainController::setNumRenderChannels (int numChannels)
{
    const auto size = processingBlockSize.load();

    if (size == -1)
        return;

    {
        LockHelpers::ScopedCheckedLock sl (this, LockHelpers::Type::AudioLock);
        renderBuffer.setSize (juce::jmax (0, numChannels), size, true, true, true);
    }

    refreshOversampling();
}

bool MainController::setMinimumSampleRate (double newMinimumSampleRate)
{
    minimumSampleRate.store (juce::jmax (0.0, newMinimumSampleRate));
    return refreshOversampling();
}

void MainController::connectToRuntimeTargets (void* object, runtime_target::ConnectionCallback callback, bool shouldConnect)
{
    if (callback == nullptr)
        return;

    connectToGlobalCables (object, callback, shouldConnect);
    connectToNeuralNetworks (object, callback, shouldConnect);
}

void MainController::connectToGlobalCables (void* object, runtime_target::ConnectionCallback callback, bool shouldConnect)
{
    // Asking makes no manager; the cables are a copy, so the callbacks run
    // outside the manager's lock (they connect to the very cables).
    if (auto manager = nodalis::routing::GlobalRoutingManager::getExisting (this))
        for (auto* cable : manager->getCables())
            callback (object, shouldConnect, cable->createConnection());
}

void MainController::connectToNeuralNetworks (void* object, runtime_target::ConnectionCallback callback, bool shouldConnect)
{
    // A copy of the list: the callbacks may ask the holder for networks.
    for (auto* n : neuralNetworks.getNetworks())
        callback (object, shouldConnect, n->createConnection());
}

bool MainController::refreshOversampling()
{
    const auto hostRate = hostSampleRate.load();
    const auto ratio = hostRate > 0.0 ? minimumSampleRate.load() / hostRate : 0.0;
    const auto n = ratio < 8.0 ? (int) ratio : 8;
    const auto factor = juce::jlimit (1, 8, (int) juce::nextPowerOfTwo (juce::jmax (1, n)));

    // The oversampler (when there is one) must fit the render buffer's
    // channels.
    const auto numChannels = renderBuffer.getNumChannels();

    if (factor == oversamplingFactor.load()
        && (oversampler == nullptr || oversampler->numChannels == 0 || (int) oversampler->numChannels == numChannels))
        return false;

    setAllNotesOffPending();

    auto* root = getRootChain();

    if (root == nullptr || killStateHandler == nullptr)
        return false;

    killStateHandler->killVoicesAndCall (root, [factor] (Processor* p)
    {
        auto* mc = p->getMainController();
        std::unique_ptr<juce::dsp::Oversampling<float>> newOversampler;

        if (factor != 1)
            newOversampler = std::make_unique<juce::dsp::Oversampling<float>> ((size_t) juce::jmax (1, mc->renderBuffer.getNumChannels()),
                                                                                 (size_t) std::log2 (factor),
                                                                                 juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                                                 true);

        {
            // The preparation below walks the tree: the iterator lock comes
            // first, as everywhere.
            LockHelpers::ScopedCheckedLock il (mc, LockHelpers::Type::IteratorLock);
            LockHelpers::ScopedCheckedLock sl (mc, LockHelpers::Type::AudioLock);
            mc->oversampler.swap (newOversampler);
            mc->oversamplingFactor.store (factor);
            mc->prepareToPlay (mc->hostSampleRate.load(), mc->hostBlockSize.load());
        }

        // The previous oversampler goes outside the lock.
        newOversampler.reset();
        return Dispatchable::Status::Done;
    }, KillStateHandler::ThreadKind::SampleLoading);

    return true;
}

//==============================================================================
bool MainController::isInsideAudioRendering() const noexcept
{
    return insideRendering.load() && renderingThread.load() == juce::Thread::getCurrentThreadId();
}

void MainController::startCpuMeasurement (int numSamples) noexcept
{
    cpuReferenceBlockSize.store (numSamples);
    blockStartTime.store (juce::Time::getMillisecondCounterHiRes() * 0.001);
}

void MainController::stopCpuMeasurement() noexcept
{
    const auto numSamples = cpuReferenceBlockSize.load();

    if (numSamples <= 0)
        return;

    const auto elapsed = juce::Time::getMillisecondCounterHiRes() * 0.001 - blockStartTime.load();
    const auto usage = (float) (elapsed * hostSampleRate.load() / (double) numSamples * 100.0);
    const auto previous = cpuUsage.load();

    cpuUsage.store (previous < usage ? usage : previous * 0.99f);
}

void MainController::drainMidiOutput (juce::MidiBuffer& hostMidi, int numSamples) noexcept
{
    const bool entered = midiOutputLock.tryEnterRead();

    if (! entered && ! midiOutputLock.isWriteLockedByCurrentThread())
        return;

    if (! outputMidiBuffer.isEmpty())
    {
        VantorEventBuffer due;
        outputMidiBuffer.moveEventsBelow (due, numSamples);

        VantorEventBuffer::Iterator iter (due);

        while (auto* e = iter.getNextEventPointer (true))
        {
            const auto message = e->toMidiMessage();

            if (message.getRawDataSize() > 0)
                hostMidi.addEvent (message, e->getTimestamp());
        }

        outputMidiBuffer.subtractFromTimestamps (numSamples);
    }

    if (entered)
        midiOutputLock.exitRead();
}

//==============================================================================
double MainController::chooseTempo (double hostTempo, double tempoOverride, bool clockFollowsHostTempo,
                                    bool clockInExternalMode) noexcept
{
    if (hostTempo > 0.0)
    {
        if (tempoOverride > 0.0 && ! (clockFollowsHostTempo && clockInExternalMode))
            return tempoOverride;

        return hostTempo;
    }

    return tempoOverride > 0.0 ? tempoOverride : 120.0;
}

void MainController::setHostBpm (double newTempo)
{
    if (newTempo == currentTempo.load())
        return;

    masterClock.setBpm (newTempo);
    currentTempo.store (newTempo);

    for (const auto& ref : transportNotifier.getTempoListeners())
        if (auto* l = ref.get())
            l->tempoChanged (newTempo);
}

void MainController::sendTransportChange (bool isPlaying)
{
    for (const auto& ref : transportNotifier.getTempoListeners())
        if (auto* l = ref.get())
            l->onTransportChange (isPlaying, 0.0);
}

void MainController::refreshVoiceLimits()
{
    ProcessorIterator<ModulatorSynth> iter (getRootChain());

    while (auto* synth = iter.getNextProcessor())
        synth->setVoiceLimit ((int) synth->getAttribute (ModulatorSynth::VoiceLimit));
}

void MainController::sendNonRealtimeChange (bool isNonRealtime) noexcept
{
    if (nonRealtimeBroadcaster.getNumListeners() > 0)
        nonRealtimeBroadcaster.sendMessage (juce::sendNotificationAsync, isNonRealtime);
}

void MainController::addTempoListener (TempoListener* listener)
{
    if (listener == nullptr)
        return;

    // The registration and the hand-over in one scope of the lock that the
    // rendering holds while it tells the listeners: a change comes either
    // before, and the values read here include it, or after the hand-over.
    // Values read outside could be older than a change that reached the
    // listener meanwhile, which would keep it one value behind.
    LockHelpers::ScopedCheckedLock sl (this, LockHelpers::Type::AudioLock);
    transportNotifier.addTempoListener (listener);

    const auto tempo = currentTempo.load();
    const auto last = transportNotifier.getLastPosition();

    listener->tempoChanged (tempo > 0.0 ? tempo : 120.0);
    listener->onSignatureChange (last.timeSigNumerator, last.timeSigDenominator);
    listener->onTransportChange (last.isPlaying, last.ppqPosition);
}

void MainController::removeTempoListener (TempoListener* listener)
{
    LockHelpers::ScopedCheckedLock sl (this, LockHelpers::Type::AudioLock);
    transportNotifier.removeTempoListener (listener);
}

void MainController::addMusicalUpdateListener (TempoListener* listener)
{
    if (listener == nullptr)
        return;

    LockHelpers::ScopedCheckedLock sl (this, LockHelpers::Type::AudioLock);
    transportNotifier.addMusicalUpdateListener (listener);
}

void MainController::removeMusicalUpdateListener (TempoListener* listener)
{
    LockHelpers::ScopedCheckedLock sl (this, LockHelpers::Type::AudioLock);
    transportNotifier.removeMusicalUpdateListener (listener);
}

void MainController::handleTransportCallbacks (const juce::AudioPlayHead::CurrentPositionInfo& position,
                                               const MasterClock::GridInfo& gridInfo) noexcept
{
    ++transportStepCount;
    transportNotifier.distributePositionInfo (position, gridInfo);
    transportNotifier.setLastPosition (position);

    if (playing.load() != position.isPlaying)
        playing.store (position.isPlaying);
}

//==============================================================================
void MainController::advanceUptime (int numSamples) noexcept
{
    const auto rate = hostSampleRate.load();

    if (engineSampleRate.load() > 0.0 && rate > 0.0)
        uptime.store (uptime.load() + (double) numSamples / rate);
}

void MainController::holdBlock (juce::AudioSampleBuffer& buffer, juce::MidiBuffer& midi, int numSamples) noexcept
{
    if (! buffer.hasBeenCleared())
        buffer.clear();

    // Notes started before the engine was held still end afterwards: their
    // note-offs wait in the queue (identical ones once, at most 255). The
    // queue is the host's: an offline render's held block (another thread,
    // while the host may be held as well) queues nothing.
    const auto queuesNoteOffs = killStateHandler->getExportThread() != juce::Thread::getCurrentThreadId();

    for (const auto m : midi)
    {
        if (! queuesNoteOffs)
            break;

        auto e = toEvent (m);

        if (! isNoteOff (e))
            continue;

        e.setTimestamp (m.samplePosition);

        bool alreadyQueued = false;

        for (int i = 0; i < keptEventBuffer.getNumUsed() && ! alreadyQueued; ++i)
            alreadyQueued = keptEventBuffer.getEvent (i) == e;

        if (! alreadyQueued && keptEventBuffer.getNumUsed() < 255)
            keptEventBuffer.addEvent (e);
    }

    midi.clear();

    if (killStateHandler->getExportThread() == nullptr)
        advanceUptime (numSamples);
}

void MainController::prepareEvents (const juce::MidiBuffer& midi) noexcept
{
    const auto n = currentBlockSize.load();

    // At most 256 events; messages the engine does not take are dropped.
    masterEventBuffer.addEvents (midi);
    masterEventBuffer.alignEventsToRaster (n);

    if (timestampLimit > 0)
    {
        const auto limit = timestampLimit - (timestampLimit % 8);
        VantorEventBuffer::Iterator iter (masterEventBuffer);

        while (auto* e = iter.getNextEventPointer())
            if (e->getTimestamp() > limit)
                e->setTimestamp (limit);
    }

    // The host's queued note-offs wait for the host's own next block: an
    // offline render renders while the held host still fills the queue, so
    // the render thread does not even look at it.
    if (killStateHandler->getExportThread() != juce::Thread::getCurrentThreadId() && ! keptEventBuffer.isEmpty())
    {
        masterEventBuffer.addEvents (keptEventBuffer);
        keptEventBuffer.clear();
    }

    if (! masterEventBuffer.isEmpty())
        midiActivity.store (true);

    if (allNotesOffPending.load())
    {
        masterEventBuffer.clear();
        masterEventBuffer.addEvent (VantorEvent (VantorEvent::Type::AllNotesOff, 0, 0, 1));
        keyboardState->releaseAllNotes();
        allNotesOffPending.store (false);
    }

    eventIdHandler->handleEventIds();
}

void MainController::processTransportAndTempo (int numSamples) noexcept
{
    using PositionInfo = juce::AudioPlayHead::CurrentPositionInfo;

    PositionInfo info;
    const bool exporting = killStateHandler->getExportThread() != nullptr;
    auto* processor = audioProcessor.load();
    auto* playHead = processor != nullptr ? processor->getPlayHead() : nullptr;

    double hostTempo = -1.0;
    bool hostGavePosition = false;

    if (masterClock.allowExternalSync() && playHead != nullptr)
    {
        if (exporting)
        {
            info = masterClock.createInternalPlayHead();
        }
        else if (auto position = playHead->getPosition())
        {
            info = toCurrentPosition (*position);
            hostTempo = info.bpm;
            hostGavePosition = true;
        }
        else
        {
            info = masterClock.createInternalPlayHead();
        }

        // A later chunk of a split host block starts later.
        if (splitOffset != 0)
        {
            const auto rate = engineSampleRate.load();
            const auto bpm = info.bpm > 0.0 ? info.bpm : 120.0;

            info.timeInSamples += splitOffset;

            if (rate > 0.0)
            {
                info.timeInSeconds += (double) splitOffset / rate;
                info.ppqPosition += (double) splitOffset / (60.0 / bpm * rate);
            }
        }
    }

    MasterClock::GridInfo grid;
    bool tellListeners = true;

    if (! exporting && ! masterClock.shouldCreateInternalInfo (info))
    {
        if (hostGavePosition)
        {
            grid = masterClock.updateFromExternalPlayHead (info, numSamples);
        }
        else
        {
            info = PositionInfo();
            tellListeners = false;
        }
    }
    else
    {
        const auto hostInfo = info;

        if (exporting)
            info.bpm = currentTempo.load();

        grid = masterClock.processAndCheckGrid (numSamples, info);
        info = masterClock.createInternalPlayHead();

        // A host that stopped stops the internal clock as well.
        if (! exporting)
            masterClock.checkInternalClockForExternalStop (info, hostInfo);
    }

    const auto stepsBefore = transportStepCount;

    if (tellListeners)
        transportNotifier.distributePositionInfo (info, grid);

    // A listener that started or stopped the internal clock meanwhile (a
    // synchronous script callback) stored the later position already.
    if (transportStepCount == stepsBefore)
        transportNotifier.setLastPosition (info);

    const auto isNowPlaying = transportNotifier.getLastPosition().isPlaying;

    if (playing.load() != isNowPlaying)
        playing.store (isNowPlaying);

    if (hostTempo < 0.0)
    {
        if (exporting)
        {
            hostTempo = info.bpm;
        }
        else if (playHead != nullptr)
        {
            if (auto position = playHead->getPosition())
                if (auto bpm = position->getBpm())
                    hostTempo = TempoSyncer::limitTempo (*bpm);
        }
    }

    const auto* settings = tempoOverrideSource.load();
    const auto tempoOverride = settings != nullptr ? settings->getGlobalBPM() : -1.0;

    // The clock's follow-host-tempo switch is set by scripts only; the clock
    // does not report it yet, so it counts as off.
    const auto tempo = chooseTempo (hostTempo, tempoOverride, false, ! masterClock.allowsInternalClock());

    if (tempo != currentTempo.load())
        setHostBpm (tempo);
}

void MainController::renderRootChain (juce::AudioSampleBuffer& buffer, int numSamples) noexcept
{
    auto* root = getRootChain();
    const auto factor = oversamplingFactor.load();
    auto* os = factor > 1 ? oversampler.get() : nullptr;
    const auto numRenderChannels = renderBuffer.getNumChannels();

    // Nothing to render into (no tree, or a block longer than prepared):
    // the output stays silent.
    if (root == nullptr || numRenderChannels == 0 || numSamples * factor > renderBuffer.getNumSamples())
        return;

    if (os != nullptr)
        masterEventBuffer.multiplyTimestamps (factor);

    juce::AudioSampleBuffer view (renderBuffer.getArrayOfWritePointers(), numRenderChannels, numSamples);
    view.clear();

    // A previewed buffer plays at the host's rate, beside the voices.
    previewPlayer->addTo (view, numSamples);

    // Channels that reach the host: both of a stereo host buffer, else as
    // many as the root chain, the host and the render buffer all have.
    const auto numHostChannels = buffer.getNumChannels();
    const auto numOut = juce::jmin (numRenderChannels,
                                    numHostChannels == 2 ? 2 : juce::jmin (root->getMatrix().getNumSourceChannels(), numHostChannels));

    if (os == nullptr)
    {
        root->renderNextBlockWithModulators (view, masterEventBuffer);
        copyChannels (buffer, view, numOut, numSamples);
        noteEffectLatency (1);
        return;
    }

    juce::dsp::AudioBlock<float> viewBlock (view);
    auto up = os->processSamplesUp (viewBlock);

    constexpr int maxChannels = RoutableProcessor::MatrixData::maxChannels;
    float* upChannels[maxChannels] = {};
    const auto numUpChannels = juce::jmin ((int) up.getNumChannels(), maxChannels);

    for (int c = 0; c < numUpChannels; ++c)
        upChannels[c] = up.getChannelPointer ((size_t) c);

    juce::AudioSampleBuffer upBuffer (upChannels, numUpChannels, (int) up.getNumSamples());
    root->renderNextBlockWithModulators (upBuffer, masterEventBuffer);
    noteEffectLatency (factor);

    if (numOut > 0)
    {
        auto out = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, (size_t) juce::jmin (numOut, numUpChannels))
                                                         .getSubBlock (0, (size_t) numSamples);
        os->processSamplesDown (out);
    }
}

void MainController::noteEffectLatency (int factor) noexcept
{
    auto* root = getRootChain();
    auto* chain = root != nullptr ? root->getEffectChain() : nullptr;

    if (chain == nullptr)
        return;

    // Effects at an oversampled rate delay by a share of the host's samples.
    const auto atEngineRate = chain->getMasterLatencySamples();
    const auto atHostRate = factor > 1 ? (atEngineRate + factor / 2) / factor : atEngineRate;

    if (effectLatency.exchange (atHostRate, std::memory_order_relaxed) != atHostRate)
        latencyUpdater.triggerAsyncUpdate();
}

void MainController::setScriptLatency (int numSamples)
{
    scriptLatency.store (juce::jmax (0, numSamples), std::memory_order_relaxed);
    updateHostLatency();
}

void MainController::updateHostLatency()
{
    auto* processor = dynamic_cast<juce::AudioProcessor*> (this);

    if (processor == nullptr)
        return;

    const auto total = (juce::int64) scriptLatency.load (std::memory_order_relaxed) + effectLatency.load (std::memory_order_relaxed);
    const auto latency = (int) juce::jmin ((juce::int64) std::numeric_limits<int>::max(), total);

    if (latency != processor->getLatencySamples())
        processor->setLatencySamples (latency);
}

void MainController::renderBlock (juce::AudioSampleBuffer& buffer, juce::MidiBuffer& midi) noexcept
{
    const auto n = buffer.getNumSamples();

    pluginBypassHandler.markBlockProcessed();

    // While the host restores a state the engine is held as it is for a
    // module change: the host gets silence, not stale samples, and the
    // note-offs of the block are played once rendering resumes.
    if (killStateHandler->isRestoringHostState())
    {
        holdBlock (buffer, midi, n);
        return;
    }

    // The whole block is measured against its share of the block time; the
    // logger sees the host's rate and the block's size, and whether another
    // thread holds the audio lock.
    const DebugLogger::ScopedPerformanceWarning blockWarning (getRootChain(), DebugLogger::Location::MainRenderCallback);
    debugLogger.checkAudioCallbackProperties (hostSampleRate.load(), n);

    const juce::ScopedNoDenormals noDenormals;

    if (! killStateHandler->checkBeforeBlock())
    {
        holdBlock (buffer, midi, n);
        return;
    }

    // Only a block that is to render can be kept from it: while the engine
    // is held (a module change, a preset load or an offline render, which
    // holds the lock throughout) a held lock is no priority inversion.
    debugLogger.checkPriorityInversion (audioLock);

    if (currentBlockSize.exchange (n) != n)
        blockSizeBroadcaster.sendMessage (juce::sendNotificationAsync, n);

    // Never wait: a busy lock gives one silent block.
    if (! audioLock.tryEnter())
    {
        cpuUsage.store (0.0f);
        buffer.clear();
        midi.clear();
        advanceUptime (n);
        return;
    }

    // A restore raises its flag and then takes and leaves this lock before it
    // changes any state: a block that saw no flag above but got the lock
    // after that restore must not render into the changes, so the flag is
    // read again while the lock is held.
    if (killStateHandler->isRestoringHostState())
    {
        audioLock.exit();
        holdBlock (buffer, midi, n);
        return;
    }

    // An offline render holds the lock around its blocks: its owner record
    // stays as it is.
    const bool ownedAlready = killStateHandler->isLockOwnedByCurrentThread (LockHelpers::Type::AudioLock);

    if (! ownedAlready)
        killStateHandler->setLockOwnedByCurrentThread (LockHelpers::Type::AudioLock);

    const auto wasInside = insideRendering.load();
    const auto previousThread = renderingThread.load();
    insideRendering.store (true);
    renderingThread.store (juce::Thread::getCurrentThreadId());

    startCpuMeasurement (hostBlockSize.load());

    // The host's switch to or from offline rendering reaches the modules
    // once, at the first block after it.
    sampleManager->updateNonRealtimeState();

    // The host's notes light the on-screen keys. Messages queued by other
    // threads (the on-screen keyboard, the MPE switch's resets) join the
    // block's MIDI; the merged block lives in the
    // keyboard state's reserved buffer.
    keyboardState->addHostMessages (midi);
    auto& blockMidi = keyboardState->mergeQueuedMessages (midi, n);

    // MIDI learn and controller automation see the block's MIDI first; the
    // messages they consume never reach the engine.
    midiAutomationHandler->applyToMidiBuffer (blockMidi);

    prepareEvents (blockMidi);
    debugLogger.logEvents (masterEventBuffer);
    processTransportAndTempo (n);

    if (! buffer.hasBeenCleared())
        buffer.clear();

    renderRootChain (buffer, n);

    stopCpuMeasurement();
    advanceUptime (n);

    midi.clear();
    drainMidiOutput (midi, n);

    insideRendering.store (wasInside);
    renderingThread.store (previousThread);

    // The whole block's performance warning comes after the lock is left:
    // its voice count is taken now, while the tree cannot change.
    if (debugLogger.isLogging())
        if (auto* root = getRootChain())
            debugLogger.setVoiceAmount (root->getNumActiveVoices());

    if (! ownedAlready)
        killStateHandler->clearLockOwner (LockHelpers::Type::AudioLock);

    audioLock.exit();
}

} // namespace vantor
