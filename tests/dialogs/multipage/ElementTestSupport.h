#pragma once

// Fixtures of the page-element tests: a state with a dialog that has no
// window, descriptions written as JSON, and a plain element that stores
// what it was given when it is checked.

#include "dialogs/multipage/Containers.h"
#include "dialogs/multipage/Factory.h"
#include "tests/dialogs/multipage/MultipageTestSupport.h"

namespace vantor::multipage::test
{

inline juce::var json (const juce::String& text)
{
    auto v = juce::JSON::parse (text);
    EXPECT_TRUE (v.isObject() || v.isArray()) << text;
    return v;
}

// An element whose check stores `value` (counting the calls).
struct TestElement : public Dialog::PageBase
{
    TestElement (Dialog& d, const juce::var& description, int width = 100) : PageBase (d, width, description) {}

    static const juce::Identifier& getStaticId()
    {
        static const juce::Identifier typeId ("TestElement");
        return typeId;
    }

    void refreshFromState() override { refreshCommon(); }

    juce::Result checkAndStore (juce::var target) override
    {
        ++stores;
        auto keep = stateObject;
        stateObject = target;
        writeState (value);
        stateObject = keep;
        return juce::Result::ok();
    }

    juce::var value;
    int stores = 0;
};

// A state, its windowless dialog and a registry.
struct ElementFixture
{
    ElementFixture() : state (makeState()), dialog (*state) {}

    juce::var global() const { return state->getGlobalState(); }

    // The element of a description through the registry (null when none).
    std::unique_ptr<Dialog::PageBase> create (const juce::var& description, int width = 600)
    {
        auto info = factory.createPageInfo (description);
        return std::unique_ptr<Dialog::PageBase> (info != nullptr ? info->createComponent (dialog, width) : nullptr);
    }

    State::Ptr state;
    DialogStub dialog;
    Factory factory;
};

} // namespace vantor::multipage::test
