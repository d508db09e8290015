// What the text editor draws itself: below its children the background,
// the text (coloured by token type, or plain), placeholders, bracket
// matches, word highlights, compiler messages, inline values and the
// horizontal-scroll shadow; above them the folded-line bands and the
// sticky lines of the enclosing blocks.

#include "editor/mcl/editor/TextEditor.h"

#include "ui/infrastructure/InterfaceFonts.h"

#include <cmath>

namespace mcl
{

namespace
{
constexpr juce::uint32 backgroundColour = 0xff282829;
constexpr juce::uint32 plainTextColour = 0xffcecece;

float scaleOf (const juce::AffineTransform& t)
{
    return (std::abs (t.mat00) + std::abs (t.mat11)) * 0.5f;
}

juce::Rectangle<float> mapped (juce::Rectangle<float> r, const juce::AffineTransform& t)
{
    return r.transformedBy (t);
}

bool insideRange (const std::pair<juce::CodeDocument::Position, juce::CodeDocument::Position>& range, int position)
{
    return position >= range.first.getPosition() && position < range.second.getPosition();
}
} // namespace

juce::Colour TextEditor::defaultTextColour() const
{
    const auto id = juce::CodeEditorComponent::defaultTextColourId;

    if (isColourSpecified (id))
        return findColour (id);

    if (getLookAndFeel().isColourSpecified (id))
        return getLookAndFeel().findColour (id);

    return juce::LookAndFeel::getDefaultLookAndFeel().findColour (id);
}

juce::Array<Selection> TextEditor::tokeniseRows (int firstLine, int endLine)
{
    juce::Array<Selection> tokens;

    // From the first character of the first line.
    juce::CodeDocument::Iterator it (juce::CodeDocument::Position (codeDocument, firstLine, 0));

    while (! it.isEOF() && it.getLine() < endLine)
    {
        const auto from = it.toPosition();
        const auto position = it.getPosition();
        int type = 0;
        bool deactivated = false;

        for (const auto& r : deactivatedRanges)
            deactivated = deactivated || insideRange (r, position);

        if (deactivated)
        {
            juce::CppTokeniserFunctions::readNextToken (it);
            type = 12;
        }
        else if (tokeniser != nullptr)
        {
            type = tokeniser->readNextToken (it);
        }
        else
        {
            type = juce::CppTokeniserFunctions::readNextToken (it);
        }

        // A tokeniser that reads nothing still moves on by one character.
        if (it.getPosition() == position)
            it.skip();

        const auto to = it.toPosition();
        tokens.add (Selection (from.getLineNumber(), from.getIndexInLine(), to.getLineNumber(), to.getIndexInLine())
                        .withToken (type));
    }

    return tokens;
}

//==============================================================================
void TextEditor::drawTextLayer (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));

    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (viewTransform);

    if (highlight.isVisible())
        highlight.drawHighlight (g);

    const auto clip = g.getClipBounds().toFloat();

    if (! tokenColouringEnabled || tokenRebuildRunning.load())
    {
        g.setColour (juce::Colour (plainTextColour));
        document.glyphsInArea (clip, -1).draw (g);
        return;
    }

    const auto rows = document.visibleLines (clip);
    const auto first = document.getFoldRanges().innermostStartContaining (rows.getStart());
    const auto end = juce::jmax (first, rows.getEnd());

    const auto tokens = tokeniseRows (first, end);
    document.clearTokens ({ first, end });
    document.applyTokens ({ first, end }, tokens);

    for (int line = first; line < end; ++line)
        document.drawWhitespaceMarkers (line, g);

    // One colour change per token type.
    for (int k = 0; k < colourScheme.types.size(); ++k)
    {
        g.setColour (colourScheme.types.getReference (k).colour);
        document.glyphsInArea (clip, k).draw (g);
    }
}

juce::Rectangle<float> TextEditor::getBracketBox (const Selection& s) const
{
    const auto c = s.head.y;
    const auto bounds = document.characterBounds (s.head.x, { c - 1, c }, 1);
    const auto r = bounds.isEmpty() ? juce::Rectangle<float>() : mapped (bounds.getRectangle (0), viewTransform);
    return { r.getX() - 1.0f, r.getY() - 1.0f, juce::jmax (0.0f, r.getWidth() + 2.0f), juce::jmax (0.0f, r.getHeight() + 2.0f) };
}

void TextEditor::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    // A large document many editors share is not drawn while hidden.
    if (skipsUpdatesWhileHidden())
    {
        g.setColour (juce::Colour (0x66ffffff));
        g.setFont (vantor::getLatoBold (14.0f));
        g.drawText ("Editor is inactive. Click to activate", getLocalBounds(), juce::Justification::centred, true);
        return;
    }

    drawTextLayer (g);

    for (auto* p : parameterSelections)
    {
        p->update (document, viewTransform);
        p->draw (g, currentParameter);
    }

    if (bracketMatchValid && document.getSelection (0).isSingular())
    {
        const auto drawBox = [this, &g] (const Selection& s)
        { g.drawRoundedRectangle (getBracketBox (s), 2.0f, 1.0f); };

        if (bracketMatch == Selection())
        {
            g.setColour (juce::Colour (0xffff0000).withAlpha ((juce::uint8) 0x80));
            drawBox (bracketCaret);
        }
        else
        {
            g.setColour (defaultTextColour().withAlpha ((juce::uint8) 0x4c));
            drawBox (bracketMatch);
            drawBox (bracketCaret);
        }
    }

    const auto rowHeight = document.getRowHeight();

    for (const auto& w : wordHighlights)
    {
        const auto b = document.selectionArea (w, {}).getBounds();
        const juce::Rectangle<float> r (b.getX(), b.getY() + 0.8f, juce::jmax (0.0f, b.getWidth()),
                                        juce::jmax (0.0f, juce::jmax (0.0f, rowHeight) - 1.6f));
        g.setColour (juce::Colour (0x80ffffff));
        g.drawRoundedRectangle (mapped (r, viewTransform), 3.0f, 1.0f);
    }

    const auto gutterWidth = gutter.getGutterWidth();

    if (currentError != nullptr)
    {
        currentError->draw (g, viewTransform, juce::Colour (0xffff0000));
        const auto a = mapped (currentError->area, viewTransform);
        g.setColour (juce::Colour (0x14ff0000));
        g.fillRect (juce::jmin (gutterWidth, width), a.getY(), juce::jmax (0.0f, width - gutterWidth), a.getHeight());
    }

    juce::Array<LanguageManager::InlineValue> values;

    if (languageManager != nullptr && languageManager->collectInlineValues (values))
    {
        for (const auto& v : values)
        {
            const auto bounds = document.characterBounds (v.line, { v.column, v.column + 1 }, 2);
            auto r = bounds.isEmpty() ? juce::Rectangle<float>() : bounds.getRectangle (0);
            r = r.translated (document.getCharacterRectangle().getWidth(), 0.0f);
            const auto t = mapped (r, viewTransform);

            const auto x0 = juce::jmin (t.getX(), width);
            const auto available = juce::jmax (0.0f, width - t.getX());
            auto font = document.getFont();
            font.setHeight (font.getHeight() * scaleFactor * 0.7f);
            const auto w = juce::jmin (font.getStringWidthFloat (v.text) + 20.0f, available);

            g.setColour (juce::Colour (0x0dffffff));
            g.fillRoundedRectangle ({ x0, t.getY(), w, t.getHeight() }, t.getHeight() * 0.5f);
            g.setColour (juce::Colour (0x8090ffb1));
            g.setFont (font);
            g.drawText (v.text, juce::Rectangle<float> (x0 + 10.0f, t.getY(), juce::jmax (0.0f, w - 20.0f), juce::jmax (0.0f, t.getHeight())),
                        juce::Justification::centredLeft, true);
        }
    }

    for (auto* w : warnings)
        w->draw (g, viewTransform, juce::Colour (w->kind == ErrorMarker::warning ? 0xffffff00 : 0xffff0000));

    if (horizontalOffset < -10.0f * scaleOf (viewTransform))
    {
        const auto x0 = juce::jmin (gutterWidth, width);
        const auto w = juce::jmin (30.0f, width - x0);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x99282829), x0, 0.0f, juce::Colour (0x00282829), x0 + w, 0.0f, false));
        g.fillRect (x0, 0.0f, w, height);
    }
}

void TextEditor::paintOverChildren (juce::Graphics& g)
{
    if (skipsUpdatesWhileHidden())
        return;

    const auto width = (float) getWidth();
    const auto clip = g.getClipBounds().toFloat().transformedBy (viewTransform.inverted());
    const auto rows = document.visibleLines (clip);
    const auto& tinted = document.getFoldRanges().tintedLines;

    for (int line = rows.getStart(); line < rows.getEnd(); ++line)
    {
        if (! tinted[line])
            continue;

        const auto top = document.lineY (line, 0);
        const auto bottom = document.lineY (line, 3);
        g.setColour (juce::Colour (0xff88bec5).withAlpha (0.03f));
        g.fillRect (mapped ({ 0.0f, top, width, bottom - top }, viewTransform));
    }

    drawStickyLines (g);
}

void TextEditor::setStickyLines (const juce::Array<int>& lines)
{
    stickyLines = lines;
    repaint();
}

void TextEditor::setCurrentError (std::unique_ptr<ErrorMarker> error)
{
    currentError = std::move (error);

    if (currentError != nullptr)
        currentError->update();

    repaint();
}

void TextEditor::addWarning (std::unique_ptr<ErrorMarker> warning)
{
    if (warning == nullptr)
        return;

    warning->update();
    warnings.add (warning.release());
    repaint();
}

void TextEditor::drawStickyLines (juce::Graphics& g)
{
    if (stickyLines.isEmpty())
        return;

    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto scale = scaleOf (viewTransform);
    auto normalFont = document.getFont();
    normalFont.setHeight (normalFont.getHeight() * scale);
    auto smallFont = document.getFont();
    smallFont.setHeight (smallFont.getHeight() * scale * 0.8f);
    const auto rh = document.getRowHeight() * scale;
    const auto stripHeight = juce::jmin (height, (float) stickyLines.size() * rh);

    // A caret under the strip hides it.
    for (const auto& r : caret.getCaretRectangles())
        if (r.intersects (juce::Rectangle<float> (0.0f, 0.0f, width, stripHeight)))
            return;

    float y = 0.0f;
    float remaining = height;
    const auto gw = juce::jmin (width, gutter.getGutterWidth());

    for (int i = 0; i < juce::jmin (2, stickyLines.size()); ++i)
    {
        const auto line = stickyLines.getUnchecked (i);

        if (line < 0 || line >= codeDocument.getNumLines())
            continue;

        juce::AttributedString text;
        const auto lineText = codeDocument.getLine (line).trimCharactersAtEnd ("\r\n");
        int characters = 0;

        for (const auto& t : tokeniseRows (line, line + 1))
        {
            const auto s = t.oriented();

            if (s.head.x != line)
                continue;

            const auto to = s.tail.x == line ? s.tail.y : lineText.length();
            const auto run = lineText.substring (s.head.y, to).replace ("\t", "    ");
            const auto colour = juce::isPositiveAndBelow (t.token, colourScheme.types.size())
                                    ? colourScheme.types.getReference (t.token).colour
                                    : juce::Colours::transparentBlack;
            text.append (run, normalFont, colour);
            characters += run.length();
        }

        if (characters < 3)
            continue;

        const auto h = juce::jmin (remaining, rh);
        g.setColour (juce::Colour (0xff333333));
        g.fillRect (-0.2f, y - 0.2f, width + 0.4f, h + 0.4f);

        const auto nw = juce::jmin (gw, scale * 15.0f);
        g.setFont (smallFont);
        g.setColour (juce::Colour (0x4cffffff));
        g.drawText (juce::String (line + 1), juce::Rectangle<float> (5.0f, y, juce::jmax (0.0f, gw - nw - 10.0f), juce::jmax (0.0f, h)),
                    juce::Justification::centredRight, true);

        // One row: a line too long for the strip is cut at its edge, not
        // wrapped below it.
        text.setWordWrap (juce::AttributedString::none);
        {
            juce::Graphics::ScopedSaveState clipState (g);
            g.reduceClipRegion (juce::Rectangle<float> (gw, y, width - gw, h).getSmallestIntegerContainer());
            text.draw (g, { scale * 6.0f + gw, scale * 3.0f + y, width - gw, h });
        }

        g.setColour (juce::Colour (0x44333333));
        g.fillRect (gw, y, width - gw, h);

        const auto sep = juce::jmin (remaining - h, 1.0f);
        g.setColour (juce::Colour (0xff454545));
        g.fillRect (0.0f, y + h, width, sep);

        y += h + sep;
        remaining -= h + sep;
    }

    g.setGradientFill (juce::ColourGradient (juce::Colour (0x4c000000), 0.0f, y, juce::Colour (0x00000000), 0.0f, y + 10.0f, false));
    g.fillRect (0.0f, y, width, juce::jmin (remaining, 10.0f));
}

} // namespace mcl
