/*
 * Turns a bank number into a value tree, and a sound's stored block into float samples. Both the
 * name list and the tree loader ask getBankFile first and use the single files only when that bank
 * file does not exist, so a name's place in the list plus one is the number loadBankTree takes.
 * Nothing is kept between calls: each one looks for the files and reads them again. Failures come
 * back as an empty list, an invalid tree or an empty buffer.
 */
#include "modules/generators/WavetableBank.h"

#include "core/compression/ValueTreeReader.h"
#include "core/files/ChildFiles.h"
#include "core/files/Expansion.h"
#include "core/files/ExpansionHandler.h"
#include "core/files/FrontendHandler.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/SampleManager.h"
#include "ui/infrastructure/audio/FloatSanitizers.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace vantor
{

namespace
{

// Returns false and leaves the value as it was when fewer than eight bytes are left, so a caller
// can tell a cut-off file from a stored 0.
bool readInt64 (juce::InputStream& in, juce::int64& value)
{
    char bytes[8];

    if (in.read (bytes, 8) != 8)
        return false;

    value = (juce::int64) juce::ByteOrder::littleEndianInt64 (bytes);
    return true;
}

// The existence test comes before getSampleManager is called; the callers take a null handler as
// having no project folders.
FileHandlerBase* projectHandlerOf (MainController* mc)
{
    return mc != nullptr && mc->getSampleManagerIfBuilt() != nullptr ? &mc->getSampleManager().getProjectHandler() : nullptr;
}

} // namespace

//==============================================================================
bool WavetableBankHeader::checkProjectName (juce::InputStream& input, const juce::String& expectedName)
{
    input.readByte();   // the flag
    // The length is a signed byte: 128 to 255 arrive as negative numbers and are refused, so at
    // most 127 bytes go into the 128-byte buffer.
    const auto n = (int) input.readByte();

    if (n < 0)
        return false;

    char name[128] = {};

    if (input.read (name, n) != n)
        return false;

    // On success the stream stands right behind the name, where readHeader expects the first
    // entry.
    return juce::String::fromUTF8 (name, n) == expectedName;
}

juce::Array<WavetableBankHeader::Entry> WavetableBankHeader::readHeader (juce::InputStream& input, const juce::String& expectedName)
{
    juce::Array<Entry> entries;
    juce::int64 headerEnd = 0;

    if (! readInt64 (input, headerEnd) || ! checkProjectName (input, expectedName))
        return entries;

    // A header end the stream cannot reach belongs to a damaged file.
    const auto total = input.getTotalLength();

    if (total >= 0 && headerEnd > total)
        return entries;

    while (input.getPosition() < headerEnd && ! input.isExhausted() && entries.size() < maxEntries)
    {
        // The unsigned cast gives a length of 0 to 255, which fits the buffer. An entry named
        // "Pad" takes 1 + 3 + 8 + 8 = 20 bytes.
        const auto m = (int) (juce::uint8) input.readByte();
        char name[512] = {};

        if (input.read (name, m) != m)
            break;

        Entry e;
        e.name = juce::String::fromUTF8 (name, m);

        // A cut-off entry ends the list, but the complete ones before it keep their numbers and
        // stay usable.
        if (! readInt64 (input, e.offset) || ! readInt64 (input, e.length))
            break;

        entries.add (e);
    }

    return entries;
}

//==============================================================================
juce::File WavetableBank::getBankFile (MainController* mc)
{
    if (mc == nullptr)
        return {};

    if (auto* e = mc->getExpansionHandler().getCurrentExpansion())
    {
        const auto f = e->getSubDirectory (FileHandlerBase::SampleMaps).getChildFile (bankFileName);

        if (f.existsAsFile())
            return f;
    }

    // Unlike the expansion's file, this path is returned without a look at the disk, so callers
    // test existsAsFile themselves.
    if (auto* handler = projectHandlerOf (mc))
        if (const auto folder = handler->getSubDirectory (FileHandlerBase::Samples); folder != juce::File())
            return folder.getChildFile (bankFileName);

    return {};
}

juce::Array<juce::File> WavetableBank::getSingleBankFiles (MainController* mc)
{
    juce::Array<juce::File> files;
    auto* handler = projectHandlerOf (mc);

    if (handler == nullptr)
        return files;

    const auto folder = handler->getSubDirectory (FileHandlerBase::AudioFiles);

    if (! folder.isDirectory())
        return files;

    files = ChildFiles::findFilesBelow (folder, juce::File::findFiles, "*.vwt");

    // The sort fixes the bank numbers; without it they would depend on the order in which the
    // search returns the files.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
    });

    return files;
}

juce::String WavetableBank::getNameOfBankFile (const juce::String& fullPath)
{
    // Without a separator the index is -1 and the name starts at 0. Only the last dot counts:
    // "Banks/Soft.Pad.vwt" gives "Soft.Pad".
    const auto separator = juce::jmax (fullPath.lastIndexOfChar ('/'), fullPath.lastIndexOfChar ('\\'));
    const auto name = fullPath.substring (separator + 1);
    const auto dot = name.lastIndexOfChar ('.');
    return dot >= 0 ? name.substring (0, dot) : name;
}

juce::StringArray WavetableBank::getBankNames (MainController* mc)
{
    juce::StringArray names;
    const auto bankFile = getBankFile (mc);

    if (bankFile.existsAsFile())
    {
        juce::FileInputStream in (bankFile);

        if (in.openedOk())
            for (const auto& e : WavetableBankHeader::readHeader (in, WavetableBankHeader::productName))
                names.add (e.name);

        // Returned even when empty: a bank file that exists but cannot be read still hides the
        // single files, just as in loadBankTree.
        return names;
    }

    for (const auto& f : getSingleBankFiles (mc))
        names.add (getNameOfBankFile (f.getFullPathName()));

    return names;
}

juce::ValueTree WavetableBank::loadBankTree (MainController* mc, int bankIndex)
{
    const auto bankFile = getBankFile (mc);

    if (bankFile.existsAsFile())
    {
        juce::FileInputStream in (bankFile);

        if (! in.openedOk())
            return {};

        const auto entries = WavetableBankHeader::readHeader (in, WavetableBankHeader::productName);
        juce::int64 skipped = 0;

        // This read steps over the eight bytes between the entry list and the data area. The extra
        // test for less than 1 is needed because the range check accepts 0.
        if (! readInt64 (in, skipped) || ! juce::isPositiveAndNotGreaterThan (bankIndex, entries.size()) || bankIndex < 1)
            return {};

        const auto& entry = entries.getReference (bankIndex - 1);
        const auto dataStart = in.getPosition();

        // The offset is compared with what is left of the file before it is added, so a huge
        // stored value cannot overflow the sum. With the data area at 300, an offset of 5000 reads
        // from 5300.
        if (entry.name.isEmpty() || entry.offset < 0 || entry.offset > in.getTotalLength() - dataStart
            || ! in.setPosition (dataStart + entry.offset))
            return {};

        return ValueTreeReader::readFromStream (in, maxBankBytes);
    }

    const auto files = getSingleBankFiles (mc);

    if (bankIndex < 1 || bankIndex > files.size() || ! files[bankIndex - 1].existsAsFile())
        return {};

    juce::FileInputStream in (files[bankIndex - 1]);

    if (! in.openedOk())
        return {};

    // An unreadable file is a bank without sounds.
    const auto tree = ValueTreeReader::readFromStream (in, maxBankBytes);
    return tree.isValid() ? tree : juce::ValueTree ("Wavetables");
}

juce::AudioBuffer<float> WavetableBank::decodeTableData (const juce::var& block, bool compressed)
{
    const auto* data = block.getBinaryData();

    if (data == nullptr || data->getSize() == 0)
        return {};

    if (! compressed)
    {
        // Bytes that do not fill a whole float are dropped: a block of 10 bytes gives 2 samples.
        const auto n = (int) juce::jmin (data->getSize() / 4, (size_t) maxTableSamples);
        juce::AudioBuffer<float> b (1, n);
        const auto* bytes = static_cast<const char*> (data->getData());

        for (int i = 0; i < n; ++i)
        {
            // Going through an integer and memcpy makes the result independent of the machine's
            // byte order and of the block's alignment.
            const auto bits = juce::ByteOrder::littleEndianInt (bytes + 4 * i);
            float f;
            std::memcpy (&f, &bits, 4);
            b.setSample (0, i, f);
        }

        FloatSanitizers::sanitizeArray (b.getWritePointer (0), n);
        return b;
    }

    juce::FlacAudioFormat flac;
    // The stream refers to the block's memory instead of copying it, which suffices because the
    // reader is gone before this function returns. The reader takes over the stream; the last
    // argument has it deleted when opening fails.
    std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (new juce::MemoryInputStream (*data, false), true));

    if (reader == nullptr || reader->numChannels < 1 || reader->lengthInSamples <= 0)
        return {};

    // Only the first channel is read.
    const auto n = (int) juce::jmin (reader->lengthInSamples, (juce::int64) maxTableSamples);
    juce::AudioBuffer<float> b (1, n);
    b.clear();

    if (! reader->read (&b, 0, n, 0, true, false))
        return {};

    FloatSanitizers::sanitizeArray (b.getWritePointer (0), n);
    return b;
}

} // namespace vantor
