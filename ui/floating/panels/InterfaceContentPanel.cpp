/*
 * Holds at most one interface content and decides when it is built, dropped and built again.
 * Building happens in connectToInterfaceProcessor alone, which the constructor, the preset-loaded
 * callback, the refresh button and the deferred call after a deletion all use. It leaves existing
 * content untouched, so a rebuild has to reset the content first. It sets no bounds either, so
 * those callbacks call resized() after it.
 */
#include "ui/floating/panels/InterfaceContentPanel.h"

#include "frontend/controller/MainController.h"
#include "scripting/expansions/FullInstrumentExpansion.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/interface/ScriptContentComponent.h"

namespace vantor
{

InterfaceContentPanel::InterfaceContentPanel (FloatingTile* parent)
    : FloatingTileContent (parent)
{
    if (! connectToInterfaceProcessor())
    {
        refreshButton = std::make_unique<juce::TextButton> ("Refresh");
        addAndMakeVisible (refreshButton.get());
        refreshButton->setLookAndFeel (&buttonLookAndFeel);
        refreshButton->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        refreshButton->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
        refreshButton->addListener (this);
    }

    if (auto* settings = getSettings())
        settings->addScaleFactorListener (this);

    if (auto* mc = getMainController())
    {
        mc->addScriptCompileListener (this, false);

        // Delivers the first preset-loaded notification at once, which
        // builds the content anew and lays the panel out.
        mc->getLockFreeDispatcher().addPresetLoadListener (this);
        mc->getExpansionHandler().addListener (this);
    }
}

InterfaceContentPanel::~InterfaceContentPanel()
{
    if (auto* settings = getSettings())
        settings->removeScaleFactorListener (this);

    if (auto* mc = getMainController())
    {
        mc->removeScriptCompileListener (this);
        mc->getLockFreeDispatcher().removePresetLoadListener (this);
        mc->getExpansionHandler().removeListener (this);
    }

    content.reset();

    if (refreshButton != nullptr)
        refreshButton->setLookAndFeel (nullptr);

    refreshButton.reset();
}

juce::Identifier InterfaceContentPanel::getPanelId()
{
    static const juce::Identifier id ("InterfacePanel");
    return id;
}

// Null when there is no controller or when it is no GlobalSettingManager, so callers need a single
// check.
GlobalSettingManager* InterfaceContentPanel::getSettings() const
{
    return dynamic_cast<GlobalSettingManager*> (getMainController());
}

bool InterfaceContentPanel::liesInInterfaceOf (const JavascriptProcessor& processor) const
{
    // From the tile that owns it: a panel that is being made is not yet
    // inside it.
    auto* tile = getOwnerTile();

    // Climbs from one enclosing content to the next. For a tile in B's interface that itself sits
    // in A's, B is compared first, then A, and a match with either ends the search.
    for (auto* c = tile != nullptr ? tile->findParentComponentOfClass<ScriptContentComponent>() : nullptr; c != nullptr;
         c = c->findParentComponentOfClass<ScriptContentComponent>())
        if (c->getScriptProcessor() == &processor)
            return true;

    return false;
}

bool InterfaceContentPanel::connectToInterfaceProcessor()
{
    // Existing content counts as success and is not compared with the current interface processor.
    if (content != nullptr)
        return true;

    auto* mc = getMainController();
    auto* jmp = mc != nullptr ? mc->findInterfaceScriptProcessor() : nullptr;

    // A failed attempt has changed no member up to here, so it can be repeated at will.
    if (jmp == nullptr || liesInInterfaceOf (*jmp))
        return false;

    if (FullInstrumentExpansion::isFullExpansion())
        jmp->addDeleteListener (this);

    content = std::make_unique<ScriptContentComponent> (*jmp);
    addAndMakeVisible (content.get());
    // Held weakly: it turns null by itself once the processor is destroyed.
    connectedProcessor = jmp;

    if (refreshButton != nullptr)
        refreshButton->setVisible (false);

    repaint();
    return true;
}

void InterfaceContentPanel::onPresetLoaded()
{
    // Without this reset the next call would return early and keep the content of the previous
    // preset.
    content.reset();
    connectToInterfaceProcessor();
    resized();
}

void InterfaceContentPanel::buttonClicked (juce::Button*)
{
    connectToInterfaceProcessor();
    resized();
}

void InterfaceContentPanel::processorDeleted (Processor* deleted)
{
    if (! FullInstrumentExpansion::isFullExpansion())
        return;

    // A reference that is already null cannot tell which processor went, so the content is dropped
    // in that case too.
    if (auto* connected = connectedProcessor.get(); connected != nullptr && connected != deleted)
        return;

    content.reset();
    repaint();

    juce::Component::SafePointer<InterfaceContentPanel> safe (this);

    // Reconnecting waits until the deletion now under way has returned. By then the panel may be
    // gone, or a preset load may have built new content, so the callback tests for both.
    juce::MessageManager::callAsync ([safe]()
    {
        auto* panel = safe.getComponent();

        if (panel == nullptr || panel->content != nullptr)
            return;

        if (panel->connectToInterfaceProcessor())
            panel->resized();
    });
}

void InterfaceContentPanel::paint (juce::Graphics& g)
{
    if (content != nullptr)
        return;

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (14.0f));
    g.drawText ("No interface found", juce::Rectangle<int> (0, 0, getWidth(), juce::jmin (getHeight(), 40)),
                juce::Justification::centred, true);
}

void InterfaceContentPanel::resized()
{
    if (content != nullptr)
        content->setBounds (getLocalBounds());
    else if (refreshButton != nullptr)
        refreshButton->setBounds (getLocalBounds().withSizeKeepingCentre (200, 30));
}

} // namespace vantor
