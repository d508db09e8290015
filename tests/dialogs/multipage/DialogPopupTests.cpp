// Help popups beside elements and modal popups over the dialog.

#include "tests/dialogs/multipage/DialogTestSupport.h"

namespace vantor::multipage::test
{
namespace
{

// Elements with a "Help" text placed directly in a 600 x 400 top level.
struct HelpFixture
{
    // The expected positions below follow from this size: a popup 500 wide can have an x of at
    // most 600 - 500 = 100.
    HelpFixture()
    {
        top.setSize (600, 400);
    }

    // The element belongs to the fixture's dialog but is placed in "top", so that is where its
    // popup opens. The array owns it, and the returned reference holds as long as the fixture
    // lives.
    CheckElement& add (const juce::Rectangle<int>& bounds, const juce::String& help = "Some *help*")
    {
        auto description = json (R"({"ID": "e"})");
        description.getDynamicObject()->setProperty ("Help", help);
        auto* e = elements.add (new CheckElement (*f.dialog, bounds.getWidth(), description));
        top.addAndMakeVisible (*e);
        e->setBounds (bounds);
        return *e;
    }

    // Calls the handler directly, so no mouse event or message loop is needed. A failed ASSERT
    // returns from this helper only; the calling test goes on.
    static void clickHelp (CheckElement& e)
    {
        ASSERT_NE (e.getHelpButton(), nullptr);
        e.getHelpButton()->onClick();
    }

    // Members are destroyed from the last to the first: the elements go while "top" and the dialog
    // they refer to still exist. Keep this order.
    DialogFixture f;
    juce::Component top;
    juce::OwnedArray<CheckElement> elements;
};

TEST (MultipageHelpPopups, TheHelpButtonTogglesAndOneElementsPopupClosesAnothers)
{
    HelpFixture h;
    auto& a = h.add ({ 10, 10, 100, 30 }, "Help of a");
    auto& b = h.add ({ 200, 10, 100, 30 }, "Help of b");

    HelpFixture::clickHelp (a);
    ASSERT_NE (a.getHelpPopup(), nullptr);
    EXPECT_EQ (a.getHelpPopup()->getText(), "Help of a");
    // The popup is a child of the top level and not of the element, so the element's bounds do not
    // clip it.
    EXPECT_EQ (a.getHelpPopup()->getParentComponent(), &h.top);
    EXPECT_EQ (h.top.getChildren().getLast(), a.getHelpPopup()) << "the popup lies on top";

    HelpFixture::clickHelp (a);
    EXPECT_EQ (a.getHelpPopup(), nullptr) << "the second click closes it";

    HelpFixture::clickHelp (a);
    // The click on b has to close a popup that a different element opened: one is open at a time
    // across elements.
    HelpFixture::clickHelp (b);
    EXPECT_EQ (a.getHelpPopup(), nullptr);
    ASSERT_NE (b.getHelpPopup(), nullptr);
    EXPECT_EQ (b.getHelpPopup()->getText(), "Help of b");

    // An empty text only closes.
    a.showHelp ({});
    // The empty text went to a while b's popup was open, so this closing reaches across elements
    // as well.
    EXPECT_EQ (b.getHelpPopup(), nullptr);
    EXPECT_EQ (a.getHelpPopup(), nullptr);

    // The close button closes after its click.
    HelpFixture::clickHelp (b);
    // The button belongs to the popup that it closes, so the popup goes later, from the message
    // loop. The wait asks b for its popup each time instead of keeping a pointer that would
    // dangle.
    b.getHelpPopup()->getCloseButton().onClick();
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return b.getHelpPopup() == nullptr; }, 5000)) << "waited for the close";
}

TEST (MultipageHelpPopups, PopupsAreCentredOnTheirElementInsideTheTopLevel)
{
    struct Case
    {
        const char* where;
        juce::Rectangle<int> element;
        int expectedX; // -1: the bottom case, checked by its y
    };

    // x is the element's centre minus half of 500, held between 0 and 100. Centre: 250 + 50 - 250
    // = 50. Left edge: 0 + 30 - 250 = -220, so 0. Right edge: 540 + 30 - 250 = 320, so 100.
    const Case cases[] = {
        { "centre", { 250, 100, 100, 30 }, 50 },
        { "left edge", { 0, 100, 60, 30 }, 0 },
        { "right edge", { 540, 100, 60, 30 }, 100 },
        { "bottom edge", { 250, 380, 100, 20 }, 50 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        // A fresh fixture for each case keeps the popup of the previous one out of the way.
        HelpFixture h;
        auto& e = h.add (c.element);
        HelpFixture::clickHelp (e);

        auto* popup = e.getHelpPopup();
        ASSERT_NE (popup, nullptr);
        const auto b = popup->getBounds();
        EXPECT_EQ (b.getWidth(), 500) << "a narrow element's popup";
        EXPECT_EQ (b.getX(), c.expectedX);
        EXPECT_GT (b.getHeight(), 0);
        EXPECT_TRUE (h.top.getLocalBounds().contains (b)) << b.toString();
        // The popup overlaps the element's last 6 pixels unless it would leave the top level. An
        // element ending at 130 gives y = 124; one ending at 400 would give 394, so the popup
        // moves up until its bottom is at 400.
        EXPECT_EQ (b.getY(), juce::jmin (c.element.getBottom() - 6, 400 - b.getHeight()));
    }

    // A wide element's popup is its width + 20, still inside.
    HelpFixture h;
    // 560 + 20 = 580 wide, and the centre at 10 + 280 = 290 minus half of 580 gives x = 0 without
    // any clamping.
    auto& wide = h.add ({ 10, 10, 560, 30 });
    HelpFixture::clickHelp (wide);
    EXPECT_EQ (wide.getHelpPopup()->getWidth(), 580);
    EXPECT_EQ (wide.getHelpPopup()->getX(), 0);
}

TEST (MultipageHelpPopups, AnErrorWhileTheHelpIsOpenShowsTheError)
{
    juce::Component top;
    top.setSize (800, 600);
    DialogFixture f;
    // The dialog sits in a larger component here, so the popup has a top level other than the
    // dialog.
    top.addAndMakeVisible (*f.dialog);
    f.setPages ({ checkPage ({ json (R"({"ID": "name", "Help": "Your name", "Fail": "A name is needed"})") }) });
    f.dialog->showFirstPage();

    auto* e = f.element (0);
    HelpFixture::clickHelp (*e);
    ASSERT_NE (e->getHelpPopup(), nullptr);
    EXPECT_EQ (e->getHelpPopup()->getText(), "Your name");

    // The page's check fails with the text under "Fail", so navigate() returns false and puts that
    // text into a popup at the same element whose help is already open.
    EXPECT_FALSE (f.dialog->navigate (true));
    ASSERT_NE (e->getHelpPopup(), nullptr) << "the error does not toggle the open popup away";
    EXPECT_EQ (e->getHelpPopup()->getText(), "A name is needed");

    // A script error of another element closes this one and shows its own.
    f.dialog->showErrorOnPage (static_cast<Dialog::PageBase*> (nullptr));
    // The same element now shows a plain help text again: the earlier error does not stick to it.
    e->showHelp ("Again");
    EXPECT_EQ (e->getHelpPopup()->getText(), "Again");
}

//==============================================================================
TEST (MultipageModalPopups, TheTreeTheButtonsAndTheBackgroundClick)
{
    DialogFixture f;
    f.setPages ({ checkPage ({ json ("{}") }) });
    f.dialog->setSize (800, 600);
    f.dialog->showFirstPage();

    // The same page info is shown three times in this test, so showing or closing a popup must not
    // use it up.
    auto info = checkPage ({ json (R"({"ID": "inPopup", "Store": "yes"})") });
    f.dialog->showModalPopup (info);
    auto* popup = f.dialog->getModalPopup();
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->getParentComponent(), &f.dialog->getBody());
    // The class is stored as an array, even with a single name in it.
    EXPECT_EQ (juce::JSON::toString (popup->getProperties()["class"], true), R"(["modal-bg"])");
    EXPECT_EQ (popup->getOkButton().getProperties()["id"].toString(), "modal-ok");
    EXPECT_EQ (popup->getCancelButton().getProperties()["id"].toString(), "modal-cancel");

    // Its elements do not listen to the dialog's refresh broadcast.
    auto* content = dynamic_cast<factory::Container*> (popup->getContent());
    ASSERT_NE (content, nullptr);
    // The flag is set on the popup's container, while an element on the dialog's own page does not
    // have it.
    EXPECT_TRUE (content->isInsideModalPopup());
    EXPECT_FALSE (f.element (0)->isInsideModalPopup());

    // Without its own object the popup checks into the dialog's values.
    popup->getOkButton().onClick();
    // Ok runs the check of the content first, which writes "yes" under the element's ID, and then
    // closes. The popup counts as closed right after the click, without waiting for a fade.
    EXPECT_FALSE (f.dialog->isModalPopupOpen());
    EXPECT_EQ (f.state->getValue ("inPopup").toString(), "yes");

    // A click on the panel or on the background dismisses; one inside the
    // content does not reach it.
    f.dialog->showModalPopup (info);
    // Fetched again, since the earlier pointer belongs to the popup that was closed.
    popup = f.dialog->getModalPopup();
    // Builds an event that names "originator" as its component but hands it to "target", as
    // happens when a component hears the clicks of its children. It needs no window on the
    // desktop.
    const auto click = [] (juce::Component& target, juce::Component& originator)
    {
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &originator, &originator, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
        target.mouseDown (e);
    };

    // The popup gets both events itself; they differ only in the component they name, so its
    // decision has to rest on that.
    click (*popup, popup->getOkButton());
    EXPECT_TRUE (f.dialog->isModalPopupOpen());
    click (*popup, popup->getPanel());
    EXPECT_FALSE (f.dialog->isModalPopupOpen());

    // A page shown again deletes the popup.
    f.dialog->showModalPopup (info);
    f.dialog->refreshCurrentPage();
    // A null pointer says more than isModalPopupOpen() being false: the component itself is gone
    // and not just dismissed.
    EXPECT_EQ (f.dialog->getModalPopup(), nullptr);
}

TEST (MultipageModalPopups, APageInfoWithoutCreatorGivesAnEmptyPopupThatOkCloses)
{
    DialogFixture f;
    f.dialog->showFirstPage();
    // Built directly from its data and not by the Factory, so the info has nothing to create a
    // page with. The popup must cope with null content, and Ok has no check to run.
    f.dialog->showModalPopup (new Dialog::PageInfo (json (R"({"Type": "Nothing"})")));
    ASSERT_TRUE (f.dialog->isModalPopupOpen());
    EXPECT_EQ (f.dialog->getModalPopup()->getContent(), nullptr);
    f.dialog->getModalPopup()->getOkButton().onClick();
    EXPECT_FALSE (f.dialog->isModalPopupOpen());
}

} // namespace
} // namespace vantor::multipage::test

namespace vantor::multipage::test
{
namespace
{

// The first half has no expectation: it passes if the callbacks still due after the dialog's end
// do no harm while the message loop runs.
TEST (MultipageModalPopups, TheDialogMayGoWhileItsPopupFades)
{
    DialogFixture f;
    f.dialog->setSize (800, 600);
    f.dialog->showFirstPage();
    f.dialog->showModalPopup (checkPage ({ json ("{}") }));
    f.dialog->getModalPopup()->dismiss();
    f.dialog.reset();
    // Runs the message loop, so that timers and messages left over from the fade get their chance
    // to fire.
    vantor::test::pumpFor (200);

    // A help popup that fades in, in a top level that outlives the dialog:
    // it goes with its element.
    juce::Component top;
    top.setSize (800, 600);
    DialogFixture g;
    top.addAndMakeVisible (*g.dialog);
    g.setPages ({ checkPage ({ json (R"({"ID": "name", "Help": "Your name"})") }) });
    g.dialog->showFirstPage();
    g.element (0)->showHelp ("Your name");
    // The two children are the dialog and the popup beside it. Since the popup is no child of the
    // dialog, deleting the dialog does not remove it by parentage; its element has to.
    ASSERT_EQ (top.getNumChildComponents(), 2);
    g.dialog.reset();
    EXPECT_EQ (top.getNumChildComponents(), 0);
    vantor::test::pumpFor (300);
}

TEST (MultipageProjectProperties, TheEditorListsTheSettingsAndItsCheckAppliesThem)
{
    DialogFixture f (R"({"Properties": {"Header": "Old", "Subtitle": "Sub"}})");
    f.dialog->showFirstPage();

    // An empty list to be filled: the editor adds three groups to it and sets its customCheck.
    auto info = Factory().createPageInfo (json (R"({"Type": "List"})"));
    f.dialog->createProjectPropertiesEditor (*info);
    ASSERT_EQ (info->childItems.size(), 3);

    juce::StringArray ids;

    for (auto* child : info->childItems)
    {
        ids.add (child->data["ID"].toString());
        // With UseChildState the values of a group lie under its own ID, which is the nested shape
        // of "edited" further down.
        EXPECT_TRUE ((bool) child->data["Foldable"] && (bool) child->data["Folded"] && (bool) child->data["UseChildState"]);
    }

    EXPECT_EQ (ids.joinIntoString (","), "Properties,LayoutData,StyleData");

    // Joins the list into "ID:Type" pairs, so one comparison covers names, types and order. The
    // list must have a "Children" array, as the pointer is dereferenced unchecked.
    const auto idsOf = [] (const juce::var& list)
    {
        juce::StringArray names;

        for (auto& c : *list["Children"].getArray())
            names.add (c["ID"].toString() + ":" + c["Type"].toString());

        return names.joinIntoString (",");
    };

    EXPECT_EQ (idsOf (info->childItems[0]->data), "Header:TextInput,Subtitle:TextInput,Image:Choice,ProjectName:TextInput,Company:TextInput,"
                                                   "Version:TextInput,BinaryName:TextInput,UseGlobalAppData:Button,Icon:Choice");
    EXPECT_EQ (idsOf (info->childItems[1]->data), "StyleSheet:Choice,Style:CodeEditor,UseViewport:Button,ConfirmClose:TextInput,"
                                                   "CloseMessage:TextInput,DialogWidth:TextInput,DialogHeight:TextInput");
    EXPECT_EQ (info->childItems[0]->data["Children"][0]["Value"].toString(), "Old");
    // Only the end is compared, which leaves room for entries ahead of the six built-in names.
    EXPECT_TRUE (info->childItems[1]->data["Children"][0]["Items"].toString().endsWith ("None\nProperty Editor\nRawHTML\nDark\nBright\nModalPopup"));

    // Checked by samples: a colour gets a chooser and the font a text field, while two of the
    // colours are not offered.
    const auto styleIds = idsOf (info->childItems[2]->data);
    EXPECT_TRUE (styleIds.contains ("textColour:ColourChooser")) << styleIds;
    EXPECT_TRUE (styleIds.contains ("Font:TextInput")) << styleIds;
    EXPECT_FALSE (styleIds.contains ("codeColour")) << styleIds;
    EXPECT_FALSE (styleIds.contains ("tableBgColour")) << styleIds;

    // The check applies what was edited.
    ASSERT_TRUE (info->customCheck);
    auto edited = json (R"({"Properties": {"Header": "New", "Subtitle": "Also new"}, "LayoutData": {"StyleSheet": "Bright"},
                            "StyleData": {"FontSize": 21}})");
    // The check runs without a page, and its effect on the dialog is visible as soon as it
    // returns.
    EXPECT_TRUE (info->customCheck (nullptr, edited).wasOk());
    EXPECT_EQ (f.dialog->getTitleText(), "New");
    EXPECT_EQ (f.dialog->getProperties()["Subtitle"].toString(), "Also new");
    EXPECT_NE (f.dialog->getProperties().getDynamicObject(), edited["Properties"].getDynamicObject()) << "a copy";
    EXPECT_EQ (f.dialog->getLayoutData().styleSheet, "Bright");
    EXPECT_EQ (f.dialog->getStyleData().fontSize, 21.0f);

    // The test does not load the style itself, so the Bright background shows that the check also
    // rebuilt the collection.
    const auto body = f.dialog->getCollection().getForComponent (f.dialog.get(), simple_css::Selector (simple_css::ElementType::Body));
    ASSERT_NE (body, nullptr);
    EXPECT_TRUE (body->getPropertyValue ({ "background-color", simple_css::PseudoState (0) }).toString().containsIgnoreCase ("cccccf"));
}

TEST (MultipageDialog, DefaultFontAndGlobalStateOfComponents)
{
    DialogFixture f (R"({"GlobalState": {"volume": 0.5}})");
    f.setPages ({ checkPage ({ json ("{}") }) });
    f.dialog->showFirstPage();
    auto* inside = f.element (0);
    juce::Component outside;

    // The static lookup starts from a component and finds the dialog around it. A component
    // outside any dialog gets the default passed in, even for a key that the state has.
    EXPECT_EQ ((double) Dialog::getGlobalState (*inside, "volume", 1.0), 0.5);
    EXPECT_EQ ((double) Dialog::getGlobalState (*inside, "missing", 1.0), 1.0);
    // A null ID gives the whole state, and as the same object, so a change made through it reaches
    // the dialog's state.
    EXPECT_EQ (Dialog::getGlobalState (*inside, {}, {}).getDynamicObject(), f.state->getGlobalState().getDynamicObject());
    EXPECT_EQ ((double) Dialog::getGlobalState (outside, "volume", 1.0), 1.0);

    EXPECT_EQ (Dialog::getDefaultFont (*inside).first.getHeight(), f.dialog->getStyleData().fontSize);
    EXPECT_EQ (Dialog::getDefaultFont (*inside).second, f.dialog->getStyleData().textColour);
    // Without a dialog around the component there is no style data to ask, so the text colour
    // falls back to white.
    EXPECT_EQ (Dialog::getDefaultFont (outside).second, juce::Colours::white);

    for (const char* icon : { "stop", "retry", "close", "help", "add", "edit" })
        EXPECT_FALSE (f.dialog->createPath (icon).isEmpty()) << icon;

    EXPECT_TRUE (f.dialog->createPath ("other").isEmpty());
    EXPECT_EQ (f.dialog->findPageBaseForID ("nothing"), nullptr);
    EXPECT_EQ (f.dialog->findPageBaseForInfoObject (inside->getInfoObject()), inside);
    // The round trip through text makes an equal but separate object, which must not be found.
    EXPECT_EQ (f.dialog->findPageBaseForInfoObject (json (juce::JSON::toString (inside->getInfoObject()))), nullptr) << "identity, not equal contents";
}

} // namespace
} // namespace vantor::multipage::test
