// Snapshots of a three-page dialog in the dark and the bright sheet, and of
// a dialog whose sheets have no "body" rule, compared with tests/ui/data.

#include "dialogs/multipage/inputs/TextInput.h"
#include "tests/dialogs/multipage/DialogTestSupport.h"
#include "ui/interface/ComponentHelpers.h"
#include "tests/support/display/ImageComparison.h"

namespace vantor::multipage::test
{
namespace
{

// Stand-ins for the input and button elements: a page element holding the
// stock widget the sheets style as "input" and "button".
struct SnapInput : public Dialog::PageBase
{
    SnapInput (Dialog& d, int width, const juce::var& description) : PageBase (d, width, description)
    {
        // The element takes the full width and gets its height from the editor inside it.
        setDefaultStyleSheet ("display: flex; flex-direction: row; width: 100%; height: auto;");
        // The second argument suppresses the change message, so no listener reacts to the text
        // being set up.
        editor.setText ("Velmora Sounds", false);
        // The editor is a stock component without a style method of its own, so the static form is
        // used. Growing by 1 lets it fill the row.
        FlexboxComponent::setDefaultStyleSheet (editor, "flex-grow: 1;");
        addFlexItem (editor);
    }

    static const juce::Identifier& getStaticId()
    {
        static const juce::Identifier typeId ("SnapInput");
        return typeId;
    }

    void refreshFromState() override { refreshCommon(); }
    // There is nothing to store, and the constant ok means that the page never holds back navigate
    // (true).
    juce::Result checkAndStore (juce::var) override { return juce::Result::ok(); }

    juce::TextEditor editor;
};

struct SnapButton : public Dialog::PageBase
{
    SnapButton (Dialog& d, int width, const juce::var& description) : PageBase (d, width, description)
    {
        // It grows instead of taking 100% of the width, so two of them can share one row of a
        // "Column" page.
        setDefaultStyleSheet ("display: flex; flex-grow: 1; height: auto;");
        button.setButtonText (infoObject["Text"].toString());
        FlexboxComponent::setDefaultStyleSheet (button, "flex-grow: 1;");
        addFlexItem (button);
    }

    static const juce::Identifier& getStaticId()
    {
        static const juce::Identifier typeId ("SnapButton");
        return typeId;
    }

    void refreshFromState() override { refreshCommon(); }
    juce::Result checkAndStore (juce::var) override { return juce::Result::ok(); }

    juce::TextButton button;
};

juce::File references() { return juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/data"); }
juce::File output() { return vantor::test::testHome().getChildFile ("multipage-dialog"); }

// Gives an empty string when the picture matches and a message otherwise, so callers compare with
// an empty string and a failure prints the reason. The fixed scale of 1 ties the image size to the
// component's own size and not to the display.
juce::String compare (Dialog& d, const juce::String& name)
{
    return vantor::test::checkAgainstReference (d.createComponentSnapshot (d.getLocalBounds(), true, 1.0f), references(), output(), name);
}

TEST (MultipageDialogSnapshots, ThreePagesInDarkAndBright)
{
    for (const char* sheet : { "Dark", "Bright" })
    {
        SCOPED_TRACE (sheet);
        auto description = json (R"({
            "Properties": {"Header": "Install the library", "Subtitle": "Three short steps"},
            "LayoutData": {"DialogWidth": 640, "DialogHeight": 420},
            "Children": [{"Type": "List"}, {"Type": "Column"}, {"Type": "List"}]
        })");
        description["LayoutData"].getDynamicObject()->setProperty ("StyleSheet", sheet);

        auto state = makeState (description);
        Dialog d (description, *state);
        // The next lines index pages 0 and 1, so a wrong count has to end the test here.
        ASSERT_EQ (d.getNumPages(), 3);
        d.getPageInfos()[0]->childItems.add (Dialog::PageInfo::createInfo<SnapInput>());
        d.getPageInfos()[1]->addChild<SnapButton> ({ { mpid::Text, "Download" } });
        d.getPageInfos()[1]->addChild<SnapButton> ({ { mpid::Text, "Locate" } });

        d.showFirstPage();
        // Lays the page out at once, since the snapshot follows without the message loop running
        // in between.
        d.resized();
        // The reference name contains the sheet in lower case: "Dark" gives
        // multipage-dialog-dark-page1.
        EXPECT_EQ (compare (d, juce::String ("multipage-dialog-") + juce::String (sheet).toLowerCase() + "-page1"), juce::String());

        ASSERT_TRUE (d.navigate (true));
        d.resized();

        // JUCE's bar shows a new value at its next timer tick: the snapshot
        // of page 2 waits for the bar to draw its fill to the half (a row
        // whose left and right quarters differ).
        auto& bar = d.getProgressBar();
        // For a bar 400 wide it compares x = 100 with x = 300. A fill that ends at 200 covers the
        // first but not the second, while an empty or full bar looks the same at both.
        const auto halfShown = [&bar]
        {
            const auto image = bar.createComponentSnapshot (bar.getLocalBounds(), true, 1.0f);

            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt (image.getWidth() / 4, y) != image.getPixelAt (image.getWidth() * 3 / 4, y))
                    return true;

            return false;
        };
        ASSERT_TRUE (vantor::test::pumpUntil (halfShown, 20000)) << "waited for the bar to show page 2's progress";

        EXPECT_EQ (compare (d, juce::String ("multipage-dialog-") + juce::String (sheet).toLowerCase() + "-page2"), juce::String());
    }
}

TEST (MultipageDialogSnapshots, SheetsWithoutABodyRuleGiveTheRedPicture)
{
    juce::TemporaryFile rootFolder;
    const auto root = rootFolder.getFile();
    ASSERT_TRUE (root.createDirectory());
    // The file has rules for the header and the title only, and the "Style" text below adds just
    // the footer. Both sources therefore leave the body without a rule.
    ASSERT_TRUE (root.getChildFile ("plain.css").replaceWithText ("#header { background: #202830; padding: 10px; } "
                                                                  "#title { color: white; font-size: 20px; }"));

    // "${plain}" names the asset by its ID. Its file name is relative, so it is found through the
    // root folder handed to makeState().
    auto description = json (R"({
        "LayoutData": {"DialogWidth": 320, "DialogHeight": 200, "StyleSheet": "${plain}",
                       "Style": "#footer { background: #303030; padding: 10px; }"},
        "Assets": [{"ID": "plain", "Filename": "plain.css", "RelativePath": true}]
    })");

    auto state = makeState (description, root);
    Dialog d (description, *state);
    d.showFirstPage();
    d.resized();

    const auto image = d.createComponentSnapshot (d.getLocalBounds(), true, 1.0f);
    // The point is on the centre line, 10 pixels below the middle, between header and footer. The
    // red is the one an unknown sheet name gives, although here the sheets do have rules.
    EXPECT_EQ (image.getPixelAt (160, 110), juce::Colour (0xFFFF0000)) << "the content shows the red background";
    EXPECT_EQ (vantor::test::checkAgainstReference (image, references(), output(), "multipage-dialog-no-body"), juce::String());
}

} // namespace
} // namespace vantor::multipage::test

namespace vantor::multipage::test
{
namespace
{

// The labelled inputs on one dark page, the text input's popup open on two
// suggestions.
TEST (MultipageDialogSnapshots, APageOfInputsInDark)
{
    // The three "size" buttons share one ID and so one value in the state, which is set to 1
    // below.
    auto description = json (R"({
        "Properties": {"Header": "Settings", "Subtitle": "Inputs"},
        "LayoutData": {"DialogWidth": 640, "DialogHeight": 760, "StyleSheet": "Dark"},
        "Children": [{"Type": "List", "Children": [
            {"Type": "Button", "ID": "agree", "Text": "Agree"},
            {"Type": "Button", "ID": "size", "Text": "Small"},
            {"Type": "Button", "ID": "size", "Text": "Medium"},
            {"Type": "Button", "ID": "size", "Text": "Large"},
            {"Type": "Choice", "ID": "mode", "Text": "Mode", "Items": ["Fast", "Exact"]},
            {"Type": "FileSelector", "ID": "folder", "Text": "Folder", "Directory": true},
            {"Type": "ColourChooser", "ID": "colour", "Text": "Colour"},
            {"Type": "TextInput", "ID": "name", "Text": "Name", "Items": ["Alpha", "Alpine", "Beta"]}]}]
    })");

    auto state = makeState (description);
    // The values go into the state before the dialog is built, so the page finds them when it is
    // first shown.
    state->getGlobalState().getDynamicObject()->setProperty ("size", 1);
    state->getGlobalState().getDynamicObject()->setProperty ("agree", true);
    // With its alpha byte the colour is 4281364672, above the largest 32-bit int (2147483647), so
    // it is stored as a 64-bit value to stay positive.
    state->getGlobalState().getDynamicObject()->setProperty ("colour", (juce::int64) 0xff3070c0);
    Dialog d (description, *state);
    d.showFirstPage();
    d.resized();

    factory::TextInput* input = nullptr;
    // Returning true ends the walk. That is essential: each visit overwrites "input", so going on
    // past the match would set it back to null.
    vantor::ComponentHelpers::callRecursive<juce::Component> (&d, [&] (juce::Component* c)
    {
        input = dynamic_cast<factory::TextInput*> (c);
        return input != nullptr;
    });
    ASSERT_NE (input, nullptr);

    // The text is set without a change message, so the suggestions have to be asked for by hand on
    // the next line.
    input->getEditor().setText ("alp", false);
    input->updateAutocomplete ("alp");
    auto* popup = input->getAutocomplete();
    ASSERT_NE (popup, nullptr);
    // "alp" matches without regard to case and keeps the order of the items; "Beta" drops out.
    EXPECT_EQ (popup->getVisibleItems().joinIntoString (","), "Alpha,Alpine");

    // The popup is a child of the dialog, so the editor's bounds are converted to the dialog's
    // coordinates before they are compared.
    const auto editor = d.getLocalArea (&input->getEditor(), input->getEditor().getLocalBounds());
    EXPECT_EQ (popup->getParentComponent(), &d);
    // The popup hangs from the editor's lower edge and extends 10 pixels past it on both sides: an
    // editor at x = 200 and 300 wide gives x = 190 and a width of 320.
    EXPECT_EQ (popup->getBounds(), juce::Rectangle<int> (editor.getX() - 10, editor.getBottom(), editor.getWidth() + 20, 137));

    // A picture taken during the fade would depend on timing, so the snapshot waits for full
    // opacity.
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return popup->getAlpha() >= 1.0f; }, 5000)) << "waited for the popup's fade-in";
    vantor::test::pumpFor (50);
    EXPECT_EQ (compare (d, "multipage-dialog-dark-inputs"), juce::String());
}

} // namespace
} // namespace vantor::multipage::test
