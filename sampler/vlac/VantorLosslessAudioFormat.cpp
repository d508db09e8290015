/*
 * Connects the VLAC codec to JUCE's format interface by creating its readers and writers. Most of
 * the care goes into who owns the stream when creation fails: the stream reader leaves that to its
 * caller's flag, the mapped reader deletes the stream, and the writer leaves it with the caller.
 */
#include "sampler/vlac/VantorLosslessAudioFormat.h"

namespace vlac
{

VantorLosslessAudioFormat::VantorLosslessAudioFormat()
    : juce::AudioFormat ("VLAC", juce::StringArray { ".vlac", ".ch1", ".ch2", ".ch3", ".ch4", ".ch5" })
{
}

bool VantorLosslessAudioFormat::canHandleFile (const juce::File& file)
{
    const auto extension = file.getFileExtension();
    return extension == ".vlac" || extension.contains ("ch");
}

juce::Array<int> VantorLosslessAudioFormat::getPossibleSampleRates()
{
    return { 11025, 22050, 32000, 44100, 48000, 88200, 96000 };
}

juce::Array<int> VantorLosslessAudioFormat::getPossibleBitDepths()
{
    return { 16 };
}

juce::StringArray VantorLosslessAudioFormat::getQualityOptions()
{
    return { "EncodeMode" };
}

juce::AudioFormatReader* VantorLosslessAudioFormat::createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails)
{
    if (stream == nullptr)
        return nullptr;

    // The reader owns the stream from here on, so dropping the reader on failure deletes the
    // stream too unless its input pointer is cleared first.
    std::unique_ptr<VantorLosslessAudioFormatReader> reader (new VantorLosslessAudioFormatReader (stream));

    if (reader->getHeader().isValid())
        return reader.release();

    // Not VLAC: the stream goes back to the caller unless it asked for it to
    // be deleted, so that a format manager can try the next format.
    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;

    return nullptr;
}

juce::MemoryMappedAudioFormatReader* VantorLosslessAudioFormat::createMemoryMappedReader (const juce::File& file)
{
    // Ownership passes to the overload below, which also handles the null stream of a file that
    // cannot be opened.
    return createMemoryMappedReader (file.createInputStream().release());
}

juce::MemoryMappedAudioFormatReader* VantorLosslessAudioFormat::createMemoryMappedReader (juce::FileInputStream* stream)
{
    if (stream == nullptr || ! stream->openedOk())
    {
        delete stream;
        return nullptr;
    }

    return new VlacMemoryMappedAudioFormatReader (stream);
}

juce::AudioFormatWriter* VantorLosslessAudioFormat::createWriterFor (juce::OutputStream* stream, double sampleRate,
                                                                     unsigned int numChannels, int, const juce::StringPairArray&, int)
{
    // Refused before a writer takes the stream, so after a null result the caller still owns it.
    if (stream == nullptr || numChannels < 1 || numChannels > 2)
        return nullptr;

    // A new source for each writer: with a seed, every writer starts the same sequence from its
    // beginning, whatever was written before.
    auto checkWords = checkWordSeed.has_value() ? CheckWordSource (*checkWordSeed) : CheckWordSource();
    auto* writer = new VantorLosslessAudioFormatWriter (stream, sampleRate, (int) numChannels, std::move (checkWords));
    writer->setOptions (VlacEncoderOptions::getWritingPreset());
    return writer;
}

} // namespace vlac
