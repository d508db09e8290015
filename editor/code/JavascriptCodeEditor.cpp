#include "editor/code/JavascriptCodeEditor.h"

#include "platform/dialogs/DialogSeam.h"
#include "ui/infrastructure/InterfaceFonts.h"

namespace vantor
{

JavascriptCodeEditor::JavascriptCodeEditor (juce::CodeDocument& document, juce::CodeTokeniser* tokeniser,
                                            ApiProviderBase::Holder* h, const juce::Identifier& id,
                                            SafeChangeBroadcaster* fonts)
    : juce::CodeEditorComponent (document, tokeniser),
      ApiProviderBase::ApiComponentBase (h),
      snippetId (id),
      fontBroadcaster (fonts)
{
    if (h != nullptr)
        h->addRepaintTarget (this);

    if (fonts != nullptr)
    {
        fonts->addChangeListener (this);
        updateFont();
    }
}

JavascriptCodeEditor::~JavascriptCodeEditor()
{
    closeCurrentPopup();

    if (auto* b = fontBroadcaster.get())
        b->removeChangeListener (this);

    if (auto* h = holder.get())
        h->repaintUpdater.targets.removeIf ([this] (const juce::Component::SafePointer<juce::Component>& t)
                                            { return t.getComponent() == this || t.getComponent() == nullptr; });

    stopTimer();
    hoverTimer.stopTimer();
}

//==============================================================================
juce::String JavascriptCodeEditor::getTokenAtCaret() const
{
    return CodeTextAnalysis::getTokenAt (getDocument(), getCaretPos());
}

juce::Range<int> JavascriptCodeEditor::getTokenRangeAtCaret() const
{
    return CodeTextAnalysis::getTokenRangeAtCaret (*this);
}

juce::String JavascriptCodeEditor::getAliasType (const juce::String& expression) const
{
    if (! expression.containsChar ('.'))
        return {};

    const auto object = expression.upToLastOccurrenceOf (".", false, false);

    for (const auto& alias : aliases)
        if (alias.first == object)
            return alias.second;

    return {};
}

bool JavascriptCodeEditor::selectJsonBlock (const juce::String& blockName)
{
    const auto range = CodeTextAnalysis::findJsonBlockRange (getDocument(), blockName);

    if (range.isEmpty())
        return false;

    setHighlightedRegion (range);
    return true;
}

juce::Array<JavascriptCodeEditor::CodeBookmark> JavascriptCodeEditor::findBookmarks (const juce::String& text)
{
    juce::Array<CodeBookmark> found;
    juce::StringArray lines;
    lines.addLines (text);

    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].trim().startsWith ("//!"))
            found.add ({ lines[i].removeCharacters ("/!=-_"), i });

    return found;
}

//==============================================================================
juce::Font JavascriptCodeEditor::getHoverFont()
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain);
}

juce::Rectangle<float> JavascriptCodeEditor::getHoverBoxBounds() const
{
    if (hoverText.isEmpty())
        return {};

    const auto font = getHoverFont();
    const auto width = font.getStringWidthFloat (hoverText) + 20.0f;
    const auto rowHeight = juce::jmax (1, getLineHeight());
    const auto top = hoverPosition.y - (hoverPosition.y % rowHeight) + rowHeight + 5;

    return { (float) hoverPosition.x - width / 2.0f, (float) top, width, font.getHeight() + 15.0f };
}

void JavascriptCodeEditor::HoverTimer::timerCallback()
{
    editor.updateHover();
}

void JavascriptCodeEditor::updateHover()
{
    auto* provider = getProviderBase();

    // Without a provider the timer keeps running: the text comes once there
    // is one.
    if (provider == nullptr)
        return;

    juce::String text;

    if (auto* h = holder.get())
    {
        // The entries are walked under the read side of the provider lock;
        // while a compilation rebuilds them nothing is shown.
        const juce::ScopedTryReadLock sl (h->getProviderLock());

        if (sl.isLocked() && ! h->isRebuilding())
            text = provider->getHoverString (hoveredToken);
    }

    hoverText = text;

    if (hoverText.isNotEmpty())
    {
        hoverPosition = hoverTimer.mousePosition;
        repaint();
        hoverTimer.startTimer (hoverRefreshMs);
    }
    else
    {
        hoverPosition = {};
        hoverTimer.stopTimer();
        repaint();
    }
}

void JavascriptCodeEditor::mouseMove (const juce::MouseEvent& e)
{
    juce::CodeEditorComponent::mouseMove (e);

    const auto token = CodeTextAnalysis::getTokenAt (getDocument(), getPositionAt (e.x, e.y));

    if (token == hoveredToken)
        return;

    hoverTimer.stopTimer();
    hoverPosition = {};
    hoverText = {};
    repaint();

    hoverTimer.mousePosition = { e.x, e.y };
    hoveredToken = token;
    hoverTimer.startTimer (hoverDelayMs);
}

//==============================================================================
void JavascriptCodeEditor::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        showContextMenu (e);
    else
        juce::CodeEditorComponent::mouseDown (e);

    if (e.x < 35)
        if (auto* h = holder.get())
            h->handleGutterClick (snippetId, this, e);
}

void JavascriptCodeEditor::showContextMenu (const juce::MouseEvent& e)
{
    // As the base editor does, but the menu is modal through the dialog
    // seam (never a window without a display, answered by a test's
    // handler).
    setMouseCursor (juce::MouseCursor::NormalCursor);

    if (getHighlightedRegion().isEmpty())
    {
        juce::CodeDocument::Position start, end;
        getDocument().findTokenContaining (getPositionAt (e.x, e.y), start, end);

        if (start.getPosition() < end.getPosition())
            selectRegion (start, end);
    }

    juce::PopupMenu menu;
    addPopupMenuItems (menu, &e);

    const juce::Component::SafePointer<juce::Component> self (this);
    const auto result = platform::DialogSeam::showPopupMenu (menu, juce::PopupMenu::Options().withTargetComponent (this));

    // The modal loop may have deleted the editor.
    if (self != nullptr && result != 0)
        performPopupMenuAction (result);
}

void JavascriptCodeEditor::addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent* e)
{
    menu.setLookAndFeel (&menuLookAndFeel);

    bookmarks = findBookmarks (getDocument().getAllContent());

    menu.addSectionHeader ("Code Bookmarks");

    for (int i = 0; i < bookmarks.size(); ++i)
        menu.addItem (firstBookmarkId + i, bookmarks.getReference (i).name, true, false);

    if (! bookmarks.isEmpty())
        menu.addSeparator();

    juce::CodeEditorComponent::addPopupMenuItems (menu, e);

    if (auto* h = holder.get(); h != nullptr && e != nullptr)
        h->addPopupMenuItems (menu, this, *e);
}

void JavascriptCodeEditor::performPopupMenuAction (int menuItemId)
{
    if (auto* h = holder.get())
        if (h->performPopupMenuAction (menuItemId, this))
            return;

    // The bookmark items are the holder's to act on.
    if (menuItemId >= firstBookmarkId && menuItemId < firstBookmarkId + bookmarks.size())
        return;

    juce::CodeEditorComponent::performPopupMenuAction (menuItemId);
}

//==============================================================================
void JavascriptCodeEditor::paintOverChildren (juce::Graphics& g)
{
    paintOutline (g);

    auto* h = holder.get();

    if (h != nullptr && h->getActiveEditor() == this)
    {
        g.setColour (juce::Colour (0xff90ffb1));
        g.fillRect (0, 0, 4, 4);
    }

    const auto first = getFirstLineOnScreen();
    const auto numLines = getNumLinesOnScreen();
    const auto lineHeight = getLineHeight();

    for (const auto& range : linkedRanges)
    {
        const juce::CodeDocument::Position start (getDocument(), range.getStart());
        const auto line = start.getLineNumber();

        if (line < first || line >= first + numLines)
            continue;

        // The base editor places characters so: the gutter, less the
        // scrolled columns, plus the start's column (tabs expanded).
        const auto x = getCharacterBounds (start).getX();
        const auto y = (line - first) * lineHeight;
        const auto width = (int) ((float) range.getLength() * getCharWidth());
        const juce::Rectangle<float> area ((float) (x - 1), (float) y, (float) (width + 2), (float) lineHeight);

        g.setColour (juce::Colour (0xff008000).withAlpha ((juce::uint8) 0x66));
        g.fillRoundedRectangle (area, 2.0f);
        g.setColour (juce::Colour (0x80ffffff));
        g.drawRoundedRectangle (area, 2.0f, 1.0f);
    }

    if ((h = holder.get()) != nullptr)
        h->paintEditorOverlay (snippetId, g, this);

    if (hoverText.isNotEmpty())
    {
        const auto box = getHoverBoxBounds();
        g.setColour (juce::Colour (0xeeaaaaaa));
        g.fillRoundedRectangle (box, 2.0f);
        g.setColour (juce::Colours::black);
        g.setFont (getHoverFont());
        g.drawText (hoverText, box, juce::Justification::centred, true);
        g.drawRoundedRectangle (box, 2.0f, 1.0f);
    }
}

//==============================================================================
bool JavascriptCodeEditor::keyPressed (const juce::KeyPress& key)
{
    return juce::CodeEditorComponent::keyPressed (key);
}

void JavascriptCodeEditor::handleReturnKey()
{
    juce::CodeEditorComponent::handleReturnKey();
}

void JavascriptCodeEditor::handleEscapeKey()
{
    juce::CodeEditorComponent::handleEscapeKey();
}

void JavascriptCodeEditor::insertTextAtCaret (const juce::String& text)
{
    juce::CodeEditorComponent::insertTextAtCaret (text);
}

void JavascriptCodeEditor::focusGained (FocusChangeType cause)
{
    juce::CodeEditorComponent::focusGained (cause);

    if (auto* h = holder.get())
        h->setActiveEditor (this, getCaretPos());
}

void JavascriptCodeEditor::focusLost (FocusChangeType cause)
{
    juce::CodeEditorComponent::focusLost (cause);

    if (auto* h = holder.get())
        h->setActiveEditor (this, getCaretPos());
}

void JavascriptCodeEditor::timerCallback()
{
    stopTimer();
}

//==============================================================================
void JavascriptCodeEditor::setCurrentPopup (std::unique_ptr<juce::Component> popup)
{
    closeCurrentPopup();
    currentPopup = std::move (popup);
}

void JavascriptCodeEditor::closeCurrentPopup()
{
    // The pointer is cleared before the popup goes, so that nothing the
    // popup's destruction calls finds it.
    auto popup = std::move (currentPopup);
    popup.reset();
}

MarkdownLink JavascriptCodeEditor::getLink() const
{
    return {};
}

//==============================================================================
bool JavascriptCodeEditor::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description.isArray() && details.description.size() == 2;
}

void JavascriptCodeEditor::itemDragEnter (const SourceDetails& details)
{
    const auto name = details.description[1].toString();
    const auto range = name.isEmpty() ? juce::Range<int>() : CodeTextAnalysis::findJsonBlockRange (getDocument(), name);

    if (! range.isEmpty())
    {
        setHighlightedRegion (range);
        dragMode = 1;
    }
    else
    {
        dragMode = 2;
    }

    repaint();
}

void JavascriptCodeEditor::itemDragMove (const SourceDetails& details)
{
    if (dragMode != 2)
        return;

    moveCaretTo (getPositionAt (details.localPosition.x, details.localPosition.y), false);
    repaint();
}

void JavascriptCodeEditor::itemDropped (const SourceDetails& details)
{
    if (dragMode == 2)
        moveCaretTo (getPositionAt (details.localPosition.x, details.localPosition.y), false);

    insertTextAtCaret (details.description[0].toString());
}

//==============================================================================
void JavascriptCodeEditor::copyAction()
{
    juce::SystemClipboard::copyTextToClipboard (getTextInRange (getHighlightedRegion()));
}

void JavascriptCodeEditor::pasteAction()
{
    const auto text = juce::SystemClipboard::getTextFromClipboard();
    const auto selection = getHighlightedRegion();
    auto& document = getDocument();

    // One undo step: the text goes in behind the selection, then the
    // selection goes.
    document.newTransaction();
    document.insertText (selection.getEnd(), text);
    document.deleteSection (selection.getStart(), selection.getEnd());
    document.newTransaction();
}

void JavascriptCodeEditor::changeListenerCallback (SafeChangeBroadcaster*)
{
    updateFont();
}

void JavascriptCodeEditor::updateFont()
{
    // The code font keeps the name "Consolas" and draws with the installed
    // monospace's glyphs: a font asked for by that name alone falls back to a
    // proportional face where none is installed, and the columns the base
    // editor and the linked ranges place by character width drift apart.
    if (auto* h = holder.get())
        setFont (getCodeFont ((float) h->getCodeFontSize()));
}

} // namespace vantor
