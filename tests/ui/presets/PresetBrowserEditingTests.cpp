// The preset browser's editing: the overlay's questions (texts, layout,
// keys, the stack of waiting questions and a render compared with
// tests/ui/presets/images/preset-browser-overlay.png, per channel within 8,
// at most 0.5 % of the pixels outside), and the column buttons, "Save
// Preset" and renames on the test root with three columns.

#include "core/compression/ValueTreeReader.h"
#include "scripting/content/ScriptComponent.h"
#include "scripting/content/ScriptingContent.h"
#include "scripting/presets/PresetFileUtils.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/ui/presets/PresetBrowserTestSupport.h"
#include "tests/ui/presets/PresetDialogsSupport.h"
#include "ui/presets/PresetBrowserModalWindow.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantor
{
namespace
{

using Window = PresetBrowser::ModalWindow;

// Drives the browser by calling its button and key handlers directly, so most effects can be
// checked on the very next line. A test makes the browser first, brings the wanted rows into the
// columns with open() or load(), then raises a question and answers it with ok() or cancel().
class PresetBrowserEditingTest : public test::PresetBrowserTest
{
protected:
    ~PresetBrowserEditingTest() override
    {
        // The browser may already be gone, as one test destroys it on purpose, and only the
        // keyboard test puts it on the desktop.
        if (browser != nullptr && browser->isOnDesktop())
            browser->removeFromDesktop();
    }

    // Needs a browser. The reference belongs to the current one, so the table of cases below asks
    // for it anew each time and does not keep it across cases.
    Window& window() { return browser->getModalWindow(); }

    // Answers the question on top of the stack. The answer can raise another question, as when an
    // added name already exists, and then a second call is needed.
    void ok() { window().buttonClicked (&window().getOkButton()); }
    void cancel() { window().buttonClicked (&window().getCancelButton()); }

    // Bank and category clicked, as the user browses.
    void open (const juce::String& bank, const juce::String& category = {})
    {
        // A failed ASSERT leaves only this helper and not the calling test, so the path is
        // streamed to tell which click went wrong.
        ASSERT_TRUE (clickRow (0, root.getChildFile (bank))) << bank;

        if (category.isNotEmpty())
        {
            ASSERT_TRUE (clickRow (1, root.getChildFile (bank).getChildFile (category))) << category;
        }
    }

    // The row highlighted without a click (as the arrow keys do).
    void highlight (int columnIndex, const juce::File& f)
    {
        // The file has to be among the rows the column shows at the moment, so its bank and
        // category must be open before. A negative index means it is not listed.
        const auto row = column (columnIndex).getModel().getIndexForFile (f);
        ASSERT_GE (row, 0) << f.getFullPathName();
        column (columnIndex).getListBox().selectRow (row);
    }

    void press (int columnIndex, juce::Button& b) { column (columnIndex).buttonClicked (&b); }

    void load (const juce::File& f)
    {
        // Loading completes later than this call, so the helper waits until the file is reported
        // as the current one. Without the wait a following knob change could be overwritten by the
        // load.
        presets().loadPresetFile (f);
        ASSERT_TRUE (waitForCurrentFile (f)) << f.getFullPathName();
    }

    ScriptingApi::Content::ScriptComponent& knob()
    {
        // Looks the component up by name on each call and dereferences the result, so the
        // interface script has to define "K".
        return *p->findInterfaceScriptProcessor()->getScriptingContent()->getComponentWithName ("K");
    }

    static double knobValueIn (const juce::File& f)
    {
        // Reads the stored value from the file and not from the running script, which shows what
        // was really saved. The fallback of -1 is none of the values the tests store, so a missing
        // entry cannot pass for a saved one.
        const auto tree = ValueTreeReader::readXmlFile (f);
        return ValueTreeReader::toDouble (tree.getChildWithName ("Content").getChildWithProperty ("id", "K")["value"], -1.0);
    }

    // Every file below the root, as relative paths.
    juce::StringArray filesOnDisk() const
    {
        // Folders are listed too, so an empty folder left behind shows up. The list holds names
        // and not contents; tests that care about contents compare the file's text as well.
        juce::StringArray names;

        for (const auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
            names.add (f.getRelativePathFrom (root));

        // The order in which a directory is read is not fixed, so two lists are comparable only
        // after sorting.
        names.sort (true);
        return names;
    }

    // Collects the messages and questions the browser shows outside its overlay, so a test can
    // count and read them. The table of cases empties it before each case.
    test::PresetDialogs dialogs;
};

// Starts from a transparent software image, so the pixels do not depend on the platform's
// renderer.
juce::Image render (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

TEST_F (PresetBrowserEditingTest, TheOverlaysTextsLayoutAndStack)
{
    auto& b = makeBrowser();
    auto& w = window();
    EXPECT_FALSE (w.isVisible());
    EXPECT_EQ (w.getCurrentAction().action, (int) Window::None);
    EXPECT_EQ (w.getTitleText(), juce::String());
    EXPECT_EQ (w.getCommand(), juce::String());
    EXPECT_EQ (w.getProperties()["class"].toString(), ".modal");

    const auto nightSky = preset ("Pads/Warm/Night Sky");
    // The temporary file lies in the same folder as the preset it is to replace.
    const auto temporary = nightSky.getSiblingFile (Window::temporaryFileName);

    // One question: push raises it, the texts are what the overlay must show, and asksForName
    // tells whether the name field is visible.
    struct Case
    {
        std::function<void()> push;
        const char* title;
        const char* message;
        bool asksForName;
    };

    // The column index decides the noun in the title: 0 gives "Bank", 1 "Category" and 2 "User
    // Preset". So a Rename in column 1 reads "Rename Category". Delete and Replace name the file
    // without its extension and hide the name field.
    const Case cases[] = {
        { [&] { b.openModalAction (Window::Rename, "Warm", root.getChildFile ("Pads/Warm"), 1, 0); }, "Rename Category", "Enter the name", true },
        { [&] { b.openModalAction (Window::Add, "New Directory", {}, 0, -1); }, "Add new Bank", "Enter the name", true },
        { [&] { b.openModalAction (Window::Delete, {}, nightSky, 2, -1); }, "Delete User Preset",
          "Are you sure you want to delete the file Night Sky?", false },
        { [&] { w.confirmReplacement (temporary, nightSky); }, "Replace User Preset",
          "Are you sure you want to replace the file Night Sky?", false },
    };

    for (const auto& c : cases)
    {
        c.push();
        EXPECT_TRUE (w.isVisible()) << c.title;
        EXPECT_EQ (w.getTitleText(), juce::String (c.title));
        EXPECT_EQ (w.getCommand(), juce::String (c.message));
        EXPECT_EQ (w.getInputLabel().isVisible(), c.asksForName) << c.title;
        // Takes the question off the stack again, so each entry starts with a hidden overlay and
        // its text cannot come from the one before.
        cancel();
        EXPECT_FALSE (w.isVisible()) << c.title;
    }

    // Over the whole browser; the field centred at 300 x 30, the buttons 20
    // below it.
    EXPECT_EQ (w.getBounds(), b.getLocalBounds());
    // The field spans x = 255 to 555 and ends at y = 265, which puts the buttons at y = 285. OK
    // starts at the field's left edge and Cancel ends at its right one, 455 + 100 = 555.
    EXPECT_EQ (w.getInputLabel().getBounds(), juce::Rectangle<int> (255, 235, 300, 30));
    EXPECT_EQ (w.getOkButton().getBounds(), juce::Rectangle<int> (255, 285, 100, 30));
    EXPECT_EQ (w.getCancelButton().getBounds(), juce::Rectangle<int> (455, 285, 100, 30));

    // An Add pushed while a Replace waits is answered first.
    w.confirmReplacement (temporary, nightSky);
    b.openModalAction (Window::Add, "New Preset", {}, 2, -1);
    // The newer question covers the older one without dropping it. The first cancel() removes only
    // the Add, after which the Replace must show its own title again, and the second empties the
    // stack.
    EXPECT_EQ (w.getNumPendingActions(), 2);
    EXPECT_EQ (w.getTitleText(), "Add new User Preset");
    EXPECT_EQ (w.getInputLabel().getText(), "New Preset");
    cancel();
    EXPECT_TRUE (w.isVisible());
    EXPECT_EQ (w.getTitleText(), "Replace User Preset");
    cancel();
    EXPECT_FALSE (w.isVisible());
    EXPECT_EQ (w.getNumPendingActions(), 0);

    // A browser that goes while a replacement waits drops its temporary file.
    ASSERT_TRUE (temporary.replaceWithText ("<Preset/>"));
    w.confirmReplacement (temporary, nightSky);
    // Both b and w refer into the browser destroyed here and must not be used from this line on.
    browser = nullptr;
    EXPECT_FALSE (temporary.exists());
    EXPECT_TRUE (nightSky.existsAsFile());
}

TEST_F (PresetBrowserEditingTest, ReturnAndEscapeAnswerTheOverlay)
{
    auto& b = makeBrowser();
    auto& w = window();
    const auto spare = preset ("Pads/Warm/Ember");

    // The keys on the overlay: Escape is Cancel, Return is OK, others pass.
    b.openModalAction (Window::Delete, {}, spare, 2, -1);
    // Returning false hands the key on to whoever else wants it, so the overlay must claim only
    // the two keys it answers.
    EXPECT_FALSE (w.keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (w.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (w.isVisible());
    EXPECT_TRUE (spare.existsAsFile());

    b.openModalAction (Window::Delete, {}, spare, 2, -1);
    // The same question as before, now answered with OK. The file goes before keyPressed returns,
    // so no waiting is needed.
    EXPECT_TRUE (w.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (spare.existsAsFile());

    // Shown on the desktop the name field opens its editor; Escape there
    // closes the overlay without renaming, Return renames.
    b.addToDesktop (0);
    b.setVisible (true);
    open ("Pads", "Warm");
    const auto amber = preset ("Pads/Warm/Amber");

    // Escape has to come first: it leaves Amber in place for the second round, in which Return
    // renames it to Honey. The other way round there would be no Amber left to rename.
    for (const auto key : { juce::KeyPress::escapeKey, juce::KeyPress::returnKey })
    {
        b.openModalAction (Window::Rename, "Amber", amber, 2, 0);
        auto* editor = w.getInputLabel().getCurrentTextEditor();
        // An ASSERT because the next lines dereference the editor.
        ASSERT_NE (editor, nullptr) << "the name field's editor";
        editor->setText ("Honey", false);
        editor->keyPressed (juce::KeyPress (key));

        // The editor reports its keys through a posted message.
        EXPECT_TRUE (test::pumpUntil ([&] { return ! w.isVisible(); }, 10000)) << "the overlay closing";
        // The field has closed its editor by now, so the pointer taken above is no longer valid.
        EXPECT_EQ (w.getInputLabel().getCurrentTextEditor(), nullptr);
        // Each line covers both rounds: after Escape Amber exists and Honey does not, after Return
        // it is the reverse.
        EXPECT_EQ (amber.existsAsFile(), key == juce::KeyPress::escapeKey);
        EXPECT_EQ (preset ("Pads/Warm/Honey").existsAsFile(), key == juce::KeyPress::returnKey);
    }
}

TEST_F (PresetBrowserEditingTest, ARenderOfTheOverlay)
{
    PresetBrowser::Options o;
    o.backgroundColour = juce::Colour (0xff1a1a1a);
    auto& b = makeBrowser (o);
    b.openModalAction (Window::Rename, "Night Sky", preset ("Pads/Warm/Night Sky"), 2, 0);
    const auto image = render (b);
    EXPECT_EQ (test::checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/presets/images"),
                                            test::testHome().getChildFile ("preset-browser-renders"), "preset-browser-overlay"),
               juce::String());
    // Leaves no question pending when the browser is destroyed.
    cancel();
}

//==============================================================================
TEST_F (PresetBrowserEditingTest, EditingTheTree)
{
    // One editing scenario. The loop at the end rebuilds the tree and the browser with numColumns
    // columns before it calls run, so the cases do not depend on each other or on their order.
    struct Case
    {
        const char* what;
        int numColumns;
        std::function<void()> run;
    };

    const Case cases[] = {
        { "deleting a bank removes its categories and presets", 3, [this]
          {
              // Opening the category fills the second and third columns, which makes their being
              // empty after the delete mean something.
              this->open ("Pads", "Warm");
              this->highlight (0, this->root.getChildFile ("Pads"));
              this->press (0, this->column (0).getDeleteButton());
              EXPECT_EQ (this->window().getCommand(), "Are you sure you want to delete the file Pads?");
              this->ok();
              EXPECT_FALSE (this->root.getChildFile ("Pads").exists());
              // The other bank has a category of the same name, which must survive the delete.
              EXPECT_TRUE (this->preset ("Keys/Warm/Rhodes").existsAsFile());
              EXPECT_EQ (this->rowNames (0), juce::StringArray ({ "Keys" }));
              EXPECT_EQ (this->column (1).getModel().getNumRows(), 0);
              EXPECT_EQ (this->column (2).getModel().getNumRows(), 0);
              // Pads held six of the twelve presets. The next case deletes a single one and ends
              // with eleven.
              EXPECT_EQ (this->browser->getAllPresets().size(), 6);
          } },
        { "with two columns a delete in the category column deletes a preset", 2, [this]
          {
              // With two columns the second one lists the presets of the bank directly, without a
              // category column between. The same index 1 that means a category with three columns
              // must therefore delete the preset file and leave its folder Warm alone.
              this->open ("Pads");
              this->browser->openModalAction (Window::Delete, {}, this->preset ("Pads/Warm/Amber"), 1, -1);
              this->ok();
              EXPECT_FALSE (this->preset ("Pads/Warm/Amber").exists());
              EXPECT_TRUE (this->root.getChildFile ("Pads/Warm").isDirectory());
              EXPECT_EQ (this->browser->getAllPresets().size(), 11);
          } },
        { "a category renamed to a sibling's name changes neither", 3, [this]
          {
              this->open ("Pads", "Warm");
              this->highlight (1, this->root.getChildFile ("Pads/Warm"));
              this->press (1, this->column (1).getRenameButton());
              EXPECT_EQ (this->window().getTitleText(), "Rename Category");
              EXPECT_EQ (this->window().getInputLabel().getText(), "Warm");
              // Pads already has a category "Cold". The rename must be refused as a whole: Warm
              // keeps Amber, Cold keeps Frost, and the two folders are not merged.
              this->window().getInputLabel().setText ("Cold", juce::dontSendNotification);
              this->ok();
              EXPECT_TRUE (this->preset ("Pads/Warm/Amber").existsAsFile());
              EXPECT_TRUE (this->preset ("Pads/Cold/Frost").existsAsFile());
              EXPECT_FALSE (this->preset ("Pads/Cold/Amber").exists());
          } },
        { "the highlighted row is renamed, not the loaded preset", 3, [this]
          {
              const auto glass = this->preset ("Keys/Cold/Glass");
              // The loaded preset lies in another bank than the highlighted row, so the test can
              // tell which of the two the rename button acts on.
              this->load (glass);
              this->open ("Pads", "Warm");
              this->highlight (2, this->preset ("Pads/Warm/Night Sky"));
              this->press (2, this->column (2).getRenameButton());
              EXPECT_EQ (this->window().getInputLabel().getText(), "Night Sky");
              this->window().getInputLabel().setText ("Dusk", juce::dontSendNotification);
              this->ok();
              EXPECT_TRUE (this->preset ("Pads/Warm/Dusk").existsAsFile());
              EXPECT_FALSE (this->preset ("Pads/Warm/Night Sky").exists());
              EXPECT_TRUE (glass.existsAsFile());
              EXPECT_EQ (this->presets().getCurrentlyLoadedFile(), glass);
              // The column must have been refreshed too, so the new name is among its rows.
              EXPECT_GE (this->column (2).getModel().getIndexForFile (this->preset ("Pads/Warm/Dusk")), 0);
          } },
        { "the loaded preset renamed stays the current file", 3, [this]
          {
              const auto amber = this->preset ("Pads/Warm/Amber");
              // No open() is needed here: loading the preset brings its folder into the columns,
              // and highlight() would fail if it did not.
              this->load (amber);
              this->highlight (2, amber);
              this->press (2, this->column (2).getRenameButton());
              this->window().getInputLabel().setText ("Honey", juce::dontSendNotification);
              this->ok();
              EXPECT_FALSE (amber.exists());
              // Otherwise the current file would still point to the old name, which no longer
              // exists, and the next save would go there.
              EXPECT_EQ (this->presets().getCurrentlyLoadedFile(), this->preset ("Pads/Warm/Honey"));
              EXPECT_EQ (this->column (2).getSelectedFile(), this->preset ("Pads/Warm/Honey"));
          } },
        { "Save Preset: Cancel leaves the folder, OK stores the state and keeps note and tags", 3, [this]
          {
              const auto amber = this->preset ("Pads/Warm/Amber");
              PresetFileUtils::writeNotes (amber, "Warm and slow");
              PresetFileUtils::writeTags (amber, { "Dark", "Bright" });
              this->load (amber);
              this->knob().setValue (0.2);
              // Makes sure the file does not hold 0.2 already, or finding it after the save would
              // prove nothing.
              ASSERT_NE (knobValueIn (amber), 0.2);
              // Taken before the save button is pressed, so it does not contain the temporary
              // file. Equal lists after Cancel and after OK show that both answers clear that file
              // away.
              const auto before = this->filesOnDisk();
              const auto text = amber.loadFileAsString();

              this->browser->buttonClicked (&this->browser->getSaveButton());
              EXPECT_EQ (this->window().getCommand(), "Are you sure you want to replace the file Amber?");
              this->cancel();
              EXPECT_EQ (this->filesOnDisk(), before);
              EXPECT_EQ (amber.loadFileAsString(), text);

              this->browser->buttonClicked (&this->browser->getSaveButton());
              this->ok();
              EXPECT_EQ (this->filesOnDisk(), before);
              EXPECT_DOUBLE_EQ (knobValueIn (amber), 0.2);
              // Note and tags were written into the old preset and are not part of the script's
              // state, so the replacement has to carry them over.
              EXPECT_EQ (PresetFileUtils::getNotes (amber), "Warm and slow");
              EXPECT_EQ (PresetFileUtils::getTags (amber), juce::StringArray ({ "Dark", "Bright" }));
              EXPECT_EQ (this->presets().getCurrentlyLoadedFile(), amber);
          } },
        { "Add under an existing name replaces only on OK", 3, [this]
          {
              const auto nightSky = this->preset ("Pads/Warm/Night Sky");
              this->open ("Pads", "Warm");
              this->knob().setValue (0.6);

              // The cancelled round comes first, as the confirmed one stores 0.6 in the file and
              // the check for an unchanged value would then fail.
              for (const bool confirm : { false, true })
              {
                  this->press (2, this->column (2).getAddButton());
                  EXPECT_EQ (this->window().getTitleText(), "Add new User Preset");
                  EXPECT_EQ (this->window().getInputLabel().getText(), "New Preset");
                  this->window().getInputLabel().setText ("Night Sky", juce::dontSendNotification);
                  // This OK only accepts the name. As the preset exists, the overlay goes on to
                  // the replace question, which the next answer settles.
                  this->ok();
                  EXPECT_EQ (this->window().getCommand(), "Are you sure you want to replace the file Night Sky?");
                  confirm ? this->ok() : this->cancel();
                  EXPECT_FALSE (this->window().isVisible());
                  // Both sides are truth values: after Cancel the stored value must differ from
                  // 0.6, after OK it must equal it.
                  EXPECT_EQ (knobValueIn (nightSky) == 0.6, confirm);
                  EXPECT_FALSE (nightSky.getSiblingFile (Window::temporaryFileName).exists());
              }

              // A new name becomes the current preset.
              this->press (2, this->column (2).getAddButton());
              // This name is free, so a single OK writes the preset and no replace question
              // follows.
              this->window().getInputLabel().setText ("Aurora", juce::dontSendNotification);
              this->ok();
              EXPECT_TRUE (this->preset ("Pads/Warm/Aurora").existsAsFile());
              EXPECT_EQ (this->presets().getCurrentlyLoadedFile(), this->preset ("Pads/Warm/Aurora"));
          } },
        { "names that lead elsewhere change nothing", 3, [this]
          {
              this->open ("Pads", "Warm");
              // One snapshot serves all names, because none of the attempts may alter the tree.
              const auto before = this->filesOnDisk();

              // A name starting with "~" is a home folder to juce::File, or,
              // for no such user, a path in the working directory.
              const auto workingDirectory = this->root.getSiblingFile ("working-directory");
              ASSERT_TRUE (workingDirectory.createDirectory().wasOk());
              // The working directory belongs to the whole process, so the old one is kept and set
              // again after the loop.
              const auto previousWorkingDirectory = juce::File::getCurrentWorkingDirectory();
              ASSERT_TRUE (workingDirectory.setAsCurrentWorkingDirectory());

              // What a name would reach depends on the column. "../Out" in the bank column would
              // be a sibling of the root, which is checked after the loop; in the category column,
              // below Pads, it would be "Out" directly in the root, which the list of files would
              // show.
              for (const auto* name : { "../Out", "a/b", "..", ".", "a\\b", "~", "~Out" })
              {
                  for (int c = 0; c < 3; ++c)
                  {
                      this->press (c, this->column (c).getAddButton());
                      this->window().getInputLabel().setText (name, juce::dontSendNotification);
                      this->ok();
                  }

                  // The highlight is set anew for each name, so the rename always starts from
                  // Amber and not from whatever the attempts to add left selected.
                  this->highlight (2, this->preset ("Pads/Warm/Amber"));
                  this->press (2, this->column (2).getRenameButton());
                  this->window().getInputLabel().setText (name, juce::dontSendNotification);
                  this->ok();
                  EXPECT_EQ (this->filesOnDisk(), before) << name;
              }

              previousWorkingDirectory.setAsCurrentWorkingDirectory();
              // A "~" name taken as a relative path would have left something in this otherwise
              // empty folder.
              EXPECT_EQ (workingDirectory.findChildFiles (juce::File::findFilesAndDirectories, true, "*").size(), 0);
              EXPECT_FALSE (this->root.getSiblingFile ("Out").exists());
              EXPECT_FALSE (this->window().isVisible());
          } },
        { "a folder, preset or rename that cannot be made shows Error naming the file", 3, [this]
          {
              // Longer than any file system here takes a name.
              const auto tooLong = juce::String::repeatedString ("n", 300);
              this->open ("Pads", "Warm");
              const auto before = this->filesOnDisk();

              // Each entry pairs the step that raises the question with the file the message must
              // name. For an Add that is the path which could not be made, for a rename the
              // existing file or folder that kept its name.
              const std::pair<std::function<void()>, juce::File> attempts[] = {
                  { [this] { this->press (0, this->column (0).getAddButton()); }, this->root.getChildFile (tooLong) },
                  { [this] { this->press (1, this->column (1).getAddButton()); }, this->root.getChildFile ("Pads/" + tooLong) },
                  { [this] { this->press (2, this->column (2).getAddButton()); },
                    this->root.getChildFile ("Pads/Warm/" + tooLong + ".preset") },
                  { [this]
                    {
                        this->highlight (2, this->preset ("Pads/Warm/Amber"));
                        this->press (2, this->column (2).getRenameButton());
                    },
                    this->preset ("Pads/Warm/Amber") },
                  { [this]
                    {
                        this->highlight (1, this->root.getChildFile ("Pads/Warm"));
                        this->press (1, this->column (1).getRenameButton());
                    },
                    this->root.getChildFile ("Pads/Warm") },
              };

              for (const auto& [attempt, named] : attempts)
              {
                  // Emptied for each attempt, so the count of one message below belongs to this
                  // attempt alone.
                  this->dialogs.windows.clear();
                  attempt();
                  this->window().getInputLabel().setText (tooLong, juce::dontSendNotification);
                  this->ok();
                  // The name is cut to 20 characters, as some of them are 300 long and would flood
                  // the failure text.
                  ASSERT_EQ (this->dialogs.messages().size(), 1) << named.getFileName().substring (0, 20);
                  EXPECT_TRUE (this->dialogs.messages()[0].startsWith ("Error: ")) << this->dialogs.messages()[0];
                  EXPECT_TRUE (this->dialogs.messages()[0].contains (named.getFullPathName())) << this->dialogs.messages()[0];
                  EXPECT_EQ (this->filesOnDisk(), before);
              }
          } },
        { "a preset of the temporary replacement's name is neither added over, saved nor renamed to", 3, [this]
          {
              // A preset that happens to bear the temporary name. Its text is compared after each
              // step, as writing the temporary replacement would otherwise overwrite it.
              const auto kept = this->preset ("Pads/Warm/tempFileBeforeMove");
              ASSERT_TRUE (this->preset ("Pads/Warm/Amber").copyFileTo (kept));
              const auto text = kept.loadFileAsString();
              this->open ("Pads", "Warm");
              const auto before = this->filesOnDisk();

              // Answered "Cancel" when a question comes.
              const auto cancelAnyQuestion = [this]
              {
                  // Whether the browser refuses silently or asks first is left open; the case only
                  // demands that the file keeps its content.
                  if (this->window().isVisible())
                      this->cancel();
              };

              this->press (2, this->column (2).getAddButton());
              this->window().getInputLabel().setText ("tempFileBeforeMove", juce::dontSendNotification);
              this->ok();
              cancelAnyQuestion();
              EXPECT_EQ (kept.loadFileAsString(), text);

              // Only marks the file as the current one without loading it, which is enough to make
              // it the target of the save button.
              this->presets().setCurrentlyLoadedFile (kept);
              this->browser->buttonClicked (&this->browser->getSaveButton());
              cancelAnyQuestion();
              EXPECT_EQ (kept.loadFileAsString(), text);

              // With the file gone the name is free, so a refused rename must be due to the name
              // itself and not to an existing preset.
              kept.deleteFile();
              this->highlight (2, this->preset ("Pads/Warm/Ember"));
              this->press (2, this->column (2).getRenameButton());
              this->window().getInputLabel().setText ("tempFileBeforeMove", juce::dontSendNotification);
              this->ok();
              EXPECT_TRUE (this->preset ("Pads/Warm/Ember").existsAsFile());
              EXPECT_FALSE (kept.exists());
              // Puts the copy back, because the list in before was taken while it existed. Any
              // other difference is then a leftover of the attempts.
              ASSERT_TRUE (this->preset ("Pads/Warm/Amber").copyFileTo (kept));
              EXPECT_EQ (this->filesOnDisk(), before);
          } },
        { "a bank and a category are added", 3, [this]
          {
              this->open ("Pads", "Warm");
              // The category goes below the bank that is open, here Pads. It is added before the
              // new bank, so Pads is certainly still the open one.
              this->press (1, this->column (1).getAddButton());
              EXPECT_EQ (this->window().getInputLabel().getText(), "New Directory");
              this->window().getInputLabel().setText ("Soft", juce::dontSendNotification);
              this->ok();
              this->press (0, this->column (0).getAddButton());
              this->window().getInputLabel().setText ("Leads", juce::dontSendNotification);
              this->ok();
              EXPECT_TRUE (this->root.getChildFile ("Pads/Soft").isDirectory());
              EXPECT_TRUE (this->root.getChildFile ("Leads").isDirectory());
              EXPECT_EQ (this->rowNames (0), juce::StringArray ({ "Keys", "Leads", "Pads" }));
              // Adding a bank must not change the open one: the second column still lists the
              // categories of Pads, with the new one sorted in.
              EXPECT_EQ (this->rowNames (1), juce::StringArray ({ "Cold", "Soft", "Warm" }));
          } },
        { "a replacement whose rename fails keeps the old preset and shows Error", 3, [this]
          {
              const auto amber = this->preset ("Pads/Warm/Amber");
              this->load (amber);
              this->browser->buttonClicked (&this->browser->getSaveButton());
              const auto temporary = amber.getSiblingFile (Window::temporaryFileName);
              // The new state is written to the temporary file before the question is answered. OK
              // has only the last step left, and that is the step this case makes fail.
              ASSERT_TRUE (temporary.existsAsFile());

              // While the question waits the preset became a folder that holds
              // a file: nothing can be renamed onto it.
              ASSERT_TRUE (amber.deleteFile());
              // Creating the child also creates its missing parent folder, so a folder now stands
              // under the preset's own name.
              ASSERT_TRUE (amber.getChildFile ("keep").create().wasOk());
              this->ok();
              EXPECT_TRUE (amber.getChildFile ("keep").existsAsFile());
              // The temporary file has to go even though the replacement failed.
              EXPECT_FALSE (temporary.exists());
              ASSERT_EQ (this->dialogs.messages().size(), 1);
              EXPECT_TRUE (this->dialogs.messages()[0].startsWith ("Error: ")) << this->dialogs.messages()[0];
              EXPECT_TRUE (this->dialogs.messages()[0].contains (amber.getFullPathName()));
          } },
        { "a replacement in a read-only folder keeps the old preset", 3, [this]
          {
              const auto amber = this->preset ("Pads/Warm/Amber");
              this->load (amber);
              // Gives the script a new state to save, so a replacement that went through would
              // change the preset's text.
              this->knob().setValue (0.9);
              this->browser->buttonClicked (&this->browser->getSaveButton());
              const auto folder = amber.getParentDirectory();
              const auto text = amber.loadFileAsString();
              // Locked only after the save button was pressed, because the temporary file had to
              // be written while the folder still took files. The second argument keeps the files
              // inside as they are.
              ASSERT_TRUE (folder.setReadOnly (true, false));

              if (folder.getChildFile ("probe").create().wasOk())
              {
                  // Root writes into read-only folders: nothing to show here.
                  folder.getChildFile ("probe").deleteFile();
                  // Made writable again before Cancel, which has to delete the temporary file from
                  // this folder.
                  folder.setReadOnly (false, false);
                  this->cancel();
                  // Leaves only this case; the loop still checks that the overlay is hidden.
                  return;
              }

              this->ok();
              // Restored before the checks, since a failing ASSERT returns at once and the folder
              // could then not be deleted when the tree is rebuilt.
              folder.setReadOnly (false, false);
              EXPECT_EQ (amber.loadFileAsString(), text);
              ASSERT_EQ (this->dialogs.messages().size(), 1);
              EXPECT_TRUE (this->dialogs.messages()[0].startsWith ("Error: "));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The old browser goes first, so it does not see its tree being deleted and rebuilt.
        // Destroying it also drops a question that a failed case left open.
        browser = nullptr;
        dialogs.windows.clear();
        dialogs.questions.clear();
        // The preset manager outlives the browser, so the current file of the last case has to be
        // cleared by hand.
        presets().setCurrentlyLoadedFile ({});
        root.deleteRecursively();
        root.createDirectory();
        test::writeBrowserPresets (*p, root);

        PresetBrowser::Options o;
        o.numColumns = c.numColumns;
        // Made only after the presets are on disk, so its columns start out from the complete
        // tree.
        makeBrowser (o);
        c.run();
        // Each case has to answer all the questions it raises. The window is that of the browser
        // made for this case.
        EXPECT_FALSE (window().isVisible());
    }
}

} // namespace
} // namespace vantor
