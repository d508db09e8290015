#pragma once

// GlobalConnectorPanel<ModuleType>: a thin bar (18 pixels high where a
// container stacks its tiles, no title bar, no content) whose module
// selector lists every module of the type (ConnectedModuleType). Whenever
// its connection changes it connects every other module-bound panel of its
// layout branch whose module type id is that type to the same
// module, each keeping its own index (raised to 0); it answers "Skip" as its
// own module type id, so no other connector is touched. After each preset
// load it connects itself to the first module of the type in the tree (a
// tree without one leaves everything as it was). Its type id is
// "GlobalConnector" followed by the module type id. The engine registers it
// once, for the sampler: "GlobalConnectorStreamingSampler".
//
// Threads: the message thread (the preset-load notice comes there).

#include "core/tree/ProcessorHelpers.h"
#include "frontend/controller/MainController.h"
#include "frontend/threads/LockFreeDispatcher.h"
#include "ui/floating/module/PanelWithProcessorConnection.h"

namespace vantor
{

class ModulatorSampler;

// The module type id a connector binds, given for each module class that has
// a connector: a connector of any other class does not compile.
template <class ModuleType>
struct ConnectedModuleType;

template <>
struct ConnectedModuleType<ModulatorSampler>
{
    static juce::Identifier get() { return "StreamingSampler"; }
};

template <class ModuleType>
class GlobalConnectorPanel : public PanelWithProcessorConnection,
                             public MainController::LockFreeDispatcher::PresetLoadListener
{
public:
    explicit GlobalConnectorPanel (FloatingTile* parent)
        : PanelWithProcessorConnection (parent)
    {
        if (auto* mc = getMainController())
            mc->getLockFreeDispatcher().addPresetLoadListener (this);
    }

    ~GlobalConnectorPanel() override
    {
        if (auto* mc = getMainController())
            mc->getLockFreeDispatcher().removePresetLoadListener (this);
    }

    static juce::Identifier getPanelId() { return "GlobalConnector" + ConnectedModuleType<ModuleType>::get().toString(); }
    juce::Identifier getTypeId() const override { return getPanelId(); }

    bool wantsTitleBar() const override { return false; }
    int getFixedHeight() const override { return 18; }

    juce::Identifier getModuleTypeId() const override { return "Skip"; }

    std::unique_ptr<juce::Component> createContentFor (int) override { return std::make_unique<juce::Component>(); }

    void onContentRebuilt() override { connectPanelsOfType (ConnectedModuleType<ModuleType>::get()); }

    void listModules (juce::StringArray& moduleIds) override
    {
        ProcessorHelpers::fillModuleList<ModuleType> (moduleIds, getRootModule());
    }

    bool followsWorkspaceOf (const juce::Identifier& moduleTypeId) const override
    {
        return isFollowingWorkspace() && moduleTypeId == ConnectedModuleType<ModuleType>::get();
    }

    void onPresetLoaded() override
    {
        if (auto* first = ProcessorHelpers::getFirstProcessorWithType<ModuleType> (getRootModule()))
            connectPanelTo (first, getCurrentIndex());
    }
};

} // namespace vantor
