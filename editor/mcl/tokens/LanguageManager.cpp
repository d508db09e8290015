/*
 * Builds the fold tree of a C-like text in one walk over its characters and supplies the neutral
 * defaults that a language may keep. The walk holds a pointer to the innermost open range: an
 * opening brace adds a range below it and steps down, a closing brace ends it and steps back to
 * the parent. Strings and block comments are read to their end in one go, so braces inside them
 * open nothing, and they become ranges of their own when they span lines.
 */
#include "editor/mcl/tokens/LanguageManager.h"

#include "editor/mcl/editor/TextEditor.h"

namespace mcl
{

namespace
{
// Appends a new range below the innermost open one, or to the roots.
FoldableLineRange::Ptr addRange (FoldableLineRange::List& roots, FoldableLineRange::WeakPtr& current,
                                 const juce::CodeDocument& doc, int firstLine, int lastLine)
{
    FoldableLineRange::Ptr r (new FoldableLineRange (doc, { firstLine, lastLine }));

    if (auto* parent = current.get())
    {
        parent->children.add (r);
        r->parent = parent;
    }
    else
    {
        roots.add (r);
    }

    return r;
}

bool isBlank (juce::juce_wchar c)
{
    return c == ' ' || c == '\t';
}
} // namespace

LanguageManager::~LanguageManager() = default;

FoldableLineRange::List LanguageManager::createFoldRanges (const juce::CodeDocument& doc)
{
    FoldableLineRange::List roots;
    FoldableLineRange::WeakPtr current;
    juce::CodeDocument::Iterator it (doc);
    // True while only blanks were read since the last line break; a brace met then folds from the
    // line above.
    bool lineStart = false;
    // Survives white space, strings and comments after an opening brace, so that a '.' coming
    // next, as in "{ .a = 1 }", tints the range just opened.
    bool justOpened = false;
    int depth = 0, openedTooDeep = 0;

    // The iterator counts a line once its break is read, so every line is
    // taken before the character it belongs to.
    auto next = [&it] (int& line)
    {
        line = it.getLine();
        return it.nextChar();
    };

    while (! it.isEOF())
    {
        int line = 0;
        const auto c = next (line);

        if (c == 0)
            break;

        switch (c)
        {
            case '\t':
            case '\n':
            case '\r':
            case ' ':
                break;

            case '"':
            {
                int closingLine = line;
                bool closed = false;

                while (! it.isEOF())
                {
                    if (next (closingLine) == '"')
                    {
                        closed = true;
                        break;
                    }
                }

                // An unclosed quote has consumed the rest of the text by now and adds no range.
                if (closed && closingLine > line)
                    addRange (roots, current, doc, line, closingLine);

                break;
            }

            case '#':
            case '/':
            {
                if (c == '#' && skipHashLines)
                {
                    it.skipToEndOfLine();
                    break;
                }

                if (it.peekNextChar() == '*')
                {
                    it.skip();
                    int endLine = line;
                    bool closed = false;

                    while (! it.isEOF())
                    {
                        if (next (endLine) == '*' && it.peekNextChar() == '/')
                        {
                            it.skip();
                            closed = true;
                            break;
                        }
                    }

                    if (closed && endLine > line)
                        addRange (roots, current, doc, line, endLine);
                }

                if (it.peekNextChar() == '/')
                    it.skipToEndOfLine();

                break;
            }

            case '.':
                if (auto* open = current.get(); open != nullptr && justOpened)
                {
                    open->tinted = true;
                    justOpened = false;
                }
                break;

            case '{':
            {
                while (juce::CharacterFunctions::isWhitespace (it.peekNextChar()))
                    it.skip();

                // Past the limit a brace is only counted. With 256 ranges open, "{{}}" takes the
                // count to 2 and back to 0, and the 256th range is still the current one.
                if (depth >= maxFoldDepth)
                {
                    ++openedTooDeep;
                    justOpened = false;
                    break;
                }

                justOpened = true;
                const auto startLine = juce::jmax (0, lineStart ? line - 1 : line);
                auto r = addRange (roots, current, doc, startLine, startLine);
                current = r.get();
                ++depth;
                break;
            }

            case '}':
                justOpened = false;

                if (openedTooDeep > 0)
                {
                    --openedTooDeep;
                }
                else if (auto* open = current.get())
                {
                    // The closing brace is already read, so this position lies just behind it. A
                    // closing brace with nothing open is ignored.
                    open->setEndPosition (it.getPosition());
                    current = open->getParent();
                    --depth;
                }
                break;

            default:
                justOpened = false;
                break;
        }

        lineStart = c == '\n' || (lineStart && isBlank (c));
    }

    return roots;
}

bool LanguageManager::collectInlineValues (juce::Array<InlineValue>&)
{
    return false;
}

void LanguageManager::prepare (TextEditor&) {}

void LanguageManager::joinTokenCollection (TokenCollection*) {}

bool LanguageManager::isCommentedLine (TextDocument& doc, Selection& probe)
{
    // Both points make the same trip to the line's end and back, so from one line they meet at one
    // spot. Moving the head two columns on then selects exactly the two characters to compare.
    doc.movePoint (probe.tail, TextDocument::lineEnd, TextDocument::forwards);
    doc.movePoint (probe.head, TextDocument::lineEnd, TextDocument::forwards);
    doc.movePoint (probe.tail, TextDocument::lineStart, TextDocument::backwards);
    doc.movePoint (probe.head, TextDocument::lineStart, TextDocument::backwards);
    probe.head.y += 2;
    return doc.textOf (probe) == "//";
}

void LanguageManager::setLineComment (TextEditor& editor, bool add)
{
    if (add)
    {
        editor.insert ("//");
        return;
    }

    // One call for each slash. The characters are not checked here, so the caller must know that
    // the line is commented.
    editor.remove (TextDocument::forwards);
    editor.remove (TextDocument::forwards);
}

void LanguageManager::removeLeadingHashes (juce::String& title)
{
    // Hashes go before blanks: "## Title " becomes "Title", but " # Title" keeps its hash because
    // a blank stands in front of it.
    title = title.trimCharactersAtStart ("#").trim();
}

void LanguageManager::prepareWithoutBreakpoints (TextEditor& editor)
{
    editor.hideBreakpoints();
}

void LanguageManager::prepareWithoutCompletion (TextEditor& editor)
{
    editor.disableAutocomplete();
    editor.hideBreakpoints();
}

} // namespace mcl
