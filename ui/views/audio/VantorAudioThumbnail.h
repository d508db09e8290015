#pragma once

// VantorAudioThumbnail: the waveform renderer of the engine. It turns one or
// two channels of float samples (two VariantBuffer values, or an audio-format
// reader it decodes itself) into drawable results: outline paths (display
// mode 0) or a downsampled curve that painting turns into a path or bars
// (display mode 1). Painting only draws the prepared results, through the
// look-and-feel's LookAndFeelMethods (the thumbnail installs its own
// DefaultLookAndFeel; an owner may set another), with the area outside the
// selected range dimmed.
//
// Reduction: material with fewer samples than the options'
// multithreadThreshold (after the manual downsample factor) is reduced on
// the calling thread; larger material on the "Thumbnail Generator" thread
// while the old result stays on screen, swapped in whole when the run ends.
// Reduction needs a width: while width x transform scale is below 1 nothing
// is reduced (the next resize rebuilds). A run started later never has its
// result replaced by an earlier one that ends after it; a run whose source
// was replaced (setBuffer, setReader, clear) or whose result a later run
// swapped in stops at its next block. While a run decodes a reader, other
// runs leave the material to it; a run stopped before its decoding ended (a
// restart for a new size) hands the reader to the next run, while one stopped
// after it has installed the channels hands nothing back (a reader is
// decoded and broadcast once).
//
// Readers: the thumbnail decodes a reader in blocks on the run's thread
// after PoolHelpers::isDecodableSize admitted its stated size (a reader that
// fails leaves the thumbnail clear), keeps the two channels as its buffers
// and publishes them once on sampleBroadcaster (delivered on the message
// thread).
//
// Spectrogram: with a spectrum alpha above 0 the run also computes a
// spectrogram of the left channel (Spectrum2D, with the thumbnail's own
// parameters), drawn under the waveform.
//
// Render options: asked from the look-and-feel (getThumbnailRenderOptions)
// at a rebuild on the message thread until an answer has dynamicOptions
// false; a rebuild asked for on another thread uses the options it has.
// Script answers are sanitised by the script look-and-feel.
//
// Colours (setColour, looked up through findColour): 0 background
// (transparent), 1 outline (0xa2181818), 2 fill (0xffcccccc).
//
// Threads:
// - setBuffer, setReader, clear, rebuild, repaintAsync, getNextZero,
//   getTotalLength, setDisplayGain: any thread but an audio thread (the
//   shared fields are under the thumbnail's lock, and a synchronous
//   reduction allocates on the caller's thread and posts its repaint to the
//   message thread).
// - construction, destruction, layout, painting, setRange,
//   setDrawHorizontalLines, setSpectrumAndWaveformAlpha, the look-and-feel
//   and createPreview: the message thread.
// - the destructor asks a running reduction to stop and waits until it has
//   ended (the run looks at its exit flag between blocks of samples and
//   between spectrogram frames); it never kills the thread.

#include "ui/data/Spectrum2D.h"
#include "ui/infrastructure/messaging/LambdaBroadcaster.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vantor
{

class VantorAudioThumbnail : public juce::Component,
                             public juce::AsyncUpdater,
                             public Spectrum2D::Holder
{
public:
    enum ColourIds
    {
        backgroundColourId = 0,
        outlineColourId = 1,
        fillColourId = 2
    };

    // Compared as a whole to detect a change.
    struct RenderOptions
    {
        int displayMode = 0;                 // 0: outline paths; 1: downsampled curve built at paint time
        float manualDownSampleFactor = -1.0f; // -1: automatic; otherwise the factor as an integer, at least 1
        int multithreadThreshold = 44100;    // fewer samples are reduced on the calling thread
        bool drawHorizontalLines = false;    // lines at one and three quarters of each channel's height
        bool scaleVertically = false;        // fit the outline to the material's peak
        float displayGain = 1.0f;            // applied before clamping to [-1, 1]
        bool useRectList = false;            // mode 1: bars instead of a curve (set by the reduction)
        int forceSymmetry = 0;               // 0: symmetric peaks above 60 samples a point; 2: always; else never
        bool dynamicOptions = false;         // ask the look-and-feel again before every rebuild

        bool operator== (const RenderOptions& o) const noexcept;
        bool operator!= (const RenderOptions& o) const noexcept { return ! (*this == o); }
    };

    // The thumbnail's drawing. The implementations here are the engine's
    // default look.
    struct LookAndFeelMethods
    {
        virtual ~LookAndFeelMethods() = default;

        // The background of one channel's area (and the quarter lines).
        virtual void drawThumbnailBackground (juce::Graphics& g, VantorAudioThumbnail& th, bool areaIsEnabled, juce::Rectangle<int> area);

        // A prepared outline (filled, then stroked).
        virtual void drawThumbnailPath (juce::Graphics& g, VantorAudioThumbnail& th, bool areaIsEnabled, const juce::Path& path);

        // The bars of display mode 1.
        virtual void drawThumbnailRectangleList (juce::Graphics& g, VantorAudioThumbnail& th, bool areaIsEnabled,
                                                 const juce::RectangleList<float>& rectangles);

        // A text box over the waveform (owners draw file names with it).
        virtual void drawThumbnailText (juce::Graphics& g, VantorAudioThumbnail& th, const juce::String& text, juce::Rectangle<float> area);

        // A range overlay of an owner (areaIndex is the owner's kind of range).
        virtual void drawThumbnailRange (juce::Graphics& g, VantorAudioThumbnail& th, juce::Rectangle<float> area, int areaIndex,
                                         juce::Colour c, bool areaEnabled);

        // The playback position.
        virtual void drawThumbnailRuler (juce::Graphics& g, VantorAudioThumbnail& th, int xPosition);

        // The options to render with; the default gives them back unchanged.
        // Asked on the message thread only.
        virtual RenderOptions getThumbnailRenderOptions (VantorAudioThumbnail& th, const RenderOptions& defaultOptions);
    };

    class DefaultLookAndFeel : public juce::LookAndFeel_V3,
                               public LookAndFeelMethods
    {
    };

    // The thread of the background reductions. Its run reduces the
    // thumbnail's current source; the thumbnail outlives every run (its
    // destructor waits for the thread).
    class LoadingThread : public juce::Thread
    {
    public:
        explicit LoadingThread (VantorAudioThumbnail& owner);
        void run() override;

    private:
        VantorAudioThumbnail& parent;
    };

    // What one reduction of one channel produces.
    struct ChannelResult
    {
        juce::Path path;       // modes other than 1
        bool hasData = false;  // the path holds more than its start points
        bool useRectList = false;
    };

    // The reduction of one channel of n samples to width W (headless; the
    // thread's run uses it). Mode 1 writes into `downsampled` (made for
    // the left channel with numChannels channels) and builds no path.
    // `shouldExit` is asked before each block (may be empty); false when it
    // asked to stop.
    static bool reduceChannel (const float* samples, int numSamples, double width, const RenderOptions& options, bool isLeft,
                               int numChannels, juce::AudioSampleBuffer& downsampled, ChannelResult& result,
                               const std::function<bool()>& shouldExit = {});

    // The zero crossing nearest to index in `samples` (see getNextZero).
    static int findNextZero (const float* samples, int numSamples, int index);

    VantorAudioThumbnail();
    ~VantorAudioThumbnail() override;

    // Stores the rate when above 0; then, unless both the old and the new
    // left buffer are empty, installs both values (right void: mono) and
    // rebuilds. A pending reader is dropped.
    void setBuffer (double newSampleRate, const juce::var& left, const juce::var& right);

    // Replaces the pending reader (null: clear); numSamples -1 means the
    // reader's length. The next run decodes it.
    void setReader (std::unique_ptr<juce::AudioFormatReader> newReader, juce::int64 numSamples = -1);

    // Back to the start state: no buffers, no results, no reader.
    void clear();

    // leftBound = left, rightBound = width - right (pixels drawn dimmed at
    // each side).
    void setRange (int left, int right);

    // A value other than 1 switches scaleVertically off; takes effect at the
    // next rebuild.
    void setDisplayGain (float gain);
    void setDrawHorizontalLines (bool shouldDraw);

    // Opacity of the spectrogram layer (0: none) and of the waveform layer.
    void setSpectrumAndWaveformAlpha (float newSpectrumAlpha, float newWaveformAlpha);

    double getTotalLength() const;
    double getSampleRate() const;

    // The zero crossing nearest to the sample index in the left buffer, or
    // the index itself (no buffer, an index outside it, no crossing).
    int getNextZero (int sampleIndex) const;

    // Reduces again: on the calling thread with force or for small material,
    // else on the loading thread.
    void rebuild (bool force);

    // A repaint on the message thread (any thread).
    void repaintAsync();

    // The buffer rendered into an image of width x 150 pixels with quarter
    // lines, reduced on the calling thread (message thread); a width below 1
    // gives a null image.
    static juce::Image createPreview (const juce::AudioSampleBuffer& buffer, int width);

    // Copies for owners and tests (under the lock).
    RenderOptions getRenderOptions() const;
    void setRenderOptions (const RenderOptions& newOptions);
    bool isClear() const;
    juce::Path getLeftWaveform() const;
    juce::Path getRightWaveform() const;
    juce::AudioSampleBuffer getDownsampledBuffer() const;
    juce::Image getSpectrumImage() const;
    juce::var getLeftBuffer() const;
    juce::var getRightBuffer() const;
    int getLeftBound() const noexcept { return leftBound; }
    int getRightBound() const noexcept { return rightBound; }
    float getWaveformAlpha() const noexcept { return waveformAlpha; }
    bool isLoadingThreadRunning() const { return loadingThread.isThreadRunning(); }

    // Spectrum2D::Holder
    Spectrum2D::Parameters::Ptr getParameters() const override { return spectrumParameters; }

    // The two channel buffers of a decoded reader (message thread).
    LambdaBroadcaster<juce::var, juce::var> sampleBroadcaster;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void handleAsyncUpdate() override;

private:
    // The reduction of the current source; thread is null for a run on the
    // calling thread.
    void performRun (juce::Thread* thread);

    bool fetchOptions();
    LookAndFeelMethods& getMethods();
    void drawSection (juce::Graphics& g, bool enabled);
    void buildDownsampledChannel (int channel, juce::Rectangle<int> area, juce::Path& path, juce::RectangleList<float>& bars);

    DefaultLookAndFeel defaultLaf;
    float waveformAlpha = 1.0f;
    float spectrumAlpha = 0.0f;
    RenderOptions options;
    bool optionsFetched = false;
    juce::AudioSampleBuffer downsampledBuffer;
    double sampleRate = 44100.0;
    bool rebuildOnResize = true;
    bool destroying = false;
    std::atomic<bool> repaintPending { false };
    std::atomic<bool> rebuildPending { false };

    mutable juce::CriticalSection lock;
    LoadingThread loadingThread;
    Spectrum2D::Parameters::Ptr spectrumParameters;
    bool rebuildSpectrum = true;
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::var leftBuffer, rightBuffer;
    bool clearFlag = true;
    juce::Path leftWaveform, rightWaveform;
    juce::RectangleList<float> leftPeaks, rightPeaks;
    int leftBound = -1, rightBound = -1;
    double lengthInSeconds = 0.0;
    juce::Image spectrumImage;

    // The size the runs reduce to, taken at each layout (the run reads them
    // under the lock, never the component itself).
    int layoutWidth = 0, layoutHeight = 0;
    float layoutScale = 1.0f;

    // Each run draws a ticket when it takes its source; a result is swapped
    // in only when no later ticket was swapped in before. Both change under
    // the lock; a run looks at swappedTicket between blocks without it.
    juce::int64 runTickets = 0;
    std::atomic<juce::int64> swappedTicket { 0 };

    // Counts the sources (setBuffer, setReader, clear): a run whose source
    // was replaced keeps nothing. While a run decodes a reader, other runs
    // leave the reduction to it.
    std::atomic<juce::int64> sourceGeneration { 0 };
    bool readerInFlight = false;

    JUCE_DECLARE_NON_COPYABLE (VantorAudioThumbnail)
};

} // namespace vantor
