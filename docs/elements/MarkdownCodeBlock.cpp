// Code blocks: the code component sized at the layout width, search hits
// at the editor's character positions, the images the component shows and
// the code-block HTML.

#include "docs/elements/MarkdownElements.h"

#include "docs/elements/MarkdownCodeComponent.h"
#include "docs/elements/ComponentLock.h"

#include <cmath>

namespace vantor
{

MarkdownParser::CodeBlock::CodeBlock (MarkdownParser& parser, int line, const juce::String& c, int s)
    : Element (parser, line, Kind::CodeBlock), code (c), syntax (s)
{
}

MarkdownParser::CodeBlock::~CodeBlock() = default;

juce::Component* MarkdownParser::CodeBlock::createComponent (int maxWidth)
{
    if (! parent->getCreatesComponents())
        return nullptr;

    const ElementComponentLock lock;

    if (! lock.wasGained())
        return component.get();

    if (component == nullptr)
    {
        component = std::make_unique<MarkdownCodeComponentBase> (syntax, code, parent->getStyleData().fontSize, parent);
        component->initialiseEditor();
        component->createChildComponents();
    }

    component->setSize (juce::jmax (0, maxWidth), component->getPreferredHeight());
    component->resized();
    return component.get();
}

float MarkdownParser::CodeBlock::getHeightForWidth (float width)
{
    if (! parent->getCreatesComponents())
        return (float) MarkdownCodeComponentBase::getPreferredHeightFor (code, parent->getStyleData().fontSize) + 20.0f;

    const auto w = std::isfinite (width) ? (int) juce::jlimit (0.0f, 16384.0f, width) : 0;

    if (createComponent (w) == nullptr)
        return 20.0f;

    return (float) component->getPreferredHeight() + 20.0f;
}

void MarkdownParser::CodeBlock::searchInContent (const juce::String& searchText)
{
    searchResults.clear();

    if (searchText.isNotEmpty() && ! code.contains (searchText))
        return;

    const auto ranges = findSearchRanges (code, searchText, true);

    if (ranges.isEmpty())
        return;

    const ElementComponentLock lock;

    if (! lock.wasGained())
        return;

    // A component of its own: the shown one may be scrolled or folded.
    MarkdownCodeComponentBase temporary (syntax, code, parent->getStyleData().fontSize, parent);
    temporary.initialiseEditor();
    temporary.createChildComponents();

    auto* editor = temporary.getEditor();

    if (editor == nullptr)
        return;

    // Each character's box as the editor gives it (getCharacterBounds), the
    // columns counted in one walk along the code: the editor recounts the
    // line for every character it is asked about, which takes the square of
    // a long line. Line breaks are the document's ("\r", "\n", "\r\n"); a
    // break character sits at the end of its line; a tab moves to the next
    // tab stop. The fresh editor is not scrolled: column 0 of line 0 gives
    // the left edge.
    const auto origin = editor->getCharacterBounds (juce::CodeDocument::Position (temporary.getDocument(), 0));
    const auto charWidth = editor->getCharWidth();
    const auto lineHeight = editor->getLineHeight();
    const auto tabSize = juce::jmax (1, editor->getTabSize());

    auto p = code.getCharPointer();
    int index = 0, line = 0, column = 0;

    const auto advanceTo = [&] (int target)
    {
        for (; index < target && ! p.isEmpty(); ++index)
        {
            const auto c = p.getAndAdvance();

            if (c == '\n' || (c == '\r' && *p != '\n'))
            {
                ++line;
                column = 0;
            }
            else if (c == '\t')
            {
                column += tabSize - column % tabSize;
            }
            else if (c != '\r')
            {
                ++column;
            }
        }
    };

    for (const auto& r : ranges)
    {
        advanceTo (r.getStart());
        juce::Rectangle<int> hit;

        for (int i = r.getStart(); i < r.getEnd() && ! p.isEmpty(); ++i)
        {
            const juce::Rectangle<int> box (juce::roundToInt ((double) origin.getX() + (double) ((float) column * charWidth)),
                                            origin.getY() + line * lineHeight, juce::roundToInt (charWidth), lineHeight);
            hit = i == r.getStart() ? box : hit.getUnion (box);
            advanceTo (i + 1);
        }

        searchResults.addWithoutMerging (hit.toFloat());
    }

    searchResults.offsetAll (0.0f, 10.0f);
}

void MarkdownParser::CodeBlock::addImageLinks (juce::Array<MarkdownLink>& links)
{
    const ElementComponentLock lock;

    if (! lock.wasGained())
        return;

    createComponent (800);

    if (component != nullptr)
        component->addImageLinks (links);
}

juce::String MarkdownParser::CodeBlock::getTextToCopy() const
{
    return code;
}

juce::String MarkdownParser::CodeBlock::getHtml()
{
    return MarkdownCodeComponentBase::getCodeBlockHtml (syntax, code);
}

} // namespace vantor
