/*
 * Reads the block between two "---" lines at the top of a markdown page into an ordered list of
 * keys with their values, and writes a placeholder page that starts with such a block. The parser
 * goes line by line: a "key: value" line opens an item, and a "- value" line adds to the item
 * opened last. The key lookups and the colour only read that list. The page writer uses the same
 * layout, so its block can be read back by the parser.
 */
#include "docs/MarkdownHeader.h"

#include "docs/MarkdownLink.h"

namespace vantor
{

MarkdownHeader MarkdownHeader::parse (const juce::String& text, juce::Result* result)
{
    MarkdownHeader header;

    // Items read before the error stay in the returned header, so only the result tells a caller
    // that the block was broken.
    auto fail = [&] (const juce::String& message)
    {
        if (result != nullptr)
            *result = juce::Result::fail (message);

        return header;
    };

    if (result != nullptr)
        *result = juce::Result::ok();

    // Text without a header block is no error: the header is empty and the result stays ok.
    if (! text.startsWith ("---"))
        return header;

    const auto normalised = text.replace ("\r\n", "\n");
    auto lines = juce::StringArray::fromTokens (normalised.fromFirstOccurrenceOf ("\n", false, false), "\n", "");

    // Without a line end after the last line, that line cannot close the block.
    const bool endsWithLineEnd = normalised.endsWithChar ('\n');

    // A final line end makes the split yield one more, empty line, which would otherwise be read
    // as a blank line.
    if (endsWithLineEnd)
        lines.remove (lines.size() - 1);

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto line = lines[i];
        const bool isLast = (i == lines.size() - 1);

        // Tested before list entries, which also start with "-". The closing line must be exactly
        // "---"; "----" fails.
        if (line.startsWith ("---"))
        {
            if (line != "---" || (isLast && ! endsWithLineEnd))
                return fail ("Error at YAML Header parsing: missing end of header");

            return header;
        }

        const auto trimmed = line.trim();

        // A blank line inside the block stops the reading and ends in the "missing end" failure
        // below.
        if (trimmed.isEmpty())
            break;

        // Only the first colon splits, so "summary: a: b" gives the value "a: b". The "-" test
        // keeps "- a: b" a list entry.
        if (trimmed.containsChar (':') && ! trimmed.startsWithChar ('-'))
        {
            Item item;
            item.key = trimmed.upToFirstOccurrenceOf (":", false, false).trim();

            const auto value = trimmed.fromFirstOccurrenceOf (":", false, false).trim();

            if (value.isNotEmpty())
                item.values.add (value);

            header.items.add (item);
            continue;
        }

        const auto value = trimmed.fromFirstOccurrenceOf ("-", false, false).trim();

        if (value.isEmpty())
            return fail ("Error at YAML Header parsing: no value");

        if (header.items.isEmpty())
            return fail ("Error at YAML Header parsing: no item for list");

        header.items.getReference (header.items.size() - 1).values.add (value);
    }

    return fail ("Error at YAML Header parsing: missing end of header");
}

juce::StringArray MarkdownHeader::getKeyList (const juce::String& key) const
{
    // With duplicate keys the first item wins.
    for (const auto& item : items)
        if (item.key == key)
            return item.values;

    return {};
}

juce::String MarkdownHeader::getKeyValue (const juce::String& key) const
{
    // An index outside a StringArray gives an empty string, so a missing key or one without values
    // needs no test.
    return getKeyList (key)[0];
}

juce::Colour MarkdownHeader::getColour() const
{
    const auto value = getKeyValue ("colour");

    if (value.isEmpty())
        return juce::Colour (0x00000000u);

    // The first character is skipped and the rest read as hex in the order alpha, red, green,
    // blue: "#FF2040A0" is opaque.
    return juce::Colour ((juce::uint32) value.substring (1).getHexValue32());
}

namespace
{
// A page name stays inside its folder: no absolute path, no ".." part.
bool isNameInsideFolder (const juce::String& name)
{
    if (name.startsWithChar ('/') || name.startsWithChar ('\\') || name.startsWithChar ('~')
        || juce::File::isAbsolutePath (name))
        return false;

    // A Windows drive ("C:...").
    if (name.length() >= 2 && name[1] == ':' && juce::CharacterFunctions::isLetter (name[0]))
        return false;

    // Both separators split on every platform, and whole parts are compared, so "a..b" passes.
    const auto parts = juce::StringArray::fromTokens (name, "/\\", "");
    return ! parts.contains ("..");
}
} // namespace

juce::File MarkdownHeader::createMissingMarkdownPage (const juce::File& folder, const juce::String& name,
                                                       const juce::String& description)
{
    if (! isNameInsideFolder (name))
        return {};

    const auto file = folder.getChildFile (name + ".md");

    if (! file.isAChildOf (folder))
        return {};

    if (file.existsAsFile())
        return file;

    // A readme is titled after its folder: "getting-started" gives "Getting Started".
    const auto keyword = name.toLowerCase() == "readme"
                             ? MarkdownLink::Helpers::getPrettyName (folder.getFileName())
                             : name;

    juce::String text;
    text << "---\n";
    text << "keywords: " << keyword << "\n";
    text << "summary:  " << (description.isNotEmpty() ? description : juce::String ("[Enter summary]")) << "\n";
    text << "author:   " << authorName << "\n";
    text << "modified: " << juce::Time::getCurrentTime().formatted ("%d.%m.%Y") << "\n";
    text << "---\n";
    text << "  \n";
    text << "![warning](/images/icon_warning:64px)  \n";
    text << "> Oops, this document has not been created yet. Luckily, you can help out. If you want to learn how to "
            "contribute to the documentation, please visit [this site](glossary/contributing#contributing) to learn "
            "more.  \n";

    // The file is returned on failure too; whether it exists tells the caller if the page was
    // written.
    if (! file.create().wasOk())
        return file;

    // A page that could not be written is not left behind half-made.
    if (! file.replaceWithText (text, false, false, "\n"))
        file.deleteFile();

    return file;
}

} // namespace vantor
