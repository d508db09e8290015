// Comments (quote blocks on a tinted band), action buttons that follow
// their link after the click, and the page footer with its "Next" button
// and HTML footer.

#include "docs/elements/MarkdownElements.h"

#include "docs/parser/MarkdownHtml.h"
#include "docs/elements/ComponentLock.h"

#include <cmath>

namespace vantor
{
namespace
{
    // The integer part of the style font's height, held at 0 to 100000; one that is no finite
    // number counts as 0, since converting it to int would be undefined. At font size 18 it is 18,
    // which makes the action button 18 + 20 = 38 high and the footer 4 x 2 x 18 = 144.
    int styleFontHeight (const MarkdownStyleData& style)
    {
        const auto h = style.font.withHeight (style.fontSize).getHeight();
        return std::isfinite (h) ? (int) juce::jlimit (0.0f, 100000.0f, h) : 0;
    }

    juce::Rectangle<float> withoutNegativeSize (juce::Rectangle<float> r)
    {
        return { r.getX(), r.getY(), juce::jmax (0.0f, r.getWidth()), juce::jmax (0.0f, r.getHeight()) };
    }

    // An arrow pointing right, in a unit square.
    juce::Path createNextIcon()
    {
        juce::Path p;
        p.startNewSubPath (0.0f, 0.42f);
        p.lineTo (0.62f, 0.42f);
        p.lineTo (0.38f, 0.18f);
        p.lineTo (0.52f, 0.04f);
        p.lineTo (1.0f, 0.5f);
        p.lineTo (0.52f, 0.96f);
        p.lineTo (0.38f, 0.82f);
        p.lineTo (0.62f, 0.58f);
        p.lineTo (0.0f, 0.58f);
        p.closeSubPath();
        return p;
    }

    // A speech bubble, in a unit square.
    juce::Path createDiscussionIcon()
    {
        juce::Path p;
        p.addRoundedRectangle (0.0f, 0.0f, 1.0f, 0.72f, 0.15f);
        // The tail starts at 0.68, above the body's lower edge at 0.72, so that the two overlap
        // without a gap.
        p.addTriangle (0.2f, 0.68f, 0.45f, 0.68f, 0.2f, 1.0f);
        return p;
    }
}

//==============================================================================
MarkdownParser::Comment::Comment (MarkdownParser& parser, int line, const juce::AttributedString& text)
    : Element (parser, line, Kind::Comment), layout (text, 0.0f, parser.getStringWidthFunction()), content (text)
{
}

float MarkdownParser::Comment::getPadding() const
{
    return parent->getStyleData().fontSize / 17.0f * paddingFactor;
}

float MarkdownParser::Comment::getHeightForWidth (float width)
{
    const auto p = getPadding();
    const auto textWidth = width - 2.0f * p;

    if (textWidth == lastTextWidth)
        return lastHeight;

    lastTextWidth = textWidth;
    // The layout is one more p narrower than the text width. At font size 17 p is 12, so a width
    // of 400 gives a text width of 376 and a layout width of 364: the text has 12 to its left and
    // 24 to its right.
    layout = MarkdownTextLayout (content, textWidth - p, stringWidthFunction, false, MarkdownTextLayout::getLinkBreaks (hotspots));
    layout.addYOffset (getTopMargin() + p);
    layout.addXOffset (p);
    layout.styleData = parent->getStyleData();
    layout.updateHotspotAreas (hotspots, getTopMargin());
    lastHeight = layout.getHeight() + 3.0f * p;
    return lastHeight;
}

void MarkdownParser::Comment::draw (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto p = getPadding();
    const juce::Point<float> bandTopLeft (area.getX(), area.getY() - getTopMargin());
    // Of the 3 p that getHeightForWidth adds, 2 p stay untinted below the grey: with p = 12 and a
    // layout 40 high, the height is 76 and the tint covers 52. The limits keep a short area from
    // going negative.
    area.removeFromBottom (juce::jlimit (0.0f, juce::jmax (0.0f, area.getHeight()), 2.0f * p));

    // Highlights go under the translucent tint and the text, so that the glyphs are not covered.
    drawHighlights (g, area, bandTopLeft);

    // 0x33 is an alpha of 20 %. Where the bar repeats it, the two add up to 1 - 0.8 x 0.8 = 36 %.
    const auto tint = juce::Colour (0xff808080).withAlpha ((juce::uint8) 0x33);
    g.setColour (tint);
    g.fillRect (area);

    // The same tint once more: a darker bar at the left edge.
    g.fillRect (juce::Rectangle<float> (area.getX(), area.getY(),
                                        juce::jmax (0.0f, parent->getStyleData().fontSize / 17.0f * 3.0f), area.getHeight()));

    layout.draw (g, area);
}

void MarkdownParser::Comment::searchInContent (const juce::String& searchText)
{
    // Where draw puts the text: p to the right, its first baseline 2 p below
    // the area (which starts p below the band).
    const auto p = getPadding();
    // This is the width the layout was made at; another one would break the lines elsewhere and
    // misplace the boxes. getHeightForWidth must have run, since lastTextWidth is -1 until then.
    updateSearchResults (content, searchText, lastTextWidth - p, { p, 3.0f * p });
}

juce::String MarkdownParser::Comment::getTextToCopy() const
{
    return content.getText();
}

juce::String MarkdownParser::Comment::getHtml()
{
    // Link numbers restart at 0 for each element, because renderHtml looks up {LINK0}, {LINK1} ...
    // in the element's own hotspots.
    int linkCounter = 0;
    return createHtmlTag (markdownRunsToHtml (content, linkCounter, MarkdownTextLayout::getLinkBreaks (hotspots)), "p",
                          "class=\"comment\"");
}

//==============================================================================
MarkdownParser::ActionButton::ActionButton (MarkdownParser& parser, int line, const juce::String& t,
                                            const juce::String& u)
    : Element (parser, line, Kind::ActionButton), lookAndFeel (&parser), text (t), url (u)
{
}

MarkdownParser::ActionButton::~ActionButton()
{
    if (button != nullptr)
        button->setLookAndFeel (nullptr);
}

float MarkdownParser::ActionButton::getHeightForWidth (float)
{
    return (float) styleFontHeight (parent->getStyleData()) + 20.0f;
}

juce::Component* MarkdownParser::ActionButton::createComponent (int maxWidth)
{
    // The element keeps ownership of the button; the caller gets a plain pointer that ends with
    // the element, or null while the parser makes no components.
    if (! parent->getCreatesComponents())
        return nullptr;

    if (button == nullptr)
    {
        button = std::make_unique<juce::TextButton> (text);
        button->addListener (this);
        button->setLookAndFeel (&lookAndFeel);
        button->setSize (juce::jmax (0, juce::jmin (maxWidth, 200)), (int) getHeightForWidth (0.0f));
    }

    return button.get();
}

juce::String MarkdownParser::ActionButton::getTextToCopy() const
{
    return text;
}

void MarkdownParser::ActionButton::buttonClicked (juce::Button*)
{
    // Only a weak reference goes into the callback: it turns null when a page parsed in the
    // meantime has deleted this element, where a captured this would dangle.
    const juce::WeakReference<ActionButton> self (this);

    // After the click: following the link parses a new page, which deletes
    // this element and its button.
    juce::MessageManager::callAsync ([self]
    {
        // The link is built before gotoLink starts, and nothing of b is read afterwards, since the
        // call may delete it.
        if (auto* b = self.get())
            b->parent->gotoLink (MarkdownLink (juce::File(), b->url));
    });
}

void MarkdownParser::ActionButton::ButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b,
                                                                           const juce::Colour&, bool highlighted,
                                                                           bool down)
{
    const auto area = b.getLocalBounds().toFloat();
    g.setColour (parser->getStyleData().linkBgColour);
    g.fillRect (area);

    // Hover and press each lay one shade of about 10 % black over the background; a button in both
    // states gets two, about 19 % together.
    const auto shade = juce::Colours::black.withAlpha ((juce::uint8) 0x1a);
    g.setColour (shade);

    if (highlighted)
        g.fillRect (area);

    if (down)
        g.fillRect (area);
}

void MarkdownParser::ActionButton::ButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    const auto& style = parser->getStyleData();
    g.setFont (style.font.withHeight (style.fontSize));
    g.setColour (style.textColour);
    g.drawText (b.getButtonText(), b.getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
juce::Path MarkdownParser::ContentFooter::Content::Factory::createPath (const juce::String& name) const
{
    const auto id = MarkdownLink::Helpers::getSanitizedName (name);

    ids.addIfNotAlreadyThere ("next");
    ids.addIfNotAlreadyThere ("discussion");

    if (id == "next")
        return createNextIcon();

    if (id == "discussion")
        return createDiscussionIcon();

    return {};
}

MarkdownParser::ContentFooter::ContentFooter (MarkdownParser& parser, int line, const MarkdownHeader& h)
    : Element (parser, line, Kind::ContentFooter), header (h)
{
    const juce::Colour grey (0xff808080);
    metadata.append ("Author: " + header.getKeyValue ("author") + "\n", grey);
    metadata.append ("Modified: " + header.getKeyValue ("modified"), grey);
}

MarkdownParser::ContentFooter::~ContentFooter() = default;

int MarkdownParser::ContentFooter::getButtonHeight() const
{
    // The fraction is cut before doubling: a font height of 18.9 gives 36, not 37. This unit sets
    // the button's height, the icon's side and, four times over, the footer's height.
    return 2 * styleFontHeight (parent->getStyleData());
}

MarkdownParser::ContentFooter::FooterLinks MarkdownParser::ContentFooter::computeFooterLinks (MarkdownParser&)
{
    // The holder gives parsers its folder and its link lookup only: the
    // database's contents and discussion pages are not reached from here,
    // which leaves every link invalid.
    return {};
}

juce::Component* MarkdownParser::ContentFooter::createComponent (int maxWidth)
{
    if (! parent->getCreatesComponents())
        return nullptr;

    const ElementComponentLock lock;

    // Without the lock nothing is made or resized: the caller gets the component of an earlier
    // call, or null if there has been none.
    if (! lock.wasGained())
        return content.get();

    if (content == nullptr)
    {
        const auto links = computeFooterLinks (*parent);
        content = std::make_unique<Content> (*this, links, links.nextLink, links.nextTitle);
    }

    // Sized only after construction, because resized measures the title with the font that the
    // constructor puts into the look.
    content->setSize (juce::jmax (0, maxWidth), 4 * getButtonHeight());
    return content.get();
}

float MarkdownParser::ContentFooter::getHeightForWidth (float width)
{
    // Called for its side effect, to make or resize the component while the page is laid out; the
    // returned height does not depend on whether that succeeded. A width of 20000 is held at
    // 16384, and one that is no finite number becomes 0 before the conversion to int.
    createComponent (std::isfinite (width) ? (int) juce::jlimit (0.0f, 16384.0f, width) : 0);
    return (float) (4 * getButtonHeight());
}

juce::String MarkdownParser::ContentFooter::getTextToCopy() const
{
    return metadata.getText();
}

juce::String MarkdownParser::ContentFooter::getHtml()
{
    auto links = computeFooterLinks (*parent);

    if (links.discussionLink.getType() == MarkdownLink::Invalid)
        links.discussionLink = MarkdownLink (juce::File(), parent->getDefaultDiscussionAddress());

    // The addresses are written out here instead of as {LINK...} placeholders, so the export root
    // given to renderHtml does not reach them.
    const auto href = [] (const MarkdownLink& l) { return "href=\"" + l.toString (MarkdownLink::HtmlPath) + "\""; };

    const auto left = createHtmlTag (createHtmlTag ("Join Discussion", "a", href (links.discussionLink)), "span",
                                     "class=\"content-footer-left\"");
    const auto right = createHtmlTag ("Next: " + createHtmlTag (links.nextTitle, "a", href (links.nextLink)), "span",
                                      "class=\"content-footer-right\"");
    const auto info = createHtmlTag (header.getKeyValue ("author") + "<br>" + header.getKeyValue ("modified") + "<br>", "p",
                                     "class=\"content-footer-metadata\"");

    return createHtmlTag (left + "\n" + right + "\n" + info, "div", "class=\"content-footer\"");
}

//==============================================================================
MarkdownParser::ContentFooter::Content::Content (ContentFooter& footer, const FooterLinks&, const MarkdownLink& next,
                                                 const juce::String& title)
    : nextTitle (title), parentFooter (footer), nextLink (next)
{
    addAndMakeVisible (nextButton);
    nextButton.addListener (this);
    // A disabled button sends no clicks, so an invalid link is not followed from here.
    nextButton.setEnabled (nextLink.getType() != MarkdownLink::Invalid);

    const auto& style = footer.parent->getStyleData();
    // Colour, title and font are copied once and stay the same for the component's life, whereas
    // paint reads the text colour from the style each time.
    lookAndFeel.colour = style.textColour;
    lookAndFeel.title = nextTitle;
    lookAndFeel.font = style.font.withHeight (style.fontSize);
    nextButton.setLookAndFeel (&lookAndFeel);
}

MarkdownParser::ContentFooter::Content::~Content()
{
    nextButton.setLookAndFeel (nullptr);
}

void MarkdownParser::ContentFooter::Content::resized()
{
    const auto b = parentFooter.getButtonHeight();
    lookAndFeel.iconSize = b;

    const auto titleWidth = lookAndFeel.font.getStringWidthFloat (nextTitle);
    // Room for the title plus three button heights, one of which the icon takes; the rest is for
    // "Next: " and the insets. With b = 36 and a title 100.2 wide this is 101 + 108 = 209, so in a
    // component 800 wide the button starts at 591. A component narrower than that gives its full
    // width.
    const auto wanted = (std::isfinite (titleWidth) ? (int) std::ceil (juce::jlimit (0.0f, 100000.0f, titleWidth)) : 0) + 3 * b;
    const auto d = juce::jmin (getWidth(), wanted);
    nextButton.setBounds (getWidth() - d, 0, d, juce::jmin (getHeight(), b));
}

void MarkdownParser::ContentFooter::Content::paint (juce::Graphics& g)
{
    const auto b = (float) parentFooter.getButtonHeight();
    auto area = getLocalBounds().toFloat();
    // Cuts a strip off the top of what is left, never more than there is, and returns it. With b =
    // 36 and a height of 144 the button row takes 36, the line lies at 46 to 48, and the text gets
    // 64 to 134 after its inset of 10.
    const auto skip = [&area] (float h) { return area.removeFromTop (juce::jlimit (0.0f, juce::jmax (0.0f, area.getHeight()), h)); };

    skip (b);
    skip (10.0f);

    g.setColour (parentFooter.parent->getStyleData().textColour.withAlpha ((juce::uint8) 0x33));
    g.fillRect (skip (2.0f));
    skip (6.0f);

    parentFooter.metadata.draw (g, withoutNegativeSize (area.reduced (10.0f)));
}

void MarkdownParser::ContentFooter::Content::buttonClicked (juce::Button* b)
{
    if (b != &nextButton)
        return;

    // Parser and link are captured by themselves, without this component: the link is still
    // followed when the footer has gone by then, as long as the parser lives.
    const juce::WeakReference<MarkdownParser> parser (parentFooter.parent);
    const auto link = nextLink;

    juce::MessageManager::callAsync ([parser, link]
    {
        if (auto* p = parser.get())
            p->gotoLink (link);
    });
}

void MarkdownParser::ContentFooter::Content::ButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b,
                                                                                     const juce::Colour&,
                                                                                     bool highlighted, bool down)
{
    const auto area = b.getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff808080).withAlpha ((juce::uint8) 0x1a));

    if (highlighted)
        g.fillRect (area);

    if (down)
        g.fillRect (area);

    // The icon of the button's text at its right end.
    const auto s = getIconSide (b.getWidth());
    const auto h = b.getHeight();
    auto path = factory.createPath (b.getButtonText());
    // The inset is an eighth of the height in whole pixels: in a 36 x 36 box it is 4, which leaves
    // the icon 28 x 28.
    PathHelpers::scalePathIntoArea (path, juce::Rectangle<int> (b.getWidth() - s, 0, s, h).reduced (h / 8).toFloat());
    g.setColour (colour.withAlpha ((juce::uint8) (b.isEnabled() ? 255 : 26)));
    g.fillPath (path);
}

void MarkdownParser::ContentFooter::Content::ButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& b,
                                                                               bool, bool)
{
    const auto s = getIconSide (b.getWidth());
    g.setFont (font);
    g.setColour (colour.withAlpha ((juce::uint8) (b.isEnabled() ? 255 : 26)));
    g.drawText ("Next: " + title,
                juce::Rectangle<int> (5, 5, juce::jmax (0, b.getWidth() - s - 10), juce::jmax (0, b.getHeight() - 10)),
                juce::Justification::centredRight, true);
}

} // namespace vantor
