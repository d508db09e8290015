#pragma once

// The panels of a broadcaster's map that show one script interface
// component:
//
// - MapItemWithScriptComponentConnection: the base. It holds the component
//   weakly, answers the preferred size it was made with and ticks on the
//   pooled UI updater of the controller that owns the component's script
//   module (not at all when that controller has none). What a tick does is
//   the item kind's. Ticks read the component only under the script lock,
//   taken with a try (a recompilation deletes components on the script
//   thread): a busy lock skips the tick.
// - ScriptingObjects::ComponentValueDisplay (170 x 52): the component's
//   text, its type name and a bar of its value (8 to 39 pixels wide for
//   values of 0 and less to 1 and more; a value that is no finite number
//   counts as 0). A change flashes the bar (opacity 0.2 + 0.8 x the flash,
//   set to 1 and lowered by 0.05 per tick); a value that is no number
//   flashes once when it first appears, not on every tick. A panel whose
//   component went draws nothing.
// - ScriptingObjects::ComponentPropertyMapItem (180 x 24): the component's
//   name over one live row (LiveUpdateVarBody) per property name, laid out
//   vertically with margins 24 at the top and 5 at the sides and bottom; a
//   property the component lacks shows void.
//
// Threads: the message thread.

#include "editor/debug/VarBodies.h"
#include "scripting/content/ScriptComponent.h"

namespace vantor
{

class MapItemWithScriptComponentConnection : public juce::Component,
                                             public ComponentWithPreferredSize,
                                             public PooledUIUpdater::SimpleTimer
{
public:
    using ScriptComponent = ScriptingApi::Content::ScriptComponent;

    MapItemWithScriptComponentConnection (ScriptComponent* component, int preferredWidth, int preferredHeight);
    ~MapItemWithScriptComponentConnection() override;

    int getPreferredWidth() const override { return width; }
    int getPreferredHeight() const override { return height; }

    // Null once the component was deleted (read it under the script lock).
    ScriptComponent* getComponent() const { return dynamic_cast<ScriptComponent*> (componentObject.get()); }

    // The controller whose script lock guards reads of the component.
    MainController* getLockOwner() const { return lockOwner.get(); }

protected:
    // Starts the timer once the derived item is built.
    void startIfPossible();

    const int width, height;
    juce::WeakReference<ConstScriptingObject> componentObject;
    juce::WeakReference<MainController> lockOwner;
};

namespace ScriptingObjects
{

class ComponentValueDisplay : public MapItemWithScriptComponentConnection
{
public:
    explicit ComponentValueDisplay (ScriptComponent* component);
    ~ComponentValueDisplay() override;

    void timerCallback() override;
    void paint (juce::Graphics& g) override;

    // The bar's width for a value (8 to 39).
    static float getBarWidth (float value);

    float getFlashLevel() const noexcept { return flashLevel; }
    float getLastValue() const noexcept { return lastValue; }
    int getNumRepaintRequests() const noexcept { return numRepaints; }

    // The body creator: a display for a script component, else null.
    static ComponentWithPreferredSize* create (juce::Component* parent, const juce::var& value);

private:
    float lastValue = 0.0f;
    bool seen = false;
    bool lastWasNumber = true;
    bool changed = false;
    float flashLevel = 0.0f;
    int numRepaints = 0;

    // Read at the ticks, under the lock, for painting.
    bool componentGone = true;
    juce::String componentText, typeName;
};

class ComponentPropertyMapItem : public MapItemWithScriptComponentConnection
{
public:
    ComponentPropertyMapItem (ScriptComponent* component, const juce::Array<juce::Identifier>& propertyIds);
    ~ComponentPropertyMapItem() override;

    int getPreferredWidth() const override { return getPreferredWidthOfChildren(); }
    int getPreferredHeight() const override { return getPreferredHeightOfChildren(); }

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override { layoutChildren(); }

    int getNumRows() const { return rows.size(); }
    LiveUpdateVarBody* getRow (int index) const { return rows[index]; }

    // The body creator: an item for {"component": a script component,
    // "properties": [names]}, else null.
    static ComponentWithPreferredSize* create (juce::Component* parent, const juce::var& value);

private:
    juce::OwnedArray<LiveUpdateVarBody> rows;
    juce::String componentName;
    bool componentGone = false;
};

} // namespace ScriptingObjects
} // namespace vantor
