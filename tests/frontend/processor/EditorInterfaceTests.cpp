// The milestone interface (tools/data/test-interface.json) in the plug-in
// editor on the test display, driven through the editor window's peer as
// the system would: a drag on the knob "Knob" raises it with its value
// popup, the script's onControl copies it into "Echo" and "Label", the host
// hears every change as a gesture; a click turns the script-drawn button
// green.

#include "scripting/content/ScriptingContent.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/frontend/processor/EditorWindowSupport.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/support/PeerEvents.h"
#include "tools/embedded_project/JsonTree.h"
#include "ui/interface/ScriptCreatedComponentWrapper.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace vantor::test
{
namespace
{

// Every gesture and value the host hears.
struct HostEvents : public juce::AudioProcessorListener
{
    struct Event
    {
        enum Kind { begin, value, end } kind;
        int index;
        float v;
    };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float v) override { add ({ Event::value, index, v }); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add ({ Event::begin, index, 0.0f }); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add ({ Event::end, index, 0.0f }); }

    void add (Event e)
    {
        const std::lock_guard<std::mutex> sl (lock);
        events.push_back (e);
    }

    std::vector<Event> of (int index)
    {
        const std::lock_guard<std::mutex> sl (lock);
        std::vector<Event> result;

        for (const auto& e : events)
            if (e.index == index)
                result.push_back (e);

        return result;
    }

    std::mutex lock;
    std::vector<Event> events;
};

class EditorInterface : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "no display";

        juce::ValueTree preset;
        const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-interface.json");
        const auto result = JsonTree::readFile (file, "Processor", preset);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

        processor = createProcessorWithPreset ([&] (juce::ValueTree& tree) { tree = preset; });
        front = processor->findInterfaceScriptProcessor();
        ASSERT_NE (front, nullptr);
        processor->addListener (&host);

        editor = openEditorWindow (*processor, { 680, 770 });
        content = interfaceContentOf (*editor);
        ASSERT_NE (content, nullptr);
    }

    void TearDown() override
    {
        editor.reset();

        if (processor != nullptr)
            processor->removeListener (&host);
    }

    ScriptingApi::Content::ScriptComponent* component (const char* name) const
    {
        return front->getScriptingContent()->getComponentWithName (name);
    }

    juce::Component* widget (const char* name) const { return content->getComponentFor (component (name)); }

    ScriptCreatedComponentWrapper* wrapperOf (juce::Component* w) const
    {
        for (int i = 0; i < content->getNumWrappers(); ++i)
            if (content->getWrapper (i)->getComponent() == w)
                return content->getWrapper (i);

        return nullptr;
    }

    int parameterIndex (const char* id) const
    {
        const auto& parameters = processor->getParameters();

        for (int i = 0; i < parameters.size(); ++i)
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]); withId != nullptr && withId->paramID == id)
                return i;

        return -1;
    }

    // The colour at the centre of the widget as the window paints it.
    juce::Colour centreColour (juce::Component& w) const
    {
        const auto image = w.createComponentSnapshot (w.getLocalBounds(), true, 1.0f);
        return image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
    }

    std::unique_ptr<FrontendProcessor> processor;
    JavascriptMidiProcessor* front = nullptr;
    std::unique_ptr<FrontendProcessorEditor> editor;
    ScriptContentComponent* content = nullptr;
    HostEvents host;
};

} // namespace

TEST_F (EditorInterface, ADragOnTheKnobRaisesItShowsItsPopupRunsOnControlAndReachesTheHost)
{
    ASSERT_EQ (editor->getBounds().getWidth(), 600);
    ASSERT_EQ (editor->getBounds().getHeight(), 300);

    auto* knob = component ("Knob");
    auto* knobWidget = widget ("Knob");
    ASSERT_NE (knobWidget, nullptr);
    auto* wrapper = wrapperOf (knobWidget);
    ASSERT_NE (wrapper, nullptr);
    const auto knobIndex = parameterIndex ("Knob");
    ASSERT_GE (knobIndex, 0);

    // The knob shows its value beside it while it is dragged.
    knob->setScriptObjectPropertyWithChangeMessage (knob->getIndexOfId ("showValuePopup"), "Above", false);

    // The dial is the square at the knob's left; its name and value stand
    // to its right: the knob's look-and-feel moves its value box there when
    // it paints first (until then the box lies over the dial).
    const auto dialCentre = juce::Point<int> (knobWidget->getHeight() / 2, knobWidget->getHeight() / 2);
    ASSERT_TRUE (pumpUntil ([&] { return editor->getComponentAt (editor->getLocalPoint (knobWidget, dialCentre)) == knobWidget; }))
        << "the knob's first paint, which frees its dial";

    const auto before = (double) knob->getValue();
    ASSERT_TRUE (dragBy (*knobWidget, dialCentre, juce::Point<int> (0, -60)));

    const auto after = (double) knob->getValue();
    EXPECT_GT (after, before);
    EXPECT_NE (wrapper->getValuePopup(), nullptr) << "the popup while the drag ended just now";
    EXPECT_TRUE (pumpUntil ([&] { return wrapper->getValuePopup() == nullptr; })) << "the popup going after the release";

    // onControl: Echo follows, Label shows the value.
    EXPECT_TRUE (pumpUntil ([&] { return (double) component ("Echo")->getValue() == after; }))
        << "Echo to take Knob's value " << after;
    EXPECT_EQ (component ("Label")->getPropertyByName ("text").toString(), juce::var (after).toString());

    // Each change reached the host as begin, value, end; the last one with
    // the knob's final value.
    ASSERT_TRUE (pumpUntil ([&]
    {
        const auto events = host.of (knobIndex);
        return ! events.empty() && events.back().kind == HostEvents::Event::end
               && events.size() >= 3 && std::abs (events[events.size() - 2].v - (float) after) < 1e-6f;
    })) << "the host to hear the final value as the last gesture";

    const auto events = host.of (knobIndex);
    ASSERT_EQ (events.size() % 3, 0u);

    for (size_t i = 0; i < events.size(); i += 3)
    {
        EXPECT_EQ (events[i].kind, HostEvents::Event::begin) << i;
        EXPECT_EQ (events[i + 1].kind, HostEvents::Event::value) << i;
        EXPECT_EQ (events[i + 2].kind, HostEvents::Event::end) << i;
    }

    EXPECT_NEAR (processor->getParameters()[knobIndex]->getValue(), (float) after, 1e-6f);
}

TEST_F (EditorInterface, AClickTurnsTheScriptDrawnButtonGreen)
{
    auto* button = widget ("Button");
    ASSERT_NE (button, nullptr);

    const juce::Colour red (0xffff0000), green (0xff00ff00);
    EXPECT_TRUE (pumpUntil ([&] { return centreColour (*button) == red; })) << "the button drawn red while off";

    ASSERT_TRUE (clickCentre (*button));
    EXPECT_TRUE (pumpUntil ([&] { return (bool) component ("Button")->getValue(); })) << "the button's value on";
    EXPECT_TRUE (pumpUntil ([&] { return centreColour (*button) == green; })) << "the button drawn green";
}

} // namespace vantor::test
