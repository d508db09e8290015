#pragma once

// MainController::CodeHandler, the console: texts that the engine and the
// scripts write for the developer (changes of sample rate and block size, errors of
// script jobs and deferred changes, refused lock requests, script output).
//
// Writers call writeToConsole from any thread but the audio thread (every
// message is allocated; the controller drops writes from the audio thread):
// a message is pushed into a lock-free queue and an update is flagged; a
// 30 ms timer on the message thread moves the queued messages, in the order
// each thread wrote them, into the console document and hands each line to
// the controller's debug log (which keeps a bounded number of texts while
// no logging run is active). Both are bounded: the queue
// keeps at most maxQueuedMessages (a writer that finds it full drops the
// oldest message of one of the writing threads), the document the last
// maxDocumentLines lines. Nothing
// waits and memory does not grow without bound, also while nobody looks.
// When StandardErrorEcho is requested, the update also writes every error
// line to standard error as it moves it.
//
// A script's request to clear the console (Console.clear) only raises a
// flag: requestClear sets it, takeClearRequest answers and lowers it.
// Nothing in the product answers it yet.
//
// Threads: writeToConsole from any thread except the audio thread (it never
// blocks; it allocates the message). The document, clearConsole and the
// update on the message thread. requestClear and takeClearRequest from any
// thread (one atomic flag: no lock, no heap call).

#include "frontend/threads/Dispatchable.h"
#include "frontend/controller/MainController.h"
#include "scripting/MultithreadedLockfreeQueue.h"
#include "ui/infrastructure/lockfree/LockfreeAsyncUpdater.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace vantor
{

class MainController::CodeHandler : public Dispatchable,
                                    public LockfreeAsyncUpdater
{
public:
    enum WarningLevel
    {
        Message = 0,
        Error = 1
    };

    struct ConsoleMessage
    {
        int level = Message;
        juce::WeakReference<Processor> source;
        juce::String text;
    };

    static constexpr int maxQueuedMessages = 8192;
    static constexpr int maxDocumentLines = 8192;

    explicit CodeHandler (MainController* mc);
    ~CodeHandler() override;

    // Any thread except the audio thread; never blocks. source may be null.
    void writeToConsole (const juce::String& text, int level = Message, const Processor* source = nullptr);

    // Message thread: the console's text (one line per message).
    juce::CodeDocument& getConsoleData() noexcept { return consoleData; }

    // Message thread: empties the document.
    void clearConsole();

    // Raises the clear request; any thread.
    void requestClear() noexcept { clearRequested.store (true); }

    // Whether a clear was requested since the last call; lowers the flag.
    bool takeClearRequest() noexcept { return clearRequested.exchange (false); }

    // Messages waiting for the next update.
    int getNumQueuedMessages() const noexcept { return numQueued.load(); }

    // Message thread: moves the queued messages into the document.
    void handleAsyncUpdate() override;

private:
    void trimDocument();

    MainController* const controller;
    const bool echoToStandardError;
    MultithreadedLockfreeQueue<ConsoleMessage> pendingMessages { maxQueuedMessages };
    std::atomic<int> numQueued { 0 };
    std::atomic<bool> clearRequested { false };
    juce::CodeDocument consoleData;

    JUCE_DECLARE_NON_COPYABLE (CodeHandler)
};

} // namespace vantor
