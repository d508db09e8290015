/*
 * Classifies a link text once, in the constructor, and stores it as a canonical url, an anchor and
 * extra data, from which the later calls build their text forms and file paths. Paths taken from
 * link texts pass through getChildFileInside, which answers with an empty file when it refuses
 * one, so results are tested before use. Page text is read with its line ends normalised, then cut
 * into header and content; the title comes from that header. The "with" methods leave the link
 * alone and return a changed copy.
 */
#include "docs/MarkdownLink.h"
#include "core/files/ChildFiles.h"

#include "docs/parser/MarkdownHeader.h"

#include <cmath>
#include <string>
#include <string_view>

namespace vantor
{

namespace
{
bool isExistingFolder (const juce::File& f)
{
    // An empty file stands for "no target" here, so it is ruled out before the disk is asked.
    return f != juce::File() && f.isDirectory();
}

bool isExistingFile (const juce::File& f)
{
    return f != juce::File() && f.existsAsFile();
}
} // namespace

//==============================================================================
juce::String MarkdownLink::Helpers::getSanitizedURL (const juce::String& text)
{
    // "01 Intro (draft)" gives "Intro draft". Digits go only at the very start of the text: in
    // "/01-intro" the slash comes first and they stay.
    auto s = text.replaceCharacter ('\\', '/');
    s = s.trimCharactersAtStart ("01234567890 ");
    return s.removeCharacters ("()[]");
}

juce::String MarkdownLink::Helpers::getSanitizedFilename (const juce::String& text)
{
    // Inner slashes are kept, so a whole path can be passed: "Guide/Getting Started.md" gives
    // "guide/getting-started".
    auto s = text.removeCharacters ("():,;?");

    if (s.endsWithChar ('/'))
        s = s.dropLastCharacters (1);

    return replaceAll (s, ".md", "").replaceCharacter (' ', '-').toLowerCase();
}

juce::String MarkdownLink::Helpers::getSanitizedLinkPath (const juce::String& text)
{
    if (text.startsWith ("http"))
        return text;

    auto s = getSanitizedFilename (getSanitizedURL (text));

    if (! s.startsWithChar ('/'))
        s = "/" + s;

    return s;
}

juce::String MarkdownLink::Helpers::getSanitizedName (const juce::String& text)
{
    if (text.startsWith ("http"))
        return text;

    return getSanitizedFilename (getSanitizedURL (text));
}

juce::File MarkdownLink::Helpers::getChildFileInside (const juce::File& folder, const juce::String& relativePath)
{
    return ChildFiles::getChildFileInside (folder, relativePath, true);
}

juce::File MarkdownLink::Helpers::getFileOrReadme (const juce::File& root, const juce::String& url, Mode mode)
{
    // The leading "/" of a canonical url has to go, since getChildFileInside refuses paths that
    // start with one.
    const auto relative = url.startsWithChar ('/') ? url.substring (1) : url;
    const auto f = getChildFileInside (root, relative);

    if (f == juce::File())
        return {};

    // A folder is matched before a page of the same name: with both "guide" and "guide.md" on
    // disk, "/guide" means the folder.
    if (f.isDirectory())
        return mode == Mode::Folder ? f : f.getChildFile ("Readme.md");

    // The returned page path need not exist; callers have to check it.
    if (! f.existsAsFile())
        return f.withFileExtension (".md");

    return f;
}

bool MarkdownLink::Helpers::isImageFile (const juce::String& text)
{
    for (auto* extension : { ".jpg", ".JPG", ".gif", ".GIF", ".png", ".PNG" })
        if (text.endsWith (extension))
            return true;

    return false;
}

juce::String MarkdownLink::Helpers::removeExtraData (const juce::String& text)
{
    return text.upToFirstOccurrenceOf (":", false, false);
}

juce::String MarkdownLink::Helpers::getExtraDataOf (const juce::String& text)
{
    return text.containsChar (':') ? text.fromFirstOccurrenceOf (":", false, false) : juce::String();
}

juce::String MarkdownLink::Helpers::removeAnchor (const juce::String& text)
{
    return text.upToFirstOccurrenceOf ("#", false, false);
}

juce::String MarkdownLink::Helpers::getAnchorOf (const juce::String& text)
{
    // The "#" stays part of the anchor: "page#top" gives "#top".
    return text.containsChar ('#') ? text.fromFirstOccurrenceOf ("#", true, false) : juce::String();
}

juce::String MarkdownLink::Helpers::getPrettyName (const juce::String& text)
{
    auto s = text.replaceCharacter ('-', ' ');
    juce::String result;
    result.preallocateBytes (s.getNumBytesAsUTF8());

    bool upper = true;

    for (auto p = s.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        result << juce::String::charToString (upper ? juce::CharacterFunctions::toUpperCase (c) : c);
        upper = (c == ' ');
    }

    return result;
}

float MarkdownLink::Helpers::parseImageSize (const juce::String& text)
{
    double v = 0.0;

    // The sign carries the unit: a share of the width comes back negative, pixels positive.
    if (text.containsChar ('%'))
        v = text.upToFirstOccurrenceOf ("%", false, false).getDoubleValue() / -100.0;
    else if (text.contains ("px"))
        v = text.upToFirstOccurrenceOf ("px", false, false).getDoubleValue();
    else
        v = text.getDoubleValue();

    // A size text comes from a page: out-of-range numbers count as none.
    if (! std::isfinite (v) || std::abs (v) > 1.0e9)
        return 0.0f;

    return (float) v;
}

juce::String MarkdownLink::Helpers::getHeaderText (const juce::String& text)
{
    if (! text.contains ("---"))
        return {};

    // The marker includes a "\n", so the text must already have plain line ends, as
    // readFileContent provides.
    const auto end = text.lastIndexOfIgnoreCase ("---\n");

    if (end < 0)
        return {};

    // 4 is the length of the marker. The closing line keeps its line end, without which
    // MarkdownHeader::parse would reject the block.
    return text.substring (0, end + 4);
}

juce::String MarkdownLink::Helpers::getContentWithoutHeader (const juce::String& text)
{
    const auto end = text.lastIndexOf ("---\n");

    if (end < 0)
        return text;

    return text.substring (end + 4);
}

juce::String MarkdownLink::Helpers::replaceAll (const juce::String& text, juce::StringRef target,
                                                juce::StringRef replacement)
{
    // Bytes compared as bytes: a UTF-8 sequence only ever matches at the
    // start of a character. Each search starts where the last one ended.
    const std::string_view haystack (text.toRawUTF8(), text.getNumBytesAsUTF8());
    const std::string_view needle (target.text.getAddress());
    // An empty target would match at every position without moving on, so it counts as not found
    // and the text comes back unchanged.
    auto found = needle.empty() ? std::string_view::npos : haystack.find (needle);

    if (found == std::string_view::npos)
        return text;

    std::string result;
    result.reserve (haystack.size());
    size_t rest = 0;

    for (; found != std::string_view::npos; found = haystack.find (needle, rest))
    {
        result.append (haystack.substr (rest, found - rest));
        result.append (replacement.text.getAddress());
        // The search goes on behind the match in the source text. Inserted text is never searched,
        // so a replacement may contain its own target.
        rest = found + needle.size();
    }

    result.append (haystack.substr (rest));
    return juce::String::fromUTF8 (result.data(), (int) result.size());
}

//==============================================================================
MarkdownLink::MarkdownLink (const juce::File& rootToUse, const juce::String& linkText)
    : root (rootToUse), rawText (linkText)
{
    // The order of these tests matters, as the first match decides the type. Anchors, web
    // addresses and icons are settled without touching the disk.
    if (linkText.isEmpty())
    {
        type = Invalid;
        return;
    }

    if (linkText.startsWithChar ('#'))
    {
        anchor = linkText;
        type = Anchor;
        return;
    }

    if (linkText.startsWith ("http"))
    {
        // The scheme's own colon must not be taken for the start of the extra data. It is split
        // off first, so the rest "//host/pic.png:50%" gives "//host/pic.png" and "50%".
        const bool hasColon = linkText.containsChar (':');
        const auto scheme = hasColon ? linkText.upToFirstOccurrenceOf (":", true, false) : linkText;
        const auto rest = hasColon ? linkText.fromFirstOccurrenceOf (":", false, false) : juce::String();

        url = scheme + Helpers::removeExtraData (rest);
        extraData = Helpers::getExtraDataOf (rest);
        type = Web;
        return;
    }

    if (linkText.startsWith ("/images/icon_"))
    {
        // "/images/icon_warning:64px" gives the url "/images/icon_warning" and the extra data
        // "64px". The url has no extension; getHtmlPath and toFile add ".png".
        url = Helpers::getSanitizedLinkPath (Helpers::removeExtraData (linkText));
        extraData = Helpers::getExtraDataOf (linkText);
        type = Icon;
        return;
    }

    // The extra data has to be taken from the original text, because sanitising removes colons.
    extraData = Helpers::getExtraDataOf (linkText);
    url = Helpers::getSanitizedLinkPath (Helpers::removeExtraData (linkText));
    // Sanitising keeps "#", so the anchor takes the canonical form too: "Guide/My Page.md#First
    // Step" becomes "/guide/my-page#first-step", then the url "/guide/my-page" and the anchor
    // "#first-step".
    anchor = Helpers::getAnchorOf (url);
    // The second pass cuts a slash that stood before the anchor: "/page/#top" leaves "/page/",
    // which becomes "/page".
    url = Helpers::getSanitizedLinkPath (Helpers::removeAnchor (url));

    const bool rootIsFolder = isExistingFolder (root);

    // The image test looks at the url, where a size no longer hides the extension: "pic.png:50%"
    // is "/pic.png" by now.
    if (linkText.contains (".svg") || Helpers::isImageFile (url))
    {
        type = linkText.contains (".svg") ? SVG : Image;

        // The type follows from the name alone. The file stored here may not exist, so toFile
        // checks it before use.
        if (rootIsFolder)
            file = Helpers::getFileOrReadme (root, url, Helpers::Mode::Page);

        return;
    }

    if (! rootIsFolder)
    {
        type = FileOrFolder;
        return;
    }

    // Folder mode tells the cases apart: a folder comes back as itself, anything else as a page
    // path that may or may not exist.
    const auto d = Helpers::getFileOrReadme (root, url, Helpers::Mode::Folder);

    if (d.isDirectory())
    {
        file = d;
        type = Folder;
    }
    else if (! isExistingFile (d))
    {
        type = FileOrFolder;
    }
    else
    {
        file = Helpers::getFileOrReadme (root, url, Helpers::Mode::Page);
        type = File;
    }
}

MarkdownLink MarkdownLink::fromTextWithoutRoot (const juce::String& linkText, int forcedType)
{
    MarkdownLink l (juce::File(), linkText);

    // Only the type is replaced; url, anchor and extra data stay as derived from the text.
    if (forcedType != numTypes)
        l.type = forcedType;

    return l;
}

juce::File MarkdownLink::resolveRoot (const juce::File& rootToUse) const
{
    return isExistingFolder (rootToUse) ? rootToUse : root;
}

juce::String MarkdownLink::getHtmlPath() const
{
    // A web address has no leading "/" to drop, so it must return before the cut at the end.
    if (type == Web)
        return url;

    auto t = url;

    if (type == File)
        t << ".html";
    else if (type == Folder)
        t << "/index.html";
    else if (type == Icon)
        t << ".png";

    if (anchor.isNotEmpty() && anchor != "#")
        t << anchor;

    // The path becomes relative to the site's root: a file "/guide/page" with the anchor "#top"
    // gives "guide/page.html#top", a folder "/guide" gives "guide/index.html".
    return t.substring (1);
}

juce::String MarkdownLink::readFileContent (const juce::File& rootToUse) const
{
    if (! fileExists (rootToUse))
        return {};

    return Helpers::replaceAll (toFile (MarkdownFile, rootToUse).loadFileAsString(), "\r\n", "\n");
}

juce::String MarkdownLink::toString (Format format, const juce::File& rootToUse) const
{
    const auto r = resolveRoot (rootToUse);

    switch (format)
    {
        case UrlWithAnchorAndExtra:
            // This form can be parsed again into the same url, anchor and extra data; withRoot and
            // operator== rely on it.
            return url + anchor + (extraData.isNotEmpty() ? ":" + extraData : juce::String());
        case UrlWithAnchor:
            return url + anchor;
        case LastPathPart:
            return url.fromLastOccurrenceOf ("/", false, false);
        case UrlOnly:
            return url;
        case WebSubPath:
            return juce::URL (url).getSubPath (false);
        case AnchorWithHash:
            return anchor;
        case AnchorWithoutHash:
            return anchor.substring (1);
        case HtmlPath:
            return getHtmlPath();
        case MarkdownLinkText:
            // The title can come from the page's header, so this form and the next may read a
            // file.
            return "[" + getTitle() + "](" + url + anchor + ")";
        case MarkdownImageText:
            return "![" + getTitle() + "](" + url + anchor + ")";
        case IconName:
            return url.contains ("/images/icon_") ? url.fromFirstOccurrenceOf ("/images/icon_", false, false) : juce::String();
        case FileContent:
            return readFileContent (r);
        case ContentWithoutHeader:
            return Helpers::getContentWithoutHeader (readFileContent (r));
        case HeaderText:
            return Helpers::getHeaderText (readFileContent (r));
        default:
            return {};
    }
}

bool MarkdownLink::hasAnchor() const
{
    return toString (AnchorWithoutHash).isNotEmpty();
}

juce::File MarkdownLink::toFile (FileKind kind, const juce::File& rootToUse) const
{
    // The file found at construction answers without a new search if the given root is the link's
    // own. The default empty root differs from any real one, so the url is then looked up again.
    if (isExistingFile (file) && rootToUse.getFullPathName().equalsIgnoreCase (root.getFullPathName()))
        return file;

    const auto r = resolveRoot (rootToUse);

    switch (kind)
    {
        case HtmlFile:
            // The anchor is part of the address, not of the file name.
            return Helpers::getChildFileInside (r, getHtmlPath().upToFirstOccurrenceOf ("#", false, false));

        case MarkdownFile:
        {
            const auto f = Helpers::getFileOrReadme (r, url, Helpers::Mode::Page);

            if (f.existsAsFile())
                return f;

            const auto d = Helpers::getFileOrReadme (r, url, Helpers::Mode::Folder);

            // Reached when the folder has no readme yet: the path where it belongs is returned,
            // though no such file exists.
            if (d.isDirectory())
                return d.getChildFile ("Readme.md");

            if (! rawText.containsChar ('.'))
                return f;

            // Sanitising can change a name so far that its file is missed: "01 Intro.md" is looked
            // up as "intro.md". A text with a dot is therefore tried once more as written.
            const auto o = Helpers::getChildFileInside (r, rawText.startsWithChar ('/') ? rawText.substring (1) : rawText);
            return o.existsAsFile() ? o : f;
        }

        case Directory:
            return Helpers::getChildFileInside (r, url.substring (1));

        case ImageFile:
        {
            auto path = url.startsWithChar ('/') ? url.substring (1) : url;

            if (type == Icon)
                path << ".png";

            return Helpers::getChildFileInside (r, path);
        }

        default:
            return {};
    }
}

bool MarkdownLink::fileExists (const juce::File& rootToUse) const
{
    // Neither kind has a markdown page, and readFileContent relies on this to give empty text for
    // them.
    if (type == Web || type == Icon)
        return false;

    const auto f = toFile (MarkdownFile, rootToUse);
    return isExistingFile (f);
}

void MarkdownLink::getImageWidth (float& width) const
{
    if (extraData.isEmpty())
        return;

    const auto v = Helpers::parseImageSize (extraData);
    // With 600 available, "64px" gives 64 and "50%" gives 600 * 0.5 = 300. The minimum below keeps
    // "800px" at 600, so the width never grows.
    const auto w = v > 0.0f ? v : width * -v;
    width = juce::jmin (w, width);
}

MarkdownLink MarkdownLink::withRoot (const juce::File& newRoot, bool rebuild) const
{
    // The attached data is not part of the text form and has to be carried over separately. The
    // type is derived anew, as the new root may hold other files.
    if (rebuild)
        return MarkdownLink (newRoot, toString (UrlWithAnchorAndExtra)).withAttachedData (attachedData);

    auto copy = *this;
    copy.root = newRoot;
    return copy;
}

MarkdownLink MarkdownLink::withExtraData (const juce::String& text) const
{
    auto copy = *this;
    // Extra data is stored without its colon, which toString puts back.
    copy.extraData = text.startsWithChar (':') ? text.substring (1) : text;
    return copy;
}

MarkdownLink MarkdownLink::withAttachedData (const juce::String& text) const
{
    auto copy = *this;
    copy.attachedData = text;
    return copy;
}

MarkdownLink MarkdownLink::withAnchor (const juce::String& text) const
{
    auto copy = *this;
    // A stored anchor is empty or starts with "#"; toString cuts that one character without
    // looking at it.
    copy.anchor = (text.isEmpty() || text.startsWithChar ('#')) ? text : "#" + text;
    return copy;
}

MarkdownLink MarkdownLink::getChildLink (const juce::String& name) const
{
    // The child is classified afresh under the same root: "/guide" and "Setup" give
    // "/guide/setup". Extra and attached data are not passed on.
    return MarkdownLink (root, toString (UrlWithAnchor) + "/" + name);
}

bool MarkdownLink::isChildOf (const MarkdownLink& parent) const
{
    if (parent.type != Folder && parent.type != FileOrFolder)
        return false;

    return url.startsWith (parent.url);
}

bool MarkdownLink::isSamePage (const MarkdownLink& other) const
{
    // Anchor and extra data do not count: "/page#a" and "/page#b" are the same page.
    return url == other.url;
}

bool MarkdownLink::operator== (const MarkdownLink& other) const
{
    // Root, type and attached data are left out of the comparison.
    return toString (UrlWithAnchorAndExtra) == other.toString (UrlWithAnchorAndExtra);
}

juce::String MarkdownLink::getPrettyFileName() const
{
    return Helpers::getPrettyName (toString (LastPathPart));
}

juce::String MarkdownLink::getTitle() const
{
    if (isExistingFolder (root))
    {
        const auto keyword = getHeaderFromFile (root).getFirstKeyword();

        if (keyword.isNotEmpty())
            return keyword;
    }

    return getPrettyFileName();
}

MarkdownHeader MarkdownLink::getHeaderFromFile (const juce::File& rootToUse) const
{
    // No result is passed, so a broken header goes unreported and yields the items read before the
    // error. A page that cannot be read gives an empty header.
    return MarkdownHeader::parse (toString (HeaderText, rootToUse));
}

} // namespace vantor
