#pragma once

// The scripted interface with a test component type: every script component
// gets a TestWrapper whose widget is a plain TestWidget (a juce::Viewport for
// a "ScriptedViewport"), named after the component and filled with its
// "bgColour". TestContentComponent makes those wrappers. InterfaceFixture
// compiles the content test module with a dozen nested components and shows
// them in a 400 x 300 content component.

#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/support/TestSupport.h"
#include "ui/controls/MacroControlledObject.h"
#include "ui/interface/ScriptContentComponent.h"

#include <functional>

namespace vantor::test
{

// The stored pictures of these tests, and where renderings go for a look.
inline juce::File interfaceImageFolder()
{
    return juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/interface/images");
}

inline juce::File renderFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("renders");
}

struct TestWidget : public juce::Component
{
    explicit TestWidget (juce::Colour c) : colour (c) {}

    void paint (juce::Graphics& g) override { g.fillAll (colour); }

    void moved() override { lastMoveThread = juce::Thread::getCurrentThreadId(); }
    void focusLost (FocusChangeType) override { lastFocusLossThread = juce::Thread::getCurrentThreadId(); }

    juce::Colour colour;
    juce::Thread::ThreadID lastMoveThread = nullptr, lastFocusLossThread = nullptr;
};

// The widget of a knob: a module-connected control that counts the value
// updates it is asked for by kind of notification.
struct TestControlWidget : public TestWidget,
                           public MacroControlledObject
{
    using TestWidget::TestWidget;

    void updateValue (juce::NotificationType n) override { ++(n == juce::dontSendNotification ? silentUpdates : notifyingUpdates); }
    juce::NormalisableRange<double> getRange() const override { return { 0.0, 1.0 }; }
    ValueToTextConverter getValueToTextConverter() const override { return {}; }

    int silentUpdates = 0, notifyingUpdates = 0;
};

class TestWrapper : public ScriptCreatedComponentWrapper
{
public:
    TestWrapper (ScriptContentComponent* content, int index) : ScriptCreatedComponentWrapper (content, index)
    {
        auto* sc = getScriptComponent();
        juce::Component* widget = nullptr;

        if (sc->getObjectName() == juce::Identifier ("ScriptedViewport"))
            widget = new juce::Viewport();
        else if (sc->getObjectName() == juce::Identifier ("ScriptSlider"))
            widget = new TestControlWidget (juce::Colour ((juce::uint32) (juce::int64) sc->getPropertyValue (ScriptComponent::bgColour)));
        else
            widget = new TestWidget (juce::Colour ((juce::uint32) (juce::int64) sc->getPropertyValue (ScriptComponent::bgColour)));

        widget->setName (sc->getName().toString());
        setWidget (widget);
        initAllProperties();
    }

    void updateComponent (int propertyIndex, const juce::var& newValue) override
    {
        updatedIndexes.add (propertyIndex);
        ScriptCreatedComponentWrapper::updateComponent (propertyIndex, newValue);
    }

    void updateComponent() override {}

    void updateValue (const juce::var& v) override { values.add (v); }

    juce::Point<int> getValuePopupPosition (juce::Rectangle<int> b) const override { return b.getTopRight().translated (4, 0); }
    juce::String getTextForValuePopup() override { return popupText; }

    juce::Array<int> updatedIndexes;
    juce::Array<juce::var> values;
    juce::String popupText { "0.5" };
};

class TestContentComponent : public ScriptContentComponent
{
public:
    // The base's constructor builds with the base's wrappers (none for
    // these types): built again with the test wrappers.
    explicit TestContentComponent (ProcessorWithScriptingContent& p) : ScriptContentComponent (p)
    {
        setNewContent (p.getScriptingContent());
    }

    // Called with each index while the wrappers are made.
    std::function<void (int)> onWrapperCreation;

protected:
    ScriptCreatedComponentWrapper* createWrapper (ScriptComponent&, int index) override
    {
        if (onWrapperCreation)
            onWrapperCreation (index);

        return new TestWrapper (this, index);
    }
};

// Twelve components: "Back" holds "Group" (which holds "Inner" with the
// knob "Knob1", and "Combo") and "Label1"; "View" is a viewport whose
// viewed component is "Viewed"; "Over1" and "Over2" overlap; "Hidden" is
// invisible; "Button1" sits at the bottom.
inline const char* dozenComponents()
{
    return "const var Back = TestContent.add(\"ScriptPanel\", \"Back\", 0, 0);\n"
           "Back.set(\"width\", 200); Back.set(\"height\", 200); Back.set(\"bgColour\", 0xFF304050);\n"
           "const var Group = TestContent.add(\"ScriptPanel\", \"Group\", 10, 10);\n"
           "Group.set(\"parentComponent\", \"Back\"); Group.set(\"width\", 150); Group.set(\"height\", 150); Group.set(\"bgColour\", 0xFF506070);\n"
           "const var Inner = TestContent.add(\"ScriptPanel\", \"Inner\", 10, 10);\n"
           "Inner.set(\"parentComponent\", \"Group\"); Inner.set(\"width\", 80); Inner.set(\"height\", 80); Inner.set(\"bgColour\", 0xFF708090);\n"
           "const var Knob1 = TestContent.addKnob(\"Knob1\", 5, 5);\n"
           "Knob1.set(\"parentComponent\", \"Inner\"); Knob1.set(\"width\", 40); Knob1.set(\"height\", 40); Knob1.set(\"bgColour\", 0xFFC08040);\n"
           "const var Combo = TestContent.add(\"ScriptComboBox\", \"Combo\", 10, 100);\n"
           "Combo.set(\"parentComponent\", \"Group\"); Combo.set(\"width\", 100); Combo.set(\"height\", 28); Combo.set(\"bgColour\", 0xFF40A0A0);\n"
           "const var Label1 = TestContent.addLabel(\"Label1\", 10, 170);\n"
           "Label1.set(\"parentComponent\", \"Back\"); Label1.set(\"width\", 100); Label1.set(\"height\", 20); Label1.set(\"bgColour\", 0xFFA0A040);\n"
           "const var View = TestContent.add(\"ScriptedViewport\", \"View\", 220, 10);\n"
           "View.set(\"width\", 150); View.set(\"height\", 100);\n"
           "const var Viewed = TestContent.add(\"ScriptPanel\", \"Viewed\", 0, 0);\n"
           "Viewed.set(\"parentComponent\", \"View\"); Viewed.set(\"width\", 300); Viewed.set(\"height\", 300); Viewed.set(\"bgColour\", 0xFF20A020);\n"
           "const var Over1 = TestContent.add(\"ScriptPanel\", \"Over1\", 220, 150);\n"
           "Over1.set(\"width\", 60); Over1.set(\"height\", 60); Over1.set(\"bgColour\", 0xFFA02020);\n"
           "const var Over2 = TestContent.add(\"ScriptPanel\", \"Over2\", 250, 180);\n"
           "Over2.set(\"width\", 60); Over2.set(\"height\", 60); Over2.set(\"bgColour\", 0xFF2020A0);\n"
           "const var Hidden = TestContent.add(\"ScriptPanel\", \"Hidden\", 320, 150);\n"
           "Hidden.set(\"width\", 40); Hidden.set(\"height\", 40); Hidden.set(\"visible\", false); Hidden.set(\"bgColour\", 0xFFFFFFFF);\n"
           "const var Button1 = TestContent.addButton(\"Button1\", 10, 250);\n"
           "Button1.set(\"width\", 120); Button1.set(\"height\", 30); Button1.set(\"bgColour\", 0xFFE0E0E0);\n";
}

inline const juce::StringArray& dozenNames()
{
    static const juce::StringArray names { "Back", "Group", "Inner", "Knob1", "Combo", "Label1",
                                           "View", "Viewed", "Over1", "Over2", "Hidden", "Button1" };
    return names;
}

// A component shown in a window of its own on the test display while it
// lives.
struct ShownOnDesktop
{
    explicit ShownOnDesktop (juce::Component& c) : content (c)
    {
        content.addToDesktop (0);
        content.setVisible (true);
        content.setTopLeftPosition (50, 50);
    }

    ~ShownOnDesktop() { content.removeFromDesktop(); }

    juce::Component& content;
};

struct InterfaceFixture : public CompiledContentFixture
{
    explicit InterfaceFixture (const juce::String& extraInit = {}) : CompiledContentFixture (juce::String (dozenComponents()) + extraInit)
    {
        makeContentComponent();
    }

    void makeContentComponent()
    {
        cc = std::make_unique<TestContentComponent> (module);
        cc->setSize (400, 300);
    }

    juce::Component* widget (const juce::String& name) const
    {
        for (int i = 0; i < cc->getNumWrappers(); ++i)
            if (auto* w = cc->getWrapper (i); w != nullptr && w->getComponent() != nullptr && w->getComponent()->getName() == name)
                return w->getComponent();

        return nullptr;
    }

    TestWrapper* wrapper (const juce::String& name) const
    {
        for (int i = 0; i < cc->getNumWrappers(); ++i)
            if (auto* w = cc->getWrapper (i); w != nullptr && w->getScriptComponent()->getName().toString() == name)
                return dynamic_cast<TestWrapper*> (w);

        return nullptr;
    }

    std::unique_ptr<TestContentComponent> cc;
};

} // namespace vantor::test
