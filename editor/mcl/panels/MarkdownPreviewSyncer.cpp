#include "editor/mcl/panels/MarkdownPreviewSyncer.h"

#include <cmath>
#include <limits>

namespace mcl
{

MarkdownPreviewSyncer::MarkdownPreviewSyncer (FullEditor& e, vantor::MarkdownPreview& p)
    : preview (&p), editor (&e), document (&e.editor.getTextDocument())
{
    document->getCodeDocument().addListener (this);
}

MarkdownPreviewSyncer::~MarkdownPreviewSyncer()
{
    // Each bar on its own: the other view may be gone already.
    if (auto* bar = editorBar())
        bar->removeListener (this);

    if (auto* bar = previewBar())
        bar->removeListener (this);

    if (auto* doc = document.get())
        doc->getCodeDocument().removeListener (this);

    preview = nullptr;
    editor = nullptr;
    stopTimer();
}

juce::ScrollBar* MarkdownPreviewSyncer::editorBar() const
{
    return editor != nullptr ? &editor->editor.getVerticalScrollBar() : nullptr;
}

juce::ScrollBar* MarkdownPreviewSyncer::previewBar() const
{
    return preview != nullptr ? &preview->getViewport().getVerticalScrollBar() : nullptr;
}

int MarkdownPreviewSyncer::toViewPosition (float y) noexcept
{
    const auto v = (double) y;

    if (! std::isfinite (v) || v >= (double) std::numeric_limits<int>::max() + 1.0
        || v <= (double) std::numeric_limits<int>::min() - 1.0)
        return 0;

    return (int) v;
}

void MarkdownPreviewSyncer::setScrollSyncEnabled (bool shouldBeEnabled)
{
    if (preview == nullptr || editor == nullptr)
        return;

    for (auto* bar : { previewBar(), editorBar() })
    {
        if (shouldBeEnabled)
            bar->addListener (this);
        else
            bar->removeListener (this);
    }
}

void MarkdownPreviewSyncer::timerCallback()
{
    if (preview == nullptr || editor == nullptr)
        return;

    {
        const juce::ScopedValueSetter<bool> ignoreScroll (preview->getRenderer().ignoreScroll, true);
        const juce::ScopedValueSetter<bool> guard (isSynchronising, true);

        if (preview->isShowing())
            preview->getInternalComponent().setNewText (editor->editor.getTextDocument().getCodeDocument().getAllContent(), false);

        stopTimer();
    }

    if (! isSynchronising)
        synchronise (true);
}

void MarkdownPreviewSyncer::synchronise (bool fromEditor)
{
    if (isSynchronising || preview == nullptr || editor == nullptr)
        return;

    if (! preview->isVisible() || ! editor->isVisible())
        return;

    const juce::ScopedValueSetter<bool> guard (isSynchronising, true);
    auto& renderer = preview->getRenderer();
    auto& viewport = preview->getViewport();

    if (fromEditor)
    {
        const auto line = editor->editor.getFirstLineOnScreen();
        const auto y = renderer.getYForLine (line);
        viewport.setViewPosition (0, toViewPosition (y));

        // The viewport's bar tells its listeners later; told now, while the
        // guard holds, the move does not come back to the editor.
        viewport.getVerticalScrollBar().handleUpdateNowIfNeeded();
        viewport.getHorizontalScrollBar().handleUpdateNowIfNeeded();
    }
    else
    {
        // The bar's position is the view's new one: the bar tells its
        // listeners the newest first, so the viewport may not have
        // followed it yet.
        const auto y = (float) viewport.getVerticalScrollBar().getCurrentRangeStart();
        editor->editor.setFirstLineOnScreen (renderer.getLineForY (y));
    }
}

void MarkdownPreviewSyncer::codeDocumentTextInserted (const juce::String&, int)
{
    startTimer (refreshDelayMs);
}

void MarkdownPreviewSyncer::codeDocumentTextDeleted (int, int)
{
    startTimer (refreshDelayMs);
}

void MarkdownPreviewSyncer::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    const auto fromEditor = editor != nullptr && bar == &editor->editor.getVerticalScrollBar();

    // A bar tells its listeners the newest first: the editor takes its
    // bar's position now (it does the same again when its own turn comes),
    // so that its first line on screen is the new one.
    if (fromEditor && ! isSynchronising)
        editor->editor.scrollBarMoved (bar, newRangeStart);

    synchronise (fromEditor);
}

} // namespace mcl
