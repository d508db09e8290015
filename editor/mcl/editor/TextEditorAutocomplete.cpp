// The text editor's side of code completion: when the popup shows, moves,
// updates and closes, how a chosen completion is inserted, and the
// placeholders of an inserted snippet with their undo steps.

#include "editor/mcl/editor/TextEditor.h"

#include "ui/infrastructure/TopLevelWindowWithKeyMappings.h"
#include "ui/infrastructure/TopLevelWindowWithOptionalOpenGL.h"

#include <cmath>

namespace mcl
{

//==============================================================================
void TextEditor::AutocompleteDelay::startAutocompleteDelay()
{
    const bool popupOpen = editor.currentAutocomplete != nullptr;

    if (editor.autoshowAutocomplete || popupOpen)
        startTimer (popupOpen ? 30 : 400);
}

void TextEditor::AutocompleteDelay::timerCallback()
{
    editor.updateAutocomplete (false);
    stopTimer();
}

//==============================================================================
TextEditor::Action::Action (TextEditor& e, const ParameterList& list, Autocomplete::ParameterSelection::Ptr current)
    : editor (&e), oldList (e.parameterSelections), newList (list), oldCurrent (e.currentParameter), newCurrent (current)
{
}

TextEditor::Action::~Action() = default;

// Once the editor is gone there are no placeholders to restore, but the step
// still succeeds: juce::UndoManager drops the whole history of the code
// document (the text edits of the other views included) when an action
// fails.
bool TextEditor::Action::perform()
{
    if (auto* e = editor.get())
        e->setParameterSelectionDirect (newList, newCurrent);

    return true;
}

bool TextEditor::Action::undo()
{
    if (auto* e = editor.get())
        e->setParameterSelectionDirect (oldList, oldCurrent);

    return true;
}

//==============================================================================
TextEditor::DeferredWord::DeferredWord (juce::CodeDocument& doc, const juce::CodeDocument::Position& s,
                                        const juce::CodeDocument::Position& e, const juce::String& w)
    : start (doc, s.getPosition()), end (doc, e.getPosition()), word (w)
{
    start.setPositionMaintained (true);
    end.setPositionMaintained (true);
}

bool TextEditor::hasFocusForAutocomplete() const
{
    return hasKeyboardFocus (true);
}

juce::Component* TextEditor::getAutocompleteRoot()
{
    if (auto* window = dynamic_cast<juce::Component*> (vantor::TopLevelWindowWithOptionalOpenGL::findRoot (this)))
        return window;

    if (auto* window = dynamic_cast<juce::Component*> (vantor::TopLevelWindowWithKeyMappings::getFromComponent (this)))
        return window;

    return this;
}

void TextEditor::updateAutocomplete (bool forceShow)
{
    if (! autocompleteEnabled)
        return;

    juce::Array<juce::Range<int>> none;
    const auto e = document.getNumSelections() == 1 ? document.getSelection (0).oriented().tail : Point();

    if (document.getNumSelections() != 1 || e == Point())
    {
        closeAutocomplete (true, {}, none);
        return;
    }

    auto w = e;
    document.movePoint (w, TextDocument::identifier, TextDocument::backwards);
    auto i = e;
    document.movePoint (i, TextDocument::lineStart, TextDocument::backwards);

    const auto lineText = document.textOf (Selection (i.x, i.y, e.x, e.y));

    // No completion inside comments.
    if (lineText.contains ("//") || lineText.startsWith ("/*"))
    {
        closeAutocomplete (true, {}, none);
        return;
    }

    autocompleteSelection = Selection (w.x, w.y, e.x, e.y);
    const auto input = document.textOf (autocompleteSelection);

    autocompleteWordStart.setLineAndIndex (w.x, w.y);
    autocompleteWordEnd.setLineAndIndex (e.x, e.y);
    autocompleteWord = input;

    auto x = w;
    document.movePoint (x, TextDocument::expression, TextDocument::backwards);
    const auto expression = document.textOf (Selection (x.x, x.y, w.x, w.y)).removeCharacters ("!");
    const bool startsWithDigit = expression.isNotEmpty() && juce::CharacterFunctions::isDigit (expression[0]);
    const bool dotCompletion = ! startsWithDigit && expression.endsWithChar ('.');

    auto* root = getAutocompleteRoot();

    // The collection is asked also for an empty input, so that a number
    // followed by a dot ("1.") opens nothing.
    if (! forceShow && tokenCollection != nullptr && ! tokenCollection->hasMatches (input, expression, e.x)
        && ! dotCompletion)
    {
        closeAutocomplete (false, {}, none);
        repaint();
        return;
    }

    if (! hasFocusForAutocomplete())
    {
        if (currentAutocomplete != nullptr)
        {
            removeKeyListener (currentAutocomplete.get());
            currentAutocomplete.reset();
        }

        return;
    }

    if (currentAutocomplete != nullptr)
    {
        currentAutocomplete->setInput (input, expression, e.x);
    }
    else if (tokenCollection != nullptr)
    {
        currentAutocomplete = std::make_unique<Autocomplete> (tokenCollection, input, expression, e.x, this);
        currentAutocomplete->setVisible (true);
        root->addAndMakeVisible (*currentAutocomplete);
        addKeyListener (currentAutocomplete.get());
    }

    // The popup may have gone meanwhile (a close of its own is only posted).
    if (currentAutocomplete == nullptr)
        return;

    const auto anchor = input.isNotEmpty() ? w : Point (e.x, e.y + 1);
    const auto boxes = document.characterBounds (anchor.x, { anchor.y, anchor.y + 1 }, 1);
    const auto box = boxes.isEmpty() ? juce::Rectangle<float>() : boxes.getRectangle (0);

    auto point = juce::Point<float> ((float) juce::roundToInt (box.getX()), (float) juce::roundToInt (box.getBottom()))
                     .transformedBy (viewTransform);

    if (root != this)
        point = root->getLocalPoint (this, point);

    auto& popup = *currentAutocomplete;
    popup.setBounds (juce::roundToInt (point.x), juce::roundToInt (point.y), popup.getWidth(), popup.getHeight());

    if (popup.getBottom() > root->getHeight())
        popup.setTopLeftPosition (popup.getX(),
                                  popup.getY() - popup.getHeight() - juce::roundToInt (box.getHeight() * scaleFactor));
}

void TextEditor::closeAutocomplete (bool async, const juce::String& codeToInsert,
                                    juce::Array<juce::Range<int>>& selectRanges)
{
    const auto ranges = selectRanges;
    selectRanges.clearQuick();

    if (! autocompleteEnabled)
        return;

    if (currentAutocomplete != nullptr)
    {
        if (async)
        {
            // The word as it reads now, followed until the close runs.
            auto* word = deferredWords.add (new DeferredWord (codeDocument, autocompleteWordStart, autocompleteWordEnd,
                                                              autocompleteWord));
            word->id = ++lastDeferredId;

            juce::WeakReference<TextEditor> weak (this);
            const auto id = word->id;

            juce::MessageManager::callAsync ([weak, id, codeToInsert, ranges]
            {
                if (auto* e = weak.get())
                    e->runDeferredClose (id, codeToInsert, ranges);
            });
        }
        else
        {
            const DeferredWord word (codeDocument, autocompleteWordStart, autocompleteWordEnd, autocompleteWord);
            dismissAutocomplete (codeToInsert, ranges, word);
        }
    }

    repaint();
}

void TextEditor::runDeferredClose (int id, const juce::String& codeToInsert,
                                   const juce::Array<juce::Range<int>>& selectRanges)
{
    for (int i = 0; i < deferredWords.size(); ++i)
    {
        if (deferredWords.getUnchecked (i)->id != id)
            continue;

        std::unique_ptr<DeferredWord> word (deferredWords.removeAndReturn (i));
        dismissAutocomplete (codeToInsert, selectRanges, *word);
        return;
    }
}

void TextEditor::dismissAutocomplete (const juce::String& codeToInsert, const juce::Array<juce::Range<int>>& selectRanges,
                                      const DeferredWord& word)
{
    if (auto popup = std::move (currentAutocomplete))
    {
        removeKeyListener (popup.get());

        if (popup->isShowing())
            juce::Desktop::getInstance().getAnimator().animateComponent (popup.get(), popup->getBounds(), 0.0f, 300, true,
                                                                         1.0, 1.0);

        popup->setVisible (false);

        if (auto* parent = popup->getParentComponent())
            parent->removeChildComponent (popup.get());
    }

    // Inserted only over the word that was typed: text typed since the
    // close was asked for (or the word edited away) leaves it alone.
    if (codeToInsert.isNotEmpty() && codeDocument.getTextBetween (word.start, word.end) == word.word)
    {
        autocompleteSelection = Selection (word.start.getLineNumber(), word.start.getIndexInLine(),
                                           word.end.getLineNumber(), word.end.getIndexInLine());
        insertAutocompleteCode (codeToInsert, selectRanges);
    }

    autocompleteSelection = Selection (0, 0, 0, 0);
    repaint();
}

void TextEditor::disableAutocomplete()
{
    autocompleteEnabled = false;

    if (currentAutocomplete != nullptr)
        removeKeyListener (currentAutocomplete.get());

    currentAutocomplete.reset();
}

//==============================================================================
namespace
{
// The first range (pre-order) whose lines hold the row.
FoldableLineRange* firstRangeContaining (const FoldableLineRange::List& list, int row)
{
    for (auto* r : list)
    {
        if (r->getLineRange().contains (row))
            return r;

        if (auto* inner = firstRangeContaining (r->children, row))
            return inner;
    }

    return nullptr;
}
} // namespace

void TextEditor::insertAutocompleteCode (const juce::String& codeToInsert, juce::Array<juce::Range<int>> ranges)
{
    auto code = codeToInsert;
    const auto head = autocompleteSelection.head;

    if (auto* scope = firstRangeContaining (document.getFoldRanges().roots, head.x))
    {
        const auto title = scope->getTitle().first;
        const auto prefix = title.replace ("namespace ", "").upToFirstOccurrenceOf ("(", false, false) + ".";

        if (code.startsWith (prefix))
        {
            const auto n = prefix.length();
            code = code.substring (n);

            for (auto& r : ranges)
                r = juce::Range<int> (r.getStart() - n, juce::jmax (r.getStart() - n, r.getEnd() - n));
        }
    }

    if (code.containsChar ('\n'))
    {
        // The blanks the word's line starts with (up to the word). The
        // line-start move is not used: from the end of the indentation it
        // goes on to column 0, as the Home key does.
        const auto indent = getLeadingWhitespace (document.getLineText (head.x).substring (0, head.y));

        if (indent.isNotEmpty())
        {
            code = code.replace ("\n", "\n" + indent);
            ranges.clear();
        }
    }

    juce::CodeDocument::Position p (codeDocument, 0);

    {
        const juce::ScopedValueSetter<bool> inserting (insertingAutocompleteCode, true);
        document.setSelections ({ autocompleteSelection }, false);
        insert (code);

        const auto after = document.getSelection (0).oriented().tail;
        p = juce::CodeDocument::Position (codeDocument, after.x, after.y);

        // The change handling was skipped while inserting: the changed rows
        // are laid out again and the markers follow them here.
        const juce::Range<int> rows (juce::jmin (head.x, after.x), juce::jmax (head.x, after.x) + 1);
        document.invalidateLines (rows);

        if (languageManager != nullptr && rows.getLength() > 1)
            updateFoldRanges();

        if (currentError != nullptr)
            currentError->update();

        for (auto* w : warnings)
            w->update();

        updateLineBreakWidth();
        updateViewTransform();
        translateView (0.0f);
    }

    const auto n = code.length();

    if (parameterSelections.isEmpty())
        setParameterSelection ({}, nullptr, true);

    if (currentParameter == nullptr)
    {
        setParameterSelection ({}, nullptr, true);

        if (! ranges.isEmpty())
        {
            ParameterList list;
            const auto base = p.getPosition() - n;

            for (const auto& r : ranges)
                list.add (new Autocomplete::ParameterSelection (document, base + r.getStart(), base + r.getEnd()));

            setParameterSelection (list, list.getFirst(), true);
        }

        postSnippetPosition = p;
        postSnippetPosition.setPositionMaintained (true);
    }

    if (currentParameter != nullptr)
        document.setSelections ({ currentParameter->getSelection() }, false);
}

//==============================================================================
void TextEditor::setParameterSelection (const ParameterList& list, Autocomplete::ParameterSelection::Ptr current,
                                        bool useUndo)
{
    if (useUndo)
    {
        codeDocument.getUndoManager().perform (new Action (*this, list, current));
        return;
    }

    setParameterSelectionDirect (list, current);
}

void TextEditor::setParameterSelectionDirect (const ParameterList& list, Autocomplete::ParameterSelection::Ptr current)
{
    parameterSelections = list;

    if (current != currentParameter)
        currentParameter = current;

    if (current != nullptr)
    {
        juce::Array<Selection> s;
        s.add (current->getSelection());
        document.setSelections (s, false);
    }

    // Only a component on the screen can take the focus.
    if (isShowing())
        grabKeyboardFocus();

    repaint();
}

bool TextEditor::selectParameter (int index)
{
    const auto list = parameterSelections;
    setParameterSelection (list, list[index], true);
    return true;
}

bool TextEditor::selectNextParameter()
{
    if (currentParameter == nullptr)
        return false;

    const auto list = parameterSelections;
    const auto k = list.indexOf (currentParameter.get());

    if (auto next = list[k + 1])
    {
        setParameterSelection (list, next, true);
        return true;
    }

    setParameterSelection (list, nullptr, true);

    const Selection caretAfter (postSnippetPosition.getLineNumber(), postSnippetPosition.getIndexInLine(),
                                postSnippetPosition.getLineNumber(), postSnippetPosition.getIndexInLine());

    if (auto* um = document.getSelectionUndoManager())
        um->perform (new TextDocument::SelectionAction (document, { caretAfter }));
    else
        document.setSelections ({ caretAfter }, false);

    return true;
}

void TextEditor::clearParameters()
{
    setParameterSelection ({}, nullptr, true);
}

} // namespace mcl
