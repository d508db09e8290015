#pragma once

// Fixtures of the action tests: an immediate action whose work the test
// decides, scratch folders below the test home, the event log's lines that
// an action wrote.

#include "dialogs/multipage/actions/ImmediateActions.h"
#include "tests/dialogs/multipage/DialogTestSupport.h"

namespace vantor::multipage::test
{

using vantor::test::pumpFor;
using vantor::test::pumpUntil;
using vantor::test::testHome;

// An immediate action that counts its runs and answers `result` ("Fail"
// of the description when set), with the description "probe()".
struct ProbeAction : public factory::ImmediateAction
{
    ProbeAction (Dialog& d, int width, const juce::var& description) : ImmediateAction (d, width, description) {}

    static const juce::Identifier& getStaticId()
    {
        static const juce::Identifier typeId ("ProbeAction");
        return typeId;
    }

    juce::String getDescription() const override { return "probe()"; }

    juce::Result onAction() override
    {
        ++runs;
        ++totalRuns;
        const auto failure = infoObject["Fail"].toString();
        return failure.isNotEmpty() ? juce::Result::fail (failure) : juce::Result::ok();
    }

    int runs = 0;
    static inline int totalRuns = 0;
};

inline std::unique_ptr<factory::Action> createAction (ElementFixture& f, const juce::String& descriptionJson)
{
    auto element = f.create (json (descriptionJson));
    auto* action = dynamic_cast<factory::Action*> (element.get());
    EXPECT_NE (action, nullptr) << descriptionJson;

    if (action != nullptr)
        element.release();

    return std::unique_ptr<factory::Action> (action);
}

// The lines of the log that start with the prefix.
inline juce::StringArray linesStartingWith (const LogCollector& log, const juce::String& prefix)
{
    juce::StringArray lines;

    for (const auto& t : log.texts)
        if (t.startsWith (prefix))
            lines.add (t);

    return lines;
}

// A new, empty folder below the test home.
inline juce::File scratchFolder (const juce::String& name)
{
    auto folder = testHome().getChildFile ("multipage-actions").getNonexistentChildFile (name, {}, false);
    EXPECT_TRUE (folder.createDirectory().wasOk());
    return folder;
}

} // namespace vantor::multipage::test
