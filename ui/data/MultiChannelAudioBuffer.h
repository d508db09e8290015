#pragma once

// MultiChannelAudioBuffer: the complex data kind "AudioFile", the audio-file
// slot that players, the convolution reverb, nodes and scripts share. It
// holds one audio file as a multi-channel float buffer, loaded from a
// reference string through a data provider, with a selected sample range
// (the part that players use, kept as a copy: the range buffer), a loop range
// inside it and the file's sample rate. In its multi-sample mode (XYZ) a
// registered provider parses the reference into key, velocity and
// round-robin zones, each with its own loaded sample.
//
// Reference strings:
//   ""                 no content (in XYZ mode: no zones, the mode stays)
//   "{INTERNAL}"       data installed from memory (loadFromEmbeddedData)
//   "{XYZ::<id>}..."   XYZ mode with the registered provider <id>
//   anything else      a file reference that the data provider resolves
//
// Loads, range changes and embedded data end in a ContentRedirected event,
// sent synchronously and forced while the write side of the data lock is
// held, so every listener sees the new content before anyone else can
// change it.
//
// Threads:
// - Loading (restoreFromString / fromBase64String, loadFromEmbeddedData,
//   setRange, setXYZProvider, setProvider): any thread but the audio thread,
//   one at a time (the loading or message thread). The provider loads and the
//   range is copied before the write side is taken; only the exchange of
//   fields and the zone parsing run under it.
// - Readers of the content (getBuffer, getDataPtrs, getXYZItems) on other
//   threads, the audio thread included, hold the read side of the data lock
//   (or try it and skip the block). getChannelBuffer takes the read side
//   itself and makes a buffer object: any thread but the audio thread.
// - The getters of ranges, reference, mode and sample rate: any thread but
//   the audio thread (they take the read side).
// - The XYZ provider factory is shared by all buffers of the process and
//   guarded by its own lock; registering happens while modules are built.

#include "ui/data/ComplexDataUIBase.h"
#include "ui/data/VariantBuffer.h"
#include "ui/infrastructure/lockfree/SpinLock.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <memory>

namespace vantor
{

class MultiChannelAudioBuffer : public ComplexDataUIBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MultiChannelAudioBuffer>;

    // The reference of data installed from memory.
    static const juce::String InternalReference;

    //==========================================================================
    // One loaded sample: its audio, the result of loading it (failed: the
    // reference followed by " not found", or a reader's message), the
    // reference text, its loop range (end exclusive) and sample rate.
    class SampleReference : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<SampleReference>;

        SampleReference (bool ok, const juce::String& referenceString);
        ~SampleReference() override;

        // True when loading left no error message.
        bool isUsable() const { return r.getErrorMessage().isEmpty(); }

        juce::AudioSampleBuffer buffer;
        juce::Result r;
        juce::String reference;
        juce::Range<int> loopRange;
        double sampleRate = 0.0;
    };

    //==========================================================================
    // Loads file references for a buffer. Subclasses register the audio
    // formats they read in the format manager.
    class DataProvider : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<DataProvider>;

        DataProvider();
        ~DataProvider() override;

        // The sample of a reference, or null when it cannot be given.
        virtual SampleReference::Ptr loadFile (const juce::String& referenceString) = 0;

        // The full path of the file a reference names; empty when it names
        // none.
        virtual juce::String getAbsolutePath (const juce::String& referenceString) = 0;

        virtual juce::File getRootDirectory();
        virtual void setRootDirectory (const juce::File& newRoot);

        // Reads the whole file with the registered formats (its samples
        // sanitised as the pools' are: what is no finite number becomes 0).
        // Never throws: a file that no format reads gives a failed reference
        // whose message is the file's name (after the last separator, '/' or
        // '\\') followed by " can't be loaded".
        SampleReference::Ptr loadAbsoluteFile (const juce::File& file, const juce::String& referenceString);

        // The failed reference of a file that no format reads, its message as
        // loadAbsoluteFile words it for path.
        static SampleReference::Ptr createUnreadable (const juce::String& path, const juce::String& referenceString);

        juce::AudioFormatManager& getFormatManager() noexcept { return formatManager; }

    protected:
        juce::AudioFormatManager formatManager;

    private:
        SpinLock rootLock;
        juce::String rootDirectory;

        JUCE_DECLARE_WEAK_REFERENCEABLE (DataProvider)
    };

    //==========================================================================
    // The cache of samples that XYZ providers loaded; one per main
    // controller. Guarded by its own lock.
    class XYZPool : public DataProvider
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<XYZPool>;

        XYZPool();
        ~XYZPool() override;

        // The cached sample of that reference, or a new failed one
        // (reference + " not found").
        SampleReference::Ptr loadFile (const juce::String& referenceString) override;

        // An absolute path as a normalised full path; anything else: empty.
        juce::String getAbsolutePath (const juce::String& referenceString) override;

        // The cached sample of that reference, or null.
        SampleReference::Ptr findCached (const juce::String& referenceString) const;

        void addToCache (SampleReference::Ptr sample);

        // Removes the sample; the storage shrinks when less than half used.
        void removeFromCache (SampleReference* sample);

        int getNumCached() const;

    private:
        juce::CriticalSection cacheLock;
        juce::ReferenceCountedArray<SampleReference> cache;
    };

    //==========================================================================
    // One zone of the XYZ mode: half-open key and velocity ranges, the root
    // note, the round-robin group and the sample.
    struct XYZItem
    {
        bool matches (int noteNumber, int velocity, int roundRobinGroup) const noexcept
        {
            return keyRange.contains (noteNumber) && veloRange.contains (velocity) && rrGroup == roundRobinGroup;
        }

        juce::Range<int> veloRange;
        juce::Range<int> keyRange;
        double root = 0.0;
        int rrGroup = 0;
        SampleReference::Ptr data;
    };

    //==========================================================================
    // A multi-sample provider: parses a "{XYZ::<id>}" reference into zones,
    // loading their samples through its file provider into the controller's
    // XYZ pool.
    class XYZProviderBase : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<XYZProviderBase>;

        explicit XYZProviderBase (XYZPool* pool);
        ~XYZProviderBase() override;

        virtual juce::Identifier getId() const = 0;

        // Fills the zones for the whole reference (the provider finds its
        // part behind its own prefix); true on success. May throw a
        // juce::String.
        virtual bool parse (const juce::String& referenceString, juce::Array<XYZItem>& items) = 0;

        // The provider that reads the zones' files.
        virtual DataProvider::Ptr getFileProvider() = 0;

        // A new editor of the provider's content (message thread; the
        // caller owns it), or null when the provider has none.
        virtual ComplexDataUIBase::EditorBase* createEditor() { return nullptr; }

        // The pool's usable sample of the reference, else one loaded through
        // the file provider and added to the pool. Throws the load's error
        // message as a juce::String; null without a file provider.
        SampleReference::Ptr loadFileCached (const juce::String& referenceString);

        void removeFromPool (SampleReference* sample);

        XYZPool* getPool() const noexcept { return pool.get(); }

        // "{XYZ::" + id + "}".
        static juce::String getReferencePrefix (const juce::Identifier& id);

    private:
        XYZPool::Ptr pool;
    };

    using XYZCreateFunction = std::function<XYZProviderBase*()>;

    // The process-wide registry of XYZ providers by id: created with the
    // first buffer and gone with the last.
    class XYZProviderFactory
    {
    public:
        static std::shared_ptr<XYZProviderFactory> getInstance();

        // Adds the pair unless the id is registered already (the first
        // registration wins) or the function is empty; true when added.
        bool registerProvider (const juce::Identifier& id, const XYZCreateFunction& f);

        // The ids in registration order.
        juce::Array<juce::Identifier> getIds() const;

        // A new provider of that id, or null when the id is unknown.
        XYZProviderBase::Ptr create (const juce::Identifier& id) const;

    private:
        mutable juce::CriticalSection lock;
        juce::Array<std::pair<juce::Identifier, XYZCreateFunction>> entries;
    };

    //==========================================================================
    // A listener of a buffer: DisplayIndex -> sampleIndexChanged (value as
    // int), ContentChange -> bufferWasModified, ContentRedirected ->
    // bufferWasLoaded.
    class Listener : public ComplexDataUIUpdaterBase::EventListener
    {
    public:
        void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var value) override;

        virtual void bufferWasLoaded() = 0;
        virtual void bufferWasModified() = 0;
        virtual void sampleIndexChanged (int newSampleIndex) { juce::ignoreUnused (newSampleIndex); }
    };

    //==========================================================================
    MultiChannelAudioBuffer();
    ~MultiChannelAudioBuffer() override;

    // Loads a reference (see the table above); true when new content was
    // installed. With the undo flag set and an undo manager the load is an
    // undoable action. The same reference as the last one changes nothing
    // (false, no event). Without a data provider the reference is stored and
    // nothing loads (false). A provider that gives no sample empties the
    // buffers and the range (false, with an event). An XYZ id that is not
    // registered, or is disabled, selects no provider (false; zones and
    // buffers stay). A sample that failed to load (its result an error) is
    // installed as empty content with an event, but the requested reference
    // stays the stored one (a later save keeps the user's reference) and the
    // load gives false. After a load that gave no sample or a failed one, the
    // same reference loads again (otherwise it changes nothing, false).
    bool fromBase64String (const juce::String& referenceString) override;

    // The reference loaded last.
    juce::String toBase64String() const override;

    // Replaces the data provider (null allowed); loads nothing.
    void setProvider (DataProvider::Ptr newProvider);
    DataProvider::Ptr getProvider() const;

    // When set (and an undo manager is known), loads become undoable.
    void setUseUndoManager (bool shouldUse) noexcept { useUndoManager.store (shouldUse); }
    bool isUsingUndoManager() const noexcept { return useUndoManager.load(); }

    //==========================================================================
    // Selects [start, end) clamped to the file: start at least 0, end between
    // start and the sample count, start at most end. A change copies the
    // range and sends ContentRedirected.
    void setRange (juce::Range<int> newRange);

    // Stores the range clamped into the current range; no event.
    void setLoopRange (juce::Range<int> newLoopRange);

    juce::Range<int> getCurrentRange() const;

    // (0, number of samples).
    juce::Range<int> getTotalRange() const;

    // The loop range limited to the current range (the whole current range
    // when the loop is empty or starts at or after its end); with
    // subtractStart relative to the current range's start.
    juce::Range<int> getLoopRange (bool subtractStart = false) const;

    // Both ranges for a caller that already holds the read side of the data
    // lock (the audio thread's render): they take nothing, since a reader
    // entering the lock a second time waits for a writer that waits for it.
    juce::Range<int> getCurrentRangeWhileReading() const noexcept { return currentRange; }
    juce::Range<int> getLoopRangeWhileReading() const noexcept;

    double getSampleRate() const;

    bool isEmpty() const;

    // The current range's copy (hold the read side of the data lock).
    const juce::AudioSampleBuffer& getBuffer() const noexcept { return rangeBlock->buffer; }
    // Taken without writing the buffer (its not-silent flag is already set),
    // so that readers holding the read side together do not race.
    float* const* getDataPtrs() { return const_cast<float* const*> (rangeBlock->buffer.getArrayOfReadPointers()); }

    // A buffer object that refers, without copying, to one channel of the
    // whole file (full) or of the range copy; void for a channel outside the
    // buffer. It holds a counted reference to the block it shows: after the
    // next load or range change it still shows (and may change) the old
    // data, which is freed when the last such buffer goes.
    juce::var getChannelBuffer (int channelIndex, bool full);

    // Installs data from memory: the reference becomes "{INTERNAL}", the
    // range the whole data; the loop range stays.
    void loadFromEmbeddedData (const juce::AudioSampleBuffer& data, double newSampleRate);

    // A copy of the range (clipped to the file) with every channel.
    juce::AudioSampleBuffer createBufferForRange (juce::Range<int> range) const;

    //==========================================================================
    // Registers the id in the process-wide factory and, for this buffer,
    // the function itself (it wins over the factory's: a provider bound to
    // one instance's controller); the first registration of an id counts.
    void registerXYZProvider (const juce::Identifier& id, const XYZCreateFunction& f);
    void setDisabledXYZProviders (const juce::Array<juce::Identifier>& ids);

    // Registered ids in registration order, without the disabled ones.
    juce::Array<juce::Identifier> getAvailableXYZProviders() const;

    // An empty id or "Single Sample" selects none, as does a disabled or
    // unregistered id; the reference, zones and buffers stay.
    void setXYZProvider (const juce::Identifier& id);

    bool isXYZ() const;
    juce::Identifier getCurrentXYZId() const;

    // The selected XYZ provider (null in single-sample mode), kept alive by
    // the returned pointer after a later selection replaces it.
    XYZProviderBase::Ptr getCurrentXYZProvider() const;

    // The zones (hold the read side of the data lock).
    const juce::Array<XYZItem>& getXYZItems() const noexcept { return xyzItems; }

    SampleReference::Ptr getFirstXYZSample() const;

    // The XYZ id of a reference: the part before the first "}" behind
    // "{XYZ::", after its last ":"; empty for other references.
    static juce::Identifier parseXYZId (const juce::String& referenceString);

    // The text of the last XYZ load that failed in its provider (empty after
    // a load that did not); such a load keeps the zones the buffer had.
    juce::String getLastXYZError() const;

private:
    friend class UndoableBufferLoad;

    static juce::AudioSampleBuffer copyRange (const juce::AudioSampleBuffer& source, juce::Range<int> range);

    std::atomic<double> sampleRate { 0.0 };
    std::atomic<bool> useUndoManager { false };
    juce::Array<juce::Identifier> disabledXYZProviders;
    juce::Array<std::pair<juce::Identifier, XYZCreateFunction>> ownXYZProviders;
    juce::String lastXYZError;
    std::shared_ptr<XYZProviderFactory> xyzFactory;
    juce::Range<int> currentRange;
    juce::Range<int> loopRange;
    juce::String referenceString;
    bool lastLoadFailed = false; // the reference's load gave no sample, or a failed one
    // The whole file and the range copy, each in a block shared with the
    // buffer objects of getChannelBuffer. Never null; a load or range change
    // swaps in new blocks under the write side, the old ones go after it.
    struct SampleBlock : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<SampleBlock>;

        // Marked as not silent before it is shared: the buffer objects that
        // write into it then need not touch the flag (readers run at once).
        SampleBlock() = default;
        explicit SampleBlock (juce::AudioSampleBuffer b) : buffer (std::move (b)) { buffer.setNotClear(); }

        juce::AudioSampleBuffer buffer;
    };

    SampleBlock::Ptr fullBlock { new SampleBlock() };
    SampleBlock::Ptr rangeBlock { new SampleBlock() };
    DataProvider::Ptr provider;
    juce::Array<XYZItem> xyzItems;
    XYZProviderBase::Ptr xyzProvider;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MultiChannelAudioBuffer)
};

// Loads a new reference into a buffer and the previous one back on undo.
class UndoableBufferLoad : public juce::UndoableAction
{
public:
    UndoableBufferLoad (MultiChannelAudioBuffer* b, const juce::String& newReference);

    bool perform() override;
    bool undo() override;

private:
    void load (const juce::String& reference);

    MultiChannelAudioBuffer::Ptr buffer;
    juce::String newValue, oldValue;
};

} // namespace vantor
