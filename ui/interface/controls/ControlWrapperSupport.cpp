/*
 * Gives the wrappers of the script controls their common helpers for turning script properties
 * into widget settings. The functions keep no state of their own: each reads what it needs from
 * the script component or the controller it is handed, so a wrapper can call them again whenever a
 * property changes.
 */
#include "ui/interface/controls/ControlWrapperSupport.h"

#include "frontend/controller/MainController.h"
#include "scripting/objects/ApiHelpers.h"
#include "ui/infrastructure/InterfaceFonts.h"
#include "ui/interface/ScriptCreatedComponentWrapper.h"
#include "ui/lookandfeel/VantorLookAndFeel.h"

namespace vantor::ScriptCreatedComponentWrappers
{

juce::var scriptProperty (const ScriptCreatedComponentWrapper& w, const char* id)
{
    auto* sc = w.getScriptComponent();
    return sc != nullptr ? sc->getPropertyByName (id) : juce::var();
}

void applyScriptMouseCursor (juce::Component& widget, ScriptingApi::Content::ScriptComponent* sc)
{
    juce::MouseCursor cursor;

    // Comparing with the widget's present cursor spares both calls below when nothing would
    // change.
    if (! ScriptCreatedComponentWrapper::getMouseCursorFor (sc, cursor) || cursor == widget.getMouseCursor())
        return;

    widget.setMouseCursor (cursor);

    if (widget.isVisible())
        widget.updateMouseCursor();
}

juce::Font getScriptFont (MainController* mc, const juce::String& name, const juce::String& style, float height)
{
    // A height the script wrote as no number, or as none a font could have.
    if (! std::isfinite (height) || height <= 0.0f)
        height = 13.0f;

    // Follows the check above, so the height ends up above 0 and at most 1000: -4, NaN and
    // infinity give 13, while 5000 gives 1000.
    height = juce::jmin (height, 1000.0f);

    if (name == "Oxygen" || name == "Default")
        return style == "Bold" ? getLatoBold (height) : getLatoRegular (height);

    if (name == "Source Code Pro")
        return getCodeFont (height);

    // A custom typeface is used as it is, without the style; with no controller the name goes
    // straight to the system font.
    if (mc != nullptr)
        if (auto typeface = mc->getCustomTypeface (name))
            return juce::Font (typeface).withHeight (height);

    juce::Font f (name, height, juce::Font::plain);
    // The style is a free string, so it is set by name after the font was built as plain.
    f.setTypefaceStyle (style);
    return f;
}

void setEngineColours (juce::Component& widget, const ScriptingApi::Content::ScriptComponent& sc)
{
    const auto colour = [&sc] (const char* id) { return juce::Colour (ApiHelpers::getColourFromVar (sc.getPropertyByName (id))); };

    widget.setColour (componentTextColourId, colour ("textColour"));
    widget.setColour (componentOutlineColourId, colour ("bgColour"));
    widget.setColour (componentFillTopColourId, colour ("itemColour"));
    widget.setColour (componentFillBottomColourId, colour ("itemColour2"));
}

} // namespace vantor::ScriptCreatedComponentWrappers
