#include "docs/MarkdownElements.h"

#include "docs/MarkdownCodeComponent.h"
#include "docs/MarkdownHtml.h"

#include <cmath>

namespace vantor
{

MarkdownParser::Element::Element (MarkdownParser& parser, int line, Kind k)
    : parent (&parser), lineNumber (line), kind (k), hotspots (parser.currentHotspots),
      stringWidthFunction (parser.getStringWidthFunction())
{
}

MarkdownParser::TextBlock::TextBlock (MarkdownParser& parser, int line, const juce::AttributedString& text)
    : Element (parser, line, Kind::TextBlock), content (text), layout (text, 0.0f, parser.getStringWidthFunction())
{
}

float MarkdownParser::TextBlock::getHeightForWidth (float width)
{
    if (width == layoutWidth)
        return layoutHeight;

    layout = MarkdownTextLayout (content, width, parent->getStringWidthFunction(), false,
                                 MarkdownTextLayout::getLinkBreaks (hotspots));
    layout.addYOffset (getTopMargin());
    layout.styleData = parent->getStyleData();
    layout.updateHotspotAreas (hotspots, getLayoutOrigin().getY());

    layoutWidth = width;
    layoutHeight = layout.getHeight() + 2.0f * padding;
    return layoutHeight;
}

void MarkdownParser::TextBlock::draw (juce::Graphics& g, juce::Rectangle<float> area)
{
    const juce::Point<float> bandTopLeft (area.getX(), area.getY() - getTopMargin());

    auto textArea = area;
    textArea.removeFromTop (juce::jlimit (0.0f, juce::jmax (0.0f, textArea.getHeight()), padding));
    textArea.removeFromBottom (juce::jlimit (0.0f, juce::jmax (0.0f, textArea.getHeight()), padding));

    drawHighlights (g, textArea, bandTopLeft);
    layout.draw (g, textArea);
}

void MarkdownParser::TextBlock::searchInContent (const juce::String& searchText)
{
    // The search lays the text out as it was drawn: at the layout's width,
    // the first baseline the top margin below the layout's origin.
    updateSearchResults (content, searchText, layoutWidth, getLayoutOrigin().translated (0.0f, getTopMargin()));
}

juce::String MarkdownParser::TextBlock::getHtml()
{
    int linkCounter = 0;
    return createHtmlTag (markdownRunsToHtml (content, linkCounter, MarkdownTextLayout::getLinkBreaks (hotspots)), "p");
}

MarkdownParser::Comment::Comment (MarkdownParser& parser, int line, const juce::AttributedString& text)
    : Element (parser, line, Kind::Comment), content (text)
{
}

juce::String MarkdownParser::Comment::getTextToCopy() const
{
    return content.getText();
}

juce::String MarkdownParser::Headline::getTextToCopy() const
{
    return content.getText();
}

juce::String MarkdownParser::BulletPointList::getTextToCopy() const
{
    juce::String text;

    for (int i = 0; i < rows.size(); ++i)
        text << (kind == Kind::EnumerationList ? juce::String (i + 1) + ". " : juce::String ("- "))
             << rows.getReference (i).content.getText() << "\n";

    return text;
}

juce::String MarkdownParser::ImageElement::getTextToCopy() const
{
    return imageName;
}

juce::String MarkdownParser::ActionButton::getTextToCopy() const
{
    return text;
}

juce::String MarkdownParser::CodeBlock::getTextToCopy() const
{
    return code;
}

juce::String MarkdownParser::MarkdownTable::getTextToCopy() const
{
    return "Table";
}

juce::String MarkdownParser::ContentFooter::getTextToCopy() const
{
    return metadata.getText();
}

MarkdownParser::Headline::Headline (MarkdownParser& parser, int line, int l, const juce::String& imageURLText,
                                    const juce::AttributedString& text, bool first)
    : Element (parser, line, Kind::Headline),
      anchorURL ("#" + text.getText().toLowerCase().replaceCharacter (' ', '-')),
      content (text),
      level (l),
      isFirst (first),
      imageURL (juce::File(), imageURLText)
{
}

void MarkdownParser::Headline::addImageLinks (juce::Array<MarkdownLink>& links)
{
    if (imageURL.getType() != MarkdownLink::Invalid)
        links.add (imageURL.withExtraData ("256px"));
}

MarkdownParser::BulletPointList::BulletPointList (MarkdownParser& parser, int line,
                                                  const juce::Array<juce::AttributedString>& texts,
                                                  const juce::Array<juce::Array<LinkHotspot>>& links)
    : BulletPointList (parser, line, texts, links, Kind::BulletPointList)
{
}

MarkdownParser::BulletPointList::BulletPointList (MarkdownParser& parser, int line,
                                                  const juce::Array<juce::AttributedString>& texts,
                                                  const juce::Array<juce::Array<LinkHotspot>>& links, Kind k)
    : Element (parser, line, k)
{
    for (int i = 0; i < texts.size(); ++i)
        rows.add ({ texts.getReference (i), i < links.size() ? links.getReference (i) : juce::Array<LinkHotspot>() });
}

MarkdownParser::EnumerationList::EnumerationList (MarkdownParser& parser, int line,
                                                  const juce::Array<juce::AttributedString>& texts,
                                                  const juce::Array<juce::Array<LinkHotspot>>& links)
    : BulletPointList (parser, line, texts, links, Kind::EnumerationList)
{
}

MarkdownParser::ImageElement::ImageElement (MarkdownParser& parser, int line, const juce::String& altText,
                                            const juce::String& url)
    : Element (parser, line, Kind::ImageElement), imageName (altText), imageURL (juce::File(), url)
{
}

void MarkdownParser::ImageElement::addImageLinks (juce::Array<MarkdownLink>& links)
{
    links.add (imageURL);
}

MarkdownParser::ActionButton::ActionButton (MarkdownParser& parser, int line, const juce::String& t,
                                            const juce::String& u)
    : Element (parser, line, Kind::ActionButton), text (t), url (u)
{
}

MarkdownParser::CodeBlock::CodeBlock (MarkdownParser& parser, int line, const juce::String& c, int s)
    : Element (parser, line, Kind::CodeBlock), code (c), syntax (s)
{
}

MarkdownParser::CodeBlock::~CodeBlock() = default;

juce::Component* MarkdownParser::CodeBlock::createComponent (int maxWidth)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    std::unique_ptr<juce::MessageManagerLock> lock;

    if (mm == nullptr || ! mm->currentThreadHasLockedMessageManager())
    {
        // A thread that cannot wait for the message thread with an exit
        // check gets no component (the block's height comes without one).
        if (! MarkdownCodeComponentBase::canWaitForMessageThread())
            return component.get();

        lock = std::make_unique<juce::MessageManagerLock> (juce::Thread::getCurrentThread());

        if (! lock->lockWasGained())
            return component.get();
    }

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
    const auto w = std::isfinite (width) ? (int) juce::jlimit (0.0f, 16384.0f, width) : 0;

    if (createComponent (w) == nullptr)
        return 20.0f;

    return (float) component->getPreferredHeight() + 20.0f;
}

juce::String MarkdownParser::CodeBlock::getHtml()
{
    return MarkdownCodeComponentBase::getCodeBlockHtml (syntax, code);
}

MarkdownParser::MarkdownTable::MarkdownTable (MarkdownParser& parser, int line, const juce::Array<Cell>& headerCells,
                                              const juce::Array<int>& lengths,
                                              const juce::Array<juce::Array<Cell>>& bodyRows)
    : Element (parser, line, Kind::MarkdownTable),
      headerRow (headerCells),
      columnLengths (lengths),
      rows (bodyRows),
      style (parser.getStyleData())
{
}

void MarkdownParser::MarkdownTable::addImageLinks (juce::Array<MarkdownLink>& links)
{
    auto addRow = [&] (const juce::Array<Cell>& cells)
    {
        for (const auto& c : cells)
            if (c.imageURL.getType() != MarkdownLink::Invalid)
                links.add (c.imageURL);
    };

    addRow (headerRow);

    for (const auto& r : rows)
        addRow (r);
}

MarkdownParser::HorizontalRuler::HorizontalRuler (MarkdownParser& parser, int line)
    : Element (parser, line, Kind::HorizontalRuler)
{
}

void MarkdownParser::HorizontalRuler::draw (juce::Graphics& g, juce::Rectangle<float> area)
{
    if (! (area.getWidth() > 0.0f))
        return;

    g.setColour (parent->getStyleData().tableLineColour);
    g.fillRect (juce::Rectangle<float> (area.getX(), std::trunc (area.getY() + 1.0f), area.getWidth(), 1.0f));
}

MarkdownParser::ContentFooter::ContentFooter (MarkdownParser& parser, int line, const MarkdownHeader& header)
    : Element (parser, line, Kind::ContentFooter)
{
    const juce::Colour grey (0xff808080);
    metadata.append ("Author: " + header.getKeyValue ("author") + "\n", grey);
    metadata.append ("Modified: " + header.getKeyValue ("modified"), grey);
}

} // namespace vantor
