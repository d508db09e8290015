#pragma once

// What the wrappers of the script controls (sliders, buttons, combo boxes,
// labels) share: the mouse cursor a new widget takes from its script
// component, the font a script names, and the four engine colours.
//
// Threads: the message thread.

#include "scripting/content/ScriptComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor
{

class MainController;
class ScriptCreatedComponentWrapper;

namespace ScriptCreatedComponentWrappers
{

// A property of the wrapper's script component (void without one).
juce::var scriptProperty (const ScriptCreatedComponentWrapper& w, const char* id);

// The cursor the script component (or a parent) supplies, when it differs
// from the widget's; shown at once when the widget is visible.
void applyScriptMouseCursor (juce::Component& widget, ScriptingApi::Content::ScriptComponent* sc);

// "Default" and "Oxygen": the embedded Lato (bold for "Bold"); "Source Code
// Pro": the code font; any other name: the controller's custom typeface of
// that name, else a system font with that style.
juce::Font getScriptFont (MainController* mc, const juce::String& name, const juce::String& style, float height);

// The engine colour ids from "bgColour", "itemColour", "itemColour2" and
// "textColour".
void setEngineColours (juce::Component& widget, const ScriptingApi::Content::ScriptComponent& sc);

} // namespace ScriptCreatedComponentWrappers
} // namespace vantor
