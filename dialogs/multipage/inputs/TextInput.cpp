#include "dialogs/multipage/inputs/TextInput.h"

#include "dialogs/css/drawing/CSSRootComponent.h"
#include "dialogs/multipage/State.h"
#include "ui/infrastructure/TopLevelWindowWithOptionalOpenGL.h"
#include "ui/infrastructure/messaging/SafeAsyncCall.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

namespace vantor::multipage::factory
{
namespace
{
    bool noModifiers (const juce::KeyPress& k)
    {
        const auto m = k.getModifiers();
        return ! (m.isShiftDown() || m.isCtrlDown() || m.isAltDown() || m.isCommandDown());
    }

    void setInlineStyleProperty (juce::Component& c, const juce::String& css)
    {
        c.getProperties().set ("inline-style", css);
    }

    juce::String getInlineStyleProperty (const juce::Component& c)
    {
        return c.getProperties()["inline-style"].toString();
    }

    int heightOf (const juce::var& description)
    {
        const auto h = description.getProperty (mpid::Height, 80);
        const auto d = (double) h;
        return std::isfinite (d) ? (int) juce::jlimit (0.0, 100000.0, d) : 80;
    }
}

//==============================================================================
TextInput::Autocomplete::Autocomplete (TextInput& p)
    : juce::ComponentMovementWatcher (&p), input (&p)
{
    addAndMakeVisible (scrollbar);
    scrollbar.addListener (this);
    fader.addScrollBarToAnimate (scrollbar);
    scrollbar.setSingleStepSize (0.2);

    font = Dialog::getDefaultFont (p).first;
    selectedIndex = 0;
    allItems = p.items;

    setFilter (p.getEditor().getText());

    auto& editor = p.getEditor();
    setSize (editor.getWidth() + 20, 137);
    setWantsKeyboardFocus (true);

    juce::Component* parent = nullptr;

    for (auto* c = p.getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<TopLevelWindowWithOptionalOpenGL*> (c) != nullptr)
        {
            parent = c;
            break;
        }

    if (parent == nullptr)
        parent = p.getTopLevelComponent();

    const auto editorBounds = parent->getLocalArea (&editor, editor.getLocalBounds());
    parent->addAndMakeVisible (this);
    setTopLeftPosition (editorBounds.getX() - 10, editorBounds.getBottom());

    setAlpha (0.0f);
    juce::Desktop::getInstance().getAnimator().fadeIn (this, 150);
}

TextInput::Autocomplete::~Autocomplete()
{
    scrollbar.removeListener (this);
}

void TextInput::Autocomplete::setFilter (const juce::String& text)
{
    const auto search = text.fromLastOccurrenceOf (",", false, false).toLowerCase().trim();

    visibleItems.clear();

    for (const auto& item : allItems)
        if (search.isEmpty() || item.toLowerCase().contains (search))
            visibleItems.add (item);

    scrollbar.setRangeLimits (0.0, (double) visibleItems.size(), juce::dontSendNotification);
    scrollbar.setCurrentRange (0.0, (double) numRows, juce::dontSendNotification);

    setSelectedIndex (0);

    if (visibleItems.isEmpty())
        dismissAsync();
}

void TextInput::Autocomplete::setSelectedIndex (int index)
{
    selectedIndex = index;

    const auto range = scrollbar.getCurrentRange();

    if (index < (int) range.getStart())
        scrollbar.setCurrentRangeStart ((double) index, juce::dontSendNotification);
    else if (index >= (int) range.getStart() + numRows)
        scrollbar.setCurrentRangeStart ((double) (index - (numRows - 1)), juce::dontSendNotification);

    repaint();
}

bool TextInput::Autocomplete::acceptSelection()
{
    const auto item = juce::isPositiveAndBelow (selectedIndex, visibleItems.size()) ? visibleItems[selectedIndex] : juce::String();

    if (auto* p = dynamic_cast<TextInput*> (input.get()))
    {
        auto& editor = p->getEditor();
        const auto text = editor.getText();
        const auto newText = text.containsChar (',') ? text.upToLastOccurrenceOf (",", false, false) + ", " + item : item;
        editor.setText (newText, true);
    }

    dismissAsync();
    return true;
}

bool TextInput::Autocomplete::dismissAsync()
{
    if (auto* p = dynamic_cast<TextInput*> (input.get()))
        p->closeFromPopup();

    return true;
}

void TextInput::Autocomplete::componentVisibilityChanged()
{
    if (auto* p = input.get())
        if (p->isShowing())
            dismissAsync();
}

void TextInput::Autocomplete::mouseDown (const juce::MouseEvent& e)
{
    const auto row = (e.getPosition().y - 15) / rowHeight + getFirstVisibleRow();

    if (juce::isPositiveAndBelow (row, visibleItems.size()))
        setSelectedIndex (row);
}

void TextInput::Autocomplete::mouseDoubleClick (const juce::MouseEvent&)
{
    acceptSelection();
}

void TextInput::Autocomplete::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    scrollbar.mouseWheelMove (e, wheel);
}

bool TextInput::Autocomplete::keyPressed (const juce::KeyPress& k)
{
    if (! noModifiers (k))
        return false;

    if (k == juce::KeyPress::upKey || k == juce::KeyPress::downKey)
    {
        const auto next = selectedIndex + (k == juce::KeyPress::upKey ? -1 : 1);

        if (juce::isPositiveAndBelow (next, visibleItems.size()))
        {
            setSelectedIndex (next);
            return true;
        }

        return false;
    }

    if (k == juce::KeyPress::escapeKey)
        return dismissAsync();

    if (k == juce::KeyPress::returnKey || k == juce::KeyPress::tabKey)
        return acceptSelection();

    return false;
}

void TextInput::Autocomplete::resized()
{
    scrollbar.setBounds (getWidth() - 25, 11, 14, getHeight() - 22);
}

void TextInput::Autocomplete::paint (juce::Graphics& g)
{
    const auto frame = juce::Rectangle<float> (10.0f, 10.0f, (float) getWidth() - 20.0f, (float) getHeight() - 20.0f);

    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0xb2), 10, {}).drawForRectangle (g, frame.toNearestInt());
    g.setColour (juce::Colour (0xff222222));
    g.fillRoundedRectangle (frame, 5.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
    g.drawRoundedRectangle (frame, 5.0f, 2.0f);

    g.setFont (font);

    if (visibleItems.isEmpty())
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
        g.drawText ("No items found", getLocalBounds(), juce::Justification::centred);
        return;
    }

    const auto textWidth = frame.getWidth() - 10.0f - (float) scrollbar.getWidth();
    const auto first = getFirstVisibleRow();

    for (int r = 0; r < numRows; ++r)
    {
        const auto index = first + r;

        if (! juce::isPositiveAndBelow (index, visibleItems.size()))
            break;

        const auto top = frame.getY() + 2.5f + (float) (r * rowHeight);
        const juce::Rectangle<float> textArea (20.0f, top, textWidth - 10.0f, (float) rowHeight);

        if (index == selectedIndex)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x99));
            g.fillRoundedRectangle ({ 13.0f, top + 1.0f, textWidth - 6.0f, (float) rowHeight - 2.0f }, 3.0f);
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xcc));
        }
        else
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x99));
        }

        g.drawText (visibleItems[index], textArea, juce::Justification::centredLeft);
    }
}

//==============================================================================
bool TextInput::AutocompleteNavigator::keyPressed (const juce::KeyPress& k, juce::Component*)
{
    if (k == juce::KeyPress::tabKey && noModifiers (k))
    {
        if (parent.autocomplete != nullptr)
            parent.dismissAutocomplete();

        parent.getEditor().moveKeyboardFocusToSibling (true);
        return true;
    }

    auto* popup = parent.autocomplete.get();

    if (popup == nullptr)
        return false;

    if ((k == juce::KeyPress::upKey || k == juce::KeyPress::downKey) && noModifiers (k))
    {
        const auto next = popup->getSelectedIndex() + (k == juce::KeyPress::upKey ? -1 : 1);

        if (juce::isPositiveAndBelow (next, popup->getVisibleItems().size()))
        {
            popup->setSelectedIndex (next);
            return true;
        }
    }

    return false;
}

//==============================================================================
const juce::Identifier& TextInput::getStaticId()
{
    static const juce::Identifier typeId ("TextInput");
    return typeId;
}

TextInput::TextInput (Dialog& dialog, int width, const juce::var& description)
    : LabelledComponent (dialog, width, description, new juce::TextEditor())
{
    auto& editor = getEditor();
    parseArray = (bool) description[mpid::ParseArray];

    GlobalVantorLookAndFeel::setTextEditorColours (editor);

    if (description.hasProperty (mpid::EmptyText))
    {
        emptyText = description[mpid::EmptyText].toString();
        editor.setTextToShowWhenEmpty (emptyText, editor.findColour (juce::TextEditor::textColourId).withAlpha ((juce::uint8) 0x80));
    }

    setWantsKeyboardFocus (false);
    editor.addKeyListener (&navigator);
    editor.setSelectAllWhenFocused (false);
    editor.setEscapeAndReturnKeysConsumed (true);
    editor.setTabKeyUsedAsCharacter (false);

    if (auto* root = simple_css::CSSRootComponent::findRoot (&dialog))
        root->getStateWatcher().registerComponent (&editor);

    loadProperties (description);
    editor.addListener (this);

    if (editor.isMultiLine())
        setInlineStyle (editor, getInlineStyle (editor) + "height:" + juce::String (heightOf (description)) + "px;");
    else
        styleHelpButton();
}

TextInput::~TextInput()
{
    masterReference.clear();
    stopTimer();
    autocomplete = nullptr;
    getEditor().removeKeyListener (&navigator);
    getEditor().removeListener (this);
}

juce::Result TextInput::loadProperties (const juce::var& description)
{
    auto r = LabelledComponent::loadProperties (description);
    auto& editor = getEditor();

    if ((bool) description[mpid::Multiline])
    {
        editor.setReturnKeyStartsNewLine (true);
        editor.setMultiLine (true, true);
        editor.setFont (juce::Font ("Consolas", 14.0f, juce::Font::plain));
        editor.setTabKeyUsedAsCharacter (true);
    }

    if (description.hasProperty (mpid::Items))
    {
        if (description[mpid::Items].toString() == "{DYNAMIC}")
        {
            dynamicItems = true;
        }
        else
        {
            dynamicItems = false;
            items = getItemsAsStringArray();
        }
    }

    return r;
}

void TextInput::refreshFromState()
{
    LabelledComponent::refreshFromState();
    callOnTyping = (bool) infoObject[mpid::CallOnTyping];

    auto& editor = getEditor();

    if (editor.isMultiLine())
    {
        const auto h = juce::jmax (heightOf (infoObject), 80);
        const auto heightCss = "height:" + juce::String (h) + "px;";
        setInlineStyleProperty (*this, heightCss);
        setInlineStyleProperty (editor, getInlineStyleProperty (editor) + "vertical-align:top;"
                                            + (hasLabel() ? juce::String ("height:100%;") : heightCss));
        setSize (getWidth(), h);
    }
    else
    {
        editor.setFont (Dialog::getDefaultFont (*this).first);
    }

    const auto v = getStoredValue (juce::String());
    juce::String text;

    if (parseArray && v.isArray())
    {
        juce::StringArray parts;

        for (const auto& part : *v.getArray())
            parts.add (part.toString());

        text = parts.joinIntoString (", ");
    }
    else
    {
        text = v.toString();

        if (text.startsWith ("${"))
            if (auto* state = getState())
                text = state->loadAssetText (text, true);
    }

    editor.setText (text, true);

    const auto headline = rootDialog.getStyleData().headlineColour;
    editor.setColour (juce::TextEditor::focusedOutlineColourId, headline);
    editor.setColour (juce::TextEditor::highlightColourId, headline);
    editor.setColour (juce::Label::outlineWhenEditingColourId, headline);

    if ((bool) infoObject[mpid::Autofocus])
    {
        editor.moveCaretToEnd();
        editor.grabKeyboardFocus();
    }

    editor.repaint();
}

void TextInput::storeText()
{
    const auto text = getEditor().getText();
    writeState (parseArray ? splitCommaList (text) : juce::var (text));
}

void TextInput::textEditorTextChanged (juce::TextEditor&)
{
    storeText();
    startTimer (400);
}

void TextInput::timerCallback()
{
    if (callOnTyping)
        callOnValueChange ("change");

    if (getEditor().hasKeyboardFocus (false))
        updateAutocomplete (getEditor().getText());

    stopTimer();
}

void TextInput::textEditorReturnKeyPressed (juce::TextEditor&)
{
    if (autocomplete != nullptr)
        autocomplete->acceptSelection();

    rootDialog.grabKeyboardFocus();
    callOnValueChange ("submit");
}

void TextInput::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    if (autocomplete != nullptr)
        dismissAutocomplete();
    else
        autocomplete = std::make_unique<Autocomplete> (*this);
}

void TextInput::updateAutocomplete (const juce::String& text)
{
    if (dynamicItems)
    {
        items.clear();

        for (auto* c = getParentComponent(); c != nullptr; c = c->getParentComponent())
            if (auto* host = dynamic_cast<HardcodedDialogWithStateBase*> (c))
            {
                items = host->getAutocompleteItems (id);
                break;
            }
    }

    if (! items.isEmpty() && autocomplete == nullptr && text.isNotEmpty())
        autocomplete = std::make_unique<Autocomplete> (*this);
    else if (text.isNotEmpty())
    {
        if (autocomplete != nullptr)
            autocomplete->setFilter (text);
    }
    else
        autocomplete = nullptr;
}

void TextInput::dismissAutocomplete()
{
    stopTimer();

    if (autocomplete != nullptr && autocomplete->isShowing())
    {
        auto& animator = juce::Desktop::getInstance().getAnimator();
        animator.animateComponent (autocomplete.get(), autocomplete->getBounds(), 0.0f, 150, true, 1.0, 1.0);
    }

    autocomplete = nullptr;
}

void TextInput::closeFromPopup()
{
    SafeAsyncCall::call<PageBase> (this, [] (PageBase& p)
    {
        if (auto* t = dynamic_cast<TextInput*> (&p))
        {
            t->dismissAutocomplete();
            t->getEditor().grabKeyboardFocus();
        }
    });
}

juce::Result TextInput::checkAndStore (juce::var)
{
    if (required && getEditor().getText().isEmpty())
        return juce::Result::fail (label + " must not be empty");

    storeText();
    return juce::Result::ok();
}

Dialog::PageBase::DefaultProperties TextInput::getDefaultProperties() const
{
    juce::Array<juce::var> suggestions { juce::var ("Autocomplete 1"), juce::var ("Autocomplete 2") };
    return { { mpid::Text, "Label" }, { mpid::ID, "textId" }, { mpid::Help, "" }, { mpid::Required, false },
             { mpid::Multiline, false }, { mpid::Items, juce::var (suggestions) } };
}

} // namespace vantor::multipage::factory
