// The settings panel and the two MIDI panels inside a plug-in: the rows the
// layout shows and the window's height, what a fresh panel writes, the zoom
// list a layout gives (usable zooms only), each control's effect on the
// running engine, the channel filter the channel list reads and writes, the
// empty source list, the layout of a folded tile, and both drawn against
// stored PNGs (per channel within 8, at most 0.5 % of the pixels outside).

#include "core/files/FrontendHandler.h"
#include "frontend/debug/DebugLogger.h"
#include "frontend/presets/MidiControllerAutomationHandler.h"
#include "frontend/settings/GlobalSettingManager.h"
#include "frontend/threads/SampleManager.h"
#include "platform/dialogs/DialogSeam.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/platform/folders/FolderTestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/display/RecordingDialogs.h"
#include "tests/support/TestSupport.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/floating/panels/SettingsPanels.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

juce::var json (const juce::String& text)
{
    return juce::JSON::parse (text);
}

// Lists the texts in the order of the box, so a comparison covers both content and order.
juce::StringArray itemTexts (const juce::ComboBox& box)
{
    juce::StringArray texts;

    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add (box.getItemText (i));

    return texts;
}

// Each test gets its own home folder, dialog recorder, processor with a test tone and an empty
// tile. The helpers put a panel into that one tile, so tests change settings on the processor
// first when a panel has to pick them up while it is built.
class SettingsPanelsTest : public ::testing::Test
{
protected:
    SettingsPanelsTest()
    {
        processor = createProcessorWithoutInterface();
        sine = &addTestTone (*processor);
        tile = std::make_unique<FloatingTile> (processor.get(), nullptr, juce::var());
    }

    ~SettingsPanelsTest() override
    {
        // The tile and its panels were built on the processor, so they go before it.
        tile = nullptr;
        processor = nullptr;
    }

    // Replaces the tile's content and returns the new panel. A reference from an earlier call
    // belongs to the content that has been replaced and must not be used after the next one.
    template <class PanelType>
    PanelType& panel (const juce::String& type, const juce::String& object = {}, int width = 320, int height = 480)
    {
        // Without properties the panel is made from its type name alone; otherwise the properties,
        // given without braces, are joined into a JSON object. The first way leaves the panel with
        // its fresh state.
        if (object.isEmpty())
            tile->setNewContent (type);
        else
            tile->setContent (json (R"({"Type": ")" + type + "\", " + object + "}"));

        auto* p = dynamic_cast<PanelType*> (tile->getCurrentFloatingPanel());
        EXPECT_NE (p, nullptr);
        // The size is set after the content, so the new panel is laid out at the wanted size.
        tile->setSize (width, height);
        return *p;
    }

    CustomSettingsWindow& window (const juce::String& object = {})
    {
        return panel<CustomSettingsWindowPanel> ("CustomSettings", object).getWindow();
    }

    // Declared first, so the home folder is ready before the processor is made and remains until
    // everything else is gone.
    FreshMachine machine;
    RecordingDialogs dialogs;
    // Must stay below the recorder: it refers to it and has to be destroyed before it.
    platform::ScopedDialogHandler dialogScope { dialogs };
    std::unique_ptr<FrontendProcessor> processor;
    // Points to the tone inside the processor and is good for as long as the processor lives.
    SineSynth* sine = nullptr;
    std::unique_ptr<FloatingTile> tile;
};

// The inside of a JSON object without braces, so that cases can append more properties. Of the 13
// rows it leaves 7.
constexpr const char* sixDeviceRowsOff = R"("Driver": false, "Device": false, "Output": false, "BufferSize": false, "SampleRate": false, "GlobalBPM": false)";

TEST_F (SettingsPanelsTest, RowFlagsChooseTheShownRowsAndTheWindowHeight)
{
    struct Case
    {
        juce::String object;
        int shownRows;
        int height;
    };

    // Each shown row takes 40 pixels, and the sample folder's row takes 40 more for its path line.
    // So 7 rows give 320, all 13 give 560, and 6 rows without the sample folder give 240. Five
    // rows with it give 240 too. An unknown property is ignored, and 0 or an empty text counts as
    // off.
    const Case cases[] = {
        { sixDeviceRowsOff, 7, 40 * 7 + 40 },
        { R"("Hidden": 1)", 13, 40 * 13 + 40 },
        { juce::String (sixDeviceRowsOff) + R"(, "SampleLocation": false)", 6, 40 * 6 },
        { juce::String (sixDeviceRowsOff) + R"(, "UseOpenGL": 0, "DebugMode": "")", 5, 40 * 5 + 40 },
    };

    for (const auto& c : cases)
    {
        auto& w = window (c.object);
        auto shown = 0;

        // Counts direct children, so the result matches the number of rows only if each shown row
        // has exactly one visible component.
        for (auto* child : w.getChildren())
            shown += child->isVisible() ? 1 : 0;

        EXPECT_EQ (shown, c.shownRows) << c.object;
        EXPECT_EQ (w.getHeight(), c.height) << c.object;
    }
}

TEST_F (SettingsPanelsTest, RowsAreLaidOutEveryFortyPixelsAndHiddenRowsTakeNoSpace)
{
    auto& w = window (sixDeviceRowsOff);
    // Fixes the width for the numbers below and keeps the height that the rows have given the
    // window.
    w.setSize (320, w.getHeight());

    // Zoom, OpenGL, streaming and voices, then the buttons; the sample
    // folder's button is followed by its path line.
    EXPECT_EQ (w.getComboBox (CustomSettingsWindow::ScaleFactor).getBounds(), juce::Rectangle<int> (140, 10, 160, 30));
    EXPECT_EQ (w.getComboBox (CustomSettingsWindow::UseOpenGL).getBounds(), juce::Rectangle<int> (140, 50, 160, 30));
    // The box at index 3 sits at 10 + 3 * 40 = 130; the streaming mode takes the place at 90 in
    // between.
    EXPECT_EQ (w.getComboBox (CustomSettingsWindow::VoiceAmountMultiplier).getBounds(), juce::Rectangle<int> (140, 130, 160, 30));
    EXPECT_EQ (w.getButton (CustomSettingsWindow::ClearMidiCC).getBounds(), juce::Rectangle<int> (10, 170, 300, 30));
    EXPECT_EQ (w.getButton (CustomSettingsWindow::SampleLocation).getBounds(), juce::Rectangle<int> (10, 210, 300, 30));
    // The sample button is at 210 and its path line fills the step at 250, so the next button
    // follows at 290 and not at 250.
    EXPECT_EQ (w.getButton (CustomSettingsWindow::DebugMode).getBounds(), juce::Rectangle<int> (10, 290, 300, 30));
    EXPECT_FALSE (w.getComboBox (CustomSettingsWindow::Driver).isVisible());
}

TEST_F (SettingsPanelsTest, AFreshPanelWritesEveryFlagAndTheDefaultZoomList)
{
    auto& p = panel<CustomSettingsWindowPanel> ("CustomSettings");
    const auto object = p.toDynamicObject();

    // Goes over all rows, so a row added without a written property fails here.
    for (int row = 0; row < CustomSettingsWindow::numRows; ++row)
    {
        const auto id = CustomSettingsWindow::getPropertyId (row);
        ASSERT_TRUE (object.hasProperty (id)) << id.toString();
        // The OpenGL row is the one exception: a fresh panel writes it as off.
        EXPECT_EQ ((bool) object[id], row != CustomSettingsWindow::UseOpenGL) << id.toString();
    }

    EXPECT_EQ (juce::JSON::toString (object["ScaleFactorList"], true), "[0.5, 0.75, 1.0, 1.25, 1.5, 2.0]");
    EXPECT_FALSE (p.wantsTitleBar());

    // What it writes reads back the same.
    auto& again = panel<CustomSettingsWindowPanel> ("CustomSettings", R"("ScaleFactorList": [1, 2])");
    again.fromDynamicObject (object);
    EXPECT_EQ (again.getWindow().getScaleFactorList(), (juce::Array<double> { 0.5, 0.75, 1.0, 1.25, 1.5, 2.0 }));
    // The flag written as false above hides the row when it is read back.
    EXPECT_FALSE (again.getWindow().isRowShown (CustomSettingsWindow::UseOpenGL));
}

TEST_F (SettingsPanelsTest, TheZoomListKeepsOnlyUsableZooms)
{
    // Set before any panel is built, so that a box can select 150% if its list offers it.
    processor->setGlobalScaleFactor (1.5, juce::dontSendNotification);

    struct Case
    {
        const char* list;
        juce::StringArray texts;
        juce::String selected;
    };

    const juce::StringArray defaults { "50%", "75%", "100%", "125%", "150%", "200%" };

    // Entries that are no usable number are dropped one by one: of [0, -1, "x", 1e12, 1.5] just
    // 1.5 remains. If nothing remains, or the value is no list, the defaults apply. 0.2 is dropped
    // and 0.25 kept, so the lower limit lies between them.
    const Case cases[] = {
        { "[1, 2]", { "100%", "200%" }, "" },
        { "\"1.5\"", defaults, "150%" },
        { "{\"a\": 1}", defaults, "150%" },
        { "[0, -1, \"x\", 1e12, 1.5]", { "150%" }, "150%" },
        { "[0]", defaults, "150%" },
        { "[]", defaults, "150%" },
        { "[0.2, 0.25]", { "25%" }, "" },
    };

    for (const auto& c : cases)
    {
        auto& w = window (juce::String ("\"ScaleFactorList\": ") + c.list);
        const auto& box = w.getComboBox (CustomSettingsWindow::ScaleFactor);
        EXPECT_EQ (itemTexts (box), c.texts) << c.list;
        // A current zoom that the list lacks selects nothing: with [1, 2] the text is empty
        // although the zoom is 1.5.
        EXPECT_EQ (box.getText(), c.selected) << c.list;
    }
}

TEST_F (SettingsPanelsTest, TheBoxesShowTheCurrentSettingsAndTheDeviceRowsStayEmpty)
{
    // The settings are made before the window, which reads them when its boxes are filled.
    processor->setVoiceAmountMultiplier (8);
    processor->setUseOpenGL (true);
    processor->setDiskMode (1);

    auto& w = window();
    EXPECT_EQ (itemTexts (w.getComboBox (CustomSettingsWindow::VoiceAmountMultiplier)),
               (juce::StringArray { "256 voices", "128 voices", "64 voices", "32 voices" }));
    // The items are 256 divided by 1, 2, 4 and 8, so a multiplier of 8 selects 256 / 8 = 32
    // voices.
    EXPECT_EQ (w.getComboBox (CustomSettingsWindow::VoiceAmountMultiplier).getText(), "32 voices");
    EXPECT_EQ (w.getComboBox (CustomSettingsWindow::UseOpenGL).getText(), "Yes");
    EXPECT_EQ (w.getComboBox (CustomSettingsWindow::StreamingMode).getText(), "Slow - HDD");

    // Relies on the device rows being numbered in one run from Driver to GlobalBPM.
    for (int row = CustomSettingsWindow::Driver; row <= CustomSettingsWindow::GlobalBPM; ++row)
        EXPECT_EQ (w.getComboBox (row).getNumItems(), 0) << row;
}

TEST_F (SettingsPanelsTest, EachControlChangesTheRunningEngine)
{
    auto& w = window();

    // Streaming mode: the settings and the sample manager.
    w.getComboBox (CustomSettingsWindow::StreamingMode).setSelectedId (2, juce::sendNotificationSync);
    // The box's ids start at 1, as 0 means no selection in JUCE, so id 2 is disk mode 1. The
    // synchronous notification lets the result be checked right away.
    EXPECT_EQ (processor->getDiskMode(), 1);
    EXPECT_TRUE (processor->getSampleManager().isSlowDiskMode());

    // Voices: each generator's limit follows the new multiplier.
    sine->setVoiceLimit (128);
    w.getComboBox (CustomSettingsWindow::VoiceAmountMultiplier).setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (processor->getVoiceAmountMultiplier(), 4);
    // The id of this box is the multiplier itself and not the position in the list: id 4 is the
    // third item. The limit becomes 128 / 4 = 32.
    EXPECT_EQ (sine->getEffectiveVoiceLimit(), 32);
    w.getComboBox (CustomSettingsWindow::VoiceAmountMultiplier).setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (processor->getVoiceAmountMultiplier(), 1);
    // The full limit returns, so the multiplier was applied to the stored 128 and not to the
    // reduced 32.
    EXPECT_EQ (sine->getEffectiveVoiceLimit(), 128);

    // Zoom.
    w.getComboBox (CustomSettingsWindow::ScaleFactor).setSelectedId (5, juce::sendNotificationSync);
    // Here the id is the position counted from 1, and the fifth default zoom is 1.5.
    EXPECT_FLOAT_EQ (processor->getGlobalScaleFactor(), 1.5f);

    // OpenGL: stored, with the advice to reopen.
    w.getComboBox (CustomSettingsWindow::UseOpenGL).setSelectedId (1, juce::sendNotificationSync);
    EXPECT_TRUE (processor->isUsingOpenGL());
    // Asserted, because the next line reads the first entry. The steps before this one have raised
    // no alert.
    ASSERT_EQ (dialogs.alerts.size(), 1u);
    EXPECT_EQ (dialogs.alerts[0].title, "Open GL Setting changed");
    w.getComboBox (CustomSettingsWindow::UseOpenGL).setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FALSE (processor->isUsingOpenGL());

    // Clear MIDI CC: every assignment goes.
    auto& learn = processor->getMidiControlAutomationHandler();
    // A mapping is made through the same learning steps as in use, so there is something to clear.
    learn.beginLearning (sine, ModulatorSynth::Gain, { 0.0, 1.0 });
    learn.completeLearning (7);
    ASSERT_EQ (learn.getNumMappings(), 1);
    w.getButton (CustomSettingsWindow::ClearMidiCC).triggerClick();
    // triggerClick() delivers the click later through the message loop, so the effect has to be
    // waited for.
    ASSERT_TRUE (pumpUntil ([&] { return learn.getNumMappings() == 0; }));

    // Debug mode: a logging run starts and stops.
    auto& logger = processor->getDebugLogger();
    ASSERT_FALSE (logger.isLogging());
    w.getButton (CustomSettingsWindow::DebugMode).triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return logger.isLogging(); }));
    w.getButton (CustomSettingsWindow::DebugMode).triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! logger.isLogging(); }));
}

TEST_F (SettingsPanelsTest, TheSampleFolderChangesOnlyForAChosenFolder)
{
    auto& w = window();
    const auto link = FrontendHandler::getSampleLinkFile();
    // The marker text tells a missing link file from an empty one in the comparisons below.
    const auto before = link.existsAsFile() ? link.loadFileAsString() : juce::String ("<none>");

    const auto notAFolder = machine.home.getChildFile ("file.txt");
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));
    const auto folder = machine.home.getChildFile ("NewSamples");
    ASSERT_TRUE (folder.createDirectory());

    struct Step
    {
        juce::Array<juce::File> answer;
        juce::String linkAfter;
    };

    // An empty answer stands for a cancelled chooser. The one real folder comes last, because it
    // changes the link and the three steps before it expect the old content.
    const Step steps[] = {
        { {}, before },
        { { notAFolder }, before },
        { { machine.home.getChildFile ("missing") }, before },
        { { folder }, folder.getFullPathName() },
    };

    for (const auto& step : steps)
    {
        dialogs.fileAnswers.push_back (step.answer);
        w.getButton (CustomSettingsWindow::SampleLocation).triggerClick();
        // The answer leaves the queue when the chooser asks for it, which is the sign that the
        // click has arrived. Without this wait the unchanged cases would pass before anything had
        // happened.
        ASSERT_TRUE (pumpUntil ([&] { return dialogs.fileAnswers.empty(); }));
        EXPECT_EQ (link.existsAsFile() ? link.loadFileAsString() : juce::String ("<none>"), step.linkAfter);
    }

    EXPECT_EQ (dialogs.fileChooserTitles[0], "Select new Sample folder");
}

//==============================================================================
TEST_F (SettingsPanelsTest, TheChannelListReadsAndWritesTheRootChainsFilter)
{
    auto* filter = processor->getRootChain()->getActiveChannelData();
    filter->setEnableAllChannels (false);

    // Switches on the even indices, which are channels 1, 3, 5 and so on up to 15. The alternating
    // pattern reveals a list that is shifted by one.
    for (int i = 0; i < 16; ++i)
        filter->setEnabled (i, i % 2 == 0);

    auto& p = panel<MidiChannelPanel> ("MidiChannelList");
    auto& list = p.getList();
    // One button for all channels and one for each of the 16.
    ASSERT_EQ (list.getNumButtons(), 17);
    EXPECT_EQ (list.getButton (0)->getButtonText(), "All Channels");
    EXPECT_EQ (list.getButton (16)->getButtonText(), "Channel 16");
    EXPECT_FALSE (list.getButton (0)->getToggleState());

    // Button 0 is "All Channels", so button i belongs to the filter's index i - 1.
    for (int i = 1; i <= 16; ++i)
        EXPECT_EQ (list.getButton (i)->getToggleState(), (i - 1) % 2 == 0) << i;

    // Packs the whole filter into one number, so one comparison shows that nothing else has
    // changed. Bit 0 is the flag for all channels and bit i + 1 the channel at index i; the
    // pattern above gives 0xAAAA.
    const auto word = [&]
    {
        auto w = filter->areAllChannelsEnabled() ? 1 : 0;

        for (int i = 0; i < 16; ++i)
            w |= filter->isChannelEnabled (i) ? (2 << i) : 0;

        return w;
    };

    // "Channel 3" off changes channel 3 alone; "All Channels" its own flag.
    const auto start = word();
    list.getButton (3)->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return word() != start; }));
    // Channel 3 has index 2 and thus the bit 2 << 2 = 8, so 0xAAAA becomes 0xAAA2.
    EXPECT_EQ (word(), start & ~(2 << 2));

    list.getButton (0)->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return filter->areAllChannelsEnabled(); }));
    // Just bit 0 is added, giving 0xAAA3: the single channels keep their own states while all are
    // enabled.
    EXPECT_EQ (word(), (start & ~(2 << 2)) | 1);
}

TEST_F (SettingsPanelsTest, MidiListsFollowTheTileAndAFoldedTileGivesThemNoWidth)
{
    auto& p = panel<MidiChannelPanel> ("MidiChannelList", R"("Font": "", "FontSize": 16, "ColourData": {"textColour": "ffff0000"})", 250, 300);
    p.resized();
    // A margin of 5 on each side leaves 250 - 10 = 240 by 300 - 10 = 290.
    EXPECT_EQ (p.getViewport().getBounds(), juce::Rectangle<int> (5, 5, 240, 290));
    // Whether the scroll bar shows depends on the list's height, so its width is asked for and not
    // assumed. Without one the list is 245 wide.
    const auto scrollBar = p.getViewport().isVerticalScrollBarShown() ? p.getViewport().getScrollBarThickness() : 0;
    EXPECT_EQ (p.getList().getWidth(), 250 - scrollBar - 5);
    EXPECT_EQ (p.getList().getButton (0)->findColour (juce::ToggleButton::textColourId), juce::Colour (0xffff0000));

    tile->getLayoutData().setFoldState (1);
    // Called directly, since the tile keeps its size and the new fold state has to be laid out
    // now.
    p.resized();
    EXPECT_EQ (p.getViewport().getBounds(), juce::Rectangle<int>());
    // The width is 0 and not the negative value that subtracting the margin would give.
    EXPECT_EQ (p.getList().getWidth(), 0);
}

TEST_F (SettingsPanelsTest, TheSourceListIsEmptyInThePluginAndCheckedEveryFourSeconds)
{
    auto& p = panel<MidiSourcePanel> ("MidiSources", {}, 250, 300);
    EXPECT_EQ (p.getList().getNumButtons(), 0);
    EXPECT_EQ (p.getList().getHeight(), 0);
    EXPECT_TRUE (p.getList().isTimerRunning());
    // The interval is in milliseconds.
    EXPECT_EQ (p.getList().getTimerInterval(), 4000);
    // Runs the check by hand, so the test does not have to wait for the timer.
    p.periodicCheckCallback (&p.getList());
    EXPECT_EQ (p.getList().getNumButtons(), 0);
    EXPECT_FALSE (p.wantsTitleBar());
}

TEST_F (SettingsPanelsTest, CombinedWindowOwnsItsPartsAndGoesCleanly)
{
    auto* filter = processor->getRootChain()->getActiveChannelData();
    // Built on its own and not in the fixture's tile, so the test decides when it is destroyed.
    auto combined = std::make_unique<CombinedSettingsWindow> (processor.get());
    combined->setSize (600, 500);
    EXPECT_EQ (combined->getChannelList().getNumButtons(), 17);
    // The settings window lies in a holder component inside the viewport, hence the two steps up.
    auto* holder = combined->getSettingsWindow().getParentComponent();
    ASSERT_NE (holder, nullptr);
    EXPECT_NE (dynamic_cast<juce::Viewport*> (holder->getParentComponent()), nullptr);

    auto* channel5 = combined->getChannelList().getButton (5);
    // The test does not set the filter up, so it compares with the state found here and waits for
    // the opposite.
    const auto before = filter->isChannelEnabled (4);
    EXPECT_EQ (channel5->getToggleState(), before);
    channel5->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return filter->isChannelEnabled (4) != before; }));
    // Destroyed while the processor still runs, after one of its buttons has been used.
    combined = nullptr;
}

TEST_F (SettingsPanelsTest, SnapshotsOfTheSettingsPanelAndTheChannelList)
{
    const auto references = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/floating/images");
    const auto renders = testHome().getChildFile ("floating-renders");

    // A sample folder whose path does not depend on the test's home.
    const auto link = FrontendHandler::getSampleLinkFile();
    ASSERT_TRUE (link.getParentDirectory().createDirectory());
    // The panel draws this path, so a path in the temporary home would make the image differ from
    // run to run. The file has to be written before the panel is made.
    ASSERT_TRUE (link.replaceWithText ("/Corvane/Samples"));

    {
        auto& p = panel<CustomSettingsWindowPanel> ("CustomSettings", {}, 320, 480);
        p.setBounds (0, 0, 320, 480);
        const auto image = p.createComponentSnapshot (p.getLocalBounds());
        // An empty text means that the image matches; otherwise the text says what is wrong and
        // shows up in the failure.
        EXPECT_EQ (checkAgainstReference (image, references, renders, "settings-panel"), juce::String());
    }

    {
        auto& p = panel<MidiChannelPanel> ("MidiChannelList", {}, 250, 300);
        p.setBounds (0, 0, 250, 300);
        // Lays the list out once more before the image is taken, even if the bounds above were
        // already in place.
        p.resized();
        const auto image = p.createComponentSnapshot (p.getLocalBounds());
        EXPECT_EQ (checkAgainstReference (image, references, renders, "midi-channel-list"), juce::String());
    }
}

} // namespace
} // namespace vantor::test
