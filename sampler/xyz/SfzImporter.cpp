#include "sampler/xyz/SfzImporter.h"

#include "core/compression/ValueTreeReader.h"
#include "sampler/module/ModulatorSampler.h"

#include <cmath>
#include <limits>

// Opcode table: name, how its text is read, the sample property it writes.
//    0 sample           text, '\' -> '/'              FileName (the sample path)
//    1 lokey            note (name or number)          LoKey
//    2 hikey            note                           HiKey
//    3 lovel            integer                        LoVel
//    4 hivel            integer                        HiVel
//    5 offset           integer                        SampleStart
//    6 end              integer                        SampleEnd
//    7 loop_mode        1 for "loop_continuous", else 0  LoopEnabled
//    8 loop_start       integer                        LoopStart
//    9 loop_end         integer                        LoopEnd
//   10 tune             integer                        Pitch
//   11 pitch_keycenter  note                           Root
//   12 volume           integer                        Volume (summed)
//   13 group_volume     integer                        added to Volume
//   14 pan              integer                        Pan
//   15 group_label      text (the group's name)        -
//   16 key              integer                        Root, LoKey, HiKey
//   (without lokey, hikey, pitch_keycenter or key: LoKey 0, HiKey 127,
//   Root 60, the format's defaults)
//   17 default_path     text, '\' -> '/'               - (the sample path)
//   18 lorand           double                         - (round-robin group)
//   19 hirand           double                         -
//   20 seq_length       integer                        -
//   21 seq_position     integer                        -
//
// Errors (line: the 1-based line being parsed; "type mismatch" carries 0):
//   "Invalid token!"            the first opcode piece of a line has no '='
//   "No opcode found"           a piece is not exactly name=value (a tab
//                               does not separate opcodes)
//   "No Region for opcode"      an opcode before any section
//   "type mismatch"             group_label outside a group; a child of a
//                               group that is no region
//   "no valid parent for group" a region without a group above it
//   "Empty Group"               a <group> header on the file's last line
//   "No sections found"         (line 0) a file without any section
//   "Too many regions"          more than maxRegions regions
//   "Too many nested sections"  a <control> below maxSectionDepth sections
//   "<file> can't be read"      (line 0) a missing, unreadable or too
//                               large .sfz file

namespace vantor
{

namespace
{
const juce::Identifier FileName ("FileName");

// The property each opcode writes (invalid: none).
const juce::Identifier& getPropertyFor (int opcode)
{
    static const juce::Identifier none;
    static const juce::Identifier ids[] = { "FileName", "LoKey", "HiKey", "LoVel", "HiVel", "SampleStart", "SampleEnd",
                                            "LoopEnabled", "LoopStart", "LoopEnd", "Pitch", "Root", "Volume", none, "Pan",
                                            none, none, none, none, none, none, none };

    static_assert (sizeof (ids) / sizeof (ids[0]) == SfzImporter::numOpcodes, "one entry per opcode");
    return juce::isPositiveAndBelow (opcode, (int) SfzImporter::numOpcodes) ? ids[opcode] : none;
}

// Leading blanks skipped, an optional sign, then decimal digits up to the
// first other character; saturates at the range of int, 0 without digits.
int readLeadingInt (const juce::String& text)
{
    auto p = text.getCharPointer();

    while (! p.isEmpty() && juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    juce::int64 value = 0;

    while (juce::CharacterFunctions::isDigit (*p))
    {
        value = juce::jmin ((juce::int64) std::numeric_limits<int>::max() + 1, value * 10 + (*p - '0'));
        ++p;
    }

    if (negative)
        value = -value;

    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(), value);
}

double readLeadingDouble (const juce::String& text)
{
    const auto v = ValueTreeReader::leadingNumber (text);
    return std::isfinite (v) ? v : 0.0;
}

// A note name somewhere in the text: a letter A ... G (either case), an
// optional '#', an optional '-', then a digit.
bool containsNoteName (const juce::String& text)
{
    const auto length = text.length();

    for (int i = 0; i < length; ++i)
    {
        const auto c = juce::CharacterFunctions::toUpperCase (text[i]);

        if (c < 'A' || c > 'G')
            continue;

        auto j = i + 1;

        if (text[j] == '#')
            ++j;

        if (text[j] == '-')
            ++j;

        if (juce::CharacterFunctions::isDigit (text[j]))
            return true;
    }

    return false;
}

// Note 60 is "C3".
juce::String getNoteName (int note)
{
    static const char* names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return juce::String (names[note % 12]) + juce::String (note / 12 - 2);
}

int parseNote (const juce::String& text)
{
    if (! containsNoteName (text))
        return readLeadingInt (text);

    const auto upper = text.toUpperCase();

    for (int note = 0; note < 127; ++note)
        if (upper.contains (getNoteName (note)))
            return note;

    return -1;
}

template <typename SectionType>
SfzImporter::SfzOpcodeTarget* findNearest (SfzImporter::SfzOpcodeTarget* s)
{
    while (s != nullptr)
    {
        if (dynamic_cast<SectionType*> (s) != nullptr)
            return s;

        s = s->parent.get();
    }

    return nullptr;
}

bool isBlank (juce::juce_wchar c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

bool hasValue (const juce::var& v)
{
    return ! v.isVoid() && ! v.isUndefined();
}
} // namespace

//==============================================================================
SfzImporter::SfzOpcodeTarget::SfzOpcodeTarget (SfzOpcodeTarget* parentSection)
    : parent (parentSection)
{
    if (parentSection != nullptr)
        parentSection->children.add (this);
}

SfzImporter::SfzOpcodeTarget::~SfzOpcodeTarget()
{
    masterReference.clear();
}

//==============================================================================
const juce::StringArray& SfzImporter::getOpcodeNames()
{
    static const juce::StringArray names { "sample", "lokey", "hikey", "lovel", "hivel", "offset", "end", "loop_mode",
                                           "loop_start", "loop_end", "tune", "pitch_keycenter", "volume", "group_volume",
                                           "pan", "group_label", "key", "default_path", "lorand", "hirand", "seq_length",
                                           "seq_position" };
    return names;
}

SfzImporter::SfzImporter (const juce::File& f, ModulatorSampler* s)
    : sfzFile (f), sampler (s)
{
}

SfzImporter::~SfzImporter()
{
    currentTarget = nullptr;
    root = nullptr;
}

void SfzImporter::fail (const juce::String& message) const
{
    throw SfzParsingError { lineNumber, message };
}

void SfzImporter::failTypeMismatch()
{
    throw SfzParsingError { 0, "type mismatch" };
}

juce::var SfzImporter::parseOpcodeValue (int opcodeIndex, const juce::String& text)
{
    switch (opcodeIndex)
    {
        case sample:
        case default_path:    return text.replaceCharacter ('\\', '/');
        case loop_mode:       return text == "loop_continuous" ? 1 : 0;
        case lorand:
        case hirand:          return readLeadingDouble (text);
        case lokey:
        case hikey:
        case pitch_keycenter: return parseNote (text);
        default:              return readLeadingInt (text);
    }
}

juce::var SfzImporter::getOpcode (const SfzOpcodeTarget& region, int opcodeIndex)
{
    if (! juce::isPositiveAndBelow (opcodeIndex, (int) numOpcodes))
        return {};

    if (auto* v = region.opcodes.getVarPointer (getOpcodeNames()[opcodeIndex]))
        return *v;

    return {};
}

//==============================================================================
juce::ValueTree SfzImporter::createSampleMapTree()
{
    parseFile();

    auto* global = findGlobalToConvert();

    if (global == nullptr)
        throw SfzParsingError { 0, "No sections found" };

    inheritOpcodes (*global);
    auto tree = convert (*global);

    if (sampler != nullptr)
    {
        sampler->loadEmbeddedSampleMap (tree);
        sampler->refreshPreloadSizes();
        sampler->refreshMemoryUsage (false);
    }

    return tree;
}

void SfzImporter::parseFile()
{
    const auto readError = [this] { return SfzParsingError { 0, sfzFile.getFileName() + " can't be read" }; };

    if (! sfzFile.existsAsFile() || sfzFile.getSize() > maxFileSize)
        throw readError();

    juce::MemoryBlock data;

    if (! sfzFile.loadFileAsData (data) || (juce::int64) data.getSize() > maxFileSize)
        throw readError();

    // The bytes are checked as UTF-8 before any string walk (JUCE's String
    // walks malformed bytes past their end).
    if (! juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data.getData()), (int) data.getSize()))
        throw SfzParsingError { 0, sfzFile.getFileName() + " is not UTF-8 text" };

    auto lines = juce::StringArray::fromLines (data.toString());

    // A final line break ends the last line; it opens no line of its own.
    if (! lines.isEmpty() && lines[lines.size() - 1].isEmpty())
        lines.remove (lines.size() - 1);

    for (int i = 0; i < lines.size(); ++i)
        parseLine (lines[i], i == lines.size() - 1);
}

void SfzImporter::makeCurrent (SfzOpcodeTarget* section)
{
    currentTarget = section;

    if (section != nullptr && section->parent == nullptr)
        root = section;
}

void SfzImporter::parseLine (const juce::String& rawLine, bool isLastLine)
{
    auto start = rawLine.getCharPointer();

    while (! start.isEmpty() && isBlank (*start))
        ++start;

    juce::String line (start);

    if (const auto comment = line.indexOf ("//"); comment != -1)
        line = line.substring (0, comment);

    ++lineNumber;

    if (line.trim().isEmpty())
        return;

    if (line.startsWith ("<control>"))
    {
        // Only a control nests below the current section: a bound keeps the
        // tree (and its release, which recurses) shallow.
        int depth = 0;

        for (auto* s = currentTarget.get(); s != nullptr; s = s->parent.get())
            if (++depth >= maxSectionDepth)
                fail ("Too many nested sections");

        makeCurrent (new Control (currentTarget.get()));
    }
    else if (line.startsWith ("<global>"))
    {
        auto* control = currentTarget != nullptr ? findNearest<Control> (currentTarget.get()) : nullptr;
        makeCurrent (new Global (control));
    }
    else if (line.startsWith ("<group>"))
    {
        // Before any section, or right below a control: an implicit global.
        if (currentTarget == nullptr)
            makeCurrent (new Global (nullptr));

        auto* global = findNearest<Global> (currentTarget.get());

        if (global == nullptr)
            global = new Global (findNearest<Control> (currentTarget.get()));

        if (isLastLine)
            fail ("Empty Group");

        auto* group = new Group (global);
        group->groupName = "Group " + juce::String (global->children.size());
        makeCurrent (group);
    }
    else if (line.startsWith ("<region>"))
    {
        if (currentTarget == nullptr || (dynamic_cast<Control*> (currentTarget.get()) != nullptr && findNearest<Global> (currentTarget.get()) == nullptr))
        {
            auto* global = new Global (currentTarget.get());

            if (currentTarget == nullptr)
                makeCurrent (global);

            auto* group = new Group (global);
            group->groupName = "Group 1";
            makeCurrent (group);
        }

        auto* group = findNearest<Group> (currentTarget.get());

        if (group == nullptr)
            fail ("no valid parent for group");

        if (++numRegions > maxRegions)
            fail ("Too many regions");

        makeCurrent (new Region (group));
    }

    applyOpcodes (line);
}

void SfzImporter::applyOpcodes (const juce::String& line)
{
    const auto text = line.contains (">") ? line.fromFirstOccurrenceOf (">", false, false) : line;
    const auto tokens = juce::StringArray::fromTokens (text, " ", "");

    // One pass over the pieces (a line may hold millions of them): blank
    // ones are dropped, and a piece without '=' belongs to the value before
    // it (a file name with blanks).
    juce::StringArray pieces, joined;

    const auto flush = [&]
    {
        if (! joined.isEmpty())
            pieces.add (joined.joinIntoString (" "));

        joined.clearQuick();
    };

    for (const auto& t : tokens)
    {
        if (t.trim().isEmpty())
            continue;

        if (t.containsChar ('='))
            flush();
        else if (joined.isEmpty())
            fail ("Invalid token!");

        joined.add (t);
    }

    flush();

    for (const auto& p : pieces)
        applyOpcode (p);
}

void SfzImporter::applyOpcode (const juce::String& piece)
{
    const auto parts = juce::StringArray::fromTokens (piece, "=", "");

    if (parts.size() != 2)
        fail ("No opcode found");

    const auto name = parts[0];
    const auto index = getOpcodeNames().indexOf (name);

    if (index == -1)
    {
        if (unsupportedNames.insert (name).second)
        {
            unsupportedOpcodes.add ("line " + juce::String (lineNumber) + ": " + name + " is not supported");
        }

        return;
    }

    if (index == group_label)
    {
        auto* group = dynamic_cast<Group*> (currentTarget.get());

        if (group == nullptr)
            failTypeMismatch();

        group->groupName = parts[1];
        return;
    }

    if (currentTarget == nullptr)
        fail ("No Region for opcode");

    currentTarget->opcodes.set (juce::Identifier (name), parseOpcodeValue (index, parts[1]));
}

//==============================================================================
SfzImporter::SfzOpcodeTarget* SfzImporter::findGlobalToConvert() const
{
    if (root == nullptr)
        return nullptr;

    if (dynamic_cast<Global*> (root.get()) != nullptr)
        return root.get();

    // Depth first: the first global below the root.
    juce::Array<SfzOpcodeTarget*> stack { root.get() };

    while (! stack.isEmpty())
    {
        auto* s = stack.removeAndReturn (stack.size() - 1);

        if (dynamic_cast<Global*> (s) != nullptr)
            return s;

        for (int i = s->children.size(); --i >= 0;)
            stack.add (s->children.getObjectPointerUnchecked (i));
    }

    return nullptr;
}

void SfzImporter::inheritOpcodes (SfzOpcodeTarget& global)
{
    auto* control = findNearest<Control> (&global);

    for (auto* group : global.children)
    {
        for (auto* region : group->children)
        {
            if (dynamic_cast<Region*> (region) == nullptr)
                failTypeMismatch();

            // The region's own value stays; among the ancestors the nearest
            // one's.
            for (auto* ancestor : { (SfzOpcodeTarget*) group, &global, control })
            {
                if (ancestor == nullptr)
                    continue;

                for (const auto& nv : ancestor->opcodes)
                    if (hasValue (nv.value) && ! region->opcodes.contains (nv.name))
                        region->opcodes.set (nv.name, nv.value);
            }
        }
    }
}

juce::String SfzImporter::getSamplePath (const SfzOpcodeTarget& region) const
{
    auto path = getOpcode (region, default_path).toString().replaceCharacter ('\\', '/');

    if (! path.endsWith ("/"))
        path << "/";

    auto name = getOpcode (region, sample).toString().replaceCharacter ('\\', '/');

    if (name.startsWith ("/"))
        name = name.substring (1);

    path << name;

    if (path.startsWith ("/"))
        path = path.substring (1);

    const auto file = sfzFile.getParentDirectory().getChildFile (path);

    if (sampler != nullptr)
        return sampler->createSampleReference (file);

    return file.getFullPathName();
}

juce::ValueTree SfzImporter::convert (SfzOpcodeTarget& global)
{
    juce::ValueTree map ("samplemap");
    map.setProperty ("RelativePath", 0, nullptr);
    map.setProperty (FileName, sfzFile.getFullPathName(), nullptr);
    map.setProperty ("SaveMode", 1, nullptr);

    int counter = 0;
    int maxRoundRobin = 0;

    for (int n = 0; n < global.children.size(); ++n)
    {
        auto* group = global.children.getObjectPointerUnchecked (n);
        maxRoundRobin = juce::jmax (maxRoundRobin, n + 1);

        for (auto* region : group->children)
        {
            if (dynamic_cast<Region*> (region) == nullptr)
                failTypeMismatch();

            juce::ValueTree s ("sample");
            s.setProperty ("ID", ++counter, nullptr);
            s.setProperty ("LoVel", 0, nullptr);
            s.setProperty ("HiVel", 127, nullptr);

            // The format's defaults where the region and its ancestors set
            // no key: all keys, rooted at 60 (an absent key would read as
            // no key at all and the zone would never play).
            s.setProperty ("LoKey", 0, nullptr);
            s.setProperty ("HiKey", 127, nullptr);
            s.setProperty ("Root", 60, nullptr);

            for (int i = 0; i < numOpcodes; ++i)
            {
                const auto value = getOpcode (*region, i);

                if (! hasValue (value))
                    continue;

                if (i == key)
                {
                    for (const auto* id : { "Root", "LoKey", "HiKey" })
                        s.setProperty (id, value, nullptr);
                }
                else if (i == sample)
                {
                    s.setProperty (FileName, getSamplePath (*region), nullptr);
                }
                else if (i != group_volume && getPropertyFor (i).isValid())
                {
                    s.setProperty (getPropertyFor (i), value, nullptr);
                }
            }

            const auto volumeSum = (juce::int64) ValueTreeReader::toInt (getOpcode (*region, volume), 0)
                                   + ValueTreeReader::toInt (getOpcode (*region, group_volume), 0);
            s.setProperty ("Volume", (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                                         (juce::int64) std::numeric_limits<int>::max(), volumeSum),
                           nullptr);

            // The round-robin group: the random range's quarter, else the
            // sequence position, else the group's place.
            const auto lo = ValueTreeReader::toDouble (getOpcode (*region, lorand), 0.0);
            const auto hi = ValueTreeReader::toDouble (getOpcode (*region, hirand), 0.0);
            const auto m = juce::jmax (lo, hi);
            int r = 0;

            if (lo != m)
                r = ValueTreeReader::clampToInt (std::rint (lo / (m - lo)) + 1.0, 0, maxRoundRobinGroup, 0);
            else if (ValueTreeReader::toInt (getOpcode (*region, seq_length), 0) != 0)
                r = juce::jlimit (0, maxRoundRobinGroup, ValueTreeReader::toInt (getOpcode (*region, seq_position), 0));

            if (r != 0)
            {
                s.setProperty ("RRGroup", r, nullptr);
                maxRoundRobin = juce::jmax (maxRoundRobin, r);
            }
            else
            {
                s.setProperty ("RRGroup", n + 1, nullptr);
            }

            map.appendChild (s, nullptr);
        }
    }

    map.setProperty ("RRGroupAmount", maxRoundRobin < 2 ? 1 : maxRoundRobin, nullptr);
    return map;
}

} // namespace vantor
