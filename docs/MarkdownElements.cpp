#include "docs/MarkdownElements.h"

namespace vantor
{

MarkdownParser::Element::Element (MarkdownParser& parser, int line, Kind k)
    : parent (&parser), lineNumber (line), kind (k), hotspots (parser.currentHotspots)
{
}

MarkdownParser::TextBlock::TextBlock (MarkdownParser& parser, int line, const juce::AttributedString& text)
    : Element (parser, line, Kind::TextBlock), content (text)
{
}

MarkdownParser::Comment::Comment (MarkdownParser& parser, int line, const juce::AttributedString& text)
    : Element (parser, line, Kind::Comment), content (text)
{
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

MarkdownParser::ContentFooter::ContentFooter (MarkdownParser& parser, int line, const MarkdownHeader& header)
    : Element (parser, line, Kind::ContentFooter)
{
    const juce::Colour grey (0xff808080);
    metadata.append ("Author: " + header.getKeyValue ("author") + "\n", grey);
    metadata.append ("Modified: " + header.getKeyValue ("modified"), grey);
}

} // namespace vantor
