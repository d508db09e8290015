#pragma once

// MarkdownPreviewSyncer: couples a code editor frame that edits markdown
// text with a rendered preview of that text.
//
// - Refresh: every edit of the editor's code document restarts a 500 ms
//   timer; when it fires the preview (while it shows on screen) takes the
//   whole text, its renderer ignoring scroll requests during the re-parse,
//   and then sits at the y of the editor's first visible line.
// - Scrolling (after `setScrollSyncEnabled (true)`): moving the editor's
//   vertical bar moves the preview to the y its renderer gives for the
//   editor's first line on screen (x always 0); moving the preview's
//   vertical bar puts the source line its renderer places at the bar's new
//   position (the view's y once the viewport has followed its bar) at the
//   editor's top. `isSynchronising` guards the moves the syncer makes
//   itself, so neither view bounces back (the viewport's bar, which tells
//   its listeners later, is made to tell them while the guard holds).
//   Horizontal scrolls are not followed.
// - Lifetime: both views are held weakly and may go at any time. The
//   destructor leaves each scroll bar whose view is still alive and the
//   code document whenever it still exists (held through the text
//   document's weak reference from construction on).
//
// Threads: message thread only.

#include "docs/display/MarkdownPreview.h"
#include "editor/mcl/editor/FullEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mcl
{

class MarkdownPreviewSyncer : public juce::Timer,
                              public juce::CodeDocument::Listener,
                              public juce::ScrollBar::Listener
{
public:
    static constexpr int refreshDelayMs = 500;

    // The editor must be alive; registers with its code document only.
    MarkdownPreviewSyncer (FullEditor& editor, vantor::MarkdownPreview& preview);
    ~MarkdownPreviewSyncer() override;

    // Listens to both vertical scroll bars (or stops); nothing when either
    // view is gone.
    void setScrollSyncEnabled (bool shouldBeEnabled);

    // Aligns the preview to the editor (fromEditor) or the editor to the
    // preview.
    void synchronise (bool fromEditor);

    // The refresh and the alignment that follows it.
    void timerCallback() override;

    void codeDocumentTextInserted (const juce::String& newText, int insertIndex) override;
    void codeDocumentTextDeleted (int startIndex, int endIndex) override;
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;

    // A renderer's y as a view position: truncated toward zero; 0 when it
    // is no finite number or beyond the int range.
    static int toViewPosition (float y) noexcept;

private:
    juce::ScrollBar* editorBar() const;
    juce::ScrollBar* previewBar() const;

    bool isSynchronising = false;
    juce::Component::SafePointer<vantor::MarkdownPreview> preview;
    juce::Component::SafePointer<FullEditor> editor;
    juce::WeakReference<TextDocument> document;

    JUCE_DECLARE_NON_COPYABLE (MarkdownPreviewSyncer)
};

} // namespace mcl
