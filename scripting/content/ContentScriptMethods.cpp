// The 47 script methods of the content (ScriptingContent.h), registered in
// this order on its dynamic-object base. Each method is thin: it checks that
// its this is a content, converts the arguments (texts, checked integers,
// truth values) and calls the content.

#include "scripting/content/ScriptingContent.h"
#include "scripting/content/TextInputData.h"

#include "core/compression/ValueTreeReader.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/controller/MainController.h"
#include "scripting/graphics/MarkdownObject.h"
#include "scripting/graphics/PathObject.h"
#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "scripting/graphics/SVGObject.h"
#include "scripting/graphics/ScriptShader.h"
#include "scripting/objects/ApiHelpers.h"
#include "scripting/objects/files/ScriptFile.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "scripting/engine/GuardedRegex.h"

namespace vantor
{
namespace ScriptingApi
{

namespace
{

using Args = juce::var::NativeFunctionArgs;

// Null when the method is called on something else, for instance after a script copied the
// function to another object. getObject gives null for a plain value, which the cast accepts.
Content* self (const Args& a)
{
    return dynamic_cast<Content*> (a.thisObject.getObject());
}

const juce::var& arg (const Args& a, int index)
{
    // A missing argument reads as this void value. It is static because the method returns a
    // reference, which must outlive the call; so a method can ask for any index without checking
    // the count first.
    static const juce::var none;
    return index < a.numArguments ? a.arguments[index] : none;
}

juce::String textArg (const Args& a, int index)
{
    // Goes through arg, so a missing text is converted from a void value just as a void argument
    // would be.
    return ValueTreeReader::toText (arg (a, index));
}

int intArg (const Args& a, int index)
{
    // The conversion and its checks are those of toIntArgument; a missing argument reaches it as
    // void.
    return ApiHelpers::toIntArgument (arg (a, index));
}

juce::Identifier identifierOf (const juce::String& text)
{
    // JUCE asserts when an Identifier is made from an empty text, so that case becomes the null
    // Identifier.
    return text.isNotEmpty() ? juce::Identifier (text) : juce::Identifier();
}

// An object value, holding no object when there is none (false in a
// condition).
juce::var objectOrNone (juce::ReferenceCountedObject* object)
{
    return juce::var (object);
}

// A component of that type, placed at the second and third argument, or at
// 0, 0 for a call with the name alone (unless the position is always read).
juce::var addScriptComponent (const Args& a, const char* type, bool alwaysReadPosition)
{
    auto* c = self (a);

    if (c == nullptr)
        return juce::var::undefined();

    // A call with the name alone skips the conversion of the missing position. addButton ("A")
    // lands at 0, 0 and addButton ("A", 10, 20) at 10, 20. With alwaysReadPosition the second and
    // third argument are converted even when they are missing.
    const auto readPosition = alwaysReadPosition || a.numArguments != 1;
    const auto x = readPosition ? intArg (a, 1) : 0;
    const auto y = readPosition ? intArg (a, 2) : 0;
    // If addComponent gives no component, the script receives an empty object value rather than
    // undefined, which is kept for a wrong this.
    return objectOrNone (c->addComponent (type, identifierOf (textArg (a, 0)), x, y));
}

// A method without a result: f (Content&, args) when the this is a content.
template <typename F>
juce::var withContent (const Args& a, F&& f)
{
    // f runs on the calling thread before this returns, which is why the lambdas can capture the
    // arguments by reference. An error thrown inside f passes through to the script engine.
    if (auto* c = self (a))
        f (*c);

    return juce::var::undefined();
}

// A method with a result: f (Content&) when the this is a content, else
// undefined.
template <typename F>
juce::var answer (const Args& a, F&& f)
{
    // The result type is var, so what f returns is converted here: a number, a text or an array
    // can be returned directly.
    if (auto* c = self (a))
        return f (*c);

    return juce::var::undefined();
}

// The factories of objects that are not built yet answer no object.
juce::var noObject (const Args& a)
{
    return answer (a, [] (Content&) { return objectOrNone (nullptr); });
}

bool isOnAudioThread (const Content& c)
{
    // Each link may be missing, and the answer is then false. The handler is asked for only if it
    // is built already, so this check does not create one.
    auto* owner = c.getScriptProcessor();
    auto* mc = owner != nullptr ? owner->getScriptMainController() : nullptr;
    auto* guard = mc != nullptr ? mc->getKillStateHandlerIfBuilt() : nullptr;
    return guard != nullptr && guard->isAudioThread();
}

// The preset files are read and written where the method is called: on an
// audio thread (a MIDI callback) that is refused with a script error.
void refuseOnAudioThread (const Content& c, const char* method)
{
    // Thrown before the caller has touched anything, so a refused call leaves files and interfaces
    // as they were.
    if (isOnAudioThread (c))
        throw juce::String (method) + " can't be called on the audio thread";
}

// The file of a script File object; none for any other value.
juce::File fileOfScriptObject (const juce::var& value)
{
    // An empty File stands for "no file object", which callers test for. A path given as plain
    // text therefore does not count as a file here.
    auto* f = ScriptingObjects::ScriptFile::fromVar (value);
    return f != nullptr ? f->getFile() : juce::File();
}

} // namespace

// The lambdas capture nothing: each finds its content through the this of the call. A captured
// counted pointer to the content would make the content, which owns these functions, keep itself
// alive.
void Content::registerScriptMethods()
{
    // The text names the component type that addComponent creates, so it has to match a type known
    // there. The final false lets a call with the name alone skip the position.
    setMethod ("addButton", [] (const Args& a) { return addScriptComponent (a, "ScriptButton", false); });
    setMethod ("addKnob", [] (const Args& a) { return addScriptComponent (a, "ScriptSlider", false); });
    setMethod ("addLabel", [] (const Args& a) { return addScriptComponent (a, "ScriptLabel", false); });
    setMethod ("addComboBox", [] (const Args& a) { return addScriptComponent (a, "ScriptComboBox", false); });
    setMethod ("addTable", [] (const Args& a) { return addScriptComponent (a, "ScriptTable", false); });
    setMethod ("addImage", [] (const Args& a) { return addScriptComponent (a, "ScriptImage", false); });
    setMethod ("addViewport", [] (const Args& a) { return addScriptComponent (a, "ScriptedViewport", false); });
    setMethod ("addPanel", [] (const Args& a) { return addScriptComponent (a, "ScriptPanel", false); });
    setMethod ("addAudioWaveform", [] (const Args& a) { return addScriptComponent (a, "ScriptAudioWaveform", false); });
    setMethod ("addSliderPack", [] (const Args& a) { return addScriptComponent (a, "ScriptSliderPack", false); });
    // This type and the two after it pass true: their position is read from the arguments even in
    // a call with the name alone.
    setMethod ("addFloatingTile", [] (const Args& a) { return addScriptComponent (a, "ScriptFloatingTile", true); });
    setMethod ("addMultipageDialog", [] (const Args& a) { return addScriptComponent (a, "ScriptMultipageDialog", true); });
    setMethod ("addWebView", [] (const Args& a) { return addScriptComponent (a, "ScriptWebView", true); });

    setMethod ("setContentTooltip", [] (const Args& a)
               { return withContent (a, [&] (Content& c) { c.setContentTooltip (textArg (a, 0)); }); });

    // Accepted and ignored.
    setMethod ("setToolbarProperties", [] (const Args& a) { return withContent (a, [] (Content&) {}); });

    // setHeight and setWidth do the limiting and decide whether a size message is sent; here the
    // argument is just converted.
    setMethod ("setHeight", [] (const Args& a) { return withContent (a, [&] (Content& c) { c.setHeight (intArg (a, 0)); }); });
    setMethod ("setWidth", [] (const Args& a) { return withContent (a, [&] (Content& c) { c.setWidth (intArg (a, 0)); }); });

    setMethod ("createScreenshot", [] (const Args& a)
    {
        return withContent (a, [&] (Content& c)
        {
            // Without a File object as second argument nothing happens and no error is raised. The
            // first argument is passed on unconverted, because makeScreenshot accepts a component
            // or a rectangle.
            if (const auto directory = fileOfScriptObject (arg (a, 1)); directory != juce::File())
                c.makeScreenshot (arg (a, 0), directory, textArg (a, 2));
        });
    });

    setMethod ("addVisualGuide", [] (const Args& a)
               { return withContent (a, [&] (Content& c) { c.addVisualGuide (arg (a, 0), arg (a, 1)); }); });

    setMethod ("makeFrontInterface", [] (const Args& a)
               { return withContent (a, [&] (Content& c) { c.makeFrontInterface (intArg (a, 0), intArg (a, 1)); }); });

    setMethod ("makeFullScreenInterface", [] (const Args& a)
               { return withContent (a, [] (Content& c) { c.makeFullScreenInterface(); }); });

    // The newest request replaces the one the interfaces were given before.
    setMethod ("showModalTextInput", [] (const Args& a)
    {
        return withContent (a, [&] (Content& c)
        {
            // Comes first, so that no request object is allocated on an audio thread.
            refuseOnAudioThread (c, "showModalTextInput");
            // The counted pointer keeps the request alive between this call and the asynchronous
            // delivery, which can happen after the script has moved on.
            TextInputDataBase::Ptr request (new TextInputData (c.getScriptProcessor(), arg (a, 0), arg (a, 1)));
            c.getTextInputBroadcaster().sendMessage (juce::sendNotificationAsync, request);
        });
    });

    setMethod ("setName", [] (const Args& a) { return withContent (a, [&] (Content& c) { c.setName (textArg (a, 0)); }); });

    setMethod ("getComponent", [] (const Args& a)
    {
        return answer (a, [&] (Content& c) -> juce::var
        {
            // Any count but one is answered with undefined and without a message.
            if (a.numArguments != 1)
                return juce::var::undefined();

            const auto name = textArg (a, 0);

            // The name becomes an Identifier through identifierOf, so an empty name searches for
            // the null Identifier and does not trip the JUCE assertion.
            if (auto* component = c.getComponentWithName (identifierOf (name)))
                return objectOrNone (component);

            // The text is joined together only when someone wants to read it, which spares the
            // work on a failed lookup otherwise.
            if (composesMisuseTexts())
                dropMisuseText ("Component with name " + name + " wasn't found.");

            return juce::var::undefined();
        });
    });

    setMethod ("getAllComponents", [] (const Args& a)
    {
        return answer (a, [&] (Content& c) -> juce::var
        {
            if (a.numArguments != 1)
                return juce::var::undefined();

            // Whole names, through the guarded path: a refused or invalid
            // pattern finds nothing, a search past the run's deadline ends
            // the run with the time-out error, and one that the stack left
            // here cannot hold ends it with an error of its own (never a
            // short list).
            const auto pattern = textArg (a, 0);
            // This pattern matches every name, so it takes a path of its own: no search is run and
            // the expression is built from an empty text that is not used.
            const auto all = pattern == ".*";
            // The time allowed for the search comes from the script processor. An owner that is no
            // JavascriptProcessor gives 0.0.
            auto* jp = dynamic_cast<JavascriptProcessor*> (c.getScriptProcessor());
            // Built once before the loop, so the pattern is compiled a single time for the whole
            // component list.
            const GuardedRegex<wchar_t> re (all ? std::wstring() : std::wstring (pattern.toWideCharPointer()),
                                            isOnAudioThread (c), jp != nullptr ? jp->getCallbackBudget() : 0.0);
            juce::Array<juce::var> found;

            for (auto* component : c.getComponentList())
            {
                bool matches = all;

                if (! all)
                {
                    // The answer is written into matches, while the return value tells whether the
                    // search ended normally. As whole names are compared, "Knob" finds a component
                    // "Knob" but not "Knob1", and "Knob.*" finds both.
                    switch (re.matches (component->getName().toString().toWideCharPointer(), true, matches))
                    {
                        case GuardedRegex<wchar_t>::Outcome::timedOut:
                            // Leaves by an exception, so no break is needed and the components
                            // found so far are dropped.
                            ScriptDeadline::throwTimedOut();

                        case GuardedRegex<wchar_t>::Outcome::tooLong:
                            throw juce::String ("getAllComponents: the pattern is too long to search for here");

                        // Ended normally, with or without a match; matches holds the answer.
                        case GuardedRegex<wchar_t>::Outcome::done:
                            break;
                    }
                }

                if (matches)
                    found.add (objectOrNone (component));
            }

            // In component list order; an empty array when nothing matched, so the script can loop
            // over the result without a test.
            return found;
        });
    });

    setMethod ("setPropertiesFromJSON", [] (const Args& a)
    {
        return withContent (a, [&] (Content& c)
        {
            const auto name = textArg (a, 0);

            // Does not stop at the first match: each component with this name gets the properties.
            // An unknown name changes nothing and gives no message.
            for (auto* component : c.getComponentList())
                if (component->getName().toString() == name)
                    component->applyPropertiesFromObject (arg (a, 1));
        });
    });

    setMethod ("setValuePopupData", [] (const Args& a)
               { return withContent (a, [&] (Content& c) { c.setValuePopupData (arg (a, 0)); }); });

    // No automation data is written.
    setMethod ("storeAllControlsAsPreset", [] (const Args& a)
    {
        return withContent (a, [&] (Content& c)
        {
            // Checked before the arguments are converted, so neither the export nor the file
            // access starts on an audio thread.
            refuseOnAudioThread (c, "storeAllControlsAsPreset");
            c.storeAllControlsAsPreset (textArg (a, 0), {});
        });
    });

    setMethod ("restoreAllControlsFromPreset", [] (const Args& a)
    {
        return withContent (a, [&] (Content& c)
        {
            // The restore builds a collection of the user-preset folder, which means file access;
            // hence the same check as for storing.
            refuseOnAudioThread (c, "restoreAllControlsFromPreset");
            c.restoreAllControlsFromPreset (textArg (a, 0));
        });
    });

    setMethod ("setUseHighResolutionForPanels", [] (const Args& a)
    {
        return withContent (a, [&] (Content& c)
                            { c.setUseHighResolutionForPanels (ApiHelpers::toBoolArgument (arg (a, 0))); });
    });

    // Values outside 0 to 255 may be passed on as they are, because setColour limits each channel.
    setMethod ("setColour", [] (const Args& a)
               { return withContent (a, [&] (Content& c) { c.setColour (intArg (a, 0), intArg (a, 1), intArg (a, 2)); }); });

    // Every named value goes, these methods too (the call runs on its own
    // copy of the function).
    setMethod ("clear", [] (const Args& a) { return withContent (a, [] (Content& c) { c.juce::DynamicObject::clear(); }); });

    setMethod ("isCtrlDown", [] (const Args& a)
    {
        // Reads the shared copy of the desktop state, so a script on another thread need not ask
        // the desktop itself. The answer is as recent as the last refresh of that copy.
        return answer (a, [] (Content&) -> juce::var
                       { return juce::ModifierKeys (DesktopStateCopy::get().keyModifiers).isCtrlDown(); });
    });

    setMethod ("createPath", [] (const Args& a)
    {
        // The new object goes straight into a var, which takes the first reference; it lives as
        // long as the script or another holder refers to it.
        return answer (a, [] (Content& c) { return objectOrNone (new ScriptingObjects::PathObject (c.getScriptProcessor())); });
    });

    // Registered for screenshots; a name is loaded at once.
    setMethod ("createShader", [] (const Args& a)
    {
        return answer (a, [&] (Content& c)
        {
            // Held by a counted pointer before anything else is done with it. If registerAtContent
            // or setFragmentShader took and dropped a temporary reference on an unowned object,
            // the count would fall to zero and delete it.
            ScriptingObjects::ScriptShader::Ptr shader (new ScriptingObjects::ScriptShader (c.getScriptProcessor()));
            shader->registerAtContent (c);

            // Without a name the shader is returned with no fragment code loaded; the script can
            // set it later.
            if (const auto name = textArg (a, 0); name.isNotEmpty())
                shader->setFragmentShader (name);

            return objectOrNone (shader.get());
        });
    });

    setMethod ("setSuspendTimerCallback", [] (const Args& a)
               { return withContent (a, [&] (Content& c) { c.setSuspendTimerCallback (arg (a, 0)); }); });

    setMethod ("setKeyPressCallback", [] (const Args& a)
               { return withContent (a, [&] (Content& c) { c.setKeyPressCallback (arg (a, 0), arg (a, 1)); }); });

    setMethod ("createMarkdownRenderer", [] (const Args& a)
    {
        return answer (a, [] (Content& c) { return objectOrNone (new ScriptingObjects::MarkdownObject (c.getScriptProcessor())); });
    });
    setMethod ("createSVG", [] (const Args& a)
    {
        // The text argument is handed to the object unchecked; reading it is the constructor's
        // part.
        return answer (a, [&] (Content& c)
                       { return objectOrNone (new ScriptingObjects::SVGObject (c.getScriptProcessor(), textArg (a, 0))); });
    });

    setMethod ("getScreenBounds", [] (const Args& a)
    {
        // True asks for the total area, false for the user area; the result is the array that
        // Content::getScreenBounds puts together.
        return answer (a, [&] (Content& c) { return c.getScreenBounds (ApiHelpers::toBoolArgument (arg (a, 0))); });
    });

    setMethod ("getCurrentTooltip", [] (const Args& a)
               { return answer (a, [] (Content&) -> juce::var { return DesktopStateCopy::get().tooltip; }); });

    setMethod ("createLocalLookAndFeel", [] (const Args& a)
    {
        return answer (a, [] (Content& c)
                       { return juce::var (new ScriptingObjects::ScriptedLookAndFeel (c.getScriptProcessor(), false)); });
    });

    setMethod ("isMouseDown", [] (const Args& a)
    {
        return answer (a, [] (Content&) -> juce::var
        {
            const juce::ModifierKeys mods (DesktopStateCopy::get().mouseModifiers);
            // The left button goes first: 1 for left, also when both are held, 2 for right alone,
            // and 0 when neither is down.
            return mods.isLeftButtonDown() ? 1 : (mods.isRightButtonDown() ? 2 : 0);
        });
    });

    setMethod ("getComponentUnderMouse", [] (const Args& a)
               { return answer (a, [] (Content&) -> juce::var { return DesktopStateCopy::get().componentUnderMouse; }); });

    setMethod ("callAfterDelay", [] (const Args& a)
    {
        // The third argument counts only in a call with exactly three. Otherwise a void value is
        // passed, and Content::callAfterDelay sets no this object for it.
        return withContent (a, [&] (Content& c)
                            { c.callAfterDelay (intArg (a, 0), arg (a, 1), a.numArguments == 3 ? arg (a, 2) : juce::var()); });
    });

    setMethod ("getComponentUnderDrag", [] (const Args& a)
    {
        return answer (a, [] (Content& c) -> juce::var
        {
            const auto name = c.getComponentUnderDrag();
            // Void means that no listener answered. The script then gets an empty text, so it can
            // compare the result with a name without testing for undefined first.
            return name.isVoid() ? juce::var ("") : name;
        });
    });

    // True when a listener carried out the repaint; false when none did, and on an audio thread,
    // where the listeners are not asked.
    setMethod ("refreshDragImage", [] (const Args& a)
               { return answer (a, [] (Content& c) -> juce::var { return c.refreshDragImage(); }); });
}

} // namespace ScriptingApi
} // namespace vantor
