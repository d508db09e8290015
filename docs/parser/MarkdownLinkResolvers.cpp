// The link resolvers of the markdown parser: the default one (web links
// opened through the desktop shell, anchors handed to the parser), the file
// resolver and the folder contents page.

#include "docs/parser/MarkdownParser.h"
#include "platform/shell/DesktopShell.h"

#include <algorithm>
#include <vector>

namespace vantor
{

namespace
{
    // The range test is needed because isLetterOrDigit also accepts letters of other scripts; a
    // host with such letters passes only in its ASCII form.
    bool isHostCharacter (juce::juce_wchar c) noexcept
    {
        return (c < 128 && juce::CharacterFunctions::isLetterOrDigit (c))
               || c == '.' || c == '-' || c == '_' || c == '~' || c == '%';
    }

    bool isDigits (const juce::String& s)
    {
        if (s.isEmpty())
            return false;

        for (auto p = s.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p < '0' || *p > '9')
                return false;

        return true;
    }

    bool isHost (const juce::String& host)
    {
        if (host.isEmpty())
            return false;

        // The length of 3 asks for at least one character between the brackets. Only the character
        // set is tested, with the dot allowed for an address that ends in IPv4 form.
        if (host.startsWithChar ('['))
        {
            if (! host.endsWithChar (']') || host.length() < 3)
                return false;

            return host.substring (1, host.length() - 1).containsOnly ("0123456789abcdefABCDEF:.");
        }

        for (auto p = host.getCharPointer(); ! p.isEmpty(); ++p)
            if (! isHostCharacter (*p))
                return false;

        return true;
    }
}

bool MarkdownParser::DefaultLinkResolver::isOpenableWebAddress (const juce::String& address)
{
    // The whole address is tested, not just the host, because all of it is handed to openUrl.
    for (auto p = address.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p <= ' ' || *p == 0x7f)
            return false;

    juce::String rest;

    if (address.startsWith ("http://"))
        rest = address.substring (7);
    else if (address.startsWith ("https://"))
        rest = address.substring (8);
    else
        return false;

    // The authority ends at the path, the query or the fragment.
    auto end = rest.length();

    for (const auto c : { '/', '?', '#' })
        if (const auto i = rest.indexOfChar (c); i >= 0)
            end = juce::jmin (end, i);

    auto authority = rest.substring (0, end);

    // The user part goes before the port is looked for, as it may hold a colon of its own.
    if (const auto at = authority.lastIndexOfChar ('@'); at >= 0)
        authority = authority.substring (at + 1);

    // A port after the host (an IPv6 host keeps its own colons).
    const auto closing = authority.lastIndexOfChar (']');

    // Without brackets closing is -1, so any colon marks a port. In "[::1]:80" the bracket is at 4
    // and the colon at 5, which makes a port; in "[::1]" the last colon is at 2 and belongs to the
    // host.
    if (const auto colon = authority.lastIndexOfChar (':'); colon > closing)
    {
        if (! isDigits (authority.substring (colon + 1)))
            return false;

        authority = authority.substring (0, colon);
    }

    return isHost (authority);
}

bool MarkdownParser::DefaultLinkResolver::linkWasClicked (const MarkdownLink& link)
{
    if (link.getType() == MarkdownLink::Web)
    {
        // A page may come from anywhere: only a plain web address reaches
        // the desktop's opener, and the click is consumed either way.
        const auto address = link.toString (MarkdownLink::UrlWithAnchor);

        if (isOpenableWebAddress (address))
            platform::shell::openUrl (address);

        return true;
    }

    // MarkdownParser::gotoLink deals with an anchor before it walks the resolvers, so this call
    // does not come back here.
    if (link.getType() == MarkdownLink::Anchor && parser != nullptr)
        parser->gotoLink (link);

    return false;
}

//==============================================================================
juce::String MarkdownParser::FileLinkResolver::resolveURL (const MarkdownLink& link)
{
    // An empty text makes getContentForLink go on to the next resolver.
    if (! link.fileExists (root))
        return {};

    return link.toString (MarkdownLink::FileContent, root);
}

//==============================================================================
juce::String MarkdownParser::FolderTocCreator::resolveURL (const MarkdownLink& link)
{
    if (link.getType() != MarkdownLink::Folder)
        return {};

    const auto linkRoot = link.getRoot();
    const auto page = link.toFile (MarkdownLink::MarkdownFile, linkRoot);

    // The folder's own page wins over a generated one, and its line ends are reduced to line feeds
    // as the constructor does for a text.
    if (page.existsAsFile())
        return MarkdownLink::Helpers::replaceAll (page.loadFileAsString(), "\r\n", "\n");

    const auto folder = link.toFile (MarkdownLink::Directory, linkRoot);

    if (! folder.isDirectory())
        return {};

    juce::String text;
    text << "## Content of " << link.getPrettyFileName() << "  \n";

    auto children = folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
    std::vector<juce::File> sorted (children.begin(), children.end());

    // The file system promises no order of its own, so sorting keeps the page the same from call
    // to call. Files and folders are mixed.
    std::sort (sorted.begin(), sorted.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });

    for (const auto& child : sorted)
    {
        // Only the name before the extension counts, so "README.txt" and a folder named "readme"
        // are left out too.
        if (child.getFileNameWithoutExtension().toLowerCase() == "readme")
            continue;

        const MarkdownLink childLink (linkRoot, child.getRelativePathFrom (root));
        // The two blanks become a line break in parseText; without them the entries would run
        // together, since a line end inside a paragraph reads as a blank.
        text << childLink.toString (MarkdownLink::MarkdownLinkText) << "  \n";
    }

    return text;
}

} // namespace vantor
