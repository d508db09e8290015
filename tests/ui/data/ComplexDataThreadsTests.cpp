#include "ui/data/SliderPackData.h"
#include "ui/data/Table.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace vantor
{
namespace
{

struct CountingListener : public ComplexDataUIUpdaterBase::EventListener
{
    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var value) override
    {
        ++calls;

        if (type == ComplexDataUIUpdaterBase::EventType::ContentChange)
            lastContent = (int) value;
    }

    int calls = 0;
    int lastContent = -1;
};

juce::String tableText (float y)
{
    SampleLookupTable t;
    juce::Array<Table::CurvePoint> points;
    points.add ({ 0.0f, y, 0.5f });
    points.add ({ 0.5f, 1.0f - y, 0.2f });
    points.add ({ 1.0f, y, 0.9f });
    t.setPoints (points, -1, false);
    return t.exportPointData();
}

juce::String packText (int numSliders, float value)
{
    SliderPackData p;
    p.setNumSliders (numSliders);
    p.setFromFloatArray (juce::Array<float> (std::vector<float> ((size_t) numSliders, value).data(), numSliders),
                         juce::dontSendNotification);
    return p.toBase64String();
}

// An audio-rate reader of lookup and slider values while another thread
// edits points, resizes packs and restores texts, and the message thread
// delivers the events: every value read lies within what was written, and
// nothing reads outside its storage (the sanitizer builds check the latter).
TEST (ComplexDataThreads, ReadersSeeOnlyWrittenValuesWhileEditorsChangeTheData)
{
    PooledUIUpdater pooled;
    SampleLookupTable::Ptr table = new SampleLookupTable();
    SliderPackData::Ptr pack = new SliderPackData();
    CountingListener tableListener, packListener;

    table->setGlobalUIUpdater (&pooled);
    pack->setGlobalUIUpdater (&pooled);
    table->addTableListener (&tableListener);
    pack->getUpdater().addEventListener (&packListener);

    const juce::String tableTexts[] = { tableText (0.0f), tableText (0.7f), "", "0." };
    const juce::String packTexts[] = { packText (4, 0.25f), packText (40, 0.5f), "" };

    std::atomic<bool> editingDone { false };
    std::atomic<int> readerRounds { 0 };
    std::atomic<int> outOfRange { 0 };
    test::StartGate gate;

    std::thread reader ([&]
    {
        gate.arriveAndWait();

        while (! editingDone.load())
        {
            for (int i = 0; i <= 64; ++i)
            {
                const double position = i / 64.0;
                const float v = table->getValueAt (position, i % 16 == 0 ? juce::sendNotificationAsync : juce::dontSendNotification);

                if (! (v >= -1e-4f && v <= 1.0f + 1e-4f))
                    ++outOfRange;
            }

            for (int i = -1; i < 48; ++i)
            {
                const float v = pack->getValue (i);

                if (! (v >= 0.0f && v <= 1.0f))
                    ++outOfRange;
            }

            pack->setDisplayedIndex (readerRounds.load() % 16);
            ++readerRounds;
        }
    });

    std::thread editor ([&]
    {
        gate.arriveAndWait();
        juce::Random r (42);

        for (int round = 0; round < 400 || readerRounds.load() < 200; ++round)
        {
            switch (round % 8)
            {
                case 0: table->setTablePoint (1, r.nextFloat(), r.nextFloat(), r.nextFloat()); break;
                case 1: table->addTablePoint (r.nextFloat(), r.nextFloat(), r.nextFloat()); break;
                case 2: table->restorePointData (tableTexts[r.nextInt (4)]); break;
                case 3: pack->setNumSliders (1 + r.nextInt (40)); break;
                case 4: pack->fromBase64String (packTexts[r.nextInt (3)]); break;
                case 5: pack->setUsePreallocatedLength (round % 16 == 5 ? 32 : 0); break;
                case 6: pack->setValue (r.nextInt (48), r.nextFloat(), juce::sendNotificationAsync); break;
                default:
                {
                    Table::ScopedRefreshDelay delay (*table);
                    table->reset();
                    table->addTablePoint (0.5f, r.nextFloat());
                    pack->setFromFloatArray ({ r.nextFloat(), r.nextFloat() }, juce::sendNotificationSync);
                    break;
                }
            }

            if (round > 100000)
                break; // the reader never got going; reported below
        }

        editingDone = true;
    });

    ASSERT_TRUE (gate.openWhenArrived (2));

    // The message thread delivers pending events while the others run.
    while (! editingDone.load())
    {
        pooled.timerCallback();
        std::this_thread::yield();
    }

    editor.join();
    reader.join();
    pooled.timerCallback();

    EXPECT_EQ (outOfRange.load(), 0);
    EXPECT_GE (readerRounds.load(), 200);
    EXPECT_GT (tableListener.calls, 0);
    EXPECT_GT (packListener.calls, 0);
}

// The audio thread posts positions and content changes without locks while
// the message thread flushes them: the last content change is never lost.
TEST (ComplexDataThreads, LastContentChangeArrivesDespiteConcurrentFlushes)
{
    PooledUIUpdater pooled;
    ComplexDataUIUpdaterBase updater;
    CountingListener listener;

    updater.setGlobalUIUpdater (&pooled);
    updater.addEventListener (&listener);

    constexpr int numChanges = 20000;
    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        for (int i = 0; i < numChanges; ++i)
        {
            updater.sendDisplayIndexMessage ((float) i);
            updater.sendMessage (ComplexDataUIUpdaterBase::EventType::ContentChange, i, juce::sendNotificationAsync);
        }

        done = true;
    });

    int flushes = 0;

    while (! done.load())
    {
        pooled.timerCallback();
        ++flushes;
    }

    audio.join();
    pooled.timerCallback();

    EXPECT_EQ (listener.lastContent, numChanges - 1);
    EXPECT_EQ (updater.getPendingEventType(), ComplexDataUIUpdaterBase::EventType::Idle);
    EXPECT_GT (flushes, 0);
}

} // namespace
} // namespace vantor
