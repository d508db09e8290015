#pragma once

// CodeMap: the miniature of the whole document beside the editor of a full
// editor frame (FullEditor.h). Every character is a small bar in the colour
// of its token (the host editor's tokeniser and colour scheme), its alpha
// varied from character to character so that the text's texture shows. On
// the miniature it marks the selections (0x660000FF), the lines the editor
// shows (0x33808080) and, while the mouse is over it, the band of lines a
// click would bring into view (0x1AFFFFFF).
//
// - The strip shows a window of min(height / 2, lines) lines that slides
//   with the editor's visible lines (`setVisibleLines`). Documents of
//   `maxLines` lines or more turn the map off: no cells, no painting.
// - A strip that can show no line (under 2 pixels high, an empty code
//   document without any line, or no width) computes no cells and draws
//   nothing.
// - Cells are rebuilt 300 ms after the last edit or selection change
//   (`rebuildTimer`), on every resize and when the map becomes visible
//   after a skipped rebuild; painting only walks those of the window's
//   lines. A character right of the strip's edge gets no cell, so a long
//   line costs the cells the strip can show (a selected tail still marks
//   its row up to the edge).
// - Mouse: a left press starts a smoothed jump (the map's own timer, 60 ms
//   steps, each halving the distance; the release finishes it at once), a
//   drag scrolls like a scroll bar, the right button opens the menu of
//   widths and the hover preview switch, which the frame stores through
//   `FullEditor::saveSetting` ("MapWidth", "EnableHover").
// - The hover preview (HoverPreview) is a readable rendering of the lines
//   under the mouse at two thirds of the editor's text size, a child of the
//   map's parent, placed left of the strip with the frame's aspect ratio.
//   None is made without an enclosing frame or for a frame without size.
//
// Threads: message thread only.

#include "editor/mcl/document/TextDocument.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace mcl
{

class FullEditor;

class CodeMap : public juce::Component,
                public juce::CodeDocument::Listener,
                public juce::Timer,
                public Selection::Listener
{
public:
    // One character of the document (line breaks included) that reaches
    // into the strip.
    struct Cell
    {
        int line = 0;
        bool isUpper = false;
        // Token colour with the character's alpha; transparent for blanks.
        juce::Colour colour;
        int characterPosition = 0;
        // In strip coordinates before scrolling.
        juce::Rectangle<float> area;
    };

    // The floating rendering of the lines under the mouse.
    class HoverPreview : public juce::Component
    {
    public:
        HoverPreview (CodeMap& owner, int line);

        // The rows around the line that the preview's height holds.
        void setCentreLine (int line);
        void paint (juce::Graphics& g) override;

        juce::Range<int> getRows() const noexcept { return rows; }
        int getCentreLine() const noexcept { return centreLine; }

    private:
        CodeMap& owner;
        juce::Range<int> rows;
        int centreLine = 0;
        float zoom = 1.0f;

        JUCE_DECLARE_NON_COPYABLE (HoverPreview)
    };

    // Documents of this many lines or more turn the map off.
    static constexpr int maxLines = 10000;
    static constexpr int rebuildDelayMs = 300;
    static constexpr int scrollStepMs = 60;
    static constexpr int maxPreviewWidth = 600;

    // The menu's item ids.
    enum MenuId
    {
        smallWidthId = 1,
        normalWidthId = 2,
        hoverPreviewId = 3
    };

    explicit CodeMap (TextDocument& doc);
    ~CodeMap() override;

    // Whether hovering shows the preview (the setting "EnableHover", which
    // the frame writes here).
    void setHoverPreviewEnabled (bool on) noexcept { hoverPreviewEnabled = on; }
    bool isHoverPreviewEnabled() const noexcept { return hoverPreviewEnabled; }

    // Removes the hover preview when one shows (fading it out).
    void clearHoverPreview();

    void rebuild();
    void setVisibleLines (juce::Range<int> lines);
    bool isActive() const;
    int getNumLinesToShow() const;
    float getYForLine (int line) const;
    float getLineForY (float y) const;
    // Where the preview goes for the mouse's y; empty without a frame with
    // a size.
    juce::Rectangle<int> getPreviewBounds (const juce::MouseEvent& e);

    // The menu of the right button, and what its result does.
    juce::PopupMenu createMenu() const;
    void handleMenuResult (int result);

    // State, for the frame and the tests.
    const juce::Array<Cell>& getCells() const noexcept { return cells; }
    juce::Range<int> getVisibleLines() const noexcept { return visibleLines; }
    juce::Range<int> getDisplayedLines() const noexcept { return displayedLines; }
    float getScrollPosition() const noexcept { return scrollPosition; }
    float getScrollTarget() const noexcept { return scrollTarget; }
    int getHoverLine() const noexcept { return hoverLine; }
    bool isDragging() const noexcept { return dragging; }
    bool isDirty() const noexcept { return dirty; }
    HoverPreview* getHoverPreview() const noexcept { return preview.get(); }
    bool isRebuildPending() const noexcept { return rebuildTimer.isTimerRunning(); }

    // The alpha of a character's cell (before the visibility factor).
    static juce::uint8 getCharacterAlpha (juce::juce_wchar c);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void codeDocumentTextInserted (const juce::String& newText, int insertIndex) override;
    void codeDocumentTextDeleted (int startIndex, int endIndex) override;

    // One step of the scroll animation.
    void timerCallback() override;

    void selectionChanged() override;
    void displayedLineRangeChanged (juce::Range<int> newRange) override;

    TextDocument& document;

private:
    struct RebuildTimer : public juce::Timer
    {
        explicit RebuildTimer (CodeMap& m) : map (m) {}
        void timerCallback() override
        {
            map.rebuild();
            stopTimer();
        }
        CodeMap& map;
    };

    FullEditor* findHost();
    // Centres the editor on the line through the document's displayed range.
    void centreEditorOn (int line);
    // Fades the preview out and deletes it.
    void removePreview();

    RebuildTimer rebuildTimer { *this };
    std::unique_ptr<HoverPreview> preview;
    juce::Array<Cell> cells;
    bool dirty = false;
    bool hoverPreviewEnabled = true;
    float scrollPosition = 0.0f;
    float scrollTarget = 0.0f;
    int hoverLine = -1;
    bool dragging = false;
    juce::Range<int> visibleLines;
    juce::Range<int> displayedLines;

    JUCE_DECLARE_NON_COPYABLE (CodeMap)
};

} // namespace mcl
