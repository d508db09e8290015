#pragma once

// SfzImporter: reads an SFZ text into a "samplemap" tree with one "sample"
// child per region, and loads it into a sampler when one is bound.
//
// Understood: the headers <control>, <global>, <master>, <group> and
// <region>, the opcodes of opcodeNames (below; "loopmode", "loopstart" and
// "loopend" are the older spellings of three of them) and the directives
// "#define $NAME value" (every later "$NAME" of the text, include paths
// among it, stands for the value) and "#include "file"" (the file's text
// read in place of the line; its path is relative to the including file's
// folder, else to the imported file's folder; an include of a file that is
// already being read is refused). Another opcode, directive or header is
// ignored but listed once with its first line (getUnsupportedOpcodes), as is
// a note value that names no key and a region left out because it plays
// nothing; the opcodes of an ignored header never reach a region. A
// <sample> header (embedded sample data) ends the import with an error.
//
// Values as the format writes them: notes as numbers or names with sharps
// or flats, c4 being 60 (c-1 is 0, g9 is 127), for lokey, hikey,
// pitch_keycenter and key; pitch_keycenter=sample takes the root of the
// sample file's own metadata (60 without one); volume, group_volume, pan
// and tune keep their decimals; loop_continuous and loop_sustain loop (the
// sampler loops a held note either way, and a released one stays in its
// loop while its release sounds); without loop_mode a region loops where
// its sample file defines a loop, between the file's points unless
// loop_start or loop_end say otherwise (as do loop_continuous and
// loop_sustain without points); end=-1 (or any negative end) means the
// region plays nothing: it is left out.
//
// Sections as the format has them: each header's opcodes apply to the
// regions that follow it, up to the next header of its level or above
// (control, then global, then master, then group): a <global> ends the
// master and group before it, a <master> the group, and a <control> only
// replaces the control before it (its default_path serves the regions
// after it). A region may follow any header, and a region's own opcode
// wins over its group's, the group's over the master's, and so on. Every
// region of the file is imported. Round robins come only from what the
// file asks for: seq_position gives the region's round-robin group (the
// sample map's RRGroup), a random range lorand ... hirand (hirand 1 and
// lorand 0 when absent) that is not the whole 0 ... 1 gives group
// lo / (hi - lo) + 1, rounded (the ranges 0-.25, .25-.5, ... giving 1, 2,
// ...); every other region is in group 1, whatever <group> it belongs to.
//
// Sample files: the path (default_path, then sample) is resolved against
// the .sfz file's folder as the format has it; where no file has the exact
// name, each missing part of the path is matched in its folder without
// regard to case when exactly one entry there matches (each folder is
// listed once per import; at most maxCaseMatchedParts parts at the end of
// the path). Only regular files are read, and only their metadata (for the
// root and the loop points), each once per import.
//
// Untrusted input: every file's bytes are checked as UTF-8 (and for NUL
// characters) line by line before any of its text is read, so a malformed
// byte ends the import at its own line; the files read (the imported one
// and its includes together) hold at most maxFileSize bytes, and their text
// with the defines put in at most maxFileSize characters; includes nest at
// most maxIncludeDepth deep, and at most maxIncludes of them are read in
// all (files that include each other twice would be read exponentially
// often, each read costing a file open however small the file); the text
// yields at most maxRegions regions; a region's sample path (default_path
// and sample) holds at most maxSamplePathLength characters; a line is read
// in one pass however many pieces it holds; numbers are read with bounds (integers saturate at the
// range of int, round-robin groups lie in 1 ... maxRoundRobinGroup).
//
// Errors are thrown as SfzParsingError (line, message, and the name of the
// included file the error lies in); see the .cpp for the texts. Nothing is
// kept of a failed import, and a bound sampler is only touched after the
// whole tree was built.
//
// Threads: one importer per import, used on the calling thread (the loading
// or a script thread for a bound sampler: the map loads through the
// sampler's deferred-call rule); never the audio thread (it reads files).

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

namespace vantor
{

class ModulatorSampler;

class SfzImporter
{
public:
    struct SfzParsingError
    {
        int line = 0;
        juce::String message;

        // The name of the included file the line belongs to; empty for the
        // imported file itself.
        juce::String file;

        // "line <n>: <message>", or "<file> line <n>: <message>".
        juce::String getErrorMessage() const
        {
            return (file.isEmpty() ? juce::String() : file + " ") + "line " + juce::String (line) + ": " + message;
        }
    };

    // A section: the opcodes its header line and the lines after it set.
    class SfzOpcodeTarget : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<SfzOpcodeTarget>;

        virtual juce::String getHeaderText() const = 0;

        juce::NamedValueSet opcodes;

        // The lengths of the path texts among them (sample, default_path),
        // counted once where they are set and carried with them.
        juce::NamedValueSet textLengths;
    };

    class Control : public SfzOpcodeTarget
    {
    public:
        juce::String getHeaderText() const override { return "<control>"; }
    };

    class Global : public SfzOpcodeTarget
    {
    public:
        juce::String getHeaderText() const override { return "<global>"; }
    };

    class Master : public SfzOpcodeTarget
    {
    public:
        juce::String getHeaderText() const override { return "<master>"; }
    };

    class Group : public SfzOpcodeTarget
    {
    public:
        juce::String getHeaderText() const override { return "<group>"; }

        juce::String groupName;
    };

    // The levels above a region, nearest first.
    enum Level
    {
        groupLevel = 0,
        masterLevel,
        globalLevel,
        controlLevel,
        numLevels
    };

    class Region : public SfzOpcodeTarget
    {
    public:
        juce::String getHeaderText() const override { return "<region>"; }

        // The sections of each level in force where the region began (null
        // where there was none).
        std::array<SfzOpcodeTarget::Ptr, numLevels> levels;

        // The line the region began on, and the name of its included file.
        int line = 0;
        juce::String file;
    };

    enum Opcode
    {
        sample = 0,
        lokey,
        hikey,
        lovel,
        hivel,
        offset,
        end,
        loop_mode,
        loop_start,
        loop_end,
        tune,
        pitch_keycenter,
        volume,
        group_volume,
        pan,
        group_label,
        key,
        default_path,
        lorand,
        hirand,
        seq_length,
        seq_position,
        numOpcodes
    };

    static constexpr juce::int64 maxFileSize = 16 * 1024 * 1024;
    static constexpr int maxRegions = 100000;
    static constexpr int maxRoundRobinGroup = 1024;
    // A region's default_path and sample together, in characters.
    static constexpr int maxSamplePathLength = 4096;
    // The parts of a sample path matched without regard to case, counted
    // from its end.
    static constexpr int maxCaseMatchedParts = 8;
    static constexpr int maxIncludeDepth = 32;
    static constexpr int maxIncludes = 4096;

    // The opcode names in table order; the index of an Opcode.
    static const juce::StringArray& getOpcodeNames();

    SfzImporter (const juce::File& sfzFile, ModulatorSampler* sampler);
    ~SfzImporter();

    // Parses the file and builds the "samplemap" tree; with a sampler bound
    // it loads the tree into the sampler. Throws SfzParsingError.
    juce::ValueTree createSampleMapTree();

    // The value of an opcode's text (see the table of the .cpp); void for a
    // note text that names no key; the text "sample" for
    // pitch_keycenter=sample.
    static juce::var parseOpcodeValue (int opcodeIndex, const juce::String& text);

    // The key of a note text: a number from -1 (no key) to 127 (digits
    // after an optional sign, then nothing but blanks), or a name
    // (a letter a ... g in either case, then '#' or 'b' for a sharp or a
    // flat, then the octave, c4 being 60) of a key 0 ... 127; nothing for
    // another text.
    static std::optional<int> parseNote (const juce::String& text);

    // The region's value for the opcode, or void.
    static juce::var getOpcode (const SfzOpcodeTarget& region, int opcodeIndex);

    // The import log, once per name at its first line ("<file> line <n>:
    // ..." in an included file), filled by createSampleMapTree: "line <n>:
    // <opcode> is not supported" for each opcode, directive or header
    // outside the table, "line <n>: <opcode>=<value> is not a note" for a
    // note opcode whose value names no key, and "line <n>: end=<value>
    // plays nothing, the region is left out".
    const juce::StringArray& getUnsupportedOpcodes() const noexcept { return unsupportedOpcodes; }

private:
    // What the importer reads of a sample file's metadata.
    struct SampleFacts
    {
        std::optional<int> root;
        bool loops = false;
        int loopStart = 0, loopEnd = 0;
    };

    void parseFile();
    void readFile (const juce::File& file, const juce::String& name);
    void parseLine (const juce::String& line, bool isLastLine);
    bool parseHeader (const juce::String& line, bool isLastLine);
    void parseDirective (const juce::String& line);
    void includeFile (const juce::String& path);
    juce::String substituteDefines (const juce::String& text);
    void listOnce (const juce::String& key, const juce::String& text);
    void listOnce (const juce::String& key, const juce::String& text, int line, const juce::String& file);
    void applyOpcodes (const juce::String& line);
    void applyOpcode (const juce::String& piece);
    void inheritOpcodes (Region& region);
    juce::ValueTree convert();
    juce::File getSampleFile (const SfzOpcodeTarget& region);
    juce::File findWithoutCase (const juce::File& file);
    juce::File resolveFolder (const juce::File& folder);
    const juce::String* findInFolder (const juce::File& folder, const juce::String& name);
    const SampleFacts& getSampleFacts (const juce::File& file);

    [[noreturn]] void fail (const juce::String& message) const;
    [[noreturn]] void failToRead (const juce::File& file) const;
    [[noreturn]] static void failTypeMismatch();

    juce::File sfzFile;
    ModulatorSampler* sampler = nullptr;
    int lineNumber = 0;
    int numRegions = 0;

    // The files being read, the imported one first, and the name of the
    // innermost one for errors (empty for the imported file).
    juce::Array<juce::File> fileStack;
    juce::String currentFileName;
    juce::int64 bytesRead = 0;
    int numIncludes = 0;
    juce::int64 charactersSubstituted = 0;
    std::map<juce::String, juce::String> defines;

    // The section of each level in force, the one opcodes go to (null
    // before any header and after one that is ignored), whether that is an
    // ignored header's, and whether any header was read.
    std::array<SfzOpcodeTarget::Ptr, numLevels> levels;
    SfzOpcodeTarget::Ptr currentTarget;
    bool inIgnoredSection = false;
    bool anySection = false;
    int numGroupsInGlobal = 0;
    juce::ReferenceCountedArray<Region> regions;

    juce::StringArray unsupportedOpcodes;
    std::set<juce::String> unsupportedNames;

    // Per import: each folder's entries by their lower-case names (null
    // where several match), and each sample file's metadata, found by
    // their paths' hashes (a path costs its length once, however many
    // paths share a long beginning).
    struct PathHash
    {
        size_t operator() (const juce::String& s) const noexcept { return (size_t) s.hashCode64(); }
    };

    std::unordered_map<juce::String, std::unordered_map<juce::String, std::optional<juce::String>, PathHash>, PathHash> folderEntries;
    std::unordered_map<juce::String, SampleFacts, PathHash> sampleFacts;
    std::unordered_map<juce::String, juce::File, PathHash> resolvedFolders;
    std::unique_ptr<juce::AudioFormatManager> formats;

    JUCE_DECLARE_NON_COPYABLE (SfzImporter)
};

} // namespace vantor
