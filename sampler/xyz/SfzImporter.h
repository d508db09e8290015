#pragma once

// SfzImporter: reads an SFZ text into a "samplemap" tree with one "sample"
// child per region, and loads it into a sampler when one is bound.
//
// Understood: the headers <control>, <global>, <group> and <region>, the
// opcodes of opcodeNames (below; "loopmode", "loopstart" and "loopend" are
// the older spellings of three of them) and the directives "#define $NAME
// value" (every later "$NAME" of the text, include paths among it, stands
// for the value) and "#include "file"" (the file's text read in place of
// the line; its path is relative to the including file's folder, else to
// the imported file's folder; an include of a file that is already being
// read is refused). Another opcode or directive is ignored but listed once
// with its first line (getUnsupportedOpcodes), as is a note value that
// names no key; another header is read as an opcode line of the current
// section.
//
// Values as the format writes them: notes as numbers or names with sharps
// or flats, c4 being 60 (c-1 is 0, g9 is 127), for lokey, hikey,
// pitch_keycenter and key; volume, group_volume, pan and tune keep their
// decimals; loop_continuous and loop_sustain loop (the sampler loops a held
// note either way, and a released one stays in its loop while its release
// sounds).
//
// Sections: a <control> opens the tree (it is the root when nothing is
// current); a <global> hangs below the nearest control; a <group> needs a
// global above it and a <region> a group. A <group> or <region> before any
// section (or directly below a control) gets an implicit global (and an
// implicit "Group 1" for a region). The global that is converted is the root
// when that is a global, else the first one below the root; its regions
// take every opcode they do not set themselves from their group, then the
// global, then the control (the nearest ancestor wins).
//
// Untrusted input: every file's bytes are checked as UTF-8 (and for NUL
// characters) line by line before any of its text is read, so a malformed
// byte ends the import at its own line; the files read (the imported one
// and its includes together) hold at most maxFileSize bytes, and their text
// with the defines put in at most maxFileSize characters; includes nest at
// most maxIncludeDepth deep, and at most maxIncludes of them are read in
// all (files that include each other twice would be read exponentially
// often, each read costing a file open however small the file); the text yields at most maxRegions regions;
// sections nest at most maxSectionDepth deep; a line is read in one pass
// however many pieces it holds; numbers are read with bounds (integers
// saturate at the range of int, round-robin groups lie in 0 ...
// maxRoundRobinGroup). Sample paths are resolved against the .sfz file's
// folder as the format has them (relative, or absolute as written); the
// files are read as audio only.
//
// Errors are thrown as SfzParsingError (line, message, and the name of the
// included file the error lies in); see the .cpp for the texts. Nothing is
// kept of a failed import, and a bound sampler is only touched after the
// whole tree was built.
//
// Threads: one importer per import, used on the calling thread (the loading
// or a script thread for a bound sampler: the map loads through the
// sampler's deferred-call rule).

#include <juce_data_structures/juce_data_structures.h>

#include <map>
#include <optional>
#include <set>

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

    class SfzOpcodeTarget : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<SfzOpcodeTarget>;

        explicit SfzOpcodeTarget (SfzOpcodeTarget* parentSection);
        ~SfzOpcodeTarget() override;

        virtual juce::String getHeaderText() const = 0;

        juce::NamedValueSet opcodes;
        juce::ReferenceCountedArray<SfzOpcodeTarget> children;
        juce::WeakReference<SfzOpcodeTarget> parent;

        JUCE_DECLARE_WEAK_REFERENCEABLE (SfzOpcodeTarget)
    };

    class Control : public SfzOpcodeTarget
    {
    public:
        using SfzOpcodeTarget::SfzOpcodeTarget;
        juce::String getHeaderText() const override { return "<control>"; }
    };

    class Global : public SfzOpcodeTarget
    {
    public:
        using SfzOpcodeTarget::SfzOpcodeTarget;
        juce::String getHeaderText() const override { return "<global>"; }
    };

    class Group : public SfzOpcodeTarget
    {
    public:
        using SfzOpcodeTarget::SfzOpcodeTarget;
        juce::String getHeaderText() const override { return "<group>"; }

        juce::String groupName;
    };

    class Region : public SfzOpcodeTarget
    {
    public:
        using SfzOpcodeTarget::SfzOpcodeTarget;
        juce::String getHeaderText() const override { return "<region>"; }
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
    static constexpr int maxSectionDepth = 256;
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
    // note text that names no key.
    static juce::var parseOpcodeValue (int opcodeIndex, const juce::String& text);

    // The key of a note text: a number from -1 (no key) to 127 (digits
    // after an optional sign, then nothing but blanks), or a name
    // (a letter a ... g in either case, then '#' or 'b' for a sharp or a
    // flat, then the octave, c4 being 60) of a key 0 ... 127; nothing for
    // another text.
    static std::optional<int> parseNote (const juce::String& text);

    // The region's value for the opcode, or void.
    static juce::var getOpcode (const SfzOpcodeTarget& region, int opcodeIndex);

    // "line <n>: <opcode> is not supported" for each opcode or directive
    // outside the table, and "line <n>: <opcode>=<value> is not a note"
    // for a note opcode whose value names no key, once per name at its
    // first line ("<file> line <n>: ..." in an included file); filled by
    // createSampleMapTree.
    const juce::StringArray& getUnsupportedOpcodes() const noexcept { return unsupportedOpcodes; }

private:
    void parseFile();
    void readFile (const juce::File& file, const juce::String& name);
    void parseLine (const juce::String& line, bool isLastLine);
    void parseDirective (const juce::String& line);
    void includeFile (const juce::String& path);
    juce::String substituteDefines (const juce::String& text);
    void listOnce (const juce::String& key, const juce::String& text);
    void applyOpcodes (const juce::String& line);
    void applyOpcode (const juce::String& piece);
    void makeCurrent (SfzOpcodeTarget* section);
    SfzOpcodeTarget* findGlobalToConvert() const;
    void inheritOpcodes (SfzOpcodeTarget& global);
    juce::ValueTree convert (SfzOpcodeTarget& global);
    juce::String getSamplePath (const SfzOpcodeTarget& region) const;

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

    SfzOpcodeTarget::Ptr currentTarget;
    SfzOpcodeTarget::Ptr root;
    juce::StringArray unsupportedOpcodes;
    std::set<juce::String> unsupportedNames;

    JUCE_DECLARE_NON_COPYABLE (SfzImporter)
};

} // namespace vantor
