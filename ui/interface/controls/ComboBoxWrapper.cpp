/*
 * Builds the combo box widget of a script component and passes single property changes on to it.
 * The constructor runs the set-up pass once; later changes enter through the indexed
 * updateComponent, which runs the base class first and then sets the widget directly or calls a
 * helper. The helpers for items and font read the component's current properties, so the delivered
 * value only triggers them. Values and items are applied without notification, so a script's
 * change does not come back as a user's selection.
 */
#include "ui/interface/controls/ComboBoxWrapper.h"

#include "core/compression/ValueTreeReader.h"
#include "ui/interface/controls/ControlWrapperSupport.h"
#include "ui/interface/ScriptContentComponent.h"

namespace vantor::ScriptCreatedComponentWrappers
{

namespace
{
// The combo box's own properties, by index after the common ones.
enum ComboBoxProperty
{
    // Starting after the common indexes lets one switch hold both sets without equal case labels.
    items = ScriptingApi::Content::ScriptComponent::numProperties,
    fontName,
    fontSize,
    fontStyle,
    enableMidiLearn,
    popupAlignment,
    useCustomPopup
};
} // namespace

ComboBoxWrapper::ComboBoxWrapper (ScriptContentComponent* content, ScriptingApi::Content::ScriptComboBox* sc, int index)
    : ScriptCreatedComponentWrapper (content, index)
{
    auto* box = new VaComboBox (sc->getName().toString());
    box->setup (content->getProcessor(), index, sc->getName().toString());
    box->addListener (this);
    setWidget (box);
    initAllProperties();
    // Follows the set-up pass because an id can only show its text once the items are in the list.
    box->updateValue (juce::dontSendNotification);
    applyScriptMouseCursor (*box, sc);
}

ComboBoxWrapper::~ComboBoxWrapper()
{
    if (auto* box = getComboBox())
        box->removeListener (this);
}

VaComboBox* ComboBoxWrapper::getComboBox() const
{
    return dynamic_cast<VaComboBox*> (getComponent());
}

juce::var ComboBoxWrapper::property (const char* id) const
{
    return scriptProperty (*this, id);
}

void ComboBoxWrapper::updateComponent (int propertyIndex, const juce::var& newValue)
{
    ScriptCreatedComponentWrapper::updateComponent (propertyIndex, newValue);

    auto* box = getComboBox();

    if (box == nullptr)
        return;

    switch (propertyIndex)
    {
        case ScriptComponent::text: box->setTextWhenNothingSelected (newValue.toString()); break;
        case ScriptComponent::enabled: box->setEditable ((bool) newValue); break;
        case ScriptComponent::tooltip: box->setTooltip (newValue.toString()); break;
        case ScriptComponent::bgColour:
        case ScriptComponent::itemColour:
        case ScriptComponent::itemColour2:
        case ScriptComponent::textColour: setEngineColours (*box, *getScriptComponent()); break;
        case ScriptComponent::useUndoManager: box->setUseUndoManager ((bool) newValue); break;
        case items: updateItems(); break;
        case fontName:
        case fontSize:
        case fontStyle: updateFont(); break;
        case enableMidiLearn: box->setMidiLearnEnabled ((bool) newValue); break;
        // Stored under this name in the widget's JUCE property set, so a reader must use the same
        // spelling. Storing it triggers no repaint.
        case popupAlignment: box->getProperties().set ("popupAlignment", newValue); break;
        case useCustomPopup: box->setUseCustomPopup ((bool) newValue); break;
        default: break;
    }
}

void ComboBoxWrapper::updateValue (const juce::var&)
{
    if (auto* box = getComboBox())
        box->updateValue (juce::dontSendNotification);
}

void ComboBoxWrapper::updateItems()
{
    auto* box = getComboBox();
    auto* sc = dynamic_cast<ScriptingApi::Content::ScriptComboBox*> (getScriptComponent());

    if (box == nullptr || sc == nullptr)
        return;

    // Clearing also drops the selection, which is why the last step restores it from the script
    // value. Three items get the ids 1 to 3: value 2 selects the second, value 5 matches none.
    box->clear (juce::dontSendNotification);
    box->addItemList (sc->getItemList(), 1);
    box->rebuildPopupMenu();
    box->setSelectedId (ValueTreeReader::toInt (sc->getValue(), 0), juce::dontSendNotification);
}

void ComboBoxWrapper::updateFont()
{
    auto* box = getComboBox();
    auto* content = getContentComponent();
    auto* p = content != nullptr ? content->getProcessor() : nullptr;

    if (box == nullptr)
        return;

    // A change to any of the three font properties makes the whole font again; 13 is the fallback
    // size.
    const auto font = getScriptFont (p != nullptr ? p->getMainController() : nullptr, property ("fontName").toString(),
                                     property ("fontStyle").toString(),
                                     (float) ValueTreeReader::toDouble (property ("fontSize"), 13.0));
    // This look-and-feel is a member here and is destroyed before the widget, which the base class
    // owns. A widget set to use it would have to be detached in the destructor.
    popupLookAndFeel.setComboBoxFont (font);
    // Called directly because JUCE lays a component out again only when its size changes, and a
    // new font leaves the size as it was.
    box->resized();
    box->repaint();
}

} // namespace vantor::ScriptCreatedComponentWrappers
