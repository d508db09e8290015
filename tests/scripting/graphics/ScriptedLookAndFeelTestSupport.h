#pragma once

// What the tests of the script-drawn look-and-feels share: a compiled
// interface script whose functions keep their last argument object in
// "last" and count their calls in "calls", the look-and-feel that follows
// its global object, the names of an argument object's properties in their
// order, widgets painted through a look-and-feel, and exact image
// comparison.
//
// Threads: the test's thread, which is the JUCE message thread.

#include "scripting/graphics/ScriptedLookAndFeel.h"

#include "frontend/controller/MainController.h"

#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/support/display/ImageComparison.h"

namespace vantor::test
{

// The start of such a script: the global object "laf" and count (name,
// obj), which keeps the object, counts the call and fails it (a loop over
// a number) while "fail" is set.
inline constexpr const char* lafRecordingPrelude = R"(
var last = {};
var calls = {};
var fail = false;
var k = 0;
var laf = Engine.createGlobalScriptLookAndFeel();

function count(name, obj)
{
    last[name] = obj;
    calls[name] = (calls[name] == undefined ? 0 : calls[name]) + 1;

    if (fail)
        for (k in 5) {}
}
)";

struct ScriptedLookAndFeelFixture : public CompiledContentFixture
{
    explicit ScriptedLookAndFeelFixture (const juce::String& onInit) : CompiledContentFixture (onInit) {}

    // The main controller's global object, or null.
    ScriptingObjects::ScriptedLookAndFeel* object()
    {
        return dynamic_cast<ScriptingObjects::ScriptedLookAndFeel*> (mc.getScriptLookAndFeel().get());
    }

    // The argument object the function of that name got last.
    juce::var lastArgument (const char* name) { return eval (juce::String ("last.") + name); }

    int numCalls (const char* name)
    {
        const auto v = eval (juce::String ("calls.") + name);
        return v.isVoid() || v.isUndefined() ? 0 : (int) v;
    }

    ScriptingObjects::ScriptedLookAndFeel::Laf laf { &mc };
};

inline juce::StringArray propertyNames (const juce::var& object)
{
    juce::StringArray names;

    if (auto* d = object.getDynamicObject())
        for (const auto& p : d->getProperties())
            names.add (p.name.toString());

    return names;
}

// The component painted through the look-and-feel into an image of its size.
inline juce::Image paint (juce::Component& c, juce::LookAndFeel& laf, int w = 60, int h = 40)
{
    c.setLookAndFeel (&laf);
    c.setBounds (0, 0, w, h);
    auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    c.setLookAndFeel (nullptr);
    return image;
}

// Pixel for pixel, no tolerance.
inline bool sameImages (const juce::Image& a, const juce::Image& b)
{
    const auto d = compareImages (a, b, 0);
    return d.sizeMatches && d.pixelsOutside == 0;
}

} // namespace vantor::test
