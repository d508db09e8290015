/*
 * Builds the toggle widget of a script button and carries later changes over to it. Changes come
 * in by two routes: the indexed updateComponent runs the base class and then a switch over one
 * property, while the overload without arguments reads a fixed group of properties from the script
 * component. Both find the widget through getButton and leave it alone when there is none. Colours
 * and filmstrip are read back from the component on either route, not taken from the delivered
 * value.
 */
#include "ui/interface/controls/ButtonWrapper.h"

#include "core/compression/ValueTreeReader.h"
#include "scripting/objects/ApiHelpers.h"
#include "ui/interface/controls/ControlWrapperSupport.h"
#include "ui/interface/ScriptContentComponent.h"
#include "ui/lookandfeel/FilmstripLookAndFeel.h"

namespace vantor::ScriptCreatedComponentWrappers
{

namespace
{
// The button's own properties, by index after the common ones.
enum ButtonProperty
{
    // An index is the position of the id in the component's property list, so these entries must
    // keep that list's order; one inserted in the middle shifts all that follow.
    filmstripImage = ScriptingApi::Content::ScriptComponent::numProperties,
    numStrips,
    isVertical,
    scaleFactor,
    radioGroup,
    isMomentary,
    enableMidiLearn,
    setValueOnClick,
    mouseCursor
};
} // namespace

ButtonWrapper::ButtonWrapper (ScriptContentComponent* content, ScriptingApi::Content::ScriptButton* sc, int index)
    : ScriptCreatedComponentWrapper (content, index)
{
    auto* b = new VaToggleButton (sc->getName().toString());
    b->addListener (this);
    b->setup (content->getProcessor(), index, sc->getName().toString());

    // (The popup the button's data describes opens through the floating
    // tiles, which keep that data themselves.)

    b->updateValue (juce::dontSendNotification);
    // Until this call nothing owns the raw pointer. The set-up pass needs the widget in place, and
    // it runs here rather than in the base constructor because virtual calls made there would not
    // reach this class's overrides.
    setWidget (b);
    initAllProperties();
    // Comes after the set-up pass, whose "mouseCursor" step would otherwise overwrite a cursor set
    // here.
    applyScriptMouseCursor (*b, sc);
}

ButtonWrapper::~ButtonWrapper()
{
    // The base class owns the widget and deletes it after this body, so it still exists here,
    // while the listener part of this object is about to go.
    if (auto* b = getButton())
        b->removeListener (this);
}

VaToggleButton* ButtonWrapper::getButton() const
{
    return dynamic_cast<VaToggleButton*> (getComponent());
}

juce::var ButtonWrapper::property (const char* id) const
{
    return scriptProperty (*this, id);
}

juce::MouseCursor::StandardCursorType ButtonWrapper::getCursorType (const juce::String& name)
{
    // The names are in JUCE's enumerator order.
    const auto index = ApiHelpers::getMouseCursorNames().indexOf (name);
    // The search is case-sensitive, so a name in other capitals gives -1 and the normal cursor.
    // Position 0 is JUCE's ParentCursor.
    return index >= 0 ? (juce::MouseCursor::StandardCursorType) index : juce::MouseCursor::NormalCursor;
}

void ButtonWrapper::updateComponent (int propertyIndex, const juce::var& newValue)
{
    ScriptCreatedComponentWrapper::updateComponent (propertyIndex, newValue);

    auto* b = getButton();

    if (b == nullptr)
        return;

    switch (propertyIndex)
    {
        case ScriptComponent::text: b->setButtonText (newValue.toString()); break;
        case ScriptComponent::enabled: b->setEditable ((bool) newValue); break;
        case ScriptComponent::tooltip: b->setTooltip (newValue.toString()); break;
        case ScriptComponent::bgColour:
        case ScriptComponent::itemColour:
        case ScriptComponent::itemColour2:
        case ScriptComponent::textColour: updateColours(); break;
        case ScriptComponent::saveInPreset: b->setMidiLearnEnabled ((bool) newValue); break;
        case ScriptComponent::useUndoManager: b->setUseUndoManager ((bool) newValue); break;
        // Even a change of scale alone builds a new look-and-feel, and without image data none of
        // these three has an effect here.
        case filmstripImage:
        case numStrips:
        case scaleFactor: updateFilmstrip(); break;
        // Group 0 means no group in JUCE.
        case radioGroup: b->setRadioGroupId (ValueTreeReader::toInt (newValue, 0), juce::sendNotification); break;
        case isMomentary: b->setIsMomentary ((bool) newValue); break;
        case enableMidiLearn: b->setMidiLearnEnabled ((bool) newValue); break;
        case setValueOnClick: b->setTriggeredOnMouseDown ((bool) newValue); break;
        case mouseCursor: b->setMouseCursor (getCursorType (newValue.toString())); break;
        default: break;
    }
}

// Tooltip, MIDI learn, set-value-on-click, cursor and filmstrip image are not refreshed here; they
// arrive only through the indexed overload.
void ButtonWrapper::updateComponent()
{
    auto* b = getButton();
    auto* sc = getScriptComponent();

    if (b == nullptr || sc == nullptr)
        return;

    b->setEditable ((bool) property ("enabled"));
    b->setUseUndoManager ((bool) property ("useUndoManager"));

    // The cast succeeds only once a filmstrip look-and-feel is in use; with any other the scale is
    // skipped.
    if (auto* laf = dynamic_cast<FilmstripLookAndFeel*> (&b->getLookAndFeel()))
        laf->setScaleFactor ((float) ValueTreeReader::toDouble (property ("scaleFactor"), 1.0));

    b->setIsMomentary ((bool) property ("isMomentary"));
    updateColours();
    b->setButtonText (property ("text").toString());
    // State before group: a button that is already on switches the others off with notification
    // when it joins a new group. In the reverse order they would go off silently.
    b->setToggleState ((bool) sc->getValue(), juce::dontSendNotification);
    b->setRadioGroupId (ValueTreeReader::toInt (property ("radioGroup"), 0), juce::sendNotification);
}

void ButtonWrapper::updateValue (const juce::var&)
{
    if (auto* b = getButton())
        b->updateValue (juce::dontSendNotification);
}

void ButtonWrapper::updateColours()
{
    if (auto* b = getButton(); b != nullptr && getScriptComponent() != nullptr)
        setEngineColours (*b, *getScriptComponent());
}

void ButtonWrapper::updateFilmstrip()
{
    auto* b = getButton();
    auto* sc = dynamic_cast<ScriptingApi::Content::ScriptButton*> (getScriptComponent());

    if (b == nullptr || sc == nullptr)
        return;

    const auto image = sc->getFilmstripImage();

    if (! image || image.getData() == nullptr)
        return;

    auto* laf = new FilmstripLookAndFeel();
    // The lower limit turns a count of -3 into 0.
    laf->setFilmstripImage (*image.getData(), juce::jmax (0, ValueTreeReader::toInt (juce::var (property ("numStrips").toString()), 0)), (bool) property ("isVertical"));
    laf->setScaleFactor ((float) ValueTreeReader::toDouble (property ("scaleFactor"), 1.0));
    b->setLookAndFeelOwned (laf);
}

} // namespace vantor::ScriptCreatedComponentWrappers
