/*
 * Builds a read-only code editor with a fold overlay and an expand button, and writes code blocks
 * as HTML. The constructor fills the document and picks the tokeniser, initialiseEditor makes the
 * editor and createChildComponents attaches it; they run in that order before resized places the
 * parts. A click sets the expanded flag, which the fold test, the preferred height and the layout
 * depend on. The picture form hides these parts and draws an image that its first height request
 * fetches.
 */
#include "docs/elements/MarkdownCodeComponent.h"

#include "core/compression/ValueTreeReader.h"
#include "docs/elements/MarkdownCodeTokeniser.h"
#include "docs/parser/MarkdownHtml.h"
#include "docs/display/MarkdownRenderer.h"
#include "docs/elements/ComponentLock.h"
#include "editor/tokenisers/JavascriptTokeniser.h"
#include "ui/editors/CodeEditorColours.h"
#include "ui/infrastructure/InterfaceFonts.h"

namespace vantor
{
namespace
{

std::unique_ptr<juce::CodeTokeniser> createTokeniser (int syntaxType)
{
    using S = MarkdownCodeComponentBase::SyntaxType;

    switch (syntaxType)
    {
        case S::cpp: return std::make_unique<juce::CPlusPlusCodeTokeniser>();
        case S::javascript:
        case S::javascriptNoHeader:
        case S::javascriptWithEditor:
        case S::floatingTile:
        case S::scriptContent: return std::make_unique<JavascriptTokeniser>();
        case S::xml: return std::make_unique<juce::XmlTokeniser>();
        case S::snippet: return std::make_unique<MarkdownParser::SnippetTokeniser>();
        // A type without a case, such as none, gives a null tokeniser, which the JUCE editor
        // accepts and shows as uncoloured text.
        default: return {};
    }
}

// Two overlapping rounded sheets in a unit square.
juce::Path createCopyIcon()
{
    juce::Path p;
    p.addRoundedRectangle (0.30f, 0.0f, 0.70f, 0.70f, 0.08f);
    juce::Path front;
    front.addRoundedRectangle (0.0f, 0.30f, 0.70f, 0.70f, 0.08f);
    juce::Path inner;
    inner.addRoundedRectangle (0.08f, 0.38f, 0.54f, 0.54f, 0.05f);
    front.addPath (inner);
    front.setUsingNonZeroWinding (false);
    p.addPath (front);
    // addPath copies outlines but not the fill rule, so p needs even-odd set itself. A point
    // inside the front sheet's inner rectangle alone lies in two outlines and stays empty; where
    // the back sheet covers it too, three outlines fill it.
    p.setUsingNonZeroWinding (false);
    return p;
}

} // namespace

juce::Path MarkdownCodeComponentBase::Factory::createPath (const juce::String& name) const
{
    ids.addIfNotAlreadyThere ("copy");

    if (name == "copy")
        return createCopyIcon();

    return {};
}

MarkdownCodeComponentBase::MarkdownCodeComponentBase (int type, const juce::String& code, float size, MarkdownParser* p)
    : syntaxType (type),
      fontSize (size),
      parser (p)
{
    document = std::make_unique<juce::CodeDocument>();
    tokeniser = createTokeniser (syntaxType);
    document->replaceAllContent (code);
}

MarkdownCodeComponentBase::~MarkdownCodeComponentBase()
{
    // The button points at laf, a member of this object, so that link is cut before either is
    // destroyed.
    if (expandButton != nullptr)
        expandButton->setLookAndFeel (nullptr);

    // The editor reads the document and the tokeniser while it goes.
    editor.reset();
}

juce::CodeEditorComponent::ColourScheme MarkdownCodeComponentBase::getCppColourScheme()
{
    // The order of the rows is the mapping: the token number indexes the scheme, so 0 is Error and
    // 1 is Comment. Moving a row recolours other tokens.
    static const struct
    {
        const char* name;
        juce::uint32 colour;
    } types[] = {
        { "Error", 0xffbb3333 },   { "Comment", 0xff77cc77 }, { "Keyword", 0xffbbbbff },
        { "Operator", 0xffcccccc }, { "Identifier", 0xffddddff }, { "Integer", 0xffddaadd },
        { "Float", 0xffeeaa00 },   { "String", 0xffddaaaa },  { "Bracket", 0xffffffff },
        { "Punctuation", 0xffcccccc }, { "Preprocessor Text", 0xffcc7777 },
    };

    juce::CodeEditorComponent::ColourScheme cs;

    for (const auto& t : types)
        cs.set (t.name, juce::Colour (t.colour));

    return cs;
}

bool MarkdownCodeComponentBase::canWaitForMessageThread()
{
    // Asking without creating keeps this query from making a message manager on whichever thread
    // happens to call first.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr)
        return false;

    return mm->currentThreadHasLockedMessageManager() || juce::Thread::getCurrentThread() != nullptr;
}

void MarkdownCodeComponentBase::initialiseEditor()
{
    // buildEditor reaches the document through this pointer and makes nothing while it is null, so
    // it is set before the lock is tried.
    documentRef = document.get();

    // Off the message thread: a thread that is asked to stop gives up
    // waiting, one that cannot be asked does not wait.
    const ElementComponentLock lock;

    if (lock.wasGained())
        buildEditor();
}

void MarkdownCodeComponentBase::buildEditor()
{
    if (documentRef == nullptr)
        return;

    editor = std::make_unique<juce::CodeEditorComponent> (*documentRef, tokeniser.get());

    // The editor starts with its tokeniser's default scheme; only the cpp type replaces it.
    if (syntaxType == cpp)
    {
        editor->setColourScheme (getCppColourScheme());
        editor->repaint();
    }

    setDarkCodeEditorColours (*editor);
    editor->setFont (getCodeFont (fontSize));
    editor->setReadOnly (true);
}

void MarkdownCodeComponentBase::createChildComponents()
{
    // Later children lie in front: the editor goes in first, the overlay covers it, and the button
    // stays clickable above the overlay.
    if (editor != nullptr)
        addAndMakeVisible (*editor);

    addAndMakeVisible (overlay);

    // On a repeated call the old button still points at laf and is destroyed by the assignment
    // below, so it is detached first.
    if (expandButton != nullptr)
        expandButton->setLookAndFeel (nullptr);

    expandButton = std::make_unique<juce::TextButton> (expandText);
    addAndMakeVisible (*expandButton);
    expandButton->setLookAndFeel (&laf);
    expandButton->addListener (this);
}

int MarkdownCodeComponentBase::getLineHeight() const
{
    if (editor != nullptr)
        return editor->getLineHeight();

    return juce::roundToInt (getCodeFont (fontSize).getHeight());
}

bool MarkdownCodeComponentBase::isCollapsed() const
{
    // 20 lines stay open and 21 fold; once expanded is set, the line count no longer matters.
    return ! expanded && document->getNumLines() > maxUnfoldedLines;
}

int MarkdownCodeComponentBase::getPreferredHeightFor (const juce::String& code, float size)
{
    // The lines as the component's document counts them.
    juce::CodeDocument document;
    document.replaceAllContent (code);
    const auto numLines = document.getNumLines();
    const auto lineHeight = juce::roundToInt (getCodeFont (size).getHeight());
    // With a line height of 18, 20 lines give 22 * 18 = 396 and 21 lines give 2 * 18 = 36.
    return lineHeight * (numLines > maxUnfoldedLines ? 2 : numLines + 2);
}

int MarkdownCodeComponentBase::getPreferredHeight() const
{
    // The fold state is read at each call, so the result changes after a click: 30 lines of height
    // 18 go from 36 to 576.
    return getLineHeight() * (isCollapsed() ? 2 : document->getNumLines() + 2);
}

juce::String MarkdownCodeComponentBase::getHtml() const
{
    return getPreformattedCodeHtml (syntaxType, document->getAllContent());
}

void MarkdownCodeComponentBase::updateRendererHeight()
{
    // The cast gives null for a null parser as well as for one that is no renderer, and then
    // nothing is laid out again.
    if (auto* r = dynamic_cast<MarkdownRenderer*> (parser))
        r->updateHeight();
}

void MarkdownCodeComponentBase::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    if (editor != nullptr)
    {
        editor->setBounds (getLocalBounds());
        // Each layout returns to the top, so a folded block shows its first lines.
        editor->scrollToLine (0);
    }

    const bool collapsed = isCollapsed();
    overlay.setVisible (collapsed);

    if (expandButton != nullptr)
        expandButton->setVisible (collapsed);

    if (! collapsed)
        return;

    // The gutter is capped at the component's width, so the overlay's width cannot go negative in
    // a very narrow layout. Without an editor there is no gutter and the overlay starts at the
    // left edge.
    const auto gutter = juce::jmin (editor != nullptr ? gutterWidth : 0, w);
    const juce::Rectangle<int> area (gutter, 0, w - gutter, h);
    overlay.setBounds (area);

    if (expandButton != nullptr)
    {
        const auto lineHeight = getLineHeight();
        // At width 435, height 36 and line height 18 the area starts at 35 and is 400 wide, so the
        // button sits at x = 35 + 270 / 2 = 170 and y = 9.
        expandButton->setBounds (area.getX() + (area.getWidth() - buttonWidth) / 2, (h - lineHeight) / 2,
                                 buttonWidth, lineHeight);
    }
}

void MarkdownCodeComponentBase::buttonClicked (juce::Button* b)
{
    if (b == nullptr || b != expandButton.get())
        return;

    // The flag is set first: resized hides the overlay and button through it, and a height asked
    // for during the renderer's update is then the unfolded one.
    expanded = true;
    resized();
    updateRendererHeight();
}

juce::String MarkdownCodeComponentBase::getFloatingTileImageLinkText (const juce::String& code)
{
    const auto json = ValueTreeReader::readJson (code);
    juce::String type;

    if (auto* object = json.getDynamicObject())
        type = object->getProperty ("Type").toString();

    return "/images/floating-tile_" + type + ".png";
}

juce::String MarkdownCodeComponentBase::getCodeBlockHtml (int syntaxType, const juce::String& code)
{
    if (syntaxType == floatingTile)
    {
        const MarkdownLink link (juce::File(), getFloatingTileImageLinkText (code));
        const auto img = createHtmlTag ({}, "img", "src=\"" + link.toString (MarkdownLink::HtmlPath) + "\"");
        return createHtmlTag (img, "p");
    }

    return getPreformattedCodeHtml (syntaxType, code);
}

juce::String MarkdownCodeComponentBase::getPreformattedCodeHtml (int syntaxType, const juce::String& code)
{
    // Every type other than xml and cpp, none and snippet included, gets the JavaScript class.
    const char* className = syntaxType == xml ? "language-xml" : syntaxType == cpp ? "language-clike" : "language-javascript";
    return juce::String ("<pre><code class=\"") + className + " line-numbers\">" + code + "</code></pre>\n";
}

// A null parser is accepted: the font size falls back to 18 and no image is requested later.
// Virtual calls made in this constructor do not reach overrides in a further subclass.
SnapshotMarkdownCodeComponent::SnapshotMarkdownCodeComponent (int type, const juce::String& code, MarkdownParser* p)
    : MarkdownCodeComponentBase (type, code, p != nullptr ? p->getStyleData().fontSize : 18.0f, p)
{
    initialiseEditor();
    createChildComponents();

    if (syntaxType == floatingTile)
        imageLink = MarkdownLink (juce::File(), getFloatingTileImageLinkText (code)).withAttachedData (code);
}

void SnapshotMarkdownCodeComponent::addImageLinks (juce::Array<MarkdownLink>& links)
{
    if (syntaxType == floatingTile)
        links.add (imageLink);
}

juce::String SnapshotMarkdownCodeComponent::getHtml() const
{
    // The base version would print the JSON as code; this route turns a floating-tile block into
    // its picture.
    return getCodeBlockHtml (syntaxType, document->getAllContent());
}

int SnapshotMarkdownCodeComponent::getPreferredHeight() const
{
    if (syntaxType != floatingTile)
        return minimumHeight;

    if (! imageRequested && parser != nullptr)
    {
        // Set before the fetch, so a failed one is not repeated and a height request made during
        // it does not start another.
        imageRequested = true;
        image = parser->getImageForLink (imageLink, imageWidth);
    }

    // A picture 30 high still gives 50, one 300 high gives 300, and a missing one gives 50.
    return image.isValid() ? juce::jmax (minimumHeight, image.getHeight()) : minimumHeight;
}

void SnapshotMarkdownCodeComponent::paint (juce::Graphics& g)
{
    // The image is valid only after getPreferredHeight has fetched it; until then nothing is
    // drawn.
    if (image.isValid() && ! g.getClipBounds().isEmpty())
        g.drawImageAt (image, 0, 0);
}

void SnapshotMarkdownCodeComponent::resized()
{
    // createChildComponents made these parts visible, so they are hidden here; the base layout is
    // not called, as it could show the overlay and button again.
    if (editor != nullptr)
        editor->setVisible (false);

    overlay.setVisible (false);

    if (expandButton != nullptr)
        expandButton->setVisible (false);
}

} // namespace vantor
