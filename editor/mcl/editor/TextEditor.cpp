/*
 * Builds and tears down the editor component, and carries its text insertion, search bar, language
 * setup, focus handling and undo grouping. Construction ties the editor to the document, the code
 * document and, when there is one, the token collection; destruction undoes those ties. Both
 * public insert functions end in one loop that replaces the selections one at a time and lets a
 * callback move each of them. Installing a language swaps the tokeniser and colours first, then
 * joins the shared token collection. A repeating timer and the separate-step insert both close
 * undo steps through the same helper.
 */
#include "editor/mcl/editor/TextEditor.h"

#include "editor/mcl/tokens/FaustLanguage.h"

#include "docs/display/SimpleMarkdownDisplay.h"
#include "ui/infrastructure/messaging/MessageThreadCall.h"

namespace mcl
{

//==============================================================================
juce::CodeEditorComponent::ColourScheme TextEditor::getDefaultColourScheme()
{
    // JUCE's C++ token types (the numbering of the built-in token reading)
    // in colours for the dark background.
    struct Entry
    {
        const char* name;
        juce::uint32 colour;
    };

    juce::CodeEditorComponent::ColourScheme scheme;

    // The order of the entries is the data: set appends an unknown name, and a token type is
    // looked up by its index, so "Error" is type 0, "Comment" 1 and "Keyword" 2. Inserting an
    // entry in the middle would shift the colour of every type after it.
    for (const auto& t : { Entry { "Error", 0xffff6060 }, Entry { "Comment", 0xff77aa77 }, Entry { "Keyword", 0xffbbbbff },
                           Entry { "Operator", 0xffbbbbbb }, Entry { "Identifier", 0xffdddddd },
                           Entry { "Integer", 0xffddaadd }, Entry { "Float", 0xffeebb99 }, Entry { "String", 0xffdd9966 },
                           Entry { "Bracket", 0xffffffff }, Entry { "Punctuation", 0xffcfcfcf },
                           Entry { "Preprocessor Text", 0xffcc7777 } })
        scheme.set (t.name, juce::Colour (t.colour));

    return scheme;
}

// The document and its code document are held by reference and used again in the destructor, so
// both must outlive the editor.
TextEditor::TextEditor (TextDocument& doc, TokenCollection::Ptr tokens)
    : tokenCollection (tokens),
      autocompleteDelay (*this),
      tooltips (*this),
      codeDocument (doc.getCodeDocument()),
      document (doc),
      caret (doc),
      gutter (doc),
      highlight (doc),
      lineBreakDisplay (doc)
{
    // Other threads (the token collection's) repaint through this component's
    // weak reference, which is made here on the message thread.
    vantor::MessageThreadCall::prepare (*this);
    setWantsKeyboardFocus (true);
    // Opaque promises that paint covers the whole area, since nothing behind the editor is drawn.
    setOpaque (true);

    colourScheme = getDefaultColourScheme();

    // Children added later lie in front, so the caret is above the highlight and the scroll bars
    // are above both. The line-break strip is added without being shown.
    addAndMakeVisible (gutter);
    addAndMakeVisible (highlight);
    addChildComponent (lineBreakDisplay);
    addAndMakeVisible (caret);
    addAndMakeVisible (verticalScrollBar);
    addAndMakeVisible (horizontalScrollBar);

    for (auto* bar : { &verticalScrollBar, &horizontalScrollBar })
    {
        // Shown by the layout's rule (the horizontal bar hides while lines
        // wrap), not by whether there is anything to scroll.
        bar->setAutoHide (false);
        bar->addListener (this);
        scrollbarFader.addScrollBarToAnimate (*bar);
    }

    // juce::CodeDocument calls its listeners last-added first. The text
    // document must lay out the changed lines before any editor reads them,
    // so it is registered again after this editor.
    addCountedListener (codeDocument, this);
    codeDocument.removeListener (&document);
    codeDocument.addListener (&document);

    document.addSelectionListener (this);

    if (tokenCollection != nullptr)
        tokenCollection->addListener (&tokenWatcher);

    for (auto* p : { &autocompleteWordStart, &autocompleteWordEnd })
    {
        *p = juce::CodeDocument::Position (codeDocument, 0);
        // A maintained position moves with edits of the code document, so the pair keeps marking
        // the same text when something is inserted before it.
        p->setPositionMaintained (true);
    }

    // Moves by nothing; the call is made for the view update that comes with it.
    translateView (0.0f);
    startTimer (undoGroupIntervalMs);
}

TextEditor::~TextEditor()
{
    // The popup and its help panel live in the root: they go first.
    if (currentAutocomplete != nullptr)
        removeKeyListener (currentAutocomplete.get());

    currentAutocomplete.reset();

    // Waits for a state call of the rebuild thread in flight.
    if (tokenCollection != nullptr)
        tokenCollection->removeListener (&tokenWatcher);

    removeCountedListener (codeDocument, this);
    document.removeSelectionListener (this);
    stopTimer();
}

//==============================================================================
bool TextEditor::insert (const juce::String& text)
{
    return insertAtSelections (text, false);
}

bool TextEditor::insertAsSeparateUndoSteps (const juce::String& text)
{
    return insertAtSelections (text, true);
}

bool TextEditor::insertAtSelections (const juce::String& text, bool separateUndoSteps)
{
    closingCharacterJustInserted = false;
    clearWordHighlights();
    const juce::ScopedValueSetter<bool> publishing (publishingDisplayedRange, true);

    // Without a current placeholder the leftover list is emptied, undoably, before the text
    // changes. While one is current the list stays, so typing fills it in.
    if (currentParameter == nullptr)
        setParameterSelection ({}, nullptr, true);

    // Each selection is read in its own round, after the edits before it, because replacing
    // selection 0 can shift the text that later ones refer to.
    for (int i = 0; i < document.getNumSelections(); ++i)
    {
        // With two selections the steps run begin, edit 0, begin, edit 1, and the call after the
        // loop begins once more, so that later typing does not join edit 1.
        if (separateUndoSteps)
            beginUndoStep();

        Transaction t;
        t.selection = document.getSelection (i);
        t.content = text;

        // The index is captured by value, so the callback keeps addressing this selection. A
        // reversed value of 0 sets the whole resulting range, 1 leaves a caret at its tail.
        auto undoable = t.on (document, [this, i] (const Transaction& applied)
        {
            if (applied.reversed == 0)
                document.setSelection (i, applied.selection, false);
            else if (applied.reversed == 1)
                document.setSelection (i, Selection (applied.selection.oriented().tail), false);

            if (applied.affectedArea.getWidth() > 0.0f && applied.affectedArea.getHeight() > 0.0f)
                repaint();
        });

        undoable->perform();
    }

    if (separateUndoSteps)
        beginUndoStep();

    scrollToCaret();
    clearWordHighlights();

    // An empty text is a deletion. With no popup open, a delay still running is cancelled, or it
    // would update the popup after the deletion.
    if (text.isEmpty() && currentAutocomplete == nullptr)
        autocompleteDelay.stopTimer();

    return true;
}

// Does not repaint, unlike setWordHighlights, so the marks stay on screen until something else
// repaints.
void TextEditor::clearWordHighlights()
{
    wordHighlights.clear();
}

void TextEditor::setWordHighlights (const juce::Array<Selection>& highlights)
{
    wordHighlights = highlights;
    repaint();
}

//==============================================================================
void TextEditor::openSearchBox()
{
    searchBox = std::make_unique<SearchBoxComponent> (document, scaleFactor);
    addAndMakeVisible (*searchBox);
    searchBox->addSearchListener (this);
    resized();

    // Keyboard focus can only go to a component that is on screen, which an editor outside a
    // visible window is not.
    if (searchBox->isShowing())
        searchBox->grabKeyboardFocus();
}

void TextEditor::closeSearchBox()
{
    // reset clears the pointer before it deletes the bar, so getSearchBox already answers null
    // while the bar's destructor runs. The layout then takes back its space.
    searchBox.reset();
    resized();
}

void TextEditor::setLanguageManager (std::unique_ptr<LanguageManager> manager)
{
    languageManager = std::move (manager);

    // A null manager only brings the fold ranges up to date: tokeniser, colours and token
    // collection stay as they were.
    if (languageManager == nullptr)
    {
        updateFoldRanges();
        return;
    }

    if (auto* faust = dynamic_cast<FaustLanguage*> (languageManager.get()))
        faust->editor = this;

    // A new tokeniser numbers its tokens afresh: its colours are the
    // default ones unless its language's prepare sets its own.
    if (auto* t = languageManager->createTokeniser())
    {
        tokeniser.reset (t);
        colourScheme = getDefaultColourScheme();
    }

    languageManager->prepare (*this);
    updateFoldRanges();

    const auto id = languageManager->getLanguageIdentifier();
    // The returned function is called at once on this editor, and its result is not needed.
    shareTokenCollection (id, SharedTokenCollections::get (id)) (this);
}

std::function<bool (TextEditor*)> TextEditor::shareTokenCollection (const juce::Identifier& languageId,
                                                                     TokenCollection::Ptr collection)
{
    // The captured pointer counts as a reference, so the collection lives at least as long as the
    // function.
    return [languageId, collection] (TextEditor* e)
    {
        if (e == nullptr || collection == nullptr || e->languageManager == nullptr
            || e->languageManager->getLanguageIdentifier() != languageId)
            return false;

        // An editor that already uses the collection (its language installed
        // again) has added its document's providers before.
        const bool alreadyJoined = e->tokenCollection == collection;

        if (! alreadyJoined)
        {
            // The watcher leaves the old collection before the pointer is replaced; afterwards the
            // editor could no longer reach it to unregister.
            if (e->tokenCollection != nullptr)
                e->tokenCollection->removeListener (&e->tokenWatcher);

            e->tokenCollection = collection;
            collection->addListener (&e->tokenWatcher);
        }

        // The first editor registers the providers, even if its constructor was already given this
        // collection. A second editor joins, and one that returns to the same collection does
        // neither. The flag is set before the call, so a nested call cannot register twice.
        if (! collection->providersRegistered)
        {
            collection->providersRegistered = true;
            e->languageManager->registerTokenProviders (collection.get());
        }
        else if (! alreadyJoined)
        {
            e->languageManager->joinTokenCollection (collection.get());
        }

        return false;
    };
}

void TextEditor::hideBreakpoints()
{
    gutter.disableBreakpoints();
}

//==============================================================================
void TextEditor::focusGained (juce::Component::FocusChangeType cause)
{
    if (focusChangeCallback)
        focusChangeCallback (true, cause);

    caret.startTimer (50);
}

void TextEditor::focusLost (juce::Component::FocusChangeType cause)
{
    if (focusChangeCallback)
        focusChangeCallback (false, cause);

    // Focus that went to the completion popup's help text keeps the popup.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        if (focused->findParentComponentOfClass<vantor::SimpleMarkdownDisplay>() != nullptr)
            return;

    // A named array is needed because closeAutocomplete takes the ranges by non-const reference.
    juce::Array<juce::Range<int>> none;
    closeAutocomplete (true, {}, none);
    caret.stopTimer();
    caret.repaint();
}

void TextEditor::tokensRebuilt() {}

void TextEditor::rebuildStateChanged (bool isRunning)
{
    // The flag is stored before the repaint is requested, so the paint that follows sees the new
    // state.
    tokenRebuildRunning.store (isRunning);
    vantor::MessageThreadCall::run (*this, [] (juce::Component& c) { c.repaint(); });
}

void TextEditor::beginUndoStep()
{
    // Text and selections have separate histories, and both must break at the same point to undo
    // together. The selection history may be absent.
    codeDocument.newTransaction();

    if (auto* um = document.getSelectionUndoManager())
        um->beginNewTransaction();
}

void TextEditor::timerCallback()
{
    beginUndoStep();
}

} // namespace mcl
