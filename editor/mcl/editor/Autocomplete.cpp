/*
 * Shows a list of completions for the text being typed and hands the chosen one to the editor. The
 * constructor gathers the tokens once; setInput then filters and sorts them for each new input and
 * rebuilds one Item per match. selectedIndex and displayedRange, the window of rows in view, are
 * the state that keys, wheel and scroll bar change, and resized places the rows from it. The popup
 * does not delete itself: a choice, a cancel or an empty list ends in the editor's
 * closeAutocomplete, after which no member may be touched.
 */
#include "editor/mcl/editor/Autocomplete.h"

#include "editor/mcl/editor/EditorOverlays.h"
#include "editor/mcl/editor/TextEditor.h"
#include "editor/mcl/tokens/TokenProviders.h"
#include "ui/infrastructure/InterfaceFonts.h"

#include <cmath>

namespace mcl
{

//==============================================================================
Autocomplete::ParameterSelection::ParameterSelection (TextDocument& doc, int startCharacter, int endCharacter)
    : start (doc.getCodeDocument(), startCharacter), end (doc.getCodeDocument(), endCharacter)
{
    // Maintained positions move with edits made before or inside the range, so getSelection still
    // covers the parameter after typing; initialText keeps what stood there at the start.
    start.setPositionMaintained (true);
    end.setPositionMaintained (true);
    initialText = doc.getCodeDocument().getTextBetween (start, end);
}

Selection Autocomplete::ParameterSelection::getSelection() const
{
    return { start.getLineNumber(), start.getIndexInLine(), end.getLineNumber(), end.getIndexInLine() };
}

void Autocomplete::ParameterSelection::update (TextDocument& doc, const juce::AffineTransform& transform)
{
    // An empty range gets an empty path, which draw takes as nothing to paint.
    outline = start == end ? juce::Path() : HighlightComponent::createSelectionOutline (doc, getSelection());
    outline.applyTransform (transform);
}

void Autocomplete::ParameterSelection::draw (juce::Graphics& g, Ptr current) const
{
    if (outline.isEmpty())
        return;

    g.setColour (juce::Colour (0x1100BCFF));
    g.fillPath (outline);

    // The parameter being edited is told apart by object identity, not by its range, and alone
    // gets the stroke.
    if (current.get() == this)
    {
        g.setColour (juce::Colour (0x6600BCFF));
        g.strokePath (outline, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

//==============================================================================
int Autocomplete::MatchSorter::compareElements (TokenCollection::Token::Ptr first,
                                                TokenCollection::Token::Ptr second) const
{
    // A negative result puts first ahead. The tests run from strongest to weakest, and a later one
    // counts only when all earlier ones tie. For the input "get", "getValue" of priority 0 comes
    // before "forget" of priority 50: both contain it, but only one starts with it.
    const auto& a = first->text;
    const auto& b = second->text;

    if (input.isNotEmpty())
    {
        const bool aContains = a.contains (input);
        const bool bContains = b.contains (input);

        if (aContains != bContains)
            return aContains ? -1 : 1;
    }

    // This test stands before the prefix test, so a token of priority -100 named "getX" still
    // comes after "forget" of priority 0.
    const bool aLocal = first->priority == -100;
    const bool bLocal = second->priority == -100;

    if (aLocal != bLocal)
        return aLocal ? 1 : -1;

    const bool aStarts = a.startsWith (input);
    const bool bStarts = b.startsWith (input);

    if (aStarts != bStarts)
        return aStarts ? -1 : 1;

    if (first->priority != second->priority)
        return first->priority > second->priority ? -1 : 1;

    const auto c = a.compareIgnoreCase (b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

//==============================================================================
namespace
{
// The code font made bold: the bold face of the family whose glyphs
// "Consolas" draws with, so that both parts share their metrics (a bold
// "Consolas" would fall back to another family).
juce::Font boldOf (const juce::Font& codeFont)
{
    const auto family = vantor::EmbeddedTypefaces::getCodeFontSourceFamily();

    if (family.isEmpty())
        return codeFont.boldened();

    return juce::Font (family, codeFont.getHeight(), juce::Font::bold);
}
} // namespace

Autocomplete::Item::Item (TokenCollection::Token::Ptr t, const juce::String& i) : token (t), input (i)
{
    setRepaintsOnMouseActivity (true);
}

bool Autocomplete::Item::isSelected() const
{
    // The row keeps no selected flag of its own; it asks the popup at each paint, so a repaint is
    // enough after selectedIndex changes.
    if (auto* popup = findParentComponentOfClass<Autocomplete>())
        return popup->getSelectedItem() == this;

    return false;
}

juce::AttributedString Autocomplete::Item::createDisplayText() const
{
    juce::AttributedString s;
    auto font = findParentComponentOfClass<Autocomplete>() != nullptr
                    ? findParentComponentOfClass<Autocomplete>()->getItemFont()
                    : vantor::getCodeFont (16.0f);
    const auto& text = token->text;
    const juce::Colour dim (0xB2FFFFFF);

    // The search ignores case but the pieces are cut from the original text: "setValue" with the
    // input "val" gives i = 3 and the parts "set", "Val" and "ue". An empty input gives 0 and an
    // empty match, so the whole text is drawn dim as the last part.
    const auto i = input.isEmpty() ? 0 : text.toLowerCase().indexOf (input.toLowerCase());

    // A token that matches by its own rule without containing the input:
    // nothing of it is shown as the match.
    if (i < 0)
    {
        s.append (text, font, dim);
        return s;
    }

    const auto before = text.substring (0, i);
    const auto match = text.substring (i, i + input.length());
    const auto after = text.substring (i + input.length());

    if (before.isNotEmpty())
        s.append (before, font, dim);

    if (match.isNotEmpty())
        s.append (match, boldOf (font), juce::Colour (0xFFFFFFFF));

    if (after.isNotEmpty())
        s.append (after, font, dim);

    return s;
}

void Autocomplete::Item::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.fillAll (juce::Colour (0xFF373737));

    auto base = juce::Colour (isMouseOver() ? 0xFF4C4C4C : 0xFF444444);

    if (isMouseButtonDown())
        base = base.brighter (0.1f);

    // The left 3 pixels are left for the token's colour strip and the bottom pixel for the
    // background, which separates the rows.
    const juce::Rectangle<float> inner (3.0f, 0.0f, w - 3.0f, h - 1.0f);
    g.setColour (base);
    g.fillRect (inner);

    if (isSelected())
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF666666), 0.0f, 0.0f, juce::Colour (0xFF555555), 0.0f, h,
                                                 false));
        g.fillRect (inner);
    }

    g.setColour (token->colour);
    g.fillRect (0.0f, 0.0f, 3.0f, h - 1.0f);

    const auto area = getLocalBounds().toFloat().withSizeKeepingCentre (juce::jmax (0.0f, w - 10.0f), h * 0.8f);
    createDisplayText().draw (g, area.withTrimmedLeft (3.0f));
}

void Autocomplete::Item::mouseUp (const juce::MouseEvent&)
{
    auto* popup = findParentComponentOfClass<Autocomplete>();

    if (popup == nullptr)
        return;

    if (auto* e = popup->getEditor())
    {
        // Text and ranges are worked out before the close takes effect, because closing deletes
        // the popup and this row with it.
        auto ranges = token->getParameterRanges (input);
        e->closeAutocomplete (true, token->getTextToInsert (input), ranges);
    }
}

//==============================================================================
Autocomplete::HelpPopup::HelpPopup (Autocomplete* o) : owner (*o)
{
    display.resizeToFit = true;
    addAndMakeVisible (display);
    // The help box follows the popup as its listener and holds it by reference, so it has to be
    // destroyed first.
    owner.addComponentListener (this);
}

Autocomplete::HelpPopup::~HelpPopup()
{
    owner.removeComponentListener (this);
}

void Autocomplete::HelpPopup::updateText()
{
    auto* item = owner.getSelectedItem();

    if (item == nullptr)
        return;

    const auto& description = item->token->description;

    if (description.isEmpty())
    {
        setVisible (false);
        return;
    }

    setVisible (true);
    display.setText (description);
}

void Autocomplete::HelpPopup::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF333333));
    g.setColour (juce::Colour (0x33FFFFFF));
    g.drawRect (getLocalBounds(), 1);
}

void Autocomplete::HelpPopup::resized()
{
    display.setBounds (getLocalBounds().reduced (10));
}

void Autocomplete::HelpPopup::componentMovedOrResized (juce::Component&, bool, bool)
{
    setBounds (owner.getX(), owner.getBottom(), getWidth(), getHeight());

    // The 20 added below is the 10 pixel margin of resized, above and below the text. A text 80
    // high gives a box of 100, one 400 high stops at 250, and a height that is not finite counts
    // as 0.
    const auto textHeight = std::isfinite (display.totalHeight) ? juce::jlimit (0.0f, 1.0e6f, display.totalHeight) : 0.0f;
    setSize (juce::jmax (owner.getWidth(), 300), juce::jmin (juce::roundToInt (textHeight) + 20, 250));
}

//==============================================================================
Autocomplete::Autocomplete (TokenCollection::Ptr collection, const juce::String& newInput,
                            const juce::String& previousToken, int lineNumber, TextEditor* e)
    : tokenCollection (collection), editor (e)
{
    shadow.setOwner (this);

    // While a rebuild holds the collection's list (a forced show does not
    // ask hasMatches first) the popup opens with the document's words alone
    // rather than stall the message thread for the rebuild.
    if (tokenCollection != nullptr)
        tokenCollection->tryGetTokens (allTokens);

    if (e != nullptr)
        SimpleDocumentTokenProvider::addLocalTokens (allTokens, e->getTextDocument().getCodeDocument());

    addAndMakeVisible (scrollBar);
    fader.addScrollBarToAnimate (scrollBar);
    setInput (newInput, previousToken, lineNumber);
    scrollBar.addListener (this);
}

Autocomplete::~Autocomplete()
{
    scrollBar.removeListener (this);
    // The help box unregisters from this popup in its destructor, so it goes while the popup is
    // still whole.
    helpPopup.reset();
    removeItems();
}

TextEditor* Autocomplete::getEditor() const
{
    return editor.get();
}

float Autocomplete::getScaleFactor() const
{
    if (auto* e = editor.get())
    {
        // The mean of the two axis scales: at a zoom of 1.5 the rows become 42 pixels high and the
        // font 24. Without an editor the sizes stay unscaled.
        const auto& t = e->getViewTransform();
        return (std::abs (t.mat00) + std::abs (t.mat11)) * 0.5f;
    }

    return 1.0f;
}

int Autocomplete::getRowHeight() const
{
    return juce::roundToInt (28.0f * getScaleFactor());
}

juce::Font Autocomplete::getItemFont() const
{
    return vantor::getCodeFont (16.0f * getScaleFactor());
}

bool Autocomplete::isSingleExactMatch() const
{
    // The comparison is case-sensitive and uses the stored input, which may include the previous
    // token.
    return items.size() == 1 && items.getUnchecked (0)->token->text == input;
}

juce::String Autocomplete::getCurrentText() const
{
    if (auto* item = getSelectedItem())
        return item->token->getTextToInsert (input);

    return {};
}

juce::Array<juce::Range<int>> Autocomplete::getCurrentParameterRanges() const
{
    if (auto* item = getSelectedItem())
        return item->token->getParameterRanges (input);

    return {};
}

void Autocomplete::setInput (const juce::String& newInput, const juce::String& previousToken, int lineNumber)
{
    auto* e = editor.get();
    input = (e != nullptr && e->prependPreviousToken) ? previousToken + newInput : newInput;

    juce::String previousChoice;

    // This has to be read before removeItems deletes the selected row. If the same text is among
    // the new matches it stays selected, otherwise the selection returns to the first row.
    if (auto* item = getSelectedItem())
        previousChoice = item->token->getTextToInsert (input);

    removeItems();
    selectedIndex = 0;

    TokenCollection::List matches;

    for (auto* t : allTokens)
    {
        if (! t->isMatch (newInput, previousToken, lineNumber))
            continue;

        matches.add (t);

        // The limit is applied in the order of allTokens, before sorting, so it also bounds the
        // cost of the sort and of the rows made below.
        if (matches.size() >= maxItems)
            break;
    }

    if (newInput.isNotEmpty() && matches.size() >= 2)
    {
        MatchSorter sorter (newInput);
        // The second argument keeps tokens that compare equal in their list order.
        matches.sort (sorter, true);
    }

    for (auto* t : matches)
    {
        // The size before the add is the index the new row is about to get.
        if (t->text == previousChoice)
            selectedIndex = items.size();

        auto* item = items.add (new Item (t, input));
        addAndMakeVisible (item);
    }

    const auto n = items.size();

    if (n <= maxRowsShown)
    {
        displayedRange = { 0, n };
    }
    else
    {
        // The window opens at the selected row and is pushed back if it passes the end. With 10
        // rows shown, 25 items and row 20 selected, 20 to 30 becomes 15 to 25.
        displayedRange = juce::Range<int> (selectedIndex, selectedIndex + maxRowsShown);

        if (displayedRange.getEnd() > n)
            displayedRange = displayedRange.movedToEndAt (n);
    }

    // The limits go first, because the scroll bar constrains the current range that
    // updateSelection sets to them.
    scrollBar.setRangeLimits (0.0, (double) n, juce::dontSendNotification);
    updateSelection();

    if (items.isEmpty())
        dismiss();

    // The input already is the only completion, so there is nothing left to offer.
    if (isSingleExactMatch())
    {
        dismiss();
        return;
    }

    if (items.isEmpty())
        return;

    const auto font = getItemFont();
    int width = 500;

    for (auto* item : items)
        width = juce::jmax (width, (int) std::ceil (font.getStringWidthFloat (item->token->text)) + 30);

    setBounds (getX(), getY(), width, displayedRange.getLength() * getRowHeight());
    // setBounds calls resized only when the size changes, and the new rows need their places even
    // when it does not.
    resized();
    repaint();
}

void Autocomplete::removeItems()
{
    // Taken off from the last child: a deleted child would look itself up
    // in the list from its front, which over thousands of items is
    // quadratic work per keystroke.
    for (int i = getNumChildComponents(); --i >= 0;)
        if (dynamic_cast<Item*> (getChildComponent (i)) != nullptr)
            removeChildComponent (i);

    items.clear();
}

void Autocomplete::selectNextItem (bool down, int delta)
{
    if (down)
        selectedIndex = juce::jmin (selectedIndex + delta, items.size() - 1);
    else
        selectedIndex = juce::jmax (selectedIndex - delta, 0);

    // With no items the step down gives -1; this brings it back to 0. The selection stops at both
    // ends and does not wrap round.
    selectedIndex = juce::jmax (0, selectedIndex);
    updateSelection();
}

void Autocomplete::clampDisplayedRange()
{
    // Both moves keep the length. The start is checked last, so a window longer than the list
    // begins at row 0.
    if (displayedRange.getEnd() > items.size())
        displayedRange = displayedRange.movedToEndAt (items.size());

    if (displayedRange.getStart() < 0)
        displayedRange = displayedRange.movedToStartAt (0);
}

void Autocomplete::updateSelection()
{
    if (displayedRange.isEmpty())
    {
        helpPopup.reset();
        return;
    }

    // Scrolls just far enough to bring the selection into view: with rows 3 to 7 shown, a range of
    // 3 to 8, selecting row 8 moves it to 4 to 9.
    if (selectedIndex < displayedRange.getStart())
        displayedRange = displayedRange.movedToStartAt (selectedIndex);
    else if (selectedIndex >= displayedRange.getEnd())
        displayedRange = displayedRange.movedToEndAt (selectedIndex + 1);

    clampDisplayedRange();

    scrollBar.setCurrentRange (juce::Range<double> ((double) displayedRange.getStart(), (double) displayedRange.getEnd()),
                               juce::sendNotificationAsync);

    // The help box is a sibling of the popup, so it waits until there is a parent; keyPressed is
    // what allows it.
    if (helpAllowed && helpPopup == nullptr && getParentComponent() != nullptr)
    {
        helpPopup = std::make_unique<HelpPopup> (this);
        getParentComponent()->addAndMakeVisible (*helpPopup);
        helpPopup->setTransform (getTransform());
    }

    if (helpPopup != nullptr)
    {
        // The first call gives the box its place and width before the text is set, the second
        // takes the height from the new text.
        helpPopup->componentMovedOrResized (*this, true, true);
        helpPopup->updateText();
        helpPopup->componentMovedOrResized (*this, true, true);
    }

    resized();
    repaint();
}

void Autocomplete::dismiss()
{
    // The popup vanishes at once, but the close is posted: setInput, which calls this, still uses
    // members afterwards and also runs inside the constructor. The safe pointer covers a popup
    // that is deleted before the message arrives.
    setSize (0, 0);

    juce::Component::SafePointer<Autocomplete> self (this);

    juce::MessageManager::callAsync ([self]
    {
        if (self == nullptr)
            return;

        if (auto* e = self->getEditor())
        {
            juce::Array<juce::Range<int>> none;
            e->closeAutocomplete (false, {}, none);
        }
    });
}

//==============================================================================
bool Autocomplete::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    helpAllowed = true;

    const auto mods = key.getModifiers();
    const bool plain = ! mods.isShiftDown() && ! mods.isCommandDown() && ! mods.isCtrlDown() && ! mods.isAltDown();
    const auto code = key.getKeyCode();
    auto* e = editor.get();

    if (e == nullptr)
        return false;

    if (plain)
    {
        juce::Array<juce::Range<int>> none;

        if (code == juce::KeyPress::returnKey)
        {
            // Either close deletes this popup: nothing of it is read after.
            const auto text = getCurrentText();

            // The text was taken first; the ranges are needed only when there is no next parameter
            // to go to.
            if (e->selectNextParameter())
            {
                e->closeAutocomplete (false, text, none);
            }
            else
            {
                auto ranges = getCurrentParameterRanges();
                e->closeAutocomplete (true, text, ranges);
            }

            return true;
        }

        if (code == juce::KeyPress::escapeKey)
        {
            e->closeAutocomplete (true, {}, none);
            return true;
        }

        if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
        {
            // Returning false lets the arrow key go on and move the caret after the popup has
            // closed.
            e->closeAutocomplete (true, {}, none);
            return false;
        }

        if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
        {
            selectNextItem (code == juce::KeyPress::downKey, 1);
            return true;
        }

        if (code == juce::KeyPress::pageUpKey || code == juce::KeyPress::pageDownKey)
            selectNextItem (code == juce::KeyPress::pageDownKey, maxRowsShown);
    }

    e->repaint();
    return false;
}

void Autocomplete::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // A wheel delta of 0.25 moves the window up two rows. The value is limited before the cast
    // because a double outside the range of int has no defined conversion. The selection stays
    // where it is, possibly out of view, until updateSelection scrolls back to it.
    const auto start = (double) displayedRange.getStart() - (double) wheel.deltaY * 8.0;
    const auto newStart = std::isfinite (start) ? (int) juce::jlimit (-1.0e6, 1.0e6, start) : displayedRange.getStart();
    displayedRange = displayedRange.movedToStartAt (newStart);
    clampDisplayedRange();
    scrollBar.setCurrentRange (juce::Range<double> ((double) displayedRange.getStart(), (double) displayedRange.getEnd()),
                               juce::dontSendNotification);
    resized();
}

void Autocomplete::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    // A fractional position is cut to a whole row, so 4.7 shows row 4 at the top.
    const auto newStart = std::isfinite (newRangeStart) ? (int) juce::jlimit (-1.0e6, 1.0e6, newRangeStart)
                                                        : displayedRange.getStart();
    displayedRange = displayedRange.movedToStartAt (newStart);
    resized();
}

void Autocomplete::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF282828));
}

void Autocomplete::paintOverChildren (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xFF434343));
    // Drawn after the children, or the rows would cover the border.
    g.drawRect (getLocalBounds(), 1);
}

void Autocomplete::resized()
{
    const bool needsBar = displayedRange.getLength() < items.size();
    scrollBar.setVisible (needsBar);

    auto area = getLocalBounds();

    if (needsBar)
        scrollBar.setBounds (area.removeFromRight (10));

    const auto rowHeight = getRowHeight();

    // Every row is placed, also those out of view: with the window starting at 3 and rows 28 high,
    // row 0 lies at -84 and is clipped away. Scrolling therefore only needs a new displayedRange
    // and this call.
    for (int i = 0; i < items.size(); ++i)
        items.getUnchecked (i)->setBounds (0, (i - displayedRange.getStart()) * rowHeight, area.getWidth(), rowHeight);
}

} // namespace mcl
