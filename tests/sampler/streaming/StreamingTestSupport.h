#pragma once

// Helpers of the streaming tests: monolith sets written with the VLAC writer
// (samples back to back, their offsets recorded) and their sample maps, WAV
// and AIFF files with recognisable content, and the decoded reference of a
// file.

#include "sampler/streaming/StreamingSamplerSound.h"
#include "sampler/vlac/VantorLosslessAudioFormatWriter.h"
#include "sampler/vlac/VlacEncoder.h"
#include "tests/core/ResourceTestSupport.h"
#include "tests/sampler/vlac/VlacTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantor::test
{

// One sample of a monolith: 16-bit values per mic position, each 1 or 2
// channels.
struct MonolithSampleData
{
    std::vector<std::vector<std::vector<int16_t>>> mics; // [mic][channel][index]
    int part = 0;
    double sampleRate = 44100.0;

    int getLength() const { return (int) mics[0][0].size(); }
};

// Structured 16-bit material (loud, quiet, silent and full-scale stretches).
inline MonolithSampleData makeMonolithSample (int numMics, int numChannels, int length, int seed, int part = 0)
{
    MonolithSampleData s;
    s.part = part;

    for (int m = 0; m < numMics; ++m)
    {
        s.mics.emplace_back();

        for (int c = 0; c < numChannels; ++c)
            s.mics.back().push_back (vlac::test::structuredValues (length, seed + 17 * m + 5 * c));
    }

    return s;
}

// A monolith set written to a folder, with its sample map.
struct MonolithSet
{
    juce::ValueTree map;
    juce::Array<juce::File> files; // in the order the info expects
    std::vector<MonolithSampleData> samples;
};

// Writes id (with "/" as "_") + ".ch<mic><part letter>" (split, several
// mics), ".ch<part>" (split, one mic) or ".ch<mic>" files; each holds, back
// to back, one mic position of the samples of its part. The map records
// offsets and lengths; "SampleRate" is written when given. With full
// dynamics the quiet stretches are stored with shifts, which the sounds'
// buffers keep as normalisation ranges.
inline MonolithSet writeMonolithSet (const juce::File& folder, const juce::String& id, std::vector<MonolithSampleData> samples,
                                     int numParts, double headerRate = 44100.0, bool fullDynamics = false)
{
    MonolithSet set;
    set.samples = std::move (samples);

    const auto numMics = (int) set.samples[0].mics.size();
    const auto base = id.replaceCharacter ('/', '_');

    set.map = juce::ValueTree ("samplemap");
    set.map.setProperty ("ID", id, nullptr);
    set.map.setProperty ("SaveMode", 2, nullptr);

    if (numParts > 0)
        set.map.setProperty ("MonolithSplitAmount", numParts, nullptr);

    std::vector<juce::int64> offsets (set.samples.size(), 0);

    for (int mic = 0; mic < numMics; ++mic)
    {
        for (int part = 0; part < std::max (1, numParts); ++part)
        {
            juce::String extension ("ch");

            if (numMics == 1)
                extension << (numParts > 0 ? part + 1 : 1);
            else
                extension << (mic + 1) << (numParts > 0 ? juce::String::charToString ((juce::juce_wchar) ('a' + part)) : juce::String());

            const auto file = folder.getChildFile (base + "." + extension);
            file.deleteFile();
            set.files.add (file);

            vlac::VantorLosslessAudioFormat format;
            format.setCheckWordSeed (7);
            const auto numChannels = (int) set.samples[0].mics[(size_t) mic].size();
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (file.createOutputStream().release(), headerRate,
                                                                                     (unsigned int) numChannels, 16, {}, 0));

            if (fullDynamics)
                dynamic_cast<vlac::VantorLosslessAudioFormatWriter&> (*writer).setOptions (vlac::VlacEncoderOptions::getWritingPreset (true));

            juce::int64 position = 0;

            for (size_t i = 0; i < set.samples.size(); ++i)
            {
                auto& s = set.samples[i];

                if (s.part != part)
                    continue;

                offsets[i] = position;
                const auto audio = vlac::test::toFloat (s.mics[(size_t) mic]);
                writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
                position += audio.getNumSamples();
            }
        }
    }

    for (size_t i = 0; i < set.samples.size(); ++i)
    {
        const auto& s = set.samples[i];
        juce::ValueTree child ("sample");
        child.setProperty ("MonolithOffset", offsets[i], nullptr);
        child.setProperty ("MonolithLength", s.getLength(), nullptr);
        child.setProperty ("MonolithSplitIndex", s.part, nullptr);
        child.setProperty ("SampleRate", s.sampleRate, nullptr);

        const auto name = "s" + juce::String ((int) i) + ".wav";

        if (numMics == 1)
        {
            child.setProperty ("FileName", name, nullptr);
        }
        else
        {
            for (int m = 0; m < numMics; ++m)
            {
                juce::ValueTree mic ("file");
                mic.setProperty ("FileName", "mic" + juce::String (m) + "_" + name, nullptr);
                child.appendChild (mic, nullptr);
            }
        }

        set.map.appendChild (child, nullptr);
    }

    return set;
}

// The 16-bit values of a VlacSampleBuffer span with the normalisation burnt
// in (channel c).
inline std::vector<int16_t> int16Values (vlac::VlacSampleBuffer& b, int channel, int start, int num)
{
    b.burnNormalisation (false);
    const auto* d = b.getInt16ReadPointer (channel, start);
    return d != nullptr ? std::vector<int16_t> (d, d + num) : std::vector<int16_t>();
}

// The same of a buffer that must stay as it is (a sound's preload, which
// may be the process's shared decode): burnt into a copy.
inline std::vector<int16_t> int16Values (const vlac::VlacSampleBuffer& b, int channel, int start, int num)
{
    vlac::VlacSampleBuffer copy (b.isFloatingPoint(), b.getNumChannels(), b.getNumSamples());
    copy.setUseOneChannelForBoth (b.usesOneChannelForBoth());
    copy.copyFrom (b, 0, 0, b.getNumSamples());
    return int16Values (copy, channel, start, num);
}

inline std::vector<int16_t> slice (const std::vector<int16_t>& v, int start, int num)
{
    return std::vector<int16_t> (v.begin() + start, v.begin() + start + num);
}

//==============================================================================
// Sample i of channel c is (i % 10007) / 20000 (minus a third for the right
// channel): distinct enough that any misplaced sample shows.
inline juce::AudioSampleBuffer makeRampAudio (int channels, int samples)
{
    juce::AudioSampleBuffer b (channels, samples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, (float) (i % 10007) / 20000.0f - (c == 1 ? 0.33f : 0.0f));

    return b;
}

// A 32-bit float file of the audio (WAV or AIFF by the extension; AIFF
// files are written 24-bit).
inline juce::File writeAudioFile (const juce::File& file, const juce::AudioSampleBuffer& audio, double rate = 44100.0)
{
    file.deleteFile();
    file.getParentDirectory().createDirectory();

    std::unique_ptr<juce::AudioFormat> format;

    if (file.getFileExtension().equalsIgnoreCase (".aiff") || file.getFileExtension().equalsIgnoreCase (".aif"))
        format = std::make_unique<juce::AiffAudioFormat>();
    else if (file.getFileExtension().equalsIgnoreCase (".flac"))
        format = std::make_unique<juce::FlacAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    const auto bits = file.getFileExtension().equalsIgnoreCase (".wav") ? 32 : 24;
    auto* out = file.createOutputStream().release();
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (out, rate, (unsigned int) audio.getNumChannels(), bits, {}, 0));

    if (writer == nullptr)
    {
        delete out;
        ADD_FAILURE() << "cannot write " << file.getFullPathName();
        return file;
    }

    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}

// The whole file as JUCE's own reader decodes it.
inline juce::AudioSampleBuffer readWholeFile (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return {};

    juce::AudioSampleBuffer b ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&b, 0, b.getNumSamples(), 0, true, true);
    return b;
}

// The float samples [start, start + num) of a float VlacSampleBuffer's
// channel.
inline std::vector<float> floatValues (const vlac::VlacSampleBuffer& b, int channel, int start, int num)
{
    const auto* d = b.getFloatReadPointer (channel, start);
    return d != nullptr ? std::vector<float> (d, d + num) : std::vector<float>();
}

inline std::vector<float> floatValues (const juce::AudioSampleBuffer& b, int channel, int start, int num)
{
    const auto* d = b.getReadPointer (channel, start);
    return std::vector<float> (d, d + num);
}

// A stereo 100000-sample float WAV (makeRampAudio), its decoded samples and
// a pool for the sounds of a test.
struct RampFileFixture : public ::testing::Test
{
    RampFileFixture()
        : file (writeAudioFile (folder.getChildFile ("ramp.wav"), makeRampAudio (2, 100000))),
          reference (readWholeFile (file))
    {
    }

    // A sound of the file with the preload loaded.
    StreamingSamplerSound::Ptr makeSound (int preload)
    {
        StreamingSamplerSound::Ptr s (new StreamingSamplerSound (file.getFullPathName(), &pool));
        s->checkFileReference();
        s->setPreloadSize (preload);
        return s;
    }

    juce::File folder = makeTemporaryFolder ("sound");
    juce::File file;
    juce::AudioSampleBuffer reference;
    StreamingSamplerSoundPool pool;
};

} // namespace vantor::test
