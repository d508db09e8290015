#pragma once

// FilterDataObject: the complex data kind "Filter". It filters nothing and
// stores no settings: it collects the coefficient sources (filter nodes) that
// are bound to it, up to 255, each with the coefficients it reported last,
// and hands them to the filter-curve editors, which multiply the responses
// into one curve. Several sources can share one object (a chain of filters
// shown as one curve).
//
// The link is pulled: a source that changed posts a pending display-index
// event (sendDisplayIndexMessage, with its list position); the object is the
// first listener of its own broadcaster, so on the message thread it asks
// every live source for its coefficients before any editor (registered
// later) reads them in the same delivery.
//
// Filter data is never saved: the text form is empty and any text is
// accepted without a change.
//
// Threads: addBroadcaster, removeBroadcaster, setSampleRate: any thread (the
// data lock's write side; events are always posted, never delivered on the
// caller's thread). getNumCoefficients, getCoefficients: any thread (read
// side). notifySourceChanged: any thread (a non-blocking read). The coefficient refresh runs where the events are delivered (the
// message thread).

#include "ui/data/ComplexDataUIBase.h"

namespace vantor
{

class FilterDataObject : public ComplexDataUIBase,
                         public ComplexDataUIUpdaterBase::EventListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<FilterDataObject>;

    static constexpr int MaxNumSources = 255;

    // The coefficients of one source, copied by value.
    struct CoefficientData
    {
        // A custom response: (object, magnitude (else phase), frequency / sample
        // rate) -> the magnitude, or the phase in radians.
        using ResponseFunction = double (*) (void* object, bool magnitude, double normalisedFrequency);

        // b0, b1, b2, a1, a2 of one second-order section (a0 = 1).
        float coefficients[5] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };

        // The magnitude response is raised to this power (1: one biquad, 2:
        // the biquad applied twice).
        int numStages = 0;

        // When the function is set it replaces the biquad formula; with a
        // null object the record itself is passed as the object.
        void* customObject = nullptr;
        ResponseFunction customFunction = nullptr;

        // All five coefficients zero: the source has no curve to show.
        bool isEmpty() const noexcept;
    };

    // A coefficient source (the filter nodes). The object holds it weakly.
    class Broadcaster
    {
    public:
        Broadcaster();
        virtual ~Broadcaster();

        // The source's current coefficients; asked on the thread that
        // delivers the object's events (normally the message thread).
        virtual CoefficientData getCurveCoefficients() = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Broadcaster)
    };

    // No sources, sample rate -1; the object listens to its own broadcaster.
    FilterDataObject();
    ~FilterDataObject() override;

    // Lists the source in the filter object (false when obj is no filter
    // object or the source is listed already), makes its index the last
    // display value and posts a display-index event. With 255 sources listed
    // a further source is not kept, but the call still answers true and
    // posts the event.
    static bool addBroadcaster (Broadcaster* source, ComplexDataUIBase* obj);

    // Removes the source (the last entry takes its place); false when obj is
    // no filter object or the source is not listed. Posts nothing.
    static bool removeBroadcaster (Broadcaster* source, ComplexDataUIBase* obj);

    int getNumCoefficients() const;

    // A copy of the entry's coefficients; all zero (numStages 0) for an index
    // that is not below the count.
    CoefficientData getCoefficients (int index) const;

    // The list position of the source, -1 when it is not listed.
    int indexOf (const Broadcaster* source) const;

    // A source's curve changed (any thread, the audio thread included: no
    // wait, no allocation): posts a display-index event with the source's
    // list position. The list is searched only while it can be read without
    // waiting (a reader registered at once, or the calling thread owns the
    // write side, or the lock is disabled); while another thread adds or
    // removes sources nothing is posted, and the next notification (or the
    // event that the change itself posts) refreshes every source. False
    // when nothing was posted (skipped, or the source is not listed).
    bool notifySourceChanged (const Broadcaster* source) noexcept;

    // Stores a changed rate (NaN counts as a change), makes it the last
    // display value and posts a display-index event.
    void setSampleRate (double newSampleRate) noexcept;
    double getSampleRate() const noexcept { return sampleRate.load(); }

    // On a display-index event: every live source's coefficients are fetched.
    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var value) override;

    bool fromBase64String (const juce::String&) override { return true; }
    juce::String toBase64String() const override { return {}; }

private:
    struct Entry
    {
        juce::WeakReference<Broadcaster> source;
        CoefficientData coefficients;
    };

    int findSource (const Broadcaster* source) const;

    std::atomic<double> sampleRate { -1.0 };
    Entry entries[MaxNumSources + 1];
    int numUsed = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FilterDataObject)
};

} // namespace vantor
