#include "scripting/processors/ScriptErrorReporter.h"

#include "core/tree/Processor.h"
#include "frontend/controller/CodeHandler.h"
#include "frontend/controller/MainController.h"

namespace vantor
{

ScriptErrorReporter::ScriptErrorReporter (Processor& p) : source (p) {}

ScriptErrorReporter::~ScriptErrorReporter()
{
    cancelPendingUpdate();
}

void ScriptErrorReporter::report (const juce::String& locatedText) noexcept
{
    const auto hash = locatedText.hashCode64();

    if (wasHandedOver (hash) || slotFull.load (std::memory_order_acquire))
    {
        notShown.fetch_add (1, std::memory_order_relaxed);
        triggerAsyncUpdate();
        return;
    }

    // The slot is empty (the message thread moved its text out): the copy
    // shares the text and frees nothing.
    slot = locatedText;
    recentHashes[nextRecent] = hash;
    nextRecent = (nextRecent + 1) % numRecent;
    numRecentUsed = juce::jmin (numRecentUsed + 1, numRecent);
    slotFull.store (true, std::memory_order_release);
    triggerAsyncUpdate();
}

bool ScriptErrorReporter::wasHandedOver (juce::int64 hash) const noexcept
{
    for (int i = 0; i < numRecentUsed; ++i)
        if (recentHashes[i] == hash)
            return true;

    return false;
}

void ScriptErrorReporter::restart() noexcept
{
    numRecentUsed = 0;
    nextRecent = 0;
}

juce::String ScriptErrorReporter::describeNotShown (juce::uint32 count)
{
    return juce::String (count) + (count == 1 ? " more error" : " more errors") + " of the script's callbacks (not shown)";
}

void ScriptErrorReporter::handleAsyncUpdate()
{
    const auto counted = notShown.exchange (0, std::memory_order_relaxed);
    const auto now = juce::Time::getMillisecondCounter();

    if (slotFull.load (std::memory_order_acquire))
    {
        auto text = std::move (slot);
        slot = {};
        slotFull.store (false, std::memory_order_release);

        // What was counted before belongs to the errors before this one.
        writeNotShown();
        write (text);
        lastLineTime = now;
    }

    pendingNotShown += counted;

    if (pendingNotShown > 0 && now - lastLineTime >= 1000)
    {
        writeNotShown();
        lastLineTime = now;
    }

    // Back at a later tick until the count is written.
    if (pendingNotShown > 0)
        triggerAsyncUpdate();
}

void ScriptErrorReporter::writeNotShown()
{
    if (pendingNotShown > 0)
        write (describeNotShown (pendingNotShown));

    pendingNotShown = 0;
}

void ScriptErrorReporter::write (const juce::String& line)
{
    if (auto* mc = source.getMainController())
        mc->writeToConsole (line, MainController::CodeHandler::Error, &source);
}

} // namespace vantor
