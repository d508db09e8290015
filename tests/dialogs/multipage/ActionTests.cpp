// The action base: triggers read from the description (and its older
// flags), the two value checks, the result a failed action keeps for every
// later check of its page, the queued page-load run, the painted text.

#include "tests/dialogs/multipage/ActionTestSupport.h"

namespace vantor::multipage::test
{
namespace
{

using Trigger = factory::Action::TriggerType;

// Each row builds a fresh action from one description and checks three things: the trigger in
// force, the text left under EventTrigger and that both older flags are gone.
TEST (MultipageActions, TriggerComesFromTheDescriptionAndTheOlderFlagsAreReplaced)
{
    ElementFixture f;

    // `trigger` is what the action acts on, `eventTrigger` the text that stays in the description.
    // They differ for unknown text: "onsubmit" is not matched because of its case, so the action
    // runs on page load while the description still says "onsubmit".
    struct Row { const char* description; Trigger trigger; const char* eventTrigger; };
    // An older flag beats a newer EventTrigger. With CallOnNext false and EventTrigger "OnCall"
    // the result is OnPageLoad, and the stored text is overwritten to match. ManualAction in turn
    // beats CallOnNext.
    const Row rows[] = {
        { R"({})", Trigger::OnPageLoad, "OnPageLoad" },
        { R"({"CallOnNext": true})", Trigger::OnSubmit, "OnSubmit" },
        { R"({"CallOnNext": true, "ManualAction": true})", Trigger::OnCall, "OnCall" },
        { R"({"CallOnNext": false})", Trigger::OnPageLoad, "OnPageLoad" },
        { R"({"CallOnNext": false, "EventTrigger": "OnCall"})", Trigger::OnPageLoad, "OnPageLoad" },
        { R"({"EventTrigger": "onsubmit"})", Trigger::OnPageLoad, "onsubmit" },
        { R"({"EventTrigger": ""})", Trigger::OnPageLoad, "" },
        { R"({"EventTrigger": 2})", Trigger::OnPageLoad, "2" },
        { R"({"EventTrigger": "OnPageLoadAsync"})", Trigger::OnPageLoadAsync, "OnPageLoadAsync" },
        { R"({"EventTrigger": "OnSubmit"})", Trigger::OnSubmit, "OnSubmit" },
        { R"({"EventTrigger": "OnCall"})", Trigger::OnCall, "OnCall" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.description);
        // A juce::var that holds an object shares it by reference, so what the action writes into
        // its description can be read back through this variable.
        auto description = json (row.description);
        ProbeAction action (f.dialog, 100, description);

        // The constructor alone already fills in a missing EventTrigger with the default. Rows
        // with an older flag therefore read "OnPageLoad" here and may change only in
        // updateTriggerType(), as {"CallOnNext": true} does when it becomes "OnSubmit".
        if (! juce::String (row.description).contains ("EventTrigger"))
        {
            EXPECT_EQ (description["EventTrigger"].toString(), "OnPageLoad");
        }

        action.updateTriggerType();
        EXPECT_EQ (action.getTriggerType(), row.trigger);
        EXPECT_EQ (description["EventTrigger"].toString(), row.eventTrigger);
        EXPECT_FALSE (description.hasProperty ("CallOnNext"));
        EXPECT_FALSE (description.hasProperty ("ManualAction"));
    }
}

// SkipIfTrue turns the meaning of the value round: with it a true value skips the run, without it
// a false one does. The expected log line tells which of the two checks stopped the action.
TEST (MultipageActions, TheValueUnderTheIdGatesTheRun)
{
    // A void `value` means that nothing is stored under the ID, which is not the same as a stored
    // false: the two cases give different log lines.
    struct Row { const char* trigger; bool skipIfTrue; juce::var value; bool runs; const char* logLine; };
    const Row rows[] = {
        { "OnPageLoad", true, true, false, "Skip deactivated action: probe()" },
        { "OnPageLoad", true, false, true, "Perform probe()" },
        { "OnPageLoad", false, false, false, "Skip deactivated action: probe()" },
        { "OnPageLoad", false, true, true, "Perform probe()" },
        // Missing: active for the base, false for the immediate action.
        { "OnPageLoad", false, juce::var(), false, "Skip because value is false" },
        { "OnSubmit", false, false, false, "Skip deactivated action: probe()" },
        // A call by a script is never gated.
        { "OnCall", false, false, true, "Perform probe()" },
        { "OnCall", true, true, true, "Perform probe()" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.trigger) + " " + juce::String ((int) row.skipIfTrue) + " " + row.value.toString());
        // A new fixture for each row keeps a value stored under "a" by one row from gating the
        // next.
        ElementFixture f;
        auto description = json (R"({"ID": "a"})");
        description.getDynamicObject()->setProperty ("EventTrigger", row.trigger);
        description.getDynamicObject()->setProperty ("SkipIfTrue", row.skipIfTrue);

        if (! row.value.isVoid())
            f.state->setValue ("a", row.value);

        ProbeAction action (f.dialog, 100, description);
        action.updateTriggerType();
        LogCollector log (*f.state);
        action.perform();

        EXPECT_EQ (action.runs, row.runs ? 1 : 0);
        EXPECT_TRUE (log.texts.contains (row.logLine)) << log.texts.joinIntoString ("|");
        // A skipped run counts as success, so a deactivated action does not hold up its page.
        EXPECT_TRUE (action.getLastResult().wasOk());
    }

    // Without an ID there is no value: true for the base, and the immediate
    // action's own check does not apply.
    ElementFixture f;
    ProbeAction action (f.dialog, 100, json (R"({})"));
    action.perform();
    EXPECT_EQ (action.runs, 1);
}

// Four actions share one dialog and differ only in their trigger. Each is driven by hand through
// the calls that a page makes: refreshFromState() when it loads, checkAndStore() when it is
// submitted.
TEST (MultipageActions, TriggersRunAtTheirMoment)
{
    ElementFixture f;

    ProbeAction onLoad (f.dialog, 100, json (R"({})"));
    onLoad.refreshFromState();
    EXPECT_EQ (onLoad.runs, 1);
    // Every refresh runs the action again; there is no "already done" state.
    onLoad.refreshFromState();
    EXPECT_EQ (onLoad.runs, 2);
    // For a page-load action the check only hands back the result of the last run, so the counter
    // stays at 2.
    EXPECT_TRUE (onLoad.checkAndStore ({}).wasOk());
    EXPECT_EQ (onLoad.runs, 2);

    ProbeAction onSubmit (f.dialog, 100, json (R"({"EventTrigger": "OnSubmit", "Fail": "Nope"})"));
    onSubmit.refreshFromState();
    EXPECT_EQ (onSubmit.runs, 0);
    EXPECT_EQ (onSubmit.checkAndStore ({}).getErrorMessage(), "Nope");
    // A submit action does run in the check, and a failure is not remembered in place of a run:
    // two checks make two runs.
    EXPECT_EQ (onSubmit.checkAndStore ({}).getErrorMessage(), "Nope");
    EXPECT_EQ (onSubmit.runs, 2);

    ProbeAction onCall (f.dialog, 100, json (R"({"EventTrigger": "OnCall"})"));
    onCall.refreshFromState();
    // Neither moment of the page touches an OnCall action; only the direct perform() below does.
    onCall.checkAndStore ({});
    EXPECT_EQ (onCall.runs, 0);
    onCall.perform();
    EXPECT_EQ (onCall.runs, 1);

    // Queued: runs by the next message-loop pass, not for a deleted element.
    auto async = std::make_unique<ProbeAction> (f.dialog, 100, json (R"({"EventTrigger": "OnPageLoadAsync"})"));
    async->refreshFromState();
    // Still 0 straight after the refresh, since the run is only queued and the message loop has
    // not turned yet.
    EXPECT_EQ (async->runs, 0);
    EXPECT_TRUE (pumpUntil ([&] { return async->runs == 1; })) << "the queued run";

    // The static counter is used because `runs` goes away with the element that is deleted next.
    const auto before = ProbeAction::totalRuns;
    async->refreshFromState();
    // Deleted while its run is still queued. The queued call must notice this, or it would use a
    // dangling pointer once the loop is pumped.
    async.reset();
    pumpFor (50);
    EXPECT_EQ (ProbeAction::totalRuns, before);
}

// The first run leaves the failure "Broken" behind. With the callback removed, perform() still
// writes its log line but has no new result to store, so the old failure stays.
TEST (MultipageActions, AnEmptyCallbackOnlyLogsAndKeepsTheLastResult)
{
    ElementFixture f;
    ProbeAction action (f.dialog, 100, json (R"({"Fail": "Broken"})"));
    action.perform();
    ASSERT_EQ (action.getLastResult().getErrorMessage(), "Broken");

    action.setActionCallback (nullptr);
    // Created after the first run, so that the exact comparison below sees the line of the second
    // run only.
    LogCollector log (*f.state);
    action.perform();

    EXPECT_EQ (log.texts, juce::StringArray ("Perform probe()"));
    EXPECT_EQ (action.getLastResult().getErrorMessage(), "Broken");
    EXPECT_EQ (action.runs, 1);
}

// A failed page-load action keeps the dialog on its page: every later Next
// answers its text without running it again, until the page is rebuilt.
TEST (MultipageActions, AFailedPageLoadActionBlocksNextUntilThePageIsBuiltAgain)
{
    DialogFixture f (R"({"LayoutData": {"ConfirmClose": false}})");
    auto first = Factory().createPageInfo (json (R"({"Type": "List"})"));
    // The child is made from its C++ type, so its description needs no "Type" entry.
    auto probe = Dialog::PageInfo::createInfo<ProbeAction>();
    (*probe)["Fail"] = "Not installed yet";
    first->childItems.add (probe);
    f.setPages ({ first, Factory().createPageInfo (json (R"({"Type": "List"})")) });

    // `totalRuns` adds up over all tests in the process, and the dialog creates the probe itself,
    // so the test compares with a starting count instead of reading a member.
    const auto before = ProbeAction::totalRuns;
    f.dialog->showFirstPage();
    ASSERT_EQ (f.pageIndex(), 0);
    EXPECT_EQ (ProbeAction::totalRuns, before + 1);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FALSE (f.dialog->navigate (true));
        EXPECT_EQ (f.pageIndex(), 0);
        // The dialog points at the element that refused, and its help popup carries the failure
        // text to the user.
        auto* shown = f.dialog->getCurrentErrorElement();
        ASSERT_NE (dynamic_cast<ProbeAction*> (shown), nullptr);
        ASSERT_NE (shown->getHelpPopup(), nullptr);
        EXPECT_EQ (shown->getHelpPopup()->getText(), "Not installed yet");
    }

    // Three refused attempts added no run: the answers came from the result kept since the page
    // was shown.
    EXPECT_EQ (ProbeAction::totalRuns, before + 1);

    // Rebuilding the page runs the action once more, which is the user's way to get a new result.
    f.dialog->refreshCurrentPage();
    EXPECT_EQ (ProbeAction::totalRuns, before + 2);
}

TEST (MultipageActions, PaintedTextNamesTheConditionAndImmediateActionsAreHidden)
{
    ElementFixture f;
    // The ID is the whole difference between the two: with it the painted text wraps the call in a
    // condition on that value.
    auto withId = createAction (f, R"({"Type": "Skip", "ID": "a"})");
    auto withoutId = createAction (f, R"({"Type": "Skip"})");
    ASSERT_NE (withId, nullptr);
    ASSERT_NE (withoutId, nullptr);

    EXPECT_EQ (withId->getPaintedText(), "Action: if (a) { skipPage(); }");
    EXPECT_EQ (withoutId->getPaintedText(), "Action: skipPage()");
    EXPECT_EQ (simple_css::FlexboxComponent::getInlineStyle (*withId), "display:none;");

    // Painting at any size (a box narrower than its inset among them).
    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (4, 4), juce::Point<int> (300, 40) })
    {
        withId->setSize (size.x, size.y);
        juce::Image image (juce::Image::ARGB, 300, 40, true);
        juce::Graphics g (image);
        // Nothing is asserted here; the loop passes when paint() returns for each size. Calling it
        // directly also reaches the empty 0 x 0 box.
        withId->paint (g);
    }
}

} // namespace
} // namespace vantor::multipage::test
