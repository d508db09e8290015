#pragma once

// Wavetable banks: where the wavetable synthesiser finds its sounds, and how
// they are read. Banks come with an instrument's library, so every file is
// read as outside input: sizes are bounded, a damaged file gives no bank
// and nothing is reported.
//
// Two storage forms, tried in this order:
// 1. "wavetables.vwm" in the sample folder of the controller's file handler
//    (or in the current expansion's sample-map folder when it holds one):
//    several banks behind a header (little-endian):
//      int64 header end (absolute position where the entry list ends),
//      byte flag (0), byte n, n bytes of the product name ("Corvane"),
//      entries up to the header end: byte m, m bytes of the bank name,
//      int64 offset (from the data area's start), int64 length (unused),
//      8 bytes that are skipped, then the data area: each bank one value
//      tree in JUCE's binary form.
// 2. Without that file: every "*.vwt" below the "AudioFiles" folder (one
//    bank tree per file), sorted by full path ignoring case; the bank's name
//    is the file name without its extension.
// Banks are numbered from 1 in that order.
//
// A bank tree's children are sound trees: "data" (and "data1" for a second
// channel) hold 32-bit little-endian floats, or with "useCompression" a FLAC
// stream whose first channel is read. decodeTableData turns one into
// samples; a FLAC stream that JUCE cannot open gives none.
//
// Threads: any thread that may block on file I/O (the bank loads on the
// sample-loading thread, the name list is built on the calling thread). No
// state is kept.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

namespace vantor
{

class MainController;

struct WavetableBankHeader
{
    struct Entry
    {
        juce::String name;
        juce::int64 offset = 0;
        juce::int64 length = 0;
    };

    static constexpr const char* productName = "Corvane";

    // The most entries a header is read for: far more banks than an
    // instrument ships, few enough that a damaged header cannot fill memory.
    static constexpr int maxEntries = 4096;

    // Reads the header end and checks the product name; then reads entries
    // while the position is below the header end and the stream has bytes
    // left (an entry cut short by the end of the stream is dropped), at most
    // maxEntries of them. A header end beyond the stream's length, or a
    // failed name check, gives an empty list.
    static juce::Array<Entry> readHeader (juce::InputStream& input, const juce::String& expectedName);

    // Reads the flag byte, the name length (a signed byte) and the name:
    // true when it equals the expected name exactly.
    static bool checkProjectName (juce::InputStream& input, const juce::String& expectedName);
};

struct WavetableBank
{
    // The largest bank tree read (bytes), the most samples one channel of a
    // sound may decode to (a FLAC stream of silence is tiny), and the most
    // table samples a whole bank may hold (sounds beyond are left out).
    static constexpr size_t maxBankBytes = 256u << 20;
    static constexpr int maxTableSamples = 1 << 22;
    static constexpr juce::int64 maxBankSamples = (juce::int64) 1 << 26;

    static constexpr const char* bankFileName = "wavetables.vwm";

    // "wavetables.vwm" of the current expansion's sample-map folder when it
    // exists there, else the one in the sample folder (which may not exist).
    static juce::File getBankFile (MainController* mc);

    // The "*.vwt" files below the audio-file folder, sorted.
    static juce::Array<juce::File> getSingleBankFiles (MainController* mc);

    // The names of the banks in their numbering order (empty when there are
    // none, or the bank file's product name differs).
    static juce::StringArray getBankNames (MainController* mc);

    // The name of a single-bank file: its path after the last separator
    // ("/" or "\") up to the last ".".
    static juce::String getNameOfBankFile (const juce::String& fullPath);

    // The bank with that number (1-based); an invalid tree when there is none
    // or it cannot be read.
    static juce::ValueTree loadBankTree (MainController* mc, int bankIndex);

    // The samples of a "data" block: raw floats (size / 4 of them) or, when
    // compressed, the first channel of the FLAC stream; a value that is no
    // finite number (or a denormal) becomes 0. Empty for anything that is
    // not a binary block or cannot be decoded.
    static juce::AudioBuffer<float> decodeTableData (const juce::var& block, bool compressed);
};

} // namespace vantor
