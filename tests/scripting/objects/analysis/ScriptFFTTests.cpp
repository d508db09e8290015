// The script object "FFT": its constants, preparation (refused sizes, the
// channel sets, re-preparing), chunk offsets and hops, magnitudes and
// phases of known signals, overlap-add resynthesis, inputs outside the
// contract, calls from inside its own functions, and the spectrogram PNGs.
// The object is made by a compiled script (Engine.createFFT), whose
// functions record what they receive; the Buffers come from the test.

#include "scripting/objects/analysis/ScriptFFT.h"
#include "scripting/objects/files/ScriptFile.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace vantor::test
{
namespace
{

using ScriptingObjects::ScriptFFT;
using juce::var;

const char* fftScript = R"(
var fft = Engine.createFFT();
var offsets = [];
var lengths = [];
var lastArg = 0;
var peaks = [];
var nested = 0;

function keep(b, o) { lastArg = b; offsets.push(o); lengths.push(isDefined(b.length) ? b.length : -1); }
function nothing(b, o) {}
function zero(b, o) { for (i = 0; i < b.length; i++) b[i] = 0; }
function secondPeak(b, o) { peaks.push(b[1].getMagnitude()); }
var asked = 0;
function askParameters(b, o) { if (isDefined(fft.getSpectrum2DParameters())) asked++; fft.setSpectrum2DParameters({"Gamma": 40}); }
function reenter(b, o)
{
    offsets.push(o);
    fft.prepare(256, 1);
    fft.setMagnitudeFunction(keep, true);
    fft.setPhaseFunction(keep);
    fft.setWindowType(fft.Hann);
    fft.setEnableInverseFFT(true);
    if (isDefined(fft.process(b))) nested++;
}
)";

struct FFTFixture
{
    FFTFixture()
    {
        module.doc ("onInit").setTextNow (fftScript);
        const auto r = compileAndWait (module).r;
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
        fft = dynamic_cast<ScriptFFT*> (module.global ("fft").getObject());
    }

    var call (const char* name, std::initializer_list<var> args = {}) { return callApiMethod (*fft, name, args); }
    var function (const char* name) { return module.global (name); }

    juce::Array<int> offsets()
    {
        juce::Array<int> result;

        if (auto* a = module.global ("offsets").getArray())
            for (const auto& v : *a)
                result.add ((int) v);

        return result;
    }

    void clearRecords() { ASSERT_TRUE (module.run ("offsets.clear(); lengths.clear(); peaks.clear();").wasOk()); }

    VariantBuffer* lastBuffer() { return VariantBuffer::getBuffer (module.global ("lastArg")); }

    ScriptTestController mc;
    ContentTestModule module { &mc };
    ScriptFFT::Ptr fft;
};

var buffer (int numSamples, const std::function<float (int)>& f = nullptr)
{
    VariantBuffer::Ptr b (new VariantBuffer (numSamples));

    if (f != nullptr)
        for (int i = 0; i < numSamples; ++i)
            b->setSample (i, f (i));

    return var (b.get());
}

var sine (double frequency, int numSamples, float gain = 1.0f, double sampleRate = 44100.0)
{
    return buffer (numSamples, [=] (int i) { return gain * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate); });
}

juce::Array<int> range (int start, int step, int count)
{
    juce::Array<int> r;

    for (int i = 0; i < count; ++i)
        r.add (start + i * step);

    return r;
}

//==============================================================================
TEST (ScriptFFT, ConstantsAndTheEngineFactory)
{
    FFTFixture f;
    ASSERT_NE (f.fft, nullptr) << "Engine.createFFT gives the FFT object";
    EXPECT_EQ (f.fft->getObjectName().toString(), "FFT");

    const char* names[] = { "Rectangle", "Triangle", "Hamming", "Hann", "BlackmanHarris", "Kaiser", "FlatTop" };
    ASSERT_EQ (f.fft->getNumConstants(), 7);

    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (f.fft->getConstantName (i).toString(), names[i]);
        EXPECT_EQ ((int) f.fft->getConstantValue (i), i);
    }
}

TEST (ScriptFFT, Preparation)
{
    {
        // A refused first size leaves the object unprepared.
        FFTFixture f;
        f.call ("setMagnitudeFunction", { f.function ("keep"), false });
        f.call ("prepare", { 500, 2 });
        EXPECT_TRUE (f.call ("process", { buffer (1024) }).isUndefined());
        EXPECT_TRUE (f.offsets().isEmpty());

        f.call ("prepare", { 512, 40 });
        EXPECT_EQ (f.fft->getNumChannelSets(), 16);
        EXPECT_TRUE (f.call ("process", { buffer (1024) }).isUndefined()) << "no inverse: no result";
        EXPECT_EQ (f.offsets(), range (0, 512, 2));
    }

    {
        // Zero channels build one set, but count as unprepared for
        // re-preparing: the set made without a function has no magnitudes.
        FFTFixture f;
        f.call ("prepare", { 512, 0 });
        EXPECT_EQ (f.fft->getNumChannelSets(), 1);
        f.call ("setMagnitudeFunction", { f.function ("keep"), false });
        EXPECT_TRUE (f.call ("process", { buffer (1024) }).isUndefined());
        EXPECT_TRUE (f.offsets().isEmpty());
        f.call ("setWindowType", { 3 });
        EXPECT_EQ (f.fft->getWindowType(), 3);
        EXPECT_EQ ((int) f.fft->getParameters()->get ("WindowType"), 3);
    }

    {
        // A size beyond 65536 is refused; the previous preparation stays.
        FFTFixture f;
        f.call ("setMagnitudeFunction", { f.function ("keep"), false });
        f.call ("prepare", { 1024, 1 });

        for (int refused : { 131072, 1073741824, -1024, 0 })
        {
            f.call ("prepare", { refused, 1 });
            EXPECT_EQ (f.fft->getFFTSize(), 1024) << refused;
        }

        f.call ("process", { buffer (2048) });
        EXPECT_EQ (f.offsets(), range (0, 1024, 2));
    }

    {
        // A second preparation replaces every set.
        FFTFixture f;
        f.call ("setMagnitudeFunction", { f.function ("keep"), false });
        f.call ("prepare", { 512, 2 });
        f.call ("prepare", { 1024, 1 });
        EXPECT_TRUE (f.call ("process", { var (juce::Array<var> { buffer (4096), buffer (4096) }) }).isUndefined());
        EXPECT_TRUE (f.offsets().isEmpty());

        f.call ("process", { buffer (4096) });
        EXPECT_EQ (f.offsets(), range (0, 1024, 4));
        EXPECT_EQ (juce::JSON::toString (f.module.global ("lengths"), true), "[1024, 1024, 1024, 1024]");
    }

    {
        // Without any function process calls nothing and gives undefined.
        FFTFixture f;
        f.call ("prepare", { 256, 1 });
        f.call ("setEnableInverseFFT", { true });
        EXPECT_TRUE (f.call ("process", { buffer (256) }).isUndefined());
    }
}

TEST (ScriptFFT, ChunkOffsetsAndOverlap)
{
    FFTFixture f;
    f.call ("setMagnitudeFunction", { f.function ("keep"), false });
    f.call ("setPhaseFunction", { f.function ("nothing") });
    f.call ("prepare", { 1024, 1 });
    f.call ("setOverlap", { 0.5 });
    f.call ("process", { buffer (4096) });
    EXPECT_EQ (f.offsets(), range (0, 512, 8));

    struct Case
    {
        double overlap, stored;
        int oversampling;
    };

    for (const auto& c : { Case { 1.5, 0.99, 128 }, Case { -1.0, 0.0, 1 }, Case { 0.75, 0.75, 4 }, Case { 0.5, 0.5, 2 },
                           Case { 0.3, 0.3, 1 }, Case { std::nan (""), 0.0, 1 } })
    {
        f.call ("setOverlap", { c.overlap });
        EXPECT_EQ (f.fft->getOverlap(), c.stored) << c.overlap;
        EXPECT_EQ ((int) f.fft->getParameters()->get ("Oversampling"), c.oversampling) << c.overlap;
    }

    f.call ("prepare", { 32, 1 });
    f.call ("setOverlap", { 0.99 });
    EXPECT_EQ (f.fft->getHopSize(), 1);

    f.clearRecords();
    f.call ("process", { buffer (40) });
    EXPECT_EQ (f.offsets(), range (0, 1, 40));
}

TEST (ScriptFFT, MagnitudesOfKnownSignals)
{
    FFTFixture f;
    f.call ("prepare", { 256, 1 });

    const auto eightCycles = sine (8.0 * 44100.0 / 256.0, 256);

    struct Case
    {
        bool decibels;
        var input;
        float atBin8, tolerance;
    };

    for (const auto& c : { Case { false, eightCycles, 1.0f, 0.01f }, Case { true, eightCycles, 0.0f, 0.1f } })
    {
        f.call ("setMagnitudeFunction", { f.function ("keep"), c.decibels });
        f.clearRecords();
        f.call ("process", { c.input });
        ASSERT_EQ (f.offsets(), range (0, 0, 1));
        auto* m = f.lastBuffer();
        ASSERT_NE (m, nullptr);
        ASSERT_EQ (m->getNumSamples(), 256);
        EXPECT_NEAR ((*m)[8], c.atBin8, c.tolerance) << (c.decibels ? "dB" : "linear");

        if (c.decibels)
        {
            EXPECT_LT ((*m)[2], -40.0f);
            EXPECT_LT ((*m)[20], -40.0f);
        }
        else
        {
            EXPECT_LT ((*m)[2], 0.01f);
            EXPECT_LT ((*m)[20], 0.01f);
        }
    }

    // Silence in dB is -100 in every bin.
    f.call ("process", { buffer (256) });
    auto* m = f.lastBuffer();
    ASSERT_NE (m, nullptr);

    for (int k = 0; k < 256; ++k)
        ASSERT_EQ ((*m)[k], -100.0f) << "bin " << k;

    // The phase of a cosine at bin 8 is 0, of a sine -pi / 2.
    f.call ("setMagnitudeFunction", { f.function ("nothing"), false });
    f.call ("setPhaseFunction", { f.function ("keep") });
    f.call ("process", { eightCycles });
    auto* p = f.lastBuffer();
    ASSERT_NE (p, nullptr);
    EXPECT_NEAR ((*p)[8], -juce::MathConstants<float>::halfPi, 1.0e-3f);
}

// The frequency of a signal from its rising zero crossings in [start, end).
double frequencyOf (const VariantBuffer& b, int start, int end, double sampleRate = 44100.0)
{
    const auto* d = b.getReadPointer();
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (int i = start; i < end - 1; ++i)
        if (d[i] <= 0.0f && d[i + 1] > 0.0f)
        {
            const auto t = i + (double) d[i] / (double) (d[i] - d[i + 1]);
            first = first < 0.0 ? t : first;
            last = t;
            ++crossings;
        }

    return crossings > 1 ? (crossings - 1) * sampleRate / (last - first) : 0.0;
}

TEST (ScriptFFT, OverlapAddResynthesis)
{
    FFTFixture f;
    f.call ("prepare", { 256, 1 });
    f.call ("setEnableInverseFFT", { true });
    f.call ("setPhaseFunction", { f.function ("nothing") });

    // A phase function alone: the magnitudes are computed and rebuilt too.
    const auto phaseOnlyOut = f.call ("process", { sine (440.0, 1000) });
    const auto* phaseOnly = VariantBuffer::getBuffer (phaseOnlyOut);
    ASSERT_NE (phaseOnly, nullptr);
    EXPECT_EQ (phaseOnly->getNumSamples(), 1000);
    EXPECT_GT (phaseOnly->getMagnitude(), 0.1);

    f.call ("setWindowType", { (int) ScriptFFT::Hann });
    f.call ("setOverlap", { 0.75 });
    f.call ("prepare", { 1024, 1 });
    f.call ("setMagnitudeFunction", { f.function ("nothing"), false });

    const auto input = sine (1000.0, 22050);
    const auto out = f.call ("process", { input });
    auto* rebuilt = VariantBuffer::getBuffer (out);
    ASSERT_NE (rebuilt, nullptr);
    ASSERT_EQ (rebuilt->getNumSamples(), 22050);

    for (int i = 0; i < rebuilt->getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (rebuilt->getReadPointer()[i])) << "sample " << i;

    EXPECT_NEAR (frequencyOf (*rebuilt, 4096, 22050 - 4096), 1000.0, 2.0);

    // The same level comes out: the overlap-add is divided by the windows'
    // sum. Away from the ends every sample matches the input.
    auto largestDeviation = 0.0;
    const auto* in = VariantBuffer::getBuffer (input)->getReadPointer();

    for (int i = 4096; i < 22050 - 4096; ++i)
        largestDeviation = juce::jmax (largestDeviation, (double) std::abs (rebuilt->getReadPointer()[i] - in[i]));

    EXPECT_NEAR (rebuilt->getMagnitude (4096, 22050 - 8192), 1.0, 0.01) << "the amplitude of the unit sine";
    EXPECT_LT (largestDeviation, 0.01) << "the rebuilt samples against the input";

    // Twice the input gives twice the output.
    const auto doubledOut = f.call ("process", { sine (1000.0, 22050, 2.0f) });
    auto* doubled = VariantBuffer::getBuffer (doubledOut);
    ASSERT_NE (doubled, nullptr);
    auto largestError = 0.0;

    for (int i = 0; i < 22050; ++i)
        largestError = juce::jmax (largestError, (double) std::abs (doubled->getReadPointer()[i] - 2.0f * rebuilt->getReadPointer()[i]));

    EXPECT_LT (largestError / (2.0 * rebuilt->getMagnitude()), 1.0e-5);

    // Zeroed magnitudes give silence.
    f.call ("setMagnitudeFunction", { f.function ("zero"), false });
    const auto silentOut = f.call ("process", { input });
    auto* silent = VariantBuffer::getBuffer (silentOut);
    ASSERT_NE (silent, nullptr);
    EXPECT_EQ (silent->getMagnitude(), 0.0);
}

// Forward then inverse, with functions that change nothing, is the
// identity for every window and overlap whose windows cover each sample,
// from the first sample to the last, and for a signal that ends inside a
// chunk. Handed out in decibels, a bin below the -100 dB floor comes back
// as silence: that round trip is as close as the floor allows.
TEST (ScriptFFT, ForwardThenInverseReturnsTheInput)
{
    struct Case
    {
        int window;
        double overlap;
        int size;
        int numSamples;
        bool decibels;
        float tolerance = 1.0e-5f;
    };

    for (const auto& c : { Case { ScriptFFT::Rectangle, 0.0, 512, 4096, false }, Case { ScriptFFT::Rectangle, 0.0, 512, 3000, true, 2.0e-4f },
                           Case { ScriptFFT::Hann, 0.5, 1024, 8192, false }, Case { ScriptFFT::Hann, 0.75, 1024, 5000, true, 2.0e-4f },
                           Case { ScriptFFT::Triangle, 0.5, 256, 2000, false },
                           Case { ScriptFFT::BlackmanHarris, 0.75, 512, 4096, false } })
    {
        SCOPED_TRACE ("window " + juce::String (c.window) + ", overlap " + juce::String (c.overlap) + ", size "
                      + juce::String (c.size) + ", " + juce::String (c.numSamples) + " samples"
                      + (c.decibels ? ", decibels" : ""));

        FFTFixture f;
        f.call ("setWindowType", { c.window });
        f.call ("setOverlap", { c.overlap });
        f.call ("setEnableInverseFFT", { true });
        f.call ("prepare", { c.size, 1 });
        f.call ("setMagnitudeFunction", { f.function ("nothing"), c.decibels });
        f.call ("setPhaseFunction", { f.function ("nothing") });

        // Two partials and a step, so that no bin stays empty by chance.
        const auto input = buffer (c.numSamples, [] (int i)
                                   { return 0.6f * (float) std::sin (0.0731 * i) + 0.3f * (float) std::cos (0.51 * i) + (i > 700 ? 0.05f : 0.0f); });
        const auto out = f.call ("process", { input });
        const auto* rebuilt = VariantBuffer::getBuffer (out);
        ASSERT_NE (rebuilt, nullptr);
        ASSERT_EQ (rebuilt->getNumSamples(), c.numSamples);

        const auto* in = VariantBuffer::getBuffer (input)->getReadPointer();
        auto largest = 0.0f;
        auto at = -1;

        for (int i = 0; i < c.numSamples; ++i)
        {
            const auto d = std::abs (rebuilt->getReadPointer()[i] - in[i]);

            if (d > largest)
            {
                largest = d;
                at = i;
            }
        }

        EXPECT_LT (largest, c.tolerance) << "largest difference at sample " << at;
    }
}

TEST (ScriptFFT, InputsOutsideTheContract)
{
    FFTFixture f;
    f.call ("prepare", { 256, 4 });
    f.call ("setMagnitudeFunction", { f.function ("keep"), false });
    f.call ("setEnableInverseFFT", { true });

    // One element: Buffers in and out, not arrays.
    const auto single = f.call ("process", { var (juce::Array<var> { sine (1000.0, 512) }) });
    EXPECT_TRUE (VariantBuffer::isBuffer (single));
    EXPECT_NE (f.lastBuffer(), nullptr);

    // A number counts as a channel of zeros, a nested array too.
    const auto mixed = f.call ("process", { var (juce::Array<var> { sine (1000.0, 512), 5, var (juce::Array<var> { 1, 2 }) }) });
    ASSERT_TRUE (mixed.isArray());
    ASSERT_EQ (mixed.size(), 3);
    auto* channels = f.module.global ("lastArg").getArray();
    ASSERT_NE (channels, nullptr);
    ASSERT_EQ (channels->size(), 3);
    EXPECT_GT (VariantBuffer::getBuffer ((*channels)[0])->getMagnitude(), 0.0);
    EXPECT_EQ (VariantBuffer::getBuffer ((*channels)[1])->getMagnitude(), 0.0);
    EXPECT_EQ (VariantBuffer::getBuffer ((*channels)[2])->getMagnitude(), 0.0);
    EXPECT_EQ (VariantBuffer::getBuffer (mixed[1])->getMagnitude(), 0.0);
    EXPECT_EQ (VariantBuffer::getBuffer (mixed[1])->getNumSamples(), 512);

    // A second element half as long is read to its end and zero-filled.
    f.call ("setMagnitudeFunction", { f.function ("secondPeak"), false });
    f.call ("setEnableSpectrum2D", { true });
    f.call ("process", { var (juce::Array<var> { sine (1000.0, 1024), sine (1000.0, 512) }) });
    const auto peaks = f.module.global ("peaks");
    ASSERT_EQ (peaks.size(), 4);
    EXPECT_GT ((double) peaks[0], 0.1);
    EXPECT_GT ((double) peaks[1], 0.1);
    EXPECT_EQ ((double) peaks[2], 0.0);
    EXPECT_EQ ((double) peaks[3], 0.0);

    // More channels than prepared sets, and an empty array.
    EXPECT_TRUE (f.call ("process", { var (juce::Array<var> { buffer (8), buffer (8), buffer (8), buffer (8), buffer (8) }) }).isUndefined());
    const auto none = f.call ("process", { var (juce::Array<var>()) });
    EXPECT_TRUE (none.isArray());
    EXPECT_EQ (none.size(), 0);
}

TEST (ScriptFFT, CallsFromInsideItsOwnFunctionsAreRefused)
{
    FFTFixture f;
    f.call ("prepare", { 512, 1 });
    f.call ("setMagnitudeFunction", { f.function ("reenter"), false });

    EXPECT_TRUE (f.call ("process", { buffer (1024) }).isUndefined());
    EXPECT_EQ (f.offsets(), range (0, 512, 2));
    EXPECT_EQ ((int) f.module.global ("nested"), 0);

    // Nothing changed: the size, the window, the inverse flag and the
    // function.
    EXPECT_EQ (f.fft->getFFTSize(), 512);
    EXPECT_EQ (f.fft->getWindowType(), (int) ScriptFFT::Rectangle);
    EXPECT_FALSE (f.fft->isInverseFFTEnabled());

    f.clearRecords();
    f.call ("process", { buffer (512) });
    EXPECT_EQ (f.offsets(), range (0, 0, 1)) << "reenter is still the function";

    // The spectrogram settings take no lock: a function may read and set them.
    f.call ("setMagnitudeFunction", { f.function ("askParameters"), false });
    f.call ("process", { buffer (512) });
    EXPECT_EQ ((int) f.module.global ("asked"), 1);
    EXPECT_EQ ((int) f.fft->getParameters()->get ("Gamma"), 40);

    // Outside a callback the same calls work.
    f.call ("prepare", { 256, 1 });
    EXPECT_EQ (f.fft->getFFTSize(), 256);
}

TEST (ScriptFFT, NothingRunsOnAnAudioThread)
{
    FFTFixture f;
    f.call ("setMagnitudeFunction", { f.function ("keep"), false });
    f.call ("prepare", { 256, 1 });
    f.call ("setEnableSpectrum2D", { true });
    f.call ("process", { buffer (2048) });
    f.clearRecords();

    const var file (new ScriptingObjects::ScriptFile (&f.module, testHome().getChildFile ("fft-audio-thread.png")));
    var processed, dumped, parameters;

    // A MIDI callback's thread: the calls that allocate do nothing.
    std::thread audio ([&]
    {
        f.mc.getKillStateHandler().registerAudioThread();
        f.call ("prepare", { 512, 1 });
        f.call ("setEnableInverseFFT", { true });
        processed = f.call ("process", { buffer (256) });
        dumped = f.call ("dumpSpectrum", { file, false });
        parameters = f.call ("getSpectrum2DParameters");
    });

    audio.join();
    EXPECT_EQ (f.fft->getFFTSize(), 256);
    EXPECT_FALSE (f.fft->isInverseFFTEnabled());
    EXPECT_TRUE (processed.isUndefined());
    EXPECT_TRUE (f.offsets().isEmpty());
    EXPECT_FALSE ((bool) dumped);
    EXPECT_TRUE (parameters.isUndefined());
    EXPECT_FALSE (testHome().getChildFile ("fft-audio-thread.png").exists());
}

TEST (ScriptFFT, SpectrumImagesAndTheirFiles)
{
    FFTFixture f;
    const auto folder = testHome().getChildFile ("fft-dump");
    folder.createDirectory();
    const auto existing = folder.getChildFile ("x");
    ASSERT_TRUE (existing.replaceWithText ("old"));

    f.call ("prepare", { 1024, 1 });
    f.call ("setMagnitudeFunction", { f.function ("nothing"), false });

    // A text is no File object; nothing was rendered either.
    EXPECT_FALSE ((bool) f.call ("dumpSpectrum", { existing.getFullPathName(), true }));
    EXPECT_FALSE ((bool) f.call ("dumpSpectrum", { "x", true }));
    EXPECT_EQ (existing.loadFileAsString(), "old");

    const var file (new ScriptingObjects::ScriptFile (&f.module, existing));
    EXPECT_FALSE ((bool) f.call ("dumpSpectrum", { file, false })) << "no spectrum while 2-D is off";

    f.call ("setEnableSpectrum2D", { true });
    f.call ("process", { sine (1000.0, 44100) });

    EXPECT_TRUE ((bool) f.call ("dumpSpectrum", { file, false }));
    const auto image = juce::ImageFileFormat::loadFrom (existing);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 512);
    EXPECT_EQ (image.getHeight(), 43 * 4 - 1);

    // Without the inverse, a single Buffer's output spectrum is the input's.
    const auto output = f.fft->getSpectrumImage (true);
    ASSERT_TRUE (output.isValid());
    EXPECT_EQ (output.getBounds(), image.getBounds());

    // The parameters as JSON, and back.
    const auto json = f.call ("getSpectrum2DParameters");
    EXPECT_EQ ((int) json["FFTSize"], 10);
    EXPECT_EQ ((int) json["Oversampling"], 4);
    auto changed = juce::JSON::parse ("{\"Oversampling\": 2}");
    f.call ("setSpectrum2DParameters", { changed });
    f.call ("process", { sine (1000.0, 44100) });
    EXPECT_EQ (f.fft->getSpectrumImage (false).getHeight(), 43 * 2 - 1);

    // A source shorter than two frames clears the image.
    f.call ("process", { sine (1000.0, 1000) });
    EXPECT_FALSE (f.fft->getSpectrumImage (false).isValid());
    EXPECT_FALSE ((bool) f.call ("dumpSpectrum", { file, false }));
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (existing).isValid()) << "the last PNG is kept";

    // A file in a folder that does not exist fails and leaves nothing.
    f.call ("process", { sine (1000.0, 44100) });
    const auto missing = folder.getChildFile ("no/such/folder/spectrum.png");
    EXPECT_FALSE ((bool) f.call ("dumpSpectrum", { var (new ScriptingObjects::ScriptFile (&f.module, missing)), true }));
    EXPECT_FALSE (missing.exists());
}

// A MIDI callback sets the overlap and the spectrogram switch on an audio
// thread while a script thread processes: each process reads whole values
// and cuts a valid hop (clean under ThreadSanitizer).
TEST (ScriptFFTThreads, AnAudioThreadsSettersMeetARunningProcess)
{
    FFTFixture f;
    f.call ("setMagnitudeFunction", { f.function ("nothing"), false });
    f.call ("prepare", { 256, 1 });

    const auto input = sine (1000.0, 4096);
    std::atomic<bool> stop { false };
    std::atomic<int> rounds { 0 };

    std::thread audio ([&]
    {
        f.mc.getKillStateHandler().registerAudioThread();

        for (int i = 0; ! stop.load(); ++i)
        {
            f.fft->setOverlap ((i % 4) * 0.25);
            f.fft->setEnableSpectrum2D (i % 2 == 0);
            rounds.fetch_add (1);
            std::this_thread::yield();
        }
    });

    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    int processed = 0;

    while ((processed < 20 || rounds.load() < 20) && juce::Time::getMillisecondCounter() < deadline)
    {
        f.call ("process", { input });
        const auto hop = f.fft->getHopSize();
        EXPECT_TRUE (hop == 256 || hop == 192 || hop == 128 || hop == 64) << hop;
        ++processed;
        std::this_thread::yield();
    }

    stop = true;
    audio.join();

    EXPECT_GE (processed, 20) << "the processes within 10 s";
    EXPECT_GE (rounds.load(), 20) << "the audio thread's setter rounds within 10 s";
}

} // namespace
} // namespace vantor
