/*
 * Turns a file's stream into a pool value, describes that value in a metadata object and measures
 * it, with one overload per data type chosen by the value's C++ type. Each loader first puts the
 * raw stream pointer into a unique_ptr, so that early returns free it too. The audio loader writes
 * its own metadata, because sample rate and loop points are known only to the format reader; the
 * other loaders end in the matching fillMetadata. Metadata is written into the object the var
 * already holds, except for text, so whoever shares that object sees the new properties.
 */
#include "core/pools/PoolHelpers.h"
#include "core/compression/ValueTreeReader.h"
#include "core/pools/DecodedImageCache.h"
#include "core/pools/ImageDecoder.h"
#include "ui/infrastructure/audio/FloatSanitizers.h"

namespace vantor
{
namespace PoolHelpers
{

namespace
{

// Gives the object inside the var, making one first if the var holds anything else. The var owns
// the object by reference count, so the returned pointer lasts only as long as the var or another
// holder keeps it.
juce::DynamicObject* objectOf (juce::var& metadata)
{
    if (auto* obj = metadata.getDynamicObject())
        return obj;

    auto* obj = new juce::DynamicObject();
    metadata = juce::var (obj);
    return obj;
}

juce::String pixelSize (int w, int h)
{
    return juce::String (w) + " px x " + juce::String (h) + " px";
}

// Text that is empty or not a number reads as 0, and the result stays within 0 to length: with a
// length of 1000, "5000" gives 1000 and "-3" gives 0. The length must not be negative, since
// jlimit needs its lower bound first.
juce::int64 clampedPosition (const juce::String& text, juce::int64 length)
{
    return juce::jlimit ((juce::int64) 0, length, (juce::int64) text.getLargeIntValue());
}

} // namespace

juce::String readEntireStreamAsText (juce::InputStream& input)
{
    juce::MemoryBlock bytes;
    input.readIntoMemoryBlock (bytes);
    // Taken before the extra byte is added, so that the terminator is not counted as text.
    const auto size = bytes.getSize();

    // A zero byte after the data: decoding never looks past the block.
    bytes.append ("", 1);
    return juce::String::createStringFromData (bytes.getData(), (int) size);
}

bool isDecodableSize (const juce::AudioFormatReader& reader)
{
    const auto channels = (juce::int64) reader.numChannels;
    const auto length = reader.lengthInSamples;

    // The order matters: with at most 256 channels and a length that fits an int, the product
    // cannot overflow 64 bits. The length limit also makes the narrowing to int in loadData
    // lossless. With maxAudioSamples at 536870912, a stereo file may have up to 268435456 samples
    // per channel.
    return channels > 0 && channels <= 256
        && length >= 0 && length <= std::numeric_limits<int>::max()
        && channels * length <= maxAudioSamples;
}

//==============================================================================
void sanitiseSamples (juce::AudioBuffer<float>& samples) noexcept
{
    for (int c = 0; c < samples.getNumChannels(); ++c)
        FloatSanitizers::sanitizeArray (samples.getWritePointer (c), samples.getNumSamples());
}

// On a missing stream, missing format manager, unknown format or refused size it returns before
// touching value or metadata. The size check has to come before setSize, because the numbers come
// from the file's header and would decide the allocation.
void loadData (juce::InputStream* input, juce::AudioBuffer<float>& value, juce::var& metadata, const LoadContext& context)
{
    std::unique_ptr<juce::InputStream> stream (input);

    if (stream == nullptr || context.formats == nullptr)
        return;

    std::unique_ptr<juce::AudioFormatReader> reader (context.formats->createReaderFor (std::move (stream)));

    if (reader == nullptr || ! isDecodableSize (*reader))
        return;

    const auto length = (int) reader->lengthInSamples;
    value.setSize ((int) reader->numChannels, length);
    reader->read (&value, 0, length, 0, true, true);
    sanitiseSamples (value);

    auto* obj = objectOf (metadata);
    obj->setProperty ("SampleRate", reader->sampleRate);
    // Defaults for files without loop data. They also overwrite the loop of an earlier load when
    // the metadata object is reused.
    obj->setProperty ("LoopEnabled", false);
    obj->setProperty ("LoopStart", 0);
    obj->setProperty ("LoopEnd", 0);

    const auto len = juce::jmax ((juce::int64) 0, reader->lengthInSamples);
    const auto& values = reader->metadataValues;
    const auto source = values.getValue ("MetaDataSource", {});

    if (source == "WAV")
    {
        // Missing keys read as 0, so a file without a loop gets 0 and 0 and stays disabled. In a
        // file of 1000 samples, "200" and "5000" become 200 and 1000, which is an enabled loop.
        const auto loopStart = clampedPosition (values.getValue ("Loop0Start", {}), len);
        const auto loopEnd = clampedPosition (values.getValue ("Loop0End", {}), len);

        obj->setProperty ("LoopStart", loopStart);
        obj->setProperty ("LoopEnd", loopEnd);
        obj->setProperty ("LoopEnabled", loopStart != loopEnd && loopEnd != 0);
    }
    else if (source == "AIFF")
    {
        const auto loopType = values.getValue ("Loop0Type", "0");
        obj->setProperty ("LoopEnabled", loopType.isNotEmpty() && loopType != "0");

        // AIFF loops name their ends by marker identifier, not by position, so the positions have
        // to be looked up among the cue points. The fallbacks differ on purpose: an absent loop
        // end is -1 and an absent cue identifier is -2, so two absent values never match.
        const auto startId = values.getValue ("Loop0StartIdentifier", "-1").getIntValue();
        const auto endId = values.getValue ("Loop0EndIdentifier", "-1").getIntValue();
        const auto numCues = values.getValue ("NumCuePoints", "0").getIntValue();

        for (int i = 0; i < numCues; ++i)
        {
            const auto id = values.getValue ("CueLabel" + juce::String (i) + "Identifier", "-2").getIntValue();
            const auto offset = values.getValue ("Cue" + juce::String (i) + "Offset", {});

            if (id == startId)
                obj->setProperty ("LoopStart", clampedPosition (offset, len));
            else if (id == endId)
                obj->setProperty ("LoopEnd", clampedPosition (offset, len));
        }

        // If no cue matched, both positions are still 0; a loop type alone must not leave an empty
        // loop enabled.
        if (obj->getProperty ("LoopStart") == obj->getProperty ("LoopEnd"))
            obj->setProperty ("LoopEnabled", false);
    }
}

namespace
{

// JUCE's image cache reads its timer's state before it takes its own lock,
// and its tick on the message thread stops that timer whenever the cache
// runs empty: an add on another thread would race with either. So the
// loaders of every instance add one at a time, and the cache never runs
// empty: it keeps a one-pixel image of its own that this function holds too
// (an image held elsewhere never expires), so that once started the timer
// is never stopped (nor started) again. The cache is made anew when the
// last user of JUCE shuts it down; the image is then put back.
void addToImageCache (const juce::Image& image, juce::int64 hashCode)
{
    static juce::CriticalSection addLock;
    const juce::ScopedLock sl (addLock);

    static const juce::Image keepAlive (juce::Image::ARGB, 1, 1, true);
    constexpr juce::int64 keepAliveHashCode = (juce::int64) 0x7f4b3e9a1c2d5e6fLL;

    if (juce::ImageCache::getFromHashCode (keepAliveHashCode).isNull())
        juce::ImageCache::addImageToCache (keepAlive, keepAliveHashCode);

    juce::ImageCache::addImageToCache (image, hashCode);
}

} // namespace

// Without a stream neither value nor metadata changes. Otherwise metadata is written even when
// decoding gave no image, and then states a size of 0 by 0.
void loadData (juce::InputStream* input, juce::Image& value, juce::var& metadata, const LoadContext& context)
{
    std::unique_ptr<juce::InputStream> stream (input);

    if (stream == nullptr)
        return;

    // Decoded once per process for the same bytes (DecodedImageCache.h).
    value = DecodedImageCache::decode (*stream);

    // An invalid image is kept out of JUCE's cache, where the pool's hash code is the key.
    if (value.isValid())
        addToImageCache (value, context.hashCode);

    fillMetadata (value, metadata);
}

void loadData (juce::InputStream* input, juce::ValueTree& value, juce::var& metadata, const LoadContext&)
{
    std::unique_ptr<juce::InputStream> stream (input);

    if (stream == nullptr)
        return;

    // For a file on disk only the path is taken from the stream; the reader opens the file again
    // itself, so the stream's position plays no part. Other streams are read directly.
    if (auto* fileStream = dynamic_cast<juce::FileInputStream*> (stream.get()))
    {
        // Library files are outside input: the checked reader refuses deep
        // nesting and document types before JUCE's parser sees the text.
        if (auto tree = ValueTreeReader::readXmlFile (fileStream->getFile()); tree.isValid())
            value = tree;
    }
    else
    {
        auto tree = ValueTreeReader::readFromStream (*stream);

        // An unreadable tree does not replace the value, so the metadata below describes whatever
        // the value held before.
        if (tree.isValid())
            value = tree;
    }

    fillMetadata (value, metadata);
}

// Reads straight into the shared MidiFile, so other holders of the same reference see the result.
// Unlike the audio, image and sample map loaders, it writes metadata even without a stream.
void loadData (juce::InputStream* input, SharedFileReference<juce::MidiFile>& value, juce::var& metadata, const LoadContext&)
{
    std::unique_ptr<juce::InputStream> stream (input);

    if (stream != nullptr)
        value.getValue().readFrom (*stream);

    fillMetadata (value, metadata);
}

// Replaces the shared string in place, and puts in a new metadata object whether or not there was
// a stream.
void loadData (juce::InputStream* input, SharedFileReference<juce::String>& value, juce::var& metadata, const LoadContext&)
{
    std::unique_ptr<juce::InputStream> stream (input);

    if (stream != nullptr)
        value.getValue() = readEntireStreamAsText (*stream);

    fillMetadata (value, metadata);
}

//==============================================================================
void fillMetadata (const juce::Image& value, juce::var& metadata)
{
    auto* obj = objectOf (metadata);
    const auto w = value.getWidth();
    const auto h = value.getHeight();

    obj->setProperty ("Size", pixelSize (w, h));

    // Half the size is given only if both sides halve exactly: 300 x 200 adds "150 px x 100 px",
    // while 301 x 200 adds nothing.
    if (w % 2 == 0 && h % 2 == 0)
        obj->setProperty ("Non-retina size: ", pixelSize (w / 2, h / 2));
}

void fillMetadata (const juce::ValueTree& value, juce::var& metadata)
{
    auto* obj = objectOf (metadata);
    obj->setProperty ("ID", value["ID"]);
    obj->setProperty ("Round Robin Groups", value["RRGroupAmount"]);
    // A missing or unreadable SaveMode counts as 0 and so reads as "Single files".
    obj->setProperty ("Sample Mode", ValueTreeReader::toInt (value["SaveMode"], 0) == 2 ? "Monolith" : "Single files");
    obj->setProperty ("Mic Positions", value["MicPositions"]);
    obj->setProperty ("Samples", value.getNumChildren());
}

void fillMetadata (const SharedFileReference<juce::MidiFile>& value, juce::var& metadata)
{
    objectOf (metadata)->setProperty ("ID", value.getIdentifier());
}

void fillMetadata (const SharedFileReference<juce::String>&, juce::var& metadata)
{
    metadata = juce::var (new juce::DynamicObject());
}

//==============================================================================
juce::int64 getSizeForEntry (const juce::AudioBuffer<float>& value)
{
    // Bytes, at 4 per float: 2 channels of 1000 samples give 8000. The cast comes first so that
    // the whole product is computed in 64 bits.
    return (juce::int64) value.getNumChannels() * value.getNumSamples() * 4;
}

juce::int64 getSizeForEntry (const juce::Image& value)
{
    // Counts 4 bytes per pixel whatever the image's real format: 100 x 50 gives 20000.
    return value.isValid() ? (juce::int64) value.getWidth() * value.getHeight() * 4 : 0;
}

juce::int64 getSizeForEntry (const juce::ValueTree& value)
{
    // A count of child trees, not bytes; sizes of different data types cannot be added up
    // meaningfully.
    return value.isValid() ? value.getNumChildren() : 0;
}

// Measures length in sixteenth notes, not memory. Events in a track are sorted by time, so the
// last event of each track is enough to find the end; a file without events gives 0.
juce::int64 getSizeForEntry (const SharedFileReference<juce::MidiFile>& value)
{
    const auto& midi = value.getValue();
    double endTime = 0.0;

    for (int i = 0; i < midi.getNumTracks(); ++i)
    {
        const auto* track = midi.getTrack (i);

        if (track != nullptr && track->getNumEvents() > 0)
            endTime = juce::jmax (endTime, track->getEventPointer (track->getNumEvents() - 1)->message.getTimeStamp());
    }

    // A positive time format is ticks per quarter note. SMPTE formats are negative and would make
    // the size negative, and 0 would divide by zero, so both use 96 instead.
    const auto format = (int) midi.getTimeFormat();
    const auto ticksPerQuarter = format > 0 ? format : 96;

    // The cast applies to endTime alone, so the rest is integer arithmetic that rounds down: 3840
    // ticks at 960 per quarter give 3840 * 4 / 960 = 16.
    return (juce::int64) endTime * 4 / ticksPerQuarter;
}

juce::int64 getSizeForEntry (const SharedFileReference<juce::String>& value)
{
    // Characters, not bytes of the encoded text.
    return value.getValue().length();
}

} // namespace PoolHelpers
} // namespace vantor
