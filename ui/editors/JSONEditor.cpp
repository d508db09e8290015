/*
 * Turns a value into JSON text, shows it in a code editor and parses the edited text back when the
 * user applies it. The constructors differ in the text they start from and in the read-only state,
 * and share build(), which creates the child components and so has to run before codeEditor is
 * touched. applyChanges() tries the apply callback first and the edited panel second, so a panel
 * form that is given a callback hands its value there and leaves the panel alone. Closing the
 * surrounding popup is left to a timer.
 */
#include "ui/editors/JSONEditor.h"

#include "core/compression/ValueTreeReader.h"
#include "editor/tokenisers/JavascriptTokeniser.h"
#include "ui/dialogs/MessageWindows.h"
#include "ui/editors/CodeEditorColours.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/floating/tiles/FloatingTilePopup.h"

#include <cmath>

namespace vantor
{

namespace
{
    // The panel form parses with this whatever parse function was set; the callback path uses it
    // when the parse function is empty.
    juce::Result parseCheckedJson (const juce::String& text, juce::var& value)
    {
        return ValueTreeReader::parseJson (text, value);
    }

    void showParserError (const juce::Component* editor, const juce::String& message)
    {
        showMessageWindow (findControllerOfComponent (editor), "JSON Parser Error", message, MessageWithIcon::Error);
    }
}

namespace
{
    // JUCE writes every double at full precision; the editor shows at most
    // 8 decimal places. Numbers too large for that to matter stay.
    juce::var roundedToEightDecimals (const juce::var& v)
    {
        if (v.isDouble())
        {
            const auto d = (double) v;

            // 0.123456789 scales to 12345678.9, rounds to 12345679 and comes back as 0.12345679.
            // The limit keeps the scaled number below 1e17; infinities and NaN fail the first test
            // and are returned as they are.
            if (std::isfinite (d) && std::abs (d) < 1.0e9)
                return std::round (d * 1.0e8) / 1.0e8;

            return v;
        }

        // Arrays and objects are rebuilt rather than changed in place, because a juce::var shares
        // them by reference and the caller's value would be rounded too.
        if (auto* a = v.getArray())
        {
            juce::Array<juce::var> copy;

            for (const auto& element : *a)
                copy.add (roundedToEightDecimals (element));

            return copy;
        }

        if (auto* o = v.getDynamicObject())
        {
            auto* copy = new juce::DynamicObject();

            for (const auto& p : o->getProperties())
                copy->setProperty (p.name, roundedToEightDecimals (p.value));

            return juce::var (copy);
        }

        return v;
    }
}

// The rounding is part of the text, so applying it unedited does not restore the exact input:
// 0.123456789 comes back as 0.12345679.
juce::String JSONEditor::toEditorText (const juce::var& value)
{
    return juce::JSON::toString (roundedToEightDecimals (value), false, 8);
}

// An object that is not a component leaves editedPanel null; applyChanges() then returns false
// unless a callback is set.
JSONEditor::JSONEditor (ObjectWithDefaultProperties& editedObject)
    : creationTime (juce::Time::getMillisecondCounter()),
      parseFunction (parseCheckedJson),
      editedPanel (dynamic_cast<juce::Component*> (&editedObject)),
      tokeniser (std::make_unique<JavascriptTokeniser>())
{
    setName ("JSON Editor");
    build (toEditorText (editedObject.toDynamicObject()));
}

JSONEditor::JSONEditor (const juce::String& text, std::unique_ptr<juce::CodeTokeniser> t)
    : creationTime (juce::Time::getMillisecondCounter()),
      parseFunction (parseCheckedJson),
      tokeniser (std::move (t))
{
    setName ("External Script Preview");
    build (text);
    codeEditor->setReadOnly (true);
}

JSONEditor::JSONEditor (const juce::var& value)
    : creationTime (juce::Time::getMillisecondCounter()),
      parseFunction (parseCheckedJson),
      tokeniser (std::make_unique<JavascriptTokeniser>())
{
    build (toEditorText (value));
    codeEditor->setReadOnly (true);
}

void JSONEditor::build (const juce::String& text)
{
    document.replaceAllContent (text);
    document.setSavePoint();
    // Without this, undo could step back to the empty document that existed before the text.
    document.clearUndoHistory();
    // Added after the text is in place, so that filling the document does not count as an edit.
    document.addListener (this);

    // The component keeps the raw tokeniser pointer, which is why the destructor resets the
    // tokeniser after it. Null means no colouring.
    codeEditor = std::make_unique<juce::CodeEditorComponent> (document, tokeniser.get());
    setDarkCodeEditorColours (*codeEditor);
    codeEditor->setFont (juce::Font ("Consolas", 17.0f, juce::Font::plain));
    addAndMakeVisible (*codeEditor);

    status = std::make_unique<juce::Label>();
    status->setColour (juce::Label::backgroundColourId, juce::Colour (0xff363636));
    status->setColour (juce::Label::textColourId, juce::Colours::white);
    status->setFont (juce::Font (14.0f));
    status->setEditable (false);
    addAndMakeVisible (*status);

    applyButton = std::make_unique<juce::TextButton> ("Apply");
    applyButton->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    applyButton->setColour (juce::TextButton::buttonColourId, juce::Colour (0xa2616161));
    applyButton->addListener (this);
    addAndMakeVisible (*applyButton);

    constrainer.setMinimumSize (200, 300);
    // Added last, so that it lies above the Apply button, whose bottom right corner it covers.
    resizer = std::make_unique<juce::ResizableCornerComponent> (this, &constrainer);
    addAndMakeVisible (*resizer);
}

JSONEditor::~JSONEditor()
{
    document.removeListener (this);

    // The editor goes before the document it shows.
    codeEditor.reset();
    applyButton.reset();
    status.reset();
    tokeniser.reset();
    resizer.reset();
}

void JSONEditor::setEditable (bool shouldBeEditable)
{
    codeEditor->setReadOnly (! shouldBeEditable);
}

bool JSONEditor::isEditable() const
{
    return ! codeEditor->isReadOnly();
}

// The result also tells keyPressed() whether F5 was used up: after a parse error it is true, so
// the key does not travel on to a parent component.
bool JSONEditor::applyChanges()
{
    const auto text = document.getAllContent();

    if (applyCallback)
    {
        juce::var value;
        const auto result = parseFunction ? parseFunction (text, value) : parseCheckedJson (text, value);

        if (result.failed())
        {
            showParserError (this, result.getErrorMessage());
            return true;
        }

        // The callback may close (and delete) the editor.
        juce::Component::SafePointer<JSONEditor> self (this);
        // A copy is called, since deleting the editor inside the callback would destroy the member
        // function object while it runs.
        const auto callback = applyCallback;
        callback (value);

        if (self != nullptr && closeAfterApply)
            closeEnclosingPopupLater();

        return true;
    }

    if (auto* panelComponent = editedPanel.getComponent())
    {
        // The weak pointer holds the component side, so the layout interface is recovered with a
        // cross-cast.
        auto* panel = dynamic_cast<ObjectWithDefaultProperties*> (panelComponent);

        if (panel == nullptr)
            return false;

        juce::var value;
        auto result = parseCheckedJson (text, value);

        // A panel reads a layout object; another value would reset it.
        if (result.wasOk() && value.getDynamicObject() == nullptr)
            result = juce::Result::fail ("The layout of a panel is a JSON object");

        if (result.failed())
        {
            showParserError (this, result.getErrorMessage());
            return true;
        }

        panel->fromDynamicObject (value);

        // Only a tile that is the direct parent is refreshed.
        if (auto* tile = dynamic_cast<FloatingTile*> (panelComponent->getParentComponent()))
            tile->refreshAfterPanelRead();

        panelComponent->repaint();
        return true;
    }

    return false;
}

void JSONEditor::closeEnclosingPopupLater()
{
    juce::Component::SafePointer<JSONEditor> self (this);

    // The popup is looked up when the timer fires, from wherever the editor sits by then; an
    // editor deleted during the delay ends the callback.
    juce::Timer::callAfterDelay (closeDelayMs, [self]
    {
        if (self == nullptr)
            return;

        if (auto* popup = self->findParentComponentOfClass<FloatingTilePopup>())
            popup->deleteAndClose();
    });
}

bool JSONEditor::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::F5Key && ! key.getModifiers().isAnyModifierKeyDown())
        return applyChanges();

    return false;
}

void JSONEditor::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // At 400 x 300 the text gets 400 x 276, the status 350 x 24 and the button 50 x 24. The limits
    // keep sizes from going negative: at width 30 the button takes 30 and the status 0.
    const auto b = juce::jmin (w, 50);
    const auto s = juce::jmin (h, 24);

    codeEditor->setBounds (0, 0, w, h - s);
    status->setBounds (0, h - s, w - b, s);
    applyButton->setBounds (w - b, h - s, b, s);
    resizer->setBounds (w - 12, h - 12, 12, 12);
}

void JSONEditor::buttonClicked (juce::Button* b)
{
    if (b == applyButton.get())
        applyChanges();
}

void JSONEditor::showEditHint()
{
    // The unsigned difference stays right when the counter wraps: created at 4294967000 and edited
    // at 204, the age is 500 ms, so no hint yet.
    if (juce::Time::getMillisecondCounter() - creationTime < (juce::uint32) hintDelayMs)
        return;

    status->setColour (juce::Label::backgroundColourId, juce::Colour (hintBackground));
    status->setText (editHint, juce::dontSendNotification);
}

void JSONEditor::codeDocumentTextInserted (const juce::String&, int)
{
    showEditHint();
}

void JSONEditor::codeDocumentTextDeleted (int, int)
{
    showEditHint();
}

} // namespace vantor
