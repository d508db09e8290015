// The skip action in a dialog: jumps by a script's call, passes in the
// direction of the navigation, does nothing backwards from the first page,
// and a jump after a refused check leaves the shown page's index.

#include "tests/dialogs/multipage/ActionTestSupport.h"

namespace vantor::multipage::test
{
namespace
{

Dialog::PageInfo::Ptr listPage (std::initializer_list<const char*> children = {})
{
    auto page = Factory().createPageInfo (json (R"({"Type": "List"})"));

    for (auto* c : children)
        page->childItems.add (Factory().createPageInfo (json (c)));

    return page;
}

// The skip action on the page on display (the page's first action).
factory::Action* shownSkip (DialogFixture& f)
{
    if (auto* list = dynamic_cast<factory::Container*> (f.dialog->getCurrentPage()))
        for (auto* child : list->getChildItems())
            if (auto* a = dynamic_cast<factory::Skip*> (child))
                return a;

    return nullptr;
}

bool shows (DialogFixture& f, int index)
{
    auto* page = f.dialog->getCurrentPage();
    return page != nullptr && f.pageIndex() == index
           && page->getInfoObject().getDynamicObject() == f.dialog->getPageInfos()[index]->data.getDynamicObject();
}

TEST (MultipageSkip, ACalledSkipJumpsToItsTargetOrMovesOnePage)
{
    struct Row { int target; int shownAfter; };
    const Row rows[] = { { 3, 2 }, { 5, 4 }, { 1, 0 }, { 0, 1 }, { 6, 1 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.target);
        DialogFixture f (R"({"LayoutData": {"ConfirmClose": false}})");
        const auto skip = R"({"Type": "Skip", "EventTrigger": "OnCall", "CheckSubmit": false, "Target": )" + juce::String (row.target) + "}";
        f.setPages ({ listPage ({ skip.toRawUTF8() }), listPage(), listPage(), listPage(), listPage() });
        f.dialog->showFirstPage();
        ASSERT_TRUE (shows (f, 0));

        auto* action = shownSkip (f);
        ASSERT_NE (action, nullptr);
        action->perform();
        EXPECT_TRUE (pumpUntil ([&] { return f.pageIndex() == row.shownAfter && shows (f, row.shownAfter); })) << f.pageIndex();
    }
}

TEST (MultipageSkip, APageSkipsInTheDirectionItWasReached)
{
    DialogFixture f (R"({"LayoutData": {"ConfirmClose": false}})");
    f.setPages ({ listPage(), listPage ({ R"({"Type": "Skip"})" }), listPage() });
    f.dialog->showFirstPage();
    ASSERT_TRUE (shows (f, 0));

    f.dialog->navigate (true);
    EXPECT_TRUE (pumpUntil ([&] { return shows (f, 2); })) << f.pageIndex();

    f.dialog->navigate (false);
    EXPECT_TRUE (pumpUntil ([&] { return shows (f, 0); })) << f.pageIndex();
    EXPECT_EQ (f.pageLoads, juce::Array<int> ({ 0, 1, 2, 1, 0 }));
}

// Backwards onto the first page, a skip there has nowhere to go: the page
// stays, shown once, instead of being shown (and skipped) again for ever.
TEST (MultipageSkip, ABackwardSkipOnTheFirstPageDoesNothing)
{
    DialogFixture f (R"({"LayoutData": {"ConfirmClose": false}})");
    f.setPages ({ listPage ({ R"({"Type": "Skip"})" }), listPage() });
    f.dialog->showFirstPage();
    ASSERT_TRUE (pumpUntil ([&] { return shows (f, 1); }));

    f.pageLoads.clear();
    f.dialog->navigate (false);
    pumpFor (200);
    EXPECT_TRUE (shows (f, 0));
    EXPECT_EQ (f.pageLoads, juce::Array<int> ({ 0 }));
}

// A jump that checks the shown page first: refused, the page keeps its
// index, so the next Next checks it again and moves one page only.
TEST (MultipageSkip, ARefusedCheckedJumpKeepsThePageAndItsIndex)
{
    DialogFixture f (R"({"LayoutData": {"ConfirmClose": false}})");
    auto first = checkPage ({ json (R"({"Fail": "Fill in the name"})") });
    first->childItems.add (Factory().createPageInfo (json (R"({"Type": "Skip", "EventTrigger": "OnCall", "CheckSubmit": true, "Target": 4})")));
    f.setPages ({ first, listPage(), listPage(), listPage(), listPage() });
    f.dialog->showFirstPage();
    ASSERT_TRUE (shows (f, 0));
    auto* element = f.element (0);
    ASSERT_NE (element, nullptr);

    auto* action = shownSkip (f);
    ASSERT_NE (action, nullptr);
    action->perform();
    ASSERT_TRUE (pumpUntil ([&] { return element->checks == 1; })) << "the check of the shown page";
    pumpFor (50);
    EXPECT_TRUE (shows (f, 0));

    EXPECT_FALSE (f.dialog->navigate (true));
    EXPECT_EQ (element->checks, 2);
    EXPECT_TRUE (shows (f, 0));

    element->getInfoObject().getDynamicObject()->setProperty ("Fail", "");
    EXPECT_TRUE (f.dialog->navigate (true));
    EXPECT_TRUE (shows (f, 1));

    // Passing, the jump lands on its target.
    f.dialog->navigate (false);
    ASSERT_TRUE (shows (f, 0));
    f.element (0)->getInfoObject().getDynamicObject()->setProperty ("Fail", "");
    shownSkip (f)->perform();
    EXPECT_TRUE (pumpUntil ([&] { return shows (f, 3); })) << f.pageIndex();
}

} // namespace
} // namespace vantor::multipage::test
