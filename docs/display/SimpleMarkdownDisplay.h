#pragma once

// SimpleMarkdownDisplay: a scrolling view of one markdown text with links
// that a left click follows (each one step of the renderer's history, whose
// navigation the owner may use), and nothing else: no contents, no history
// buttons, no selection, no zoom. Multi-page dialogs and previews use it.
//
// - setText parses the text, makes the internal component the renderer's
//   target (code blocks and other element components are placed there)
//   and lays it out; with resizeToFit the display first makes itself as
//   tall as its content at its width, plus 1 pixel.
// - resized: nothing for a width below 1 or a height of 0; otherwise the
//   viewport fills the display and the content is laid out at the display's
//   width less the 13-pixel vertical scroll bar (the whole width with
//   resizeToFit). The scroll bar fades (ScrollbarFader); only the vertical
//   one is shown.
// - A page the renderer changes itself (a followed link, a code block
//   expanded: the renderer's listener call) is laid out as setText lays it
//   out, so it scrolls to its end and shows its code blocks.
// - The internal component draws the whole page and shows the pointing
//   hand over links.
//
// Threads: the message thread.

#include "docs/display/MarkdownRenderer.h"
#include "ui/views/viewports/ScrollbarFader.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

class SimpleMarkdownDisplay : public juce::Component,
                              private MarkdownRenderer::Listener
{
public:
    static constexpr int scrollBarThickness = 13;

    class InternalComp : public juce::Component
    {
    public:
        explicit InternalComp (SimpleMarkdownDisplay& parent) : display (parent) {}

        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseMove (const juce::MouseEvent& e) override;

    private:
        SimpleMarkdownDisplay& display;
    };

    SimpleMarkdownDisplay();
    ~SimpleMarkdownDisplay() override;

    void setText (const juce::String& text);
    void resized() override;

    bool resizeToFit = false;
    MarkdownRenderer renderer;
    float totalHeight = 0.0f;
    juce::Viewport viewport;
    InternalComp internalComp;
    ScrollbarFader fader;

private:
    // A followed link or an expanded code block changes the page: laid out
    // again as setText lays it out.
    void markdownWasParsed (const juce::Result&) override;
    void layOut();

    bool settingText = false;

    JUCE_DECLARE_NON_COPYABLE (SimpleMarkdownDisplay)
};

} // namespace vantor
