// The block grammar of MarkdownParser: one forward pass over the text, each
// block recognised by the character that starts its line.

#include "docs/elements/MarkdownElements.h"

#include "scripting/engine/parser/ScriptCharacters.h"

#include <cstring>
#include <string>

namespace vantor
{

using namespace MarkdownCharacters;

// Runs the grammar over the whole text. The block methods report errors by throwing a string,
// which ends the pass and becomes the failed result here; elements added before that stay in the
// list, and the footer is not reached.
void MarkdownParser::parse()
{
    containsLinks = false;

    try
    {
        // Three dashes open a header only at the very start; further down parseBlock takes them as
        // a ruler.
        if (reader.peekText (3) == "---")
            parseYamlHeader();

        while (! reader.isAtEnd())
            parseBlock();

        if (createFooter && (elements.isEmpty() || elements.getLast()->getKind() != Element::Kind::ContentFooter))
        {
            // Cleared so that the footer does not take over the links of the last block.
            currentHotspots.clearQuick();
            elements.add (new ContentFooter (*this, reader.line, header));
        }

        currentParseResult = juce::Result::ok();
    }
    catch (const juce::String& message)
    {
        currentParseResult = juce::Result::fail (message);
    }
}

// Takes one marker character and at most one blank after it; further blanks are left to the text.
void MarkdownParser::skipTag()
{
    if (reader.advance())
        reader.advanceIfNext (' ');
}

// Empties the text and its links but leaves font and colour alone, so a caller that wants those at
// their defaults needs resetForNewBlock.
void MarkdownParser::resetCurrentBlock()
{
    currentBlock.clear();
    currentBlock.lineSpacing = 8.0f;
    currentHotspots.clearQuick();
}

void MarkdownParser::resetForNewBlock()
{
    currentFont = styleData.font.withHeight (styleData.fontSize);
    currentColour = styleData.textColour;
    resetCurrentBlock();
}

void MarkdownParser::appendCharacter (juce::juce_wchar c)
{
    currentBlock.append (c, currentFont, currentColour);
}

bool MarkdownParser::isImageLink() const
{
    return reader.peekText (2) == "![";
}

//==============================================================================
void MarkdownParser::parseYamlHeader()
{
    reader.advance (3);
    reader.match ('\n');

    juce::StringArray lines;

    // Ends at the closing dashes or at the first blank line, so a header that is never closed does
    // not swallow the whole text.
    while (reader.peekText (3) != "---")
    {
        const auto line = reader.advanceLine().trim();

        if (line.isEmpty())
            break;

        lines.add (line);
    }

    header = {};

    // The first line the header refuses fails the whole parse with that line's message.
    for (const auto& line : lines)
    {
        const auto added = header.addLine (line);

        if (added.failed())
            throw added.getErrorMessage();
    }

    reader.match ('-');
    reader.match ('-');
    reader.match ('-');
    reader.match ('\n');

    const auto title = header.getFirstKeyword();

    // The first keyword becomes the page's title, marked as its first headline. At a font size of
    // 18 it is 18 * 1.5 + 21 = 48 high.
    if (title.isNotEmpty())
    {
        juce::AttributedString content;
        content.append (title, styleData.getBoldFont().withHeight (styleData.fontSize * 3.0f * 0.5f + 21.0f),
                        styleData.headlineColour);
        elements.add (new Headline (*this, reader.line, 1, header.getIcon(), content, true));
    }
}

//==============================================================================
void MarkdownParser::parseBlock()
{
    // Each element holds the links of its own text only: a ruler, image or
    // code block after a paragraph holds none of the paragraph's (a copy for
    // every such element would grow with the links times the elements).
    currentHotspots.clearQuick();

    const auto c = reader.peek();

    // Has to come before the switch, where a dash would start a bullet list. Only three characters
    // are compared and the rest of the line is dropped, so a longer row of dashes is one ruler as
    // well. Two stars, as before bold text, do not match.
    if (c == '*' || c == '-' || c == '_')
    {
        const auto start = reader.peekText (3);

        if (start == "---" || start == "___" || start == "***")
        {
            reader.advanceLine();
            elements.add (new HorizontalRuler (*this, reader.line));
            return;
        }
    }

    // Each branch has to consume at least one character, or the loop in parse would never end. A
    // zero is not among the digits, so a line that starts with it is a paragraph.
    switch (c)
    {
        case '\n': reader.match ('\n'); break;
        case '!':  if (isImageLink()) parseImage(); else parseParagraph(); break;
        case '#':  parseHeadline(); break;
        case '$':  parseActionButton(); break;
        case '-':  parseBulletList(); break;
        case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
                   parseEnumerationList(); break;
        case '>':  parseComment(); break;
        case '`':  if (reader.peekText (3) == "```") parseCodeBlock(); else parseParagraph(); break;
        case '|':  parseTable(); break;
        default:   parseParagraph(); break;
    }
}

void MarkdownParser::parseParagraph()
{
    resetForNewBlock();
    // 0xcc is 204 of 255, so plain paragraphs are drawn at 80 percent opacity, while the other
    // blocks keep the full text colour.
    currentColour = styleData.textColour.withAlpha ((juce::uint8) 0xcc);
    const auto line = reader.line;

    // At least one line, so that every paragraph consumes something (one
    // that starts with a digit comes from a list that did not go on).
    parseTextLines (true);

    elements.add (new TextBlock (*this, line, takeBlock()));
}

// Joins lines until the text ends or a line begins with a character that starts another block.
// With atLeastOneLine set, the first line is read without that test.
void MarkdownParser::parseTextLines (bool atLeastOneLine)
{
    if (! atLeastOneLine && (reader.isAtEnd() || isBlockStart (reader.peek())))
        return;

    // The line end between two lines reads as a blank, unless the line
    // ended in one or in a line break (two blanks).
    for (bool lineEnded = false;;)
    {
        // Two lines "one" and "two" become "one two". The blank is added only when a further line
        // follows, so the block does not end in one.
        if (lineEnded && ! currentBlock.isEmpty() && ! currentBlock.endsWith (' ') && ! currentBlock.endsWith ('\n'))
            appendCharacter (' ');

        const auto lineBefore = reader.line;
        parseText();
        lineEnded = reader.line != lineBefore;

        if (reader.isAtEnd() || isBlockStart (reader.peek()))
            return;
    }
}

void MarkdownParser::parseComment()
{
    resetForNewBlock();
    skipTag();
    // The line is taken before the text is read, since the reader moves on to later lines.
    const auto line = reader.line;
    parseText();
    elements.add (new Comment (*this, line, takeBlock()));
}

void MarkdownParser::parseHeadline()
{
    resetCurrentBlock();
    const auto line = reader.line;
    currentColour = juce::Colour (linkTextColour);

    int level = 0;

    // Counts the marks; six of them still give level 4. The limit also keeps the index into the
    // size factors in range.
    while (reader.advanceIfNext ('#'))
        ++level;

    level = juce::jlimit (1, 4, level);
    currentFont = styleData.getBoldFont().withHeight (styleData.headlineSizeFactors[(size_t) (level - 1)] * styleData.fontSize);

    reader.skipWhitespace();

    juce::String imageURL;

    // A headline may start with a picture: the text in its brackets is read over and only the
    // address is kept.
    if (reader.peek() == '!')
    {
        reader.match ('!');
        reader.match ('[');

        juce::juce_wchar c = 0;

        while (reader.next (c) && c != ']')
        {
        }

        reader.match ('(');

        std::string url;

        while (reader.next (c) && c != ')')
            ScriptCharacters::appendUtf8 (url, c);

        imageURL = juce::String::fromUTF8 (url.data(), (int) url.size());
    }

    parseText();
    // Bold left open in the headline must not run on into the next block.
    bold = false;

    // Asked before the new element is added, as the list is not empty afterwards.
    const bool isFirst = elements.isEmpty();
    elements.add (new Headline (*this, line, level, imageURL, takeBlock(), isFirst));
}

void MarkdownParser::parseBulletList()
{
    const auto line = reader.line;
    juce::Array<juce::AttributedString> rows;
    juce::Array<juce::Array<LinkHotspot>> rowLinks;

    // One row per line that starts with a dash. Rows and their links are added in pairs, so the
    // same index fits both lists.
    while (reader.peek() == '-')
    {
        skipTag();
        resetCurrentBlock();
        resetForNewBlock();
        parseText();
        // Copied now, because the reset at the next row clears the shared list.
        rowLinks.add (currentHotspots);
        rows.add (takeBlock());
    }

    elements.add (new BulletPointList (*this, line, rows, rowLinks));
    // The last row may have changed the font, which would otherwise stay in force after the list.
    currentFont = styleData.font.withHeight (styleData.fontSize);
}

// Reads items as long as lines start with a number and a dot. The number's value is not kept.
// After "1. a" and "2. b", a line "2024 was warm" closes the list with two rows and becomes a
// paragraph of its own.
void MarkdownParser::parseEnumerationList()
{
    const auto line = reader.line;
    juce::Array<juce::AttributedString> rows;
    juce::Array<juce::Array<LinkHotspot>> rowLinks;

    auto finish = [&]
    {
        elements.add (new EnumerationList (*this, line, rows, rowLinks));
        currentFont = styleData.font.withHeight (styleData.fontSize);
    };

    for (;;)
    {
        if (! juce::CharacterFunctions::isDigit (reader.peek()))
        {
            finish();
            return;
        }

        // Whether this is an item shows only at the dot, after the digits are consumed; the mark
        // allows going back to them.
        const auto firstDigit = reader.getMark();

        while (juce::CharacterFunctions::isDigit (reader.peek()))
            skipTag();

        if (reader.peek() != '.')
        {
            // The list has to be added before the paragraph to keep the order of the text. With no
            // rows yet there is nothing to add.
            if (! rows.isEmpty())
                finish();

            // A number without "." is a paragraph from its first digit.
            reader.returnTo (firstDigit);
            parseParagraph();
            return;
        }

        // Steps over the dot and a blank after it.
        skipTag();
        resetCurrentBlock();
        resetForNewBlock();

        // An item whose text starts a block stays empty; the digits and "."
        // above were consumed, so the list goes on.
        parseTextLines (false);

        rowLinks.add (currentHotspots);
        rows.add (takeBlock());
    }
}

void MarkdownParser::readImage (juce::String& altText, juce::String& url)
{
    reader.match ('!');
    reader.match ('[');

    // Copies the stretch up to the end character, which stays unread for the match that follows.
    // The end of the text stops the walk too.
    auto collectUpTo = [this] (juce::juce_wchar end)
    {
        const auto start = reader.position;

        while (! reader.isAtEnd() && reader.peek() != end)
            reader.advance();

        return juce::String (start, reader.position);
    };

    altText = collectUpTo (']');
    reader.match (']');
    reader.match ('(');
    url = collectUpTo (')');
    reader.match (')');
}

void MarkdownParser::parseImage()
{
    juce::String altText, url;
    readImage (altText, url);
    elements.add (new ImageElement (*this, reader.line, altText, url));
}

void MarkdownParser::parseActionButton()
{
    reader.match ('$');
    reader.match ('[');

    std::string text, url;
    juce::juce_wchar c = 0;
    bool closed = false;

    while (reader.next (c))
    {
        if (c == ']')
        {
            closed = true;
            break;
        }

        ScriptCharacters::appendUtf8 (text, c);
    }

    // Without the closing bracket the rest of the text has gone into the label, and the address
    // stays empty.
    if (closed)
    {
        reader.match ('(');

        while (reader.next (c) && c != ')')
            ScriptCharacters::appendUtf8 (url, c);
    }

    elements.add (new ActionButton (*this, reader.line, juce::String::fromUTF8 (text.data(), (int) text.size()),
                                    juce::String::fromUTF8 (url.data(), (int) url.size())));
}

void MarkdownParser::parseCodeBlock()
{
    const auto line = reader.line;
    reader.match ('`');
    reader.match ('`');
    reader.match ('`');

    // Collected as UTF-8, where a backtick is a single byte, so cutting three bytes at the end
    // removes exactly the closing marks.
    std::string collected;
    int backticks = 0;

    for (;;)
    {
        juce::juce_wchar c = 0;

        // A block that is never closed fails the whole parse.
        if (! reader.next (c))
            throw juce::String ("end tag ``` missing");

        ScriptCharacters::appendUtf8 (collected, c);

        // Only three in a row close the block; one or two inside the code are reset by the next
        // other character.
        if (c != '`')
            backticks = 0;
        else if (++backticks == 3)
            break;
    }

    // The three closing backticks are the last three characters.
    auto code = juce::String::fromUTF8 (collected.data(), (int) collected.size() - 3);

    // The place in this list plus one is the number passed to CodeBlock, so "xml" gives 6 and 0
    // means no tag. Changing the order changes those numbers. No tag is the beginning of another,
    // so at most one can match.
    static const char* const tags[] = { "cpp", "javascript", "!javascript", "!!javascript",
                                        "floating-tile", "xml", "snippet", "scriptcontent" };
    int syntax = 0;

    for (int i = 0; i < juce::numElementsInArray (tags); ++i)
    {
        if (code.startsWith (tags[i]))
        {
            syntax = i + 1;
            code = code.substring ((int) strlen (tags[i]));
            break;
        }
    }

    elements.add (new CodeBlock (*this, line, code.trim(), syntax));
}

//==============================================================================
void MarkdownParser::parseTable()
{
    const auto line = reader.line;
    juce::Array<TableCell> headerRow;

    auto readImageCell = [this] (TableCell& cell)
    {
        juce::String altText, url;
        readImage (altText, url);
        cell.imageURL = MarkdownLink (juce::File(), url);
    };

    bool firstCell = true;

    // Each round steps over a bar and reads one cell.
    while (! isLineEnd (reader.peek()))
    {
        skipTag();

        if (firstCell)
        {
            firstCell = false;

            // A table that starts with its separator row has no header.
            if (reader.peek() == '-' || reader.peek() == '=')
                break;
        }

        resetForNewBlock();
        resetCurrentBlock();

        TableCell cell;

        if (isImageLink())
        {
            readImageCell (cell);
        }
        else
        {
            parseText();
            // Set on the whole cell after reading, so the bold font replaces whatever fonts the
            // text brought along.
            currentBlock.setFont (styleData.getBoldFont());
            cell.content = takeBlock();
        }

        // A cell without text and without a picture is not added.
        if (cell.content.getText().isNotEmpty() || cell.imageURL.getType() != MarkdownLink::Invalid)
            headerRow.add (cell);
    }

    reader.advance();

    if (reader.isAtEnd())
        throw juce::String ("Table lines needed");

    juce::Array<int> columnLengths;

    while (! isLineEnd (reader.peek()))
    {
        resetCurrentBlock();
        parseText();

        const auto cellText = currentBlock.getText();
        const auto trimmed = cellText.trim();
        int length = 0;

        // Without a colon the number of characters is the column's share: "---" beside "------"
        // gives 3 and 6, a third and two thirds of the width. Any other character fails the parse
        // with the cell's text.
        if (! trimmed.containsChar (':'))
        {
            if (! trimmed.containsOnly ("-=_ "))
                throw "Table lines illegal text: " + cellText;

            length = trimmed.length();
        }
        else
        {
            // A fixed width in pixels; held so that the sum cannot overflow.
            constexpr int maxPixels = 1000000;
            int pixels = 0;

            const auto afterColon = trimmed.fromFirstOccurrenceOf (":", false, false);

            // Reads up to the first character that is no digit, so ":120-" gives 120. Before the
            // limit is applied a step reaches at most 1000000 * 10 + 9, which fits an int.
            for (auto p = afterColon.getCharPointer(); *p >= '0' && *p <= '9'; ++p)
                pixels = juce::jmin (maxPixels, pixels * 10 + (int) (*p - '0'));

            length = MarkdownTable::fixedWidthOffset + pixels;
        }

        // Empty pieces between bars are no columns.
        if (length != 0)
            columnLengths.add (length);
    }

    reader.advance();

    if (reader.isAtEnd())
        throw juce::String ("No table rows defined");

    juce::Array<juce::Array<TableCell>> rows;

    // The table ends at the first line that does not start with a bar.
    while (reader.peek() == '|')
        rows.add (parseTableRow());

    elements.add (new MarkdownTable (*this, line, headerRow, columnLengths, rows));
}

// Reads one line of cells and leaves the reader after its end, where the caller looks for the next
// bar.
juce::Array<MarkdownParser::TableCell> MarkdownParser::parseTableRow()
{
    juce::Array<TableCell> row;

    for (;;)
    {
        if (isLineEnd (reader.peek()))
        {
            reader.advance();
            return row;
        }

        skipTag();
        // Clears the links for each cell, so cellLinks holds only those of this cell, with ranges
        // that count within its own text.
        resetCurrentBlock();
        resetForNewBlock();

        TableCell cell;

        if (isImageLink())
        {
            juce::String altText, url;
            readImage (altText, url);
            cell.imageURL = MarkdownLink (juce::File(), url);
        }
        else
        {
            parseText();
            cell.content = takeBlock();
            cell.cellLinks = currentHotspots;
        }

        if (cell.content.getText().isNotEmpty() || cell.imageURL.getType() != MarkdownLink::Invalid)
            row.add (cell);
    }
}

} // namespace vantor
