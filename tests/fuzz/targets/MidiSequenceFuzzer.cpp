// libFuzzer target: the input is read by a MIDI sequence three ways: as a
// standard MIDI file imported with loadFromMidiFile, as the binary form of a
// "MidiFile" tree restored with restoreFromValueTree (through the checked
// tree reader), and as the "Data" of a tree (its Base64 text and, packed
// with zstd, its compressed MIDI bytes). After each read the sequence is
// queried as the player and its panels do (lengths, event lists, rectangles,
// a playback pass, the export). Whatever the bytes, this must end without a
// crash, a leak or undefined behaviour, and every length must stay finite.
//
// Run with scripts/fuzz midi_sequence_fuzzer <seconds>.

#include "core/compression/ValueTreeReader.h"
#include "core/compression/ZCompressor.h"
#include "core/tree/midi/VantorMidiSequence.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace
{

using namespace vantor;

void exercise (VantorMidiSequence& s)
{
    const auto quarters = s.getLengthInQuarters();
    const auto ticks = s.getLengthInTicks();

    if (! std::isfinite (quarters) || ! std::isfinite (ticks))
        std::abort();

    s.getEventList (44100.0, s.getTimeSignature().bpm.get(), VantorMidiSequence::Samples);
    s.getEventList (44100.0, 120.0, VantorMidiSequence::Ticks);
    s.getRectangleList ({ 0.0f, 0.0f, 300.0f, 128.0f });
    s.getTimeSignaturePtr()->setLoopStart (0.25);
    s.getTimeSignaturePtr()->setLoopEnd (0.75);

    {
        VantorMidiSequence::PlaybackScope scope (s);
        const auto length = scope.getLengthInTicks();

        for (int i = 0; i < 8; ++i)
        {
            const auto start = length * i / 8.0;
            int n = 0;

            while (scope.getNextEvent ({ start, start + length / 8.0 + 1.0 }) != nullptr && ++n < 64)
                scope.getMatchingNoteOffForCurrentEvent();
        }
    }

    s.setCurrentTrackIndex (1);
    s.setPlaybackPosition (0.5);
    s.getLastPlayedNotePosition();
    s.exportAsValueTree();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) 1 << 20)
        return 0;

    // A MIDI file.
    {
        juce::MemoryInputStream in (data, size, false);
        juce::MidiFile file;

        if (file.readFrom (in, true))
        {
            VantorMidiSequence s;
            s.loadFromMidiFile (file);
            exercise (s);
        }
    }

    // A stored tree.
    {
        const auto tree = ValueTreeReader::read (data, size);

        if (tree.isValid())
        {
            VantorMidiSequence s;
            s.restoreFromValueTree (tree);
            exercise (s);
        }
    }

    // Its "Data": the bytes as Base64 text, and packed as the writer packs.
    {
        juce::ValueTree tree ("MidiFile");

        if (juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (data), (int) size))
            tree.setProperty ("Data", juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size), nullptr);

        VantorMidiSequence s;
        s.restoreFromValueTree (tree);
        exercise (s);

        zstd::ZCompressor<zstd::NoDictionaryProvider<void>> compressor;
        juce::MemoryBlock compressed;

        if (compressor.compress (juce::MemoryBlock (data, size), compressed).wasOk())
        {
            tree.setProperty ("Data", compressed.toBase64Encoding(), nullptr);
            VantorMidiSequence packed;
            packed.restoreFromValueTree (tree);
            exercise (packed);
        }
    }

    return 0;
}
