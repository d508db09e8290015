// The File object's audio and MIDI contents, written into a temporary
// folder: the four forms of audio data, refused targets that stay as they
// were, metadata, loading audio and its two errors, MIDI files read by
// track and written with or without a time signature.

#include "tests/scripting/objects/files/ScriptFileTestSupport.h"

#include "core/tree/midi/VantorMidiSequence.h"
#include "scripting/objects/data/ScriptingMessageHolder.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "ui/data/VariantBuffer.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace vantor::test
{
namespace
{

using juce::var;

// Tries JUCE's basic formats and gives null when none of them can read the file, so callers check
// the result first. The caller owns the reader, which keeps the file open for as long as it lives.
std::unique_ptr<juce::AudioFormatReader> readerFor (const juce::File& f)
{
    juce::AudioFormatManager m;
    m.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (m.createReaderFor (f));
}

// Gives an empty buffer for a file that cannot be read, so a test has to assert the channel or
// sample count before it asks for single samples.
juce::AudioSampleBuffer readAll (const juce::File& f)
{
    auto r = readerFor (f);

    if (r == nullptr)
        return {};

    juce::AudioSampleBuffer b ((int) r->numChannels, (int) r->lengthInSamples);
    // The two flags ask for the left and the right channel; samples stored as integers arrive as
    // floats between -1 and 1.
    r->read (&b, 0, b.getNumSamples(), 0, true, true);
    return b;
}

// Fills each channel with a constant, 0.25 times its one-based number: 0.25 in the first, 0.5 in
// the second. Tests tell the channels apart by these values, so a change here changes what they
// expect.
void writeWav (const juce::File& f, int channels, int samples, double rate, int bits)
{
    // FileOutputStream appends to a file that exists, so an old one has to go first.
    f.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (f), rate, (unsigned) channels, bits, {}, 0));
    // A fatal assertion leaves only this helper, not the test that called it, and compiles only
    // because the helper returns void.
    ASSERT_NE (w, nullptr);
    juce::AudioSampleBuffer b (channels, samples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, 0.25f * (float) (c + 1));

    // The header gets its final sizes when the writer is destroyed on return, so the file is
    // complete only once this function has ended.
    w->writeFromAudioSampleBuffer (b, 0, samples);
}

// A MIDI file of two tracks: notes 60 and 62 in the first, 70 in the second.
void writeMidi (const juce::File& f)
{
    juce::MidiFile file;
    // At 960 ticks a quarter the last events, at 1920, end after two quarters, which is half a bar
    // of 4/4. The bar lengths expected further down rest on this.
    file.setTicksPerQuarterNote (960);
    juce::MidiMessageSequence a, b;
    a.addEvent (juce::MidiMessage::noteOn (1, 60, (std::uint8_t) 100), 0);
    a.addEvent (juce::MidiMessage::noteOff (1, 60), 960);
    a.addEvent (juce::MidiMessage::noteOn (1, 62, (std::uint8_t) 100), 960);
    a.addEvent (juce::MidiMessage::noteOff (1, 62), 1920);
    b.addEvent (juce::MidiMessage::noteOn (1, 70, (std::uint8_t) 100), 0);
    b.addEvent (juce::MidiMessage::noteOff (1, 70), 1920);
    a.updateMatchedPairs();
    b.updateMatchedPairs();
    file.addTrack (a);
    file.addTrack (b);
    juce::FileOutputStream out (f);
    // The stream opens at the end of an existing file; going back to 0 and truncating replaces the
    // old content instead of adding to it.
    out.setPosition (0);
    out.truncate();
    file.writeTo (out, 1);
}

// Keeps the note numbers of the note-ons in their order and skips note-offs and elements that are
// no message holders. Something that is no array gives an empty list too, so an empty result alone
// does not prove that there was an event array.
std::vector<int> notesOf (const var& events)
{
    std::vector<int> notes;

    if (auto* a = events.getArray())
        for (const auto& v : *a)
            if (auto* h = ScriptingObjects::ScriptingMessageHolder::fromVar (v))
                if (h->getMessageCopy().getType() == VantorEvent::Type::NoteOn)
                    notes.push_back (h->getMessageCopy().getNoteNumber());

    return notes;
}

TEST (ScriptFileAudio, WritesTheFourFormsOfAudioData)
{
    // The right channel is deliberately half as long as the left, 500 samples against 1000, for
    // the padding check below.
    FileFixture f ("const var W = Root.getChildFile(\"out.wav\");\n"
                   "var mono = [];\nfor (i = 0; i < 1000; i++) mono.push(i / 1000.0);\n"
                   "var left = [];\nfor (i = 0; i < 1000; i++) left.push(0.5);\n"
                   "var right = [];\nfor (i = 0; i < 500; i++) right.push(-0.5);\n"
                   "");
    const auto target = f.file ("out.wav");

    // A Buffer as scripts make them.
    {
        auto* b = new VariantBuffer (300);
        juce::FloatVectorOperations::fill (b->getWritePointer(), 0.25f, 300);
        // The engine's root object is changed under the script thread pool's lock, so no script
        // that runs under it meets the change halfway.
        const juce::ScopedLock sl (f.mc.getJavascriptThreadPool().getLock());
        f.module.getEngine()->getRootObject()->setProperty ("buf", var (b));
    }

    struct Case
    {
        const char* data;
        int channels, samples;
    };

    // A flat array of numbers is one channel, an array of arrays or buffers has one channel per
    // element, and the longest element sets the length: [left, right] gives 1000 samples, not 500.
    for (const auto& c : { Case { "mono", 1, 1000 }, Case { "[left, left]", 2, 1000 }, Case { "[left, right]", 2, 1000 },
                           Case { "buf", 1, 300 }, Case { "[buf, buf, buf]", 3, 300 } })
    {
        // All cases write to the same file, so the 300 samples of "buf" after the 1000 before them
        // also show that a write replaces the old content completely.
        EXPECT_EQ (f.eval (juce::String ("W.writeAudioFile(") + c.data + ", 44100, 24)"), var (true)) << c.data;
        // This reader closes the file at the end of each pass, before the next case has to replace
        // it.
        auto r = readerFor (target);
        ASSERT_NE (r, nullptr) << c.data;
        EXPECT_EQ ((int) r->numChannels, c.channels) << c.data;
        EXPECT_EQ ((int) r->lengthInSamples, c.samples) << c.data;
        EXPECT_EQ ((int) r->bitsPerSample, 24) << c.data;
        EXPECT_EQ (r->sampleRate, 44100.0) << c.data;
    }

    // A shorter second channel ends in zeros; the first keeps its values.
    EXPECT_EQ (f.eval ("W.writeAudioFile([left, right], 44100, 24)"), var (true));
    const auto stereo = readAll (target);
    ASSERT_EQ (stereo.getNumChannels(), 2);
    EXPECT_NEAR (stereo.getSample (0, 999), 0.5f, 1e-5f);
    // Index 499 is the last sample the script supplied, 500 the first one filled in. A 24-bit step
    // is about 1.2e-7, well inside the tolerance, and zero is stored exactly, so the padding is
    // compared without one.
    EXPECT_NEAR (stereo.getSample (1, 499), -0.5f, 1e-5f);
    EXPECT_EQ (stereo.getSample (1, 500), 0.0f);
    EXPECT_EQ (stereo.getSample (1, 999), 0.0f);

    // Numbers that are not finite become 0.
    EXPECT_EQ (f.eval ("W.writeAudioFile([0.5, Math.sqrt(-1), 1.0 / 0.0, -0.5], 44100, 24)"), var (true));
    const auto cleaned = readAll (target);
    // The count stays 4: the two values are replaced where they stand, not dropped, so -0.5 is
    // still at index 3.
    ASSERT_EQ (cleaned.getNumSamples(), 4);
    EXPECT_EQ (cleaned.getSample (0, 1), 0.0f);
    EXPECT_EQ (cleaned.getSample (0, 2), 0.0f);
    EXPECT_NEAR (cleaned.getSample (0, 3), -0.5f, 1e-5f);
}

TEST (ScriptFileAudio, RefusedWritesLeaveTheTargetAsItWas)
{
    FileFixture f ("const var T = Root.getChildFile(\"keep.txt\");\nconst var W = Root.getChildFile(\"keep.wav\");\n"
                   "const var D = Root.getChildFile(\"folder.wav\");\nvar data = [0.1, 0.2, 0.3];\n"
                   "var many = [];\nfor (i = 0; i < 300; i++) many.push(data);\n");
    ASSERT_TRUE (f.file ("keep.txt").replaceWithText ("old text"));
    writeWav (f.file ("keep.wav"), 1, 10, 44100.0, 16);
    juce::MemoryBlock oldWav;
    f.file ("keep.wav").loadFileAsData (oldWav);
    ASSERT_TRUE (f.file ("folder.wav").createDirectory().wasOk());

    // The first six are refused for the file extension, the bit depth, a rate of 0, data that is
    // no array, an empty array and a folder as target. A mono 16-bit file at 3.0e9 Hz would need
    // 6.0e9 bytes a second, more than WAV's 32-bit field for it can express.
    for (const auto* call : { "T.writeAudioFile(data, 44100, 24)", "W.writeAudioFile(data, 44100, 7)", "W.writeAudioFile(data, 0, 24)",
                              "W.writeAudioFile(5, 44100, 24)", "W.writeAudioFile([], 44100, 24)", "D.writeAudioFile(data, 44100, 24)",
                              // a rate or channel count past what the headers hold
                              "W.writeAudioFile(data, 1.0e12, 24)", "W.writeAudioFile(data, 3.0e9, 16)", "W.writeAudioFile(many, 44100, 16)" })
    {
        EXPECT_EQ (f.eval (call), var (false)) << call;
        juce::MemoryBlock now;
        f.file ("keep.wav").loadFileAsData (now);
        EXPECT_EQ (now, oldWav) << call;
        EXPECT_EQ (f.file ("keep.txt").loadFileAsString(), "old text") << call;
        EXPECT_TRUE (f.file ("folder.wav").isDirectory()) << call;
    }

    // Nothing was left beside the targets.
    EXPECT_EQ (f.module.root.getNumberOfChildFiles (juce::File::findFilesAndDirectories + juce::File::ignoreHiddenFiles), 3);
    // Counted again with hidden files, so that a leftover temporary file with a leading dot would
    // show. The three entries are keep.txt, keep.wav and folder.wav.
    EXPECT_EQ (f.module.root.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3);
}

TEST (ScriptFileAudio, MetadataAndLoadedBuffers)
{
    FileFixture f ("const var S = Root.getChildFile(\"stereo.wav\");\nconst var M = Root.getChildFile(\"mono.wav\");\n"
                   "const var T = Root.getChildFile(\"text.wav\");\nconst var X = Root.getChildFile(\"missing.wav\");\n");
    writeWav (f.file ("stereo.wav"), 2, 1234, 48000.0, 24);
    writeWav (f.file ("mono.wav"), 1, 100, 44100.0, 16);
    // The extension is right and only the content is wrong, so the refusal has to come from trying
    // to read the file.
    ASSERT_TRUE (f.file ("text.wav").replaceWithText ("not audio"));

    const auto meta = f.eval ("S.loadAudioMetadata()");
    auto* obj = meta.getDynamicObject();
    ASSERT_NE (obj, nullptr);
    const auto& props = obj->getProperties();
    // Fatal, because the loop below reads seven names by index. The property set keeps the order
    // in which the values were added, so that order is checked as well.
    ASSERT_EQ (props.size(), 7);
    const char* order[] = { "SampleRate", "NumChannels", "NumSamples", "BitDepth", "Format", "File", "Metadata" };

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (props.getName (i).toString(), order[i]);

    // The rate has to be a double even when it is a whole number.
    EXPECT_TRUE (meta["SampleRate"].isDouble());
    EXPECT_EQ ((double) meta["SampleRate"], 48000.0);
    EXPECT_EQ ((int) meta["NumChannels"], 2);
    EXPECT_EQ ((int) meta["NumSamples"], 1234);
    EXPECT_EQ ((int) meta["BitDepth"], 24);
    EXPECT_EQ (meta["Format"].toString(), "WAV file");
    EXPECT_EQ (meta["File"].toString(), f.file ("stereo.wav").getFullPathName());
    EXPECT_TRUE (meta["Metadata"].isObject());
    EXPECT_TRUE (f.eval ("X.loadAudioMetadata()").isVoid() || f.eval ("X.loadAudioMetadata()").isUndefined());
    EXPECT_TRUE (f.eval ("T.loadAudioMetadata()").isVoid() || f.eval ("T.loadAudioMetadata()").isUndefined());

    // A mono file gives a Buffer, a stereo one an Array of two.
    const auto mono = f.eval ("M.loadAsAudioFile()");
    ASSERT_NE (VariantBuffer::getBuffer (mono), nullptr);
    EXPECT_EQ (VariantBuffer::getBuffer (mono)->getNumSamples(), 100);
    const auto stereo = f.eval ("S.loadAsAudioFile()");
    ASSERT_TRUE (stereo.isArray());
    ASSERT_EQ (stereo.size(), 2);
    ASSERT_NE (VariantBuffer::getBuffer (stereo[1]), nullptr);
    // 0.5 is what writeWav puts into the second channel, so this also shows that the channels are
    // not swapped.
    EXPECT_NEAR (VariantBuffer::getBuffer (stereo[1])->getReadPointer()[10], 0.5f, 1e-5f);

    // The same two files that give no metadata stop the script with an error here. The message for
    // a missing file names its full path, the one for an unreadable file just the file name.
    const auto missing = f.module.run ("var m = X.loadAsAudioFile();");
    EXPECT_TRUE (missing.getErrorMessage().contains ("File " + f.file ("missing.wav").getFullPathName() + " does not exist")) << missing.getErrorMessage();
    const auto text = f.module.run ("var t = T.loadAsAudioFile();");
    EXPECT_TRUE (text.getErrorMessage().contains ("File text.wav can not be opened")) << text.getErrorMessage();
}

TEST (ScriptFileAudio, MidiFilesByTrackAndWrittenWithTheirLength)
{
    FileFixture f ("const var A = Root.getChildFile(\"a.mid\");\nconst var U = Root.getChildFile(\"A.MID\");\n"
                   "const var O = Root.getChildFile(\"out.mid\");\n");
    writeMidi (f.file ("a.mid"));
    // Where file names ignore case this writes the same file again with the same content, so the
    // checks below hold there too.
    writeMidi (f.file ("A.MID"));

    // The content matches a.mid, so only the upper-case extension can be the reason that nothing
    // is loaded.
    EXPECT_TRUE (f.eval ("U.loadAsMidiFile(0)").isVoid() || f.eval ("U.loadAsMidiFile(0)").isUndefined());

    // Tracks count from 0, and an index below or above the range falls back to the first track
    // instead of failing.
    for (int track : { -1, 0, 99 })
    {
        const auto loaded = f.eval ("A.loadAsMidiFile(" + juce::String (track) + ")");
        EXPECT_EQ (notesOf (loaded["Events"]), (std::vector<int> { 60, 62 })) << track;
        EXPECT_TRUE (loaded["TimeSignature"].isObject());
    }

    EXPECT_EQ (notesOf (f.eval ("A.loadAsMidiFile(1)")["Events"]), (std::vector<int> { 70 }));
    const auto events = f.eval ("A.loadAsMidiFile(0)")["Events"];
    ASSERT_EQ (events.size(), 4);
    // The last note-off was written at tick 1920 and comes back one tick earlier.
    EXPECT_EQ (ScriptingObjects::ScriptingMessageHolder::fromVar (events[3])->getMessageCopy().getTimestamp(), 1919);

    // Events ending at 1920 give 0.5 bars; at 2000 0.75.
    f.module.run ("var ev = A.loadAsMidiFile(0).Events;");
    EXPECT_EQ (f.eval ("O.writeMidiFile(ev, 0)"), var (true));
    EXPECT_DOUBLE_EQ ((double) f.eval ("O.loadMidiMetadata()")["NumBars"], 0.5);
    // Changes the event inside the script's own array, so the later writes of "ev" also end at
    // 2000. That is 2.08 quarters, and the expected 0.75 bars are 3 quarters: the length goes up
    // to the next whole quarter.
    f.module.run ("ev[3].setTimestamp(2000);");
    EXPECT_EQ (f.eval ("O.writeMidiFile(ev, 0)"), var (true));
    EXPECT_DOUBLE_EQ ((double) f.eval ("O.loadMidiMetadata()")["NumBars"], 0.75);

    // A time signature of 4 bars of 3/4: 12 quarters; a denominator of 0
    // gives a finite length.
    EXPECT_EQ (f.eval ("O.writeMidiFile(ev, { NumBars: 4, Nominator: 3, Denominator: 4 })"), var (true));
    const auto meta = f.eval ("O.loadMidiMetadata()");
    // Compares the length in quarters, bars * nominator * 4 / denominator, here 4 * 3 * 4 / 4 =
    // 12, so the check does not depend on how the three fields share it out.
    EXPECT_DOUBLE_EQ ((double) meta["NumBars"] * (double) meta["Nominator"] * 4.0 / (double) meta["Denominator"], 12.0);
    EXPECT_EQ (f.eval ("O.writeMidiFile(ev, { Denominator: 0 })"), var (true));
    const auto zero = f.eval ("O.loadMidiMetadata()");
    EXPECT_TRUE (std::isfinite ((double) zero["NumBars"] * 4.0 / (double) zero["Denominator"]));
    EXPECT_GT ((double) zero["Denominator"], 0.0);

    // Numbers only: a file without events.
    EXPECT_EQ (f.eval ("O.writeMidiFile([1, 2, 3], 0)"), var (true));
    // An array is accepted whatever it holds, and elements that are no events are left out; the
    // plain number on the next line is no array and is refused.
    EXPECT_EQ (notesOf (f.eval ("O.loadAsMidiFile(0)")["Events"]).size(), 0u);
    EXPECT_EQ (f.eval ("O.writeMidiFile(5, 0)"), var (false));

    // A target that cannot be replaced (a folder) keeps what it was.
    ASSERT_TRUE (f.file ("dir.mid").createDirectory().wasOk());
    // The file inside would be lost if the write cleared the folder to make room for its target.
    ASSERT_TRUE (f.file ("dir.mid").getChildFile ("inside.txt").replaceWithText ("x"));
    f.module.run ("const var Dir = Root.getChildFile(\"dir.mid\");");
    EXPECT_EQ (f.eval ("Dir.writeMidiFile(ev, 0)"), var (false));
    EXPECT_EQ (f.file ("dir.mid").getChildFile ("inside.txt").loadFileAsString(), "x");

#if ! JUCE_WINDOWS
    // A read-only folder refuses the move: the old file stays.
    juce::MemoryBlock before;
    f.file ("out.mid").loadFileAsData (before);
    ASSERT_TRUE (f.module.root.setReadOnly (true, false));

    // Some users, such as root, can write in spite of the read-only flag. The probe finds that
    // out, and the check is skipped for them.
    if (! f.module.root.getChildFile ("probe").create().wasOk())
    {
        EXPECT_EQ (f.eval ("O.writeMidiFile(ev, 0)"), var (false));
        juce::MemoryBlock after;
        f.file ("out.mid").loadFileAsData (after);
        EXPECT_EQ (after, before);
    }

    // Gives the write permission back so that the folder can be cleaned up. No fatal assertion may
    // come between this and the successful change above, or the folder would stay read-only.
    f.module.root.setReadOnly (false, false);
#endif
}

// Files that claim more than they hold: a WAV header whose data chunk
// names 2^28 frames over 8 stored ones gives no more frames than the file's
// bytes hold (and no buffers of a gigabyte), and a ".mid" link to an endless device is not
// read past the MIDI bound.
TEST (ScriptFileAudio, HostileFilesGiveWhatTheyHold)
{
    FileFixture f ("const var L = Root.getChildFile(\"liar.wav\");\nconst var Z = Root.getChildFile(\"zero.mid\");\n");

    juce::MemoryOutputStream wav;
    wav.write ("RIFF", 4);
    // This size is honest: 36 bytes of header after this field plus 16 bytes of samples, which
    // makes a file of 60 bytes. Only the data chunk's size below is wrong.
    wav.writeInt (36 + 16);
    wav.write ("WAVEfmt ", 8);
    wav.writeInt (16);
    wav.writeShort (1);       // PCM
    wav.writeShort (1);       // mono
    wav.writeInt (44100);
    wav.writeInt (44100 * 2);
    wav.writeShort (2);
    wav.writeShort (16);
    wav.write ("data", 4);
    wav.writeInt (1 << 29); // 2^28 frames claimed

    // 8192 of 32768 is 0.25, the value expected in the last stored frame below.
    for (int i = 0; i < 8; ++i)
        wav.writeShort (8192);

    ASSERT_TRUE (f.file ("liar.wav").replaceWithData (wav.getData(), wav.getDataSize()));
    // JUCE's own reader has to believe the header, or the limits below would pass without testing
    // anything.
    ASSERT_GT (readerFor (f.file ("liar.wav"))->lengthInSamples, 1000000) << "the fixture no longer claims a long data chunk";

    // At most the frames the file's 60 bytes could hold (header included).
    const auto maxFrames = (int) f.file ("liar.wav").getSize() / 2;
    // The upper limit is 60 / 2 = 30 frames, so any count from the 8 stored ones up to 30 passes.
    const auto numSamples = (int) f.eval ("L.loadAudioMetadata().NumSamples");
    EXPECT_GE (numSamples, 8);
    EXPECT_LE (numSamples, maxFrames);
    const auto loaded = f.eval ("L.loadAsAudioFile()");
    ASSERT_NE (VariantBuffer::getBuffer (loaded), nullptr);
    EXPECT_GE (VariantBuffer::getBuffer (loaded)->getNumSamples(), 8);
    EXPECT_LE (VariantBuffer::getBuffer (loaded)->getNumSamples(), maxFrames);
    EXPECT_NEAR (VariantBuffer::getBuffer (loaded)->getReadPointer()[7], 0.25f, 1e-4f);

    const juce::File zero ("/dev/zero");

    // Where the device does not exist or the link cannot be made, this part is skipped.
    if (zero.exists() && f.file ("zero.mid").getFullPathName().isNotEmpty()
        && zero.createSymbolicLink (f.file ("zero.mid"), true))
    {
        EXPECT_TRUE (f.eval ("Z.loadMidiMetadata()").isVoid() || f.eval ("Z.loadMidiMetadata()").isUndefined());
        const auto midi = f.eval ("Z.loadAsMidiFile(0)");
        // Loading still gives an object, unlike the metadata call. The check is needed because
        // size() is 0 for a value that is no array as well.
        ASSERT_TRUE (midi.isObject());
        EXPECT_EQ (midi["Events"].size(), 0);
    }
}

} // namespace
} // namespace vantor::test
