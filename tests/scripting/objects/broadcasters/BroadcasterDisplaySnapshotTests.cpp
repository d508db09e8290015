// Pictures of the broadcaster's debugging views, compared with the stored
// PNGs of tests/editor/data/ (per channel within 16, at most 0.2 % of the
// pixels outside; CORVANE_UPDATE_IMAGES=1 writes new references, to be
// looked at): the display of a broadcaster with a component-value source
// and two targets (one of them delayed, with a call waiting), a value
// display at 0.5, a property item with three rows and each body item. Each
// is drawn over the popup's dark background.

#include "scripting/objects/broadcasters/ComponentMapItems.h"
#include "scripting/objects/broadcasters/ScriptBroadcasterDisplay.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

using ScriptingObjects::ScriptBroadcaster;

constexpr ImageTolerance panelTolerance { 16, 0.002, "CORVANE_UPDATE_IMAGES" };

juce::String matchesReference (juce::Component& c, const juce::String& name)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);

    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff262626));
        c.paintEntireComponent (g, false);
    }

    return checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/editor/data"),
                                  testHome().getChildFile ("broadcaster-panels"), name, panelTolerance);
}

TEST (BroadcasterDisplaySnapshots, TheDisplayAndItsItemsLookAsStored)
{
    CompiledContentFixture f ("var K = TestContent.addKnob(\"Knob\", 0, 0);\n"
                              "K.set(\"text\", \"Volume\");\n"
                              "var R = TestContent.addButton(\"R\", 0, 0); R.set(\"text\", \"Choice\"); R.set(\"radioGroup\", 2);\n"
                              "var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"component\", \"value\"]});\n"
                              "bc.attachToComponentValue(\"Knob\", \"knob\");\n"
                              "bc.addListener(\"logger\", \"logger\", function(c, v) {});\n"
                              "bc.addDelayedListener(60000, \"later\", \"later\", function(c, v) {});\n"
                              "function send() { bc.sendMessage([K, 0.5], true); }\n");

    f.run ("K.setValue(0.5); send();");
    auto* b = dynamic_cast<ScriptBroadcaster*> (f.module.global ("bc").getObject());
    ASSERT_NE (b, nullptr);
    b->name = "bc";

    ScriptBroadcaster::Display display (*b);
    display.timerCallback();
    display.timerCallback(); // the flash of the last message fades a step
    ASSERT_EQ (display.getNumRows(), 2);
    ASSERT_TRUE (display.getRow (1)->waiting);
    EXPECT_EQ (matchesReference (display, "broadcaster-display"), "");

    auto& knob = f.component<ScriptComponent> ("Knob");
    ASSERT_EQ ((double) knob.getValue(), 0.5);
    ScriptingObjects::ComponentValueDisplay value (&knob);
    value.timerCallback();

    for (int i = 0; i < 20; ++i)
        value.timerCallback();

    EXPECT_EQ (matchesReference (value, "component-value-display"), "");

    ScriptingObjects::ComponentPropertyMapItem properties (&knob, { "text", "visible", "itemColour" });
    EXPECT_EQ (matchesReference (properties, "component-property-item"), "");

    ComponentWithPreferredSize::BodyFactory factory;
    juce::Array<juce::var> callSites, owners;

    for (int i = 0; i < b->getNumSources(); ++i)
        if (auto* calls = dynamic_cast<ScriptBroadcaster::ScriptCallListener*> (b->getSource (i)))
            callSites = calls->getChildObjects();

    ASSERT_FALSE (callSites.isEmpty());
    std::unique_ptr<ComponentWithPreferredSize> call (ScriptingObjects::CallItem::create (nullptr, callSites[0]));
    std::unique_ptr<ComponentWithPreferredSize> object (ScriptingObjects::DebugableObjectItem::create (nullptr, juce::var (&knob)));
    auto& button = f.component<ScriptComponent> ("R");
    button.setValue (1);
    std::unique_ptr<ComponentWithPreferredSize> radio (ScriptingObjects::RadioButtonItem::create (nullptr, juce::var (&button)));

    const struct
    {
        ComponentWithPreferredSize* item;
        const char* name;
    } items[] = { { call.get(), "call-item" }, { object.get(), "debugable-object-item" }, { radio.get(), "radio-button-item" } };

    for (const auto& i : items)
    {
        SCOPED_TRACE (i.name);
        ASSERT_NE (i.item, nullptr);
        i.item->applyPreferredSize();
        EXPECT_EQ (matchesReference (*i.item->asComponent(), i.name), "");
    }
}

} // namespace
} // namespace vantor::test
