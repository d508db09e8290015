#pragma once

// GutterComponent: the strip at the text editor's left edge with 1-based
// line numbers, the fold boxes of the document's foldable ranges, the
// current-line and stop bands, fading line blinks and script breakpoints.
// The editor owns one, gives it the bounds of its whole text area and its
// view transform; the gutter paints and takes clicks only in its left strip
// of width `getGutterWidth`:
//
//   ((digits of the line count + 3) x character width
//    + (0.6 x line height while there are breakpoints)) x scale
//
// Clicks: the rightmost 18 unscaled pixels fold or unfold the range that
// starts on the line (nothing else); left of them a click on a line without
// a breakpoint adds one, a left click on a line with breakpoints removes
// them all, a right click there opens the breakpoint menu (disable, edit in
// a call-out popup, show the injected code, delete all, recompile on
// change) and shift or command with a click removes every breakpoint
// without a change message. After each breakpoint click the editor around
// it refreshes its view (the gutter's width may have changed).
//
// A breakpoint is not a debugger hook: it turns into script text that the
// script's owner injects (`Breakpoint::getInjectedCode`). The gutter's
// listeners hear `breakpointsChanged` after every change while
// `recompileOnBreakpointChange` is set (a modifier click excepted).
//
// Construction: breakpoints drawn filled, recompiling on change, no current
// line (-1), no stop position; blinks fade every 30 ms.
//
// BreakpointManager: a container of breakpoints and listeners for an owner
// outside the editor; the editor itself never makes one.
//
// Threads: message thread only.

#include "editor/mcl/document/TextDocument.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace mcl
{

class GutterComponent : public juce::Component,
                        public FoldableLineRange::Listener,
                        public juce::Value::Listener
{
public:
    // One breakpoint: its six values (each with the gutter as listener) and
    // a maintained position at column 0 of its line, so it follows edits.
    class Breakpoint : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<Breakpoint>;
        using List = juce::ReferenceCountedArray<Breakpoint>;

        // A negative line gives line 0, one at or past the end the end of
        // the last line.
        Breakpoint (juce::Value::Listener* listener, int line, juce::CodeDocument& doc);
        ~Breakpoint() override;

        int getLineNumber() const { return position.getLineNumber(); }
        bool isAtLine (int line) const { return getLineNumber() == line; }

        // The condition as text while it is used, else "true".
        juce::String getCondition() const;
        // The condition text differs from "true" (whether used or not).
        bool hasCondition() const;
        // A diamond in (0, 0, 1, 1) for a condition other than "true", else
        // a circle.
        juce::Path createMarkerPath() const;
        // The script text of the breakpoint followed by tail: nothing but
        // the tail while disabled; else an optional guarded blink and print,
        // then "Console.stop(condition); " when it breaks.
        juce::String getInjectedCode (const juce::String& tail) const;

        // Called when the breakpoint leaves its gutter (or the gutter goes):
        // the listener stops hearing its values and its position stops
        // following the document. A call-out popup may hold the breakpoint
        // after the gutter and its document are gone.
        void detach (juce::Value::Listener* listener);

        juce::Value condition { juce::var ("true") };
        juce::Value useCondition { juce::var (true) };
        juce::Value enabled { juce::var (true) };
        juce::Value logMessage;
        juce::Value breakWhenHit { juce::var (true) };
        juce::Value blinkWhenHit { juce::var (false) };
        juce::CodeDocument::Position position;

    private:
        JUCE_DECLARE_NON_COPYABLE (Breakpoint)
    };

    class BreakpointListener
    {
    public:
        virtual ~BreakpointListener();
        virtual void breakpointsChanged (GutterComponent& gutter);

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (BreakpointListener)
    };

    // Fading line highlights: each tick multiplies every alpha by 0.8 and
    // drops what falls below 0.001; stops when none is left.
    class BlinkHandler : public juce::Timer
    {
    public:
        struct Entry
        {
            int line = 0; // 1-based
            float alpha = 0.0f;
        };

        static constexpr int intervalMs = 30;

        explicit BlinkHandler (GutterComponent& g) : gutter (g) {}

        void addBlink (int line);
        void timerCallback() override;
        const juce::Array<Entry>& getEntries() const noexcept { return entries; }

    private:
        juce::Array<Entry> entries;
        GutterComponent& gutter;
    };

    // The breakpoint editor shown in a call-out box (300 x 178): condition,
    // "Use Condition", log message, "Break when hit", "Blink when hit".
    // Return in a text field stores its text and closes the box; nothing
    // else commits. It uses a look-and-feel of its own, which it lets go of
    // before it is destroyed.
    class Popup : public juce::Component, public juce::Value::Listener
    {
    public:
        explicit Popup (Breakpoint::Ptr bp);
        ~Popup() override;

        void paint (juce::Graphics& g) override;
        void resized() override;
        void valueChanged (juce::Value& v) override;

        juce::LookAndFeel_V4 laf;
        Breakpoint::Ptr breakpoint;
        juce::TextEditor conditionEditor;
        juce::ToggleButton useConditionButton { "Use Condition" };
        juce::TextEditor logMessageEditor;
        juce::ToggleButton breakButton { "Break when hit" };
        juce::ToggleButton blinkButton { "Blink when hit" };

    private:
        void updateConditionState();
        static void styleEditor (juce::TextEditor& editor);
        void commit (juce::TextEditor& editor, juce::Value& target);

        JUCE_DECLARE_NON_COPYABLE (Popup)
    };

    // The breakpoint menu's ids.
    enum MenuIds
    {
        toggleEnabled = 1,
        editBreakpoint = 2,
        deleteAll = 3,
        toggleRecompile = 4,
        showInjectedCode = 5
    };

    explicit GutterComponent (TextDocument& doc);
    ~GutterComponent() override;

    float getGutterWidth() const;
    void setViewTransform (const juce::AffineTransform& t);
    bool hitTest (int x, int y) override;
    juce::Rectangle<float> getRowBounds (const TextDocument::RowData& row) const;

    // The first breakpoint on the line, or null.
    Breakpoint* getBreakpoint (int line) const;
    const Breakpoint::List& getBreakpoints() const noexcept { return breakpoints; }

    // breakpointsChanged on every living listener, in order, while
    // recompileOnBreakpointChange is set; always repaints. A listener may
    // delete the gutter: the rest then hear nothing.
    void sendBreakpointChangeMessage();
    void addBreakpointListener (BreakpointListener* l);
    void removeBreakpointListener (BreakpointListener* l);

    // Breakpoints are drawn as outlines only from now on; repaints.
    void disableBreakpoints();
    bool areBreakpointsEnabled() const noexcept { return breakpointsEnabled; }

    // The line (an index) that gets the current-line band; -1 for none.
    void setCurrentLine (int line);
    int getCurrentLine() const noexcept { return currentLine; }

    // Where the script stopped, as a 1-based line; 0 or less clears it.
    void setStopLine (int lineNumber);
    // The stopped line's index, -1 when none is set.
    int getStoppedLineIndex() const;

    // A white highlight of the (1-based) line that fades out.
    void blinkLine (int lineNumber);
    const BlinkHandler& getBlinkHandler() const noexcept { return blinkHandler; }

    bool isRecompilingOnBreakpointChange() const noexcept { return recompileOnBreakpointChange; }
    void setRecompileOnBreakpointChange (bool on) { recompileOnBreakpointChange = on; }

    float getScaleFactor() const noexcept { return scaleFactor; }
    const TextDocument::RowData& getHoveredRow() const noexcept { return hoveredRow; }

    // The 1-based number of the row as glyphs at x 8 on its baseline.
    juce::GlyphArrangement createLineNumberGlyphs (int row) const;

    // Carries out a breakpoint menu choice for the breakpoint whose row is
    // given (0: dismissed, nothing but the change message). False for
    // "Edit breakpoint", after which no change message is due.
    bool performMenuItem (int id, Breakpoint::Ptr bp, const TextDocument::RowData& row);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

    void foldStateChanged (FoldableLineRange::WeakPtr) override { repaint(); }
    void rootWasRebuilt (FoldableLineRange::WeakPtr) override { repaint(); }
    void valueChanged (juce::Value&) override { sendBreakpointChangeMessage(); }

protected:
    // Shows the breakpoint menu and gives the chosen id (0 dismissed);
    // through the platform dialog seam.
    virtual int showBreakpointMenu (const juce::PopupMenu& menu);

private:
    // The row whose bounds hold the position, when one does.
    bool findRowAt (juce::Point<float> position, TextDocument::RowData& result) const;
    // The area the gutter fills: (0, 0, min(width, int(gutter width)), height).
    juce::Rectangle<int> gutterArea() const;
    // Removes the breakpoints that the predicate picks, after letting go
    // of their values.
    template <typename Predicate>
    void removeBreakpointsIf (Predicate&& shouldGo);
    juce::Rectangle<int> popupTarget (const TextDocument::RowData& row) const;
    void showInCallOutBox (std::unique_ptr<juce::Component> content, const TextDocument::RowData& row);

    bool breakpointsEnabled = true;
    BlinkHandler blinkHandler { *this };
    bool recompileOnBreakpointChange = true;
    // The stopped line's index in its line field (a position made from the
    // 1-based number would clamp the last line onto the one before); a
    // position without a document when none is set.
    juce::CodeDocument::Position stopPosition;
    bool hasStopPosition = false;
    juce::Array<juce::WeakReference<BreakpointListener>> breakpointListeners;
    Breakpoint::List breakpoints;
    TextDocument::RowData hoveredRow;
    int currentLine = -1;
    float scaleFactor = 1.0f;
    TextDocument& document;
    juce::AffineTransform transform;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GutterComponent)
    JUCE_DECLARE_NON_COPYABLE (GutterComponent)
};

// Breakpoints and their listeners kept for an owner outside the editor.
class BreakpointManager
{
public:
    class Listener
    {
    public:
        virtual ~Listener();
        virtual void breakpointsChanged (BreakpointManager& manager) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    BreakpointManager() = default;
    virtual ~BreakpointManager();

    juce::Array<juce::WeakReference<Listener>> listeners;
    GutterComponent::Breakpoint::List breakpoints;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (BreakpointManager)
    JUCE_DECLARE_NON_COPYABLE (BreakpointManager)
};

} // namespace mcl
