// The File object's audio and MIDI contents: audio files as Buffers and
// their metadata through the basic formats, MIDI files as a time signature
// and MessageHolders through the MIDI player's sequence.

#include "scripting/objects/files/ScriptFile.h"

#include "core/files/CheckedFileWrite.h"
#include "core/tree/midi/VantorMidiSequence.h"
#include "sampler/vlac/VlacCompressionHelpers.h"
#include "scripting/objects/data/ScriptingMessageHolder.h"
#include "scripting/objects/data/ValueTreeConverters.h"
#include "ui/data/VariantBuffer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace vantor
{
namespace ScriptingObjects
{

namespace
{
using juce::var;

struct BasicFormats : public juce::AudioFormatManager
{
    BasicFormats() { registerBasicFormats(); }
};

// The largest MIDI file read (a standard MIDI file of this size holds
// millions of events already).
constexpr juce::int64 maxMidiFileSize = 64 * 1024 * 1024;

// The largest rate and channel count written (the readers take no more
// channels either).
constexpr double maxWriteSampleRate = 1000000.0;
constexpr int maxWriteChannels = 256;

float toSample (const var& v) noexcept
{
    const auto d = v.isDouble() || v.isInt() || v.isInt64() || v.isBool() ? (double) v : 0.0;
    const auto f = (float) d;
    return std::isfinite (d) && std::isnormal (f) ? f : 0.0f;
}

float sanitised (float f) noexcept { return std::isnormal (f) ? f : 0.0f; }

// The channels of the script's audio data: a Buffer, an Array of numbers,
// an Array of Buffers or an Array of Arrays of numbers. Each channel is the
// first one's length; a shorter one is filled with zeros, and no copy
// reaches past a channel. False for data of none of the four forms, a
// list that mixes Buffers and Arrays or more than maxWriteChannels channels.
bool collectChannels (const var& data, juce::AudioBuffer<float>& result)
{
    auto copyChannel = [&result] (int channel, const var& source)
    {
        auto* dest = result.getWritePointer (channel);
        const auto length = result.getNumSamples();

        if (auto* b = VariantBuffer::getBuffer (source))
        {
            const auto* src = b->getReadPointer();
            const auto n = juce::jmin (length, b->getNumSamples());

            for (int i = 0; i < n; ++i)
                dest[i] = sanitised (src[i]);

            return true;
        }

        if (auto* a = source.getArray())
        {
            const auto n = juce::jmin (length, a->size());

            for (int i = 0; i < n; ++i)
                dest[i] = toSample (a->getReference (i));

            return true;
        }

        return false;
    };

    if (auto* b = VariantBuffer::getBuffer (data))
    {
        result.setSize (1, b->getNumSamples());
        result.clear();
        return copyChannel (0, data);
    }

    auto* list = data.getArray();

    if (list == nullptr || list->isEmpty())
        return false;

    const auto& first = list->getReference (0);
    const auto firstIsBuffer = VariantBuffer::isBuffer (first);

    if (! firstIsBuffer && ! first.isArray())
    {
        result.setSize (1, list->size());
        result.clear();
        return copyChannel (0, data);
    }

    // Checked before the buffer is made: a list may name one long channel
    // any number of times.
    if (list->size() > maxWriteChannels)
        return false;

    const auto length = firstIsBuffer ? VariantBuffer::getBuffer (first)->getNumSamples() : first.size();
    result.setSize (list->size(), length);
    result.clear();

    for (int c = 0; c < list->size(); ++c)
    {
        const auto& channel = list->getReference (c);

        if (VariantBuffer::isBuffer (channel) != firstIsBuffer || ! copyChannel (c, channel))
            return false;
    }

    return true;
}

var makeBuffer (const juce::AudioSampleBuffer& source, int channel)
{
    auto* b = new VariantBuffer (source.getNumSamples());

    if (source.getNumSamples() > 0)
        juce::FloatVectorOperations::copy (b->getWritePointer(), source.getReadPointer (channel), source.getNumSamples());

    return var (b);
}

// The MIDI file, or nothing when it cannot be read (or is too large). The
// bound holds for what is read, not only for the size the file reports (a
// link to a device or a file that grows meanwhile).
std::unique_ptr<juce::MidiFile> readMidiFile (const juce::File& f)
{
    if (! f.existsAsFile() || f.getSize() > maxMidiFileSize)
        return nullptr;

    juce::FileInputStream in (f);
    juce::MemoryBlock data;

    if (! in.openedOk() || in.readIntoMemoryBlock (data, maxMidiFileSize + 1) > (size_t) maxMidiFileSize)
        return nullptr;

    juce::MemoryInputStream bytes (data, false);
    auto midi = std::make_unique<juce::MidiFile>();

    if (! midi->readFrom (bytes))
        return nullptr;

    return midi;
}
} // namespace

//==============================================================================
bool ScriptFile::writeAudioFile (const juce::var& audioData, double sampleRate, int bitDepth) const
{
    BasicFormats formats;
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());

    // A folder or an unusable rate is refused before anything is touched.
    // The writers store the rate and the bytes per second as 32-bit
    // integers and the channel count in 16 bits: the bounds keep both
    // within range (at most 1024 bytes per frame times 1 MHz).
    if (format == nullptr || file.isDirectory() || ! std::isfinite (sampleRate) || sampleRate <= 0.0 || sampleRate > maxWriteSampleRate)
        return false;

    juce::AudioBuffer<float> samples;

    if (! collectChannels (audioData, samples) || samples.getNumChannels() <= 0 || samples.getNumChannels() > maxWriteChannels)
        return false;

    // Written into memory first: the target is replaced only when the whole
    // file is there, and stays byte for byte when no writer can be made.
    juce::MemoryBlock encoded;
    auto stream = std::make_unique<juce::MemoryOutputStream> (encoded, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sampleRate, (unsigned int) samples.getNumChannels(),
                                                                              bitDepth, {}, 9));

    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now

    if (! writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()))
        return false;

    writer.reset(); // completes the header

    return CheckedFileWrite::replaceWithData (file, encoded.getData(), encoded.getSize());
}

juce::var ScriptFile::loadAsAudioFile() const
{
    double speed = 0.0;
    const auto buffer = vlac::VlacCompressionHelpers::loadFileWithSpeed (file, speed);

    if (buffer.getNumChannels() == 1)
        return makeBuffer (buffer, 0);

    juce::Array<var> channels;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        channels.add (makeBuffer (buffer, c));

    return var (channels);
}

juce::var ScriptFile::loadAudioMetadata() const
{
    if (! file.existsAsFile())
        return {};

    BasicFormats formats;
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return {};

    auto* obj = new juce::DynamicObject();
    obj->setProperty ("SampleRate", reader->sampleRate);
    obj->setProperty ("NumChannels", (int) reader->numChannels);
    const auto stored = vlac::VlacCompressionHelpers::getStoredLength (*reader, file.getSize());
    obj->setProperty ("NumSamples", (int) juce::jmin ((juce::int64) std::numeric_limits<int>::max(), stored));
    obj->setProperty ("BitDepth", (int) reader->bitsPerSample);
    obj->setProperty ("Format", reader->getFormatName());
    obj->setProperty ("File", file.getFullPathName());

    auto* metadata = new juce::DynamicObject();

    for (const auto& key : reader->metadataValues.getAllKeys())
        if (key.isNotEmpty())
            metadata->setProperty (juce::Identifier (key), reader->metadataValues[key]);

    obj->setProperty ("Metadata", var (metadata));
    return var (obj);
}

juce::var ScriptFile::loadMidiMetadata() const
{
    auto midi = readMidiFile (file);

    if (midi == nullptr)
        return {};

    VantorMidiSequence::Ptr s (new VantorMidiSequence());
    s->loadFromMidiFile (*midi);
    return s->getTimeSignature().getAsJSON();
}

juce::var ScriptFile::loadAsMidiFile (int trackIndex) const
{
    // The extension exactly as written (".MID" and ".midi" are refused).
    if (! file.existsAsFile() || file.getFileExtension() != ".mid")
        return {};

    VantorMidiSequence::Ptr s (new VantorMidiSequence());

    if (auto midi = readMidiFile (file))
        s->loadFromMidiFile (*midi);

    s->setTimestampFormat (VantorMidiSequence::Ticks);

    if (trackIndex >= 0 && trackIndex < s->getNumTracks())
        s->setCurrentTrackIndex (trackIndex);

    juce::Array<var> events;

    for (const auto& e : s->getEventList (44100.0, 120.0, VantorMidiSequence::Ticks))
    {
        auto* holder = new ScriptingMessageHolder (getScriptProcessor());
        holder->setMessage (e);
        events.add (var (holder));
    }

    auto* obj = new juce::DynamicObject();
    obj->setProperty ("TimeSignature", s->getTimeSignature().getAsJSON());
    obj->setProperty ("Events", var (events));
    return var (obj);
}

bool ScriptFile::writeMidiFile (const juce::var& eventList, const juce::var& metadataObject) const
{
    auto* list = eventList.getArray();

    if (list == nullptr)
        return false;

    juce::Array<VantorEvent> events;

    for (const auto& v : *list)
        if (auto* holder = ScriptingMessageHolder::fromVar (v))
            events.add (holder->getMessageCopy());

    // The checked restore keeps every field usable (a denominator of 0
    // takes its default), so the length below stays finite.
    VantorMidiSequence::TimeSignature signature;

    if (metadataObject.getDynamicObject() != nullptr)
        signature.restoreFromValueTree (ValueTreeConverters::convertVarToValueTree (metadataObject, "TimeSignature"));

    if (signature.numBars.get() == 0.0)
    {
        double lastTick = 0.0;

        for (const auto& e : events)
            lastTick = juce::jmax (lastTick, (double) e.getTimestamp());

        signature.calculateNumBars (std::ceil (lastTick / 960.0), false);
    }

    VantorMidiSequence::Ptr s (new VantorMidiSequence());
    s->setLengthFromTimeSignature (signature);
    s->setTimestampFormat (VantorMidiSequence::Ticks);
    s->createEmptyTrack();
    s->setEvents (events, 120.0, 44100.0, VantorMidiSequence::Ticks);

    juce::MemoryOutputStream out;

    if (! s->createMidiFile (960).writeTo (out, 1))
        return false;

    // One move over the target: a failure leaves the old file.
    return CheckedFileWrite::replaceWithData (file, out.getData(), out.getDataSize());
}

} // namespace ScriptingObjects
} // namespace vantor
