/*
 * Writes small audio, image, MIDI and sample-map files to disk and records the messages a pool
 * sends, so that pool tests work on real files made on the spot. The two audio writers fill a
 * metadata array and pass it with a ramp buffer to writeAudio, which does the disk work; the other
 * writers encode their own format. They return whether the write worked, so a test can stop before
 * it loads a file that is not there. A test adds a PoolRecorder to a pool, acts on the pool, and
 * calls take to run the message loop and empty the record.
 */
#pragma once

// Small files of every pooled type, written by the tests themselves, and a
// listener that records what a pool tells it.

#include "core/pools/PoolReference.h"
#include "tests/core/ResourceTestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace vantor::test
{

// A ramp from -0.5 to 0.5 on every channel, offset per channel.
inline juce::AudioBuffer<float> makeAudio (int channels, int samples)
{
    juce::AudioBuffer<float> b (channels, samples);
    // With 1000 samples channel 0 runs from -0.5 to 0.499 and channel 1 from -0.49 to 0.509, so
    // the channels can be told apart and neither clips.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, -0.5f + (float) i / (float) samples + 0.01f * (float) c);
    return b;
}

inline bool writeAudio (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio,
                        double sampleRate, const juce::StringPairArray& metadata = {})
{
    // An existing file is removed first because a JUCE file stream opened on it would append to
    // the old content.
    file.deleteFile();
    file.getParentDirectory().createDirectory();
    auto* out = file.createOutputStream().release();
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out, sampleRate, (unsigned int) audio.getNumChannels(), 24, metadata, 0));

    if (writer == nullptr)
    {
        // A writer owns the stream only once it has been created, so after a failure the stream
        // must be deleted here. Deleting null, when the file could not be opened, does nothing.
        delete out;
        return false;
    }

    // The writer goes out of scope on return, which completes the header and closes the file
    // before the caller can load it.
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// loopEnd is the last sample inside the loop. One loop entry is written whatever the values are,
// so 0 and 0 still store a loop from 0 to 0.
inline bool writeWav (const juce::File& file, int samples, int loopStart, int loopEnd, double rate = 44100.0)
{
    juce::StringPairArray meta;
    meta.set ("NumSampleLoops", "1");
    meta.set ("Loop0Start", juce::String (loopStart));
    meta.set ("Loop0End", juce::String (loopEnd));
    juce::WavAudioFormat wav;
    return writeAudio (wav, file, makeAudio (2, samples), rate, meta);
}

inline bool writeAiff (const juce::File& file, int samples, const juce::String& loopType, int startOffset, int endOffset)
{
    juce::StringPairArray meta;
    // JUCE writes the chunk that carries the loop only if a unity note is present, so this entry
    // is needed even by a test that ignores the note.
    meta.set ("MidiUnityNote", "60");
    meta.set ("Loop0Type", loopType);
    // An AIFF loop names markers instead of positions: identifier 1 leads to cue 0 at startOffset,
    // identifier 2 to cue 1 at endOffset. The identifiers here, in the cues and in the labels must
    // agree.
    meta.set ("Loop0StartIdentifier", "1");
    meta.set ("Loop0EndIdentifier", "2");
    meta.set ("NumCuePoints", "2");
    meta.set ("NumCueLabels", "2");
    meta.set ("Cue0Identifier", "1");
    meta.set ("Cue0Offset", juce::String (startOffset));
    meta.set ("Cue1Identifier", "2");
    meta.set ("Cue1Offset", juce::String (endOffset));
    meta.set ("CueLabel0Identifier", "1");
    meta.set ("CueLabel0Text", "start");
    meta.set ("CueLabel1Identifier", "2");
    meta.set ("CueLabel1Text", "end");
    juce::AiffAudioFormat aiff;
    return writeAudio (aiff, file, makeAudio (1, samples), 44100.0, meta);
}

inline bool writePng (const juce::File& file, int w, int h, juce::Colour colour = juce::Colours::orange)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), colour);
    image.setPixelAt (0, 0, juce::Colours::blue);
    file.deleteFile();
    file.getParentDirectory().createDirectory();
    juce::FileOutputStream out (file);
    return juce::PNGImageFormat().writeImageToStream (image, out);
}

inline bool writeMidi (const juce::File& file, int ticksPerQuarter, int lastTick)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    // The first note ends where the second begins, and the second ends at lastTick. With lastTick
    // 96 the notes cover ticks 0 to 48 and 48 to 96.
    track.addEvent (juce::MidiMessage::noteOff (1, 60), lastTick / 2);
    track.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), lastTick / 2);
    track.addEvent (juce::MidiMessage::noteOff (1, 64), lastTick);

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerQuarter);
    midi.addTrack (track);

    file.deleteFile();
    file.getParentDirectory().createDirectory();
    juce::FileOutputStream out (file);
    return midi.writeTo (out, 1);
}

inline juce::ValueTree makeSampleMap (const juce::String& id, int saveMode, int numSamples)
{
    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", id, nullptr);
    map.setProperty ("RRGroupAmount", "2", nullptr);
    map.setProperty ("MicPositions", "Close;Room;", nullptr);
    map.setProperty ("SaveMode", juce::String (saveMode), nullptr);

    // Three samples give the roots 36, 37 and 38 and the names s0.wav to s2.wav. The audio files
    // themselves are not created, and a count of 0 gives a map without children.
    for (int i = 0; i < numSamples; ++i)
    {
        juce::ValueTree s ("sample");
        s.setProperty ("Root", juce::String (36 + i), nullptr);
        s.setProperty ("FileName", "{PROJECT_FOLDER}s" + juce::String (i) + ".wav", nullptr);
        map.appendChild (s, nullptr);
    }

    return map;
}

// A reference to a sample-map file outside any archive, as a pool entry
// describes it (a plain text would name an archive item).
inline PoolReference sampleMapFileReference (const juce::File& mapFile)
{
    // The object is reference counted and the var below takes hold of it, so nothing here deletes
    // it.
    auto* obj = new juce::DynamicObject();
    obj->setProperty ("HashCode", mapFile.getFullPathName().hashCode64());
    obj->setProperty ("Mode", (int) PoolReference::AbsolutePath);
    obj->setProperty ("Reference", mapFile.getFullPathName());
    obj->setProperty ("Type", (int) FileHandlerBase::SampleMaps);
    obj->setProperty ("File", mapFile.getFullPathName());
    return PoolReference (juce::var (obj));
}

// No delete is needed first, since JUCE writes the XML to a temporary file and then puts that in
// place of the target.
inline bool writeSampleMap (const juce::File& file, const juce::String& id, int saveMode, int numSamples)
{
    file.getParentDirectory().createDirectory();
    return makeSampleMap (id, saveMode, numSamples).createXml()->writeTo (file);
}

// Records the messages of one pool: "Added", "Removed", "Changed:<ref>", "Reloaded:<ref>".
struct PoolRecorder : public PoolBase::Listener
{
    void poolEntryAdded() override { events.add ("Added"); }
    void poolEntryRemoved() override { events.add ("Removed"); }
    void poolEntryChanged (PoolReference r) override { events.add ("Changed:" + r.getReferenceString()); }
    void poolEntryReloaded (PoolReference r) override { events.add ("Reloaded:" + r.getReferenceString()); }

    // Runs the message loop until `expected` messages arrived, then a little
    // longer to catch any further one, and returns what came (emptying the
    // record).
    juce::StringArray take (int expected)
    {
        // With 0 expected the condition holds at once and only the short pump below runs, so an
        // empty result means that nothing arrived in that time.
        pumpUntil ([this, expected] { return events.size() >= expected; }, 5000);
        pumpFor (10);
        auto e = events;
        events.clear();
        return e;
    }

    // Messages in order of arrival. There is no lock, so the callbacks and the test must run on
    // the same thread.
    juce::StringArray events;
};

} // namespace vantor::test
