#include "ui/interface/displays/FloatingTileWrapper.h"

#include "frontend/controller/MainController.h"
#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "ui/data/ComplexDataUIBase.h"
#include "ui/interface/ComponentHelpers.h"
#include "ui/interface/ScriptContentComponent.h"

namespace vantor::ScriptCreatedComponentWrappers
{

namespace
{

MainController* mainControllerOf (const ScriptingApi::Content::ScriptComponent* sc)
{
    auto* owner = sc != nullptr ? sc->getScriptProcessor() : nullptr;
    return owner != nullptr ? owner->getScriptMainController() : nullptr;
}

// The properties whose change loads the tile again.
bool shapesThePanel (int index)
{
    using SC = ScriptingApi::Content::ScriptComponent;

    switch (index)
    {
        case SC::bgColour:
        case SC::itemColour:
        case SC::itemColour2:
        case SC::textColour:
            return true;
        default:
            break;
    }

    // "ContentType", "Font", "FontSize" and "Data" (29 to 32).
    return index >= SC::numProperties + 2 && index <= SC::numProperties + 5;
}

} // namespace

FloatingTileWrapper::FloatingTileWrapper (ScriptContentComponent* content, ScriptFloatingTile* tile, int index)
    : ScriptCreatedComponentWrapper (content, index)
{
    auto* widget = new FloatingTile (mainControllerOf (tile), nullptr, {});
    widget->setOpaque (false);
    widget->setComponentID (tile->getName().toString());
    widget->setName (tile->getName().toString());
    setWidget (widget);

    // The tile is in the content before its panel is made, so that a panel
    // finds the interface it belongs to among the tile's parents (the
    // content moves it under its parent widget afterwards).
    if (content != nullptr)
        content->addChildComponent (widget);

    reloadContent();
    widget->refreshRootLayout();

    addAdditionalMouseCallbacks();
    updateLookAndFeel();
}

FloatingTileWrapper::~FloatingTileWrapper()
{
    // The components below the tile may hold the owned look-and-feel: they
    // let go of it before the base deletes it.
    if (auto* tile = getFloatingTile())
        ComponentHelpers::callRecursive<juce::Component> (tile, [] (juce::Component* c)
        {
            c->setLookAndFeel (nullptr);
            return false;
        });
}

void FloatingTileWrapper::reloadContent()
{
    if (auto* tile = getFloatingTile(); tile != nullptr && getScriptTile() != nullptr)
        tile->setContent (getScriptTile()->getJsonData());
}

void FloatingTileWrapper::updateComponent (int propertyIndex, const juce::var& newValue)
{
    ScriptCreatedComponentWrapper::updateComponent (propertyIndex, newValue);

    auto* tile = getFloatingTile();

    if (tile == nullptr || tile->getCurrentFloatingPanel() == nullptr || ! shapesThePanel (propertyIndex))
        return;

    reloadContent();
    updateLookAndFeel();
}

void FloatingTileWrapper::updateValue (const juce::var&)
{
    auto* sc = getScriptTile();
    auto* tile = getFloatingTile();

    if (sc == nullptr || tile == nullptr || ! (bool) sc->getPropertyByName ("updateAfterInit"))
        return;

    reloadContent();
    tile->refreshRootLayout();
}

void FloatingTileWrapper::updateLookAndFeel()
{
    auto* tile = getFloatingTile();
    auto* sc = getScriptComponent();

    if (tile == nullptr || sc == nullptr)
        return;

    auto* candidate = getOwnedLookAndFeel();

    if (candidate == nullptr)
    {
        if (auto* mc = mainControllerOf (sc))
            candidate = &mc->getGlobalLookAndFeel();

        if (std::unique_ptr<juce::LookAndFeel> local { sc->createLookAndFeelForWidget (getContentComponent(), tile) })
        {
            candidate = local.get();
            setOwnedLookAndFeel (std::move (local));
        }
    }

    if (dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::LafBase*> (candidate) == nullptr)
        return;

    ComponentHelpers::callRecursive<juce::Component> (tile, [candidate] (juce::Component* c)
    {
        // A component that inherits it from its parent has it already (and
        // was told when the parent took it).
        if (&c->getLookAndFeel() != candidate)
            c->setLookAndFeel (candidate);

        if (auto* editor = dynamic_cast<ComplexDataUIBase::EditorBase*> (c))
            editor->setSpecialLookAndFeel (candidate, false);

        return false;
    });
}

} // namespace vantor::ScriptCreatedComponentWrappers
