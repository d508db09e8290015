#pragma once

// The instrument of the custom automation tests: a test root chain with the
// module "Sine", whose "Gain" and "Pan" keep what they are given and count
// the calls; slots made from JSON texts as the script side makes them (each
// seeing the slots before it); a cable target that counts what its cable
// sends and can send itself.

#include "frontend/controller/CustomAutomationSourceManager.h"
#include "frontend/presets/CustomAutomationData.h"
#include "frontend/presets/UserPresetHandler.h"
#include "tests/core/tree/TreeTestSupport.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace vantor::test
{

using AutomationSlot = MainController::UserPresetHandler::CustomAutomationData;

class AutomatedModule : public Processor
{
public:
    enum Parameters
    {
        Gain = 0,
        Pan
    };

    AutomatedModule (MainController* mc, const juce::String& id) : Processor (mc, id, 1)
    {
        addParameterName ("Gain");
        addParameterName ("Pan");
        updateParameterSlots();
    }

    juce::Component* createEditor() override { return nullptr; }
    juce::Identifier getType() const override { return "AutomatedModule"; }
    juce::String getDescription() const override { return "Counts what it is set to."; }

    float getAttribute (int index) const override { return juce::isPositiveAndBelow (index, 2) ? values[index].load() : 0.0f; }

    void setInternalAttribute (int index, float v) override
    {
        if (! juce::isPositiveAndBelow (index, 2))
            return;

        if (whileSetting)
            whileSetting();

        values[index].store (v);
        calls[index].fetch_add (1);
    }

    Processor* getChildProcessor (int) override { return nullptr; }
    const Processor* getChildProcessor (int) const override { return nullptr; }
    int getNumChildProcessors() const override { return 0; }

    juce::ValueTree exportAsValueTree() const override
    {
        auto v = Processor::exportAsValueTree();
        v.setProperty ("Gain", getAttribute (Gain), nullptr);
        v.setProperty ("Pan", getAttribute (Pan), nullptr);
        return v;
    }

    void restoreFromValueTree (const juce::ValueTree& v) override
    {
        Processor::restoreFromValueTree (v);
        values[Gain].store ((float) v.getProperty ("Gain", 0.0f));
        values[Pan].store ((float) v.getProperty ("Pan", 0.0f));
    }

    int getCalls (int index) const noexcept { return calls[index].load(); }

    // Runs inside every set (on the setting thread), before the value is
    // stored. Set while no other thread sets.
    std::function<void()> whileSetting;

    std::atomic<float> values[2] = { { 0.0f }, { 0.0f } };
    std::atomic<int> calls[2] = { { 0 }, { 0 } };
};

// A cable target that counts the values its cable sends it.
struct CountingCableTarget : public nodalis::routing::GlobalRoutingManager::CableTargetBase
{
    void sendValue (double v) override
    {
        last.store (v);
        calls.fetch_add (1);
    }

    juce::String getTargetId() const override { return "Counter"; }
    juce::Path getTargetIcon() const override { return {}; }

    std::atomic<double> last { -1.0 };
    std::atomic<int> calls { 0 };
};

inline juce::var parseJson (const juce::String& text)
{
    const auto v = juce::JSON::parse (text);
    jassert (v.isObject() || v.isArray());
    return v;
}

struct AutomationFixture
{
    explicit AutomationFixture (bool useCustomDataModel = true)
    {
        sine = new AutomatedModule (&mc, "Sine");
        mc.getRoot().getHandler()->add (sine, nullptr);

        if (useCustomDataModel)
            mc.getUserPresetHandler().enableCustomDataModel (false);
    }

    // One slot of the description, after the given slots.
    AutomationSlot::Ptr makeSlot (const juce::String& json, const AutomationSlot::List& before = {})
    {
        return new AutomationSlot (before, &mc, before.size(), parseJson (json));
    }

    // The slots of a JSON array, each seeing the ones before it.
    AutomationSlot::List makeSlots (const juce::String& jsonArray)
    {
        AutomationSlot::List list;
        const auto descriptions = parseJson (jsonArray);

        if (auto* a = descriptions.getArray())
            for (const auto& d : *a)
                list.add (new AutomationSlot (list, &mc, list.size(), d));

        return list;
    }

    nodalis::routing::GlobalRoutingManager::Cable::Ptr cable (const juce::String& id)
    {
        using Manager = nodalis::routing::GlobalRoutingManager;
        auto slot = Manager::getOrCreate (&mc)->getOrCreateSlot (id, Manager::SlotType::Cable);
        return dynamic_cast<Manager::Cable*> (slot.get());
    }

    // The asynchronous deliveries of the slots' dispatch sources.
    void flushAutomation() { mc.getCustomAutomationSourceManager().timerCallback(); }

    MainController::UserPresetHandler& presets() { return mc.getUserPresetHandler(); }

    TreeTestController mc;
    AutomatedModule* sine = nullptr;
};

} // namespace vantor::test
