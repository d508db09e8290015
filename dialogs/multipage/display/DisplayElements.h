#pragma once

// The page elements that show content and hold no value (namespace
// multipage::factory, category "Layout" of the registry):
// - MarkdownText ("Text" with its "$name" values expanded at each refresh;
//   a text that then begins with "${" shows that text asset, read again
//   from its file; images of the text's image links come from the state's
//   image assets through AssetImageProvider, scaled to the width);
// - SimpleText (one plain text, unexpanded, drawn by the sheets);
// - Image ("Source": a web address by JUCE's website test, loaded by the
//   image component's own thread once (a refresh while it loads, or after
//   it came, starts no new download; one after a failed download tries
//   again), or "${id}" of an image asset; "None" or
//   nothing shows no image). Descriptions are product data: a "Source" such
//   as "logo.png" passes JUCE's test and goes to the image component as a
//   web address (which loads http and https addresses only);
// - HtmlElement ("Code", or the text asset "$..." it names: HTML markup
//   converted into one element, its head's sheets set for this element,
//   replacing those of the refresh before, and its head script run, unless
//   the refresh comes while a head script runs (one that refreshes its own
//   element or a container around it); markup that is not XML changes
//   nothing and reports nothing);
// - Spacer (takes its place in the flex layout and draws nothing);
// - EventLogger (the state's event console);
// - Placeholder (the content of the dialog's creator for "ContentType",
//   which decides the check, or DummyContent: a translucent box naming the
//   type, whose check passes).
// The layout defaults go in each element's "style"; the description's
// "Style" stays its inline style (MarkdownText moves it to its display).
//
// Threads: message thread (components); the image component loads web
// images on its own thread.

#include "dialogs/css/components/CSSImage.h"
#include "dialogs/multipage/PageBase.h"
#include "dialogs/multipage/console/EventConsole.h"
#include "docs/display/SimpleMarkdownDisplay.h"

#include <memory>

namespace vantor::multipage
{

// The content a host program puts into a "Placeholder" element (the
// dialog's placeholderContentCreators make it; the placeholder owns it).
class PlaceholderContentBase : public juce::Component
{
public:
    PlaceholderContentBase (Dialog& d, const juce::var& description) : dialog (d), infoObject (description) {}
    ~PlaceholderContentBase() override = default;

    virtual void refreshFromState() {}
    virtual juce::Result checkAndStore (juce::var stateObject) = 0;

protected:
    Dialog& dialog;
    juce::var infoObject;
};

namespace factory
{

// Images of markdown links "/" + asset id from the state's image assets
// (the asset's picture is cached by its ID and data hash), scaled to the
// width the link's size hint leaves.
class AssetImageProvider : public MarkdownParser::ImageProvider
{
public:
    AssetImageProvider (MarkdownParser* parser, State* state);

    int getPriority() const override { return 2; }
    juce::Image getImage (const MarkdownLink& link, float width) override;
    ImageProvider* clone (MarkdownParser* newParser) const override { return new AssetImageProvider (newParser, state.get()); }
    juce::Identifier getId() const override { return "AssetImageProvider"; }

private:
    juce::WeakReference<State> state;
};

class MarkdownText : public Dialog::PageBase
{
public:
    MarkdownText (Dialog& dialog, int width, const juce::var& description);
    ~MarkdownText() override;

    static const juce::Identifier& getStaticId();

    void resized() override;
    void refreshFromState() override;
    DefaultProperties getDefaultProperties() const override { return { { mpid::Text, "### funkyNode" } }; }
    juce::Result checkAndStore (juce::var) override { return juce::Result::ok(); }

    SimpleMarkdownDisplay& getDisplay() noexcept { return display; }

private:
    float width;
    SimpleMarkdownDisplay display;
};

class SimpleText : public Dialog::PageBase
{
public:
    SimpleText (Dialog& dialog, int width, const juce::var& description);
    ~SimpleText() override;

    static const juce::Identifier& getStaticId();

    void refreshFromState() override;
    DefaultProperties getDefaultProperties() const override { return { { mpid::Text, "### funkyNode" } }; }
    juce::Result checkAndStore (juce::var) override { return juce::Result::ok(); }

    simple_css::FlexboxComponent::SimpleTextDisplay* getTextDisplay() const noexcept { return text; }

private:
    simple_css::FlexboxComponent::SimpleTextDisplay* text = nullptr;
};

class Image : public Dialog::PageBase
{
public:
    Image (Dialog& dialog, int width, const juce::var& description);
    ~Image() override;

    static const juce::Identifier& getStaticId();

    void refreshFromState() override;
    juce::Result checkAndStore (juce::var) override { return juce::Result::ok(); }

    simple_css::CSSImage& getImageComponent() noexcept { return image; }

private:
    simple_css::CSSImage image;
    juce::String webSource;
};

class HtmlElement : public Dialog::PageBase
{
public:
    HtmlElement (Dialog& dialog, int width, const juce::var& description);
    ~HtmlElement() override;

    static const juce::Identifier& getStaticId();

    void refreshFromState() override;
    juce::Result checkAndStore (juce::var) override { return juce::Result::ok(); }

    Dialog::PageBase* getContent() const noexcept { return content.get(); }

private:
    std::unique_ptr<Dialog::PageBase> content;
};

class Spacer : public Dialog::PageBase
{
public:
    Spacer (Dialog& dialog, int width, const juce::var& description);

    static const juce::Identifier& getStaticId();

    void paint (juce::Graphics&) override {}
    juce::Result checkAndStore (juce::var) override { return juce::Result::ok(); }
};

class EventLogger : public Dialog::PageBase
{
public:
    EventLogger (Dialog& dialog, int width, const juce::var& description);
    ~EventLogger() override;

    static const juce::Identifier& getStaticId();

    void resized() override;
    juce::Result checkAndStore (juce::var) override { return juce::Result::ok(); }

    EventConsole* getConsole() const noexcept { return console.get(); }

private:
    std::unique_ptr<EventConsole> console;
};

// The placeholder's content when no creator answers for its type.
class DummyContent : public PlaceholderContentBase
{
public:
    DummyContent (Dialog& d, const juce::var& description);

    void paint (juce::Graphics& g) override;
    juce::Result checkAndStore (juce::var) override { return juce::Result::ok(); }

    const juce::String& getContentType() const noexcept { return contentType; }

private:
    juce::String contentType;
};

template <typename DefaultContent>
class Placeholder : public Dialog::PageBase
{
public:
    Placeholder (Dialog& dialog, int width, const juce::var& description)
        : PageBase (dialog, width, description)
    {
        content.reset (dialog.createPlaceholderContent (description));

        if (content == nullptr)
            content = std::make_unique<DefaultContent> (dialog, description);

        setDefaultStyleSheet ("display:flex;min-height:32px;width:100%;");
        simple_css::FlexboxComponent::setDefaultStyleSheet (*content, "width:100%;height:100%;");
        addFlexItem (*content);
        setSize (width, 0);
    }

    ~Placeholder() override
    {
        masterReference.clear();
    }

    static const juce::Identifier& getStaticId()
    {
        static const juce::Identifier typeId ("Placeholder");
        return typeId;
    }

    void refreshFromState() override { content->refreshFromState(); }
    juce::Result checkAndStore (juce::var target) override { return content->checkAndStore (target); }

    PlaceholderContentBase& getContent() const noexcept { return *content; }

private:
    std::unique_ptr<PlaceholderContentBase> content;
};

} // namespace factory
} // namespace vantor::multipage
