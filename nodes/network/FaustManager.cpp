/*
 * Carries a request to compile a source file from its sender to the registered listeners and, when
 * asked, brings the outcome back to them on the message thread. sendCompileMessage stores the file
 * as the current one, and runCompileRequest reads it back from there, so the store has to come
 * first. The list of listeners is guarded by listenerLock and the texts by textLock; neither is
 * held while a listener is called.
 */
#include "nodes/network/FaustManager.h"
#include "core/tree/Processor.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/SampleManager.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace nodalis
{

// hasProcessor records whether a module existed at construction. The weak processor reference
// alone could not tell a module that has since been deleted from one that never existed, and
// sendCompileMessage treats the two differently. It is initialised from processor, so processor
// must stay declared before it.
DspNetwork::FaustManager::FaustManager (vantor::ProcessorWithScriptingContent* owner)
    : processor (dynamic_cast<vantor::Processor*> (owner)),
      hasProcessor (processor != nullptr),
      mainController (owner != nullptr ? owner->getScriptMainController() : nullptr)
{
    juce::ignoreUnused (numCompiled, numFailed, compileEnabled);
}

DspNetwork::FaustManager::~FaustManager()
{
    // Weak references go null first, so a notification still queued finds no manager instead of
    // one being torn down.
    masterReference.clear();

    {
        vantor::SpinReadWriteLock::ScopedWrite sl (listenerLock);
        listeners.clear();
    }

    processor = nullptr;
}

void DspNetwork::FaustManager::addFaustListener (FaustListener* l)
{
    vantor::SpinReadWriteLock::ScopedWrite sl (listenerLock);

    // Null and repeated registrations are dropped, so a listener is asked once per request however
    // often it was added.
    if (l != nullptr && ! listeners.contains (l))
        listeners.add (l);
}

void DspNetwork::FaustManager::removeFaustListener (FaustListener* l)
{
    vantor::SpinReadWriteLock::ScopedWrite sl (listenerLock);
    listeners.removeAllInstancesOf (l);
}

juce::String DspNetwork::FaustManager::getFileNameWithoutFolder (const juce::String& path)
{
    auto name = path;
    // lastIndexOfChar gives -1 for a missing separator, so the larger index is the last separator
    // of either kind. For "C:\dsp/osc.v2.dsp" that is 6, leaving "osc.v2.dsp" and finally
    // "osc.v2". Cutting the folder first keeps a dot in a folder name from counting as the
    // extension.
    const auto lastSeparator = juce::jmax (name.lastIndexOfChar ('\\'), name.lastIndexOfChar ('/'));

    if (lastSeparator >= 0)
        name = name.substring (lastSeparator + 1);

    return name.containsChar ('.') ? name.upToLastOccurrenceOf (".", false, false) : name;
}

juce::String DspNetwork::FaustManager::getLastMessage() const
{
    const juce::ScopedLock sl (textLock);
    return lastMessage;
}

juce::String DspNetwork::FaustManager::getCurrentFile() const
{
    const juce::ScopedLock sl (textLock);
    return currentFile;
}

DspNetwork::FaustManager::Status DspNetwork::FaustManager::sendCompileMessage (const juce::String& file, bool notify)
{
    {
        const juce::ScopedLock sl (textLock);
        currentFile = file;
    }

    juce::WeakReference<FaustManager> weakThis (this);

    // A network without a module (a tool's or a test's) runs it at once.
    if (! hasProcessor)
        return runCompileRequest (weakThis, notify);

    const vantor::SafeFunctionCall call (processor.get(), [weakThis, notify] (vantor::Processor*)
                                         { return runCompileRequest (weakThis, notify); });
    return call.call();
}

DspNetwork::FaustManager::Status DspNetwork::FaustManager::runCompileRequest (juce::WeakReference<FaustManager> manager,
                                                                               bool notify)
{
    auto* m = manager.get();

    if (m == nullptr)
        return Status::Aborted;

    const auto file = m->getCurrentFile();

    if (auto* mc = m->mainController)
        mc->getSampleManager().setStatusText ("Compile Faust file " + getFileNameWithoutFolder (file));

    juce::Array<juce::WeakReference<FaustListener>> current;

    {
        const vantor::SpinReadWriteLock::ScopedRead sl (m->listenerLock);
        // Works on a copy, so a listener may add or remove listeners from its callback without
        // waiting on a read lock held here. Entries whose listener has died read as null and are
        // skipped.
        current = m->listeners;
    }

    for (const auto& l : current)
    {
        if (auto* listener = l.get())
        {
            const auto result = listener->compileFaustCode (file);

            if (result.isNotEmpty())
            {
                const juce::ScopedLock sl (m->textLock);
                m->lastMessage = result;
                break;
            }
        }
    }

    if (notify)
    {
        juce::MessageManager::callAsync ([manager]
        {
            auto* mm = manager.get();

            if (mm == nullptr)
                return;

            juce::Array<juce::WeakReference<FaustListener>> targets;

            {
                const vantor::SpinReadWriteLock::ScopedRead sl (mm->listenerLock);
                targets = mm->listeners;
            }

            const auto compiledFile = mm->getCurrentFile();
            const auto message = mm->getLastMessage();

            for (const auto& l : targets)
                if (auto* listener = l.get())
                    listener->faustCodeCompiled (compiledFile, message);
        });
    }

    // Done says that the sequence ran, not that anything compiled: it is also returned with no
    // listeners, after an error text, and before the posted notification arrives.
    return Status::Done;
}

} // namespace nodalis
