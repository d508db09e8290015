#include "docs/parser/MarkdownHeader.h"

#include "docs/MarkdownLink.h"

namespace vantor
{

MarkdownHeader MarkdownHeader::parse (const juce::String& text, juce::Result* result)
{
    MarkdownHeader header;

    auto fail = [&] (const juce::String& message)
    {
        if (result != nullptr)
            *result = juce::Result::fail (message);

        return header;
    };

    if (result != nullptr)
        *result = juce::Result::ok();

    if (! text.startsWith ("---"))
        return header;

    const auto normalised = MarkdownLink::Helpers::replaceAll (text, "\r\n", "\n");
    auto lines = juce::StringArray::fromTokens (normalised.fromFirstOccurrenceOf ("\n", false, false), "\n", "");

    // Without a line end after the last line, that line cannot close the block.
    const bool endsWithLineEnd = normalised.endsWithChar ('\n');

    if (endsWithLineEnd)
        lines.remove (lines.size() - 1);

    // The block closes with a line "---" and its line end.
    auto closesAt = [&] (int i)
    {
        return i < lines.size() && lines[i] == "---" && (i < lines.size() - 1 || endsWithLineEnd);
    };

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto line = lines[i];

        if (line.startsWith ("---"))
            return closesAt (i) ? header : fail ("Error at YAML Header parsing: missing end of header");

        const auto trimmed = line.trim();

        // An empty line ends the header lines: the closing line must follow.
        if (trimmed.isEmpty())
            return closesAt (i + 1) ? header : fail ("Error at YAML Header parsing: missing end of header");

        const auto added = header.addLine (trimmed);

        if (added.failed())
            return fail (added.getErrorMessage());
    }

    return fail ("Error at YAML Header parsing: missing end of header");
}

juce::Result MarkdownHeader::addLine (const juce::String& trimmed)
{
    if (trimmed.containsChar (':') && ! trimmed.startsWithChar ('-'))
    {
        Item item;
        item.key = trimmed.upToFirstOccurrenceOf (":", false, false).trim();

        const auto value = trimmed.fromFirstOccurrenceOf (":", false, false).trim();

        if (value.isNotEmpty())
            item.values.add (value);

        items.add (item);
        return juce::Result::ok();
    }

    const auto value = trimmed.fromFirstOccurrenceOf ("-", false, false).trim();

    if (value.isEmpty())
        return juce::Result::fail ("Error at YAML Header parsing: no value");

    if (items.isEmpty())
        return juce::Result::fail ("Error at YAML Header parsing: no item for list");

    items.getReference (items.size() - 1).values.add (value);
    return juce::Result::ok();
}

juce::StringArray MarkdownHeader::getKeyList (const juce::String& key) const
{
    for (const auto& item : items)
        if (item.key == key)
            return item.values;

    return {};
}

juce::String MarkdownHeader::getKeyValue (const juce::String& key) const
{
    return getKeyList (key)[0];
}

juce::Colour MarkdownHeader::getColour() const
{
    const auto value = getKeyValue ("colour");

    if (value.isEmpty())
        return juce::Colour (0x00000000u);

    return juce::Colour ((juce::uint32) value.substring (1).getHexValue32());
}

juce::File MarkdownHeader::createMissingMarkdownPage (const juce::File& folder, const juce::String& name,
                                                       const juce::String& description)
{
    // The name comes from a link in a page that may have been downloaded. It
    // is checked as given too: a name ".." is refused, not taken as "...md".
    using Helpers = MarkdownLink::Helpers;
    const auto file = Helpers::getChildFileInside (folder, name + ".md");

    if (file == juce::File() || Helpers::getChildFileInside (folder, name) == juce::File())
        return {};

    if (file.existsAsFile())
        return file;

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

    if (! file.create().wasOk())
        return file;

    // A page that could not be written is not left behind half-made.
    if (! file.replaceWithText (text, false, false, "\n"))
        file.deleteFile();

    return file;
}

} // namespace vantor
