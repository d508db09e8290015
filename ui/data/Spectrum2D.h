#pragma once

// Spectrum2D: the engine's spectrogram worker. It turns channel 0 of an audio
// buffer into a grid of shaped magnitudes (one channel per time frame, one
// sample per frequency position, lowest frequencies at position 0, values
// 0 ... 1), colours that grid into an image through a colour lookup table
// and draws the image rotated so that time runs from left to right and
// frequency from bottom to top.
//
// A Spectrum2D is short-lived: a holder (the script FFT object, the audio
// thumbnail) makes one for a buffer, hands it its own Parameters,
// calls Parameters::initialiseFFTSize while their FFT size is still 0,
// computes the spectrum buffer and the image and keeps only the image. A
// holder on a thread that may be told to exit sets shouldExit: the
// computation then stops between frames.
//
// Spectrum2D::Parameters: the eight settings in a reference-counted object
// with a change broadcaster of (identifier, value). Set rules:
//   "FFTSize"           order limited to 7 ... 13, the size is 2^order;
//                       reading gives the order (0 until initialised)
//   "DynamicRange"      limited to 10 ... 300 dB
//   "Oversampling"      frames per FFT length, limited to 1 ... 128
//   "ColourScheme"      forwarded to the lookup table (0 ... 4)
//   "GainFactor"        1000 means "scale the peak to 1", else a gain in dB
//   "ResamplingQuality" the text "Low", "Mid" or "High" (other texts change
//                       nothing); reading gives the name; "High" selects
//                       cubic interpolation, the others linear
//   "Gamma"             exponent in hundredths, limited to 0 ... 150
//   "WindowType"        SpectrumTools window number (0 ... 6)
// Numbers reach the settings through the checked integer conversion.
// Parameters::Editor edits them with one combo box each (item id k sets the
// value k - 1; for "ResamplingQuality" the name of index k - 1) above a
// level legend.
//
// Spectrum2D::LookupTable: 512 colours of a gradient from black to white
// with the stops of one of four schemes (scheme 0 and others: no stops).
//
// Spectrum2D::Holder: whoever keeps Parameters and asks for spectrograms; it
// maps levels and frequency positions (default 1 - x^0.2).
//
// SpectrumTools: the window, magnitude, phase and scaling routines shared by
// the spectrogram and the script FFT object; windows are JUCE's
// dsp::WindowingFunction tables (Kaiser with beta 15), optionally
// normalised to a mean of 1.
//
// Threads: a Spectrum2D is used by one thread, the holder's choice (a script
// thread, a loading thread); it reads its parameters without a lock (the
// eight settings are atomics, the size read once per computation), a change
// meanwhile counts from the next computation. The colour table is refilled
// in place: change the scheme from the computing thread. Parameters are set by
// their holder's thread; their broadcaster delivers initialiseFFTSize's and
// loadFromJSON's messages on the message thread, set's on the setter's
// thread when asked synchronously. draw and the editor: message thread.
// Nothing here may run on the audio thread (every computation allocates),
// apart from Parameters::set of a number without notification, called with
// a premade identifier (the FFT object's setOverlap in a MIDI callback).

#include "ui/infrastructure/messaging/LambdaBroadcaster.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <atomic>

namespace vantor
{

struct SpectrumTools
{
    // Window numbers 0 ... 6: "Rectangle", "Triangle", "Hamming", "Hann",
    // "Blackman Harris", "Kaiser", "FlatTop"; any other number gives "".
    static juce::String getWindowName (int windowType);
    static juce::Array<int> getAvailableWindowTypes();

    // Multiplies numSamples samples by the window of that type computed for
    // numSamples points (Rectangle leaves them as they are, an unknown type
    // clears them). With normalise the window's mean is 1.
    static void applyWindow (int windowType, float* samples, int numSamples, bool normalise);

    // applyWindow over the first half of channel 0 (the rest is the
    // transform's room); clears the buffer's known-silent flag.
    static void applyWindowToBuffer (int windowType, juce::AudioSampleBuffer& buffer, bool normalise);

    // Per complex pair (re, im) of the input: sqrt(re² + im²), atan2(im, re);
    // toComplex writes (m cos p, m sin p) pairs for numValues values.
    static void toMagnitudes (const float* complexPairs, float* magnitudes, int numValues);
    static void toPhases (const float* complexPairs, float* phases, int numValues);
    static void toComplex (const float* phases, const float* magnitudes, float* complexPairs, int numValues);

    // The transform scaling of a spectrum of numSamples values. Forward:
    // times 2 / numSamples, then with decibels 20 log10(v) floored at -100
    // (v <= 0 gives -100). Inverse: with decibels v > -100 becomes
    // 10^(v / 20), others 0; then times numSamples / 2, so that the inverse
    // undoes the forward scaling (a floored -100 dB comes back as 0).
    static void scaleSpectrum (float* samples, int numSamples, bool decibels, bool inverse);

    // The position of a frequency on a logarithmic 20 Hz ... 20 kHz axis
    // drawn in size pixels: log(f / 20) / log(1000) * (size - 5) + 2.5.
    static float getFrequencyPosition (float frequency, float size);
};

class Spectrum2D
{
public:
    class LookupTable;
    class Parameters;
    struct Holder;

    class LookupTable : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<LookupTable>;

        static constexpr int numColours = 512;

        // Scheme 2.
        LookupTable();

        // Fills the colours for the scheme; the current scheme changes
        // nothing.
        void setColourScheme (int newScheme);
        int getColourScheme() const noexcept { return colourScheme; }

        // The colour at index roundToInt(v * 512) (limited to 0 ... 511) with
        // red, green and blue times v * 0.7 + 0.3 (limited to 0 ... 1),
        // opaque.
        juce::Colour getColour (float value) const noexcept;

        // The same as raw channels; alpha is the largest of the three.
        juce::PixelARGB getPixel (float value) const noexcept;

    private:
        void fill (int scheme);

        int colourScheme = -1;
        std::array<juce::PixelARGB, numColours> colours {};
    };

    class Parameters : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<Parameters>;

        class Editor;

        Parameters();
        ~Parameters() override;

        // The eight identifiers in load and save order.
        static const juce::Array<juce::Identifier>& getAllIds();

        // The value (ints; the name for "ResamplingQuality"), 0 for other
        // identifiers.
        juce::var get (const juce::Identifier& id) const;

        // Applies the set rule; other identifiers change nothing. Unless n is
        // dontSendNotification the broadcaster sends (id, value as integer)
        // with n, also when nothing changed.
        void set (const juce::Identifier& id, const juce::var& value, juce::NotificationType n);

        // Each of the eight as a property named by its identifier.
        void saveToJSON (juce::DynamicObject* object) const;

        // Sets each of the eight the value's object has (none without an
        // object), without notification, then sends ("Allofem", 0)
        // asynchronously.
        void loadFromJSON (const juce::var& value);

        // "FFTSize" 11 (2048) without notification; ("All", -1) stored as the
        // last message and sent asynchronously to any listeners.
        void initialiseFFTSize();

        int getFFTSize() const noexcept { return fftSize; }
        int getOrder() const noexcept { return order; }
        int getOversampling() const noexcept { return oversampling; }
        int getDynamicRange() const noexcept { return dynamicRange; }
        int getGainFactor() const noexcept { return gainFactor; }
        int getGamma() const noexcept { return gamma; }
        int getResamplingQuality() const noexcept { return quality; }
        int getWindowType() const noexcept { return windowType; }
        LookupTable::Ptr getLookupTable() const { return lookupTable; }

        static const juce::StringArray& getResamplingQualityNames();

        LambdaBroadcaster<juce::Identifier, int> notifier;

    private:
        // Read without a lock by the computing thread while a holder's
        // thread (or an audio thread, for the FFT object's overlap) sets them.
        std::atomic<int> dynamicRange { 110 };
        std::atomic<int> order { 0 };
        std::atomic<int> oversampling { 4 };
        std::atomic<int> fftSize { 0 };
        std::atomic<int> gainFactor { 1000 };
        std::atomic<int> gamma { 60 };
        std::atomic<int> quality { 0 };
        std::atomic<int> windowType { 4 };
        LookupTable::Ptr lookupTable;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Parameters)
        JUCE_DECLARE_NON_COPYABLE (Parameters)
    };

    struct Holder
    {
        virtual ~Holder();

        virtual Parameters::Ptr getParameters() const = 0;

        // Gain to a display position: with r the dynamic range, d =
        // 20 log10(gain) (-r for gains not above 0) limited below by -r;
        // ((d + r) / r)².
        virtual float mapLevel (float gain) const;

        // Normalised output position to normalised bin position.
        virtual double mapFrequencyPosition (double x) const { return defaultFrequencyPosition (x); }

        static double defaultFrequencyPosition (double x) { return 1.0 - std::pow (x, 0.2); }

        JUCE_DECLARE_WEAK_REFERENCEABLE (Holder)
    };

    // New default parameters; the holder may be null (default mapping).
    Spectrum2D (Holder* holder, const juce::AudioSampleBuffer& source);

    // The most frames a spectrum has (the height of its image, the width a
    // screen shows; the FFT size limits the values per frame to 4096).
    static constexpr juce::int64 maxFrames = 2048;

    // One channel per frame, FFT size / 2 values each, 0 ... 1; empty with
    // fewer than two frames or without an FFT size. A frame starts at every
    // hop (FFT size / oversampling); with more hops than maxFrames at every
    // stride-th one (the smallest stride that keeps to maxFrames), so the
    // frames still cover the whole source.
    juce::AudioSampleBuffer createSpectrumBuffer() const;

    // Width = values per frame, height = frames; ARGB with useAlpha, else
    // RGB. An empty buffer gives an invalid image.
    juce::Image createSpectrumImage (const juce::AudioSampleBuffer& spectrum) const;

    // Draws the image rotated by three quarter turns and scaled to fill the
    // area (frames from left to right, frequency upwards).
    static void draw (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area,
                      juce::Graphics::ResamplingQuality quality = juce::Graphics::mediumResamplingQuality);

    Parameters::Ptr parameters;
    juce::WeakReference<Holder> holder;
    const juce::AudioSampleBuffer& source;
    bool useAlpha = false;

    // Asked before each frame of createSpectrumBuffer (may be empty): true
    // abandons the computation, which then gives an empty buffer (a holder's
    // thread that was told to exit).
    std::function<bool()> shouldExit;

private:
    JUCE_DECLARE_NON_COPYABLE (Spectrum2D)
};

class Spectrum2D::Parameters::Editor : public juce::Component,
                                       private juce::ComboBox::Listener
{
public:
    explicit Editor (Parameters::Ptr parametersToEdit);
    ~Editor() override;

    // The combo box of a parameter (null for other names).
    juce::ComboBox* getComboBox (const juce::Identifier& id) const;

    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int legendHeight = 60;

private:
    void comboBoxChanged (juce::ComboBox* box) override;
    void refreshSelections();

    Parameters::Ptr parameters;
    juce::OwnedArray<juce::ComboBox> boxes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};

} // namespace vantor
