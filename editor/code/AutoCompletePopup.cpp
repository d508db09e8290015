/*
 * Collects completion rows, filters them by the typed token and lets the editor steer the
 * selection through the keys it forwards. rebuild gathers rows into allInfo and then filters,
 * while rebuildVisibleItems repeats the filter alone over rows already gathered. allInfo owns the
 * rows; visibleInfo and the info box hold weak references, so emptying allInfo leaves them null
 * instead of dangling, and selection and painting test for a null row. Keys and clicks both go
 * through selectRowInfo, which keeps link, list and info box in step. Accepting a row copies its
 * text out first, because the editor's closeAutocomplete destroys the popup.
 */
#include "editor/code/AutoCompletePopup.h"

#include "editor/debug/VarBodies.h"
#include "frontend/controller/ControlledObject.h"
#include "ui/infrastructure/InterfaceFonts.h"

namespace vantor
{

namespace
{

// Guards the navigation and closing keys in handleEditorKeyPress, so that a combination such as
// Ctrl+Up does not move the selection but runs on to the filtering step.
bool withoutModifiers (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();
}

// Runs f with the holder's provider while the script lock (tried) and the
// provider's read side are held and no compilation rebuilds the entries;
// false when f did not run.
template <typename Function>
bool withReadableProvider (ApiProviderBase::Holder* holder, Function&& f)
{
    // A popup whose holder is gone gets false here and shows no provider rows.
    if (holder == nullptr)
        return false;

    // The holder is not itself declared a ControlledObject, so this cross-cast finds out at run
    // time whether it can name a main controller.
    auto* controlled = dynamic_cast<ControlledObject*> (holder);
    auto ran = false;

    withScriptReadLock (controlled != nullptr ? controlled->getMainController() : nullptr, [&]
    {
        // The order matters: the read lock is tried last, so a rebuild in progress returns without
        // having taken it. From here on there must be no early return before exitRead, or the
        // provider's read side would stay locked.
        if (holder->isRebuilding() || ! holder->getProviderLock().tryEnterRead())
            return;

        // A holder may have no provider at the moment: f is then skipped and ran stays false, but
        // the lock is still released below.
        if (auto* provider = holder->getProviderBase())
        {
            f (*provider);
            ran = true;
        }

        holder->getProviderLock().exitRead();
    });

    return ran;
}

} // namespace

//==============================================================================
JavascriptCodeEditor::AutoCompletePopup::RowInfo::RowInfo()
{
    // Layout defaults only. No text is appended, so the description has no attributes until a
    // gathering method assigns one, and InfoBox::setInfo reads that as "no description".
    description.setLineSpacing (0.0f);
    description.setJustification (juce::Justification::left);
    description.setWordWrap (juce::AttributedString::byWord);
}

//==============================================================================
JavascriptCodeEditor::AutoCompletePopup::InfoBox::InfoBox()
{
    setWantsKeyboardFocus (false);
}

// Copies what is to be shown into text, so the box can still draw after the row's strings have
// gone; the row itself is kept as a weak reference, for its type. A row with a described entry
// shows that description, and one without shows a line such as "Type: int Value: 5".
void JavascriptCodeEditor::AutoCompletePopup::InfoBox::setInfo (RowInfo* row)
{
    currentInfo = row;

    if (row == nullptr)
        return;

    if (row->description.getNumAttributes() > 0)
    {
        // The copy brings the description's own justification and word wrap along, which is why
        // the other branch sets its justification itself.
        text = row->description;
    }
    else
    {
        text.clear();
        text.append ("Type: ", getLatoBold (14.0f), juce::Colours::black);
        text.append (row->typeName, getCodeFont (14.0f), juce::Colours::black);
        text.append (" Value: ", getLatoBold (14.0f), juce::Colours::black);
        text.append (row->value, getCodeFont (14.0f), juce::Colours::black);
        text.setJustification (juce::Justification::centredLeft);
    }

    repaint();
}

void JavascriptCodeEditor::AutoCompletePopup::InfoBox::paint (juce::Graphics& g)
{
    // The cast picks the 8-bit overload of withAlpha, where 0x33 is 51 of 255, or 20 percent; a
    // float argument would be read as a proportion from 0 to 1.
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x33));

    // The weak reference turns null once rebuild or onProviderCleared has deleted the row; then
    // just the background is painted, although text still holds the old words.
    auto* row = currentInfo.get();

    if (row == nullptr)
        return;

    // Fallbacks for a box outside a popup or a popup without a provider: a white badge with the
    // letter U.
    auto colour = juce::Colours::white;
    char letter = 'U';

    if (auto* popup = findParentComponentOfClass<AutoCompletePopup>())
        if (auto* provider = popup->getProviderBase())
            provider->getColourAndLetterForType (row->type, colour, letter);

    // The badge is centred vertically: in a box 39 high its top is 39 / 2 - 12 = 7. It ends at x =
    // 29, which leaves a gap of 8 before the text at 37.
    const juce::Rectangle<float> badge (5.0f, (float) (getHeight() / 2 - 12), 24.0f, 24.0f);
    g.setColour (colour);
    g.fillRoundedRectangle (badge, 5.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x66));
    g.drawRoundedRectangle (badge, 5.0f, 1.0f);
    g.setColour (juce::Colours::white);
    g.setFont (getLatoBold (14.0f));
    // Going through an unsigned 8-bit value keeps a letter above 127 from being sign-extended into
    // a huge character code.
    g.drawText (juce::String::charToString ((juce::juce_wchar) (juce::uint8) letter), badge, juce::Justification::centred);

    text.draw (g, juce::Rectangle<int> (37, 2, getWidth() - 37, getHeight() - 4).toFloat());
}

//==============================================================================
JavascriptCodeEditor::AutoCompletePopup::AllToTheEditorTraverser::AllToTheEditorTraverser (juce::Component* e)
    : editor (dynamic_cast<JavascriptCodeEditor*> (e))
{
}

// The component passed in is ignored here and in the two methods below, so tabbing in either
// direction ends at the editor. The safe pointer yields null once the editor is deleted, or when
// the constructor was given a component of another class.
juce::Component* JavascriptCodeEditor::AutoCompletePopup::AllToTheEditorTraverser::getDefaultComponent (juce::Component*)
{
    return editor.getComponent();
}

juce::Component* JavascriptCodeEditor::AutoCompletePopup::AllToTheEditorTraverser::getNextComponent (juce::Component*)
{
    return editor.getComponent();
}

juce::Component* JavascriptCodeEditor::AutoCompletePopup::AllToTheEditorTraverser::getPreviousComponent (juce::Component*)
{
    return editor.getComponent();
}

std::vector<juce::Component*> JavascriptCodeEditor::AutoCompletePopup::AllToTheEditorTraverser::getAllComponents (juce::Component*)
{
    // A deleted editor must give an empty list, not a list holding a null pointer.
    if (auto* e = editor.getComponent())
        return { e };

    return {};
}

//==============================================================================
JavascriptCodeEditor::AutoCompletePopup::AutoCompletePopup (int fontHeightToUse, juce::Component* editorComponent,
                                                            ApiProviderBase::Holder* h, const juce::String& text)
    : ApiComponentBase (h),
      fontHeight (fontHeightToUse),
      editor (editorComponent)
{
    // Both children must exist before rebuild is called at the end: it sets the popup's size, and
    // the resized call that follows uses infoBox and listbox without a null test.
    listbox = std::make_unique<juce::ListBox> (juce::String(), this);
    addAndMakeVisible (*listbox);
    infoBox = std::make_unique<InfoBox>();
    addAndMakeVisible (*infoBox);

    // At least one pixel, so that a zero or negative font height cannot give the list rows without
    // height.
    listbox->setRowHeight (juce::jmax (1, fontHeight + 4));
    listbox->getViewport()->setSingleStepSizes (20, listbox->getRowHeight());
    listbox->setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    listbox->getViewport()->setScrollBarThickness (8);
    listbox->getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colours::black.withAlpha ((juce::uint8) 0x99));
    listbox->getVerticalScrollBar().setColour (juce::ScrollBar::trackColourId, juce::Colours::black.withAlpha ((juce::uint8) 0x66));

    helpButton = std::make_unique<juce::TextButton> ("?");
    addAndMakeVisible (*helpButton);
    // Stays hidden and serves as the target of the F1 key, which triggers its click from
    // handleEditorKeyPress.
    helpButton->setVisible (false);

    // Neither the popup nor its list and info box may take the focus: the keys have to keep
    // arriving at the editor, which passes them to handleEditorKeyPress.
    listbox->setWantsKeyboardFocus (false);
    setWantsKeyboardFocus (false);
    infoBox->setWantsKeyboardFocus (false);

    rebuild (text);
}

JavascriptCodeEditor::AutoCompletePopup::~AutoCompletePopup()
{
    // The children go first, while the rows and the popup, which is the list's model, are still
    // whole. The weak references in visibleInfo are dropped before allInfo deletes the rows they
    // point to.
    infoBox.reset();
    listbox.reset();
    helpButton.reset();
    visibleInfo.clear();
    allInfo.clear();
    currentLink = {};
    editor = nullptr;
}

JavascriptCodeEditor* JavascriptCodeEditor::AutoCompletePopup::getEditor() const
{
    // Null when the editor has been deleted or the component given was no JavascriptCodeEditor, so
    // callers test the result before using it.
    return dynamic_cast<JavascriptCodeEditor*> (editor.getComponent());
}

//==============================================================================
void JavascriptCodeEditor::AutoCompletePopup::rebuild (const juce::String& token)
{
    visibleInfo.clear();
    allInfo.clear();

    auto* h = holder.get();
    // An invalid tree stands in for a missing holder; looping over it or looking up a child in it
    // gives nothing, so the methods below need no separate test.
    const auto tree = h != nullptr ? h->getApiDocumentationTree() : juce::ValueTree();

    // Aliases come from the editor and not from the provider, so they are gathered outside the
    // lock. They stand first in allInfo and therefore first in the list, and they remain when the
    // provider cannot be read.
    if (auto* e = getEditor())
    {
        for (const auto& alias : e->getAliases())
        {
            auto* row = allInfo.add (new RowInfo());
            row->name = row->codeToInsert = alias.first;
            row->category = "Template";
            row->value = alias.second;
            row->classId = alias.second;
        }
    }

    withReadableProvider (h, [&] (ApiProviderBase& provider)
    {
        // Without a dot the user may mean any name, so debug entries and classes are gathered
        // together. With a dot the part before it names one object or class, and its members alone
        // are gathered.
        if (! token.containsChar ('.'))
        {
            // One budget for the whole gathering: it is passed by reference, so the top-level
            // entries and their descendants all draw on it.
            auto rowsLeft = maxEntryRows;

            for (int i = 0; i < provider.getNumDebugObjects(); ++i)
                if (auto entry = provider.getDebugInformation (i))
                    addDebugInformation (entry.get(), 0, rowsLeft);

            addAllClasses (provider, tree, token);
        }
        else
        {
            addDottedToken (provider, tree, token);
        }
    });

    // Runs whether or not the provider could be read, so that visibleInfo, the list and the
    // popup's size match the new allInfo.
    rebuildVisibleItems (token);
}

// Adds the entry's row and then its children depth first, so a parent stands above its children.
// The texts are copied into the row, and the entry is not needed once the call returns.
void JavascriptCodeEditor::AutoCompletePopup::addDebugInformation (DebugInformationBase* entry, int level, int& rowsLeft)
{
    if (entry == nullptr || rowsLeft <= 0)
        return;

    // A hidden object is left out together with its children, and takes nothing from the row
    // budget.
    if (auto* object = entry->getObject(); object != nullptr && object->isHiddenFromApi())
        return;

    --rowsLeft;

    auto* row = allInfo.add (new RowInfo());
    row->description = entry->getDescription();
    row->codeToInsert = entry->getLookupName();
    row->name = entry->getNameText();
    row->typeName = entry->getTypeText();
    row->value = entry->getValueText();
    row->category = entry->getCodeText();
    row->type = entry->getEntryType();

    // A value that holds itself offers children without end: the watch
    // table's depth is the limit here too.
    if (level >= maxEntryLevel || ! entry->offersChildTokens())
        return;

    // The budget is tested again before each child, so that an exhausted one stops the loop
    // instead of fetching the remaining children for nothing.
    for (int i = 0; i < entry->getNumChildren() && rowsLeft > 0; ++i)
        if (auto child = entry->getChild (i))
            addDebugInformation (child.get(), level + 1, rowsLeft);
}

void JavascriptCodeEditor::AutoCompletePopup::addAllClasses (ApiProviderBase& provider, const juce::ValueTree& tree,
                                                             const juce::String& token)
{
    for (const auto& classNode : tree)
    {
        const auto className = classNode.getType().toString();

        if (auto* object = provider.getDebugObject (className))
            addObjectMembers (*object, className, classNode);

        addClassMethods (classNode, token, false);
    }
}

// Looks for the part before the last dot in three places, and the first hit wins: a live debug
// object, then the type the editor knows for an alias, then a documented class. For "Console.pr"
// the object name is "Console"; if no object or alias answers to it, the class node "Console" is
// used and its methods are filtered by "pr".
void JavascriptCodeEditor::AutoCompletePopup::addDottedToken (ApiProviderBase& provider, const juce::ValueTree& tree,
                                                              const juce::String& token)
{
    const auto objectName = token.containsChar ('.') ? token.upToLastOccurrenceOf (".", false, false) : token;
    auto* e = getEditor();
    const auto registeredClass = e != nullptr ? e->getAliasType (token) : juce::String();

    if (auto* object = provider.getDebugObject (objectName))
    {
        addObjectMembers (*object, objectName, tree);
    }
    else if (registeredClass.isNotEmpty())
    {
        // If the tree does not document that class, the child is invalid and the call adds no
        // rows.
        addClassMethods (tree.getChildWithName (registeredClass), token, true);
    }
    else if (objectName.isNotEmpty())
    {
        if (const auto classNode = tree.getChildWithName (objectName); classNode.isValid())
            addClassMethods (classNode, token.fromLastOccurrenceOf (".", false, false), false);
    }
}

// Lists an object's members in three passes that share one row budget: its methods documented in
// the tree, its remaining methods by bare name, then its constants. prefix is the expression
// written before the dot in the inserted code.
void JavascriptCodeEditor::AutoCompletePopup::addObjectMembers (DebugableObjectBase& object, const juce::String& prefix,
                                                                const juce::ValueTree& tree)
{
    const auto classId = object.getObjectClassName();
    // An object without a class name gets an invalid node, so the documented pass finds nothing
    // and its methods all come from the second pass.
    const auto classNode = classId.isValid() ? tree.getChildWithName (classId) : juce::ValueTree();
    const auto category = object.getCodeText();

    juce::Array<juce::Identifier> functions;
    object.addMethodNames (functions);

    // A script object may hold any number of properties: its rows stop at
    // the row bound, like the entries'.
    auto rowsLeft = maxEntryRows;

    for (const auto& method : classNode)
    {
        const auto name = method.getProperty ("name").toString();

        // The tests run in this order for a reason: an Identifier must not be built from an empty
        // name, and the budget is reduced last, so documented methods that this object lacks cost
        // no row.
        if (name.isEmpty() || ! functions.contains (juce::Identifier (name)) || --rowsLeft < 0)
            continue;

        auto* row = allInfo.add (new RowInfo());
        row->classId = classId.toString();
        row->description = createMethodDescription (method, juce::Colours::black);
        row->codeToInsert = createCallbackCode (method, prefix);
        row->name = row->codeToInsert;
        row->type = (int) method.getProperty ("typenumber", 41);
        row->category = category;

        // What stays in functions are the methods without documentation, for the next loop.
        // Removing the name also keeps a second documentation node of the same name from giving a
        // second row.
        functions.removeAllInstancesOf (juce::Identifier (name));
    }

    for (const auto& function : functions)
    {
        if (--rowsLeft < 0)
            break;

        auto* row = allInfo.add (new RowInfo());
        row->classId = classId.toString();
        row->codeToInsert = row->name = prefix + "." + function.toString() + "()";
        row->type = 41;
        row->category = category;
    }

    juce::Array<juce::Identifier> constants;
    object.addConstantNames (constants);

    // The loops above can leave rowsLeft below zero, hence the jmax. Cutting the list before the
    // loop also limits how many values getConstantValues is asked for.
    if (rowsLeft < constants.size())
        constants.resize (juce::jmax (0, rowsLeft));

    // The values of the constants without an entry, fetched at the first
    // need, all in one call (index k: the k-th constant without an entry).
    juce::Array<juce::var> values;
    auto valuesFetched = false;
    auto withoutEntry = 0;

    for (const auto& constant : constants)
    {
        auto* row = allInfo.add (new RowInfo());
        row->classId = classId.toString();

        if (auto entry = object.getConstantInformation (constant.toString()))
        {
            row->name = entry->getNameText();
            row->codeToInsert = entry->getLookupName();
            row->description = entry->getDescription();
            row->type = entry->getEntryType();
            row->typeName = entry->getDataTypeText();
            row->value = entry->getValueText();
            row->category = entry->getCodeText();
        }
        else
        {
            row->codeToInsert = row->name = prefix + "." + constant.toString();
            row->category = category;

            if (! valuesFetched)
            {
                values = object.getConstantValues (constants.size());
                valuesFetched = true;
            }

            // Counts just the constants without an entry: if A has an entry and B and C have none,
            // B reads values[0] and C reads values[1]. An index past the end gives a void var, not
            // an error.
            const auto value = values[withoutEntry++];
            row->typeName = getVarTypeText (value);
            row->value = value.toString();
        }
    }
}

// filterText has two roles. With substitute it is the typed expression, used to find the alias
// that replaces the class name in the code; without it, it is the text a method's name must
// contain, and an empty one lets every method through.
void JavascriptCodeEditor::AutoCompletePopup::addClassMethods (const juce::ValueTree& classNode, const juce::String& filterText,
                                                               bool substitute)
{
    const auto className = classNode.getType().toString();
    juce::String aliasName;

    if (substitute)
        if (auto* e = getEditor())
            for (const auto& alias : e->getAliases())
                if (filterText.startsWith (alias.first))
                {
                    aliasName = alias.first;
                    break;
                }

    for (const auto& method : classNode)
    {
        if (! substitute && filterText.isNotEmpty() && ! method.getProperty ("name").toString().contains (filterText))
            continue;

        auto* row = allInfo.add (new RowInfo());
        row->classId = className;
        row->description = createMethodDescription (method, juce::Colours::black);
        row->codeToInsert = createCallbackCode (method, className);
        row->type = 41;

        if (substitute)
        {
            // With class "Synth" and alias "lead", code reading "Synth.stop()" becomes
            // "lead.stop()": all that follows the class name is kept, and what stood up to its end
            // is replaced by the alias.
            const auto code = row->codeToInsert;

            if (className.isEmpty())
                row->codeToInsert = aliasName + code;
            else if (code.contains (className))
                row->codeToInsert = aliasName + code.fromFirstOccurrenceOf (className, false, false);
            else
                row->codeToInsert = aliasName;
        }

        // Set last, so that the name shown and filtered on is the code after the alias has been
        // put in.
        row->name = row->codeToInsert;
    }
}

//==============================================================================
void JavascriptCodeEditor::AutoCompletePopup::rebuildVisibleItems (const juce::String& token)
{
    currentText = token;
    // Refilters from allInfo and not from the previous result, so a shortened token can bring back
    // rows that a longer one had removed.
    visibleInfo.clear();

    for (auto* row : allInfo)
        if (token.isEmpty() || row->name.containsIgnoreCase (token))
            visibleInfo.add (row);

    // The list reads its row count from visibleInfo, so it has to be told after the refill and
    // before the new size lays it out.
    if (listbox != nullptr)
        listbox->updateContent();

    const auto rows = visibleInfo.size();
    // With a font height of 15, three rows give 3 x 19 + 45 = 102, plus 6 is 108. Nine rows would
    // need 216, so the limit makes it 206 and the list scrolls.
    setSize (popupWidth, juce::jmin (200, (fontHeight + 4) * rows + 3 * fontHeight) + 6);
}

void JavascriptCodeEditor::AutoCompletePopup::selectRowInfo (int index)
{
    // Repaints the row being left, so this must come before selectedIndex is overwritten.
    listbox->repaintRow (selectedIndex);
    selectedIndex = index;

    auto* row = getVisibleRow (index);

    if (row == nullptr)
        return;

    const auto& name = row->name;
    // The part between the first dot and the parenthesis: "Console.print(x)" gives "print". A name
    // without a dot gives an empty method.
    const auto method = name.containsChar ('.') ? name.fromFirstOccurrenceOf (".", false, false).upToFirstOccurrenceOf ("(", false, false)
                                                : juce::String();

    const auto linkText = "scripting/scripting-api/" + MarkdownLink::Helpers::getSanitizedURL (row->classId) + "#"
                        + MarkdownLink::Helpers::getSanitizedURL (method) + "/";
    currentLink = MarkdownLink (juce::File(), linkText);

    listbox->selectRow (index);
    listbox->scrollToEnsureRowIsOnscreen (index);
    infoBox->setInfo (row);
}

// Runs before the editor has applied the key, so the token has to be worked out as it will read
// afterwards. Returning true keeps the key from the editor; false lets it act there as well, which
// is how typed characters still reach the document.
bool JavascriptCodeEditor::AutoCompletePopup::handleEditorKeyPress (const juce::KeyPress& key)
{
    const auto plain = withoutModifiers (key);
    const auto code = key.getKeyCode();

    if (plain && code == juce::KeyPress::upKey)
    {
        // The selection starts at -1, so the first press of either cursor key selects row 0. At
        // the ends it stops without wrapping: with five rows, down on index 4 stays at 4.
        selectRowInfo (juce::jmax (0, selectedIndex - 1));
        return true;
    }

    if (plain && code == juce::KeyPress::downKey)
    {
        selectRowInfo (juce::jmin (selectedIndex + 1, visibleInfo.size() - 1));
        return true;
    }

    if (plain && code == juce::KeyPress::F1Key)
    {
        helpButton->triggerClick();
        return false;
    }

    // closeAutocomplete deletes this popup: everything it needs is taken
    // from it before.
    auto* e = getEditor();

    if (plain && code == juce::KeyPress::returnKey)
    {
        // Read before the popup is deleted. With nothing selected the popup closes with an empty
        // text, and Return goes on to the editor as a normal line break.
        const auto consumed = selectedIndex >= 0;
        auto* row = getVisibleRow (selectedIndex);
        const auto text = row != nullptr ? row->codeToInsert : juce::String();

        if (e != nullptr)
            e->closeAutocomplete (text);

        return consumed;
    }

    const auto character = key.getTextCharacter();

    // The semicolon and the parenthesis are matched by character and without the modifier test,
    // because many keyboard layouts need Shift for them.
    if ((plain && (code == juce::KeyPress::spaceKey || code == juce::KeyPress::tabKey)) || character == ';' || character == '(')
    {
        if (e != nullptr)
            e->closeAutocomplete ({});

        return false;
    }

    auto token = e != nullptr ? e->getTextInRange (e->getTokenRangeAtCaret()) : juce::String();

    // Backspace is tested first because its key press may carry a text character too, which must
    // not be appended. With "Syn" at the caret, backspace filters by "Sy" and the key "t" by
    // "Synt"; a key without a character leaves the token as it is.
    if (plain && code == juce::KeyPress::backspaceKey)
        token = token.dropLastCharacters (1);
    else if (character != 0)
        token << juce::String::charToString (character);

    // Dotted and undotted tokens gather different rows, so filtering is enough only while the
    // token stays on the same side of that divide. "Console" followed by "." crosses it and
    // gathers again.
    if (token.containsChar ('.') == currentText.containsChar ('.'))
        rebuildVisibleItems (token);
    else
        rebuild (token);

    return false;
}

void JavascriptCodeEditor::AutoCompletePopup::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    selectRowInfo (row);
}

void JavascriptCodeEditor::AutoCompletePopup::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    // closeAutocomplete deletes this popup: the text is taken before.
    auto* info = getVisibleRow (row);
    const auto text = info != nullptr ? info->codeToInsert : juce::String();

    if (auto* e = getEditor())
        e->closeAutocomplete (text);
}

void JavascriptCodeEditor::AutoCompletePopup::onProviderCleared()
{
    // The selected index is left as it was: getVisibleRow gives null for an index beyond the empty
    // array.
    visibleInfo.clear();
    allInfo.clear();
}

//==============================================================================
void JavascriptCodeEditor::AutoCompletePopup::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height,
                                                                bool rowIsSelected)
{
    // The list may still ask for a row it knew before the rows were cleared.
    auto* row = getVisibleRow (rowNumber);

    if (row == nullptr)
        return;

    if (rowIsSelected)
        g.fillAll (juce::Colour (0xff333333));

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x1a));
    g.drawHorizontalLine (0, 0.0f, (float) width);

    if (rowIsSelected)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
        g.drawHorizontalLine (0, 0.0f, (float) width);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x1a));
        g.drawHorizontalLine (height - 1, 0.0f, (float) width);
    }

    // Without a provider the badge stays transparent. The letter is there because the call
    // delivers both; a row draws the colour alone.
    auto colour = juce::Colours::transparentBlack;
    char letter = 0;

    if (auto* provider = getProviderBase())
        provider->getColourAndLetterForType (row->type, colour, letter);

    g.setColour (colour);
    g.fillRoundedRectangle (juce::Rectangle<int> (1, 1, height - 2, height - 2).toFloat(), 4.0f);

    const auto nameFont = getCodeFont ((float) fontHeight);
    g.setFont (nameFont);
    g.setColour (rowIsSelected ? juce::Colours::white : juce::Colours::black.withAlpha ((juce::uint8) 0xb2));
    g.drawText (row->name, juce::Rectangle<int> (height + 2, 1, width - height - 4, height - 2),
                juce::Justification::centredLeft, true);

    const auto nameWidth = (int) std::ceil (nameFont.getStringWidthFloat (row->name));

    // The category needs more than 50 pixels beside the name: in a popup 456 wide it is drawn for
    // names up to 395 pixels and left out for longer ones.
    if (row->category.isNotEmpty() && getWidth() - (nameWidth + 10) > 50)
    {
        g.setFont (getLatoRegular (13.0f));
        g.setColour ((rowIsSelected ? juce::Colours::white : juce::Colours::black).withAlpha ((juce::uint8) 0x80));
        g.drawText (row->category, juce::Rectangle<int> (height + nameWidth + 10, 1, width - height - 4, height - 2),
                    juce::Justification::centredLeft, true);
    }
}

void JavascriptCodeEditor::AutoCompletePopup::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xffbbbbbb));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
}

void JavascriptCodeEditor::AutoCompletePopup::resized()
{
    // The info box takes the top three font heights and the list the rest. At font height 15 and
    // three rows, the popup is 108 high and the list gets 108 - 45 - 6 = 57, exactly three rows of
    // 19.
    infoBox->setBounds (3, 3, getWidth() - 6, 3 * fontHeight - 6);
    listbox->setBounds (3, 3 * fontHeight + 3, getWidth() - 6, getHeight() - 3 * fontHeight - 6);
}

std::unique_ptr<juce::ComponentTraverser> JavascriptCodeEditor::AutoCompletePopup::createKeyboardFocusTraverser()
{
    return std::make_unique<AllToTheEditorTraverser> (editor.getComponent());
}

} // namespace vantor
