/*
 * Checks a slider pack from the outside: each test builds its own pack, changes it through its
 * public calls and reads it back as values, as text or through what a listener heard. Synchronous
 * notifications are checked straight after the call. Displayed positions and asynchronous changes
 * wait in the pack's updater until pooled.timerCallback() is called by hand, so no message loop
 * has to run. For that the pack must first be joined to the PooledUIUpdater with
 * setGlobalUIUpdater.
 */
#include "ui/data/SliderPackData.h"
#include "ui/data/VariantBuffer.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace vantor
{
namespace
{

// Goes through writeToFloatArray, so comparing the result checks the slider count and the values
// in one step.
std::vector<float> valuesOf (const SliderPackData& p)
{
    juce::Array<float> a;
    p.writeToFloatArray (a);
    return { a.begin(), a.end() };
}

// Logs the callbacks in order. The amount is read from the pack inside the callback, so a pack
// that told its listeners before updating its count would log the old number.
struct PackRecorder : public SliderPackData::Listener
{
    void sliderPackChanged (SliderPackData*, int index) override { changed.push_back (index); }
    void sliderAmountChanged (SliderPackData* d) override { amounts.push_back (d->getNumSliders()); }
    void displayedIndexChanged (SliderPackData*, int index) override { displayed.push_back (index); }

    std::vector<int> changed, amounts, displayed;
};

// A new preallocated storage: the old one still stands while the
// redirection reaches the listeners (the nodes whose views point into it
// move on only then).
TEST (SliderPackData, TheOldPreallocatedStorageOutlivesTheRedirectToANewOne)
{
    SliderPackData p;
    p.setUsePreallocatedLength (32);

    auto* current = VariantBuffer::getBuffer (p.getDataArray());
    ASSERT_NE (current, nullptr);
    // This pointer owns one reference itself. A count above 1 during the callback therefore means
    // that someone besides the test still holds the storage.
    VariantBuffer::Ptr old (current->getReferencedBuffer());
    ASSERT_NE (old, nullptr);

    struct Check : public SliderPackData::Listener
    {
        void sliderPackChanged (SliderPackData*, int) override {}
        void sliderAmountChanged (SliderPackData*) override { references = old->getReferenceCount(); }

        // A raw pointer on purpose: a counted one would add a reference and let the check pass by
        // itself.
        VariantBuffer* old = nullptr;
        // Stays at -1 if the callback never comes, so the final expectation fails in that case
        // too.
        int references = -1;
    } check;

    check.old = old.get();
    // Added after the first preallocation, so only the change from 32 to 48 is recorded.
    p.addListener (&check);
    p.setUsePreallocatedLength (48);
    p.removeListener (&check);

    EXPECT_GT (check.references, 1) << "the pack let the old storage go before its views were told";
}

TEST (SliderPackData, NewPackAndItsSettings)
{
    SliderPackData p;

    EXPECT_EQ (p.getNumSliders(), 16);
    EXPECT_EQ (valuesOf (p), std::vector<float> (16, 1.0f));
    EXPECT_EQ (p.getRange(), juce::Range<double> (0.0, 1.0));
    EXPECT_EQ (p.getStepSize(), 0.01);
    EXPECT_TRUE (p.isFlashActive());
    EXPECT_TRUE (p.isValueOverlayShown());
    EXPECT_EQ (p.getNextIndexToDisplay(), -1);

    // juce::Range lifts an end below its start up to the start, so 1 to 0 becomes the empty range
    // at 1. The step size is still taken over.
    p.setRange (1.0, 0.0, 0.1);
    EXPECT_EQ (p.getRange(), juce::Range<double> (1.0, 1.0));
    EXPECT_EQ (p.getStepSize(), 0.1);
}

TEST (SliderPackData, ValuesOutsideTheSlidersAndInvalidNumbers)
{
    SliderPackData p;
    // The default answers reads outside the sliders but leaves existing ones alone: slider 15
    // still reads 1 at the end of this test.
    p.setDefaultValue (0.25);

    EXPECT_EQ (p.getValue (16), 0.25f); // index == count
    EXPECT_EQ (p.getValue (-1), 0.25f);

    // An invalid number is stored as 0, not as the default of 0.25. The infinity in the array
    // below ends the same way.
    p.setValue (3, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (p.getValue (3), 0.0f);

    p.setValue (3, 0.75f);
    p.setValue (16, 0.5f); // outside: nothing stored
    EXPECT_EQ (p.getValue (3), 0.75f);
    EXPECT_EQ (p.getNumSliders(), 16);

    // A shorter array changes only the first sliders.
    p.setFromFloatArray ({ 0.1f, 0.2f, std::numeric_limits<float>::infinity() });
    const auto v = valuesOf (p);
    EXPECT_EQ (v[0], 0.1f);
    EXPECT_EQ (v[2], 0.0f);
    EXPECT_EQ (v[3], 0.75f);
    EXPECT_EQ (v[15], 1.0f);
}

TEST (SliderPackData, ResizingWithAndWithoutPreallocation)
{
    struct Case
    {
        const char* name;
        int preallocated;
        int newCount;
        int expectedCount;
        // Index 18 lies inside a pack of 20 but outside one of 16 or 8. There 0.5 is the default
        // for a missing slider, while inside the pack it is the value a new slider was filled
        // with.
        float expectedAt18;
    };

    const std::vector<Case> cases {
        { "grow: old values kept, new ones default", 0, 20, 20, 0.5f },
        { "preallocated 32: the storage shows through (zero)", 32, 20, 20, 0.0f },
        { "preallocated 8 caps the count", 8, 20, 8, 0.5f },
        { "zero is ignored", 0, 0, 16, 0.5f },
        { "negative is ignored", 0, -3, 16, 0.5f },
        { "beyond what the text form stores: capped", 0, 100000, SliderPackData::MaxNumSliders, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SliderPackData p;
        p.setValue (2, 0.3f);
        p.setDefaultValue (0.5);

        // Preallocated after the value was set, so slider 2 also shows that the values move into
        // the new storage.
        if (c.preallocated > 0)
            p.setUsePreallocatedLength (c.preallocated);

        p.setNumSliders (c.newCount);

        EXPECT_EQ (p.getNumSliders(), c.expectedCount);
        EXPECT_EQ (p.getValue (2), 0.3f);
        EXPECT_EQ (p.getValue (18), c.expectedAt18);
    }
}

TEST (SliderPackData, PreallocatedLengthThereAndBackKeepsValues)
{
    SliderPackData p;
    p.setValue (15, 0.25f);

    p.setUsePreallocatedLength (32);
    EXPECT_EQ (p.getNumSliders(), 16);
    EXPECT_EQ (p.getValue (15), 0.25f);

    // Redirecting within the storage allocates no new buffer.
    const float* storage = p.getCachedData();
    // Shrinking to 4 only narrows the view of the storage. Slider 15 keeps its 0.25 behind the end
    // and shows it again once the count is back at 16.
    p.setNumSliders (4);
    p.setNumSliders (16);
    EXPECT_EQ (p.getCachedData(), storage);
    EXPECT_EQ (p.getValue (15), 0.25f);

    p.setUsePreallocatedLength (0);
    EXPECT_EQ (p.getPreallocatedLength(), 0);
    EXPECT_EQ (p.getNumSliders(), 16);
    EXPECT_EQ (p.getValue (15), 0.25f);
    EXPECT_NE (p.getCachedData(), storage);
}

TEST (SliderPackData, TextRoundTrip)
{
    SliderPackData p;

    // Sixteenths are exact in binary, so the values can be compared without a tolerance.
    for (int i = 0; i < 16; ++i)
        p.setValue (i, (float) i / 16.0f);

    const auto text = p.toBase64String();
    juce::MemoryBlock mb;
    ASSERT_TRUE (mb.fromBase64Encoding (text));
    // 16 floats of 4 bytes each.
    EXPECT_EQ (mb.getSize(), 64u);

    SliderPackData restored;
    // Starts from another count, so the text has to bring back the 16 sliders as well as their
    // values.
    restored.setNumSliders (3);
    EXPECT_TRUE (restored.fromBase64String (text));
    EXPECT_EQ (valuesOf (restored), valuesOf (p));

    // Empty, too short or damaged texts change nothing.
    for (auto bad : { "", "3.AAAA", "-4.AAAAAAAA", "4000000000.AAAAAAAA" })
    {
        // The result is no sign of success: it is true for a rejected text as well, as long as the
        // pack holds sliders.
        EXPECT_TRUE (restored.fromBase64String (bad)) << bad; // it still has sliders
        EXPECT_EQ (restored.getNumSliders(), 16) << bad;
    }

    // The array helpers use the same form.
    const auto array = SliderPackData::base64ToArray (text);
    ASSERT_EQ (array.size(), 16);
    EXPECT_EQ ((float) array[4], 0.25f);
    EXPECT_EQ (SliderPackData::arrayToBase64 (array), text);
}

TEST (SliderPackData, UndoOfSingleAndWholeArrayEdits)
{
    SliderPackData p;
    juce::UndoManager um;
    p.setUndoManager (&um);

    // Each edit gets its own transaction. In a shared one the first undo would take back both, and
    // slider 1 would read 1 instead of 0.5.
    um.beginNewTransaction();
    p.setFromFloatArray ({ 0.5f, 0.5f, 0.5f }, juce::sendNotificationSync, true);
    um.beginNewTransaction();
    p.setValue (1, 0.25f, juce::sendNotificationSync, true);

    EXPECT_EQ (p.getValue (1), 0.25f);
    ASSERT_TRUE (um.undo());
    EXPECT_EQ (p.getValue (1), 0.5f);
    ASSERT_TRUE (um.undo());
    EXPECT_EQ (valuesOf (p), std::vector<float> (16, 1.0f));
    // Redo brings back the first transaction only, in which slider 2 went from 1 to 0.5.
    ASSERT_TRUE (um.redo());
    EXPECT_EQ (p.getValue (2), 0.5f);
}

TEST (SliderPackData, ActionsOfADeletedPackDoNothing)
{
    SliderPackData::Ptr p = new SliderPackData();
    SliderPackData::SliderPackAction action (p.get(), 0, 1.0f, 0.5f, juce::sendNotificationSync);
    // Drops the last reference while the action still stands, so the action must notice that its
    // pack is gone rather than use the pointer it was given.
    p = nullptr;

    EXPECT_FALSE (action.perform());
    EXPECT_FALSE (action.undo());
}

TEST (SliderPackData, ListenersHearValuesCountsAndTheDisplayedIndex)
{
    // Declared before the pack, so it is destroyed after it.
    PooledUIUpdater pooled;
    SliderPackData::Ptr p = new SliderPackData();
    p->setGlobalUIUpdater (&pooled);

    PackRecorder r;
    p->addListener (&r);

    p->setValue (4, 0.5f, juce::sendNotificationSync);
    EXPECT_EQ (r.changed, std::vector<int> { 4 });

    p->setNumSliders (20);
    EXPECT_EQ (r.amounts, std::vector<int> { 20 });

    // Counted from here, as the calls above may already have reported an index.
    const auto numDisplayed = r.displayed.size();
    p->setDisplayedIndex (7);
    EXPECT_EQ (p->getNextIndexToDisplay(), 7);
    EXPECT_EQ (r.displayed.size(), numDisplayed); // only at the next tick
    pooled.timerCallback();
    ASSERT_EQ (r.displayed.size(), numDisplayed + 1);
    EXPECT_EQ (r.displayed.back(), 7);

    p->setValue (5, 0.5f, juce::sendNotificationAsync);
    // Still the one entry from slider 4; slider 5 arrives with the tick.
    EXPECT_EQ (r.changed.size(), 1u);
    pooled.timerCallback();
    EXPECT_EQ (r.changed.back(), 5);

    // A listener that dies first unregisters itself; a pack that dies first
    // leaves the listener harmless.
    {
        PackRecorder shortLived;
        p->addListener (&shortLived);
        EXPECT_EQ (p->getUpdater().getNumEventListeners(), 2);
    }

    EXPECT_EQ (p->getUpdater().getNumEventListeners(), 1);
    // Releases the pack while r is still registered and alive, which is the second case described
    // above.
    p = nullptr;
}

TEST (SliderPackData, SwapDataTakesArraysAndBuffers)
{
    SliderPackData p;

    // Unlike setFromFloatArray, this replaces the whole content: 16 sliders become 3, and an entry
    // that is no number reads as 0.
    p.swapData (juce::Array<juce::var> { 0.5, "text", 2 });
    EXPECT_EQ (valuesOf (p), (std::vector<float> { 0.5f, 0.0f, 2.0f }));

    VariantBuffer::Ptr b = new VariantBuffer (5);
    p.swapData (juce::var (b.get()));
    EXPECT_EQ (p.getNumSliders(), 5);

    // Without a preallocated length the pack shares the buffer.
    p.setValue (1, 0.75f);
    EXPECT_EQ ((*b)[1], 0.75f);
    EXPECT_EQ (VariantBuffer::getBuffer (p.getDataArray()), b.get());

    // Neither an array nor a buffer, so the pack keeps its five sliders.
    p.swapData ("nothing");
    EXPECT_EQ (p.getNumSliders(), 5);
}

// Arrays and positions come from scripts: numbers beyond float become its
// largest value, NaN becomes 0 (C++ leaves such conversions undefined).
TEST (SliderPackData, NumbersBeyondFloatAndNotANumber)
{
    constexpr auto largest = std::numeric_limits<float>::max();
    const juce::Array<juce::var> numbers { 1e300, -1e300, std::numeric_limits<double>::quiet_NaN(), 0.25 };
    const std::vector<float> expected { largest, -largest, 0.0f, 0.25f };

    SliderPackData p;
    p.swapData (numbers);
    EXPECT_EQ (valuesOf (p), expected);

    // The text form holds floats, so the same limits have to apply on the way into it.
    const auto back = SliderPackData::base64ToArray (SliderPackData::arrayToBase64 (numbers));
    ASSERT_EQ (back.size(), 4);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ ((float) (double) back[i], expected[(size_t) i]) << i;

    PooledUIUpdater pooled;
    SliderPackData::Ptr shown = new SliderPackData();
    shown->setGlobalUIUpdater (&pooled);
    PackRecorder r;
    shown->addListener (&r);

    for (const auto position : { 1e300, std::numeric_limits<double>::quiet_NaN() })
    {
        shown->getUpdater().sendMessage (ComplexDataUIUpdaterBase::EventType::DisplayIndex, position, juce::sendNotificationSync, true);
        ASSERT_FALSE (r.displayed.empty());
        // Listeners get an int, which cannot hold the largest float. Such a position reaches them
        // as 0, as NaN does.
        EXPECT_EQ (r.displayed.back(), 0) << position;
    }

    // NaN was sent last, hence 0. The updater itself keeps a float, so the next position is
    // limited to -largest there instead of falling to 0.
    EXPECT_EQ (shown->getUpdater().getLastDisplayIndex(), 0.0f);
    shown->getUpdater().sendMessage (ComplexDataUIUpdaterBase::EventType::DisplayIndex, -1e300, juce::sendNotificationSync, true);
    EXPECT_EQ (shown->getUpdater().getLastDisplayIndex(), -largest);
    shown->removeListener (&r);
}

} // namespace
} // namespace vantor
