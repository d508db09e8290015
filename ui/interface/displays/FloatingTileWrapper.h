#pragma once

// FloatingTileWrapper: shows a script floating tile (ScriptFloatingTile) as
// a FloatingTile of the floating-tile layout, built from the description
// the component keeps (ScriptFloatingTile::getJsonData), and passes a
// scripted look-and-feel down to everything inside the tile.
//
// The tile is made for the main controller of the script processor, without
// a parent container, named and identified by the component's name, not
// opaque, and put into the content component before its panel is made (a
// panel may look for the interface among its tile's parents); the script's
// mouse callbacks of the component get the events of the tile and of its
// children. It does not run the wrappers' set-up pass: the base handles the
// base properties as they change.
//
// A change of "bgColour", "itemColour", "itemColour2", "textColour",
// "ContentType", "Font", "FontSize" or "Data" loads the tile again from the
// current description and applies the look-and-feel again (only while the
// tile shows a panel); "itemColour3" and the other properties go only
// through the base. A new value reloads the tile when "updateAfterInit" is
// true.
//
// updateLookAndFeel: the candidate is the look-and-feel the wrapper owns,
// else the component's local script look-and-feel (then owned), else the
// main controller's engine-wide one. Only a scripted look-and-feel
// (ScriptedLookAndFeel::LafBase) is applied: the tile and every component
// below it, depth first, take it when theirs differs (each told once), and
// complex-data editors among them get it as their special look-and-feel
// without owning it.
//
// Threads: the message thread.

#include "scripting/content/components/displays/ScriptFloatingTile.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/interface/ScriptCreatedComponentWrapper.h"

namespace vantor::ScriptCreatedComponentWrappers
{

class FloatingTileWrapper : public ScriptCreatedComponentWrapper
{
public:
    using ScriptFloatingTile = ScriptingApi::Content::ScriptFloatingTile;

    FloatingTileWrapper (ScriptContentComponent* content, ScriptFloatingTile* tile, int index);
    ~FloatingTileWrapper() override;

    void updateComponent (int propertyIndex, const juce::var& newValue) override;
    void updateComponent() override {}
    void updateValue (const juce::var& newValue) override;

    void updateLookAndFeel();

    FloatingTile* getFloatingTile() const { return dynamic_cast<FloatingTile*> (getComponent()); }

private:
    ScriptFloatingTile* getScriptTile() const { return dynamic_cast<ScriptFloatingTile*> (getScriptComponent()); }

    // The tile's content from the current description.
    void reloadContent();

    JUCE_DECLARE_NON_COPYABLE (FloatingTileWrapper)
};

} // namespace vantor::ScriptCreatedComponentWrappers
