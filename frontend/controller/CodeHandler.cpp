#if defined(__SANITIZE_THREAD__) && defined(__GNUC__) && ! defined(__clang__)
 // The lock-free queues order their slots with standalone fences, which the
 // thread sanitizer build warns about; the queues' atomics keep the order.
 #pragma GCC diagnostic ignored "-Wtsan"
#endif

#include "frontend/controller/CodeHandler.h"

#include "core/tree/Processor.h"
#include "frontend/controller/StandardErrorEcho.h"

namespace vantor
{

using CH = MainController::CodeHandler;

CH::CodeHandler (MainController* mc)
    : controller (mc),
      echoToStandardError (StandardErrorEcho::isRequested())
{
}

CH::~CodeHandler()
{
    cancelPendingUpdate();
}

void CH::writeToConsole (const juce::String& text, int level, const Processor* source)
{
    ConsoleMessage m;
    m.level = level;
    m.source = const_cast<Processor*> (source);
    m.text = text;

    // Bounded: past the limit a waiting message gives way (the oldest one of
    // some writing thread). Several writers may do this at the same moment;
    // the queue then holds at most one extra message per writer.
    if (numQueued.load() >= maxQueuedMessages)
    {
        ConsoleMessage dropped;

        if (pendingMessages.pop (dropped))
            numQueued.fetch_sub (1);
    }

    pendingMessages.push (std::move (m));
    numQueued.fetch_add (1);
    triggerAsyncUpdate();
}

void CH::handleAsyncUpdate()
{
    juce::String block;

    pendingMessages.callForEveryElementInQueue ([this, &block] (ConsoleMessage& m)
    {
        numQueued.fetch_sub (1);

        juce::String line;

        if (auto* p = m.source.get())
            line << p->getId() << ": ";

        line << m.text;

        // The debug log keeps what the console showed.
        if (controller != nullptr)
            controller->logMessage (line);

        if (echoToStandardError && m.level >= Error)
            StandardErrorEcho::write ("console error", line);

        block << line << "\n";
        return QueueStatus::Continue;
    });

    if (block.isEmpty())
        return;

    consoleData.insertText (consoleData.getNumCharacters(), block);
    trimDocument();

    // The document's own undo history would keep every message.
    consoleData.clearUndoHistory();
}

void CH::trimDocument()
{
    // The last line of a document that ends with a line break is empty.
    const auto numTextLines = consoleData.getNumLines() - 1;
    const auto excess = numTextLines - maxDocumentLines;

    if (excess > 0)
        consoleData.deleteSection (0, juce::CodeDocument::Position (consoleData, excess, 0).getPosition());
}

void CH::clearConsole()
{
    consoleData.replaceAllContent ({});
    consoleData.clearUndoHistory();
}

} // namespace vantor
