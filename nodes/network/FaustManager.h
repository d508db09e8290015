#pragma once

// DspNetwork::FaustManager: where a network collects requests to compile
// the DSP source files of its nodes and hands the results to its listeners.
// This system has no such compiler (nodes that need one report error 19),
// so no compiling listener registers in the product; the manager still runs
// the request sequence when asked.
//
// A compile request (sendCompileMessage, run as a safe call of the owning
// module: nothing once that is gone; at once for a network without one): the file name without folder (the
// text after the last "\" or "/") and without extension (the text before
// the last ".") becomes the background-task message "Compile Faust file
// <name>" (the sample manager's status text); each live listener in order
// is asked to compile the file and the first non-empty answer becomes the
// last message (later listeners are not asked); with notification, every
// live listener then gets (file, last message) on the message thread. A
// request made for a manager that is gone reports Aborted (the vanished
// target's status).
//
// Threads: listeners are added and removed on the message thread; requests
// run on the thread that makes them (message or a background thread) and
// read the listener list under its read lock; notifications arrive on the
// message thread.

#include "nodes/network/DspNetwork.h"
#include "frontend/threads/Dispatchable.h"

#include <juce_events/juce_events.h>

namespace vantor
{
class MainController;
class Processor;
}

namespace nodalis
{

class DspNetwork::FaustManager
{
public:
    using Status = vantor::SafeFunctionCall::Status;

    class FaustListener
    {
    public:
        virtual ~FaustListener() = default;

        // The error text of compiling the file (empty on success).
        virtual juce::String compileFaustCode (const juce::String& file) = 0;

        // The result of a request (message thread).
        virtual void faustCodeCompiled (const juce::String& file, const juce::String& result) = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (FaustListener)
    };

    explicit FaustManager (vantor::ProcessorWithScriptingContent* owner);
    virtual ~FaustManager();

    void addFaustListener (FaustListener* l);
    void removeFaustListener (FaustListener* l);

    // Sets the current file and runs the request for the owning module.
    Status sendCompileMessage (const juce::String& file, bool notify);

    // The request itself, for a manager that may be gone when it runs.
    static Status runCompileRequest (juce::WeakReference<FaustManager> manager, bool notify);

    // "C:\dsp\osc.dsp" and "/dsp/osc.dsp" give "osc".
    static juce::String getFileNameWithoutFolder (const juce::String& path);

    juce::String getLastMessage() const;
    juce::String getCurrentFile() const;

private:
    int numCompiled = 0, numFailed = 0;
    bool compileEnabled = true;
    juce::String lastMessage;
    juce::String lastCompiledFile;
    juce::String currentFile;
    juce::WeakReference<vantor::Processor> processor;
    const bool hasProcessor;
    vantor::MainController* const mainController;
    vantor::SpinReadWriteLock listenerLock;
    juce::Array<juce::WeakReference<FaustListener>> listeners;
    // The texts change on the requesting thread and are read on others.
    juce::CriticalSection textLock;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FaustManager)
    JUCE_DECLARE_NON_COPYABLE (FaustManager)
};

} // namespace nodalis
