#pragma once

// The event log of a dialog state: the messages that every part of a dialog
// writes (navigation, actions, tasks, scripts, files) and that the event
// console and the file logger show.
//
// MessageType: the kind of a message. The values are bits, except the clear
// command (0) and the archive extractor's reports (15).
//
// EventLog: any thread logs; the listeners are called only on the message
// thread, with every message in the order it was logged. A message logged on
// the message thread is delivered before log returns (after the messages
// that other threads logged before it); one logged elsewhere goes into a
// bounded queue that many threads push into at once and is delivered by the
// next message-loop pass. A message of another thread that finds the queue
// full is dropped; it still becomes the last message, which a new listener
// receives at once. On the message thread a full queue is delivered first
// (except from inside a delivery, where the message is dropped too).
//
// Threads: log from any thread but the audio thread (a push never waits,
// the wake-up of the message thread may allocate); addListener,
// removeListener and the delivery on the message thread only (a listener
// may log, add or remove listeners from its callback: a message it logs is
// delivered after the current one has reached every listener); getLast from
// any thread. Construction and destruction on the message thread.

#include "ui/infrastructure/lockfree/FixedMultiProducerQueue.h"
#include "ui/infrastructure/messaging/LambdaBroadcaster.h"

#include <juce_events/juce_events.h>

namespace vantor::multipage
{

enum class MessageType : int
{
    ClearConsole = 0,
    StateChange = 1,
    PageNavigation = 2,
    ActionLog = 4,
    WebRequest = 8,
    ArchiveLog = 15,
    ErrorAndProgress = 16,
    FileLog = 32,
    ScriptLog = 64
};

class EventLog : private juce::AsyncUpdater
{
public:
    using Broadcaster = LambdaBroadcaster<MessageType, juce::String>;

    struct Message
    {
        MessageType type = MessageType::ClearConsole;
        juce::String text;
    };

    static constexpr size_t defaultCapacity = 1024;

    explicit EventLog (size_t capacity = defaultCapacity);
    ~EventLog() override;

    // Any thread: see the class comment.
    void log (MessageType type, const juce::String& text);

    // Message thread: a listener bound to target, called at once with the
    // last message when sendLast is set.
    template <typename T>
    void addListener (T& target, const typename SafeLambda<T, void, MessageType, juce::String>::Function& f, bool sendLast = true)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        broadcaster.addListener (target, f, false);

        if (sendLast)
        {
            const auto m = getLast();
            f (target, m.type, m.text);
        }
    }

    template <typename T>
    bool removeListener (T& target)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        return broadcaster.removeListener (target);
    }

    int getNumListeners() const noexcept { return broadcaster.getNumListeners(); }

    // The last message logged (delivered or dropped).
    Message getLast() const;

    // Message thread: delivers what the queue holds now (the message loop
    // does so by itself).
    void deliverPending();

    size_t getCapacity() const noexcept { return queue.getCapacity(); }

private:
    void handleAsyncUpdate() override { deliverPending(); }

    FixedMultiProducerQueue<Message> queue;
    Broadcaster broadcaster;
    mutable juce::SpinLock lastLock;
    Message last;
    bool delivering = false;

    JUCE_DECLARE_NON_COPYABLE (EventLog)
};

} // namespace vantor::multipage
