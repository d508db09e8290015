#pragma once

// The displays of display ring buffers (ui/data/SimpleRingBuffer.h).
//
// RingBufferComponentBase: the base of every component that shows a ring
// buffer. It holds the buffer (counted), listens to its events and runs its
// refresh on the message thread: at once for an event that arrives there,
// otherwise posted with SafeAsyncCall and dropped when the display has been
// deleted meanwhile. Binding a buffer (setComplexDataUIBase) registers with
// its updater and refreshes at once; null or data of another kind clears
// the reference. It draws through LookAndFeelMethods, whose hooks a scripted
// look-and-feel replaces ("drawAnalyserBackground", "drawAnalyserPath",
// "drawAnalyserGrid"; the goniometer dots have no script name); the base
// installs its DefaultLookAndFeel as its owned special look-and-feel. The
// display colours are asked by colour type: 12 background ("bgColour"),
// 13 item ("itemColour1"), 14 second item ("itemColour2"); the base answers
// transparent black, white at alpha 0x0D and white at alpha 0xE6.
//
// ModPlotter: the default display of a ring buffer, 256 x 80. Without a
// negative value seen it plots the largest magnitude of channel 0 per
// column between the bottom (0) and the top (1); the first negative minimum
// makes it signed for good, auto-ranged over the widest range it has seen.
// Values that are no normal float count as 0. Colour ids 0 (background),
// 1 (fill) and 2 (line) answer the colour types 12, 13 and 14.
//
// The analyser drawing bases (their node displays: nodes/analyse/
// AnalyserDisplays.h):
// - OscilloscopeBase: background, a grid of three horizontal lines (the
//   middles of both halves and the centre) and the property object's path
//   of the read buffer within -1 ... 1.
// - FFTDisplayBase: background, the frequency grid (lines at 5, 50 and 500
//   on a logarithmic axis of 1 ... 1000 over width - 5 from 2.5, scaled to
//   the full height) and the property object's spectrum path.
// - GoniometerBase: a square of the smaller side, centred, with its two
//   diagonals; every paint makes a new set of 128 dots from the read buffer
//   in the next of six slots and draws all six sets, the newest with age 0.
// The oscilloscope and goniometer painters (and the spectrum's path) read
// the buffer under a try of its data lock and its writer lock: while a
// resize holds the buffer they skip the frame instead of waiting. They let
// go of it before the hooks draw (a script's hook may resize the buffer,
// which waits for every reader of it).
//
// Threads: everything on the message thread, except the event entry
// (onComplexDataEvent), which may come from any thread that sends a
// synchronous event of the buffer (not the audio thread: those are
// pending); it then only posts the refresh.

#include "ui/data/SimpleRingBuffer.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"
#include "ui/views/displays/ComponentWithDefinedSize.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <utility>

namespace juce::dsp
{
class FFT;
}

namespace vantor
{

class RingBufferComponentBase : public ComplexDataUIBase::EditorBase,
                                public ComplexDataUIUpdaterBase::EventListener
{
public:
    enum ColourId
    {
        bgColour = 12,
        fillColour = 13,
        lineColour = 14
    };

    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods();

        virtual void drawAnalyserBackground (juce::Graphics& g, RingBufferComponentBase& ac, juce::Rectangle<float> areaToFill);
        virtual void drawAnalyserPath (juce::Graphics& g, RingBufferComponentBase& ac, const juce::Path& p);

        // The dots of one set, ageIndex 0 the newest; the alpha of colour 13
        // falls with the age (1, 0.5, 0.3, 0.2, 0.1, 0.05, 0, 0: the bytes
        // 255, 128, 77, 51, 26, 13, 0, 0); an age outside 0 ... 7 draws with
        // alpha 0. Never given to a script.
        virtual void drawGonioMeterDots (juce::Graphics& g, RingBufferComponentBase& ac,
                                         const juce::RectangleList<float>& dots, int ageIndex);

        virtual void drawAnalyserGrid (juce::Graphics& g, RingBufferComponentBase& ac, const juce::Path& p);

        // The alpha of a dot set of that age (0 outside 0 ... 7), and as a
        // byte (times 255, halves rounded up).
        static float getDotAlpha (int ageIndex) noexcept;
        static juce::uint8 getDotAlphaByte (int ageIndex) noexcept;
    };

    class DefaultLookAndFeel : public GlobalVantorLookAndFeel,
                               public LookAndFeelMethods
    {
    };

    RingBufferComponentBase();
    ~RingBufferComponentBase() override;

    // Unregisters from the current buffer, holds the data when it is a ring
    // buffer (null otherwise) and registers with it, then refreshes.
    void setComplexDataUIBase (ComplexDataUIBase* newData) override;

    // Draws the content anew from the buffer (message thread).
    virtual void refresh() = 0;

    // An event of the buffer, on the message thread; the default refreshes.
    // Displays that follow the display index read it here.
    virtual void handleBufferEvent (ComplexDataUIUpdaterBase::EventType type, const juce::var& value);

    virtual juce::Colour getColourForAnalyserBase (int colourType);

    // The colour flag (off at construction): a display that honours it (the
    // node graph's goniometer) takes its colours 12 to 14 from the
    // component's own colour table while it is set.
    void setUseOwnColours (bool shouldUseOwnColours) noexcept { ownColours = shouldUseOwnColours; }
    bool usesOwnColours() const noexcept { return ownColours; }

    // The event entry: hands the event to handleBufferEvent on the message
    // thread (see above). Final:
    // the updater reaches it through a member of the base (see below).
    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var value) final;

    SimpleRingBuffer* getRingBuffer() const noexcept { return rb.get(); }

    // The drawing hooks of the component's look-and-feel, else of the
    // default look-and-feel the base keeps for itself.
    LookAndFeelMethods& getDrawingMethods();

protected:
    // Whether the buffer can be read now without waiting: a try of the data
    // lock (or the calling thread holds its write side, or it is disabled)
    // and of the writer lock. Skip the frame when not.
    struct ScopedTryRead
    {
        explicit ScopedTryRead (SimpleRingBuffer& b) noexcept;

        bool canRead() const noexcept { return ok; }

    private:
        SpinReadWriteLock::ScopedTryRead dataRead;
        juce::ScopedTryLock writerRead;
        bool ok = false;

        JUCE_DECLARE_NON_COPYABLE (ScopedTryRead)
    };

    SimpleRingBuffer::Ptr rb;

private:
    bool ownColours = false;

    // What registers with the buffer's updater in place of the display: a
    // member, which leaves the updater in the base's destructor before it
    // dies itself. The updater may call it on another thread while the
    // message thread already destroys the display's derived parts; it then
    // reaches the event entry without a virtual call on the display, whose
    // vtable changes meanwhile.
    struct EventEntry : public ComplexDataUIUpdaterBase::EventListener
    {
        explicit EventEntry (RingBufferComponentBase& o) noexcept : owner (o) {}

        void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var value) override
        {
            owner.RingBufferComponentBase::onComplexDataEvent (type, std::move (value));
        }

        RingBufferComponentBase& owner;
    };

    EventEntry eventEntry { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE (RingBufferComponentBase)
    JUCE_DECLARE_NON_COPYABLE (RingBufferComponentBase)
};

//==============================================================================
class ModPlotter : public juce::Component,
                   public RingBufferComponentBase,
                   public ComponentWithDefinedSize
{
public:
    enum ColourIds
    {
        backgroundColour,
        pathColour,
        outlineColour
    };

    ModPlotter();

    void refresh() override;
    void paint (juce::Graphics& g) override;

    juce::Colour getColourForAnalyserBase (int colourType) override;
    juce::Rectangle<int> getFixedBounds() const override { return { 0, 0, 256, 80 }; }

    bool isBipolar() const noexcept { return bipolar; }
    juce::Range<float> getSeenRange() const noexcept { return { lowestValue, highestValue }; }
    const juce::Path& getPlotPath() const noexcept { return p; }

    // Samples per column for the current width and buffer.
    int getSamplesPerColumn() const;

private:
    bool bipolar = false;
    float lowestValue = 0.0f;
    float highestValue = 1.0f;
    juce::Path p;
};

//==============================================================================
class OscilloscopeBase : public RingBufferComponentBase
{
public:
    OscilloscopeBase();
    ~OscilloscopeBase() override;

    // The grid of a display of that size: three horizontal lines.
    static juce::Path createGrid (juce::Rectangle<int> bounds);

protected:
    void drawWaveform (juce::Graphics& g);

private:
    // Scratch storage of the engine's other oscilloscopes.
    juce::HeapBlock<float> leftSamples, rightSamples;
    int numLeftSamples = 0, numRightSamples = 0;
    int counterLeft = 1, counterRight = 1;
};

//==============================================================================
class FFTDisplayBase : public RingBufferComponentBase
{
public:
    FFTDisplayBase();
    ~FFTDisplayBase() override;

    // The sample rate the spectrum is drawn with.
    virtual double getSamplerate() const = 0;

    // Repaints on the message thread (posted from any other thread).
    void refresh() override;

    // The frequency grid of a display of that size.
    static juce::Path createGrid (juce::Rectangle<int> bounds);

protected:
    void drawSpectrum (juce::Graphics& g);

    // Settings of the engine's other spectrum displays.
    struct Properties
    {
        int domain = 1;
        juce::Range<double> dbRange { -50.0, 0.0 };
        int window = 1;
        std::function<float (float)> freq2x, gain2y;
    } fftProperties;

    std::unique_ptr<juce::dsp::FFT> fftObject;
    juce::AudioSampleBuffer windowBuffer, fftBuffer;
};

//==============================================================================
class GoniometerBase : public RingBufferComponentBase
{
public:
    static constexpr int NumShapes = 6;
    static constexpr int NumDots = 128;

    GoniometerBase();
    ~GoniometerBase() override;

    // The dots of the read buffer in a square area of side s (see the
    // header comment); empty with fewer than two channels. A dot that would
    // lie beyond the visible area (the display's bounds) is put just
    // outside it, where it stays as unseen.
    static juce::RectangleList<float> createDots (const juce::AudioSampleBuffer& b, juce::Rectangle<float> square,
                                                  juce::Rectangle<float> visibleArea);

    // The centred square of a display of that size.
    static juce::Rectangle<float> getSquare (juce::Rectangle<int> bounds);

    int getCurrentShapeIndex() const noexcept { return shapeIndex; }
    // The set in that slot (taken modulo 6, negative slots too).
    const juce::RectangleList<float>& getShape (int slot) const { return shapes[(size_t) ((slot % NumShapes + NumShapes) % NumShapes)]; }

protected:
    void paintSpacialDots (juce::Graphics& g);

private:
    std::array<juce::RectangleList<float>, NumShapes> shapes;
    int shapeIndex = 0;
};

} // namespace vantor
