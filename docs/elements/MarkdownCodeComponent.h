#pragma once

// The components that show a fenced code block in a rendered page, and the
// HTML of code blocks.
//
// MarkdownCodeComponentBase: a read-only juce::CodeEditorComponent on the
// block's text, coloured by the block's syntax type (0 none: plain text in
// 0xffcccccc; 1 "cpp": JUCE's C++ tokeniser with its own 11-entry scheme;
// 2, 3, 4, 5, 8 the script kinds: JavascriptTokeniser; 6 "xml": JUCE's XML
// tokeniser; 7 "snippet": MarkdownParser::SnippetTokeniser), in the code
// font ("Consolas") at the given height. A block of more than 20 lines
// starts collapsed: its preferred height is two editor lines, a dark
// overlay covers the text right of the line-number gutter and an "Expand
// this code" button (130 wide, one line high, centred in that area) opens
// it; it then stays expanded at (lines + 2) editor lines, and a parser that
// is a MarkdownRenderer lays its page out again (updateHeight).
//
// initialiseEditor builds the editor under the message manager's lock. On
// the message thread that is immediate; on another thread the lock is
// taken with that thread's exit check, so a thread asked to stop gives up
// (the block then has no editor and reports its height from its line count
// and the font's line height) instead of waiting for ever. A thread that
// could never be asked (one without a juce::Thread object, such as a host's
// audio thread), or any thread while no message manager exists, does not
// wait at all: it builds no editor (canWaitForMessageThread).
//
// SnapshotMarkdownCodeComponent: the picture form, shown instead of an
// editor. For a "floating-tile" block (5) its image link is
// "/images/floating-tile_" + the JSON's "Type" + ".png" (read through the
// checked JSON reader; a text that is no JSON object gives
// "/images/floating-tile_.png"); its picture comes from the parser's image
// providers at width 800 on the first height request, and its preferred
// height is the picture's, at least 50.
//
// getPreformattedCodeHtml writes the code unescaped inside
// <pre><code class="language-... line-numbers">, as the export's code
// highlighter reads it. getCodeBlockHtml writes a floating-tile block as a
// paragraph with the picture named by the same image link, so the export
// matches the images addImageLinks announces.
//
// Threads: the message thread, except initialiseEditor (any thread, see
// above) and the static HTML functions (any thread).

#include "docs/MarkdownLink.h"
#include "docs/parser/MarkdownParser.h"
#include "ui/lookandfeel/PathFactory.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

namespace vantor
{

class MarkdownCodeComponentBase : public juce::Component,
                                  public juce::Button::Listener
{
public:
    enum SyntaxType
    {
        none = 0,
        cpp,
        javascript,
        javascriptNoHeader,
        javascriptWithEditor,
        floatingTile,
        xml,
        snippet,
        scriptContent
    };

    // One icon, "copy"; every request lists "copy" among the known names.
    struct Factory : public PathFactory
    {
        juce::String getId() const override { return "Copy Icon"; }
        juce::Path createPath (const juce::String& name) const override;
    };

    struct Overlay : public juce::Component
    {
        Overlay() { setInterceptsMouseClicks (true, false); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (overlayColour)); }
    };

    static constexpr juce::uint32 overlayColour = 0xaa262626;
    static constexpr int maxUnfoldedLines = 20;
    static constexpr int buttonWidth = 130;
    static constexpr const char* expandText = "Expand this code";

    // The editor's gutter with line numbers shown (JUCE's).
    static constexpr int gutterWidth = 35;

    MarkdownCodeComponentBase (int syntaxType, const juce::String& code, float fontSize, MarkdownParser* parser);
    ~MarkdownCodeComponentBase() override;

    virtual void addImageLinks (juce::Array<MarkdownLink>& links) {}
    virtual juce::String getHtml() const;
    virtual void initialiseEditor();
    virtual int getPreferredHeight() const;
    virtual bool isCollapsed() const;

    // The editor (when there is one) and the overlay as visible children,
    // and a new "Expand this code" button.
    void createChildComponents();

    // The parser's updateHeight when it is a MarkdownRenderer.
    void updateRendererHeight();

    void resized() override;
    void buttonClicked (juce::Button* b) override;

    static juce::String getCodeBlockHtml (int syntaxType, const juce::String& code);

    // Whether the calling thread may build an editor: it holds the message
    // manager's lock, or it can take it with an exit check (a juce::Thread,
    // while a message manager exists). JUCE's lock taken without such a
    // check waits for ever when no message loop answers.
    static bool canWaitForMessageThread();
    static juce::String getPreformattedCodeHtml (int syntaxType, const juce::String& code);

    // "/images/floating-tile_<Type>.png" from a floating-tile block's JSON.
    static juce::String getFloatingTileImageLinkText (const juce::String& code);

    // The scheme syntax type 1 shows (JUCE's C++ token types).
    static juce::CodeEditorComponent::ColourScheme getCppColourScheme();

    int getSyntaxType() const noexcept { return syntaxType; }
    bool isExpanded() const noexcept { return expanded; }
    juce::CodeDocument& getDocument() noexcept { return *document; }
    juce::CodeTokeniser* getTokeniser() const noexcept { return tokeniser.get(); }
    juce::CodeEditorComponent* getEditor() const noexcept { return editor.get(); }
    juce::TextButton* getExpandButton() const noexcept { return expandButton.get(); }
    Overlay& getOverlay() noexcept { return overlay; }
    const Factory& getFactory() const noexcept { return factory; }

    // The editor's line height, or the font's without an editor.
    int getLineHeight() const;

    // The preferred height a component of that code at that font size has
    // before it is expanded (two lines when folded, else its lines and
    // two), reckoned without making one: any thread.
    static int getPreferredHeightFor (const juce::String& code, float fontSize);

protected:
    Factory factory;
    Overlay overlay;
    const int syntaxType;
    const float fontSize;
    std::unique_ptr<juce::CodeDocument> document;
    juce::CodeDocument* documentRef = nullptr;
    std::unique_ptr<juce::CodeTokeniser> tokeniser;
    std::unique_ptr<juce::CodeEditorComponent> editor;
    AlertWindowLookAndFeel laf;
    std::unique_ptr<juce::TextButton> expandButton;
    bool expanded = false;
    MarkdownParser* parser;

private:
    void buildEditor();

    JUCE_DECLARE_NON_COPYABLE (MarkdownCodeComponentBase)
};

class SnapshotMarkdownCodeComponent : public MarkdownCodeComponentBase
{
public:
    static constexpr int minimumHeight = 50;
    static constexpr float imageWidth = 800.0f;

    SnapshotMarkdownCodeComponent (int syntaxType, const juce::String& code, MarkdownParser* parser);

    void addImageLinks (juce::Array<MarkdownLink>& links) override;
    juce::String getHtml() const override;
    int getPreferredHeight() const override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    const MarkdownLink& getImageLink() const noexcept { return imageLink; }

private:
    MarkdownLink imageLink;
    mutable juce::Image image;
    mutable bool imageRequested = false;
};

} // namespace vantor
