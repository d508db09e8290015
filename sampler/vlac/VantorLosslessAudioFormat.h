#pragma once

// VantorLosslessAudioFormat: the VLAC format as a juce::AudioFormat ("VLAC";
// ".vlac" and the monolith extensions ".ch1" to ".ch5"). It creates the
// stream, memory-mapped and writer objects of the codec; every loader that
// opens VLAC content registers one in its juce::AudioFormatManager.
//
// createReaderFor refuses a stream without a valid VLAC header (null; the
// stream is deleted only when the caller says so), so a format manager that
// lists VLAC first still finds the format of other data. The format has no
// magic text: a stream whose first byte is 0 or 1 is a raw VLAC file.
// canHandleFile accepts ".vlac" (case-sensitive)
// and any extension containing "ch". Writers get the writing preset; they
// draw their check words from a fresh random source, or, after
// setCheckWordSeed, from a source with that seed (the same bytes each time).
//
// Threads: any thread may create readers and writers (setCheckWordSeed
// comes before the format is shared); each object it hands out is used as its
// header says. Every writer has its own check-word source and block table.

#include "sampler/vlac/VantorLosslessAudioFormatWriter.h"
#include "sampler/vlac/VlacReaders.h"

#include <optional>

namespace vlac
{

class VantorLosslessAudioFormat : public juce::AudioFormat
{
public:
    VantorLosslessAudioFormat();

    bool canHandleFile (const juce::File& file) override;
    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }
    juce::StringArray getQualityOptions() override;

    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override;
    juce::MemoryMappedAudioFormatReader* createMemoryMappedReader (const juce::File& file) override;
    juce::MemoryMappedAudioFormatReader* createMemoryMappedReader (juce::FileInputStream* stream) override;

    using juce::AudioFormat::createWriterFor;

    // One or two channels; 16 bits whatever bitsPerSample says; metadata and
    // quality index change nothing.
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* stream, double sampleRate, unsigned int numChannels,
                                              int bitsPerSample, const juce::StringPairArray& metadata,
                                              int qualityOptionIndex) override;

    void setCheckWordSeed (juce::int64 seed) noexcept { checkWordSeed = seed; }

private:
    std::optional<juce::int64> checkWordSeed;
};

} // namespace vlac
