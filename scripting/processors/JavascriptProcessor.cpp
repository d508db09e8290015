// The compilation of a scripted module. The source and the saved state are
// in JavascriptProcessorSource.cpp.

#include "scripting/processors/JavascriptProcessor.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/ChildFiles.h"
#include "core/tree/Processor.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockFreeDispatcher.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/controller/MainController.h"
#include "frontend/presets/UserPresetHandler.h"
#include "scripting/api/engine/ScriptingApiEngine.h"
#include "scripting/api/server/GlobalServer.h"
#include "scripting/api/ScriptingApiFileSystem.h"
#include "scripting/api/ScriptingApiConsole.h"
#include "scripting/api/ScriptingApiSettings.h"
#include "scripting/api/ScriptingApiThreads.h"
#include "scripting/content/InterfaceEditSelection.h"
#include "scripting/engine/VantorSpecialData.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/infrastructure/dispatch/DispatchSystem.h"
#include "frontend/settings/VantorSettings.h"

#include <optional>

namespace vantor
{

namespace
{

bool isOnMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

// The file name an error text names, or empty: "a.js (12): <msg>" (an error
// in an included file) and "a.js - <msg>" name "a.js"; a text that starts
// with "Line" (the script's own code) names none.
juce::String getFileNameOfError (const juce::String& message)
{
    if (message.startsWith ("Line"))
        return {};

    const auto colon = message.indexOf ("): ");

    if (colon > 0)
    {
        const auto open = message.substring (0, colon).lastIndexOf (" (");

        if (open > 0 && message.substring (open + 2, colon).containsOnly ("0123456789"))
            return message.substring (0, open).trim();
    }

    return message.upToFirstOccurrenceOf ("-", false, false).trim();
}

// Whether the watched file is the one an error names: its file name, or the
// end of its path for a name with folders.
bool fileMatchesName (const juce::File& f, const juce::String& name)
{
    const auto path = f.getFullPathName().replaceCharacter ('\\', '/');
    const auto n = name.replaceCharacter ('\\', '/');
    return f.getFileName() == n || path.endsWith ("/" + n);
}

} // namespace

//==============================================================================
JavascriptProcessor::JavascriptProcessor (MainController* mc)
    : ProcessorWithDynamicExternalData (mc),
      mainController (mc)
{
    // The weak-reference master is made here: pool tasks and callback
    // holders made on several threads at once would race to make it.
    masterReference.getSharedPointer (this);

    callStackTracking.store (mc != nullptr && mc->isCallStackEnabled());

    juce::ValueTree desktop ("ContentProperties");
    desktop.setProperty ("DeviceType", "Desktop", nullptr);
    uiData.appendChild (desktop, nullptr);
}

namespace
{
// The server and transfer threads look at a download's callback (its
// function and, through it, the module's weak reference) under the
// download's own lock, not the script lock. Before a compilation replaces
// the engine (whose functions the callbacks name) and before the module's
// weak reference is cleared, the downloads let go of the module's
// callbacks, so no other thread reads either while it goes.
void releaseDownloadCallbacks (MainController* mc, const ProcessorWithScriptingContent* module)
{
    if (mc != nullptr && module != nullptr)
        if (auto* pool = mc->getJavascriptThreadPoolIfBuilt())
            pool->getGlobalServer().moduleEnds (module);
}
} // namespace

JavascriptProcessor::~JavascriptProcessor()
{
    // Tasks and callback holders that still refer to the module read null
    // from here on, before the engine goes (a module class that called
    // releaseEngine did this already). A token rebuild that holds the
    // script lock stops for it.
    std::optional<LockHelpers::ScopedCheckedLock> sl;

    {
        const ScopedTokenRebuildStop stop (*this);
        sl.emplace (mainController, LockHelpers::Type::ScriptLock, mainController != nullptr);
    }

    endScriptLife();

    // The networks go while the module they were built for is whole.
    clearAllNetworks();

    const ApiProviderBase::Holder::RebuildScope scope (this);
    scriptEngine.reset();
}

void JavascriptProcessor::endScriptLife()
{
    lifeFlag->store (false);
    releaseDownloadCallbacks (mainController, getContentOwner());
    masterReference.clear();
}

Processor* JavascriptProcessor::getProcessor() const
{
    return dynamic_cast<Processor*> (const_cast<JavascriptProcessor*> (this));
}

ProcessorWithScriptingContent* JavascriptProcessor::getContentOwner() const
{
    return dynamic_cast<ProcessorWithScriptingContent*> (const_cast<JavascriptProcessor*> (this));
}

juce::String JavascriptProcessor::getLastError() const
{
    const juce::ScopedLock sl (errorLock);
    return lastCompileError;
}

void JavascriptProcessor::setLastUndoActionResult (const juce::Result& result)
{
    const juce::ScopedLock sl (errorLock);
    lastUndoActionResult = result;
}

juce::Result JavascriptProcessor::getLastUndoActionResult() const
{
    const juce::ScopedLock sl (errorLock);
    return lastUndoActionResult;
}

void JavascriptProcessor::applyCallStackFlag (bool shouldBeEnabled)
{
    callStackTracking.store (shouldBeEnabled);

    if (scriptEngine != nullptr)
        scriptEngine->setCallStackEnabled (shouldBeEnabled);
}

int JavascriptProcessor::getCodeFontSize() const
{
    // The controller's size follows the settings and what was applied since.
    const auto size = mainController != nullptr
                          ? (double) mainController->getCodeFontSize()
                          : ValueTreeReader::toDouble (VantorSettings::Data::readSetting (nullptr, "CodeFontSize"), 17.0);
    return juce::jmax (14, ValueTreeReader::clampToInt (size, 0, 1000, 17));
}

JavascriptProcessor::SnippetDocument* JavascriptProcessor::getDocumentAt (const juce::OwnedArray<SnippetDocument>& documents,
                                                                         int index) noexcept
{
    return juce::isPositiveAndBelow (index, documents.size()) ? documents.getUnchecked (index) : nullptr;
}

void JavascriptProcessor::prepareAgainAtStoredRate()
{
    if (auto* p = getProcessor(); p != nullptr && p->getSampleRate() > 0.0 && p->getLargestBlockSize() > 0)
        p->prepareToPlay (p->getSampleRate(), p->getLargestBlockSize());
}

double JavascriptProcessor::getCallbackBudget() const
{
    return getCallbackBudgetOf (getProcessor());
}

double JavascriptProcessor::getCallbackBudgetOf (const Processor* p) noexcept
{
    if (p != nullptr)
    {
        const auto rate = p->getSampleRate();
        const auto block = p->getLargestBlockSize();

        if (rate > 0.0 && block > 0)
            return (double) block / rate * 1000.0;
    }

    return 0.0;
}

void JavascriptProcessor::onWatchedFileChanged()
{
    compileScript();
}

juce::ReferenceCountedArray<ExternalScriptFile> JavascriptProcessor::getWatchedFiles() const
{
    const juce::ScopedLock sl (watchedFilesLock);
    return watchedFiles;
}

//==============================================================================
void JavascriptProcessor::compileScript (const CompileCallback& callback)
{
    clearCallableObjects();
    getCallableObjectBroadcaster().sendMessage (juce::sendNotificationAsync, true);

    // A script that sleeps in the pool gives way to the compilation.
    if (mainController != nullptr)
        if (auto* pool = mainController->getJavascriptThreadPoolIfBuilt())
            pool->setSleepAllowed (false);

    auto* processor = getProcessor();
    jassert (processor != nullptr);

    if (mainController == nullptr || processor == nullptr)
    {
        const auto result = runCompilation();
        postCompile (result);

        if (callback)
            callback (result);

        return;
    }

    auto* mc = mainController;

    auto compile = [callback, mc] (Processor* p) -> Dispatchable::Status
    {
        auto* jp = dynamic_cast<JavascriptProcessor*> (p);

        if (jp == nullptr)
            return Dispatchable::Status::Aborted;

        std::optional<SnippetResult> result;

        {
            // A token rebuild that holds the script lock stops for the
            // compilation.
            std::optional<LockHelpers::ScopedCheckedLock> sl;

            {
                const ScopedTokenRebuildStop stop (*jp);
                sl.emplace (mc, LockHelpers::Type::ScriptLock);
            }

            // A lock refused by the order (the calling thread holds a later
            // one; the console has the reason) fails the compilation: the
            // engine is not replaced without the script lock.
            if (sl->wasRefused())
                result.emplace (juce::Result::fail ("The script lock could not be taken"), 0);
            else
                result.emplace (jp->runCompilation());
        }

        const auto r = *result;

        mc->getLockFreeDispatcher().callOnMessageThread (p, [r, callback] (Dispatchable* d)
        {
            if (auto* target = dynamic_cast<JavascriptProcessor*> (d))
            {
                target->postCompile (r);

                if (callback)
                    callback (r);
            }

            return Dispatchable::Status::Done;
        });

        // A failure reaches the pool where the compilation ran as its task.
        return r.r.wasOk() ? Dispatchable::Status::Done : Dispatchable::Status::Aborted;
    };

    mc->getKillStateHandler().killVoicesAndCall (processor, compile, MainController::KillStateHandler::ThreadKind::Script);
}

void JavascriptProcessor::setupApi()
{
    auto* owner = getContentOwner();

    {
        const juce::ScopedLock sl (watchedFilesLock);
        watchedFiles.clear();
    }

    // The holder's components hear of it on the message thread.
    if (isOnMessageThread() || mainController == nullptr || getProcessor() == nullptr)
        notifyProviderCleared();
    else
        mainController->getLockFreeDispatcher().callOnMessageThread (getProcessor(), [] (Dispatchable* d)
        {
            if (auto* target = dynamic_cast<JavascriptProcessor*> (d))
                target->notifyProviderCleared();

            return Dispatchable::Status::Done;
        });

    if (owner != nullptr)
        owner->releaseContentScriptObjects();

    releaseDownloadCallbacks (mainController, owner);

    {
        auto newEngine = std::make_unique<VantorJavascriptEngine> (owner, mainController);

        // Editor views walk the old engine's entries under the read side.
        const ApiProviderBase::Holder::RebuildScope scope (this);
        scriptEngine = std::move (newEngine);
    }

    scriptEngine->addBreakpointListener (this);
    scriptEngine->setCallStackEnabled (callStackTracking.load());

    if (owner != nullptr)
        scriptEngine->getRootObject()->cyclicCheckRequested = owner->cycleCheckRequested.load();

    scriptEngine->maximumExecutionTime = mainController->getCompileTimeout();

    // Every scripted module has Engine, Console, Settings, FileSystem and
    // Threads objects of its own, made anew for each compilation.
    engineObject = new ScriptingApi::Engine (owner);
    scriptEngine->registerApiObject (engineObject.get());
    scriptEngine->registerApiObject (new ScriptingApi::Console (owner));
    scriptEngine->registerApiObject (new ScriptingApi::Settings (owner));
    scriptEngine->registerApiObject (new ScriptingApi::FileSystem (owner));
    scriptEngine->registerApiObject (new ScriptingApi::Threads (owner));

    // The interface, the same object across compilations.
    if (owner != nullptr)
        if (auto* content = owner->getScriptingContent())
            scriptEngine->registerNativeObject ("Content", juce::var (content));

    registerApiObjects();

    if (mainController != nullptr)
        if (auto* globals = mainController->getScriptDataObject (0))
            scriptEngine->registerGlobalStorage (globals);

    // The budget is read again before each run: a script compiled before
    // the host's first prepareToPlay (a preset's load) knows no rate yet.
    const auto budget = getCallbackBudget();
    scriptEngine->setCallbackBudgetSource ([p = getProcessor()] { return getCallbackBudgetOf (p); });

    for (int i = 0; i < getNumCallbackDocuments(); ++i)
        if (auto* d = getCallbackDocument (i))
            scriptEngine->registerCallbackName (d->getCallbackId(), d->getNumParameters(), budget);
}

JavascriptProcessor::SnippetResult JavascriptProcessor::runCompilation()
{
    auto* owner = getContentOwner();

    // Threads that run the old engine's code without the script lock (the
    // background tasks) have stopped before the compilation touches the old
    // engine or releases what its code uses.
    if (scriptEngine != nullptr)
        scriptEngine->abortExecution();

    std::optional<dispatch::RootObject::ScopedGlobalSuspender> suspender;

    if (mainController != nullptr)
        suspender.emplace (mainController->getRootDispatcher(), "compile script");

    bool keepValues;
    juce::uint32 restoresBefore;

    {
        const juce::ScopedLock sl (restoredValuesLock);
        restoresBefore = numRestoredValues;
        keepValues = compiledOK.load() && owner != nullptr && owner->hasContent() && ! restoredValuesPending.load();
    }

    bool customModel = false;

    if (auto* midi = dynamic_cast<JavascriptMidiProcessor*> (getProcessor()))
        customModel = midi->isFrontInterface() && mainController != nullptr
                      && mainController->getUserPresetHandler().isUsingCustomDataModel();

    if (keepValues && ! customModel)
    {
        const auto values = owner->exportContentValues();

        // Values that a state restore stored meanwhile stay.
        const juce::ScopedLock sl (restoredValuesLock);

        if (values.isValid() && numRestoredValues == restoresBefore)
            owner->setRestoredValues (values);
    }

    if (scriptEngine != nullptr)
    {
        const ApiProviderBase::Holder::RebuildScope scope (this);
        scriptEngine->clearDebugInformation();
    }

    if (owner != nullptr)
        owner->beginContentRecompilation();

    setupApi();

    scriptEngine->isCompiling = true;

    if (owner != nullptr)
        owner->insideCallback.store (true);

    auto endInitialisation = [this, owner]
    {
        if (owner != nullptr)
            owner->endContentInitialisation();

        scriptEngine->isCompiling = false;

        if (owner != nullptr)
            owner->insideCallback.store (false);
    };

    auto rebuildDebugInformation = [this]
    {
        const ApiProviderBase::Holder::RebuildScope scope (this);
        scriptEngine->clearDebugInformation();
        scriptEngine->rebuildDebugInformation();
    };

    const auto numDocuments = getNumCallbackDocuments();

    {
        const juce::ScopedLock sl (errorLock);
        lastCompileError = {};
    }

    for (int i = 0; i < numDocuments; ++i)
    {
        auto* d = getCallbackDocument (i);

        if (d == nullptr)
            continue;

        d->updateActiveState();

        if (! d->isActive() && preprocessors.empty())
            continue;

        auto code = d->getCurrentText();

        for (const auto& p : preprocessors)
            p (d->getCallbackId(), code);

        if (code.isEmpty())
            continue;

        const auto isInit = d->getCallbackId() == juce::Identifier ("onInit");
        const auto result = scriptEngine->executeCode (code, isInit, d->getCallbackId());

        {
            const juce::ScopedLock sl (errorLock);
            lastCompileError = result.getErrorMessage();
        }

        if (result.failed())
        {
            endInitialisation();

            for (int j = i; j < numDocuments; ++j)
                if (auto* later = getCallbackDocument (j))
                    later->updateActiveState();

            compiledOK.store (false);
            rebuildDebugInformation();
            collectIncludedFiles();
            return { result, i };
        }
    }

    rebuildDebugInformation();
    collectIncludedFiles();

    if (owner != nullptr && owner->hasContent())
    {
        if (! customModel)
        {
            try
            {
                owner->restoreContentValues (owner->getRestoredValues());
            }
            catch (const juce::String&)
            {
                // A text thrown while the values go back ends the restore;
                // the compilation stands.
            }
        }
        else
        {
            owner->resendAutomationIds();
        }
    }

    {
        // Values that a state restore stored meanwhile wait for the next
        // compilation.
        const juce::ScopedLock sl (restoredValuesLock);

        if (numRestoredValues == restoresBefore)
            restoredValuesPending.store (false);
    }

    endInitialisation();
    compiledOK.store (true);

    if (auto* p = getProcessor())
        p->updateParameterSlots();

    afterCompilation();

    if (owner != nullptr)
        owner->startCycleCheckIfRequested();

    return { juce::Result::ok(), numDocuments };
}

void JavascriptProcessor::collectIncludedFiles()
{
    std::vector<IncludedFileRecord> records;

    for (auto* f : scriptEngine->getRootObject()->getSpecialData().includedFiles)
        records.push_back ({ f->name, f->file, f->errorMessage });

    const juce::ScopedLock sl (watchedFilesLock);
    lastIncludedFiles = std::move (records);
}

void JavascriptProcessor::postCompile (const SnippetResult& result)
{
    std::vector<IncludedFileRecord> records;

    {
        const juce::ScopedLock sl (watchedFilesLock);
        records = lastIncludedFiles;
    }

    juce::ReferenceCountedArray<ExternalScriptFile> files;

    if (mainController != nullptr)
    {
        const auto scriptsFolder = getScriptsFolder();

        for (const auto& record : records)
        {
            const auto file = record.file.isNotEmpty() ? juce::File (record.file)
                                                       : ChildFiles::getChildFileInside (scriptsFolder, record.name, false);

            if (file == juce::File())
                continue;

            auto externalFile = mainController->getExternalScriptFile (file);
            files.addIfNotAlreadyThere (externalFile.get());
            externalFile->setErrorMessage (record.errorMessage);
        }
    }

    if (result.r.failed())
    {
        const auto message = result.r.getErrorMessage();

        if (mainController != nullptr)
            mainController->writeToConsole (message, 1, getProcessor());

        const auto name = getFileNameOfError (message);

        if (name.isNotEmpty())
            for (auto* f : files)
                if (fileMatchesName (f->getFile(), name))
                    f->setErrorMessage (message);
    }

    {
        const juce::ScopedLock sl (watchedFilesLock);
        watchedFiles = files;
    }

    // No editing view keeps components of the old script.
    if (mainController != nullptr)
        mainController->getInterfaceEditSelection().emptySelection (juce::sendNotification);

    if (mainController != nullptr)
        mainController->sendScriptCompileMessage (this);

    notifyProviderRebuilt();
}

//==============================================================================
void JavascriptProcessor::releaseEngine()
{
    // A task of the module that runs holds the script lock: the module waits
    // for it, and so does a token rebuild. (A lock that the order refuses is
    // on the console; the module goes all the same.)
    std::optional<LockHelpers::ScopedCheckedLock> sl;

    {
        const ScopedTokenRebuildStop stop (*this);
        sl.emplace (mainController, LockHelpers::Type::ScriptLock, mainController != nullptr);
    }

    // Threads that run the engine's code without the script lock (the
    // background tasks) have stopped before anything of the module goes.
    if (scriptEngine != nullptr)
        scriptEngine->abortExecution();

    endScriptLife();

    clearCallableObjects();

    {
        const ApiProviderBase::Holder::RebuildScope scope (this);
        scriptEngine.reset();
    }

    engineObject = nullptr;

    // Once for good: the holder's and the content's destructors that follow
    // find nothing left to release.
    if (auto* owner = getContentOwner())
        if (auto* c = owner->getScriptingContent())
            c->releaseScriptReferencesForGood();

    // The listeners hear of it on the message thread, outside the script
    // lock this holds.
    if (mainController != nullptr)
        mainController->getInterfaceEditSelection().emptySelection (juce::sendNotificationAsync);
}

void JavascriptProcessor::onBreakpointHit (int breakpointIndex)
{
    const juce::ScopedLock sl (breakpointListenerLock);

    for (auto& l : breakpointListeners)
        if (auto* listener = l.get())
            listener->breakpointWasHit (breakpointIndex);
}

void JavascriptProcessor::addBreakpointListener (VantorJavascriptEngine::Breakpoint::Listener* l)
{
    const juce::ScopedLock sl (breakpointListenerLock);
    breakpointListeners.addIfNotAlreadyThere (l);
}

void JavascriptProcessor::removeBreakpointListener (VantorJavascriptEngine::Breakpoint::Listener* l)
{
    const juce::ScopedLock sl (breakpointListenerLock);
    breakpointListeners.removeFirstMatchingValue (l);
}

} // namespace vantor
