#pragma once

// Content::ScriptFloatingTile ("ScriptFloatingTile"): one of
// the engine's stock panels (ui/floating) placed in the scripted interface.
// The component draws nothing: it keeps the panel's description, a JSON
// object (`jsonData`, empty until the first panel property is written), in
// step with its properties, and its widget (FloatingTileWrapper) builds a
// FloatingTile from it.
//
// Its 6 properties (indexes 27 to 32): "itemColour3" (0), "updateAfterInit"
// (true), "ContentType" ("Empty"; one of the 23 panel ids of
// getPanelTypeIds), "Font" ("Default"), "FontSize" (14.0) and "Data" ("{\n}").
// A new tile is 200 x 100 and not saved in presets. "ContentType" is applied
// first when several properties are applied at once, and a restored
// design's stored panel properties fill `jsonData` in that order.
//
// What a property write puts into `jsonData` (a value that is no object is
// replaced by an empty object first): "ContentType" its text as "Type";
// "bgColour", "textColour", "itemColour" (as "itemColour1"), "itemColour2"
// and "itemColour3" into the object "ColourData"; "Font" and "FontSize"
// under their names; "Data" every top-level property of the JSON object its
// text holds, read by the checked JSON reader (a text that is no JSON
// object, or nests too deep, changes nothing; the property is stored
// anyway). setContentData (the script method "setContentData") makes the
// given value `jsonData` itself and, for an object, writes "ContentType" as
// "" and then as its "Type" through the raw write, so that the widget
// rebuilds even for the same type; a value that is no object rebuilds
// nothing.
//
// The value is stored and read back and does nothing else: no change
// message, no value listener, no linked components.
//
// Threads: as the base (ScriptComponent.h): the writes come from the thread
// that holds the script lock. `jsonData` and the description the widget
// reads are kept under the component's own lock: after every write the
// writing thread publishes a copy of `jsonData` (bounded in depth and size;
// the script's own objects in it are read there, where the script lock is
// held), and getJsonData hands the message thread a fresh copy of that, so
// no thread reads an object another one changes.

#include "frontend/threads/Dispatchable.h"
#include "scripting/content/ScriptComponent.h"

namespace vantor
{
namespace ScriptingApi
{

class Content::ScriptFloatingTile : public Content::ScriptComponent,
                                    public Dispatchable
{
public:
    ScriptFloatingTile (ProcessorWithScriptingContent* owner, Content* content, const juce::Identifier& name, int x, int y);
    ~ScriptFloatingTile() override;

    // The panel type ids "ContentType" offers, in menu order.
    static const juce::StringArray& getPanelTypeIds();

    juce::StringArray getPropertyOptions (const juce::Identifier& id) const override;
    void setComponentProperty (const juce::Identifier& id, const juce::var& value, bool notify) override;
    void hideDefaultProperties() override;
    ScriptCreatedComponentWrapper* createComponentWrapper (ScriptContentComponent* contentComponent, int index) override;

    juce::var getValue() const override;
    void setValue (const juce::var& newValue) override;

    // See the header comment (the thread that holds the script lock).
    void setContentData (const juce::var& data);

    // A copy of the published description (void while `jsonData` is);
    // any thread but the audio thread.
    juce::var getJsonData() const;

    // The largest description a copy keeps: objects and arrays nested
    // deeper than the checked reader goes become void, an array's elements
    // past the budget are left out and an object's values past it are void
    // (the copy takes time in proportion to what it keeps).
    static constexpr int maxCopiedElements = 65536;

private:
    // `jsonData` as an object (a new empty one when it is none); under the
    // lock.
    juce::DynamicObject& descriptionForWrite();

    // Copies `jsonData` into the published description; under the lock.
    void publish();

    mutable juce::CriticalSection jsonLock;
    juce::var jsonData;
    juce::var published;
    juce::var value;

    JUCE_DECLARE_NON_COPYABLE (ScriptFloatingTile)
};

} // namespace ScriptingApi
} // namespace vantor
