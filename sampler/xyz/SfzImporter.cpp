#include "sampler/xyz/SfzImporter.h"

#include "core/compression/ValueTreeReader.h"
#include "sampler/module/ModulatorSampler.h"
#include "sampler/sound/SampleIds.h"
#include "sampler/sound/SampleMetadata.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

// Opcode table: name, how its text is read, the sample property it writes.
//    0 sample           text, '\' -> '/'              FileName (the sample path)
//    1 lokey            note (name or number)          LoKey
//    2 hikey            note                           HiKey
//    3 lovel            integer                        LoVel
//    4 hivel            integer                        HiVel
//    5 offset           integer                        SampleStart
//    6 end              integer                        SampleEnd
//    7 loop_mode        1 for "loop_continuous" and "loop_sustain", else 0
//                                                      LoopEnabled
//    8 loop_start       integer                        LoopStart
//    9 loop_end         integer                        LoopEnd
//   10 tune             number (cents)                 Pitch
//   11 pitch_keycenter  note, or "sample" (the file's   Root
//                       own root, 60 without one)
//   12 volume           number (dB)                    Volume (summed)
//   13 group_volume     number (dB)                    added to Volume
//   14 pan              number                         Pan
//   15 group_label      text (the group's name)        -
//   16 key              note                           Root, LoKey, HiKey
//   (without lokey, hikey, pitch_keycenter or key: LoKey 0, HiKey 127,
//   Root 60, the format's defaults)
//   17 default_path     text, '\' -> '/'               - (the sample path)
//   18 lorand           double (0 when absent)         RRGroup (a random
//   19 hirand           double (1 when absent)         range's place)
//   20 seq_length       integer                        -
//   21 seq_position     integer                        RRGroup
//   (without loop_mode: LoopEnabled, LoopStart and LoopEnd of the sample
//   file's loop where it has one; a negative end leaves the region out)
//
// Errors (line: the 1-based line being parsed; "type mismatch" carries 0):
//   "Invalid token!"            the first opcode piece of a line has no '='
//   "No opcode found"           a piece is not exactly name=value (a tab
//                               does not separate opcodes)
//   "No Region for opcode"      an opcode before any header
//   "type mismatch"             group_label outside a group
//   "Empty Group"               a <group> header on the file's last line
//   "No sections found"         (line 0) a file without any header
//   "Unsupported header <sample> (embedded sample data)"
//                               a <sample> header
//   "Too many regions"          more than maxRegions regions
//   "Sample path too long"      (the region's line) default_path and
//                               sample over maxSamplePathLength characters
//   "<file> can't be read"      (line 0) a missing, unreadable or too
//                               large .sfz file, or one that is no regular
//                               file (a device, a pipe); at the line of an include
//                               for a file it names (also when all files
//                               read so far would hold more than
//                               maxFileSize bytes)
//   "Malformed UTF-8"           a line whose bytes are no UTF-8 text
//   "NUL character"             a line holding a zero byte
//   "Invalid #define"           a define without a "$NAME"
//   "Invalid #include"          an include without a quoted path
//   "Include cycle"             an include of a file being read
//   "Too many nested includes"  an include below maxIncludeDepth others
//   "Too many includes"         an include beyond the first maxIncludes
//   "Text too long"             defines that make the text longer than
//                               maxFileSize characters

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

// The key of a note name: a letter a ... g (either case), '#' (sharp) or
// 'b' (flat), then the octave (c4 is 60); -1 for another text or a key
// outside 0 ... 127.
int parseNoteName (const juce::String& text)
{
    auto p = text.getCharPointer();
    static const int semitones[] = { 9, 11, 0, 2, 4, 5, 7 }; // a ... g

    const auto letter = juce::CharacterFunctions::toLowerCase (*p);

    if (letter < 'a' || letter > 'g')
        return -1;

    auto key = semitones[letter - 'a'];
    ++p;

    if (*p == '#')
    {
        ++key;
        ++p;
    }
    else if (*p == 'b' || *p == 'B')
    {
        --key;
        ++p;
    }

    const auto negative = *p == '-';

    if (negative)
        ++p;

    if (! juce::CharacterFunctions::isDigit (*p))
        return -1;

    int octave = 0;

    while (juce::CharacterFunctions::isDigit (*p))
    {
        octave = juce::jmin (100, octave * 10 + (int) (*p - '0'));
        ++p;
    }

    while (! p.isEmpty() && juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    if (! p.isEmpty())
        return -1;

    const auto note = ((negative ? -octave : octave) + 1) * 12 + key;
    return juce::isPositiveAndBelow (note, 128) ? note : -1;
}

// Why the bytes of a line are no text: "Malformed UTF-8" for a byte that
// starts or continues no well-formed UTF-8 sequence (an overlong form, a
// surrogate or a code point beyond U+10FFFF included), "NUL character" for
// a zero byte; null when they are text.
const char* findMalformedText (const juce::uint8* b, size_t n) noexcept
{
    for (size_t i = 0; i < n;)
    {
        const auto c = b[i];

        if (c == 0)
            return "NUL character";

        if (c < 0x80)
        {
            ++i;
            continue;
        }

        size_t length;
        juce::uint32 lowest;
        juce::uint32 cp;

        if ((c & 0xe0) == 0xc0)      { length = 2; lowest = 0x80;    cp = c & 0x1fu; }
        else if ((c & 0xf0) == 0xe0) { length = 3; lowest = 0x800;   cp = c & 0x0fu; }
        else if ((c & 0xf8) == 0xf0) { length = 4; lowest = 0x10000; cp = c & 0x07u; }
        else                         return "Malformed UTF-8";

        if (n - i < length)
            return "Malformed UTF-8";

        for (size_t k = 1; k < length; ++k)
        {
            if ((b[i + k] & 0xc0) != 0x80)
                return "Malformed UTF-8";

            cp = (cp << 6) | (b[i + k] & 0x3fu);
        }

        if (cp < lowest || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return "Malformed UTF-8";

        i += length;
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

SfzImporter::~SfzImporter() = default;

void SfzImporter::fail (const juce::String& message) const
{
    throw SfzParsingError { lineNumber, message, currentFileName };
}

void SfzImporter::failTypeMismatch()
{
    throw SfzParsingError { 0, "type mismatch", {} };
}

juce::var SfzImporter::parseOpcodeValue (int opcodeIndex, const juce::String& text)
{
    switch (opcodeIndex)
    {
        case sample:
        case default_path:    return text.replaceCharacter ('\\', '/');
        case loop_mode:       return text == "loop_continuous" || text == "loop_sustain" ? 1 : 0;
        case lorand:
        case hirand:
        case tune:
        case volume:
        case group_volume:
        case pan:             return readLeadingDouble (text);
        case pitch_keycenter:
            if (text.trim() == "sample")
                return "sample";

            [[fallthrough]];
        case lokey:
        case hikey:
        case key:
        {
            const auto note = parseNote (text);
            return note.has_value() ? juce::var (*note) : juce::var();
        }
        default:              return readLeadingInt (text);
    }
}

std::optional<int> SfzImporter::parseNote (const juce::String& text)
{
    const auto t = text.trim();
    const auto first = t[0];

    // A number: -1 (no key, as the format has it) ... 127.
    if (juce::CharacterFunctions::isDigit (first) || first == '-' || first == '+')
    {
        // Digits after the sign, and nothing after the digits.
        const auto digits = juce::CharacterFunctions::isDigit (first) ? t : t.substring (1);

        if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
            return {};

        const auto n = readLeadingInt (t);

        if (n >= -1 && n <= 127)
            return n;

        return {};
    }

    if (const auto n = parseNoteName (t); n >= 0)
        return n;

    return {};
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

    if (! anySection)
        throw SfzParsingError { 0, "No sections found", {} };

    auto tree = convert();

    if (sampler != nullptr)
    {
        sampler->loadEmbeddedSampleMap (tree);
        sampler->refreshPreloadSizes();
        sampler->refreshMemoryUsage (false);
    }

    return tree;
}

void SfzImporter::failToRead (const juce::File& file) const
{
    throw SfzParsingError { fileStack.isEmpty() ? 0 : lineNumber, file.getFileName() + " can't be read", currentFileName };
}

void SfzImporter::parseFile()
{
    readFile (sfzFile, {});
}

void SfzImporter::readFile (const juce::File& file, const juce::String& name)
{
    if (fileStack.size() > maxIncludeDepth)
        fail ("Too many nested includes");

    if (fileStack.contains (file))
        fail ("Include cycle");

    if (! fileStack.isEmpty() && ++numIncludes > maxIncludes)
        fail ("Too many includes");

    const auto budget = maxFileSize - bytesRead;
    juce::MemoryBlock data;

    // Only a regular file (a link to one included): a device would be read
    // without end ("/dev/zero") and a pipe would block its opening. At most
    // the budget's bytes are read, and only as many as the file holds.
    std::error_code ec;
    const auto regular = std::filesystem::is_regular_file (std::filesystem::path (file.getFullPathName().toStdString()), ec);

    if (! regular || ec || file.getSize() > budget)
        failToRead (file);

    juce::FileInputStream in (file);

    if (! in.openedOk() || (juce::int64) in.readIntoMemoryBlock (data, (ssize_t) budget + 1) != file.getSize()
        || (juce::int64) data.getSize() > budget)
        failToRead (file);

    bytesRead += (juce::int64) data.getSize();

    const auto outerLine = lineNumber;
    const auto outerName = currentFileName;
    fileStack.add (file);
    currentFileName = name;
    lineNumber = 0;

    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    const auto size = data.getSize();
    size_t pos = 0;

    // A byte-order mark opens the text; it is no part of the first line.
    if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
        pos = 3;

    // Lines end at "\r\n", "\n" or "\r"; a final line break opens no line
    // of its own. Each line's bytes are checked before its text is made.
    while (pos < size)
    {
        auto end = pos;

        while (end < size && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;

        auto next = end;

        if (next < size)
            next += (bytes[next] == '\r' && next + 1 < size && bytes[next + 1] == '\n') ? 2 : 1;

        ++lineNumber;

        // Embedded sample data is refused by its header, before its bytes
        // (which need be no text) are looked at.
        {
            static constexpr char sampleHeader[] = "<sample>";
            auto first = pos;

            while (first < end && isBlank ((juce::juce_wchar) bytes[first]))
                ++first;

            if (end - first >= sizeof (sampleHeader) - 1 && std::memcmp (bytes + first, sampleHeader, sizeof (sampleHeader) - 1) == 0)
                fail ("Unsupported header <sample> (embedded sample data)");
        }

        if (const auto problem = findMalformedText (bytes + pos, end - pos); problem != nullptr)
            fail (problem);

        parseLine (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + pos), (int) (end - pos)),
                   fileStack.size() == 1 && next >= size);
        pos = next;
    }

    fileStack.removeLast();
    currentFileName = outerName;
    lineNumber = outerLine;
}

void SfzImporter::listOnce (const juce::String& key, const juce::String& text)
{
    listOnce (key, text, lineNumber, currentFileName);
}

void SfzImporter::listOnce (const juce::String& key, const juce::String& text, int line, const juce::String& file)
{
    if (unsupportedNames.insert (key).second)
        unsupportedOpcodes.add ((file.isEmpty() ? juce::String() : file + " ") + "line " + juce::String (line) + ": " + text);
}

juce::String SfzImporter::substituteDefines (const juce::String& text)
{
    // A name runs over ASCII letters, digits and '_' after its '$'; one
    // that is not defined stays as it is written. In one pass over the
    // text's bytes ('$' and the names are ASCII).
    const auto isNameByte = [] (char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };

    const auto* in = text.toRawUTF8();
    std::string out;
    out.reserve (text.getNumBytesAsUTF8());

    while (*in != 0)
    {
        const auto* dollar = std::strchr (in, '$');

        if (dollar == nullptr)
        {
            out += in;
            break;
        }

        out.append (in, (size_t) (dollar - in));

        auto nameEnd = dollar + 1;

        while (isNameByte (*nameEnd))
            ++nameEnd;

        const auto it = defines.find (juce::String::fromUTF8 (dollar, (int) (nameEnd - dollar)));

        if (it == defines.end())
        {
            out += '$';
            in = dollar + 1;
            continue;
        }

        const auto* value = it->second.toRawUTF8();
        charactersSubstituted += (juce::int64) std::strlen (value);

        if (charactersSubstituted > maxFileSize)
            fail ("Text too long");

        out += value;
        in = nameEnd;
    }

    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

void SfzImporter::parseDirective (const juce::String& line)
{
    const auto directive = line.upToFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf ("\t", false, false);
    const auto rest = line.substring (directive.length()).trim();

    if (directive == "#define")
    {
        const auto name = rest.upToFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf ("\t", false, false);

        if (name.length() < 2 || ! name.startsWithChar ('$')
            || ! name.substring (1).containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"))
            fail ("Invalid #define");

        // The value takes the defines made before it.
        const auto value = rest.substring (name.length()).trim();
        defines[name] = defines.empty() || ! value.containsChar ('$') ? value : substituteDefines (value);
        return;
    }

    if (directive == "#include")
    {
        const auto open = rest.indexOfChar ('"');
        const auto close = rest.indexOfChar (open + 1, '"');

        if (open != 0 || close < 0)
            fail ("Invalid #include");

        auto path = rest.substring (1, close);

        if (! defines.empty() && path.containsChar ('$'))
            path = substituteDefines (path);

        includeFile (path.replaceCharacter ('\\', '/'));
        return;
    }

    listOnce (directive, directive + " is not supported");
}

void SfzImporter::includeFile (const juce::String& path)
{
    if (path.isEmpty())
        fail ("Invalid #include");

    // Relative to the including file, else to the imported file.
    auto file = juce::File::isAbsolutePath (path) ? juce::File (path) : fileStack.getLast().getParentDirectory().getChildFile (path);

    if (! file.existsAsFile() && ! juce::File::isAbsolutePath (path))
        if (const auto besideImported = sfzFile.getParentDirectory().getChildFile (path); besideImported.existsAsFile())
            file = besideImported;

    readFile (file, file.getFileName());
}

void SfzImporter::parseLine (const juce::String& rawLine, bool isLastLine)
{
    auto start = rawLine.getCharPointer();

    while (! start.isEmpty() && isBlank (*start))
        ++start;

    juce::String line (start);

    if (const auto comment = line.indexOf ("//"); comment != -1)
        line = line.substring (0, comment);

    if (line.trim().isEmpty())
        return;

    if (line.startsWithChar ('#'))
    {
        parseDirective (line);
        return;
    }

    if (! defines.empty() && line.containsChar ('$'))
        line = substituteDefines (line);

    if (parseHeader (line, isLastLine))
        return;

    // The lines after a header that is ignored belong to it.
    if (inIgnoredSection)
        return;

    applyOpcodes (line.contains (">") ? line.fromFirstOccurrenceOf (">", false, false) : line);
}

bool SfzImporter::parseHeader (const juce::String& line, bool isLastLine)
{
    if (! line.startsWithChar ('<'))
        return false;

    const auto close = line.indexOfChar ('>');

    if (close < 0)
        return false;

    const auto header = line.substring (0, close + 1);

    // A header of a level starts a section of it and ends those below it;
    // a control only takes the place of the control before it.
    SfzOpcodeTarget::Ptr section;

    if (header == "<control>")
    {
        section = new Control();
        levels[controlLevel] = section;
    }
    else if (header == "<global>")
    {
        section = new Global();
        levels[globalLevel] = section;
        levels[masterLevel] = nullptr;
        levels[groupLevel] = nullptr;
        numGroupsInGlobal = 0;
    }
    else if (header == "<master>")
    {
        section = new Master();
        levels[masterLevel] = section;
        levels[groupLevel] = nullptr;
    }
    else if (header == "<group>")
    {
        if (isLastLine)
            fail ("Empty Group");

        auto* group = new Group();
        group->groupName = "Group " + juce::String (++numGroupsInGlobal);
        section = group;
        levels[groupLevel] = section;
    }
    else if (header == "<region>")
    {
        if (++numRegions > maxRegions)
            fail ("Too many regions");

        auto* region = new Region();
        region->levels = levels;
        region->line = lineNumber;
        region->file = currentFileName;
        regions.add (region);
        section = region;
    }
    else
    {
        // Another header of the format (<curve>, <effect>, <midi>, ...):
        // nothing of it reaches a region.
        listOnce (header, header + " is not supported");
        currentTarget = nullptr;
        inIgnoredSection = true;
        return true;
    }

    anySection = true;
    inIgnoredSection = false;
    currentTarget = section;
    applyOpcodes (line.substring (close + 1));
    return true;
}

void SfzImporter::applyOpcodes (const juce::String& text)
{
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

    // The older spellings of three opcodes.
    static const std::map<juce::String, juce::String> aliases { { "loopmode", "loop_mode" }, { "loopstart", "loop_start" },
                                                                { "loopend", "loop_end" } };
    const auto alias = aliases.find (parts[0]);
    const auto name = alias != aliases.end() ? alias->second : parts[0];
    const auto index = getOpcodeNames().indexOf (name);

    if (index == -1)
    {
        listOnce (name, name + " is not supported");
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

    const auto value = parseOpcodeValue (index, parts[1]);

    // A note text that names no key leaves the opcode unset.
    if (value.isVoid())
    {
        listOnce ("=" + name, name + "=" + parts[1] + " is not a note");
        return;
    }

    const juce::Identifier id (name);
    currentTarget->opcodes.set (id, value);

    if (index == sample || index == default_path)
        currentTarget->textLengths.set (id, value.toString().length());
}

//==============================================================================
void SfzImporter::inheritOpcodes (Region& region)
{
    // The region's own value stays; among the sections above it the
    // nearest one's.
    for (const auto& section : region.levels)
    {
        if (section == nullptr)
            continue;

        for (const auto& nv : section->opcodes)
        {
            if (hasValue (nv.value) && ! region.opcodes.contains (nv.name))
            {
                region.opcodes.set (nv.name, nv.value);

                if (const auto* length = section->textLengths.getVarPointer (nv.name))
                    region.textLengths.set (nv.name, *length);
            }
        }
    }
}

juce::File SfzImporter::getSampleFile (const SfzOpcodeTarget& region)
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

    return findWithoutCase (sfzFile.getParentDirectory().getChildFile (path));
}

juce::File SfzImporter::findWithoutCase (const juce::File& file)
{
    if (file.exists())
        return file;

    const auto folder = resolveFolder (file.getParentDirectory());

    if (folder == juce::File())
        return file;

    const auto name = file.getFileName();

    if (const auto exact = folder.getChildFile (name); exact.exists())
        return exact;

    if (const auto* entry = findInFolder (folder, name))
        return folder.getChildFile (*entry);

    return file;
}

juce::File SfzImporter::resolveFolder (const juce::File& folder)
{
    // Up to a folder that is known or exists (a few parts up at most), then
    // down again: each missing part by its exact name, else by its one
    // entry of the same name in another case. Each folder's answer is
    // kept, so regions of one folder walk it once.
    juce::Array<juce::File> missing;
    auto f = folder;
    juce::File base;

    for (;;)
    {
        if (const auto known = resolvedFolders.find (f.getFullPathName()); known != resolvedFolders.end())
        {
            base = known->second;
            break;
        }

        if (f.isDirectory())
        {
            base = f;
            break;
        }

        const auto parent = f.getParentDirectory();

        if (parent == f || missing.size() + 1 >= maxCaseMatchedParts)
            break;

        missing.add (f);
        f = parent;
    }

    for (int i = missing.size(); --i >= 0;)
    {
        if (base != juce::File())
        {
            const auto name = missing[i].getFileName();

            if (const auto exact = base.getChildFile (name); exact.isDirectory())
                base = exact;
            else if (const auto* entry = findInFolder (base, name))
                base = base.getChildFile (*entry);
            else
                base = juce::File();
        }

        resolvedFolders[missing[i].getFullPathName()] = base;
    }

    return base;
}

const juce::String* SfzImporter::findInFolder (const juce::File& folder, const juce::String& name)
{
    auto [it, added] = folderEntries.try_emplace (folder.getFullPathName());
    auto& entries = it->second;

    // Listed once per import, however many regions look into the folder.
    if (added)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        {
            const auto entryName = entry.getFile().getFileName();
            const auto [e, isNew] = entries.try_emplace (entryName.toLowerCase(), entryName);

            // Two entries that differ only in case: neither is the match.
            if (! isNew)
                e->second.reset();
        }
    }

    const auto found = entries.find (name.toLowerCase());
    return found != entries.end() && found->second.has_value() ? &*found->second : nullptr;
}

const SfzImporter::SampleFacts& SfzImporter::getSampleFacts (const juce::File& file)
{
    auto [it, added] = sampleFacts.try_emplace (file.getFullPathName());
    auto& facts = it->second;

    if (! added)
        return facts;

    // Only a regular file: a pipe would block the reader's opening and a
    // device would be read without end.
    std::error_code ec;

    if (! std::filesystem::is_regular_file (std::filesystem::path (file.getFullPathName().toStdString()), ec) || ec)
        return facts;

    // The formats whose readers give a root and loops (a header read, no
    // audio).
    if (formats == nullptr)
    {
        formats = std::make_unique<juce::AudioFormatManager>();
        formats->registerFormat (new juce::WavAudioFormat(), true);
        formats->registerFormat (new juce::AiffAudioFormat(), false);
    }

    std::unique_ptr<juce::AudioFormatReader> reader (formats->createReaderFor (file));

    if (reader == nullptr)
        return facts;

    const auto& metadata = reader->metadataValues;

    // The root of a WAV sampler chunk or an AIFF instrument chunk.
    if (metadata.containsKey ("MidiUnityNote"))
        facts.root = juce::jlimit (0, 127, SampleMetadata::parseInteger (metadata.getValue ("MidiUnityNote", {})));

    const auto loop = SampleMetadata::createFromReaderMetadata (metadata);

    if (ValueTreeReader::toInt (loop.getProperty (SampleIds::LoopEnabled), 0) != 0 && loop.hasProperty (SampleIds::LoopStart)
        && loop.hasProperty (SampleIds::LoopEnd))
    {
        facts.loops = true;
        facts.loopStart = ValueTreeReader::toInt (loop.getProperty (SampleIds::LoopStart), 0);
        facts.loopEnd = ValueTreeReader::toInt (loop.getProperty (SampleIds::LoopEnd), 0);
    }

    return facts;
}

juce::ValueTree SfzImporter::convert()
{
    juce::ValueTree map ("samplemap");
    map.setProperty ("RelativePath", 0, nullptr);
    map.setProperty (FileName, sfzFile.getFullPathName(), nullptr);
    map.setProperty ("SaveMode", 1, nullptr);

    int counter = 0;
    int maxRoundRobin = 1;

    for (auto* region : regions)
    {
        inheritOpcodes (*region);

        // The format's "play nothing": the region is left out.
        if (const auto endValue = getOpcode (*region, end); hasValue (endValue) && ValueTreeReader::toInt (endValue, 0) < 0)
        {
            const auto text = "end=" + endValue.toString();
            listOnce (text, text + " plays nothing, the region is left out", region->line, region->file);
            continue;
        }

        juce::ValueTree s ("sample");
        s.setProperty ("ID", ++counter, nullptr);
        s.setProperty ("LoVel", 0, nullptr);
        s.setProperty ("HiVel", 127, nullptr);

        // The format's defaults where the region and its sections set no
        // key: all keys, rooted at 60 (an absent key would read as no key
        // at all and the zone would never play).
        s.setProperty ("LoKey", 0, nullptr);
        s.setProperty ("HiKey", 127, nullptr);
        s.setProperty ("Root", 60, nullptr);

        const auto hasSample = hasValue (getOpcode (*region, sample));

        if (hasSample)
        {
            const auto lengthOf = [&] (int opcode)
            {
                const auto* length = region->textLengths.getVarPointer (getOpcodeNames()[opcode]);
                return length != nullptr ? (juce::int64) (int) *length : 0;
            };

            if (lengthOf (sample) + lengthOf (default_path) > maxSamplePathLength)
                throw SfzParsingError { region->line, "Sample path too long", region->file };
        }
        const auto file = hasSample ? getSampleFile (*region) : juce::File();
        const SampleFacts noFacts;

        // The file's metadata only where the region leaves the root or the
        // loop to it.
        const auto mode = getOpcode (*region, loop_mode);
        const auto rootFromFile = getOpcode (*region, pitch_keycenter).toString() == "sample";
        const auto loopsByFile = ! hasValue (mode) || ((int) mode == 1 && ! (hasValue (getOpcode (*region, loop_start))
                                                                             && hasValue (getOpcode (*region, loop_end))));
        const auto& facts = hasSample && (rootFromFile || loopsByFile) && file.existsAsFile() ? getSampleFacts (file) : noFacts;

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
                s.setProperty (FileName, sampler != nullptr ? sampler->createSampleReference (file) : file.getFullPathName(),
                               nullptr);
            }
            else if (i == pitch_keycenter && rootFromFile)
            {
                s.setProperty ("Root", facts.root.value_or (60), nullptr);
            }
            else if (i != group_volume && getPropertyFor (i).isValid())
            {
                s.setProperty (getPropertyFor (i), value, nullptr);
            }
        }

        // A sample file that defines a loop loops where the region does not
        // say otherwise, between the file's points unless it names its own.
        if (facts.loops && (! hasValue (mode) || (int) mode == 1))
        {
            s.setProperty ("LoopEnabled", 1, nullptr);

            if (! s.hasProperty ("LoopStart"))
                s.setProperty ("LoopStart", facts.loopStart, nullptr);

            if (! s.hasProperty ("LoopEnd"))
                s.setProperty ("LoopEnd", facts.loopEnd, nullptr);
        }

        // Finite numbers each (the reader made them so); their sum is
        // bounded so that it stays one.
        const auto limitDb = [] (double db) { return juce::jlimit (-1.0e9, 1.0e9, db); };
        s.setProperty ("Volume", limitDb (ValueTreeReader::toDouble (getOpcode (*region, volume), 0.0))
                                     + limitDb (ValueTreeReader::toDouble (getOpcode (*region, group_volume), 0.0)),
                       nullptr);

        // The round-robin group: the place of a random range that is not
        // the whole 0 ... 1, else the sequence position, else 1. A group is
        // no round robin.
        const auto lo = juce::jlimit (0.0, 1.0, ValueTreeReader::toDouble (getOpcode (*region, lorand), 0.0));
        const auto hi = juce::jlimit (0.0, 1.0, ValueTreeReader::toDouble (getOpcode (*region, hirand), 1.0));
        int r = 1;

        if (hi > lo && (lo > 0.0 || hi < 1.0))
            r = ValueTreeReader::clampToInt (std::rint (lo / (hi - lo)) + 1.0, 1, maxRoundRobinGroup, 1);
        else if (hasValue (getOpcode (*region, seq_position)))
            r = juce::jlimit (1, maxRoundRobinGroup, ValueTreeReader::toInt (getOpcode (*region, seq_position), 1));

        s.setProperty ("RRGroup", r, nullptr);
        maxRoundRobin = juce::jmax (maxRoundRobin, r);

        map.appendChild (s, nullptr);
    }

    map.setProperty ("RRGroupAmount", maxRoundRobin, nullptr);
    return map;
}

} // namespace vantor
