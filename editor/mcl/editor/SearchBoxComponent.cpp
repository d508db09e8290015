/*
 * Runs the text search behind the editor's search bar and draws the bar. Typing or flipping a
 * toggle starts a new search over the whole document; its matches are stored in the text document
 * as search results, which the counter, the next and previous buttons and select-all then read
 * back. Matches are found as character indices and turned into line and column selections through
 * an index of line starts. Listeners are told after the results or the selection have been
 * updated, so they can read the new state from the document. Escape and the close button do not
 * close anything here but pass an Escape key to the parent.
 */
#include "editor/mcl/editor/SearchBoxComponent.h"

#include "scripting/engine/CallDepth.h"
#include "scripting/engine/GuardedRegex.h"
#include "ui/infrastructure/RegexFunctions.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace mcl
{

namespace
{
using vantor::PathHelpers::joinPoints;
using vantor::PathHelpers::strokedOutline;

// Shared by getCounterText and resized, so the width reserved for the counter is measured on the
// very text that is drawn.
const char* const stoppedText = "Search stopped";

const juce::StringArray iconNames { "next", "prev", "close", "selectAll", "case", "regex", "whole" };

// The icons, designed in the square x 542 .. 790, y 192 .. 440.
juce::Path makeIcon (const juce::String& name)
{
    if (name == "next")
        return joinPoints ({ { 542.0f, 280.17f }, { 668.75f, 280.17f }, { 668.75f, 194.75f }, { 790.0f, 316.0f },
                             { 668.75f, 437.25f }, { 668.75f, 351.83f }, { 542.0f, 351.83f } },
                           true);

    if (name == "prev")
        return joinPoints ({ { 790.0f, 280.17f }, { 663.25f, 280.17f }, { 663.25f, 194.75f }, { 542.0f, 316.0f },
                             { 663.25f, 437.25f }, { 663.25f, 351.83f }, { 790.0f, 351.83f } },
                           true);

    if (name == "close")
        return joinPoints ({ { 666.0f, 279.62f }, { 753.62f, 192.0f }, { 790.0f, 228.38f }, { 702.38f, 316.0f },
                             { 790.0f, 403.62f }, { 753.62f, 440.0f }, { 666.0f, 352.37f }, { 578.38f, 440.0f },
                             { 542.0f, 403.62f }, { 629.63f, 316.0f }, { 542.0f, 228.38f }, { 578.38f, 192.0f } },
                           true);

    if (name == "selectAll")
    {
        // Four corner brackets with rounded corners.
        juce::Path corners;
        // The brackets are three-point open paths whose centre lines sit 14 inside the design
        // square: with a stroke 28 wide, 556 - 14 = 542 and 776 + 14 = 790 meet its edges.
        corners.startNewSubPath (556.0f, 270.0f);
        corners.lineTo (556.0f, 206.0f);
        corners.lineTo (620.0f, 206.0f);
        corners.startNewSubPath (712.0f, 206.0f);
        corners.lineTo (776.0f, 206.0f);
        corners.lineTo (776.0f, 270.0f);
        corners.startNewSubPath (776.0f, 362.0f);
        corners.lineTo (776.0f, 426.0f);
        corners.lineTo (712.0f, 426.0f);
        corners.startNewSubPath (620.0f, 426.0f);
        corners.lineTo (556.0f, 426.0f);
        corners.lineTo (556.0f, 362.0f);
        return strokedOutline (corners.createPathWithRoundedCorners (16.0f), 28.0f);
    }

    if (name == "case")
    {
        // A capital A and a small a.
        juce::Path strokes;
        strokes.startNewSubPath (558.0f, 420.0f);
        strokes.lineTo (614.0f, 214.0f);
        strokes.lineTo (670.0f, 420.0f);
        strokes.startNewSubPath (582.0f, 344.0f);
        strokes.lineTo (646.0f, 344.0f);
        strokes.addEllipse (692.0f, 320.0f, 68.0f, 96.0f);
        strokes.startNewSubPath (774.0f, 316.0f);
        strokes.lineTo (774.0f, 420.0f);
        return strokedOutline (strokes, 24.0f);
    }

    if (name == "regex")
    {
        // A dot and an asterisk.
        juce::Path p;
        p.addEllipse (546.0f, 370.0f, 66.0f, 66.0f);

        juce::Path star;
        const juce::Point<float> centre (700.0f, 280.0f);

        // Three strokes through the centre, 60 degrees apart, make six arms. For i = 0, d is (0,
        // -72), so the stroke runs vertically from y 352 to y 208.
        for (int i = 0; i < 3; ++i)
        {
            const auto angle = (float) i * juce::MathConstants<float>::pi / 3.0f;
            const juce::Point<float> d (std::sin (angle) * 72.0f, -std::cos (angle) * 72.0f);
            star.startNewSubPath (centre - d);
            star.lineTo (centre + d);
        }

        p.addPath (strokedOutline (star, 28.0f));
        return p;
    }

    if (name == "whole")
    {
        // Two closing quotation marks.
        juce::Path p;
        p.addPath (joinPoints ({ { 600.0f, 200.0f }, { 660.0f, 200.0f }, { 610.0f, 340.0f }, { 564.0f, 340.0f } }, true));
        p.addPath (joinPoints ({ { 720.0f, 200.0f }, { 780.0f, 200.0f }, { 730.0f, 340.0f }, { 684.0f, 340.0f } }, true));
        return p;
    }

    return {};
}

// The document's text as code points with the start of every line and the
// length of its text without the break (breaks: CR LF, LF, CR, as the code
// document reads them).
struct IndexedText
{
    // Copies the text into a vector because indexing a juce::String by character walks it from the
    // start, while the search needs random access.
    explicit IndexedText (const juce::String& text)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            chars.push_back (p.getAndAdvance());

        lineStarts.push_back (0);

        for (size_t i = 0; i < chars.size(); ++i)
        {
            const auto c = chars[i];

            if (c == '\r' || c == '\n')
            {
                lineLengths.push_back ((int) i - lineStarts.back());

                // A CR LF pair counts as one break: "ab\r\ncd" gives the starts 0 and 4 and the
                // lengths 2 and 2.
                if (c == '\r' && i + 1 < chars.size() && chars[i + 1] == '\n')
                    ++i;

                lineStarts.push_back ((int) i + 1);
            }
        }

        lineLengths.push_back ((int) chars.size() - lineStarts.back());
    }

    // A character index as (line, column); inside a line break the column
    // is the line's length.
    Point toPoint (int index) const
    {
        const auto it = std::upper_bound (lineStarts.begin(), lineStarts.end(), index);
        const auto line = (int) (it - lineStarts.begin()) - 1;
        const auto column = juce::jmin (index - lineStarts[(size_t) line], lineLengths[(size_t) line]);
        return { line, column };
    }

    // Reads chars[i] without a check, so i must be below chars.size().
    bool isCrLf (size_t i) const { return chars[i] == '\r' && i + 1 < chars.size() && chars[i + 1] == '\n'; }

    std::vector<juce::juce_wchar> chars;
    std::vector<int> lineStarts, lineLengths;
};

juce::juce_wchar lower (juce::juce_wchar c)
{
    return juce::CharacterFunctions::toLowerCase (c);
}
} // namespace

//==============================================================================
SearchBoxComponent::Listener::~Listener()
{
    // From here on the weak references held by search boxes read null, and sendSearchChangeMessage
    // skips this listener.
    masterReference.clear();
}

void SearchBoxComponent::Listener::searchItemsChanged() {}

// Next and previous name this box as their button listener and arrive in buttonClicked; the other
// buttons get onClick lambdas below.
SearchBoxComponent::SearchBoxComponent (TextDocument& doc, float fontScale)
    : document (doc),
      caseButton ("case", nullptr, *this),
      regexButton ("regex", nullptr, *this),
      wholeButton ("whole", nullptr, *this),
      nextButton ("next", this, *this),
      prevButton ("prev", this, *this),
      selectAllButton ("selectAll", nullptr, *this),
      closeButton ("close", nullptr, *this)
{
    const auto font = document.getFont();
    searchField.setFont (font.withHeight (fontScale * font.getHeight()));
    searchField.setCaretVisible (true);
    searchField.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xff000000));
    // Key listeners hear a key before the text editor handles it, which lets keyPressed take
    // Return and Escape away from the field.
    searchField.addKeyListener (this);
    searchField.addListener (this);
    addAndMakeVisible (searchField);

    const std::pair<vantor::VantorShapeButton*, const char*> tips[] = {
        { &caseButton, "Case sensitive search" },   { &regexButton, "Enable regex pattern matching" },
        { &wholeButton, "Search for whole word" },  { &nextButton, "Goto next match (Return)" },
        { &prevButton, "Goto previous match" },     { &selectAllButton, "Select all occurrences" },
        { &closeButton, "Close search (Escape)" }
    };

    for (const auto& [button, tip] : tips)
    {
        button->setTooltip (tip);
        addAndMakeVisible (*button);
    }

    for (auto* toggle : { &caseButton, &regexButton, &wholeButton })
    {
        toggle->setToggleModeWithColourChange();
        toggle->onClick = [this] { search (searchField.getText()); };
    }

    caseButton.setToggleStateAndUpdateIcon (true, true);
    regexButton.setToggleStateAndUpdateIcon (false, true);
    wholeButton.setToggleStateAndUpdateIcon (false, true);

    selectAllButton.onClick = [this] { selectAllMatches(); };
    closeButton.onClick = [this] { sendKeyToParent (juce::KeyPress (juce::KeyPress::escapeKey)); };
}

SearchBoxComponent::~SearchBoxComponent()
{
    // The results are cleared before the message goes out, so a listener that reads them finds
    // none left from this box.
    document.setSearchResults ({});
    sendSearchChangeMessage();
}

void SearchBoxComponent::addSearchListener (Listener* l)
{
    // Adding the same listener twice has no effect; it would otherwise be called twice for each
    // change.
    for (auto& existing : searchListeners)
        if (existing.get() == l)
            return;

    searchListeners.add (l);
}

void SearchBoxComponent::sendSearchChangeMessage()
{
    // Iterating over a copy lets a listener add or remove listeners during its call. The loop uses
    // nothing but the copy, and entries whose listener has died are null.
    const auto copy = searchListeners;

    for (auto& l : copy)
        if (auto* listener = l.get())
            listener->searchItemsChanged();
}

// Returns the matches of the text under the current toggles. An empty result with stopped set
// means the regex search was given up, not that nothing matches.
juce::Array<Selection> SearchBoxComponent::findMatches (const juce::String& text, bool& stopped) const
{
    juce::Array<Selection> matches;
    stopped = false;

    // The matching loop further down reads pattern[0] and so relies on the text not being empty.
    if (text.isEmpty())
        return matches;

    const auto content = document.getCodeDocument().getAllContent();
    const IndexedText doc (content);
    const auto toSelection = [&doc] (int start, int end)
    {
        const auto a = doc.toPoint (start);
        const auto b = doc.toPoint (end);
        return Selection (a.x, a.y, b.x, b.y);
    };

    // The regex branch returns on its own; the case and whole-word toggles are read only after it.
    if (regexButton.getToggleState())
    {
        bool finished = true;
        juce::Array<juce::Range<int>> ranges;
        {
            // The search runs at every keystroke on the message thread.
            const vantor::ScriptDeadline::Scope limit (maxRegexSeconds);
            ranges = vantor::RegexFunctions::getMatchRanges (text, content, &finished);
        }

        // The walk ends after the most matches it may take: the rest of
        // the document is not searched, and the count would fall short.
        stopped = ! finished || ranges.size() >= vantor::GuardedRegex<wchar_t>::maxMatches - 1;

        // A partial list is discarded, so that neither the counter nor the next and previous
        // buttons work on an incomplete set.
        if (stopped)
            return matches;

        for (const auto& r : ranges)
            matches.add (toSelection (r.getStart(), r.getEnd()));

        return matches;
    }

    const bool matchCase = caseButton.getToggleState();
    const bool wholeWord = wholeButton.getToggleState();
    // Folding goes character by character on both the text and the document, so positions stay
    // those of the unfolded document.
    const auto fold = [matchCase] (juce::juce_wchar c) { return matchCase ? c : lower (c); };
    std::vector<juce::juce_wchar> pattern;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        pattern.push_back (fold (p.getAndAdvance()));

    const auto& chars = doc.chars;
    const auto size = chars.size();
    const auto length = pattern.size();

    // Every place where the text occurs, overlapping ones too, in one pass
    // (Knuth-Morris-Pratt): linear in the document and the text, whatever
    // they repeat.
    std::vector<size_t> border (length, 0);

    // border[i] is the length of the longest proper prefix of the pattern that also ends at i, the
    // point to resume from after a mismatch. "abab" gives 0, 0, 1, 2.
    for (size_t i = 1, k = 0; i < length; ++i)
    {
        while (k > 0 && pattern[i] != pattern[k])
            k = border[k - 1];

        if (pattern[i] == pattern[k])
            ++k;

        border[i] = k;
    }

    // The bound check covers an occurrence that ends at the end of the document. An underscore is
    // neither letter nor digit, so "foo" counts as a whole word in "foo_bar".
    const auto isWordCharacter = [&chars, size] (size_t i) { return i < size && juce::CharacterFunctions::isLetterOrDigit (chars[i]); };

    for (size_t i = 0, k = 0; i < size; ++i)
    {
        const auto c = fold (chars[i]);

        // After a full match k equals length and has to fall back before pattern[k] is read. This
        // also keeps overlaps: "aa" in "aaa" matches at 0, k drops from 2 to 1, and the next
        // character completes the match at 1.
        while (k > 0 && (k == length || c != pattern[k]))
            k = border[k - 1];

        if (c == pattern[k])
            ++k;

        if (k != length)
            continue;

        // i is the last character of the occurrence: with i = 4 and length 3 it starts at 2.
        const auto start = i + 1 - length;

        // The scan steps over a CR LF at once: nothing starts at its LF.
        if (start > 0 && doc.isCrLf (start - 1))
            continue;

        // One character at a CR LF break covers the whole break.
        const bool wholeBreak = length == 1 && doc.isCrLf (start);
        // The end is exclusive; past a whole CR LF it falls on column 0 of the next line.
        const auto end = wholeBreak ? start + 2 : start + length;

        // Whole words: the occurrence widened over the letters and digits
        // around it must still be the text alone.
        if (wholeWord && (wholeBreak || (start > 0 && isWordCharacter (start - 1)) || isWordCharacter (end)))
            continue;

        matches.add (toSelection ((int) start, (int) end));
    }

    return matches;
}

void SearchBoxComponent::search (const juce::String& text)
{
    bool stopped = false;
    // Results and the stopped flag are both in place before the repaint and the message, since the
    // counter text depends on the two together.
    document.setSearchResults (findMatches (text, stopped));
    searchStopped = stopped;
    repaint();
    sendSearchChangeMessage();
}

juce::String SearchBoxComponent::getCounterText() const
{
    if (searchStopped)
        return stoppedText;

    return juce::String (document.getSearchResults().size()) + " matches";
}

void SearchBoxComponent::textEditorTextChanged (juce::TextEditor&)
{
    search (searchField.getText());
}

// Moves the selection to the nearest match after the caret, or before it for the previous button,
// wrapping round at either end. With matches starting at columns 2, 10 and 20 of one line and the
// caret at 12, next picks 20 and previous picks 10; from 25, next wraps to 2. The scan takes the
// first hit, so it relies on the results being in document order.
void SearchBoxComponent::buttonClicked (juce::Button* b)
{
    const auto matches = document.getSearchResults();
    Point caret;

    if (document.getNumSelections() > 0)
        caret = document.getSelection (0).oriented().head;

    Selection target;

    if (! matches.isEmpty())
    {
        const auto startOf = [] (const Selection& s) { return s.oriented().head; };

        if (b == &prevButton)
        {
            // The last match is the wrapped choice, kept when no match starts before the caret.
            target = matches.getLast();

            for (int i = matches.size(); --i >= 0;)
            {
                if (Selection::isBefore (startOf (matches.getReference (i)), caret))
                {
                    target = matches.getReference (i);
                    break;
                }
            }
        }
        else
        {
            // The first match is the wrapped choice, kept when no match starts after the caret.
            target = matches.getFirst();

            for (const auto& m : matches)
            {
                if (Selection::isBefore (caret, startOf (m)))
                {
                    target = m;
                    break;
                }
            }
        }
    }

    // SelectionAction resets the remembered column.
    document.getSelectionUndoManager()->perform (new TextDocument::SelectionAction (document, { target.oriented() }));
    sendSearchChangeMessage();
}

void SearchBoxComponent::selectAllMatches()
{
    // Taken as a copy, because the stored results are cleared below once the matches have become
    // the selection.
    const auto matches = document.getSearchResults();
    // The undo manager takes ownership of the action.
    document.getSelectionUndoManager()->perform (new TextDocument::SelectionAction (document, matches));
    document.setSearchResults ({});
    repaint();
    sendSearchChangeMessage();
}

void SearchBoxComponent::sendKeyToParent (const juce::KeyPress& key)
{
    // The key is delivered from the message loop, after the current key or click handler has
    // returned, so a parent that deletes this box in response does not pull it away from under
    // running code. The lambda holds no pointer to the box, and the safe pointer reads null if the
    // parent is gone by then.
    juce::Component::SafePointer<juce::Component> parent (getParentComponent());

    juce::MessageManager::callAsync ([parent, key]
    {
        if (auto* p = parent.getComponent())
            p->keyPressed (key);
    });
}

bool SearchBoxComponent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto mods = key.getModifiers();
    // Return or Escape with a modifier is not taken here: false passes it on to the text field.
    const bool plain = ! (mods.isShiftDown() || mods.isCommandDown() || mods.isCtrlDown() || mods.isAltDown());

    if (plain && key.getKeyCode() == juce::KeyPress::returnKey)
    {
        // Triggers the button rather than calling buttonClicked, so Return takes the same route as
        // a mouse click; the click itself arrives asynchronously.
        nextButton.triggerClick();
        return true;
    }

    if (plain && key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        sendKeyToParent (key);
        return true;
    }

    return false;
}

juce::Path SearchBoxComponent::createPath (const juce::String& name) const
{
    // Registers the names on the first call; later calls find them present and add nothing.
    for (const auto& n : iconNames)
        ids.addIfNotAlreadyThere (n);

    return iconNames.contains (name) ? makeIcon (name) : juce::Path();
}

juce::Font SearchBoxComponent::counterFont() const
{
    // Derived from the field's font, so the counter follows the scale given to the constructor: a
    // field height of 20 gives 16.
    const auto f = searchField.getFont();
    return f.withHeight (f.getHeight() * 0.8f).boldened();
}

void SearchBoxComponent::paint (juce::Graphics& g)
{
    juce::DropShadow (juce::Colour (0xcc000000), 5, {}).drawForRectangle (g, getLocalBounds());
    g.fillAll (juce::Colour (0xff444444));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    g.setFont (counterFont());
    g.drawText (getCounterText(), juce::Rectangle<int> (8, 0, juce::jmax (0, getWidth() - 16), getHeight()),
                juce::Justification (33), true);
}

void SearchBoxComponent::resized()
{
    // R is where the field ends and the right-hand buttons begin; T is where the toggles begin.
    // With W = 600 and a counter 100 wide, R is 462 and T is 100: the toggle icons start at 112,
    // 144 and 176, the field spans 196 to 462, and the close icon covers 580 to 600.
    const auto W = getWidth();
    const auto H = getHeight();
    const auto R = W - 138;
    // The counter's room fits a four-digit count and the stopped search's
    // text, which is wider.
    const auto font = counterFont();
    const auto counterWidth = juce::jmax (font.getStringWidthFloat ("1230 matches"), font.getStringWidthFloat (stoppedText));
    // Paint draws the counter from x 8 and the first toggle icon starts at T + 12, so text of the
    // measured width ends before it. In a narrow box T is held at R instead.
    const auto T = juce::jmin (W - 138, (int) std::ceil (counterWidth));

    // Each icon: its 32-pixel slot less 6 on every side.
    const auto place = [H] (juce::Component& c, int x) { c.setBounds (x + 6, 8, 20, juce::jmax (0, H - 16)); };

    place (prevButton, R + 6);
    place (nextButton, R + 38);
    place (selectAllButton, R + 70);
    place (closeButton, R + 112);
    place (caseButton, T + 6);
    place (regexButton, T + 38);
    place (wholeButton, T + 70);

    // The field takes what is left between the two groups of icons; its width is held at 0 when
    // nothing remains.
    searchField.setBounds (T + 96, 2, juce::jmax (0, W - 138 - T - 96), juce::jmax (0, H - 4));
}

} // namespace mcl
