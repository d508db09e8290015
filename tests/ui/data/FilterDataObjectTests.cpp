/*
 * Checks the filter data object through a small coefficient source: the list of sources and its
 * limit, the moment coefficients are fetched, and what gets stored. Adding a source or changing
 * the sample rate asks for nothing by itself; it queues a display index event, and delivering that
 * event makes the object ask its sources. The refresh test delivers events by calling the pooled
 * updater's timerCallback by hand, so it can look at the state before and after.
 */
#include "ui/data/FilterDataObject.h"
#include "ui/data/Table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace vantor
{
namespace
{

using Coefficients = FilterDataObject::CoefficientData;

// A coefficient source that reports a fixed first coefficient.
struct TestSource : public FilterDataObject::Broadcaster
{
    explicit TestSource (float b0 = 0.0f) { data.coefficients[0] = b0; data.numStages = 1; }

    Coefficients getCurveCoefficients() override
    {
        // Lets a test tell whether a delivery led to a refresh, even when the coefficients stay
        // the same.
        ++requests;
        return data;
    }

    Coefficients data;
    int requests = 0;
};

TEST (FilterDataObject, SourceListAddRemoveAndLimits)
{
    FilterDataObject::Ptr f = new FilterDataObject();
    // Declared after f and so destroyed before it, while b and c are still listed.
    TestSource a, b, c;

    EXPECT_EQ (f->getSampleRate(), -1.0);
    EXPECT_TRUE (FilterDataObject::addBroadcaster (&a, f.get()));
    EXPECT_FALSE (FilterDataObject::addBroadcaster (&a, f.get())); // listed already
    EXPECT_TRUE (FilterDataObject::addBroadcaster (&b, f.get()));
    EXPECT_TRUE (FilterDataObject::addBroadcaster (&c, f.get()));
    EXPECT_EQ (f->getNumCoefficients(), 3);
    EXPECT_EQ (f->getUpdater().getLastDisplayIndex(), 2.0f); // the new entry's index

    // Removing the first moves the last into its place.
    EXPECT_TRUE (FilterDataObject::removeBroadcaster (&a, f.get()));
    EXPECT_FALSE (FilterDataObject::removeBroadcaster (&a, f.get()));
    // The list went from a, b, c to c, b. An index taken before a removal may therefore mean
    // another source afterwards.
    EXPECT_EQ (f->indexOf (&c), 0);
    EXPECT_EQ (f->indexOf (&b), 1);

    // Past the count: all zero, no stages.
    const auto none = f->getCoefficients (f->getNumCoefficients());
    EXPECT_TRUE (none.isEmpty());
    EXPECT_EQ (none.numStages, 0);

    // Other kinds of data are no filter objects.
    SampleLookupTable::Ptr table = new SampleLookupTable();
    EXPECT_FALSE (FilterDataObject::addBroadcaster (&a, table.get()));
    EXPECT_FALSE (FilterDataObject::removeBroadcaster (&b, table.get()));
    EXPECT_FALSE (FilterDataObject::addBroadcaster (&a, nullptr));
}

TEST (FilterDataObject, KeepsAtMost255Sources)
{
    FilterDataObject::Ptr f = new FilterDataObject();
    std::vector<std::unique_ptr<TestSource>> sources;

    for (int i = 0; i < 256; ++i)
    {
        sources.push_back (std::make_unique<TestSource>());
        // The 256th call returns true as well, though that source is not listed. Only indexOf or
        // the count tells whether a source got in.
        EXPECT_TRUE (FilterDataObject::addBroadcaster (sources.back().get(), f.get())) << i;
    }

    EXPECT_EQ (f->getNumCoefficients(), 255);
    EXPECT_EQ (f->indexOf (sources.back().get()), -1);
    EXPECT_EQ (f->getUpdater().getPendingEventType(), ComplexDataUIUpdaterBase::EventType::DisplayIndex);
}

TEST (FilterDataObject, DisplayIndexEventRefreshesBeforeEditorsRead)
{
    PooledUIUpdater pooled;
    FilterDataObject::Ptr f = new FilterDataObject();
    // From here the object's events wait for timerCallback, so the test decides when they arrive.
    f->setGlobalUIUpdater (&pooled);

    // An editor registered after the object reads the refreshed values.
    struct Editor : public ComplexDataUIUpdaterBase::EventListener
    {
        void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType, juce::var) override
        {
            seen = data->getCoefficients (0).coefficients[0];
        }

        FilterDataObject* data = nullptr;
        // No source here gives -1, so a callback that never came would show.
        float seen = -1.0f;
    } editor;

    editor.data = f.get();
    f->getUpdater().addEventListener (&editor);

    // On the heap so that it can be destroyed in the middle of the test, while the object still
    // lists it.
    auto source = std::make_unique<TestSource> (0.5f);
    TestSource other (0.25f);
    FilterDataObject::addBroadcaster (source.get(), f.get());
    FilterDataObject::addBroadcaster (&other, f.get());
    EXPECT_TRUE (f->getCoefficients (0).isEmpty()); // nothing asked yet

    pooled.timerCallback();
    EXPECT_EQ (editor.seen, 0.5f);
    EXPECT_EQ (f->getCoefficients (1).coefficients[0], 0.25f);

    // A source that is gone keeps its last coefficients.
    source.reset();
    other.data.coefficients[0] = 0.75f;
    // The new value in other is not noticed by itself; the rate change queues the event that
    // fetches it.
    f->setSampleRate (48000.0);
    pooled.timerCallback();
    EXPECT_EQ (f->getCoefficients (0).coefficients[0], 0.5f);
    EXPECT_EQ (f->getCoefficients (1).coefficients[0], 0.75f);

    // An unchanged rate posts nothing; a NaN counts as a change.
    const int before = other.requests;
    f->setSampleRate (48000.0);
    pooled.timerCallback();
    EXPECT_EQ (other.requests, before);
    f->setSampleRate (std::nan (""));
    pooled.timerCallback();
    // NaN is unequal to every number, so it differs from 48000 and exactly one more request
    // follows.
    EXPECT_EQ (other.requests, before + 1);
}

TEST (FilterDataObject, IsNeverStored)
{
    FilterDataObject f;
    TestSource s;
    FilterDataObject::addBroadcaster (&s, &f);

    EXPECT_EQ (f.toBase64String(), "");
    // Restoring reports success but ignores the text, so the source added above is still listed.
    EXPECT_TRUE (f.fromBase64String ("12.abcdefgh"));
    EXPECT_EQ (f.getNumCoefficients(), 1);
}

} // namespace
} // namespace vantor
