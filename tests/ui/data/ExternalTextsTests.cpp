// Texts and views that reach the complex data from outside (presets, scripts,
// the clipboard): damaged or hostile texts are refused by every entry point
// and leave the data as it was; views never reach outside their source; a
// failed audio file keeps the user's reference.

#include "core/compression/ValueTreeReader.h"
#include "ui/data/MultiChannelAudioBuffer.h"
#include "ui/data/SliderPackData.h"
#include "ui/data/Table.h"
#include "ui/data/VariantBuffer.h"
#include "tests/ui/data/TablePoints.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantor
{
namespace
{

using test::pointsOf;

juce::String encodeFloats (std::initializer_list<float> values)
{
    juce::MemoryOutputStream out;

    for (auto v : values)
        out.writeFloat (v);

    return out.getMemoryBlock().toBase64Encoding();
}

// Texts every entry point must refuse. The last two state a count their
// characters could hold, but carry characters outside JUCE's alphabet.
std::vector<juce::String> hostileTexts()
{
    auto valid = encodeFloats ({ 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f });
    const auto withForeign = valid.substring (0, 6) + "*" + valid.substring (7);

    return { "4000000000.AAAA", "-5.AAAA", "24.AAAA", withForeign, "24." + juce::String::repeatedString ("~", 32) };
}

struct EntryPoint
{
    const char* name;
    std::function<bool (const juce::String&)> refuses; // applies the text; true when it was refused
    std::function<juce::String()> state;               // what must stay unchanged
};

TEST (ExternalTexts, EveryBase64EntryPointRefusesDamagedTextsAndKeepsItsData)
{
    SampleLookupTable::Ptr table = new SampleLookupTable();
    table->setPoints (pointsOf ({ { 0.0f, 0.2f, 0.5f }, { 0.5f, 0.9f, 0.3f }, { 1.0f, 0.4f, 0.5f } }));

    SliderPackData::Ptr pack = new SliderPackData();
    pack->setNumSliders (3);
    pack->setValue (1, 0.75f, juce::dontSendNotification);

    VariantBuffer::Ptr buffer = new VariantBuffer (4);
    buffer->fill (0.25f);
    juce::var scriptBuffer (buffer.get());

    const std::vector<EntryPoint> entryPoints = {
        { "table restore",
          [&] (const juce::String& t) { table->restorePointData (t); return true; },
          [&] { return table->exportPointData() + juce::String (table->getValueAt (0.5)); } },
        { "table fromBase64String",
          [&] (const juce::String& t) { return table->fromBase64String (t); },
          [&] { return table->exportPointData(); } },
        { "table text to array",
          [] (const juce::String& t) { return Table::convertTextToArray (t).isVoid(); },
          [] { return juce::String(); } },
        { "slider pack",
          [&] (const juce::String& t) { pack->fromBase64String (t); return true; },
          [&] { return pack->toBase64String(); } },
        { "slider pack text to array",
          [] (const juce::String& t) { return SliderPackData::base64ToArray (t).size() == 0; },
          [] { return juce::String(); } },
        { "buffer fromBase64",
          [&] (const juce::String& t) { return ! buffer->fromBase64 ("Buffer" + t); },
          [&] { return buffer->toBase64(); } },
        { "buffer script method",
          [&] (const juce::String& t)
          {
              juce::var args[] = { "Buffer" + t };
              const juce::var::NativeFunctionArgs a (scriptBuffer, args, 1);
              return ! (bool) buffer->invokeMethod ("fromBase64", a);
          },
          [&] { return buffer->toBase64(); } },
    };

    for (const auto& e : entryPoints)
    {
        const auto before = e.state();

        for (const auto& text : hostileTexts())
        {
            EXPECT_TRUE (e.refuses (text)) << e.name << ": " << text;
            EXPECT_EQ (e.state(), before) << e.name << ": " << text;
        }
    }

    // The checked decoder itself, with the caps of its uses.
    for (const auto& text : hostileTexts())
    {
        juce::MemoryBlock mb;
        EXPECT_FALSE (ValueTreeReader::fromBase64 (text, mb)) << text;
        EXPECT_TRUE (mb.isEmpty());
    }

    const auto points1025 = juce::MemoryBlock (12 * 1025, true).toBase64Encoding();
    const auto points1024 = juce::MemoryBlock (12 * 1024, true).toBase64Encoding();
    juce::MemoryBlock mb;
    EXPECT_FALSE (ValueTreeReader::fromBase64 (points1025, mb, Table::MaxTextBytes));
    EXPECT_TRUE (ValueTreeReader::fromBase64 (points1024, mb, Table::MaxTextBytes));
    EXPECT_EQ (ValueTreeReader::getBase64Size (points1024), 12 * 1024);

    table->restorePointData (points1025);
    EXPECT_EQ (table->getNumPoints(), 3);
    table->restorePointData (points1024);
    EXPECT_EQ (table->getNumPoints(), 1024);
}

TEST (ExternalTexts, ViewsWithNegativeOffsetsAndLengthsShowTheSourceFromItsStart)
{
    VariantBuffer::Ptr source = new VariantBuffer (8);

    for (int i = 0; i < 8; ++i)
        source->setSample (i, (float) (i + 1));

    VariantBuffer::Ptr view = new VariantBuffer (0);
    view->referTo (source, -10, -7);
    ASSERT_EQ (view->getNumSamples(), 8);
    EXPECT_EQ (view->getReadPointer(), source->getReadPointer());
    EXPECT_EQ ((*view)[7], 8.0f);

    // The script form, with three arguments, resolves them the same way.
    VariantBuffer::Factory::Ptr f = new VariantBuffer::Factory();
    const auto pooled = f->referTo (source, -10, -7, 3);
    ASSERT_EQ (pooled->getNumSamples(), 8);
    EXPECT_EQ (pooled->getReadPointer(), source->getReadPointer());

    // An offset beyond the end gives an empty view, never one past it.
    view->referTo (source, 20, -3);
    EXPECT_EQ (view->getNumSamples(), 0);
}

// Reads absolute paths with JUCE's basic formats.
struct FileProvider : public MultiChannelAudioBuffer::DataProvider
{
    FileProvider() { formatManager.registerBasicFormats(); }

    MultiChannelAudioBuffer::SampleReference::Ptr loadFile (const juce::String& reference) override
    {
        return loadAbsoluteFile (juce::File (reference), reference);
    }

    juce::String getAbsolutePath (const juce::String& reference) override { return reference; }
};

TEST (ExternalTexts, AFailedAudioFileIsEmptyButKeepsTheRequestedReference)
{
    const auto file = test::testHome().getChildFile ("texts").getChildFile ("kick.wav");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText ("not audio"));

    MultiChannelAudioBuffer::Ptr slot = new MultiChannelAudioBuffer();
    slot->setProvider (new FileProvider());
    slot->loadFromEmbeddedData (juce::AudioSampleBuffer (1, 10), 44100.0);

    struct Counter : public ComplexDataUIUpdaterBase::EventListener
    {
        void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var) override
        {
            redirects += t == ComplexDataUIUpdaterBase::EventType::ContentRedirected ? 1 : 0;
        }

        int redirects = 0;
    } counter;

    slot->getUpdater().addEventListener (&counter);

    EXPECT_FALSE (slot->fromBase64String (file.getFullPathName()));
    EXPECT_TRUE (slot->isEmpty());
    EXPECT_EQ (slot->getBuffer().getNumSamples(), 0);
    EXPECT_EQ (counter.redirects, 1);
    EXPECT_EQ (slot->toBase64String(), file.getFullPathName());

    // Once the file is mended, the same reference loads it.
    {
        juce::AudioSampleBuffer audio (1, 64);
        audio.clear();
        juce::WavAudioFormat wav;
        ASSERT_TRUE (file.deleteFile());
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, 64));
    }

    EXPECT_TRUE (slot->fromBase64String (file.getFullPathName()));
    EXPECT_EQ (slot->getBuffer().getNumSamples(), 64);

    // A reference that loaded changes nothing when it comes again.
    EXPECT_FALSE (slot->fromBase64String (file.getFullPathName()));
    EXPECT_EQ (counter.redirects, 2);

    slot->getUpdater().removeEventListener (&counter);
}

} // namespace
} // namespace vantor
