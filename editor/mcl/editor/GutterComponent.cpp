/*
 * Draws the gutter beside a text document (line numbers, fold marks, breakpoints, stop line and
 * fading blinks) and turns clicks into fold toggles and breakpoint changes. The document works in
 * its own coordinates; the stored view transform maps its rows to the component, and its inverse
 * finds the rows to paint or hit. Painting remembers the row under the mouse, which a click falls
 * back on. Breakpoints are reference counted because an open popup can share one with the gutter,
 * so they must be detached before the gutter lets go of them. Edits from a click or menu are
 * announced to weakly held listeners, after which the gutter may no longer exist.
 */
#include "editor/mcl/editor/GutterComponent.h"

#include "editor/mcl/editor/TextEditor.h"
#include "platform/dialogs/DialogSeam.h"
#include "ui/infrastructure/PixelSnapGraphics.h"
#include "ui/lookandfeel/PathFactory.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

#include <cmath>

namespace mcl
{

namespace
{
// Reduces a transform to one factor, the mean of its two diagonal entries without their signs.
// Scales of 2 across and 1 down give 1.5; shear terms do not count.
float scaleOf (const juce::AffineTransform& t)
{
    return (std::abs (t.mat00) + std::abs (t.mat11)) * 0.5f;
}

// The first two fill a breakpoint's marker, depending on whether it stops execution or not; the
// third colours the fold marks of tinted lines.
const juce::Colour breakColour (0xff683333);
const juce::Colour logColour (0xff333368);
const juce::Colour tintColour (0xff88bec5);

// Callers style a field before they set its text, because a juce::TextEditor gives its current
// font and text colour to text inserted afterwards.
void styleCodeField (juce::TextEditor& e)
{
    e.setFont (juce::Font ("Consolas", 14.0f, juce::Font::plain));
    e.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    e.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    e.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    e.setColour (juce::TextEditor::highlightColourId, juce::Colour (0x6690ffb1));
    e.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xcc90ffb1));
    e.setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
}
} // namespace

//==============================================================================
GutterComponent::Breakpoint::Breakpoint (juce::Value::Listener* listener, int line, juce::CodeDocument& doc)
    : position (doc, juce::jmax (0, line), 0)
{
    // A maintained position moves with insertions and deletions in the document, so the breakpoint
    // stays with its text rather than with a fixed line number.
    position.setPositionMaintained (true);

    for (auto* v : { &condition, &useCondition, &enabled, &logMessage, &breakWhenHit, &blinkWhenHit })
        v->addListener (listener);
}

GutterComponent::Breakpoint::~Breakpoint()
{
    position.setPositionMaintained (false);
}

void GutterComponent::Breakpoint::detach (juce::Value::Listener* listener)
{
    // The values can outlive the gutter through a popup that shares this breakpoint; a later edit
    // there must not call a listener that is gone.
    for (auto* v : { &condition, &useCondition, &enabled, &logMessage, &breakWhenHit, &blinkWhenHit })
        v->removeListener (listener);

    // A maintained position is released through its document (also from the
    // destructor): once the gutter lets go, the document may die first.
    position.setPositionMaintained (false);
}

juce::String GutterComponent::Breakpoint::getCondition() const
{
    // The stored condition counts only while its switch is on. With "x > 3" stored and the switch
    // off the result is "true", and the stored text is kept for later.
    return (bool) useCondition.getValue() ? condition.toString() : juce::String ("true");
}

bool GutterComponent::Breakpoint::hasCondition() const
{
    // Looks at the stored text and not at the switch, so a breakpoint keeps its diamond marker
    // while its condition is switched off.
    return condition.toString() != "true";
}

juce::Path GutterComponent::Breakpoint::createMarkerPath() const
{
    // The path is built in a unit square, a diamond for a condition and a circle otherwise; paint
    // scales it to the row.
    juce::Path p;

    if (hasCondition())
    {
        p.startNewSubPath (0.0f, 0.5f);
        p.lineTo (0.5f, 0.0f);
        p.lineTo (1.0f, 0.5f);
        p.lineTo (0.5f, 1.0f);
        p.closeSubPath();
    }
    else
    {
        p.addEllipse (0.0f, 0.0f, 1.0f, 1.0f);
    }

    return p;
}

juce::String GutterComponent::Breakpoint::getInjectedCode (const juce::String& tail) const
{
    // A disabled breakpoint adds nothing, so the code that follows comes back unchanged.
    if (! (bool) enabled.getValue())
        return tail;

    // The statements are put in front of the tail without a line break. With the condition "x > 3"
    // in use, the message "x", and both blink and break on, the result is "if(x > 3){
    // Console.blink(); Console.print(x); }Console.stop(x > 3); " and then the tail.
    juce::String code;
    const auto message = logMessage.toString();
    const auto c = getCondition();
    const bool blink = (bool) blinkWhenHit.getValue();

    if (message.isNotEmpty() || blink)
    {
        if (c != "true")
            code << "if(" << c << "){ ";

        if (blink)
            code << "Console.blink(); ";

        // The message goes in as an expression, not as a string: plain words need their own quotes
        // in the field.
        if (message.isNotEmpty())
            code << "Console.print(" << message << "); ";

        if (c != "true")
            code << "}";
    }

    // The stop stands outside the if block and takes the condition as its argument, so it is
    // written even when there is nothing to log or blink.
    if ((bool) breakWhenHit.getValue())
        code << "Console.stop(" << c << "); ";

    return code + tail;
}

//==============================================================================
GutterComponent::BreakpointListener::~BreakpointListener()
{
    // Clears the weak references first, so that a gutter still listing this listener finds null
    // instead of a dead object.
    masterReference.clear();
}

void GutterComponent::BreakpointListener::breakpointsChanged (GutterComponent&) {}

//==============================================================================
void GutterComponent::BlinkHandler::addBlink (int line)
{
    // The line counts from one, as paint subtracts one to find the row. A line that blinks again
    // while fading gets a second entry, and both are painted over each other.
    entries.add ({ line, 1.0f });

    // A running timer is left alone: starting it again would reset its countdown, and a quick
    // series of blinks could hold up the fading.
    if (! isTimerRunning())
        startTimer (intervalMs);

    gutter.repaint();
}

void GutterComponent::BlinkHandler::timerCallback()
{
    // Runs backwards because removing an entry shifts those behind it. At a factor of 0.8 per tick
    // an entry drops below 0.001 and goes at the 31st tick.
    for (int i = entries.size(); --i >= 0;)
    {
        auto& e = entries.getReference (i);
        e.alpha *= 0.8f;

        if (e.alpha < 0.001f)
            entries.remove (i);
    }

    // Repaints before the timer can stop, so the last blink is also wiped from the screen.
    gutter.repaint();

    if (entries.isEmpty())
        stopTimer();
}

//==============================================================================
GutterComponent::Popup::Popup (Breakpoint::Ptr bp) : breakpoint (std::move (bp))
{
    laf.setDefaultSansSerifTypeface (juce::Font (14.0f).getTypefacePtr());
    setLookAndFeel (&laf);

    for (auto* e : { &conditionEditor, &logMessageEditor })
    {
        styleEditor (*e);
        addAndMakeVisible (*e);
    }

    conditionEditor.setText (breakpoint->condition.toString(), juce::dontSendNotification);
    logMessageEditor.setText (breakpoint->logMessage.toString(), juce::dontSendNotification);
    // The two texts reach the breakpoint through commit when Return is pressed, unlike the toggles
    // below, which share its values directly.
    conditionEditor.onReturnKey = [this] { commit (conditionEditor, breakpoint->condition); };
    logMessageEditor.onReturnKey = [this] { commit (logMessageEditor, breakpoint->logMessage); };

    // After referTo the button and the breakpoint share one value: a click changes the breakpoint
    // at once and is heard by the listeners registered on it.
    useConditionButton.getToggleStateValue().referTo (breakpoint->useCondition);
    breakButton.getToggleStateValue().referTo (breakpoint->breakWhenHit);
    blinkButton.getToggleStateValue().referTo (breakpoint->blinkWhenHit);

    for (auto* b : { &useConditionButton, &breakButton, &blinkButton })
        addAndMakeVisible (*b);

    // The popup listens too, so that the condition field follows its switch; the call after it
    // sets the state the field opens with.
    breakpoint->useCondition.addListener (this);
    updateConditionState();
    setSize (300, 178);
}

GutterComponent::Popup::~Popup()
{
    // The breakpoint is shared and may outlive the popup, so the popup has to take itself off the
    // value.
    breakpoint->useCondition.removeListener (this);
    // JUCE asserts on a look-and-feel that dies while a component uses it.
    setLookAndFeel (nullptr);
}

void GutterComponent::Popup::styleEditor (juce::TextEditor& e)
{
    e.setSelectAllWhenFocused (true);
    styleCodeField (e);
}

void GutterComponent::Popup::commit (juce::TextEditor& editor, juce::Value& target)
{
    // Stores the text before dismissing, since the box owns the popup and takes it down with it.
    // Without a box above, the value is stored all the same.
    target.setValue (editor.getText());

    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
}

void GutterComponent::Popup::updateConditionState()
{
    const bool on = (bool) breakpoint->useCondition.getValue();
    // The colour set here serves text typed later; the text already in the field has to be
    // recoloured by the next call.
    conditionEditor.setColour (juce::TextEditor::textColourId, on ? juce::Colours::white : juce::Colour (0xff808080));
    conditionEditor.applyColourToAllText (conditionEditor.findColour (juce::TextEditor::textColourId));
    conditionEditor.setEnabled (on);
}

void GutterComponent::Popup::valueChanged (juce::Value&)
{
    updateConditionState();
}

void GutterComponent::Popup::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (14.0f));
    g.drawText ("Edit condition for breakpoint", juce::Rectangle<int> (0, 0, getWidth(), juce::jmin (getHeight(), 20)),
                juce::Justification::centred);
}

void GutterComponent::Popup::resized()
{
    // At the constructor's height of 178 the border leaves 168 pixels, of which the rows and gaps
    // below take 20 + 28 + 8 + 20 + 18 + 28 + 8 + 20 = 150.
    auto b = getLocalBounds().reduced (5);
    b.removeFromTop (20);
    conditionEditor.setBounds (b.removeFromTop (28));
    b.removeFromTop (8);
    useConditionButton.setBounds (b.removeFromTop (20));
    b.removeFromTop (18);
    logMessageEditor.setBounds (b.removeFromTop (28));
    b.removeFromTop (8);
    auto row = b.removeFromTop (20);
    breakButton.setBounds (row.removeFromLeft (row.getWidth() / 2));
    blinkButton.setBounds (row);
}

//==============================================================================
GutterComponent::GutterComponent (TextDocument& doc) : document (doc)
{
    document.addFoldListener (this);
}

GutterComponent::~GutterComponent()
{
    // A call-out popup may still hold a breakpoint: it must reach neither
    // this gutter nor the document once they are gone.
    for (auto* bp : breakpoints)
        bp->detach (this);

    document.removeFoldListener (this);
}

float GutterComponent::getGutterWidth() const
{
    // Room for the digits of the last line number plus three characters: 99 lines need two digits,
    // 100 need three. An empty document counts as one digit, since the logarithm of zero is not
    // finite.
    const auto count = document.getNumLines();
    const auto digits = count < 1 ? 1 : (int) std::log10 ((double) count) + 1;
    const auto character = document.getCharacterRectangle();
    // The first breakpoint widens the gutter and removing the last narrows it. For 250 lines,
    // characters 8 wide and 16 high, and scale 1, the width is 6 * 8 = 48 without breakpoints and
    // 57.6 with one.
    const auto breakpointColumn = breakpoints.isEmpty() ? 0.0f : 0.6f * character.getHeight();
    return ((float) (digits + 3) * character.getWidth() + breakpointColumn) * scaleFactor;
}

void GutterComponent::setViewTransform (const juce::AffineTransform& t)
{
    // The scale is derived from the transform and must change together with it, because widths use
    // the one and row positions the other.
    transform = t;
    scaleFactor = scaleOf (t);
    repaint();
}

bool GutterComponent::hitTest (int x, int)
{
    // Where the component is wider than the gutter, the mouse passes through the remainder to what
    // lies beneath.
    return (float) x < getGutterWidth();
}

juce::Rectangle<float> GutterComponent::getRowBounds (const TextDocument::RowData& row) const
{
    // Only the vertical extent comes from the document; the result spans the gutter from its left
    // edge to its full width, in component coordinates.
    juce::Rectangle<float> r;

    if (row.rects.size() == 1)
    {
        r = row.rects.getFirst();
        // Leaves up to 2.6 units free below a row of one rectangle, taken off before the transform
        // so that the gap scales with the text.
        r = r.withHeight (r.getHeight() - juce::jmin (r.getHeight(), 2.6f)).transformedBy (transform);
    }
    else
    {
        const auto y = row.rects.isEmpty() ? 0.0f : row.rects.getFirst().getY();
        // A wrapped line has one full row height plus a font height for each further rectangle:
        // with 20 and 16, three rectangles give 20 + 2 * 16 = 52 before scaling.
        const auto h = document.getRowHeight() + (float) (row.rects.size() - 1) * document.getFontHeight();
        r = juce::Rectangle<float> (0.0f, y, 0.0f, h).transformedBy (transform);
    }

    return { 0.0f, r.getY(), juce::jmax (0.0f, getGutterWidth()), r.getHeight() };
}

GutterComponent::Breakpoint* GutterComponent::getBreakpoint (int line) const
{
    // Returns the first match, or null when the line has none. The pointer does not keep the
    // breakpoint alive; a caller that may remove it meanwhile has to hold a reference.
    for (auto* bp : breakpoints)
        if (bp->isAtLine (line))
            return bp;

    return nullptr;
}

void GutterComponent::sendBreakpointChangeMessage()
{
    // A listener may delete the gutter (its editor) when it hears.
    const juce::Component::SafePointer<GutterComponent> self (this);

    if (recompileOnBreakpointChange)
    {
        // Iterates over a copy, because a listener may add or remove listeners when called. One
        // that was deleted in the meantime gives null and is skipped.
        const auto copy = breakpointListeners;

        for (auto& l : copy)
        {
            if (auto* listener = l.get())
                listener->breakpointsChanged (*this);

            // Once the gutter is gone, neither the other listeners nor the repaint below may use
            // it.
            if (self == nullptr)
                return;
        }
    }

    repaint();
}

void GutterComponent::addBreakpointListener (BreakpointListener* l)
{
    // Null is ignored, and a listener added twice is still called once per change.
    if (l != nullptr && ! breakpointListeners.contains (l))
        breakpointListeners.add (l);
}

void GutterComponent::removeBreakpointListener (BreakpointListener* l)
{
    breakpointListeners.removeAllInstancesOf (l);
}

void GutterComponent::disableBreakpoints()
{
    // Markers lose their fill but keep their outline; the breakpoints' own enabled values stay as
    // they are.
    breakpointsEnabled = false;
    repaint();
}

void GutterComponent::setCurrentLine (int line)
{
    if (currentLine != line)
    {
        currentLine = line;
        repaint();
    }
}

void GutterComponent::setStopLine (int lineNumber)
{
    // Takes a line number counted from one. Anything outside the document clears the stop: with
    // ten lines, 0 and 11 both do, while 10 marks the row with index 9.
    hasStopPosition = lineNumber > 0 && lineNumber <= document.getNumLines();
    stopPosition = hasStopPosition ? juce::CodeDocument::Position (document.getCodeDocument(), lineNumber - 1, 0)
                                   : juce::CodeDocument::Position();
    repaint();
}

int GutterComponent::getStoppedLineIndex() const
{
    // Counts from zero, like the rows in paint, with -1 when no stop is set.
    return hasStopPosition ? stopPosition.getLineNumber() : -1;
}

void GutterComponent::blinkLine (int lineNumber)
{
    blinkHandler.addBlink (lineNumber);
}

juce::GlyphArrangement GutterComponent::createLineNumberGlyphs (int row) const
{
    juce::GlyphArrangement glyphs;
    // The huge line width keeps the number from being wrapped. Position and size are in document
    // units, without the view transform.
    glyphs.addJustifiedText (document.getFont().withHeight (12.0f), juce::String (row + 1), 8.0f,
                             document.lineY (row, 2), 1e10f, juce::Justification::left);
    return glyphs;
}

template <typename Predicate>
void GutterComponent::removeBreakpointsIf (Predicate&& shouldGo)
{
    // Going backwards keeps the remaining indices valid. Each breakpoint is detached before
    // removal, as a popup may hold the last reference and would otherwise still reach this gutter
    // and the document.
    for (int i = breakpoints.size(); --i >= 0;)
    {
        if (shouldGo (*breakpoints.getUnchecked (i)))
        {
            breakpoints.getUnchecked (i)->detach (this);
            breakpoints.remove (i);
        }
    }
}

juce::Rectangle<int> GutterComponent::gutterArea() const
{
    return { 0, 0, juce::jmin (getWidth(), (int) getGutterWidth()), getHeight() };
}

bool GutterComponent::findRowAt (juce::Point<float> position, TextDocument::RowData& result) const
{
    // A transform without an inverse cannot map the gutter back to the document, so no row can be
    // found.
    if (transform.isSingularity())
        return false;

    // Candidates are looked up in document coordinates, then tested in component coordinates. When
    // none contains the point, the result is left untouched.
    const auto area = gutterArea().toFloat().transformedBy (transform.inverted());

    for (const auto& row : document.rowsInArea (area))
    {
        if (document.getFoldRanges().isHidden (row.row))
            continue;

        if (getRowBounds (row).contains (position))
        {
            result = row;
            return true;
        }
    }

    return false;
}

void GutterComponent::paint (juce::Graphics& g)
{
    const auto s = scaleFactor;
    const auto w = getGutterWidth();
    const auto H = document.getRowHeight() * s;
    const auto area = gutterArea();

    g.setColour (juce::Colour (0xff2f2f2f));
    g.fillRect (area);

    // Written as a negated comparison so that a width that is not a number also ends here. The
    // background is already filled by then.
    if (! (w > 0.0f) || transform.isSingularity())
        return;

    g.setColour (juce::Colour (0xff272727));
    g.drawVerticalLine ((int) (w - 1.0f), 0.0f, (float) getHeight());
    g.reduceClipRegion (area);

    vantor::PixelSnapGraphics snap (g, *this, false);
    const auto pixel = snap.getPixelSize();
    auto& folds = document.getFoldRanges();
    // The document is asked only for the rows within the gutter's area, mapped back into its own
    // coordinates.
    const auto rows = document.rowsInArea (area.toFloat().transformedBy (transform.inverted()));
    const auto font = document.getFont();
    g.setFont (font.withHeight (s * font.getHeight() * 0.8f));

    const auto* parent = getParentComponent();
    const auto lineNumberColour = parent != nullptr ? parent->findColour (juce::CodeEditorComponent::lineNumberTextId)
                                                    : findColour (juce::CodeEditorComponent::lineNumberTextId);
    const auto mouse = getMouseXYRelative().toFloat();
    const bool mouseOver = isMouseOver (false);

    for (const auto& row : rows)
    {
        const auto rb = getRowBounds (row);
        const auto type = folds.lineState (row.row);

        if (type == FoldableLineRange::hiddenByFold)
            continue;

        const bool hovered = mouseOver && rb.contains (mouse);

        // This record outlives the painting: mouseDown uses it when no row lies under the click.
        if (hovered)
            hoveredRow = row;

        if ((row.touchedBySelection || row.row == currentLine) && ! (hovered && type == FoldableLineRange::foldedRangeStart))
        {
            g.setColour (juce::Colour (0xff444444));
            // Row bounds can be up to 2.6 units short of the row; filling at least one whole
            // scaled row height closes that gap between neighbouring rows.
            g.fillRect (rb.getX(), rb.getY(), rb.getWidth(), juce::jmax (0.0f, juce::jmax (rb.getHeight(), H)));
        }

        // The fold marks take the rightmost 15 units of the gutter, or all of it when it is
        // narrower.
        const auto fw = juce::jmin (rb.getWidth(), 15.0f * s);
        const auto fx = rb.getRight() - fw;
        auto colour = lineNumberColour.withBrightness (0.35f);

        if (folds.tintedLines[row.row])
        {
            g.setColour (juce::Colour (0x0d88bec5));
            g.fillRect (rb);
            colour = tintColour;
        }

        const auto middleX = snap.snapX (fx + fw * 0.5f);

        if (type == FoldableLineRange::rangeStart || type == FoldableLineRange::foldedRangeStart)
        {
            // In the full column of 15 units the box is 11 units high, centred with 2 units on
            // either side. Its width is rounded down to whole pixels to keep the edges sharp.
            const auto b = fw - 4.0f * s;
            const juce::Rectangle<float> box (snap.snapX (fx + (fw - b) * 0.5f), rb.getY() + (rb.getHeight() - b) * 0.5f,
                                              std::floor (b / pixel) * pixel, b);

            if (folds.tintedLines[row.row + 1])
                colour = tintColour;

            if (type == FoldableLineRange::foldedRangeStart)
            {
                g.setColour (juce::Colour (0x33ffffff));
                g.fillRect (box);
                colour = colour.withBrightness (0.7f);
            }

            g.setColour (colour);
            g.drawRect (box, 1.0f);

            // The horizontal bar alone makes a minus for an open range; the vertical bar drawn for
            // a folded one turns it into a plus.
            const auto inner = box.reduced (2.0f * s);
            g.fillRect (inner.getX(), (float) (int) inner.getCentreY(), inner.getWidth(), 1.0f);

            if (type == FoldableLineRange::foldedRangeStart)
            {
                g.fillRect (0.0f, snap.snapY (rb.getBottom()) - pixel, rb.getRight(), pixel);
                g.fillRect ((float) (int) inner.getCentreX(), inner.getY(), 1.0f, inner.getHeight());
            }
        }
        else if (type == FoldableLineRange::insideRange)
        {
            g.setColour (colour);
            g.fillRect (middleX, rb.getY(), pixel, rb.getHeight());
        }
        else if (type == FoldableLineRange::rangeEnd)
        {
            g.setColour (colour);
            // The end of a range is a vertical line that stops 2 units above the row's bottom and
            // turns right, up to 3 units before the gutter's edge.
            const auto bottom = snap.snapY (rb.getBottom() - 2.0f * s);
            g.fillRect (middleX, rb.getY(), pixel, juce::jmax (0.0f, bottom - rb.getY()));
            g.fillRect (middleX, bottom, juce::jmax (0.0f, fx + fw - 3.0f * s - middleX), pixel);
        }
    }

    // Line numbers.
    {
        // Numbers get 40 percent of the colour's own opacity: 255 becomes 102. The cast below
        // selects the overload that takes 0 to 255 instead of a fraction.
        const auto alpha = juce::jmin (255, juce::roundToInt ((float) lineNumberColour.getAlpha() * 0.4f));
        g.setColour (lineNumberColour.withAlpha ((juce::uint8) alpha));
        // The numbers end 5 pixels before the fold marks: at a width of 57.6 and scale 1 this
        // gives 32.6, so text starting at 5 ends at 37.6 and the marks begin at 42.6.
        const auto width = juce::jmax (0.0f, w - juce::jmin (w, 15.0f * s) - 10.0f);

        for (const auto& row : rows)
        {
            if (row.rects.isEmpty() || folds.isHidden (row.row))
                continue;

            // Only the first rectangle is used, so a wrapped line shows its number once, at its
            // top.
            const auto r = row.rects.getFirst().transformedBy (transform);
            g.drawText (juce::String (row.row + 1), juce::Rectangle<float> (5.0f, r.getY(), width, r.getHeight()),
                        juce::Justification::centredRight, false);
        }
    }

    // The last visible row of a line.
    const auto lastRowOf = [&] (int line, TextDocument::RowData& result)
    {
        bool found = false;

        for (const auto& row : rows)
        {
            if (row.row == line && ! folds.isHidden (line))
            {
                result = row;
                found = true;
            }
        }

        return found;
    };

    const auto stopped = getStoppedLineIndex();
    TextDocument::RowData row;

    if (stopped >= 0 && lastRowOf (stopped, row))
    {
        const auto rb = getRowBounds (row);
        g.setColour (juce::Colours::red.withAlpha ((juce::uint8) 0x0d));
        g.fillRect (rb.getX(), rb.getY(), juce::jmax (0.0f, (float) getWidth()), juce::jmax (0.0f, H));
    }

    for (auto* bp : breakpoints)
    {
        const auto line = bp->getLineNumber();

        if (! lastRowOf (line, row) || folds.lineState (line) == FoldableLineRange::hiddenByFold)
            continue;

        const auto rb = getRowBounds (row);
        // The marker's square is a row height less 12 units, set in by 6: a row of 20 at scale 1
        // gives 8 pixels. Rows of 12 units or less leave it no size.
        const juce::Rectangle<float> square (rb.getX() + 6.0f * s, rb.getY() + 6.0f * s, juce::jmax (0.0f, H - 12.0f * s),
                                             juce::jmax (0.0f, H - 12.0f * s));
        auto marker = bp->createMarkerPath();

        if (! vantor::PathHelpers::canFitInto (marker, square))
            continue;

        marker.applyTransform (marker.getTransformToScaleToFit (square, true, juce::Justification::centred));

        // Only the fill depends on the enabled state; a disabled breakpoint still shows its
        // outline.
        if ((bool) bp->enabled.getValue() && breakpointsEnabled)
        {
            g.setColour ((bool) bp->breakWhenHit.getValue() ? breakColour : logColour);
            g.fillPath (marker);
        }

        g.setColour (juce::Colour (0x66ffffff));
        g.strokePath (marker, juce::PathStrokeType (1.0f));

        if (line == stopped)
        {
            // Stroking the translucent outline again strengthens it from 40 to about 64 percent
            // opacity where execution has stopped.
            g.strokePath (marker, juce::PathStrokeType (1.0f));

            juce::Path arrow;
            arrow.addArrow ({ 0.0f, 0.0f, 1.0f, 0.0f }, 0.3f, 1.0f, 0.5f);
            const auto inner = square.reduced (2.0f * s);

            if (vantor::PathHelpers::canFitInto (arrow, inner))
            {
                arrow.applyTransform (arrow.getTransformToScaleToFit (inner, true, juce::Justification::centred));
                g.setColour (juce::Colours::white);
                g.fillPath (arrow);
            }
        }
    }

    for (const auto& blink : blinkHandler.getEntries())
    {
        if (blink.alpha == 0.0f)
            continue;

        for (const auto& r : rows)
        {
            // Blinks count lines from one, rows from zero. A blink inside a folded range stays
            // invisible but keeps fading.
            if (r.row == blink.line - 1 && ! folds.isHidden (r.row))
            {
                g.setColour (juce::Colours::white.withAlpha (blink.alpha));
                g.fillRect (getRowBounds (r).withWidth ((float) getWidth()));
            }
        }
    }
}

int GutterComponent::showBreakpointMenu (const juce::PopupMenu& menu)
{
    return vantor::platform::DialogSeam::showPopupMenu (menu, juce::PopupMenu::Options().withTargetComponent (this));
}

juce::Rectangle<int> GutterComponent::popupTarget (const TextDocument::RowData& row) const
{
    const auto rb = getRowBounds (row);
    const auto h = juce::roundToInt (rb.getHeight());
    const juce::Rectangle<int> square (juce::roundToInt (rb.getX()), juce::roundToInt (rb.getY()), h, h);

    // The call-out box lives in the top-level component, so the square at the row's left end is
    // converted to that component's coordinates.
    if (auto* top = getTopLevelComponent(); top != nullptr && top != this)
        return top->getLocalArea (this, square);

    return square;
}

void GutterComponent::showInCallOutBox (std::unique_ptr<juce::Component> content, const TextDocument::RowData& row)
{
    auto* top = getTopLevelComponent();

    // Without a visible window above the gutter there is nowhere to show the box; the content is
    // owned here and is deleted on return.
    if (top == nullptr || top == this || ! top->isShowing())
        return;

    auto& box = juce::CallOutBox::launchAsynchronously (std::move (content), popupTarget (row), top);
    box.setColour (1, juce::Colours::white);
}

bool GutterComponent::performMenuItem (int id, Breakpoint::Ptr bp, const TextDocument::RowData& row)
{
    // The result tells mouseDown whether to announce a change. Opening the popup returns false,
    // because at that point nothing has been edited.
    switch (id)
    {
        case toggleEnabled:
            bp->enabled.setValue (! (bool) bp->enabled.getValue());
            repaint();
            break;

        case editBreakpoint:
            // The popup takes its own reference, so the breakpoint stays valid there even if the
            // gutter removes it while the box is open.
            showInCallOutBox (std::make_unique<Popup> (bp), row);
            return false;

        case showInjectedCode:
        {
            auto view = std::make_unique<juce::TextEditor>();
            styleCodeField (*view);
            view->setReadOnly (true);
            view->setText (bp->getInjectedCode ({}), juce::dontSendNotification);
            const auto textWidth = view->getFont().getStringWidthFloat (view->getText());
            view->setSize ((int) std::ceil (textWidth) + 20, 24);
            showInCallOutBox (std::move (view), row);
            break;
        }

        case deleteAll:
            removeBreakpointsIf ([] (const Breakpoint&) { return true; });
            break;

        case toggleRecompile:
            recompileOnBreakpointChange = ! recompileOnBreakpointChange;
            break;

        default:
            break;
    }

    return true;
}

void GutterComponent::mouseDown (const juce::MouseEvent& e)
{
    const auto w = getGutterWidth();
    const auto s = scaleFactor;
    // The menu's loop and the listeners may delete the gutter.
    const juce::Component::SafePointer<GutterComponent> self (this);

    // The row under the click; the last one painted under the mouse when
    // none is.
    TextDocument::RowData clicked;

    if (findRowAt (e.position, clicked))
        hoveredRow = clicked;

    // Measures from the gutter's right edge in unscaled units; the scale test guards the division.
    // At a width of 57.6 and scale 1, clicks from x = 39.6 onwards toggle a fold, a strip slightly
    // wider than the drawn marks.
    if (s > 0.0f && (w - e.position.x) / s <= 18.0f)
    {
        document.getFoldRanges().toggleFoldAt (hoveredRow.row);
        return;
    }

    // Line and row are copied because a repaint during the menu's loop can change the remembered
    // row.
    const auto line = hoveredRow.row;
    const auto row = hoveredRow;

    if (e.mods.isShiftDown() || e.mods.isCommandDown())
    {
        removeBreakpointsIf ([] (const Breakpoint&) { return true; });
    }
    else if (auto* existing = getBreakpoint (line))
    {
        if (e.mods.isRightButtonDown())
        {
            // Holds the breakpoint through the menu's loop and through "Delete all breakpoints",
            // which drops the gutter's own reference.
            Breakpoint::Ptr bp (existing);
            const bool enabled = (bool) bp->enabled.getValue();

            juce::PopupMenu m;
            m.addItem (toggleEnabled, enabled ? "Disable Breakpoint" : "Enable Breakpoint");
            m.addItem (editBreakpoint, "Edit breakpoint");
            m.addItem (showInjectedCode, "Show injected code");
            m.addSeparator();
            m.addItem (deleteAll, "Delete all breakpoints");
            m.addItem (toggleRecompile, "Recompile when breakpoints change", true, recompileOnBreakpointChange);

            int result = 0;
            {
                vantor::GlobalVantorLookAndFeel laf;
                m.setLookAndFeel (&laf);
                result = showBreakpointMenu (m);
                // The menu outlives this inner block, so it must let go of the look-and-feel
                // before that is destroyed.
                m.setLookAndFeel (nullptr);
            }

            // The test for a deleted gutter has to come first, since performMenuItem works on its
            // members.
            if (self == nullptr || ! performMenuItem (result, bp, row))
                return;

            sendBreakpointChangeMessage();
        }
        else
        {
            // Removes every breakpoint on the line, not just the one found: edits that join lines
            // can bring several together.
            removeBreakpointsIf ([line] (const Breakpoint& bp) { return bp.isAtLine (line); });
            sendBreakpointChangeMessage();
        }
    }
    else
    {
        breakpoints.add (new Breakpoint (this, line, document.getCodeDocument()));
        sendBreakpointChangeMessage();
    }

    if (self == nullptr)
        return;

    // The click may have changed the gutter's width, when the first breakpoint came or the last
    // one went.
    if (auto* editor = findParentComponentOfClass<TextEditor>())
        editor->translateView (0.0f);

    repaint();
}

//==============================================================================
BreakpointManager::Listener::~Listener()
{
    // As with the gutter's listeners, weak references turn null before the object is gone.
    masterReference.clear();
}

BreakpointManager::~BreakpointManager()
{
    breakpoints.clear();
}

} // namespace mcl
