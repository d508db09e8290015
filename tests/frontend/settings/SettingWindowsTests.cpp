// The settings window over the plug-in's settings: its tabs, sections and
// rows, the check of every edit with its question, Save, Cancel and Undo,
// the rebuild after a new key, the layout and the drawings against stored
// PNGs (tests/ui/lookandfeel/images, per channel within 8 on all but 0.5 %
// of the pixels); the device dialog's layout and its Apply.

#include "frontend/presets/AutoSaver.h"
#include "frontend/processor/AudioDeviceDialog.h"
#include "frontend/processor/FrontendProcessor.h"
#include "frontend/settings/SettingWindows.h"
#include "docs/display/MarkdownHelpButton.h"
#include "ui/infrastructure/TopLevelWindowWithOptionalOpenGL.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/frontend/processor/SilentDevices.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/support/display/RecordingDialogs.h"
#include "tests/ui/lookandfeel/LookAndFeelTestSupport.h"
#include "ui/dialogs/MessageWindows.h"
#include "ui/editors/FileNameValuePropertyComponent.h"
#include "ui/editors/ToggleButtonListPropertyComponent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>

using namespace vantor;
using vantor::test::FreshMachine;
namespace Settings = vantor::VantorSettings;

namespace
{

// Drives a settings window by calling its own callbacks and rows directly, then reads the effects
// in three places: the stored settings tree, the autosaver's timer and the desktop's scale factor.
// Every test starts from its own FreshMachine and processor, and dialogs go to a recorder that
// takes its answers from a queue. The window lives on the heap and may delete itself, so the
// fixture holds it by SafePointer and rows have to be looked up again after a rebuild. Edits act
// at once, while outside changes and rebuilds arrive by message and need the pump.
class SettingWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tests that need to act while a question is open put their own function here. From then
        // on the question's text is no longer collected in alertMessages.
        dialogs.onAlertWindow = [this] (juce::AlertWindow& w)
        {
            // The question's text sits in a custom component of the alert window. With the
            // window's name in front, an entry reads "Wrong input: The autosave interval ...".
            for (int i = 0; i < w.getNumCustomComponents(); ++i)
                if (auto* m = dynamic_cast<MessageWithIcon*> (w.getCustomComponent (i)))
                    alertMessages.add (w.getName() + ": " + m->getMessage());
        };
    }

    void TearDown() override
    {
        // Deletes nothing when Save or Cancel has already closed the window, as the SafePointer is
        // null by then. It has to happen here because the window works on settings that belong to
        // the processor, which dies with the fixture's members after TearDown.
        delete window.getComponent();
        // The scale belongs to the whole process, so a test that picks 125% would otherwise change
        // the next test's starting point.
        juce::Desktop::getInstance().setGlobalScaleFactor (scaleBefore);
    }

    Settings::Data& settings() { return *processor->getSettingsObject(); }

    // An empty list opens the window over all categories. The pointer tracks one window only:
    // close the last one before opening another, or TearDown will not delete the earlier one.
    SettingWindows& open (const juce::Array<juce::Identifier>& categories = {})
    {
        window = new SettingWindows (settings(), categories);
        return *window;
    }

    // The row of a key in the open window.
    template <typename RowType = juce::PropertyComponent>
    RowType* row (const juce::Identifier& key)
    {
        // Rows are found by their displayed name. The result is null both when the key has no row
        // and when its row is of another kind, so a null check on a typed lookup also checks the
        // kind. The pointer holds until the next rebuild.
        for (auto* r : window->getRows())
            if (r->getName() == Settings::getPrettyName (key))
                return dynamic_cast<RowType*> (r);

        return nullptr;
    }

    juce::var stored (const juce::Identifier& key)
    {
        // A missing section or key gives an invalid ValueTree, whose property is a void var, so
        // such a key reads as empty text instead of failing.
        return settings().getValueTree().getChildWithName ("OtherSettings").getChildWithName (key)["value"];
    }

    // The timer counts in milliseconds: an interval of 600000 gives 10.
    int autosaveMinutes() { return processor->getAutoSaver().getTimerInterval() / 60000; }

    juce::StringArray rowKeys()
    {
        juce::StringArray keys;

        for (auto* r : window->getRows())
            keys.add (r->getName().removeCharacters (" "));

        return keys;
    }

    // The order of these members matters. The machine and the dialog handler are in place before
    // the processor is created, and as members die in reverse order, both are still there when it
    // goes.
    FreshMachine machine;
    test::RecordingDialogs dialogs;
    platform::ScopedDialogHandler dialogScope { dialogs };
    juce::StringArray alertMessages;
    std::unique_ptr<FrontendProcessor> processor = test::createProcessor();
    juce::Component::SafePointer<SettingWindows> window;
    // Initialised after the processor, so a scale set while creating it counts as the starting
    // value.
    const float scaleBefore = juce::Desktop::getInstance().getGlobalScaleFactor();
};

// Looks at direct children only and returns the first that fits, or null.
template <typename ChildType>
ChildType* childOf (juce::Component& c)
{
    for (auto* child : c.getChildren())
        if (auto* t = dynamic_cast<ChildType*> (child))
            return t;

    return nullptr;
}

// Picks a choice of a choice row as its combo box does.
void choose (juce::ChoicePropertyComponent* row, int index)
{
    // A failed ASSERT leaves only this helper, and the calling test runs on.
    ASSERT_NE (row, nullptr);
    auto* box = childOf<juce::ComboBox> (*row);
    ASSERT_NE (box, nullptr);
    // Combo box ids start at 1 because JUCE keeps 0 for "nothing selected", so index 3 is id 4.
    // The synchronous notification lets the row store its choice before this returns, and callers
    // check the stored value on the next line.
    box->setSelectedId (index + 1, juce::sendNotificationSync);
}

// Gives the same form as rowKeys() joined with spaces, so one comparison covers both the set of
// keys and their order.
juce::String joinedKeys (const juce::Identifier& category)
{
    juce::StringArray keys;

    for (const auto& k : Settings::Data::getKeysOf (category))
        keys.add (k.toString());

    return keys.joinIntoString (" ");
}

//==============================================================================
TEST_F (SettingWindowsTest, OpensOverTheProductsCategoriesWithOneRowPerKey)
{
    auto& w = open();

    EXPECT_EQ (w.getBounds(), juce::Rectangle<int> (0, 0, 800, 650));

    // A tab shows when one of its categories is there to be shown. Here that is only
    // "OtherSettings", which belongs to Development; "All" shows beside it.
    const std::pair<SettingWindows::Tab, bool> visibility[] = {
        { SettingWindows::ProjectTab, false }, { SettingWindows::DevelopmentTab, true },
        { SettingWindows::DocumentationTab, false }, { SettingWindows::OstrinWorkbenchTab, false },
        { SettingWindows::AudioMidiTab, false }, { SettingWindows::AllTab, true },
    };

    for (const auto& [tab, visible] : visibility)
        EXPECT_EQ (w.getTab (tab).isVisible(), visible) << w.getTab (tab).getButtonText();

    EXPECT_TRUE (w.getTab (SettingWindows::AllTab).getToggleState());
    // The shown categories are the ones asked for, including those with no section in the tree.
    // The panel's section names below list only those that exist.
    EXPECT_EQ (w.getShownCategories(), Settings::Data::getAllIds());
    EXPECT_EQ (w.getContent().getPanel().getSectionNames(), juce::StringArray ({ "Other Settings" }));
    EXPECT_EQ (rowKeys().joinIntoString (" "), joinedKeys ("OtherSettings"));
    ASSERT_EQ (w.getRows().size(), 10);

    // The choosers: a folder for the sample path, a file for the editor.
    const std::pair<const char*, const char*> choosers[] = { { "GlobalSamplePath", "Select Folder" },
                                                             { "ExternalEditorPath", "Select File" } };

    for (const auto& [key, title] : choosers)
    {
        auto* chooser = row<FileNameValuePropertyComponent> (key);
        ASSERT_NE (chooser, nullptr) << key;
        auto& f = chooser->getFilenameComponent();
        // Called directly instead of through a click, so the chooser is asked for before the next
        // line and the recorder has its title.
        f.buttonClicked (&f.browseButton);
        EXPECT_EQ (dialogs.fileChooserTitles.joinIntoString (""), title) << key;
        // Cleared so that the next round's joined text holds its own title alone.
        dialogs.fileChooserTitles.clear();
    }

    // A Yes/No switch reads the stored text and writes "Yes" or "No".
    auto* autosave = row<juce::BooleanPropertyComponent> ("EnableAutosave");
    ASSERT_NE (autosave, nullptr);
    auto* toggle = childOf<juce::ToggleButton> (*autosave);
    ASSERT_NE (toggle, nullptr);
    EXPECT_EQ (toggle->getButtonText(), "Enabled");
    EXPECT_NE (dynamic_cast<BlackTextButtonLookAndFeel*> (&toggle->getLookAndFeel()), nullptr);
    EXPECT_EQ (autosave->findColour (juce::BooleanPropertyComponent::backgroundColourId), juce::Colours::transparentBlack);
    EXPECT_TRUE (autosave->getState()) << "the stored \"Yes\"";
    // The edit reaches the tree and the autosaver before setState returns, so both are checked
    // without pumping messages.
    autosave->setState (false);
    EXPECT_EQ (stored ("EnableAutosave").toString(), "No");
    EXPECT_FALSE (processor->getAutoSaver().isTimerRunning());
    autosave->setState (true);
    EXPECT_EQ (stored ("EnableAutosave").toString(), "Yes");
    EXPECT_TRUE (processor->getAutoSaver().isTimerRunning());

    // A text row takes at most 1024 characters.
    auto* interval = row<juce::TextPropertyComponent> ("AutosaveInterval");
    ASSERT_NE (interval, nullptr);
    EXPECT_EQ (interval->getText(), "5");
    auto* label = dynamic_cast<juce::Label*> (interval->getChildComponent (0));
    ASSERT_NE (label, nullptr);
    label->showEditor();
    ASSERT_NE (label->getCurrentTextEditor(), nullptr);
    // Emptied first so that the whole limit is free. The text then goes in with insertTextAtCaret
    // because that passes the editor's input filter, as typing does, while setText would bypass
    // it. Of the 2000 characters, 1024 remain.
    label->getCurrentTextEditor()->setText ({});
    label->getCurrentTextEditor()->insertTextAtCaret (juce::String::repeatedString ("7", 2000));
    EXPECT_EQ (label->getCurrentTextEditor()->getTotalNumChars(), 1024);
    // Passing true discards the editor's contents, so the row of sevens never becomes an edit and
    // raises no question.
    label->hideEditor (true);

    // A choice row writes the choice text itself.
    auto* scale = row<juce::ChoicePropertyComponent> ("GlobalVantorScaleFactor");
    ASSERT_NE (scale, nullptr);
    EXPECT_EQ (scale->getChoices(), Settings::getOptionsFor ("GlobalVantorScaleFactor"));
    ASSERT_NE (childOf<juce::ComboBox> (*scale), nullptr);
    EXPECT_EQ (childOf<juce::ComboBox> (*scale)->getText(), "100%");
    // Index 3 is the choice "125%". It is stored as that text and applied to the desktop as the
    // factor 1.25.
    choose (scale, 3);
    EXPECT_EQ (stored ("GlobalVantorScaleFactor").toString(), "125%");
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.25f);

    // Every row carries its key's help text.
    for (auto* r : w.getRows())
    {
        const auto key = r->getName().removeCharacters (" ");
        EXPECT_TRUE (Settings::getHelpText (key).isNotEmpty()) << key;
        EXPECT_EQ (r->getProperties()[SettingWindows::helpTextProperty].toString(), Settings::getHelpText (key)) << key;
    }

    // "Development" shows the same single section: its other categories do
    // not exist.
    w.getTab (SettingWindows::DevelopmentTab).setToggleState (true, juce::sendNotificationSync);
    // The tabs exclude each other: switching Development on has switched "All" off.
    EXPECT_FALSE (w.getTab (SettingWindows::AllTab).getToggleState());
    EXPECT_EQ (w.getShownCategories(), juce::Array<juce::Identifier> ({ "CompilerSettings", "ScriptingSettings", "OtherSettings" }));
    EXPECT_EQ (w.getContent().getPanel().getSectionNames(), juce::StringArray ({ "Other Settings" }));
    EXPECT_EQ (w.getRows().size(), 10);

    // The search keeps the keys that hold its text, in any case.
    const std::pair<const char*, juce::String> searches[] = { { "AUTOSAVE", "EnableAutosave AutosaveInterval" },
                                                              { "path", "GlobalSamplePath ExternalEditorPath" },
                                                              { "nothing like it", "" },
                                                              { "", joinedKeys ("OtherSettings") } };

    for (const auto& [text, keys] : searches)
    {
        // With false the editor sends no change message, so the listener is called by hand on the
        // next line. Outside an edit the search rebuilds the rows at once, and they can be read
        // straight away.
        w.getSearchEditor().setText (text, false);
        w.textEditorTextChanged (w.getSearchEditor());
        EXPECT_EQ (rowKeys().joinIntoString (" "), keys) << text;
        // A search without a hit drops the section's heading too, not only its rows.
        EXPECT_EQ (w.getContent().getPanel().getSectionNames().size(), keys.isEmpty() ? 0 : 1) << text;
    }
}

TEST_F (SettingWindowsTest, OtherListsShowTheirTabsAndKeysWithoutHelpCarryNone)
{
    {
        const juce::ScopedWriteLock sl (settings().getTreeLock());
        juce::ValueTree workbench ("OstrinWorkbenchSettings");
        // The section gets its keys while still detached, so it joins the settings tree complete.
        settings().addMissingSettings (workbench);
        settings().getValueTree().appendChild (workbench, nullptr);
    }

    // Two categories that exist and one that does not. The unknown one still counts as shown,
    // since it was asked for, but it has no name, no section and no effect on the rest.
    auto& w = open ({ "OstrinWorkbenchSettings", "OtherSettings", "NoSuchSettings" });

    EXPECT_TRUE (w.getTab (SettingWindows::OstrinWorkbenchTab).isVisible());
    EXPECT_TRUE (w.getTab (SettingWindows::DevelopmentTab).isVisible());
    EXPECT_FALSE (w.getTab (SettingWindows::ProjectTab).isVisible());
    EXPECT_TRUE (w.isShownCategory ("NoSuchSettings"));
    EXPECT_FALSE (w.isShownCategory ("AudioSettings"));
    EXPECT_EQ (w.getCategoryName ("OstrinWorkbenchSettings"), "Ostrin Workbench Settings");
    EXPECT_EQ (w.getCategoryName ("NoSuchSettings"), "");
    EXPECT_EQ (w.getContent().getPanel().getSectionNames(), juce::StringArray ({ "Ostrin Workbench Settings", "Other Settings" }));

    auto* playOnRecompile = row ("PlayOnRecompile");
    auto* addFade = row ("AddFade");
    ASSERT_NE (playOnRecompile, nullptr);
    ASSERT_NE (addFade, nullptr);
    EXPECT_EQ (playOnRecompile->getProperties()[SettingWindows::helpTextProperty].toString(), Settings::getHelpText ("PlayOnRecompile"));
    // Without a help text the property is absent, not stored as an empty string.
    EXPECT_FALSE (addFade->getProperties().contains (SettingWindows::helpTextProperty));

    // The tabs stack under the search row, "All" first.
    EXPECT_EQ (w.getTab (SettingWindows::AllTab).getBounds(), juce::Rectangle<int> (1, 83, 120, 40));
    // Each tab is 40 high, so they start at 83, 123 and 163. Hidden tabs leave no gap.
    EXPECT_EQ (w.getTab (SettingWindows::DevelopmentTab).getBounds(), juce::Rectangle<int> (1, 123, 120, 40));
    EXPECT_EQ (w.getTab (SettingWindows::OstrinWorkbenchTab).getBounds(), juce::Rectangle<int> (1, 163, 120, 40));
}

//==============================================================================
TEST_F (SettingWindowsTest, EveryEditIsCheckedAndAppliedAtOnce)
{
    auto& w = open();
    auto* interval = row<juce::TextPropertyComponent> ("AutosaveInterval");
    ASSERT_NE (interval, nullptr);

    const juce::String wrongInput = "Wrong input: The autosave interval must be between 1 and 30 minutes\n"
                                    "Press OK to load the default value.";

    struct Case
    {
        // One edit and what must follow it. An answer of -1 means that no question is expected and
        // none is queued; 1 is OK and 0 is Cancel.
        const char* typed;
        int answer;          // to the question, when one is asked
        const char* question;
        const char* storedAfter;
        int minutesAfter;
    };

    // The order matters, as each case starts from the minutes the one before it left. The fourth
    // keeps 12 because the third applied it. The values 0 and 31 lie just outside the accepted
    // range of 1 to 30.
    const Case cases[] = {
        { "10", -1, "", "10", 10 },
        { "0", 1, "asked", "5", 5 },       // OK loads the default and applies it
        { "12", -1, "", "12", 12 },
        { "0", 0, "asked", "0", 12 },      // Cancel keeps 0 and applies nothing
        { "31", 1, "asked", "5", 5 },
    };

    for (const auto& c : cases)
    {
        alertMessages.clear();
        dialogs.alerts.clear();

        // Queued before the edit because the question is asked and answered inside setText. An
        // empty queue afterwards shows that the answer was used.
        if (c.answer >= 0)
            dialogs.alertAnswers.push_back (c.answer);

        interval->setText (c.typed);

        EXPECT_EQ (alertMessages.joinIntoString ("|"), juce::String (c.question).isEmpty() ? juce::String() : wrongInput) << c.typed;
        EXPECT_EQ (stored ("AutosaveInterval").toString(), c.storedAfter) << c.typed;
        EXPECT_EQ (autosaveMinutes(), c.minutesAfter) << c.typed;
        EXPECT_TRUE (dialogs.alertAnswers.empty()) << c.typed;
    }

    // "Undo" takes back the last edit and applies what it restores.
    interval->setText ("20");
    interval->setText ("25");
    EXPECT_EQ (autosaveMinutes(), 25);
    // Each edit is its own undo step: from 25 this goes back to 20 and not to the value before
    // both edits.
    w.buttonClicked (&w.getUndoButton());
    EXPECT_EQ (stored ("AutosaveInterval").toString(), "20");
    EXPECT_EQ (autosaveMinutes(), 20);

    // A rebuild asked for while the question is open (its modal loop
    // delivers messages) waits until the edit is over: the row that is
    // editing stays alive.
    // (A rebuild deletes the rows: a new one may take an old one's address.)
    const juce::Component::SafePointer<juce::PropertyComponent> editingRow (interval);
    int rowsKept = 0;
    dialogs.onAlertWindow = [&] (juce::AlertWindow&)
    {
        // Asks for a rebuild in both ways the window knows, by a change message and by a changed
        // search, while setText is still on the stack. Deleting the rows here would leave that
        // call running in a dead object.
        w.changeListenerCallback (nullptr);
        w.textEditorTextChanged (w.getSearchEditor());
        // Counted instead of just checked, so the 1 expected below also proves that the question
        // came up exactly once.
        rowsKept += editingRow != nullptr ? 1 : 0;
    };
    dialogs.alertAnswers.push_back (1);
    interval->setText ("0");
    EXPECT_EQ (rowsKept, 1);
    EXPECT_NE (editingRow.getComponent(), nullptr) << "not rebuilt inside the edit";
    EXPECT_EQ (stored ("AutosaveInterval").toString(), "5");
    ASSERT_TRUE (test::pumpUntil ([&] { return editingRow == nullptr; })) << "waited for the rebuild after the edit";
    EXPECT_EQ (w.getRows().size(), 10);
    // The old pointer dangles after the rebuild, so the row has to be looked up again.
    interval = row<juce::TextPropertyComponent> ("AutosaveInterval");
    ASSERT_NE (interval, nullptr);

    // A key changed elsewhere is checked too, once its writer has let go of
    // the tree's lock: while the question is open another thread can read
    // the settings.
    dialogs.onAlertWindow = [this] (juce::AlertWindow&)
    {
        // The attempt needs a thread of its own: JUCE's ReadWriteLock lets the thread that holds
        // the write lock read as well, so a try from this thread would succeed even inside the
        // lock.
        auto reader = std::async (std::launch::async, [this]
        {
            // Returns at once with false when a writer holds the lock, so the reader cannot hang
            // on it.
            if (! settings().getTreeLock().tryEnterRead())
                return false;

            settings().getTreeLock().exitRead();
            return true;
        });

        const auto answered = reader.wait_for (std::chrono::seconds (5)) == std::future_status::ready;
        // get() is called only once the reader is ready, because it would block otherwise.
        alertMessages.add (! answered ? "the reading thread did not answer" : reader.get() ? "asked, lock free" : "asked inside the lock");
    };
    alertMessages.clear();
    // Cancel keeps the outside value: 40 stays in the tree, while the timer stays at the 5 minutes
    // last applied.
    dialogs.alertAnswers.push_back (0);
    settings().setSetting ("AutosaveInterval", 40);
    EXPECT_EQ (stored ("AutosaveInterval").toString(), "40");
    ASSERT_TRUE (test::pumpUntil ([&] { return ! alertMessages.isEmpty(); })) << "waited for the question on the outside change";
    EXPECT_EQ (alertMessages.joinIntoString ("|"), "asked, lock free");
    EXPECT_TRUE (dialogs.alertAnswers.empty());
    EXPECT_EQ (stored ("AutosaveInterval").toString(), "40");
    EXPECT_EQ (autosaveMinutes(), 5);

    // An accepted outside value is applied once its writer is done.
    settings().setSetting ("AutosaveInterval", 8);
    ASSERT_TRUE (test::pumpUntil ([&] { return autosaveMinutes() == 8; })) << "waited for the outside value to be applied";
    // Still the one entry from the question about 40: 8 is within the range and is applied without
    // asking.
    EXPECT_EQ (alertMessages.size(), 1);
}

TEST_F (SettingWindowsTest, HostileStoredValuesShowThroughCheckedReads)
{
    // Values no file gives but a caller of the tree may store: each row
    // reads them without undefined conversions (JUCE makes a flag of a text
    // through an int that "-2147483648" overflows, and writes a NaN through
    // an int).
    struct Case
    {
        const char* key;
        juce::var value;
        juce::String shown;
    };

    // A text flag counts as on when it is "true" or a number other than zero, and other text is
    // off. A NaN makes a flag off, shows as "nan" in a text row and matches no choice, so the
    // combo box stays empty.
    const Case cases[] = {
        { "EnableAutosave", "-2147483648", "on" },
        { "UseOpenGL", std::numeric_limits<double>::quiet_NaN(), "off" },
        { "AutoShowWorkspace", "no such flag", "off" },
        { "ShowWelcomeScreen", "true", "on" },
        { "AudioThreadGuardEnabled", "1", "on" },
        { "AutosaveInterval", std::numeric_limits<double>::quiet_NaN(), "nan" },
        { "GlobalVantorScaleFactor", std::numeric_limits<double>::quiet_NaN(), "" },
    };

    {
        // The lock is released before the window opens, so the rows are built with no writer in
        // the tree.
        const juce::ScopedWriteLock sl (settings().getTreeLock());

        for (const auto& c : cases)
            settings().getValueTree().getChildWithName ("OtherSettings").getChildWithName (c.key).setProperty ("value", c.value, nullptr);
    }

    auto& w = open();

    // Showing a value is no edit: the rows write back nothing they read.
    // (Compared here value by value: JUCE writes a NaN through an int.)
    EXPECT_FALSE (w.getUndoManager().canUndo());

    for (const auto& c : cases)
    {
        const auto now = stored (c.key);
        // A NaN is not equal to itself, so two NaNs are matched separately. For the rest the type
        // counts as well: the text "1" turned into the number 1 would be a rewrite.
        const auto bothNaN = now.isDouble() && c.value.isDouble() && std::isnan ((double) now) && std::isnan ((double) c.value);
        EXPECT_TRUE (bothNaN || now.equalsWithSameType (c.value)) << c.key << " rewritten on opening";
    }

    for (const auto& c : cases)
    {
        juce::String shown;

        // A row is of one kind, so the first cast that fits decides how its shown value is read.
        if (auto* flag = row<juce::BooleanPropertyComponent> (c.key))
            shown = flag->getState() ? "on" : "off";
        else if (auto* text = row<juce::TextPropertyComponent> (c.key))
            shown = text->getText();
        else if (auto* choice = row<juce::ChoicePropertyComponent> (c.key))
            shown = childOf<juce::ComboBox> (*choice)->getText();

        EXPECT_EQ (shown, c.shown) << c.key;
    }

    EXPECT_EQ (alertMessages.joinIntoString ("|"), "") << "opening checks nothing";
}

//==============================================================================
TEST_F (SettingWindowsTest, SaveKeepsTheEditsAndWritesNoFile)
{
    const auto general = Settings::Data::getFileForSetting ("GeneralSettings");
    const auto device = Settings::Data::getFileForSetting ("AudioSettings");
    ASSERT_NE (general, juce::File());
    ASSERT_NE (device, juce::File());
    ASSERT_TRUE (general.getParentDirectory().createDirectory());
    // The marker attribute makes a rewrite visible: a file written anew from the settings would
    // not carry it.
    ASSERT_TRUE (general.replaceWithText ("<GeneralSettings kept=\"1\"/>\n"));
    ASSERT_TRUE (device.replaceWithText ("<DEVICESETUP kept=\"1\"/>\n"));

    const auto filesBefore = general.loadFileAsString() + device.loadFileAsString();
    // The contents compared below catch a rewrite of the two files, and this count catches a new
    // file anywhere under the home folder.
    const auto otherFiles = machine.home.findChildFiles (juce::File::findFiles, true).size();

    // Shown quasi-modally over a window, as its creator shows it.
    struct Host : public juce::Component,
                  public ModalBaseWindow
    {
        Host() { setSize (1000, 800); }
        // Lets go of the modal component while the ModalBaseWindow part is still whole, as base
        // classes are destroyed after this body.
        ~Host() override { clearModalComponent(); }
    } host;

    auto& w = open();
    w.showOnDesktop (&host);
    ASSERT_EQ (host.getModalComponent(), &w);
    EXPECT_TRUE (w.getSaveButton().isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)));
    row<juce::TextPropertyComponent> ("AutosaveInterval")->setText ("10");
    // Deletes the window, so w must not be used after this line. The checks below go through the
    // SafePointer and the host.
    w.buttonClicked (&w.getSaveButton());

    EXPECT_EQ (window.getComponent(), nullptr) << "Save closes the window";
    EXPECT_EQ (host.getModalComponent(), nullptr);
    EXPECT_EQ (stored ("AutosaveInterval").toString(), "10");
    EXPECT_EQ (autosaveMinutes(), 10);
    EXPECT_EQ (general.loadFileAsString() + device.loadFileAsString(), filesBefore);
    EXPECT_EQ (machine.home.findChildFiles (juce::File::findFiles, true).size(), otherFiles);
}

TEST_F (SettingWindowsTest, CancelRestoresTheTreeWithoutApplyingItAgain)
{
    // The tree as one text, so the comparison after closing covers every section, key and value.
    const auto treeBefore = settings().getValueTree().toXmlString();

    // Closing by the button and plain deletion must both restore the tree. Each round makes
    // several edits, two of them in the same row, so taking back only the last one would not be
    // enough.
    for (const auto how : { "Cancel", "delete" })
    {
        auto& w = open();
        EXPECT_TRUE (w.getCancelButton().isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_TRUE (w.getUndoButton().isRegisteredForShortcut (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));

        row<juce::TextPropertyComponent> ("AutosaveInterval")->setText ("10");
        row<juce::TextPropertyComponent> ("AutosaveInterval")->setText ("15");
        choose (row<juce::ChoicePropertyComponent> ("GlobalVantorScaleFactor"), 3);
        row<juce::BooleanPropertyComponent> ("UseOpenGL")->setState (true);

        if (juce::String (how) == "Cancel")
            w.buttonClicked (&w.getCancelButton());
        else
            delete window.getComponent();

        EXPECT_EQ (window.getComponent(), nullptr) << how;
        EXPECT_EQ (settings().getValueTree().toXmlString(), treeBefore) << how;

        // What was applied during the edit stays applied.
        EXPECT_EQ (autosaveMinutes(), 15) << how;
        EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.25f) << how;
        // Restoring the tree does not reset the scale. Without this the second round would start
        // at 1.25 and its check would pass even if the choice had not been applied.
        juce::Desktop::getInstance().setGlobalScaleFactor (scaleBefore);
    }
}

TEST_F (SettingWindowsTest, ANewKeyRebuildsThePanelOneChangeMessageLater)
{
    auto& w = open();
    ASSERT_EQ (w.getRows().size(), 10);

    {
        // The writer holds the lock only for this block. The rebuild comes with a later message,
        // when the tree is free to read.
        const juce::ScopedWriteLock sl (settings().getTreeLock());
        juce::ValueTree key ("CodeFontSize");
        key.setProperty ("value", 17.0, nullptr);
        settings().getValueTree().getChildWithName ("OtherSettings").appendChild (key, nullptr);
    }

    EXPECT_EQ (w.getRows().size(), 10) << "not at once";
    ASSERT_TRUE (test::pumpUntil ([&] { return w.getRows().size() == 11; })) << "waited for the panel's rebuild";
    EXPECT_NE (row<juce::TextPropertyComponent> ("CodeFontSize"), nullptr);
}

TEST_F (SettingWindowsTest, TwentyWindowsLeaveTheTreeAsItWas)
{
    const auto treeBefore = settings().getValueTree().toXmlString();

    for (int i = 0; i < 20; ++i)
    {
        auto& w = open();
        // Runs from 1 to 20, all within the accepted range, so no question interrupts the loop.
        row<juce::TextPropertyComponent> ("AutosaveInterval")->setText (juce::String (1 + i));
        w.getSearchEditor().setText ("a", false);
        // Rebuilds the rows while an edit is still unsaved, so the deletion that follows must
        // restore the tree from more than the rows on show.
        w.textEditorTextChanged (w.getSearchEditor());
        delete window.getComponent();
    }

    EXPECT_EQ (settings().getValueTree().toXmlString(), treeBefore);
}

//==============================================================================
TEST_F (SettingWindowsTest, LayoutAtTheDefaultSizeAndWhenTooSmall)
{
    auto& w = open();

    struct Case
    {
        juce::Component* c;
        juce::Rectangle<int> bounds;
    };

    // The three buttons are centred: 3 * 70 plus two gaps of 10 is 230, and (800 - 230) / 2 is
    // 285. The content starts 10 to the right of the tab column, at 1 + 120 + 10 = 131. The
    // panel's bounds are relative to the content.
    const Case cases[] = {
        { &w.getSearchEditor(), { 33, 51, 766, 28 } },
        { &w.getSaveButton(), { 285, 594, 70, 30 } },
        { &w.getCancelButton(), { 365, 594, 70, 30 } },
        { &w.getUndoButton(), { 445, 594, 70, 30 } },
        { &w.getTab (SettingWindows::AllTab), { 1, 83, 120, 40 } },
        { &w.getTab (SettingWindows::DevelopmentTab), { 1, 123, 120, 40 } },
        { &w.getContent(), { 131, 93, 658, 466 } },
        { &w.getContent().getPanel(), { 0, 0, 658, 466 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.c->getBounds(), c.bounds) << c.c->getName();

    // Narrower than the tab column alone, so plain subtraction would give the content a negative
    // size. It has to stop at 0.
    w.setSize (100, 40);

    for (auto* c : w.getChildren())
        EXPECT_TRUE (c->getWidth() >= 0 && c->getHeight() >= 0) << c->getName() << " " << c->getBounds().toString();

    EXPECT_EQ (w.getContent().getBounds().getWidth(), 0);
    EXPECT_EQ (w.getContent().getBounds().getHeight(), 0);
}

TEST_F (SettingWindowsTest, DrawingsMatchTheirReferences)
{
    auto& w = open();
    EXPECT_EQ (test::matchesReference (test::renderComponent (w), "settings-window-all"), "");

    // Declared outside the loop because it must outlive the tabs that use it. Each tab lets go of
    // it before it is destroyed.
    SettingWindows::TabButtonLookAndFeel laf;

    for (const bool selected : { true, false })
    {
        juce::ToggleButton tab ("Development");
        tab.setLookAndFeel (&laf);
        tab.setBounds (0, 0, 120, 40);
        tab.setToggleState (selected, juce::dontSendNotification);
        // Over the tab column's grey, as in the window.
        const auto image = test::renderImage (120, 40, [&tab] (juce::Graphics& g)
        {
            g.fillAll (juce::Colour (0xff333333));
            tab.paintEntireComponent (g, false);
        });
        EXPECT_EQ (test::matchesReference (image, selected ? "settings-tab-selected" : "settings-tab"), "");
        // An exact check of the background beside the tolerant image comparison: the two greys
        // differ by 0x11, or 17, per channel.
        EXPECT_EQ (image.getPixelAt (10, 10).getARGB(), selected ? 0xff444444u : 0xff333333u);
        tab.setLookAndFeel (nullptr);
    }

    SettingWindows::Content content;
    EXPECT_EQ (content.getLookAndFeel().labelWidth, 190);
    EXPECT_EQ (content.getPanel().getViewport().getScrollBarThickness(), 13);
    // 5 is binary 101: bits 0 and 2 are set and bit 1 is clear.
    juce::Value bits (juce::var ((juce::int64) 5));
    content.getPanel().addSection ("Midi Settings", { new ToggleButtonListPropertyComponent ("Midi Input", bits, { "A", "B", "C" }) });
    content.setSize (400, 130);
    EXPECT_EQ (content.getPanel().getBounds(), content.getLocalBounds());
    EXPECT_EQ (test::matchesReference (test::renderComponent (content), "settings-content-toggle-list"), "");
}

// Each row with a help text has its "?" inside its left edge; a click
// opens the rendered text in a call-out box on the plug-in's window, a
// second click closes it. The window with the open box is compared with a
// stored PNG (in-process render, per channel within 8 on all but 0.5 % of
// the pixels).
TEST_F (SettingWindowsTest, ARowsHelpButtonOpensItsTextInACallOutBox)
{
    // Stands in for the plug-in's window. The call-out box becomes a direct child of it, which is
    // where findBox looks.
    struct Root : public juce::Component,
                  public TopLevelWindowWithOptionalOpenGL
    {
    };

    Root root;
    auto& w = open();
    root.setSize (w.getWidth(), w.getHeight());
    root.addAndMakeVisible (w);
    root.addToDesktop (0);
    root.setVisible (true);

    // Every row with a help text has one button, and only those.
    MarkdownHelpButton* first = nullptr;
    int withHelp = 0;

    for (auto* r : w.getRows())
    {
        int buttons = 0;

        // The buttons are siblings of the rows, not their children, so each is matched to its row
        // by getOwner(). Both share one coordinate system: for a row 26 high the button sits (26 -
        // 16) / 2 = 5 below the row's top.
        for (auto* c : r->getParentComponent()->getChildren())
            if (auto* b = dynamic_cast<MarkdownHelpButton*> (c); b != nullptr && b->getOwner() == r)
            {
                ++buttons;
                EXPECT_EQ (b->getBounds(), juce::Rectangle<int> (r->getX() + 2, r->getY() + (r->getHeight() - 16) / 2, 16, 16));

                if (first == nullptr)
                    first = b;
            }

        const bool hasHelp = r->getProperties()[SettingWindows::helpTextProperty].toString().isNotEmpty();
        EXPECT_EQ (buttons, hasHelp ? 1 : 0) << r->getName();
        withHelp += hasHelp ? 1 : 0;
    }

    // Without a row that has help, the loop above would pass with nothing checked.
    ASSERT_GT (withHelp, 0);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getRenderer()->getCurrentText(),
               first->getOwner()->getProperties()[SettingWindows::helpTextProperty].toString());

    const auto findBox = [&root]() -> juce::CallOutBox*
    {
        for (auto* c : root.getChildren())
            if (auto* box = dynamic_cast<juce::CallOutBox*> (c))
                return box;

        return nullptr;
    };

    // triggerClick only posts the click, so the box can appear no earlier than the next pumped
    // message.
    first->triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return findBox() != nullptr; }, 5000)) << "no box opened";

    const auto image = root.createComponentSnapshot (root.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (test::matchesReference (image.convertedToFormat (juce::Image::ARGB), "settings-row-help"), "");

    first->triggerClick();
    EXPECT_TRUE (test::pumpUntil ([&] { return findBox() == nullptr; }, 5000)) << "the box stayed open";

    // The window belongs to the fixture and outlives root, so it is taken out before root goes.
    root.removeChildComponent (&w);
    root.removeFromDesktop();
}

//==============================================================================
TEST (AudioDeviceDialog, LaysOutItsSelectorAndButtonsAndApplyStoresTheChosenSetup)
{
    FreshMachine machine;
    test::SilentDeviceManager devices;
    juce::AudioProcessorPlayer player;
    auto processor = test::createProcessor();
    // These two pointers make the processor act as a standalone application. Left null, as in the
    // second half, the dialog has no selector.
    processor->deviceManager = &devices;
    processor->player = &player;

    {
        AudioDeviceDialog dialog (*processor);
        ASSERT_NE (dialog.getSelector(), nullptr);

        // The dialog gives the selector the room above the buttons, (0, 0,
        // 500, 364); JUCE's selector then shrinks itself to the height its
        // controls take.
        dialog.setSize (500, 400);
        // Overriding the height leaves only position and width to compare; the height is checked
        // by its limits below.
        EXPECT_EQ (dialog.getSelector()->getBounds().withHeight (364), juce::Rectangle<int> (0, 0, 500, 364));
        EXPECT_GT (dialog.getSelector()->getHeight(), 0);
        EXPECT_LE (dialog.getSelector()->getHeight(), 364);
        // The buttons start 36 above the bottom edge, 400 - 36 = 364, and being 32 high they leave
        // 4 below. Both keep 20 to their side: 400 + 80 = 480.
        EXPECT_EQ (dialog.getApplyButton().getBounds(), juce::Rectangle<int> (20, 364, 200, 32));
        EXPECT_EQ (dialog.getCancelButton().getBounds(), juce::Rectangle<int> (400, 364, 80, 32));

        int closes = 0;
        dialog.onClose = [&closes] { ++closes; };
        dialog.buttonClicked (&dialog.getCancelButton());
        EXPECT_EQ (closes, 1);

        // Nothing is stored yet, so the settings read back later can only come from Apply.
        ASSERT_FALSE (AudioProcessorDriver::getDeviceSettingsFile().existsAsFile());
        auto setup = devices.getAudioDeviceSetup();
        setup.outputDeviceName = "Second Device";
        // The true marks the setup as the user's choice, which JUCE's device manager needs to
        // include it in the state it saves. The result is an error text, empty on success.
        EXPECT_EQ (devices.setAudioDeviceSetup (setup, true), "");

        dialog.buttonClicked (&dialog.getApplyButton());

        const auto written = AudioProcessorDriver::getSettings();
        ASSERT_NE (written, nullptr) << "Apply saves the chosen setup";
        EXPECT_EQ (written->getStringAttribute ("audioOutputDeviceName"), "Second Device");
        ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (devices.getCurrentAudioDevice()->getName(), "Second Device");
        EXPECT_EQ (player.getCurrentProcessor(), processor.get());
        // Still the one close from Cancel: Apply leaves the dialog open.
        EXPECT_EQ (closes, 1);
    }

    // The player is taken off the device manager and the processor off the player before anything
    // is destroyed, so no callback can reach a dead object. The processor's pointers are cleared
    // before it goes, as it does not own what they point to.
    devices.removeAudioCallback (&player);
    devices.removeMidiInputDeviceCallback ({}, &player);
    player.setProcessor (nullptr);
    processor->deviceManager = nullptr;
    processor->player = nullptr;
    processor.reset();

    // Inside a host: no selector, and Apply writes nothing.
    auto hosted = test::createProcessor();
    // Removes what the first half stored, so that a file found at the end could only come from
    // this Apply.
    AudioProcessorDriver::getDeviceSettingsFile().deleteFile();
    AudioDeviceDialog dialog (*hosted);
    EXPECT_EQ (dialog.getSelector(), nullptr);
    dialog.setSize (500, 400);
    EXPECT_EQ (dialog.getApplyButton().getBounds(), juce::Rectangle<int> (20, 364, 200, 32));
    dialog.buttonClicked (&dialog.getApplyButton());
    EXPECT_FALSE (AudioProcessorDriver::getDeviceSettingsFile().existsAsFile());
}

} // namespace
