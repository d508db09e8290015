#pragma once

// Table: the engine's curve object. A short list of points (x, y, curve; all
// normalised 0..1) that editors and scripts edit, turned by a refresh into
// evenly spaced lookup values that modules read on the audio thread.
// SampleLookupTable is the concrete table every owner uses: 512 values held
// inside the object, value[i] filled at position i / 511.
//
// The curve of a point shapes the segment that ends at it: exactly 0.5 is a
// straight line, 0 bends it towards (x, previous y) (slow start), 1 towards
// (previous x, y) (steep start). The first point's curve is never used and
// the curve always begins at x = 0, whatever the first point's x.
//
// Text form ("table data text"): the points' raw bytes, 12 per point (x, y,
// curve as little-endian 32-bit floats) in JUCE's MemoryBlock Base64 form;
// the empty text is the default table (0, 0) - (1, 1).
//
// Threads:
// - getValueAt and readers of the lookup storage: any thread, the audio
//   thread included: no lock, no allocation (each value is read with a
//   relaxed atomic load; a refresh running at the same time may give a mix of
//   old and new values, never a torn one). With dontSendNotification or an
//   asynchronous notification getValueAt does nothing else.
// - Editing (points, restore, reset, refresh): any thread; the point list
//   is guarded by the data lock (write side for changes, read side for
//   copies and paths). The list's storage is reserved for MaxPoints when the
//   table is made, and a refresh walks the curve with a fixed stack: the
//   point edits (addTablePoint, setTablePoint, reset) and the refresh make
//   no heap call. From the audio thread (a script's MIDI callback) these
//   three are called with EditThread::audio: the data lock is only tried;
//   when another thread holds it the edit waits in a fixed queue of
//   MaxDeferredEdits and the table's own calls apply it (with a refresh
//   and an asynchronous content change -1) as their scopes of the lock
//   end, a scope held elsewhere (getDataLock) included: the lock tells the
//   table (SpinReadWriteLock::ReleaseListener) as any scope lets it go. A
//   full queue drops the edit and the call returns false (the script
//   objects turn that into the callback's error). Their events are
//   asynchronous there (the synchronous one of setTablePoint too:
//   listeners never run on the audio thread). The whole list is replaced
//   from the audio thread with setPointsOnAudioThread and restorePointData
//   (text, EditThread::audio): the new points go into a fixed stage of
//   MaxPoints points held by the table (a restore decodes its text there),
//   then straight into the list, or, while the lock is taken, the edit
//   waits in the queue with the stage; a stage that another audio thread
//   fills at that moment, or a full queue, drops the edit (false). Other
//   restores, setPoints and the copies allocate: not from the audio
//   thread.
// - Synchronous events reach the listeners on the editing thread, the others
//   on the message thread (ComplexDataUIUpdaterBase).

#include "ui/data/ComplexDataUIBase.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace vantor
{

class Table : public ComplexDataUIBase,
              private SpinReadWriteLock::ReleaseListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Table>;

    struct CurvePoint
    {
        float x = 0.0f;
        float y = 0.0f;
        float curve = 0.5f;
    };

    using ValueTextConverter = std::function<juce::String (float)>;

    // A complex-data listener of a table.
    class Listener : public ComplexDataUIUpdaterBase::EventListener
    {
    public:
        // DisplayIndex calls displayedIndexChanged (value as float),
        // ContentChange calls pointsChanged (value as int); others are ignored.
        void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var value) override;

        virtual void displayedIndexChanged (float newIndex) = 0;

        // The index of the point that changed, -1 for the whole table.
        virtual void pointsChanged (int pointIndex) = 0;
    };

    // Holds back the refresh and the events of the editing operations while
    // it lives; at its end one asynchronous content change (-1) is posted and
    // the lookup values are refreshed once.
    class ScopedRefreshDelay
    {
    public:
        explicit ScopedRefreshDelay (Table& t);
        ~ScopedRefreshDelay();

    private:
        Table& table;
        const bool previousState;

        JUCE_DECLARE_NON_COPYABLE (ScopedRefreshDelay)
    };

    ~Table() override;

    // The most points a table holds (its storage is reserved for them):
    // addTablePoint on a full list changes nothing; setPoints takes at most
    // that many.
    static constexpr int MaxPoints = 1024;

    // The largest table data text read: MaxPoints points of 12 bytes.
    static constexpr size_t MaxTextBytes = 12 * (size_t) MaxPoints;

    // The audio thread's edits that wait for the data lock (see the top).
    static constexpr int MaxDeferredEdits = 64;

    // Who calls a point edit: a thread that may wait for the data lock, or
    // the audio thread (see the top).
    enum class EditThread
    {
        mayWait,
        audio
    };

    // The text form (restores through restorePointData; always true).
    bool fromBase64String (const juce::String& b64) override;
    juce::String toBase64String() const override;

    virtual int getLookupSize() const = 0;
    virtual float* getLookupWritePointer() = 0;

    // The table data text; "" for the default table.
    virtual juce::String exportPointData() const;

    // "" resets the table; a text that does not decode (see
    // ValueTreeReader::fromBase64, at most MaxTextBytes) or decodes to fewer
    // than 12 bytes changes nothing; otherwise one point per full 12 bytes
    // (unless delayed: refresh, then an asynchronous content change -1).
    virtual void restorePointData (const juce::String& text);

    // Sorts the points by x (a position that is not a number last) and fills
    // the lookup storage from the curve, all under the write lock.
    virtual void refreshLookupTable();

    virtual const float* getLookupReadPointer() const = 0;

    // Appends the point as given (no clamping; nothing on a full list);
    // unless delayed: asynchronous content change with its index, then a
    // refresh.
    // The three edits return false only for an audio thread's edit that the
    // full queue dropped.
    bool addTablePoint (float x, float y, float curve = 0.5f, EditThread thread = EditThread::mayWait);

    // Clamps x, y and curve to 0..1 and writes them (x stays for the first
    // and the last point); an index outside the list changes nothing. Unless
    // delayed: refresh, then a synchronous forced content change with index
    // (asynchronous from the audio thread).
    bool setTablePoint (int index, float x, float y, float curve, EditThread thread = EditThread::mayWait);

    // The two default points; unless delayed: asynchronous content change -1,
    // then a refresh.
    bool reset (EditThread thread = EditThread::mayWait);

    // The audio thread's edits still waiting for the data lock.
    int getNumDeferredEdits() const noexcept;

    // Fills the stage (at most capacity points) and returns the count; a
    // negative count changes nothing, so it must then leave the stage as it
    // was (a replacement that waits still reads it). Called with the stage
    // held; must neither wait nor allocate.
    using PointFill = int (*) (void* context, CurvePoint* stage, int capacity) noexcept;

    // The audio thread's replacement of the whole list (see the top): fill
    // writes the new points; then a refresh and an asynchronous content
    // change -1. False when the edit was dropped. No heap call, no wait.
    bool setPointsOnAudioThread (PointFill fill, void* context) noexcept;

    // restorePointData from any thread: EditThread::audio decodes the text
    // into the stage (setPointsOnAudioThread; "" resets the table), with
    // the same rules for texts; false when the edit was dropped.
    bool restorePointData (const juce::String& text, EditThread thread);

    // Replaces the list by the first count points (a negative count or one
    // beyond the array takes all, at most MaxPoints); refreshes when asked; then always a
    // synchronous forced content change -1.
    void setPoints (const juce::Array<CurvePoint>& newPoints, int count = -1, bool refreshLookup = true);

    juce::Array<CurvePoint> getPointsCopy() const;
    int getNumPoints() const;

    // One array [x, y, curve] per point.
    juce::var getPointsAsArray() const;

    // Table data text to [[x, y, curve], ...]; void for a text that does not
    // decode (as for restorePointData) or decodes to no bytes.
    static juce::var convertTextToArray (const juce::String& text);

    // [[x, y, curve], ...] to table data text (non-array elements skipped, a
    // missing number read as 0).
    static juce::String convertArrayToText (const juce::var& array);

    // The values drawn at x = 0 and x = 1 by a path with start and end (a
    // negative value counts as 0).
    void setStartAndEndValues (float start, float end);

    juce::String getXText (float value) const;
    juce::String getYText (float value) const;
    void setXTextConverter (const ValueTextConverter& f) { xConverter = f; }
    void setYTextConverter (const ValueTextConverter& f) { yConverter = f; }

    // round (value * 100) (half to even, limited to the range of an int; not
    // a number gives 0) followed by "%".
    static juce::String toPercentText (float value);

    // The curve in the unit square, y downwards (a point lies at (x, 1 - y)),
    // with empty sub-paths at the four corners so that the bounds are always
    // the unit square.
    void createCurvePath (juce::Path& path, bool closePath, bool withStartAndEnd) const;

    // count values of the curve at x = i / (count - 1); a table without
    // points gives zeros. No heap call.
    void fillValues (float* destination, int count) const;

    void addTableListener (ComplexDataUIUpdaterBase::EventListener* l) { getUpdater().addEventListener (l); }
    void removeTableListener (ComplexDataUIUpdaterBase::EventListener* l) { getUpdater().removeEventListener (l); }

    bool isRefreshDelayed() const noexcept { return refreshDelayed.load (std::memory_order_acquire); }

protected:
    // The default points; the subclass provides the lookup storage and
    // refreshes in its own constructor.
    Table();

private:
    friend class SampleLookupTable;

    // Builds the path under the read lock; returns the number of points.
    int buildPath (juce::Path& path, bool closePath, bool withStartAndEnd) const;

    void postContentChange (int index, juce::NotificationType n);

    // The fill and the refresh with the data lock held by the caller.
    void fillValuesLocked (float* destination, int count) const noexcept;
    void refreshLocked() noexcept;

    // Keeps the default curve's values of this lookup size for the process
    // (allocates: called where a table is made).
    void keepDefaultCurveValues();

    // An edit of the audio thread, as it waits in the queue.
    struct DeferredEdit
    {
        enum Kind : int { add, set, reset, replace, none } kind = add;
        int index = 0;
        float x = 0.0f, y = 0.0f, curve = 0.5f;
    };

    void applyLocked (const DeferredEdit& e) noexcept;
    bool editOnAudioThread (const DeferredEdit& e) noexcept;

    // Queues an edit (false when the queue is full).
    bool deferEdit (const DeferredEdit& e) noexcept;

    // Applies the waiting edits in their order (the caller holds the data
    // lock); true when there were any. A waiting replacement copies the
    // stage, taking its lock unless stageHeld; when the lock was taken it
    // stops there (stalled).
    bool applyDeferredLocked (bool stageHeld = false, bool* stalled = nullptr) noexcept;

    // Claims the next cell of the queue (-1 when full) and publishes it.
    int64_t claimDeferredCell() noexcept;
    void publishDeferredCell (int64_t position, const DeferredEdit& e) noexcept;

    void lockReleased() noexcept override { applyDeferredEdits(); }

    // Applies the waiting edits when the data lock can be taken at once:
    // every scope of the lock calls it as it ends.
    void applyDeferredEdits() noexcept;

    // A bounded queue of many producers (audio threads) and one consumer
    // (the holder of the data lock): each cell's sequence number tells
    // whether it is free for the producer of that turn or ready for the
    // consumer.
    struct DeferredCell
    {
        std::atomic<uint32_t> sequence { 0 };
        DeferredEdit edit;
    };

    DeferredCell deferredCells[MaxDeferredEdits];

    // The audio thread's new list: filled and read under stageLock (only
    // tried on both sides).
    BusySpinLock stageLock;
    int stagedCount = 0;
    CurvePoint stagedPoints[MaxPoints];

    std::atomic<uint32_t> deferredWrite { 0 };
    uint32_t deferredRead = 0; // under the data lock
    std::atomic<int> numDeferred { 0 };

    std::atomic<bool> refreshDelayed { false };
    std::atomic<float> startValue { -1.0f };
    std::atomic<float> endValue { -1.0f };
    juce::Array<CurvePoint> points;
    ValueTextConverter xConverter;
    ValueTextConverter yConverter;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Table)
};

class SampleLookupTable : public Table
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SampleLookupTable>;

    static constexpr int LookupSize = 512;

    // The default curve, refreshed: value[i] = i / 511.
    SampleLookupTable();
    ~SampleLookupTable() override;

    int getLookupSize() const override { return LookupSize; }
    float* getLookupWritePointer() override { return values; }
    const float* getLookupReadPointer() const override { return values; }

    // The value at a position 0..1: the two values around position * 512
    // interpolated linearly; from 511/512 on the last value; below 0 (or not
    // a number) the first. Unless n is dontSendNotification, first posts a
    // display-index event with the position (not forced).
    float getValueAt (double position, juce::NotificationType n = juce::dontSendNotification);

private:
    alignas (16) float values[LookupSize] {};

    JUCE_DECLARE_WEAK_REFERENCEABLE (SampleLookupTable)
};

} // namespace vantor
