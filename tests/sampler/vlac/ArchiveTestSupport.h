/*
 * Builds a sample archive in memory as a list of parts and writes them out as numbered files, so
 * that tests can hand the extractor a whole archive or a broken one. The calls append to the last
 * part and return the archive, so they chain in the order of the layout; a split monolith adds
 * parts on the way. Nothing checks that order, and a test may also edit the bytes in parts before
 * it calls write().
 */
#pragma once

// Multi-part sample archives written byte by byte for the tests (any layout,
// also a broken one), and 16-bit material as FLAC.

#include "sampler/vlac/VlacArchiver.h"
#include "tests/sampler/vlac/VlacTestSupport.h"

#include <vector>

namespace vlac::test
{

// Writes the archive layout; a monolith may be split at given byte
// positions of its FLAC data, each split starting a new part.
struct TestArchive
{
    TestArchive& flag (int f) { cur().u32 ((uint32_t) f); return *this; }
    TestArchive& size (juce::int64 s) { cur().i64 (s); return *this; }
    TestArchive& text (const juce::String& t) { cur().text (t); return *this; }
    TestArchive& bytes (const void* p, size_t n) { cur().append (p, n); return *this; }

    TestArchive& metadata (const juce::String& json) { return flag (VlacArchiver::BeginMetadata).text (json).flag (VlacArchiver::EndMetadata); }

    // The size counts characters while the data is UTF-8, so the two agree for ASCII content; the
    // overload for a memory block takes other bytes.
    TestArchive& headerFile (const juce::String& content)
    {
        return flag (VlacArchiver::BeginHeaderFile).size (content.length()).bytes (content.toRawUTF8(), (size_t) content.length()).flag (VlacArchiver::EndHeaderFile);
    }

    TestArchive& headerFile (const juce::MemoryBlock& content)
    {
        return flag (VlacArchiver::BeginHeaderFile).size ((juce::int64) content.getSize()).bytes (content.getData(), content.getSize())
                   .flag (VlacArchiver::EndHeaderFile);
    }

    TestArchive& additionalFile (const juce::String& name, const juce::String& content)
    {
        return flag (VlacArchiver::BeginAdditionalFile).size (content.length()).text (name)
                   .bytes (content.toRawUTF8(), (size_t) content.length()).flag (VlacArchiver::EndAdditionalFile);
    }

    // Split positions count from the start of the FLAC data and must rise: with 10000 bytes and
    // splits at 1000 and 9500, three parts get 1000, 8500 and 500 bytes.
    TestArchive& monolith (const juce::String& name, juce::Time time, const juce::MemoryBlock& flac, std::vector<size_t> splits = {})
    {
        flag (VlacArchiver::BeginName).text (name).flag (VlacArchiver::EndName).flag (VlacArchiver::BeginTime).text (time.toISO8601 (true)).flag (VlacArchiver::EndTime);

        // With the end as a last position, an unsplit monolith is simply one round of the loop.
        splits.push_back (flac.getSize());
        size_t pos = 0;

        for (size_t k = 0; k < splits.size(); ++k)
        {
            if (k > 0)
                parts.emplace_back();

            const auto n = splits[k] - pos;
            // This is the length of the piece in this part, not of the whole monolith.
            flag (VlacArchiver::BeginMonolithLength).size ((juce::int64) n).flag (VlacArchiver::EndMonolithLength);
            flag (k == 0 ? VlacArchiver::BeginMonolith : VlacArchiver::ResumeMonolith);
            bytes (static_cast<const char*> (flac.getData()) + pos, n);
            flag (k + 1 < splits.size() ? VlacArchiver::SplitMonolith : VlacArchiver::EndMonolith);
            pos = splits[k];
        }

        return *this;
    }

    TestArchive& end() { return flag (VlacArchiver::EndOfArchive); }

    juce::File write (const juce::File& folder, const juce::String& base = "Library") const
    {
        for (size_t k = 0; k < parts.size(); ++k)
            folder.getChildFile (base + ".vpk" + juce::String ((int) k + 1)).replaceWithData (parts[k].data.data(), parts[k].size());

        return folder.getChildFile (base + ".vpk1");
    }

    Bytes& cur() { return parts.back(); }

    // Starts with one empty part, because cur() needs a last element.
    std::vector<Bytes> parts { Bytes() };
};

// 16-bit material as FLAC.
inline juce::MemoryBlock makeFlac (const juce::AudioSampleBuffer& audio, double rate = 44100.0)
{
    juce::MemoryBlock block;
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (new juce::MemoryOutputStream (block, false), rate,
                                                                           (unsigned int) audio.getNumChannels(), 16, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    // The writer owns the stream: deleting it completes the FLAC data and trims the block to the
    // bytes written.
    writer.reset();
    return block;
}

} // namespace vlac::test
