// The layout containers, built from descriptions on the message thread
// with no window: children, branches, child states, preset values,
// checks, folding, insertion, skipped descriptions and the bounds on
// nesting and counts; then a styled page, folded and unfolded, compared
// with its reference pictures.

#include "dialogs/css/drawing/CSSRootComponent.h"
#include "tests/dialogs/css/StyleSheetSupport.h"
#include "tests/dialogs/multipage/ElementTestSupport.h"
#include "tests/support/display/ImageComparison.h"

namespace vantor::multipage::test
{
namespace
{

using factory::Branch;
using factory::Column;
using factory::Container;
using factory::List;

// The order is that of the container's items, which can differ from the order of the child
// components. No children gives empty text.
juce::String childIds (const Container& c)
{
    juce::StringArray ids;

    for (auto* child : c.getChildItems())
        ids.add (child->getId().toString());

    return ids.joinIntoString (",");
}

// A plain parent that is the root of the sheets (no dialog window).
struct PageRoot : public juce::Component, public simple_css::CSSRootComponent
{
};

// The reference lasts as long as the element; the tests that delete the page during a call must
// not use it afterwards.
Container& asContainer (const std::unique_ptr<Dialog::PageBase>& e)
{
    auto* c = dynamic_cast<Container*> (e.get());
    EXPECT_NE (c, nullptr);
    return *c;
}

TEST (MultipageContainers, AColumnWithoutChildrenWritesAnEmptyList)
{
    ElementFixture f;
    // A juce::var shares its object, so the list that the column adds to its description shows up
    // in this variable.
    const auto description = json (R"({"Type": "Column", "ID": "c"})");
    auto column = f.create (description);
    column->refreshFromState();

    EXPECT_TRUE (description["Children"].isArray());
    EXPECT_EQ (description["Children"].size(), 0);
    EXPECT_TRUE (asContainer (column).getChildItems().isEmpty());
    EXPECT_TRUE (column->check (f.global()).wasOk());
}

TEST (MultipageContainers, ABranchKeepsTheChildItsStoredIndexNames)
{
    // A null "stored" leaves the state without a value, and an empty "kept" means that no child is
    // built. With three children the valid indices are 0 to 2. Text, bools and fractions are
    // refused even where they would convert to a number, and so is a whole number beyond 32 bits.
    struct Row { const char* stored; const char* kept; };
    const Row rows[] = {
        { nullptr, "c0" },
        { "2", "c2" },
        { "0", "c0" },
        { "-1", "" },
        { "3", "" },
        { "1000000000000", "" },
        { "1.5", "" },
        { "\"2\"", "" },
        { "{}", "" },
        { "true", "" },
        { "[1]", "" },
    };

    for (const auto& row : rows)
    {
        ElementFixture f;

        // The value is wrapped in an array because juce::JSON::parse takes only an object or an
        // array at the top; a bare 2 or true would come back void.
        if (row.stored != nullptr)
            f.state->setValue ("b", juce::JSON::parse (juce::String ("[") + row.stored + "]")[0]);

        auto branch = f.create (json (R"({"Type": "Branch", "ID": "b", "Children": [
            {"Type": "List", "ID": "c0"}, {"Type": "List", "ID": "c1"}, {"Type": "List", "ID": "c2"}]})"));
        branch->refreshFromState();

        auto& c = asContainer (branch);
        const juce::String stored = row.stored != nullptr ? row.stored : "nothing";
        EXPECT_EQ (childIds (c), row.kept) << stored;
        // The children not chosen are not built at all, so there is no hidden component left over
        // for them.
        EXPECT_EQ (branch->getNumChildComponents(), c.getChildItems().size()) << stored;

        // A branch without a child can't pass, so a damaged index stops the user at the check and
        // doesn't skip the branch silently.
        const auto r = branch->check (f.global());

        if (juce::String (row.kept).isEmpty())
            EXPECT_EQ (r.getErrorMessage(), "No branch selected") << stored;
        else
            EXPECT_TRUE (r.wasOk()) << stored;
    }
}

TEST (MultipageContainers, ChildStatesAndPresetValues)
{
    // The page has two plain children with presets and a nested column with its own. All three
    // have to write into the object under "S" and not beside it.
    const auto page = R"({"Type": "Column", "ID": "S", "UseChildState": true, "Children": [
        {"Type": "List", "ID": "N", "Value": 7},
        {"Type": "List", "ID": "M", "Value": "m"},
        {"Type": "Column", "ID": "G", "Value": "g"}]})";

    // Missing: the object under S is created and the presets go there.
    {
        ElementFixture f;
        auto column = f.create (json (page));
        column->refreshFromState();
        EXPECT_EQ (juce::JSON::toString (f.global(), true), R"({"S": {"N": 7, "M": "m", "G": "g"}})");

        // Refreshed again, it finds the same object under S (and goes no
        // deeper into it).
        const auto s = f.state->getValue ("S");
        column->refreshFromState();
        EXPECT_EQ (juce::JSON::toString (f.global(), true), R"({"S": {"N": 7, "M": "m", "G": "g"}})");
        EXPECT_EQ (column->getStateObject().getDynamicObject(), s.getDynamicObject());
        // A child shares its parent's state object. Had the second refresh applied "S" once more
        // to the object already found, the result would be an "S" inside "S".
        EXPECT_EQ (asContainer (column).getChildItems()[0]->getStateObject().getDynamicObject(), s.getDynamicObject());
    }

    // Present: the same object is used, and a stored value keeps its preset out.
    {
        ElementFixture f;
        // The test keeps its own handle to this object, and whatever the page writes can be read
        // through it.
        juce::var s (new juce::DynamicObject());
        s.getDynamicObject()->setProperty ("N", 3);
        f.state->setValue ("S", s);

        auto column = f.create (json (page));
        column->refreshFromState();
        EXPECT_EQ (f.state->getValue ("S").getDynamicObject(), s.getDynamicObject());
        // N keeps its 3 although its preset is 7, while M and G were missing and get their
        // presets.
        EXPECT_EQ (juce::JSON::toString (s, true), R"({"N": 3, "M": "m", "G": "g"})");

        for (auto* child : asContainer (column).getChildItems())
        {
            EXPECT_EQ (child->getStateObject().getDynamicObject(), s.getDynamicObject());
            EXPECT_TRUE (child->getInitValue().isVoid());
        }
    }

    // A stored value that holds no object is replaced by one.
    {
        ElementFixture f;
        // A number can't hold the children's values. The 5 is given up and the result is the same
        // as if "S" had been missing.
        f.state->setValue ("S", 5);
        auto column = f.create (json (page));
        column->refreshFromState();
        EXPECT_EQ (juce::JSON::toString (f.global(), true), R"({"S": {"N": 7, "M": "m", "G": "g"}})");
    }

    // Without UseChildState the children write into the global values.
    {
        ElementFixture f;
        f.state->setValue ("N", 1);
        // The list has an ID, but without "UseChildState" no "S" appears in the state. N keeps its
        // stored 1 and only M takes its preset.
        auto column = f.create (json (R"({"Type": "List", "ID": "S", "Children": [
            {"Type": "List", "ID": "N", "Value": 7}, {"Type": "List", "ID": "M", "Value": 8}]})"));
        column->refreshFromState();
        EXPECT_EQ (juce::JSON::toString (f.global(), true), R"({"N": 1, "M": 8})");
    }
}

TEST (MultipageContainers, TheFirstFailingChildIsTheAnswer)
{
    ElementFixture f;
    // The page is built in code because a custom check is a function, which a JSON description
    // can't carry.
    auto info = Dialog::PageInfo::createInfo<Column>();
    int thirdChecks = 0;

    info->addChild<List> ({ { mpid::ID, "first" } });
    info->addChild<List> ({ { mpid::ID, "second" } }).customCheck = [] (Dialog::PageBase*, juce::var) { return juce::Result::fail ("second fails"); };
    info->addChild<List> ({ { mpid::ID, "third" } }).customCheck = [&thirdChecks] (Dialog::PageBase*, juce::var)
    {
        ++thirdChecks;
        return juce::Result::fail ("third fails");
    };

    std::unique_ptr<Dialog::PageBase> column (info->createComponent (f.dialog, 600));
    column->refreshFromState();
    EXPECT_EQ (childIds (asContainer (column)), "first,second,third");

    EXPECT_EQ (column->check (f.global()).getErrorMessage(), "second fails");
    // Checking stops at the first failure, so the third child was never asked.
    EXPECT_EQ (thirdChecks, 0);
    // The dialog marks the child that failed, not the column around it.
    EXPECT_EQ (f.dialog.getCurrentErrorElement(), asContainer (column).getChildItems()[1]);
}

TEST (MultipageContainers, AChildsCheckOrRefreshMayRebuildOrDeleteItsPage)
{
    // A child whose check runs host code, then answers without touching
    // itself (the code may have deleted it).
    struct Acting : public TestElement
    {
        using TestElement::TestElement;

        // The action and the answer are copied to locals and the count is raised before the action
        // runs. The action may delete this element along with the std::function it was called
        // from, so no member may be read after it.
        juce::Result checkAndStore (juce::var) override
        {
            const auto action = onCheck;
            const auto result = answer;
            ++*checks;

            if (action)
                action();

            return result;
        }

        std::function<void()> onCheck;
        // The counter is shared so that a test can still read it when the element has gone.
        std::shared_ptr<int> checks = std::make_shared<int> (0);
        juce::Result answer = juce::Result::ok();
    };

    // This builds a column of two such children, refreshes it and keeps what the tests need: the
    // first child, to set its action, and the counter of the second.
    struct Page
    {
        explicit Page (ElementFixture& f)
        {
            auto info = Dialog::PageInfo::createInfo<Column>();

            for (const char* childId : { "first", "second" })
            {
                // These descriptions have no "Type". The page creator set below makes the element
                // in place of the factory.
                Dialog::PageInfo::Ptr child = new Dialog::PageInfo (json (juce::String (R"({"ID": ")") + childId + "\"}"));
                child->pageCreator = [] (Dialog& d, int, const juce::var& description) -> Dialog::PageBase* { return new Acting (d, description); };
                info->childItems.add (child);
            }

            column.reset (info->createComponent (f.dialog, 600));
            column->refreshFromState();
            // This plain pointer is good only until the page is closed or rebuilt, so it is used
            // just to prepare the check.
            first = dynamic_cast<Acting*> (asContainer (column).getChildItems()[0]);
            secondChecks = dynamic_cast<Acting*> (asContainer (column).getChildItems()[1])->checks;
        }

        std::unique_ptr<Dialog::PageBase> column;
        Acting* first = nullptr;
        std::shared_ptr<int> secondChecks;
    };

    // The page is closed while its first child checks: that child's answer.
    {
        ElementFixture f;
        Page page (f);
        page.first->answer = juce::Result::fail ("closed");
        // The column deletes itself in the middle of its own check. After the child returns, the
        // column may pass on the answer but not touch its members or its list of children.
        page.first->onCheck = [&page] { page.column.reset(); };

        EXPECT_EQ (page.column->check (f.global()).getErrorMessage(), "closed");
        EXPECT_EQ (page.column, nullptr);
        EXPECT_EQ (*page.secondChecks, 0);
        // Neither the child nor its page is left, so the dialog must not be given a pointer to
        // either.
        EXPECT_EQ (f.dialog.getCurrentErrorElement(), nullptr);
    }

    // The page rebuilds its children while the first checks: the children
    // it started with are gone and none of them is checked any more.
    {
        ElementFixture f;
        Page page (f);
        // The column lives on in this case, so the plain pointer stays good; only its children are
        // replaced.
        auto* container = &asContainer (page.column);
        page.first->answer = juce::Result::fail ("rebuilt");
        page.first->onCheck = [container] { container->rebuildAllChildren(); };

        EXPECT_EQ (page.column->check (f.global()).getErrorMessage(), "rebuilt");
        // A rebuild goes by the "Children" of the description. These two were added in code and
        // are not listed there, so none comes back.
        EXPECT_TRUE (container->getChildItems().isEmpty());
        EXPECT_EQ (*page.secondChecks, 0);
        // The deleted child is not marked; its page is.
        EXPECT_EQ (f.dialog.getCurrentErrorElement(), page.column.get());
    }

    // The page is closed while the child a branch keeps refreshes.
    {
        struct Closing : public TestElement
        {
            using TestElement::TestElement;
            // The action is copied first for the same reason as in Acting: it deletes this element
            // while it runs.
            void refreshFromState() override { auto action = onRefresh; action(); }
            std::function<void()> onRefresh;
        };

        ElementFixture f;
        auto info = Dialog::PageInfo::createInfo<Branch>();
        // The pointer is declared before the page creator that captures it by reference, because
        // the child resets it from inside the refresh.
        std::unique_ptr<Dialog::PageBase> branch;
        Dialog::PageInfo::Ptr child = new Dialog::PageInfo (json (R"({"ID": "only"})"));
        child->pageCreator = [&branch] (Dialog& d, int, const juce::var& description) -> Dialog::PageBase*
        {
            auto* e = new Closing (d, description);
            e->onRefresh = [&branch] { branch.reset(); };
            return e;
        };
        info->childItems.add (child);

        branch.reset (info->createComponent (f.dialog, 600));
        // Nothing is stored, so the branch keeps its first child and refreshes it, and that
        // deletes the branch. On return the branch must not use its child or any member.
        branch->refreshFromState();
        EXPECT_EQ (branch, nullptr);
    }
}

TEST (MultipageContainers, AFoldedListShowsItsTitleAndUnfoldingGrowsItsContainers)
{
    ElementFixture f;
    auto page = f.create (json (R"({"Type": "List", "ID": "page", "Children": [
        {"Type": "List", "ID": "folding", "Foldable": true, "Folded": true, "Text": "More", "Help": "About it", "Children": [
            {"Type": "List", "ID": "a", "Style": "height: 40px;"}, {"Type": "List", "ID": "b", "Style": "height: 40px;"}]},
        {"Type": "List", "ID": "below", "Style": "height: 30px;"}]})"));

    PageRoot parent;
    parent.setSize (600, 400);
    parent.getCollection() = simple_css::test::buildSheets (".fold-bar { height: 24px; }");
    parent.addAndMakeVisible (*page);
    // The order counts: the refresh builds the children, the sheets then reach them all, and the
    // bounds come last, so the first layout already knows the styled heights.
    page->refreshFromState();
    page->setCSS (parent.getCollection());
    page->setBounds (0, 0, 600, 400);

    auto& outer = asContainer (page);
    auto* folding = dynamic_cast<List*> (outer.getChildItems()[0]);
    auto* below = outer.getChildItems()[1];
    ASSERT_NE (folding, nullptr);
    auto* button = folding->getFoldButton();
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getButtonText(), "More");
    // The fold button comes before the children in the component order, which is also the order in
    // which shown() lists them.
    EXPECT_LT (folding->getIndexOfChildComponent (button), folding->getIndexOfChildComponent (folding->getChildItems()[0]));

    // This names the visible child components in their order, so one string tests both what is
    // shown and where. Whatever is neither the fold button nor the help button has to be a page
    // element.
    const auto shown = [folding]
    {
        juce::StringArray parts;

        for (auto* c : folding->getChildren())
            if (c->isVisible())
                parts.add (c == folding->getFoldButton() ? "button" : (c == folding->getHelpButton() ? "help" : dynamic_cast<Dialog::PageBase*> (c)->getId().toString()));

        return parts.joinIntoString (",");
    };

    // The children of a folded list exist but are hidden, while the title and the help stay within
    // reach.
    EXPECT_EQ (shown(), "help,button");
    const auto foldedHeight = folding->getHeight();
    const auto belowY = below->getY();

    // The toggle state means folded. It is set without a notification, which doesn't run onClick,
    // so the test calls that itself and the list folds exactly once.
    button->setToggleState (false, juce::dontSendNotification);
    button->onClick();

    EXPECT_EQ (shown(), "help,button,a,b");
    EXPECT_EQ (folding->getHeight(), juce::roundToInt (folding->getAutoHeightForWidth ((float) folding->getWidth())));
    // The two children are 40 pixels high each, so opening the list adds at least 80. Gaps and
    // padding may add more.
    EXPECT_GE (folding->getHeight(), foldedHeight + 80);
    // The enclosing list laid itself out again: what lies below moved down.
    EXPECT_EQ (below->getY() - belowY, folding->getHeight() - foldedHeight);

    button->setToggleState (true, juce::dontSendNotification);
    button->onClick();
    EXPECT_EQ (shown(), "help,button");
    // Folding again gives back the exact height and position from before, so nothing adds up over
    // repeated clicks.
    EXPECT_EQ (folding->getHeight(), foldedHeight);
    EXPECT_EQ (below->getY(), belowY);
}

TEST (MultipageContainers, InsertedAndSkippedDescriptions)
{
    ElementFixture f;
    LogCollector log (*f.state);
    // Four entries can't be built: an unknown type, one with no type, "column" in the wrong case
    // and a number. They are passed over without a log line and the good ones keep their order.
    const auto description = json (R"({"Type": "Column", "ID": "c", "Children": [
        {"Type": "List", "ID": "a"}, {"Type": "Nope", "ID": "x"}, {"Text": "no type"}, {"Type": "column"}, 5,
        {"Type": "List", "ID": "c"}]})");
    auto column = f.create (description);
    column->refreshFromState();

    auto& c = asContainer (column);
    EXPECT_EQ (childIds (c), "a,c");

    // A description put into "Children" takes its index there.
    auto* children = description["Children"].getArray();
    // The same object goes into the list and into the call. That is how the container finds its
    // place.
    const auto inserted = json (R"({"Type": "List", "ID": "b"})");
    // This replaces the unknown type at index 1. The entries between it and the last one still
    // build nothing, so b has to land between a and c among the items.
    children->set (1, inserted);
    c.addChildFromDescription (inserted, true);
    EXPECT_EQ (childIds (c), "a,b,c");
    // The new child is second among the items but last among the components: the layout follows
    // the items and not the component order.
    EXPECT_EQ (column->getChildComponent (column->getNumChildComponents() - 1), c.getChildItems()[1]);

    // Appended when it is not in the list.
    c.addChildFromDescription (json (R"({"Type": "List", "ID": "d"})"), false);
    EXPECT_EQ (childIds (c), "a,b,c,d");

    c.rebuildAllChildren();
    // The rebuild goes by the description again, so d, which was never listed there, is gone.
    EXPECT_EQ (childIds (c), "a,b,c");
    EXPECT_FALSE (f.dialog.suppressStyleRefresh);
    // In the whole test the sheets were applied once, not once for each child, and the flag that
    // holds styling back during a rebuild is cleared again.
    EXPECT_EQ (f.dialog.getNumStyleSheetApplications(), 1);

    EXPECT_TRUE (log.texts.isEmpty()) << log.texts.joinIntoString ("|");
}

TEST (MultipageContainers, NestingAndCountsAreBounded)
{
    // Deeper than the bound: the innermost containers stay empty, once logged.
    {
        ElementFixture f;
        LogCollector log (*f.state);
        juce::String text = R"({"Type": "List", "ID": "leaf"})";

        // The text is wrapped from the inside out: the leaf comes first, c0 goes around it, and
        // the last column made is the outermost. That gives eight columns more than the bound.
        for (int i = 0; i < Container::maxDepth + 8; ++i)
            text = R"({"Type": "Column", "ID": "c)" + juce::String (i) + R"(", "Children": [)" + text + "]}";

        auto top = f.create (json (text));
        top->refreshFromState();

        int depth = 0;

        // This walks down through the first child of each container and counts the levels that
        // have children. The container at the bound exists but is empty, so it ends the walk
        // uncounted.
        for (Container* c = &asContainer (top); c != nullptr && ! c->getChildItems().isEmpty();
             c = dynamic_cast<Container*> (c->getChildItems()[0]))
            ++depth;

        EXPECT_EQ (depth, Container::maxDepth);
        // The limit is logged once, not for each level or each refresh.
        EXPECT_EQ (log.texts.size(), 1);
        EXPECT_TRUE (log.texts[0].contains ("nested more than")) << log.texts[0];
    }

    // More children than the bound: the first ones are built.
    {
        ElementFixture f;
        LogCollector log (*f.state);
        juce::Array<juce::var> children;

        for (int i = 0; i < Container::maxChildren + 10; ++i)
            children.add (json (R"({"Type": "List"})"));

        auto description = json (R"({"Type": "List", "ID": "many"})");
        // The list is set on the parsed object directly, which avoids building a very long JSON
        // text.
        description.getDynamicObject()->setProperty ("Children", children);
        auto list = f.create (description);
        list->refreshFromState();
        EXPECT_EQ (asContainer (list).getChildItems().size(), Container::maxChildren);
        // Ten descriptions are left out, but there is one line in the log and not ten.
        EXPECT_EQ (log.texts.size(), 1);
    }

    // Rebuilt one by one, the descriptions past the bound are not visited
    // either (a long list would cost its length squared).
    {
        // This is a description that counts how often its properties are read. It has a valid
        // type, so it would be built like any other if a loop got as far as looking at it.
        struct Probe : public juce::DynamicObject
        {
            explicit Probe (int& r) : reads (r) { DynamicObject::setProperty ("Type", "List"); }

            const juce::var& getProperty (const juce::Identifier& name) const override
            {
                ++reads;
                return DynamicObject::getProperty (name);
            }

            int& reads;
        };

        ElementFixture f;
        int probeReads = 0;
        juce::Array<juce::var> children;

        // One plain description lies past the bound before the probes start. A loop may look at
        // that one to notice that there are too many, but it must stop there.
        for (int i = 0; i < Container::maxChildren + 1; ++i)
            children.add (json (R"({"Type": "List"})"));

        for (int i = 0; i < 10; ++i)
            children.add (juce::var (new Probe (probeReads)));

        auto description = json (R"({"Type": "List", "ID": "many"})");
        description.getDynamicObject()->setProperty ("Children", children);
        auto list = f.create (description);
        list->refreshFromState();
        // The first build and the rebuild are tested apart, as the rebuild adds the children one
        // by one.
        EXPECT_EQ (probeReads, 0);

        // If each child added searched or counted the whole list again, the probes at its end
        // would be read here.
        asContainer (list).rebuildAllChildren();
        EXPECT_EQ (asContainer (list).getChildItems().size(), Container::maxChildren);
        EXPECT_EQ (probeReads, 0);
    }
}

//==============================================================================
TEST (MultipageContainers, SnapshotsOfAStyledPageFoldedAndUnfolded)
{
    ElementFixture f;
    PageRoot root;
    root.setSize (600, 400);
    root.setOpaque (true);
    // Each element has a colour of its own. The red of the two hidden children would stand out at
    // once in the folded picture, where it must not appear.
    root.getCollection() = simple_css::test::buildSheets (
        "#page { background: #1e2226; padding: 12px; } "
        "#left, #right { background: #2c3440; border-radius: 4px; padding: 6px; } "
        ".fold-bar { background: #3d6fa8; } "
        "#one { background: #c27b3a; border-radius: 3px; } "
        "#two { background: #4f9a5c; border-radius: 3px; } "
        "#hidden1, #hidden2 { background: #a04050; }");

    auto page = f.create (json (R"({"Type": "Column", "ID": "page", "Children": [
        {"Type": "List", "ID": "left", "Foldable": true, "Folded": true, "Text": "Folded",
         "Children": [{"Type": "List", "ID": "hidden1", "Style": "height: 50px;"}, {"Type": "List", "ID": "hidden2", "Style": "height: 50px;"}]},
        {"Type": "List", "ID": "right", "Foldable": true, "Folded": false, "Text": "Open",
         "Children": [{"Type": "List", "ID": "one", "Style": "height: 60px;"}, {"Type": "List", "ID": "two", "Style": "height: 40px;"}]}]})"));

    root.addAndMakeVisible (*page);
    // As in the folding test, the children are built before the sheets are applied, and the bounds
    // come after both.
    page->refreshFromState();
    page->setCSS (root.getCollection());
    page->setBounds (root.getLocalBounds());

    auto& column = asContainer (page);
    auto* left = dynamic_cast<List*> (column.getChildItems()[0]);
    ASSERT_NE (left, nullptr);
    // The left list starts folded and the right one open, so the first picture covers both states
    // side by side.
    EXPECT_EQ (left->getFoldButton()->getToggleState(), true);

    // The references are read from the source tree, while the output goes into the test home, so a
    // run changes no reference.
    const juce::File references (juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/data"));
    const auto output = vantor::test::testHome().getChildFile ("multipage-containers");

    // The comparison answers with empty text when the pictures match, so on a failure its message
    // appears in the test output. The scale is fixed at 1, which keeps the picture at 600 by 400
    // on any display.
    EXPECT_EQ (vantor::test::checkAgainstReference (root.createComponentSnapshot (root.getLocalBounds(), true, 1.0f),
                                                    references, output, "multipage-containers"),
               juce::String());

    // The list is opened the same way as above, by state and onClick. The next picture has to show
    // both hidden children, 50 pixels high each, with no refresh or sheet applied by the test in
    // between.
    left->getFoldButton()->setToggleState (false, juce::dontSendNotification);
    left->getFoldButton()->onClick();

    EXPECT_EQ (vantor::test::checkAgainstReference (root.createComponentSnapshot (root.getLocalBounds(), true, 1.0f),
                                                    references, output, "multipage-containers-unfolded"),
               juce::String());
}

} // namespace
} // namespace vantor::multipage::test
