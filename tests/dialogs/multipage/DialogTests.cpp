// The dialog component: construction from descriptions, navigation, page
// refresh, cancel, keys and the tab order, built on the message thread
// (no window needed).

#include "tests/dialogs/css/StyleSheetSupport.h"
#include "tests/dialogs/multipage/DialogTestSupport.h"

namespace vantor::multipage::test
{
namespace
{

using factory::Container;

//==============================================================================
TEST (MultipageDialog, ConstructionFromDescriptions)
{
    // One row of the table: a dialog description and what the built dialog must report for it. A
    // null layout skips the layout comparison for that row.
    struct Case
    {
        const char* description;
        int width, height;
        const char* title;
        const char* subtitle;
        const char* layout; // LayoutData::toVar as JSON
    };

    // The rows below keep raw pointers into this string and the next one, so both must outlive the
    // table and must not be changed after it is built.
    const juce::String defaults = R"({"StyleSheet": "Dark", "Style": "", "UseViewport": true, "ConfirmClose": true, )"
                                  R"("CloseMessage": "Do you want to close this popup?", "DialogWidth": 800, "DialogHeight": 600})";
    // "800" occurs once in the defaults, as the width, so the replacement changes "DialogWidth" to
    // 400 and leaves the height of 600 alone.
    const juce::String narrow = defaults.replace ("800", "400");

    // The rows cover an empty description, a partial layout whose other keys keep their defaults,
    // "Properties" without a "Subtitle" (an empty text, not the default one), values of the wrong
    // type that count as absent, and numbers out of range. In the last row the width 1e300 is
    // limited to maxSize, while the text "x" as a height gives the default 600.
    const Case cases[] = {
        { "{}", 800, 600, "Header", "Subtitle", defaults.toRawUTF8() },
        { R"({"LayoutData": {"DialogWidth": 400}})", 400, 600, "Header", "Subtitle", narrow.toRawUTF8() },
        { R"({"Properties": {"Header": "Only"}})", 800, 600, "Only", "", defaults.toRawUTF8() },
        { R"({"Children": "pages", "LayoutData": [1, 2], "StyleData": 5})", 800, 600, "Header", "Subtitle", defaults.toRawUTF8() },
        { R"({"LayoutData": {"DialogWidth": 1e300, "DialogHeight": "x"}})", Dialog::LayoutData::maxSize, 600, "Header", "Subtitle", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        DialogFixture f (c.description);
        auto& d = *f.dialog;

        EXPECT_EQ (d.getWidth(), c.width);
        EXPECT_EQ (d.getHeight(), c.height);
        EXPECT_EQ (d.getTitleText(), c.title);
        EXPECT_EQ (d.getSubtitleText(), c.subtitle);

        if (c.layout != nullptr)
        {
            // Both sides are written out as one-line JSON and compared as text, so the order of
            // the keys counts too: toVar has to produce them in the order of the defaults string.
            EXPECT_EQ (juce::JSON::toString (d.getLayoutData().toVar(), true), juce::JSON::toString (json (c.layout), true));
        }

        // One "List" page unless the description lists its own.
        if (! f.description["Children"].isArray())
        {
            ASSERT_EQ (d.getNumPages(), 1);
            EXPECT_EQ (d.getPageInfos()[0]->getType().toString(), "List");
        }

        // Building the dialog creates its page descriptions but no page component. That happens in
        // showFirstPage, so an owner can still replace the pages, as setPages does in the other
        // tests.
        EXPECT_EQ (d.getCurrentPage(), nullptr) << "no page is shown before the owner asks";
        d.loadStyleFromLayoutData();
        EXPECT_FALSE (d.getProgressBar().isOpaque()) << "the sheets draw what lies behind the bar";
    }

    // A description's "Properties" object is kept as it is: the same
    // object, nothing added to it.
    DialogFixture only (R"({"Properties": {"Header": "Only"}})");
    // Comparing the object pointers proves identity, which equal contents would not. The size of 1
    // on the next line shows that defaults for missing keys are not written back into the caller's
    // description.
    EXPECT_EQ (only.dialog->getProperties().getDynamicObject(), only.description["Properties"].getDynamicObject());
    EXPECT_EQ (only.dialog->getProperties().getDynamicObject()->getProperties().size(), 1);

    // Without one, the defaults.
    DialogFixture none;
    EXPECT_EQ (juce::JSON::toString (none.dialog->getProperties(), true),
               juce::JSON::toString (json (R"({"Header": "Header", "Subtitle": "Subtitle", "Image": "", "ProjectName": "MyProject",
                                               "Company": "MyCompany", "Version": "1.0.0", "BinaryName": "My Binary", "Icon": "",
                                               "UseGlobalAppData": false})"), true));
}

TEST (MultipageDialog, TwoDialogsOnOneStateAreListedInConstructionOrder)
{
    DialogFixture f;
    // The second dialog is declared after the fixture and so is destroyed before it, while the
    // state that both are listed in still exists.
    Dialog second (f.description, *f.state);
    EXPECT_EQ (f.state->getDialogs(), (juce::Array<Dialog*> { f.dialog.get(), &second }));

    // Deleting the older dialog has to take it off the state's list and leave the younger one in
    // place. The fixture's destructor resets the same pointer again, which does nothing on null.
    f.dialog.reset();
    EXPECT_EQ (f.state->getDialogs(), (juce::Array<Dialog*> { &second }));
}

TEST (MultipageDialog, NavButtonRulesReachAllThreeButtonsAndIdRulesOne)
{
    // The three buttons share the class "nav-button", and only Next has the ID "next". An ID
    // selector outranks a class selector in CSS, so Next takes 445566 while Cancel and Previous
    // keep 112233.
    DialogFixture f (R"({"LayoutData": {"StyleSheet": "None", "Style": ".nav-button { color: #112233; } #next { color: #445566; }"}})");
    f.dialog->loadStyleFromLayoutData();
    auto& c = f.dialog->getCollection();

    const auto colourOf = [&c] (juce::Component& b) { return simple_css::test::valueOf (c.getForComponent (&b), "color"); };

    EXPECT_EQ (colourOf (f.dialog->getCancelButton()), colourOf (f.dialog->getPrevButton()));
    EXPECT_NE (colourOf (f.dialog->getCancelButton()), colourOf (f.dialog->getNextButton()));
    // Equality between the buttons alone would also hold if neither rule applied, so the digits
    // themselves are looked for, whatever prefix or letter case the value's text has.
    EXPECT_TRUE (colourOf (f.dialog->getCancelButton()).containsIgnoreCase ("112233")) << colourOf (f.dialog->getCancelButton());
    EXPECT_TRUE (colourOf (f.dialog->getNextButton()).containsIgnoreCase ("445566")) << colourOf (f.dialog->getNextButton());
}

//==============================================================================
TEST (MultipageDialog, OnePageFinishesAfterItsCheckAndKeepsThePage)
{
    DialogFixture f;
    // The element stores 42 under "answer" when its check runs, so the value's presence later
    // proves that finishing went through the check.
    f.setPages ({ checkPage ({ json (R"({"ID": "answer", "Store": 42})") }) });
    f.dialog->showFirstPage();

    auto& d = *f.dialog;
    EXPECT_EQ (f.pageIndex(), 0);
    EXPECT_FALSE (d.getFooter().getChildVisibility (&d.getPrevButton()).forceVisible);
    // The footer's forced visibility is read instead of the button's isVisible, so the expectation
    // does not depend on a layout having run.
    EXPECT_TRUE (d.getFooter().getChildVisibility (&d.getPrevButton()).forceHidden) << "one page: no Previous";
    EXPECT_EQ (d.getProgressText(), "Step 1 / 1");
    // A single page is first and last at once. Its progress stays at 0.0, although the button
    // already reads "Finish".
    EXPECT_EQ (d.getProgress(), 0.0);
    EXPECT_EQ (d.getNextButton().getButtonText(), "Finish");
    EXPECT_EQ (f.pageLoads, juce::Array<int> { 0 });

    auto* page = d.getCurrentPage();
    const auto pressed = juce::Time::getMillisecondCounterHiRes();
    // Calling onClick directly runs the handler inside this call, so the expectations below can
    // look at its effects without pumping messages.
    d.getNextButton().onClick();

    EXPECT_EQ (f.finishes, juce::Array<bool> { true });
    // The second argument of "onFinish" is the state's own global object, not a copy: a host that
    // changes it changes the state.
    EXPECT_EQ (f.finishStores[0].getDynamicObject(), f.state->getGlobalState().getDynamicObject());
    EXPECT_EQ ((int) f.state->getValue ("answer"), 42) << "the check stored its value before the finish";
    EXPECT_EQ (f.finishCallbacks, 0) << "the finish callback comes later";
    EXPECT_EQ (d.getCurrentPage(), page) << "the last page stays";
    EXPECT_EQ (f.pageIndex(), 0);

    // The wait is far longer than the delay so that a slow machine does not fail the test. The
    // measured time is judged separately below.
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return f.finishCallbacks > 0; }, 10000)) << "waited for the finish callback";
    const auto delay = f.finishTime - pressed;
    // 600 ms through JUCE's timer, whose thread may fire a few tens of
    // milliseconds early; no upper bound on a loaded machine.
    EXPECT_GE (delay, 500.0) << "it is delayed by 600 ms";
    std::printf ("finish callback after %.0f ms\n", delay);
    EXPECT_EQ (f.finishCallbacks, 1);
    EXPECT_NE (d.finishCallback, nullptr) << "the member stays set: the button can finish again";
}

// Both ways of ending a dialog call the finish callback later, so the dialog can be deleted in
// between. The pending call must then be dropped, since whatever the callback captured may be
// gone.
TEST (MultipageDialog, AFinishCallbackOfADeletedDialogNeverRuns)
{
    for (const char* how : { "finish", "cancel" })
    {
        SCOPED_TRACE (how);
        // Without the confirmation cancel() finishes at once. With it a popup would open and no
        // finish callback would be pending when the dialog is deleted.
        DialogFixture f (R"({"LayoutData": {"ConfirmClose": false}})");
        f.setPages ({ checkPage ({}) });
        f.dialog->showFirstPage();

        // What the callback reaches goes with the dialog, as a host's would.
        auto owned = std::make_shared<int> (0);
        std::weak_ptr<int> watch = owned;
        bool ran = false;
        f.dialog->finishCallback = [&ran, owned] { ran = true; ++*owned; };

        if (juce::String (how) == "finish")
            f.dialog->navigate (true);
        else
            f.dialog->cancel();

        // The dialog goes while its callback is still pending; this order is the point of the
        // test. Nothing may pump messages between the finish and this line.
        f.dialog.reset();
        owned.reset();
        // 800 ms is longer than the 600 ms delay of a finish, so a callback that survived the
        // dialog would have run by the end of the wait.
        vantor::test::pumpFor (800);
        EXPECT_FALSE (ran);
    }
}

// Here the dialog is deleted from inside its own navigate or cancel, while that method is still on
// the stack. After calling "onFinish" the method must touch no member until it knows that the
// dialog still exists.
TEST (MultipageDialog, AnOnFinishThatClosesTheDialogEndsTheFinish)
{
    // A host that closes the dialog from its "onFinish": the finish goes no
    // further (no finish callback from the freed dialog).
    for (const char* how : { "finish", "cancel" })
    {
        SCOPED_TRACE (how);
        DialogFixture f (R"({"LayoutData": {"ConfirmClose": false}})");
        f.setPages ({ checkPage ({}) });
        f.dialog->showFirstPage();

        bool ran = false;
        f.dialog->finishCallback = [&ran] { ran = true; };
        // This replaces the fixture's recorder, so f.finishes stays empty in this test. The
        // fixture outlives the callback, and its destructor copes with a dialog that is already
        // gone.
        f.state->setCustomCallback ("onFinish", [&f] (const juce::var::NativeFunctionArgs&)
        {
            f.dialog.reset();
            return juce::var();
        });

        // The callback empties f.dialog during the call, so the raw pointer is good for making
        // that one call and dangles afterwards.
        auto* d = f.dialog.get();

        // A finish reports true even when the dialog did not survive it, so the result must not be
        // read as a sign that the dialog can still be used.
        if (juce::String (how) == "finish")
            EXPECT_TRUE (d->navigate (true));
        else
            d->cancel();

        EXPECT_EQ (f.dialog, nullptr);
        vantor::test::pumpFor (800);
        EXPECT_FALSE (ran);
    }
}

TEST (MultipageDialog, ThreePagesForwardAndBack)
{
    DialogFixture f;
    f.setPages ({ checkPage ({ json ("{}") }), checkPage ({ json ("{}") }), checkPage ({ json ("{}") }) });
    LogCollector log (*f.state);
    // The macro makes the receiver a possible target of weak references, which a plain array could
    // not be. The listener therefore gets this small struct instead of the array itself.
    struct Receiver
    {
        juce::Array<int> pages;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Receiver)
    } receiver;
    auto& broadcast = receiver.pages;
    // The listener is added before showFirstPage, so the first page is part of the recorded
    // sequence.
    f.dialog->currentPageBroadcaster.addListener (receiver, [] (Receiver& r, int i) { r.pages.add (i); }, false);

    auto& d = *f.dialog;
    d.showFirstPage();
    // With several pages Previous is present but disabled on page 0. It is hidden only when there
    // is a single page, as the test above shows.
    EXPECT_FALSE (d.getFooter().getChildVisibility (&d.getPrevButton()).forceHidden);
    EXPECT_FALSE (d.isPreviousEnabled());
    EXPECT_EQ (d.getNextButton().getButtonText(), "Next");

    EXPECT_TRUE (d.navigate (true));
    EXPECT_EQ (f.pageIndex(), 1);
    // The expected values agree with index / (pages - 1): page index 1 of three gives 1 / 2 = 0.5,
    // and the last page gives 2 / 2 = 1.0.
    EXPECT_EQ (d.getProgress(), 0.5);
    EXPECT_EQ (d.getProgressText(), "Step 2 / 3");
    EXPECT_TRUE (d.isPreviousEnabled());

    EXPECT_TRUE (d.navigate (true));
    EXPECT_EQ (d.getNextButton().getButtonText(), "Finish");
    EXPECT_EQ (d.getProgress(), 1.0);

    // Back never checks the page.
    f.element (0)->getInfoObject().getDynamicObject()->setProperty ("Fail", "never asked");
    // The element on the last page would now fail a check, so a move back that checked the page
    // would return false here and stay on index 2.
    EXPECT_TRUE (d.navigate (false));
    EXPECT_TRUE (d.navigate (false));
    EXPECT_EQ (f.pageIndex(), 0);
    EXPECT_FALSE (d.isPreviousEnabled());

    // Previous on page 0 (program code) builds page 0 again.
    auto* before = d.getCurrentPage();
    // Next is disabled by hand so that the rebuild has something to restore. Going back from index
    // 0 stays at 0, yet it still makes a new page and sets both buttons again.
    d.getNextButton().setEnabled (false);
    EXPECT_TRUE (d.navigate (false));
    EXPECT_EQ (f.pageIndex(), 0);
    EXPECT_NE (d.getCurrentPage(), before);
    EXPECT_TRUE (d.isNextEnabled());
    EXPECT_FALSE (d.isPreviousEnabled());

    // The sequence ends in two zeros: one for arriving at page 0 and one for building it again. A
    // rebuild therefore counts as a page load and is broadcast, although the index did not change.
    EXPECT_EQ (f.pageLoads, (juce::Array<int> { 0, 1, 2, 1, 0, 0 }));
    EXPECT_EQ (broadcast, (juce::Array<int> { 0, 1, 2, 1, 0, 0 }));

    // The log texts are collected later than the moves, so messages are pumped until they have
    // arrived. A timeout is not reported here; it shows up as a shorter list in the comparison at
    // the end.
    vantor::test::pumpUntil ([&] { return log.texts.size() >= 6; }, 5000);
    juce::StringArray pages;

    // Texts and types are parallel arrays. Only navigation messages are kept, so other log output
    // cannot disturb the comparison. The texts count from 1: index 0 reads "Goto page 1".
    for (int i = 0; i < log.texts.size(); ++i)
        if (log.types[i] == (int) MessageType::PageNavigation)
            pages.add (log.texts[i]);

    EXPECT_EQ (pages.joinIntoString (","), "Goto page 1,Goto page 2,Goto page 3,Goto page 2,Goto page 1,Goto page 1");
}

TEST (MultipageDialog, ANavigationFromACallbackDecidesThePageShown)
{
    // "onPageLoad" of page 0 skips it, or the check of page 0 moves on by
    // itself: the page on display, the progress and the broadcasts are
    // those of the inner move; the outer one shows nothing more.
    for (const char* how : { "onPageLoad", "check" })
    {
        SCOPED_TRACE (how);
        const bool fromLoad = juce::String (how) == "onPageLoad";
        DialogFixture f;
        // The IDs tell which page is on display, since element (0) exists on each of the three.
        f.setPages ({ checkPage ({ json (R"({"ID": "p0"})") }), checkPage ({ json (R"({"ID": "p1"})") }), checkPage ({ json (R"({"ID": "p2"})") }) });

        struct Receiver
        {
            juce::Array<int> pages;
            JUCE_DECLARE_WEAK_REFERENCEABLE (Receiver)
        } receiver;
        f.dialog->currentPageBroadcaster.addListener (receiver, [] (Receiver& r, int i) { r.pages.add (i); }, false);

        // Lets the inner move happen once. It is set before navigate is called, because the inner
        // move checks page 0 again and would otherwise call onCheck without end. It also lets the
        // move back at the end of the test stay on page 0.
        bool skipped = false;
        juce::Array<bool> directions;
        // This takes the place of the fixture's recorder, so it has to record the page loads
        // itself. It also notes the direction that the dialog reports while a page is loading.
        f.state->setCustomCallback ("onPageLoad", [&] (const juce::var::NativeFunctionArgs& a)
        {
            f.pageLoads.add ((int) a.arguments[0]);
            directions.add (f.dialog->isNavigatingForward());

            if (fromLoad && (int) a.arguments[0] == 0 && ! skipped)
            {
                skipped = true;
                f.dialog->navigate (true);
            }

            return juce::var();
        });

        if (fromLoad)
        {
            f.dialog->showFirstPage();
        }
        else
        {
            f.dialog->showFirstPage();
            // The inner move replaces the page and with it the element whose check is running.
            // CheckElement runs a copy of this callback and watches itself through a SafePointer
            // for this reason.
            f.element (0)->onCheck = [&]
            {
                if (! skipped)
                {
                    skipped = true;
                    f.dialog->navigate (true);
                }
            };
            // The outer move returns true although the inner one did the work. It must not advance
            // again, or the dialog would end on "p2".
            EXPECT_TRUE (f.dialog->navigate (true));
        }

        ASSERT_NE (f.element (0), nullptr);
        EXPECT_EQ (f.element (0)->getId().toString(), "p1");
        EXPECT_EQ (f.pageIndex(), 1);
        EXPECT_EQ (f.dialog->getProgressText(), "Step 2 / 3");
        EXPECT_EQ (f.pageLoads, (juce::Array<int> { 0, 1 })) << "each page loads once";
        // A page is broadcast after its "onPageLoad". When that callback moves on, page 0 is never
        // announced and only 1 is recorded. When the check moves on, page 0 was already announced
        // by showFirstPage, which gives 0 and 1.
        EXPECT_EQ (receiver.pages, fromLoad ? (juce::Array<int> { 1 }) : (juce::Array<int> { 0, 1 }));

        // The direction holds during a move (elements read it) and is
        // restored after it.
        EXPECT_TRUE (f.dialog->navigate (false));
        // The three entries are the load of page 0, the load of page 1 and the load of page 0 on
        // the way back. Only the last one sees a backward move.
        EXPECT_EQ (directions, (juce::Array<bool> { true, true, false }));
        EXPECT_TRUE (f.dialog->isNavigatingForward());
    }
}

TEST (MultipageDialog, AFailingCheckKeepsThePageAndShowsItsTextUntilTheNextMove)
{
    // Gives the dialog a parent, which is where the error popup is placed. It is declared before
    // the fixture so that it outlives the dialog it shows.
    juce::Component top;
    top.setSize (800, 600);
    DialogFixture f;
    top.addAndMakeVisible (*f.dialog);
    // The first element passes and the second fails, so the error has to be attached to the
    // element that failed, not simply to the first one on the page.
    f.setPages ({ checkPage ({ json (R"({"ID": "good"})"), json (R"({"ID": "bad", "Fail": "Enter a name"})") }), checkPage ({}) });
    f.dialog->showFirstPage();

    auto* bad = f.element (1);
    ASSERT_NE (bad, nullptr);
    EXPECT_FALSE (f.dialog->navigate (true));
    EXPECT_EQ (f.pageIndex(), 0);
    EXPECT_EQ (f.pageLoads, juce::Array<int> { 0 }) << "no onPageLoad for a page that was not left";
    EXPECT_EQ (f.dialog->getCurrentErrorElement(), bad);
    // The mark is an entry in the component's "class" property, so a style sheet can match it like
    // a class from the description.
    EXPECT_EQ (juce::JSON::toString (bad->getProperties()["class"], true), R"(["error"])");
    ASSERT_NE (bad->getHelpPopup(), nullptr);
    EXPECT_EQ (bad->getHelpPopup()->getText(), "Enter a name");
    EXPECT_EQ (bad->getHelpPopup()->getParentComponent(), &top);

    // The mark stays until the next navigation, which clears it first.
    f.dialog->repaint();
    EXPECT_EQ (f.dialog->getCurrentErrorElement(), bad);
    // An empty "Fail" makes the check pass. The next move can then show that the old mark is gone
    // after a success.
    bad->getInfoObject().getDynamicObject()->setProperty ("Fail", "");
    EXPECT_TRUE (f.dialog->navigate (true));
    EXPECT_EQ (f.dialog->getCurrentErrorElement(), nullptr);
    EXPECT_EQ (f.pageIndex(), 1);
}

TEST (MultipageDialog, NoPagesFinishesWhenShown)
{
    // An empty "Children" array is a valid list of no pages, unlike a missing or mistyped one,
    // which gives one default "List" page.
    DialogFixture f (R"({"Children": []})");
    EXPECT_EQ (f.dialog->getNumPages(), 0);
    // With no page to show, the dialog goes straight to a successful finish, and "onPageLoad" is
    // not called.
    f.dialog->showFirstPage();
    EXPECT_EQ (f.finishes, juce::Array<bool> { true });
    EXPECT_TRUE (f.pageLoads.isEmpty());
}

TEST (MultipageDialog, ASubmitJobHoldsThePageUntilItsPassEnds)
{
    for (const bool succeeds : { true, false })
    {
        SCOPED_TRACE (succeeds ? "job succeeds" : "job fails");
        DialogFixture f;
        RunRecord record;
        juce::WaitableEvent release;
        auto job = juce::ReferenceCountedObjectPtr<RecordingJob> (new RecordingJob (*f.state, record, "submit", makeInfo ("task")));
        job->result = succeeds ? juce::Result::ok() : juce::Result::fail ("no");
        // The job blocks until the test releases it, so the expectations in between see a job that
        // is certainly unfinished. The limit of 20 seconds keeps a failed test from hanging.
        job->onRun = [&release] (RecordingJob&) { release.wait (20000); };
        // The elements find the job through this static member. The fixture's destructor clears
        // it, so the job of one round cannot reach the next.
        CheckElement::submitJob = job;

        f.setPages ({ checkPage ({ json (R"({"ID": "task", "Wait": true})") }), checkPage ({}) });
        f.dialog->showFirstPage();

        // The check itself passes, but it queued the job and mustWaitForJob now holds. navigate
        // returns false to say "not moved yet", and navigateWhenJobsDone keeps the request until
        // the job pass ends.
        EXPECT_FALSE (f.dialog->navigate (true));
        EXPECT_EQ (f.pageIndex(), 0);
        EXPECT_TRUE (f.state->navigateWhenJobsDone.load());
        EXPECT_FALSE (f.dialog->isNextEnabled());
        EXPECT_FALSE (f.dialog->isPreviousEnabled());

        release.signal();
        // Both conditions are needed: the pass has ended, and the dialog has dealt with the
        // pending move, which is what clears the flag. The short pump afterwards delivers what may
        // still be queued.
        ASSERT_TRUE (vantor::test::pumpUntil ([&] { return f.state->getNumPassesEnded() > 0 && ! f.state->navigateWhenJobsDone.load(); }, 20000))
            << "waited for the job pass to end";
        vantor::test::pumpFor (50);

        // A successful job completes the held move to page 1. A failed one drops it, and page 0
        // stays without a second "onPageLoad".
        EXPECT_EQ (f.pageIndex(), succeeds ? 1 : 0);
        EXPECT_EQ (f.dialog->isPreviousEnabled(), succeeds) << "never on the first page";
        EXPECT_EQ (f.pageLoads, succeeds ? (juce::Array<int> { 0, 1 }) : (juce::Array<int> { 0 }));
    }
}

//==============================================================================
TEST (MultipageDialog, RefreshKindsOfProperties)
{
    // The names are case-sensitive: "Text" is in the table with kind 0, while "text" is not and
    // gets 4, the kind of unlisted names. As the next test shows, 0 refreshes the element, 2 its
    // place in the container, 3 its classes and 4 the whole page.
    const std::pair<const char*, int> kinds[] = {
        { "Class", 3 }, { "Style", 3 }, { "Visibility", 2 }, { "Height", 1 }, { "NoLabel", 1 }, { "Folded", 1 },
        { "Text", 0 }, { "Items", 0 }, { "Enabled", 0 }, { "Autofocus", 0 }, { "Value", 4 }, { "ID", 4 }, { "text", 4 },
    };

    for (auto& [name, kind] : kinds)
        EXPECT_EQ (getPropertyRefreshKind (name), kind) << name;
}

TEST (MultipageDialog, RefreshingOnePropertyRefreshesWhatItNeeds)
{
    DialogFixture f;
    f.setPages ({ checkPage ({ json (R"({"ID": "a"})"), json (R"({"ID": "b"})") }) });
    f.dialog->showFirstPage();

    // The pointers are kept to tell a refresh in place from a rebuild: they stay the same until
    // the step that replaces the page.
    auto* page = f.dialog->getCurrentPage();
    auto* a = f.element (0);

    // "Text": the element itself (the page and its siblings stay).
    EXPECT_TRUE (a->refreshForProperty ("Text"));
    EXPECT_EQ (f.dialog->getCurrentPage(), page);
    EXPECT_EQ (f.element (0), a);
    EXPECT_EQ (f.pageLoads.size(), 1);

    // "Visibility": the container takes the element's new record.
    a->getInfoObject().getDynamicObject()->setProperty ("Visibility", "Hidden");
    EXPECT_TRUE (a->refreshForProperty ("Visibility"));
    EXPECT_EQ (f.element (0), a);
    EXPECT_FALSE (a->isVisible());

    // "Class": the classes again, the cached sheet forgotten.
    auto& collection = f.dialog->getCollection();
    // Puts a sheet for the element into the cache. Without this, clearCache below would find
    // nothing to remove whatever the refresh did, and its false would prove nothing.
    collection.getForComponent (a);
    a->getInfoObject().getDynamicObject()->setProperty ("Class", "wide");
    EXPECT_TRUE (a->refreshForProperty ("Class"));
    EXPECT_EQ (juce::JSON::toString (a->getProperties()["class"], true), R"(["wide"])");
    EXPECT_FALSE (collection.clearCache (a)) << "its cached sheet went";

    // "Value" (outside the table): the whole page again.
    EXPECT_TRUE (a->refreshForProperty ("Value"));
    // The rebuild replaces the elements too, so "a" must not be used from here on. "onPageLoad"
    // runs again for the same index, which makes the second page load.
    EXPECT_NE (f.dialog->getCurrentPage(), page);
    EXPECT_EQ (f.pageLoads.size(), 2);
}

//==============================================================================
TEST (MultipageDialog, CancelWithAndWithoutConfirmation)
{
    {
        DialogFixture f (R"({"LayoutData": {"ConfirmClose": false}})");
        f.setPages ({ checkPage ({}) });
        f.dialog->showFirstPage();
        f.dialog->getCancelButton().onClick();
        EXPECT_EQ (f.finishes, juce::Array<bool> { false });
        EXPECT_EQ (f.dialog->getModalPopup(), nullptr);
        ASSERT_TRUE (vantor::test::pumpUntil ([&] { return f.finishCallbacks == 1; }, 5000)) << "waited for the posted finish callback";
    }

    for (const char* message : { "", "Really?" })
    {
        SCOPED_TRACE (message);
        // The empty message stands for a description without "CloseMessage", which must show the
        // default question.
        DialogFixture f (juce::String (message).isEmpty() ? "{}" : R"({"LayoutData": {"CloseMessage": "Really?"}})");
        f.setPages ({ checkPage ({}) });
        f.dialog->showFirstPage();
        f.dialog->cancel();

        auto* popup = f.dialog->getModalPopup();
        ASSERT_NE (popup, nullptr);
        EXPECT_TRUE (f.dialog->isModalPopupOpen());
        EXPECT_TRUE (f.finishes.isEmpty());
        const auto text = popup->getInfo()->data["Children"][0]["Text"].toString();
        EXPECT_EQ (text, juce::String (message).isEmpty() ? "Do you want to close this popup?" : message);
        EXPECT_EQ (popup->getInfo()->data["Children"][0]["Type"].toString(), "MarkdownText");

        // The popup's Cancel only closes the popup.
        popup->getCancelButton().onClick();
        EXPECT_FALSE (f.dialog->isModalPopupOpen());
        // Gives a callback posted by mistake the time to arrive. Without the pump, the two
        // expectations below would hold even if one were on its way.
        vantor::test::pumpFor (50);
        EXPECT_TRUE (f.finishes.isEmpty());
        EXPECT_EQ (f.finishCallbacks, 0);

        // Its OK finishes.
        f.dialog->cancel();
        // A closed popup does not block the next cancel, which opens one again. The list then
        // holds a single false, so the first, abandoned cancel left no finish behind.
        f.dialog->getModalPopup()->getOkButton().onClick();
        EXPECT_EQ (f.finishes, juce::Array<bool> { false });
        EXPECT_FALSE (f.dialog->isModalPopupOpen());
        ASSERT_TRUE (vantor::test::pumpUntil ([&] { return f.finishCallbacks == 1; }, 5000)) << "waited for the posted finish callback";
    }
}

TEST (MultipageDialog, KeysOfTheDialogAndItsPopup)
{
    DialogFixture f;
    f.setPages ({ checkPage ({ json (R"({"ID": "bad", "Fail": "No"})") }), checkPage ({}) });
    f.dialog->showFirstPage();
    auto& d = *f.dialog;

    // F5 checks: a mark, no popup, no move.
    EXPECT_TRUE (d.keyPressed (juce::KeyPress (juce::KeyPress::F5Key)));
    ASSERT_NE (d.getCurrentErrorElement(), nullptr);
    EXPECT_EQ (d.getCurrentErrorElement()->getHelpPopup(), nullptr);
    EXPECT_EQ (f.pageIndex(), 0);

    // A popup whose content fails until told otherwise.
    auto info = checkPage ({ json (R"({"ID": "popupValue", "Fail": "Not yet", "Store": 7})") });
    // The popup gets a value object of its own, so what its elements store goes there and not into
    // the dialog's global state.
    info->stateObject = juce::var (new juce::DynamicObject());
    d.showModalPopup (info);
    auto* popup = d.getModalPopup();
    ASSERT_NE (popup, nullptr);

    // Return goes to the popup's OK (delivered later), not to Next.
    EXPECT_TRUE (d.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    // Return only queues the click on OK, so the outcome can be seen once messages have been
    // pumped.
    vantor::test::pumpFor (50);
    EXPECT_TRUE (d.isModalPopupOpen()) << "the check failed: the popup stays";
    EXPECT_EQ (f.pageIndex(), 0);
    auto* content = dynamic_cast<Container*> (popup->getContent());
    ASSERT_NE (content, nullptr);
    auto* inner = dynamic_cast<CheckElement*> (content->getChildItems()[0]);
    // Exactly one check shows that one key press gives one click. The error mark belongs to the
    // dialog but points at the element inside the popup.
    EXPECT_EQ (inner->checks, 1);
    EXPECT_EQ (d.getCurrentErrorElement(), inner);

    inner->getInfoObject().getDynamicObject()->setProperty ("Fail", "");
    EXPECT_TRUE (d.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    vantor::test::pumpFor (50);
    EXPECT_FALSE (d.isModalPopupOpen());
    EXPECT_EQ ((int) info->stateObject["popupValue"], 7) << "checked against the popup's own object";
    EXPECT_EQ (f.pageIndex(), 0);

    // Escape dismisses without a check.
    d.showModalPopup (info);
    // Showing the same description again builds new elements, so the pointer is fetched anew and
    // its count of checks starts at 0.
    inner = dynamic_cast<CheckElement*> (dynamic_cast<Container*> (d.getModalPopup()->getContent())->getChildItems()[0]);
    EXPECT_TRUE (d.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (d.isModalPopupOpen());
    EXPECT_EQ (inner->checks, 0);
    EXPECT_FALSE (d.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << "nothing to dismiss";

    // Without a popup Return clicks Next (later).
    f.element (0)->getInfoObject().getDynamicObject()->setProperty ("Fail", "");
    EXPECT_TRUE (d.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return f.pageIndex() == 1; }, 5000)) << "waited for the click on Next";
    // A key that the dialog has no use for returns false, so JUCE can offer it to other
    // components.
    EXPECT_FALSE (d.keyPressed (juce::KeyPress ('a')));
}

TEST (MultipageDialog, TabWalksFocusableEnabledComponentsDepthFirst)
{
    DialogFixture f;
    // Two pages: "Previous" is shown (one page hides it).
    f.setPages ({ checkPage ({ json (R"({"ID": "a"})"), json (R"({"ID": "b"})"), json (R"({"ID": "c"})") }), checkPage ({}) });
    f.dialog->showFirstPage();

    auto& d = *f.dialog;
    auto* a = f.element (0);
    auto* b = f.element (1);
    auto* c = f.element (2);
    // The check elements do not ask for the keyboard focus by themselves, and the traverser lists
    // only components that want it.
    a->setWantsKeyboardFocus (true);
    b->setWantsKeyboardFocus (true);
    c->setWantsKeyboardFocus (true);
    b->setEnabled (false);

    // The content's viewport takes the focus to scroll by keys.
    auto* viewport = &dynamic_cast<simple_css::FlexboxViewport&> (d.getContentComponent()).getViewport();
    ASSERT_TRUE (viewport->getWantsKeyboardFocus());

    Dialog::TabTraverser t (d);
    // Taken while page 0 has Previous disabled, so this list is one shorter than the one taken
    // after enabling it: 6 components against 7.
    const auto all = t.getAllComponents (&d);
    // The order is depth-first: the dialog itself, the content's viewport before the elements in
    // it, then the footer's buttons. "b" is missing because it is disabled.
    std::vector<juce::Component*> expected { &d, viewport, a, c, &d.getCancelButton(), &d.getPrevButton(), &d.getNextButton() };
    d.getPrevButton().setEnabled (true);
    const auto withPrev = t.getAllComponents (&d);

    EXPECT_EQ (withPrev, expected);
    EXPECT_EQ (all.size(), expected.size() - 1) << "a disabled Previous is left out";
    EXPECT_EQ (t.getNextComponent (&d), viewport);
    EXPECT_EQ (t.getNextComponent (viewport), a);
    EXPECT_EQ (t.getNextComponent (a), c) << "the disabled one is skipped";
    // The walk goes by the component's place in the tree, so the focus can still move on from an
    // element that was disabled while it had it.
    EXPECT_EQ (t.getNextComponent (b), c) << "from a component that is no stop itself";
    // The walk does not wrap around: after the last stop there is no next component. Walking
    // backwards and asking for a default component also give null.
    EXPECT_EQ (t.getNextComponent (&d.getNextButton()), nullptr);
    EXPECT_EQ (t.getPreviousComponent (c), nullptr);
    EXPECT_EQ (t.getDefaultComponent (&d), nullptr);

    auto traverser = d.createKeyboardFocusTraverser();
    EXPECT_NE (dynamic_cast<Dialog::TabTraverser*> (traverser.get()), nullptr);

    // Hidden components and all below them are no stops (JUCE would keep
    // the focus where it is at one): a hidden element, a dismissed popup,
    // a footer that the sheet hides.
    c->setVisible (false);
    EXPECT_EQ (t.getNextComponent (a), &d.getCancelButton());

    d.cancel();
    ASSERT_TRUE (d.isModalPopupOpen());
    // The popup comes after the footer in the walk, so its stops follow Next. Once dismissed it no
    // longer counts, and Next is the last stop again.
    EXPECT_EQ (t.getNextComponent (&d.getNextButton()), d.getModalPopup());
    d.getModalPopup()->dismiss();
    EXPECT_EQ (t.getNextComponent (&d.getNextButton()), nullptr);
    EXPECT_EQ (t.getAllComponents (&d).back(), &d.getNextButton());

    // (The popup's sheets made the page lay out, and so show "c", again.)
    ASSERT_TRUE (c->isVisible());
    // Hiding the footer removes its three buttons in one step, although each of them is still
    // enabled. That leaves "c" as the last stop.
    d.getFooter().setVisible (false);
    EXPECT_EQ (t.getNextComponent (c), nullptr);
    EXPECT_EQ (t.getAllComponents (&d).back(), c);
}

} // namespace
} // namespace vantor::multipage::test
