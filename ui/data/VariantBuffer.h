#pragma once

// VariantBuffer: the engine's one-channel float buffer that a juce::var can
// hold (it is a juce::DynamicObject; VariantBuffer::getBuffer recognises it in
// a var). Scripts will see it as a buffer value; the engine hands buffers out
// for the values of slider packs, the channels of audio files and display
// data. A buffer either owns its samples or refers, without copying, to
// samples owned by someone else. When it refers to another buffer it keeps
// that buffer and its sample block alive, so a view stays valid even when the
// buffer it shows later takes a new block (fromBase64 with another length) or
// is re-pointed itself.
//
// The script methods ("normalise", "toCharString", "detectPitch",
// "indexOfPeak", "toBase64", "fromBase64", "getMagnitude", "getRMSLevel",
// "trim", "getPeakRange") are registered on every buffer as dynamic-object
// methods and forward to the C++ operations below; called on something that
// is no buffer they return 0 (void for "trim" and "toCharString", [0, 0] for
// "getPeakRange"). Factory is the script object "Buffer" ("create",
// "referTo") with its pool of 64 buffers for views.
//
// Errors are thrown as a juce::String with fixed texts (the index errors
// begin with the buffer's description); an operation that throws has changed
// nothing.
//
// Threads: a buffer has no lock. It is used by the thread that owns it (the
// script thread, or the engine code that owns it); a buffer referring to
// someone else's samples follows that owner's rules. referToData and referTo
// never allocate.

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>

namespace vantor
{

class VariantBuffer : public juce::DynamicObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VariantBuffer>;

    // The default sample count of the range arguments: up to the end.
    static constexpr int AllSamples = std::numeric_limits<int>::max();

    // The largest number of samples "fromBase64" reads (176,400 bytes); a
    // well-formed text stating more throws "Too big" before it is decoded,
    // a text that is not well-formed (ValueTreeReader::fromBase64) gives
    // false; both change nothing.
    static constexpr int MaxBase64Samples = 44100;

    // An owning buffer of numSamples cleared samples (known silent); 0 or
    // less gives an empty buffer without storage.
    explicit VariantBuffer (int numSamples);

    // Refers to someone else's numSamples floats (a null pointer gives an
    // empty buffer). The owner keeps them alive while the buffer is used.
    VariantBuffer (float* externalData, int numSamples);

    // Refers to numSamples floats that live inside owner and keeps owner
    // alive until the buffer is re-pointed or dies, so the floats outlive
    // whoever else lets go of the block (an audio-file slot's channels).
    VariantBuffer (float* externalData, int numSamples, juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> owner);

    ~VariantBuffer() override;

    // The buffer a var holds, or null.
    static VariantBuffer* getBuffer (const juce::var& v);
    static bool isBuffer (const juce::var& v) { return getBuffer (v) != nullptr; }

    int getNumSamples() const noexcept { return size; }

    // The single channel (known-silent flag included); empty without samples.
    juce::AudioBuffer<float>& getAudioBuffer() noexcept { return buffer; }
    const juce::AudioBuffer<float>& getAudioBuffer() const noexcept { return buffer; }

    // The samples (null without samples). The writing form clears the
    // known-silent flag.
    float* getWritePointer();
    const float* getReadPointer() const;

    // The samples without touching the known-silent flag, for owners that
    // write values from several threads and mark the buffer as not silent
    // once, when they install it (the slider packs).
    float* getSampleData() const noexcept { return const_cast<float*> (getReadPointer()); }

    // The buffer whose samples this one refers to (null otherwise).
    VariantBuffer* getReferencedBuffer() const noexcept { return referencedBuffer.get(); }

    // Makes the buffer use numSamples external floats (a null pointer: empty).
    void referToData (float* externalData, int numSamples);

    // Refers to other's samples from offset on (offset limited to other's
    // sample count; numSamples negative means up to its end, else limited to
    // what remains) and keeps other alive. Referring to itself changes nothing.
    void referTo (Ptr other, int offset = 0, int numSamples = -1);

    // The sample at index (clears the known-silent flag); throws the
    // description followed by " Error: Invalid sample index: " and the index.
    float& operator[] (int index);

    // Throws " Error: Invalid get sample index: " after the description.
    juce::var getSample (int index) const;

    // Stores the value (zero, subnormal, infinite and NaN as 0); throws
    // " Error: Invalid set sample index: " after the description.
    void setSample (int index, float value);

    // "Buffer (size: N)", and for a buffer with samples ", Max: " and
    // ", RMS: " of the whole buffer with three decimals.
    juce::String getDescription() const;

    // Element-wise arithmetic with another buffer; each needs the other to
    // have at least as many samples, else throws "second buffer too small: "
    // with the count named below.
    void multiplyWith (const VariantBuffer& other); // other's sample count
    void subtract (const VariantBuffer& other);     // this sample count
    void add (const VariantBuffer& other);          // this storage length
    void copyFrom (const VariantBuffer& source);    // this sample count; sanitises afterwards

    // Copies the samples into the destination and sanitises it; throws
    // "destination buffer too small: " with this sample count.
    void copyTo (VariantBuffer& destination) const;

    // Arithmetic with a (sanitised) value; multiplying by 1 changes nothing
    // and a known-silent buffer stays as it is.
    void multiply (float value);
    void add (float value);
    void subtract (float value);

    // Every sample becomes the sanitised value; fillUnsanitised stores the
    // value as it is.
    void fill (float value);
    void fillUnsanitised (float value);

    // The script operations. The range arguments (startSample, numSamples):
    // numSamples is limited to the sample count, then startSample to the
    // count minus numSamples; negative values count as 0.
    void normalise (juce::var gainInDecibels = {});
    juce::String toCharString (int numChars = AllSamples, juce::var range = {}) const;
    double detectPitch (double sampleRate, int startSample = 0, int numSamples = AllSamples) const;
    int indexOfPeak (int startSample = 0, int numSamples = AllSamples) const;
    juce::String toBase64() const;
    bool fromBase64 (const juce::String& b64);
    double getMagnitude (int startSample = 0, int numSamples = AllSamples) const;
    double getRMSLevel (int startSample = 0, int numSamples = AllSamples) const;
    Ptr trim (int trimFromStart, int trimFromEnd) const;
    juce::Array<juce::var> getPeakRange (int startSample = 0, int numSamples = AllSamples) const;

    // The global script object "Buffer".
    class Factory : public juce::DynamicObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<Factory>;

        static constexpr int PoolSize = 64;

        Factory();
        ~Factory() override;

        // A new owning, cleared buffer.
        static VariantBuffer::Ptr create (int numSamples);

        // The first pooled buffer that nobody else holds, or null.
        VariantBuffer::Ptr getFreeBuffer() const;

        // A pooled buffer pointed at other (numArguments 1: all of it, 2: from
        // offset on, 3: numSamples from offset, more: returned unchanged);
        // throws "Buffer stack size reached!" when every pooled buffer is held.
        VariantBuffer::Ptr referTo (VariantBuffer::Ptr other, int offset, int numSamples, int numArguments);

        int getNumFreeBuffers() const;

    private:
        juce::ReferenceCountedArray<VariantBuffer> pool;
    };

private:
    struct Storage;

    // [start, start + num) after the rules of the range arguments: num
    // defaults to (and is limited to) the sample count, start defaults to 0
    // and is limited to count - num; negative values count as 0.
    juce::Range<int> resolveRange (int startSample, int numSamples) const;

    void referToStorage (juce::ReferenceCountedObjectPtr<Storage> s, int offset, int numSamples);
    void useExternal (float* data, int numSamples);
    void checkOtherSize (const VariantBuffer& other, int countForError) const;
    void addMethods();

    juce::AudioBuffer<float> buffer;
    int size = 0;
    Ptr referencedBuffer;
    juce::ReferenceCountedObjectPtr<Storage> storage;
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> externalOwner;

    JUCE_DECLARE_WEAK_REFERENCEABLE (VariantBuffer)
};

} // namespace vantor
