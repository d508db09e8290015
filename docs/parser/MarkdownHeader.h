#pragma once

// MarkdownHeader: the metadata block at the top of a documentation page,
// between two lines "---":
//
//   ---
//   keywords:
//   - Getting Started
//   - Setup
//   summary: How to install the instrument
//   colour: #ff8888ff
//   ---
//
// An ordered list of items, each a key and its values (the value after the
// ":" when not empty, then every following "- value" line). Keys compare
// exactly; when a key occurs twice the first item answers. The first
// keyword is the page title.
//
// parse reads such a block (the header grammar of the markdown parser);
// createMissingMarkdownPage writes a new page with a filled header and a
// notice that the page still has to be written.
//
// Threads: a plain value, usable on any thread; createMissingMarkdownPage
// writes on the calling thread.

#include <juce_graphics/juce_graphics.h>

namespace vantor
{

class MarkdownHeader
{
public:
    struct Item
    {
        juce::String key;
        juce::StringArray values;
    };

    // Reads the header block at the start of a text ("---", the header
    // lines, "---" and a line end). A text that does not start with "---"
    // gives an empty header. A list line with no value or before any item
    // fails with the parser's message; the items read before it are kept.
    static MarkdownHeader parse (const juce::String& text, juce::Result* result = nullptr);

    // One trimmed line of the block: "key: value" (a line with ":" that
    // does not start with "-") opens an item, "- value" adds to the last
    // one. A list line without value or before any item fails ("Error at
    // YAML Header parsing: no value", "... no item for list").
    juce::Result addLine (const juce::String& trimmedLine);

    juce::StringArray getKeyList (const juce::String& key) const;
    juce::String getKeyValue (const juce::String& key) const;

    juce::StringArray getKeywords() const { return getKeyList ("keywords"); }
    juce::String getFirstKeyword() const { return getKeywords()[0]; }
    juce::String getDescription() const { return getKeyValue ("summary"); }
    juce::String getIcon() const { return getKeyValue ("icon"); }

    // The "colour" value as a 32-bit ARGB number after its first character
    // ("#ff8888ff"); six digits leave the alpha at 0; none gives transparent
    // black.
    juce::Colour getColour() const;

    // Writes "<name>.md" into the folder with a header (keywords, summary,
    // author, today's date) and a notice, unless that file exists already
    // (left untouched). A name "readme" (any case) takes the pretty form of
    // the folder's name as its keyword. Returns the file; when it cannot be
    // written, or the name would lead outside the folder or past the length
    // of a path (MarkdownLink::Helpers::getChildFileInside), nothing is
    // written and the returned file does not exist.
    static juce::File createMissingMarkdownPage (const juce::File& folder, const juce::String& name,
                                                 const juce::String& description);

    // The author written into new pages.
    static constexpr const char* authorName = CORVANE_COMPANY_NAME;

    juce::Array<Item> items;
};

} // namespace vantor
