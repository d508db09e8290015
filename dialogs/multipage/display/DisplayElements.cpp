/*
 * Builds the page elements that only show something and refills them on every refresh.
 * Constructors create the children and set their default style sheets, then refreshFromState reads
 * the description again and fetches the text, picture or markup, through the dialog's state where
 * an asset is named. HtmlElement goes furthest: it turns markup into a new page element, may run a
 * script on the way, and swaps the result in as its content. Destructors that clear
 * masterReference do so first, so weak references to the element already read null while its
 * members are being destroyed.
 */
#include "dialogs/multipage/display/DisplayElements.h"

#include "core/compression/ValueTreeReader.h"
#include "dialogs/css/drawing/CSSRootComponent.h"
#include "dialogs/multipage/Factory.h"
#include "dialogs/multipage/State.h"
#include "dialogs/multipage/TextEvaluation.h"
#include "dialogs/multipage/script/HtmlConverter.h"
#include "docs/parser/MarkdownImageProviders.h"
#include "ui/interface/ComponentHelpers.h"

#include <cmath>

namespace vantor::multipage::factory
{

namespace
{

// A missing property arrives as void or undefined and becomes an empty string, so callers can test
// the text without checking the type first.
juce::String textOf (const juce::var& v)
{
    return v.isVoid() || v.isUndefined() ? juce::String() : ValueTreeReader::toText (v);
}

} // namespace

//==============================================================================
AssetImageProvider::AssetImageProvider (MarkdownParser* p, State* s) : ImageProvider (p), state (s) {}

// The asset ID is the link's address without its first character, so "/logo" looks for "logo". The
// first image asset with that ID decides: if its picture can't be made, the result is an empty
// image and no later asset is tried.
juce::Image AssetImageProvider::getImage (const MarkdownLink& link, float width)
{
    // The state is held weakly, so a provider asked after the state has gone answers with an empty
    // image.
    auto* s = state.get();

    if (s == nullptr)
        return {};

    const auto url = link.toString (MarkdownLink::UrlOnly);
    const auto id = url.substring (1);

    if (id.isEmpty())
        return {};

    // The size hint works on the width in place, which is why the range checks come after this
    // call and not before it.
    link.getImageWidth (width);

    // A NaN would slip through the comparison with 1, so finiteness is tested on its own before
    // anything is computed from the width.
    if (! std::isfinite (width) || width < 1.0f)
        return {};

    width = juce::jmin (width, (float) MarkdownImages::maxImageSide);

    // Link paths are made lower case: the asset's ID is compared alike.
    for (auto& a : s->getAssets())
    {
        if (a->type != Asset::Type::Image || ! a->id.equalsIgnoreCase (id))
            continue;

        auto image = a->toImage();

        if (! image.isValid() || image.getWidth() <= 0)
            return {};

        // The height keeps the picture's proportions: an 800 x 600 picture at width 400 gets 400 /
        // 800 * 600 = 300. A 2000 x 1 strip at width 100 would come to 0.05 and round to 0, so the
        // limit raises it to 1; a very tall picture is cut to the maximum side and loses its
        // proportions instead.
        const int w = juce::roundToInt (width);
        const auto h = (double) width / image.getWidth() * image.getHeight();
        const int hInt = juce::jlimit (1, MarkdownImages::maxImageSide, (int) std::lround (h));

        // A picture that already has the wanted size is handed out as it is, without resampling.
        if (image.getWidth() == w && image.getHeight() == hInt)
            return image;

        return image.rescaled (w, hInt, juce::Graphics::mediumResamplingQuality);
    }

    return {};
}

//==============================================================================
MarkdownText::MarkdownText (Dialog& d, int w, const juce::var& description)
    : PageBase (d, w, description), width ((float) w)
{
    display.resizeToFit = true;
    writeClassSelectors (*this, { simple_css::Selector (".markdown") }, true);

    display.renderer.addImageProvider (new AssetImageProvider (&display.renderer, d.getState()));

    setDefaultStyleSheet ("width: 100%; height: auto;");
    simple_css::FlexboxComponent::setDefaultStyleSheet (display, "width: 100%;");
    addFlexItem (display);
    moveInlineStyleToChildren();
    setSize (w, 0);
}

MarkdownText::~MarkdownText()
{
    masterReference.clear();
}

const juce::Identifier& MarkdownText::getStaticId()
{
    static const juce::Identifier typeId ("MarkdownText");
    return typeId;
}

// JUCE calls a child's resized only when its size changes, so the display is called directly to
// lay out its text again even if the flex pass left its size alone.
void MarkdownText::resized()
{
    PageBase::resized();
    display.resized();
}

void MarkdownText::refreshFromState()
{
    refreshCommon();

    // The style data is set before the text further down, so the new text is laid out with the
    // sheets that apply now. Without a CSS root the renderer keeps the style it has.
    if (auto* root = simple_css::CSSRootComponent::findRoot (this))
        display.renderer.setStyleData (root->getCollection().getMarkdownStyleData (&display));

    auto* s = getState();

    if (s == nullptr)
        return;

    // A "$" without a name is dropped by the expansion, so a text that names
    // an asset ("${id}") is looked up before it; an unknown ID shows the
    // reference as written.
    const auto raw = textOf (infoObject[mpid::Text]);
    auto text = raw.startsWith ("${") ? raw : evaluateText (raw, *s);

    // Tested on the expanded text as well as on the raw one: a value that itself holds "${readme}"
    // also ends in the asset's text.
    if (text.startsWith ("${"))
        text = s->loadAssetText (text, true);

    // The width is the one given to the constructor, and it has to be in place before the text is
    // set because line breaks depend on it. The height starts at 0 and is left to the display,
    // which resizes to fit.
    display.setBounds (display.getX(), display.getY(), juce::roundToInt (width), 0);
    display.setText (text);
    display.renderer.updateCreatedComponents();
}

//==============================================================================
SimpleText::SimpleText (Dialog& d, int w, const juce::var& description) : PageBase (d, w, description)
{
    // The text is created before the size is set, since the element takes its height from it.
    text = addTextElement ({}, textOf (description[mpid::Text]));
    makeInvisibleWrapper();
    updateStyleSheetInfo (true);
    setSize (w, text->getHeight());
}

SimpleText::~SimpleText()
{
    masterReference.clear();
}

const juce::Identifier& SimpleText::getStaticId()
{
    static const juce::Identifier typeId ("SimpleText");
    return typeId;
}

void SimpleText::refreshFromState()
{
    refreshCommon();

    if (text != nullptr)
        text->setText (textOf (infoObject[mpid::Text]));
}

//==============================================================================
Image::Image (Dialog& d, int w, const juce::var& description) : PageBase (d, w, description)
{
    // Marks the component as an image element, so that sheet rules for that type can match it.
    vantor::ComponentHelpers::setCustomTypeProperty (image, simple_css::Selector (simple_css::ElementType::Image));
    setSize (w, 0);
    addFlexItem (image);
    setDefaultStyleSheet ("display:flex;gap:0px;width:100%;height:100px;");
    simple_css::FlexboxComponent::setDefaultStyleSheet (image, "width:100%;height:100%;");
}

Image::~Image()
{
    masterReference.clear();
}

const juce::Identifier& Image::getStaticId()
{
    static const juce::Identifier typeId ("Image");
    return typeId;
}

void Image::refreshFromState()
{
    const auto source = textOf (infoObject[mpid::Source]);

    if (juce::URL::isProbablyAWebsiteURL (source))
    {
        // The address of the download under way or of the image shown: a
        // new download would end the one that runs (a refresh comes with
        // every value change of the page) and ask the server again.
        if (source == webSource && (image.isLoading() || image.getImage().isValid()))
            return;

        webSource = source;
        image.setImage (juce::URL (source));
        return;
    }

    // Forgetting the web address matters when the source goes from a web address to an asset and
    // back: with the old address kept, the asset's valid picture would pass for the finished
    // download and stay on screen.
    webSource = {};
    auto* s = getState();
    image.setImage (s != nullptr ? s->loadImage (source) : juce::Image());
}

//==============================================================================
HtmlElement::HtmlElement (Dialog& d, int w, const juce::var& description) : PageBase (d, w, description)
{
    setDefaultStyleSheet ("width: 100%; height: auto;display:flex;");
}

HtmlElement::~HtmlElement()
{
    masterReference.clear();
}

const juce::Identifier& HtmlElement::getStaticId()
{
    static const juce::Identifier typeId ("HtmlElement");
    return typeId;
}

// The order is: convert the markup, apply the head, set the sheets, build the new element, then
// replace the old one. An early return before the swap leaves the previous content showing.
void HtmlElement::refreshFromState()
{
    refreshCommon();

    // The counted pointer keeps the state alive while the head script runs, even if the script
    // takes the page down.
    State::Ptr s (getState());

    if (s == nullptr)
        return;

    auto code = textOf (infoObject[mpid::Code]);

    // Here a leading "$" alone marks an asset, whereas MarkdownText asks for "${".
    if (code.startsWithChar ('$'))
        code = s->loadAssetText (code, true);

    auto xml = HtmlConverter::parseMarkup (code);

    if (xml == nullptr)
        return;

    juce::WeakReference<PageBase> self (this);
    Dialog::DialogDataProvider loader (rootDialog);
    HtmlConverter::HeadContent head;
    const auto description = HtmlConverter().convert (*xml, &loader, head);

    // A head script that refreshes its element (or a container around it,
    // which builds a new one) would run again inside itself without end:
    // a refresh while a head script runs takes the sheets and the body,
    // not the script.
    static thread_local int headScriptsRunning = 0;

    // The counter is shared by all HtmlElements on this thread, so an element refreshed by another
    // element's head script also skips its own script.
    if (headScriptsRunning > 0)
        head.script = {};

    auto r = juce::Result::ok();

    {
        // The count drops back at the end of this block. It is a static and not a member, so that
        // works even if the script has deleted this element.
        const juce::ScopedValueSetter<int> running (headScriptsRunning, headScriptsRunning + 1);
        r = head.apply (&loader, *s);
    }

    // The head script may have deleted the page.
    if (self == nullptr)
        return;

    // A failed head is reported on the page, but the body is still built and shown below.
    if (r.failed())
    {
        rootDialog.showErrorOnPage (this);
        showHelp (r.getErrorMessage());
    }

    auto* root = simple_css::CSSRootComponent::findRoot (this);

    // This element's sheets are those of this conversion alone.
    if (root != nullptr)
    {
        // The cache is cleared after the sheets are set, so styles resolved from the previous
        // sheets aren't used again.
        root->getCollection().setSheetsForComponent (this, head);
        root->getCollection().clearCache();
    }

    auto info = Factory().createPageInfo (description);

    if (info == nullptr || ! info->pageCreator)
        return;

    std::unique_ptr<Dialog::PageBase> newContent (info->createComponent (rootDialog, getWidth()));

    if (newContent == nullptr)
        return;

    content.reset();
    content = std::move (newContent);

    // The state object is handed over before the content's first refresh, which reads its values
    // from there.
    if (stateObject.isObject())
        content->setStateObject (stateObject);

    addAndMakeVisible (*content);
    addFlexItem (*content);

    if (root != nullptr)
        setCSS (root->getCollection());

    content->refreshFromState();

    // The new content is laid out even when this element keeps its size.
    childLayoutDirty = true;
    rebuildLayout();
}

//==============================================================================
Spacer::Spacer (Dialog& d, int w, const juce::var& description) : PageBase (d, w, description)
{
    setSize (w, 0);
}

const juce::Identifier& Spacer::getStaticId()
{
    static const juce::Identifier typeId ("Spacer");
    return typeId;
}

//==============================================================================
EventLogger::EventLogger (Dialog& d, int w, const juce::var& description) : PageBase (d, w, description)
{
    // Without a state there is no console and the element stays empty, hence the null test in
    // resized.
    if (auto* s = d.getState())
    {
        console = std::make_unique<EventConsole> (*s);
        addAndMakeVisible (*console);
    }

    // The flex layout gives the element the 200 pixels it is made with.
    setDefaultStyleSheet ("width: 100%; height: 200px;");
    setSize (w, 200);
}

EventLogger::~EventLogger()
{
    masterReference.clear();
}

const juce::Identifier& EventLogger::getStaticId()
{
    static const juce::Identifier typeId ("EventLogger");
    return typeId;
}

void EventLogger::resized()
{
    PageBase::resized();

    if (console != nullptr)
        console->setBounds (getLocalBounds());
}

//==============================================================================
DummyContent::DummyContent (Dialog& d, const juce::var& description)
    : PlaceholderContentBase (d, description), contentType (textOf (description["ContentType"]))
{
}

void DummyContent::paint (juce::Graphics& g)
{
    // The alpha values are out of 255: 26 gives a fill of about 10 percent, 178 a frame and text
    // of about 70 percent.
    g.fillAll (juce::Colours::white.withAlpha ((juce::uint8) 26));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 178));
    g.setFont (juce::Font ("Consolas", 14.0f, juce::Font::plain));
    g.drawRect (getLocalBounds(), 1);
    g.drawText ("Placeholder for " + contentType, getLocalBounds(), juce::Justification::centred, true);
}

} // namespace vantor::multipage::factory
