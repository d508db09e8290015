#pragma once

// Wavetable banks written by the tests: sound trees with raw or FLAC table
// data, bank files ("wavetables.vwm", field by field) in the test home's
// sample folder and single-bank files (".vwt") in its "AudioFiles" folder.
//
// Threads: the tests' main thread.

#include "core/files/FrontendHandler.h"
#include "tests/support/TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cmath>
#include <vector>

namespace vantor::test
{

inline juce::MemoryBlock rawTableData (const std::vector<float>& samples)
{
    juce::MemoryOutputStream out;

    for (auto s : samples)
        out.writeFloat (s);

    return out.getMemoryBlock();
}

// A 24-bit mono FLAC stream of the samples.
inline juce::MemoryBlock flacTableData (const std::vector<float>& samples, double rate = 48000.0)
{
    juce::MemoryBlock block;
    juce::FlacAudioFormat flac;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (
            flac.createWriterFor (new juce::MemoryOutputStream (block, false), rate, 1, 24, {}, 0));

        if (writer == nullptr)
            return {};

        const float* channels[] = { samples.data() };
        writer->writeFromFloatArrays (channels, 1, (int) samples.size());
    }
    return block;
}

// amount tables of size samples: table t is a sine (t even) or a square (t
// odd), or, with constantTables, every sample of table t is (t + 1) / amount.
inline std::vector<float> tableSamples (int amount, int size, bool constantTables = false)
{
    std::vector<float> s ((size_t) (amount * size));

    for (int t = 0; t < amount; ++t)
        for (int i = 0; i < size; ++i)
            s[(size_t) (t * size + i)] = constantTables ? (float) (t + 1) / (float) amount
                                         : (t % 2 == 0 ? (float) std::sin (juce::MathConstants<double>::twoPi * i / size)
                                                       : (i < size / 2 ? 1.0f : -1.0f));

    return s;
}

inline juce::ValueTree soundTree (const std::vector<float>& samples, int amount, int root)
{
    juce::ValueTree v ("wavetable");
    v.setProperty ("data", rawTableData (samples), nullptr);
    v.setProperty ("amount", amount, nullptr);
    v.setProperty ("Root", root, nullptr);
    return v;
}

inline juce::ValueTree bankOf (std::initializer_list<juce::ValueTree> sounds)
{
    juce::ValueTree bank ("wavetables");

    for (const auto& s : sounds)
        bank.appendChild (s, nullptr);

    return bank;
}

inline juce::MemoryBlock treeBytes (const juce::ValueTree& v)
{
    juce::MemoryOutputStream out;
    v.writeToStream (out);
    return out.getMemoryBlock();
}

struct BankEntry
{
    juce::String name;
    juce::int64 offset;
};

// The bank file's bytes: the header with the entries (the header end is
// where they end unless given), 8 bytes, then the data area.
inline juce::MemoryBlock bankFileBytes (const std::vector<BankEntry>& entries, const juce::MemoryBlock& dataArea,
                                        const juce::String& product = "Corvane", juce::int64 headerEnd = -1)
{
    juce::MemoryOutputStream body;

    for (const auto& e : entries)
    {
        body.writeByte ((char) e.name.getNumBytesAsUTF8());
        body.write (e.name.toRawUTF8(), e.name.getNumBytesAsUTF8());
        body.writeInt64 (e.offset);
        body.writeInt64 (0);
    }

    const auto n = (int) product.getNumBytesAsUTF8();
    const auto end = headerEnd >= 0 ? headerEnd : (juce::int64) (10 + n + (int) body.getDataSize());

    juce::MemoryOutputStream out;
    out.writeInt64 (end);
    out.writeByte (0);
    out.writeByte ((char) n);
    out.write (product.toRawUTF8(), (size_t) n);
    out << body.getMemoryBlock();
    out.writeInt64 (0);
    out << dataArea;
    return out.getMemoryBlock();
}

// The test home's sample folder (named by the product's sample link) and
// audio-file folder, both emptied of banks.
struct BankFolders
{
    BankFolders()
        : samples (testHome().getChildFile ("Wavetable Samples")),
          audioFiles (FrontendHandler::getAudioFilesFolder())
    {
        samples.deleteRecursively();
        samples.createDirectory();
        FrontendHandler::writeSampleFolderLinkFile (samples);

        for (const auto& f : audioFiles.findChildFiles (juce::File::findFiles, true, "*.vwt", juce::File::FollowSymlinks::no))
            f.deleteFile();
    }

    ~BankFolders()
    {
        samples.deleteRecursively();

        for (const auto& f : audioFiles.findChildFiles (juce::File::findFiles, true, "*.vwt", juce::File::FollowSymlinks::no))
            f.deleteFile();
    }

    juce::File bankFile() const { return samples.getChildFile ("wavetables.vwm"); }

    void writeBankFile (const juce::MemoryBlock& bytes) const { bankFile().replaceWithData (bytes.getData(), bytes.getSize()); }

    void writeSingleBank (const juce::String& name, const juce::ValueTree& bank) const
    {
        const auto bytes = treeBytes (bank);
        audioFiles.getChildFile (name + ".vwt").replaceWithData (bytes.getData(), bytes.getSize());
    }

    juce::File samples, audioFiles;
};

// The bank of tools/data/test-wavetable.json: "wavetables.vwm" with one
// bank "Harness" of one sound (root 60, two tables of 2048 samples: a sine,
// then a square made of its odd harmonics up to the 39th at 1/k, scaled by
// pi / 4 so that its fundamental has the sine's level).
struct HarnessWavetable
{
    static constexpr int tableSize = 2048;
    static constexpr int rootNote = 60;

    static std::vector<float> tables()
    {
        std::vector<float> s ((size_t) (2 * tableSize));

        for (int i = 0; i < tableSize; ++i)
        {
            const auto x = juce::MathConstants<double>::twoPi * i / tableSize;
            double square = 0.0;

            for (int k = 1; k <= 39; k += 2)
                square += std::sin (k * x) / k;

            s[(size_t) i] = (float) std::sin (x);
            s[(size_t) (tableSize + i)] = (float) square;
        }

        return s;
    }

    static void install (const BankFolders& folders)
    {
        const auto bank = bankOf ({ soundTree (tables(), 2, rootNote) });
        folders.writeBankFile (bankFileBytes ({ { "Harness", 0 } }, treeBytes (bank)));
    }
};

} // namespace vantor::test
