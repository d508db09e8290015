#pragma once

// SfzImporter: reads an SFZ text into a "samplemap" tree with one "sample"
// child per region, and loads it into a sampler when one is bound.
//
// Understood: the headers <control>, <global>, <group> and <region> and the
// opcodes of opcodeNames (below). Another opcode is ignored but listed once
// with its first line (getUnsupportedOpcodes); another header is read as an
// opcode line of the current section.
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
// Untrusted input: the file is at most maxFileSize bytes of UTF-8 text,
// checked before any line is read, and yields at most maxRegions regions;
// sections nest at most
// maxSectionDepth deep; a line is read in one pass however many pieces it
// holds; numbers are read with bounds (integers saturate at the range of
// int, round-robin groups lie in 0 ... maxRoundRobinGroup). Sample paths
// are resolved against the .sfz file's folder as the format has them
// (relative, or absolute as written); the files are read as audio only.
//
// Errors are thrown as SfzParsingError (line, message); see the .cpp for the
// texts. Nothing is kept of a failed import, and a bound sampler is only
// touched after the whole tree was built.
//
// Threads: one importer per import, used on the calling thread (the loading
// or a script thread for a bound sampler: the map loads through the
// sampler's deferred-call rule).

#include <juce_data_structures/juce_data_structures.h>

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

        // "line <n>: <message>".
        juce::String getErrorMessage() const { return "line " + juce::String (line) + ": " + message; }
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

    // The opcode names in table order; the index of an Opcode.
    static const juce::StringArray& getOpcodeNames();

    SfzImporter (const juce::File& sfzFile, ModulatorSampler* sampler);
    ~SfzImporter();

    // Parses the file and builds the "samplemap" tree; with a sampler bound
    // it loads the tree into the sampler. Throws SfzParsingError.
    juce::ValueTree createSampleMapTree();

    // The value of an opcode's text (see the table of the .cpp).
    static juce::var parseOpcodeValue (int opcodeIndex, const juce::String& text);

    // The region's value for the opcode, or void.
    static juce::var getOpcode (const SfzOpcodeTarget& region, int opcodeIndex);

    // "line <n>: <opcode> is not supported" for each opcode outside the
    // table, once, at its first line; filled by createSampleMapTree.
    const juce::StringArray& getUnsupportedOpcodes() const noexcept { return unsupportedOpcodes; }

private:
    void parseFile();
    void parseLine (const juce::String& line, bool isLastLine);
    void applyOpcodes (const juce::String& line);
    void applyOpcode (const juce::String& piece);
    void makeCurrent (SfzOpcodeTarget* section);
    SfzOpcodeTarget* findGlobalToConvert() const;
    void inheritOpcodes (SfzOpcodeTarget& global);
    juce::ValueTree convert (SfzOpcodeTarget& global);
    juce::String getSamplePath (const SfzOpcodeTarget& region) const;

    [[noreturn]] void fail (const juce::String& message) const;
    [[noreturn]] static void failTypeMismatch();

    juce::File sfzFile;
    ModulatorSampler* sampler = nullptr;
    int lineNumber = 0;
    int numRegions = 0;
    SfzOpcodeTarget::Ptr currentTarget;
    SfzOpcodeTarget::Ptr root;
    juce::StringArray unsupportedOpcodes;
    std::set<juce::String> unsupportedNames;

    JUCE_DECLARE_NON_COPYABLE (SfzImporter)
};

} // namespace vantor
