// Real-time case: the interface of tools/data/test-interface-broadcaster.json
// (the test interface with a broadcaster watching "Knob"'s value) with the
// broadcaster's debug display open in this process. The host automates the
// knob on its audio thread and renders: no heap call and no blocking lock
// there, and the display's next tick shows the new value in its field.

#include "scripting/objects/broadcasters/ScriptBroadcasterDisplay.h"
#include "tests/frontend/processor/ScriptedParameterSupport.h"
#include "tests/support/counting/RealTimeCases.h"

namespace vantor
{
namespace
{

juce::String interfaceScriptOf (const char* presetName)
{
    juce::var preset;
    const auto text = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data").getChildFile (presetName).loadFileAsString();

    if (juce::JSON::parse (text, preset).failed())
        return {};

    std::function<juce::String (const juce::var&)> find = [&] (const juce::var& node) -> juce::String
    {
        if (node["properties"]["ID"] == juce::var ("Interface") && node["properties"]["Script"].isString())
            return node["properties"]["Script"].toString();

        if (auto* children = node["children"].getArray())
            for (const auto& c : *children)
                if (auto s = find (c); s.isNotEmpty())
                    return s;

        return {};
    };

    return find (preset);
}

TEST (RealTimeSafetyThreads, AutomatingAWatchedKnobWithTheBroadcasterDisplayOpenNeitherAllocatesNorLocks)
{
    const auto script = interfaceScriptOf ("test-interface-broadcaster.json");
    ASSERT_TRUE (script.contains ("knobWatcher.attachToComponentValue(\"Knob\""));

    auto processor = test::createScriptedParameterProcessor (script);
    processor->prepareToPlay (44100.0, 512);
    auto* front = processor->findInterfaceScriptProcessor();
    ASSERT_NE (front, nullptr);

    juce::AudioProcessorParameter* knob = nullptr;

    for (auto* p : processor->getParameters())
        if (p->getName (64) == "Knob")
            knob = p;

    ASSERT_NE (knob, nullptr);

    // The display, as the debugger's popup makes it, on the message thread.
    std::unique_ptr<juce::Component> display;

    {
        const LockHelpers::ScopedCheckedLock sl (processor.get(), LockHelpers::Type::ScriptLock);
        juce::var watcher;

        try
        {
            watcher = front->getEngine()->evaluate ("knobWatcher");
        }
        catch (...)
        {
        }

        auto* b = dynamic_cast<ScriptingObjects::ScriptBroadcaster*> (watcher.getObject());
        ASSERT_NE (b, nullptr);
        b->name = "knobWatcher";
        display = b->createPopupComponent (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f,
                                                             0.0f, 0.0f, nullptr, nullptr, juce::Time(), {}, juce::Time(), 1, false),
                                           nullptr);
    }

    auto* d = dynamic_cast<ScriptingObjects::ScriptBroadcaster::Display*> (display.get());
    ASSERT_NE (d, nullptr);
    d->timerCallback();
    ASSERT_EQ (d->getNumRows(), 1);

    HostBlock block (512, 0.0f);
    std::atomic<int> heap { 0 }, locks { 0 };

    std::thread host ([&]
    {
        // First uses of the thread outside the counting.
        processor->processBlock (block.audio, block.midi);

        const auto heapBefore = test::getHeapOperationCount();
        const auto locksBefore = blockingLockCalls.load();

        {
            ScopedCounting counting;
            knob->setValue (0.5f);

            for (int i = 0; i < 8; ++i)
                processor->processBlock (block.audio, block.midi);
        }

        heap = (int) (test::getHeapOperationCount() - heapBefore);
        locks = blockingLockCalls.load() - locksBefore;
    });

    host.join();

    // The knob's change reaches the broadcaster from the script thread; the
    // display's next tick shows it.
    EXPECT_TRUE (test::pumpUntil ([&]
    {
        d->timerCallback();
        return d->getValueField().getText().endsWith (", 0.5");
    }, 20000)) << "the field shows " << d->getValueField().getText();

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (heap.load(), 0) << "heap operations on the audio thread";
    EXPECT_EQ (locks.load(), 0) << "blocking lock calls on the audio thread";
}

} // namespace
} // namespace vantor
