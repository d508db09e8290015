#pragma once

// SliderPackData: a shared array of slider values ("slider pack") that
// modules, nodes, scripts and the slider-pack editor read and write, with a
// value range and step size for the editor, a default value for new sliders,
// an optional preallocated storage (so that the slider count can change
// without allocating), undoable edits, a displayed index that editors flash
// and a text form (JUCE's MemoryBlock Base64 of the raw little-endian
// floats). The values live in a VariantBuffer, so scripts can see them as a
// buffer; the slider count is that buffer's size.
//
// Threads:
// - getValue, getNumSliders, setDisplayedIndex: any thread, the audio thread
//   included (the read side of the data lock, which waits only while another
//   thread swaps the buffer; values are read and written with relaxed atomic
//   accesses; nothing allocates).
// - setValue and setFromFloatArray change values in place under the read
//   side; with an asynchronous notification (and without undo) they are fit
//   for the audio thread.
// - Structure changes (setNumSliders, swapBuffer, swapData,
//   setUsePreallocatedLength, fromBase64String) take the write side; without
//   a preallocated length they allocate (message, script, loading thread).
//   With one, setNumSliders and swapBuffer only redirect the buffer (the
//   audio thread included): their ContentRedirected is delivered at once on
//   the message thread and left pending for the next tick on any other.
// - Synchronous events reach the listeners on the calling thread; the
//   displayed index always travels to the message thread.

#include "ui/data/ComplexDataUIBase.h"
#include "ui/data/VariantBuffer.h"
#include "ui/infrastructure/messaging/SafeChangeBroadcaster.h"

namespace ostrin
{
struct ExternalData;
}

namespace vantor
{

class SliderPackData : public SafeChangeBroadcaster,
                       public ComplexDataUIBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SliderPackData>;

    class Listener : public ComplexDataUIUpdaterBase::EventListener
    {
    public:
        // Unregisters from the pack it listens to.
        ~Listener() override;

        // DisplayIndex -> displayedIndexChanged (only once the pack's
        // updater told an index: its repeat of the start value is none),
        // ContentChange -> sliderPackChanged (value as int: a slider index,
        // -1 for all), ContentRedirected -> sliderAmountChanged.
        void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var value) override;

        virtual void sliderPackChanged (SliderPackData* data, int index) = 0;
        virtual void sliderAmountChanged (SliderPackData* data) { juce::ignoreUnused (data); }
        virtual void displayedIndexChanged (SliderPackData* data, int index) { juce::ignoreUnused (data, index); }

    private:
        friend class SliderPackData;
        juce::WeakReference<SliderPackData> connectedPack;
    };

    // An undoable change of one value or of the whole array.
    class SliderPackAction : public juce::UndoableAction
    {
    public:
        SliderPackAction (SliderPackData* data, int index, float oldValue, float newValue, juce::NotificationType n);
        SliderPackAction (SliderPackData* data, const juce::Array<float>& newValues, juce::NotificationType n);

        bool perform() override;
        bool undo() override;

    private:
        bool apply (bool useNewValues);

        juce::WeakReference<SliderPackData> pack;
        int sliderIndex = -1;
        float oldValue = 0.0f;
        float newValue = 0.0f;
        juce::NotificationType notification;
        bool singleValue;
        juce::Array<float> oldValues;
        juce::Array<float> newValues;
    };

    // 16 sliders of 1.0, range 0..1, step 0.01.
    SliderPackData();
    ~SliderPackData() override;

    int getNumSliders() const;

    // The value of the slider, or the default value for an index outside
    // 0 .. count - 1.
    float getValue (int index) const;

    // Stores the value (zero, subnormal, infinite and NaN as 0) when the index
    // is a slider, then sends a forced ContentChange with the index (also for
    // an index outside). With useUndo and an undo manager: an undoable action.
    bool setValue (int index, float value, juce::NotificationType n = juce::sendNotificationAsync, bool useUndo = false);

    // Copies min (count, values) sanitised values into the first sliders,
    // then a forced ContentChange -1.
    bool setFromFloatArray (const juce::Array<float>& values, juce::NotificationType n = juce::sendNotificationAsync,
                            bool useUndo = false);

    // The same write without undo and without a heap call (so, with an
    // asynchronous notification, fit for the audio thread): slider i below
    // min (count, numValues) becomes valueAt (context, i), sanitised, under
    // the read side; then a forced ContentChange -1.
    using ValueSource = float (*) (const void* context, int index);
    void setFromValues (int numValues, ValueSource valueAt, const void* context, juce::NotificationType n);

    // Appends all values to target.
    void writeToFloatArray (juce::Array<float>& target) const;

    // For the audio thread, which must not wait for a change of the pack's
    // size or storage on another thread: tryCopyValues copies the first
    // min (count, numValues) values into dest and returns how many, or -1
    // (dest untouched) while such a change holds the pack; trySetValue is
    // setValue without undo, false (nothing stored or sent) at such a time.
    int tryCopyValues (float* dest, int numValues) const noexcept;
    bool trySetValue (int index, float value, juce::NotificationType n) noexcept;

    // f (values, count) over the current values while no other thread
    // changes the pack's size or storage (one try of the read side; on the
    // thread that holds the write side at once); false, f not called, while
    // another thread does. The values are read with relaxed atomic loads
    // (vantor::relaxed::load); f must not enter the data lock again.
    template <typename F>
    bool tryWithValues (F&& f) const noexcept
    {
        const SpinReadWriteLock::ScopedTryRead sl (dataLock);

        if (! sl.holdsLock() && dataLock.isEnabled() && ! dataLock.isWriteLockedByCurrentThread())
            return false;

        if (dataBuffer == nullptr)
            f (static_cast<const float*> (nullptr), 0);
        else
            f (static_cast<const float*> (dataBuffer->getSampleData()), dataBuffer->getNumSamples());

        return true;
    }

    // The first value's address (null without sliders); the storage moves
    // when the buffer is swapped.
    float* getCachedData();

    // A var holding the values' buffer.
    juce::var getDataArray() const;

    // Nothing for count <= 0 or an unchanged count; a count beyond
    // MaxNumSliders (what the text form stores) counts as MaxNumSliders.
    // With a preallocated
    // length: redirects to min (length, count) values of the preallocated
    // storage (ContentRedirected: synchronous on the message thread, else
    // pending); otherwise a new buffer keeps the common values and fills the
    // rest with the default value.
    void setNumSliders (int count);

    // Installs the buffer (with a preallocated length: copies its values into
    // the preallocated storage); the caller's pointer then holds the old one
    // and is released at the end. With notify: ContentRedirected
    // (synchronous, forced).
    void swapBuffer (VariantBuffer::Ptr& otherBuffer, bool notify);

    // An array of numbers or a buffer becomes the values (no notification);
    // anything else changes nothing.
    void swapData (const juce::var& data);

    // > 0: the values move into a zero-filled storage of that length, which
    // later resizes use; <= 0: back to an owned buffer of the current values.
    void setUsePreallocatedLength (int length);
    int getPreallocatedLength() const noexcept { return preallocatedLength.load(); }

    // Stores minimum and max (minimum, maximum).
    void setRange (double minimum, double maximum, double step);
    juce::Range<double> getRange() const;
    double getStepSize() const;

    void setDefaultValue (double value) { defaultValue.store ((float) value); }
    float getDefaultValue() const noexcept { return defaultValue.load(); }

    void setFlashActive (bool shouldBeActive) { flashActive.store (shouldBeActive); }
    bool isFlashActive() const noexcept { return flashActive.load(); }
    void setShowValueOverlay (bool shouldShow) { showValueOverlay.store (shouldShow); }
    bool isValueOverlayShown() const noexcept { return showValueOverlay.load(); }

    // Stores the index and posts it as a pending display-index event (no
    // lock, no allocation).
    void setDisplayedIndex (int index) noexcept;
    int getNextIndexToDisplay() const noexcept { return nextIndexToDisplay.load(); }

    void addListener (Listener* l);
    void removeListener (Listener* l);

    // The text form. fromBase64String: a non-empty text with at least 4
    // decoded bytes becomes a new buffer of bytes / 4 values (ContentRedirected);
    // returns whether the pack then has sliders. A text that does not decode
    // (ValueTreeReader::fromBase64) or states more than MaxTextBytes changes
    // nothing; base64ToArray gives an empty array for it.
    static constexpr size_t MaxTextBytes = 176400; // 44100 values
    static constexpr int MaxNumSliders = (int) (MaxTextBytes / sizeof (float));
    juce::String toBase64String() const override;
    bool fromBase64String (const juce::String& b64) override;

    static juce::String arrayToBase64 (const juce::var& array);
    static juce::var base64ToArray (const juce::String& b64);

private:
    // Views read the values' buffer under the data lock they hold already.
    friend struct ostrin::ExternalData;

    void redirectToPreallocated (int numValues);

    // ContentRedirected after a redirection within the preallocated storage:
    // delivered at once on the message thread; on any other thread (the
    // audio thread resizes such packs) it is left pending for the next tick,
    // without a lock or an allocation.
    void sendPreallocatedRedirect();

    std::atomic<bool> flashActive { true };
    std::atomic<bool> showValueOverlay { true };
    VariantBuffer::Ptr dataBuffer;
    std::atomic<int> nextIndexToDisplay { -1 };
    std::atomic<double> rangeMinimum { 0.0 };
    std::atomic<double> rangeMaximum { 1.0 };

    // The preallocated storage is itself a buffer, so that views made from
    // the pack's buffer keep it alive. Both change only under the write side
    // of the data lock; the length is also read without it.
    VariantBuffer::Ptr preallocatedData;
    std::atomic<int> preallocatedLength { 0 };
    std::atomic<double> stepSize { 0.01 };
    std::atomic<float> defaultValue { 1.0f };

    JUCE_DECLARE_WEAK_REFERENCEABLE (SliderPackData)
};

} // namespace vantor
