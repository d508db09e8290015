// The file analyser: WAV files written by the test, loaded into the node's
// audio-file slot inside a network of a test controller, and views handed
// to the node directly where no file could show the case (a rate of 0, a
// multi-sample view).

#include "nodes/control/FileAnalyser.h"
#include "nodes/graph/DataWrapper.h"
#include "tests/frontend/controller/TestMainController.h"
#include "tests/nodes/envelope/EnvelopeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace nodalis;
using namespace nodalis::test;
using Buffer = vantor::MultiChannelAudioBuffer;

namespace
{
using Analyser = wrap::data<control::file_analyser<parameter::dynamic_base_holder, file_analysers::dynamic>,
                            data::dynamic::audiofile>;

// References are taken as absolute paths, so the full path name a test hands to the buffer is
// opened as it stands. The basic formats must be registered first: a JUCE format manager starts
// without any and could not read the WAV files.
struct FileProvider : public Buffer::DataProvider
{
    FileProvider() { formatManager.registerBasicFormats(); }
    Buffer::SampleReference::Ptr loadFile (const juce::String& r) override { return loadAbsoluteFile (juce::File (r), r); }
    juce::String getAbsolutePath (const juce::String& r) override { return r; }
};

// Its parse succeeds with one zone that covers keys and velocities from 0 to 128 and has a sample
// attached. A refusal seen in the test therefore can't be put down to an empty or failed parse.
struct ZoneProvider : public Buffer::XYZProviderBase
{
    explicit ZoneProvider (const juce::Identifier& i) : XYZProviderBase (nullptr), id (i) {}
    juce::Identifier getId() const override { return id; }

    bool parse (const juce::String&, juce::Array<Buffer::XYZItem>& items) override
    {
        Buffer::XYZItem item;
        item.keyRange = { 0, 128 };
        item.veloRange = { 0, 128 };
        item.data = new Buffer::SampleReference (true, "zone");
        items.add (item);
        return true;
    }

    Buffer::DataProvider::Ptr getFileProvider() override { return nullptr; }
    juce::Identifier id;
};

// A WAV file of the samples (one channel) at the rate.
juce::File writeWav (const juce::File& dir, const juce::String& name, const std::vector<float>& samples, double sampleRate)
{
    auto f = dir.getChildFile (name + ".wav");
    // A JUCE FileOutputStream appends to a file that exists, so a leftover one would keep its old
    // header and samples in front.
    f.deleteFile();
    juce::AudioBuffer<float> b (1, (int) samples.size());

    for (int i = 0; i < (int) samples.size(); ++i)
        b.setSample (0, i, samples[(size_t) i]);

    juce::WavAudioFormat wav;
    // At 32 bits JUCE writes WAV samples as floats, so a peak of 0.8 isn't quantised. The writer
    // completes the file when it is destroyed at the end of this function, before the caller can
    // load it.
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (f), sampleRate, 1, 32, {}, 0));
    EXPECT_NE (w, nullptr);

    if (w != nullptr)
        w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());

    return f;
}

// The phase is computed from the index instead of being summed up, so it doesn't drift over long
// files. 440 Hz at 44100 gives a period of about 100.2 samples.
std::vector<float> sine (double hz, double sampleRate, int n, float gain = 0.5f)
{
    std::vector<float> s ((size_t) n);

    for (int i = 0; i < n; ++i)
        s[(size_t) i] = gain * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / sampleRate);

    return s;
}

// The controller is declared before the network because the network's constructor takes its
// address; it is also destroyed after it.
struct AnalyserHost
{
    AnalyserHost() : net (TestNetwork::withNodes ({ node ("fa", "control.file_analyser") }), false, nullptr, {}, &mc)
    {
        buffer().setProvider (new FileProvider());
        object().getParameter().setConnection (nullptr, new OutputLog::Target (log, 0));
        log.entries.clear(); // what the connection handed over
    }

    // The static_cast is unchecked: the Analyser alias must name exactly the type the network
    // creates for "control.file_analyser", template arguments included.
    Analyser& object() { return *static_cast<Analyser*> (dynamic_cast<WrapperNode*> (net["fa"])->getWrappedObject()); }
    Buffer& buffer() { return object().slot.getInternalObject(); }
    void mode (const char* text) { object().fType.mode.storeValue (text, nullptr); }
    void load (const juce::File& f) { buffer().fromBase64String (f.getFullPathName()); }

    // Drops the output index and empties the log, so each call returns just what was sent since
    // the one before.
    std::vector<double> take()
    {
        std::vector<double> v;

        for (auto& e : log.entries)
            v.push_back (e.second);

        log.entries.clear();
        return v;
    }

    vantor::test::TestMainController mc;
    TestNetwork net;
    OutputLog log;
};
} // namespace

TEST (FileAnalyser, SendsTheFigureOfEachLoadedFile)
{
    juce::TemporaryFile dirFile;
    const auto dir = dirFile.getFile();
    ASSERT_TRUE (dir.createDirectory());

    // The largest magnitude is a negative sample, so a peak search that ignored the sign would
    // report 0.1 instead of 0.8.
    std::vector<float> peaking (1000, 0.1f);
    peaking[500] = -0.8f;

    struct Case
    {
        const char* what;
        const char* mode;
        std::vector<float> samples;
        double sampleRate;
        double expected; // 0: nothing sent
        double tolerance;
    };

    // Length is in milliseconds: 44100 samples at 44100 Hz give 1000. Pitch is an estimate, hence
    // its tolerance of 2 Hz. Silence has a peak of 0, which is not sent at all.
    const Case cases[] = {
        { "length of a second", "Length", std::vector<float> (44100, 0.25f), 44100.0, 1000.0, 1.0e-9 },
        { "negative peak", "Peak", peaking, 44100.0, 0.8, 1.0e-6 },
        { "silence", "Peak", std::vector<float> (1000, 0.0f), 44100.0, 0.0, 0.0 },
        { "440 Hz at 44100", "Pitch", sine (440.0, 44100.0, 44100), 44100.0, 440.0, 2.0 },
        { "440 Hz at 48000", "Pitch", sine (440.0, 48000.0, 48000), 48000.0, 440.0, 2.0 },
        { "440 Hz at 96000", "Pitch", sine (440.0, 96000.0, 96000), 96000.0, 440.0, 2.0 },
        // Shorter than the 4096-sample window.
        { "short file", "Pitch", sine (440.0, 44100.0, 3000), 44100.0, 0.0, 0.0 },
    };

    int index = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new host for each case keeps an earlier file or result from counting towards this one.
        AnalyserHost host;
        host.mode (c.mode);
        EXPECT_TRUE (host.take().empty()) << "a mode change without a file sends nothing";
        EXPECT_EQ (host.buffer().getUpdater().getPendingEventType(), vantor::ComplexDataUIUpdaterBase::EventType::Idle)
            << "and posts nothing";

        // The log is read straight after the load without running the message loop, so the figure
        // must be sent during the load itself.
        host.load (writeWav (dir, "f" + juce::String (index++), c.samples, c.sampleRate));
        const auto sent = host.take();

        if (c.expected == 0.0)
        {
            EXPECT_TRUE (sent.empty());
        }
        else
        {
            ASSERT_EQ (sent.size(), 1u);
            EXPECT_NEAR (sent[0], c.expected, c.tolerance);
            EXPECT_EQ (host.object().getLastResult(), sent[0]);
        }
    }

    // The folder has to be emptied here, since TemporaryFile's own deletion doesn't remove a
    // folder that still holds files.
    dir.deleteRecursively();
}

TEST (FileAnalyser, AModeChangeAnalysesTheLoadedFileAgainOneTurnLater)
{
    juce::TemporaryFile dirFile;
    const auto dir = dirFile.getFile();
    ASSERT_TRUE (dir.createDirectory());

    AnalyserHost host;
    host.mode ("Peak");
    host.load (writeWav (dir, "half", std::vector<float> (22050, 0.5f), 44100.0));
    EXPECT_EQ (host.take(), std::vector<double> { 0.5 });

    host.mode ("Length");
    EXPECT_TRUE (host.take().empty()) << "nothing at once";
    // The condition looks at the log directly, because take() would clear the value it is waiting
    // for. The new figure is 22050 / 44100 s = 500 ms.
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return ! host.log.entries.empty(); }, 3000))
        << "waited for the analysis in the new mode";
    EXPECT_EQ (host.take(), std::vector<double> { 500.0 });

    dir.deleteRecursively();
}

TEST (FileAnalyser, RefusesRatesItCannotUseAndMultiSampleViews)
{
    AnalyserHost host;
    auto& a = host.object();

    // Twice the 4096-sample pitch window, so a missing pitch below is due to the rate and not to
    // the length.
    float samples[8192];

    for (int i = 0; i < 8192; ++i)
        samples[i] = 0.7f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / 44100.0);

    float* channels[1] = { samples };

    struct Case
    {
        const char* mode;
        double sampleRate;
        std::vector<double> sent;
    };

    // Peak doesn't depend on the rate and is still sent at 0. Length divides by it: -44100 would
    // give about -186 ms. NaN is a case of its own because every ordered comparison with it is
    // false.
    const Case cases[] = {
        { "Pitch", 0.0, {} },
        { "Length", 0.0, {} },
        { "Peak", 0.0, { 0.7 } },
        { "Pitch", std::numeric_limits<double>::quiet_NaN(), {} },
        { "Length", -44100.0, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mode) + " at " + juce::String (c.sampleRate));
        host.mode (c.mode);
        ostrin::ExternalData d;
        d.dataType = ostrin::ExternalData::DataType::AudioFile;
        d.numSamples = 8192;
        d.numChannels = 1;
        d.data = channels;
        d.sampleRate = c.sampleRate;
        a.setExternalData (d, 0);
        const auto sent = host.take();
        ASSERT_EQ (sent.size(), c.sent.size());

        // The highest sample can miss the crest by half a step, about 0.031 radians, which lowers
        // 0.7 by less than 0.0004 and stays within the tolerance.
        for (size_t i = 0; i < sent.size(); ++i)
            EXPECT_NEAR (sent[i], c.sent[i], 1.0e-3);
    }

    // A multi-sample view carries zones, not channels: never read.
    host.mode ("Peak");
    // Samples and channels are non-zero and Peak needs no rate, which leaves the isXYZ flag as the
    // reason to refuse. Reading through the made-up pointer would crash the test.
    ostrin::ExternalData zones;
    zones.dataType = ostrin::ExternalData::DataType::AudioFile;
    zones.numSamples = 1000;
    zones.numChannels = 2;
    zones.isXYZ = 1;
    zones.data = reinterpret_cast<void*> (0x10); // not channel pointers
    a.setExternalData (zones, 0);
    EXPECT_TRUE (host.take().empty());

    // The slot's file refuses a sample map and an SFZ once bound.
    auto& b = host.buffer();

    for (auto* id : { "SampleMap", "SFZ" })
    {
        SCOPED_TRACE (id);
        // The lambda copies only the pointer, which stays valid because it points to a string
        // literal.
        b.registerXYZProvider (id, [id] { return new ZoneProvider (id); });
        EXPECT_FALSE (b.getAvailableXYZProviders().contains (juce::Identifier (id)));
        b.fromBase64String (Buffer::XYZProviderBase::getReferencePrefix (id) + "zones");
        EXPECT_FALSE (b.isXYZ());
        EXPECT_TRUE (host.take().empty());
    }
}
