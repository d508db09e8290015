#pragma once

// WaveformComponent::Broadcaster: the mix-in through which an oscillator-like
// module (the LFO, the waveform, sine and wavetable generators, the
// waveshapers) publishes the shape it currently produces as a table of values
// for waveform displays.
//
// The module answers getWaveformTableValues with a pointer to its table (it
// keeps owning it), the number of values and a normalisation factor; the
// broadcaster adds how displays draw it (a scale function applied to every
// value, linear interpolation or steps) and when they redraw: the module, or
// any complex data object it connected (tables, slider packs, display ring
// buffers), marks the tables as changed, and the next tick of the
// controller's pooled 30 ms timer hands the tables to every registered
// display (updateData). Display index events of the connected objects (a
// moving read position) do not count as changes.
//
// A display ring buffer connected to the broadcaster gets a
// BroadcasterPropertyObject: the buffer is then one channel of 128 samples,
// and ring-buffer displays draw the broadcaster's first table.
//
// WaveformComponent: draws one of a module's tables (its index) as a line
// across the component, cyclic and, with the broadcaster's interpolation
// mode 1, interpolated between neighbouring values; each value goes through
// the broadcaster's scale function and the normalisation factor. It
// registers with the module's broadcaster when made (once) and leaves it in
// its destructor while the broadcaster still exists; a display whose index
// is beyond the module's displays keeps its last table. Its ring-buffer
// side draws a connected display buffer's first channel the same way. It
// paints through the ring-buffer look-and-feel methods (background in
// colour 12, the path filled in colour 13; colour 14 is the line colour),
// buffered to an image. The "Waveform" panel: WaveformPanel.h.
//
// Threads:
// - markWaveformChanged and the event hook of the connected objects: any
//   thread, the audio thread included (one atomic flag).
// - construction, destruction, connecting objects, listener registration,
//   updateData, suspendStateChanged, the property object's reading of the
//   table and everything of the display component: the message thread (construction and connection may also come
//   from the thread that builds the module; the pooled timer posts its start
//   to the message thread).

#include "ui/data/ComplexDataUIBase.h"
#include "ui/data/SimpleRingBuffer.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"
#include "ui/infrastructure/messaging/SuspendableTimer.h"
#include "ui/views/displays/RingBufferComponentBase.h"

#include <atomic>
#include <functional>

namespace vantor
{

class Processor;

class WaveformComponent;

namespace waveform_detail
{
// The display's registration with a broadcaster.
class ListenerBase
{
public:
    virtual ~ListenerBase() = default;

    // Which of the broadcaster's tables it shows.
    virtual int getWaveformDisplayIndex() const { return 0; }

    // The table to draw from now on (not owned; null with 0 values when
    // the module has none).
    virtual void waveformTableChanged (const float* values, int numValues, float normalizeValue) = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (ListenerBase)
};
} // namespace waveform_detail

class WaveformComponent : public juce::Component,
                          public RingBufferComponentBase,
                          public waveform_detail::ListenerBase
{
public:
    class Broadcaster;

    // The "Waveform" panel (WaveformPanel.h).
    class Panel;

    // Shows the module's table of that index when the module is a
    // broadcaster (registered and fetched at once), else nothing.
    WaveformComponent (Processor* module, int index = 0);
    ~WaveformComponent() override;

    // Draws the current table anew (see the header comment).
    void rebuildPath();

    int getWaveformDisplayIndex() const override { return index; }
    void waveformTableChanged (const float* values, int numValues, float normalizeValue) override;

    // A connected display buffer's first channel becomes the table.
    void refresh() override;
    juce::Colour getColourForAnalyserBase (int colourType) override { return findColour (colourType); }

    void paint (juce::Graphics& g) override;
    void resized() override { rebuildPath(); }

    const juce::Path& getPath() const noexcept { return path; }
    const float* getTableValues() const noexcept { return tableValues; }
    int getNumTableValues() const noexcept { return numValues; }
    Broadcaster* getBroadcaster() const;
    Processor* getProcessor() const;

    // Number of path rebuilds so far (each one repaints).
    int getNumRebuilds() const noexcept { return numRebuilds; }

private:
    int index = 0;
    juce::Path path;
    juce::WeakReference<Processor> processor;
    juce::WeakReference<Broadcaster> broadcaster;
    const float* tableValues = nullptr;
    int numValues = 0;
    float normalizeValue = 1.0f;
    int numRebuilds = 0;

    JUCE_DECLARE_NON_COPYABLE (WaveformComponent)
};

//==============================================================================
class WaveformComponent::Broadcaster : public SuspendableTimer::Manager
{
public:
    // A display of one of the broadcaster's tables (WaveformComponent).
    using Listener = waveform_detail::ListenerBase;

    // The ring-buffer property object that makes a display of the buffer
    // draw the broadcaster's first table.
    class BroadcasterPropertyObject : public SimpleRingBuffer::PropertyObject
    {
    public:
        explicit BroadcasterPropertyObject (Broadcaster* b);

        // "BufferLength" becomes 128 and "NumChannels" 1; true when the value
        // was that already. Any other property is accepted as it is (true).
        bool validateInt (const juce::Identifier& id, int& value) const override;

        // When the first table has exactly 128 values, they replace the read
        // buffer's first channel; otherwise the buffer stays as it is.
        void transformReadBuffer (juce::AudioSampleBuffer& readBuffer) override;

        // A line through (i, -value i) for every value of the first table,
        // after empty sub-paths at (0, 0), (0, -1) and (0, -startValue),
        // scaled into the target when both have an area.
        juce::Path createPath (juce::Range<int> sampleRange, juce::Range<float> valueRange,
                               juce::Rectangle<float> targetBounds, double startValue) const override;

        Broadcaster* getBroadcaster() const { return broadcaster.get(); }

    private:
        juce::WeakReference<Broadcaster> broadcaster;
    };

    // The tick comes from the updater's pooled timer (none without one).
    explicit Broadcaster (PooledUIUpdater* updater);
    ~Broadcaster() override;

    // The module's table for a display index: a pointer to its first value
    // (null for none), the number of values and the normalisation factor.
    virtual void getWaveformTableValues (int displayIndex, const float** tableValues, int& numValues, float& normalizeValue) = 0;

    virtual int getNumWaveformDisplays() const { return 1; }

    // For each display index from 0 to getNumWaveformDisplays() - 1 (asked
    // again after every index), hands the registered displays of that index
    // the table (the defaults: none, 0 values, 1.0 when the module gives
    // nothing). A display of an index beyond them keeps what it has.
    void updateData();

    // Marks the tables as changed; the next tick calls updateData.
    void markWaveformChanged() noexcept { dirty.store (true, std::memory_order_release); }
    bool isWaveformChangePending() const noexcept { return dirty.load (std::memory_order_acquire); }

    // Enabling listens to the object's changes and, for a display ring
    // buffer, installs a new BroadcasterPropertyObject on it; disabling
    // stops listening. Nothing for a null object.
    void connectWaveformUpdaterToComplexUI (ComplexDataUIBase* d, bool enable);

    // Suspending stops the tick, resuming starts it again.
    void suspendStateChanged (bool shouldBeSuspended) override;
    bool isWaveformUpdateSuspended() const noexcept { return suspended; }

    // A display is registered once.
    void addWaveformListener (Listener* l);
    void removeWaveformListener (Listener* l);
    int getNumWaveformListeners() const noexcept { return listeners.size(); }

    // How displays draw the values: the scale function is applied to every
    // value (identity unless the module sets one); interpolation mode 1 draws
    // lines between neighbouring values, any other mode steps.
    std::function<float (float)> scaleFunction = [] (float v) { return v; };
    int interpolationMode = 1;

private:
    class Updater : public PooledUIUpdater::SimpleTimer,
                    public ComplexDataUIUpdaterBase::EventListener
    {
    public:
        Updater (Broadcaster& b, PooledUIUpdater* u);

        void timerCallback() override;
        void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var value) override;

    private:
        Broadcaster& owner;
    };

    std::atomic<bool> dirty { false };
    bool suspended = false;
    Updater updater;
    juce::Array<juce::WeakReference<Listener>> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Broadcaster)
    JUCE_DECLARE_NON_COPYABLE (Broadcaster)
};

} // namespace vantor
