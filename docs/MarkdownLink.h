#pragma once

// MarkdownLink: the value through which the documentation names every link
// target: a page, a folder, an anchor in the current page, a web address,
// an image, an SVG drawing or an icon. It is made from the link text as
// written in markdown and the root folder of the documentation files;
// construction classifies the text, turns it into a canonical path ("/" and
// lower case, blanks as "-"), keeps the anchor ("#...") and the text after a
// colon (an image size such as "64px" or "50%") apart, and finds the file or
// folder that belongs to it under the root.
//
// Link texts may be Windows paths: backslashes become "/". Web addresses are
// never sanitised. The type numbers are stored by documentation items.
//
// Root rule: every call that takes a root to use falls back to the link's
// own root when the given one is not an existing folder.
//
// Threads: links are plain values without shared state, usable on any
// thread; construction, toFile, fileExists and the content forms query the
// file system on the calling thread.

#include <juce_core/juce_core.h>

namespace vantor
{

class MarkdownHeader;

class MarkdownLink
{
public:
    // Link types; the numbers are part of stored data.
    enum Type
    {
        Invalid = 0,
        Rootless,     // only ever set explicitly
        FileOrFolder, // relative, nothing found (or the root is no folder)
        File,
        Folder,
        Anchor,
        Web,
        Icon,
        Image,
        SVG,
        numTypes      // "no forced type" for fromTextWithoutRoot
    };

    // The text forms of toString.
    enum Format
    {
        UrlWithAnchorAndExtra = 0,
        UrlWithAnchor,
        LastPathPart,
        UrlOnly,
        WebSubPath,
        AnchorWithHash,
        AnchorWithoutHash,
        HtmlPath,
        MarkdownLinkText,
        MarkdownImageText,
        IconName,
        FileContent,          // the markdown file's text, "\n" line ends
        ContentWithoutHeader,
        HeaderText
    };

    // The files of toFile.
    enum FileKind
    {
        HtmlFile = 0,
        MarkdownFile,
        Directory,
        ImageFile
    };

    struct Helpers
    {
        // Backslashes become "/", leading digits and blanks are removed and
        // so is every character of "()[]".
        static juce::String getSanitizedURL (const juce::String& text);

        // The file-name form of a link path: the characters of "():,;?"
        // removed, one trailing "/" cut, every ".md" removed, blanks turned
        // into "-", lower case.
        static juce::String getSanitizedFilename (const juce::String& text);

        // A web address unchanged; otherwise the file-name form of the
        // sanitised URL with a leading "/".
        static juce::String getSanitizedLinkPath (const juce::String& text);

        // As getSanitizedLinkPath, without putting "/" in front.
        static juce::String getSanitizedName (const juce::String& text);

        // The file at a relative path below a folder (the folder itself for
        // an empty path), or an empty file when the path could lead
        // elsewhere: no folder, an absolute path or one that starts with "/",
        // a backslash or "~", a drive name, a part made of dots alone other
        // than "." (Windows reads "..." as ".."), or a path longer than any
        // file system takes. Link texts come from pages that may have been
        // downloaded: every file a link names goes through this.
        static juce::File getChildFileInside (const juce::File& folder, const juce::String& relativePath);

        enum class Mode { Folder, Page };

        // The folder or page file of a url under a root: a folder itself
        // (folder mode) or its "Readme.md" (page mode); for anything that is
        // no existing file, the path with the extension ".md". An empty file
        // for a url that leads outside the root (getChildFileInside).
        static juce::File getFileOrReadme (const juce::File& root, const juce::String& url, Mode mode);

        static bool isImageFile (const juce::String& text);

        static juce::String removeExtraData (const juce::String& text);
        static juce::String getExtraDataOf (const juce::String& text);
        static juce::String removeAnchor (const juce::String& text);
        static juce::String getAnchorOf (const juce::String& text);

        // "-" becomes a blank; the first character and every one after a
        // blank are upper-cased: "getting-started" gives "Getting Started".
        static juce::String getPrettyName (const juce::String& text);

        // A size text: "50%" gives -0.5 (a fraction of the available width),
        // "64px" or "64" gives 64, anything without a leading number 0.
        static float parseImageSize (const juce::String& text);

        // The text up to and including its last "---\n" (empty without any
        // "---"), and the text after it (all of it when there is none).
        static juce::String getHeaderText (const juce::String& text);
        static juce::String getContentWithoutHeader (const juce::String& text);

        // Every occurrence of target, from left to right, replaced in one
        // pass (juce::String::replace copies the whole text at each one,
        // which costs the square of a page's size); "\r\n" becomes "\n"
        // this way everywhere in the documentation.
        static juce::String replaceAll (const juce::String& text, juce::StringRef target, juce::StringRef replacement);
    };

    MarkdownLink() = default;
    MarkdownLink (const juce::File& root, const juce::String& linkText);

    // A link made with an empty root; a forcedType other than numTypes
    // replaces the derived type.
    static MarkdownLink fromTextWithoutRoot (const juce::String& linkText, int forcedType = numTypes);

    juce::String toString (Format format, const juce::File& rootToUse = {}) const;

    // Whether the link names an anchor ("page#anchor", "#anchor"; not a
    // bare "page#").
    bool hasAnchor() const;
    juce::File toFile (FileKind kind, const juce::File& rootToUse = {}) const;

    // False for web and icon links; otherwise whether the link's markdown
    // file exists.
    bool fileExists (const juce::File& rootToUse = {}) const;

    // Narrows an available width by the size in the extra data.
    void getImageWidth (float& width) const;

    int getType() const noexcept { return type; }
    void setType (int newType) noexcept { type = newType; }
    juce::String getExtraData() const { return extraData; }
    juce::String getAttachedData() const { return attachedData; }
    juce::File getRoot() const { return root; }

    // With rebuild: the link made again under the new root (the attached
    // data kept); without: a copy with only the root replaced.
    MarkdownLink withRoot (const juce::File& newRoot, bool rebuild) const;

    MarkdownLink withExtraData (const juce::String& text) const;
    MarkdownLink withAttachedData (const juce::String& text) const;
    MarkdownLink withAnchor (const juce::String& text) const;
    MarkdownLink getChildLink (const juce::String& name) const;

    // Only folder and fileOrFolder links have children; letter case counts.
    bool isChildOf (const MarkdownLink& parent) const;
    bool isSamePage (const MarkdownLink& other) const;
    bool operator== (const MarkdownLink& other) const;
    bool operator!= (const MarkdownLink& other) const { return ! (*this == other); }

    juce::String getPrettyFileName() const;

    // The first keyword of the page's header, or the pretty file name.
    juce::String getTitle() const;

    MarkdownHeader getHeaderFromFile (const juce::File& rootToUse) const;

private:
    juce::File resolveRoot (const juce::File& rootToUse) const;
    juce::String getHtmlPath() const;
    juce::String readFileContent (const juce::File& rootToUse) const;

    juce::File root;
    int type = Invalid;
    juce::String rawText, url, anchor, extraData, attachedData;
    juce::File file;
};

} // namespace vantor
