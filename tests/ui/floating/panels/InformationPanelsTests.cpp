// The tooltip panel, the performance label and the note: what they read
// from a layout object and write back, their fixed sizes in a column, and
// the statistics line with the sample memory of the project and of every
// loaded expansion.

#include "core/files/Expansion.h"
#include "core/files/ExpansionHandler.h"
#include "core/pools/PoolCollection.h"
#include "frontend/threads/SampleManager.h"
#include "tests/frontend/threads/IteratorLockHeldElsewhere.h"
#include "tests/core/tree/TreeTestSupport.h"
#include "tests/frontend/processor/ProcessorTestSupport.h"
#include "tests/sampler/sound/SoundPoolTestSupport.h"
#include "tests/support/TestSupport.h"
#include "ui/floating/panels/InformationPanels.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/floating/tiles/FloatingTileContainer.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

// The cast gives null when the tile shows a panel of another type, so a wrong type in the layout
// appears as a failed assertion where the test checks the pointer first.
template <class T>
T* panelOf (FloatingTile& tile)
{
    return dynamic_cast<T*> (tile.getCurrentFloatingPanel());
}

TEST (TooltipPanel, TheLayoutColoursAndFontGoToTheBar)
{
    auto processor = createProcessorWithoutInterface();
    // The colours are hex strings of alpha, red, green and blue. "80405060" has an alpha of 0x80,
    // so the check on the icon colour also shows that transparency survives the way from the
    // layout to the bar.
    FloatingTile tile (processor.get(), nullptr, juce::JSON::parse (R"({"Type": "TooltipPanel",
        "ColourData": {"bgColour": "ff102030", "itemColour1": "80405060", "textColour": "ff708090"},
        "Font": "Lato Bold", "FontSize": 20})"));
    tile.setSize (300, 30);

    auto* p = panelOf<TooltipPanel> (tile);
    ASSERT_NE (p, nullptr);
    auto& bar = p->getTooltipBar();
    EXPECT_EQ (bar.findColour (TooltipBar::backgroundColour).getARGB(), 0xff102030u);
    EXPECT_EQ (bar.findColour (TooltipBar::iconColour).getARGB(), 0x80405060u);
    EXPECT_EQ (bar.findColour (TooltipBar::textColour).getARGB(), 0xff708090u);
    // The bar has to use the very font the panel holds. The height check below ties that font to
    // the "FontSize" of 20, which equal defaults on both sides would not show.
    EXPECT_EQ (bar.getFont(), p->getFont());
    EXPECT_FLOAT_EQ (bar.getFont().getHeight(), 20.0f);
    // A child's bounds are relative to its parent and the local bounds start at 0, 0, so equality
    // means the bar fills the whole panel.
    EXPECT_EQ (bar.getBounds(), p->getLocalBounds());
    EXPECT_FALSE (p->wantsTitleBar());

    // Without colours in the object: the creation defaults, which are not
    // written back.
    FloatingTile plain (nullptr, nullptr, juce::JSON::parse (R"({"Type": "TooltipPanel"})"));
    // This tile has no controller, so the panel and its default colours must come about without
    // one.
    auto& defaultBar = panelOf<TooltipPanel> (plain)->getTooltipBar();
    EXPECT_EQ (defaultBar.findColour (TooltipBar::backgroundColour).getARGB(), 0xff383838u);
    EXPECT_EQ (defaultBar.findColour (TooltipBar::iconColour).getARGB(), 0x33ffffffu);
    EXPECT_EQ (defaultBar.findColour (TooltipBar::textColour).getARGB(), 0xccffffffu);
    // Reading a property of a var that holds no object gives false as well, so this passes both
    // when "ColourData" is left out and when it is there without the key.
    EXPECT_FALSE (panelOf<TooltipPanel> (plain)->toDynamicObject()["ColourData"].hasProperty ("bgColour"));
}

TEST (InformationPanels, FixedHeightsInAColumn)
{
    // The layout names no sizes, so the heights checked below come from the panels themselves.
    FloatingTile root (nullptr, nullptr, juce::JSON::parse (R"({"Type": "HorizontalTile", "Content": [
        {"Type": "TooltipPanel"}, {"Type": "Note"}, {"Type": "PerformanceLabel"}]})"));
    root.setSize (300, 600);

    auto* column = dynamic_cast<FloatingTileContainer*> (root.getCurrentFloatingPanel());
    ASSERT_NE (column, nullptr);
    ASSERT_EQ (column->getNumComponents(), 3);
    EXPECT_EQ (column->getComponent (0)->getHeight(), 30);
    EXPECT_EQ (column->getComponent (1)->getHeight(), 150);
    // The label has no fixed height and takes what is left. Of the 600 pixels, 600 - 30 - 150 =
    // 420 remain at most, less whatever the column itself uses, so the test asks just for more
    // than the note gets.
    EXPECT_GT (column->getComponent (2)->getHeight(), 150);
}

TEST (PerformanceLabel, TheStatisticsLine)
{
    // The load is cut off, not rounded: 12.9 gives 12 and 99.99 gives 99. Memory is divided by
    // 1024 * 1024 and shown with one decimal, so 47395635 bytes read 45.2MB. The product 1024 *
    // 1024 * 3 / 2 is worked out from left to right, which gives 1572864 bytes or 1.5MB. A NaN
    // load must read 0, since converting NaN to an int is undefined in C++.
    const struct
    {
        double cpu;
        juce::int64 bytes;
        int voices;
        const char* text;
    } cases[] = {
        { 12.9, 47395635, 3, "CPU: 12%, RAM: 45.2MB , Voices: 3" },
        { 99.99, 0, 0, "CPU: 99%, RAM: 0.0MB , Voices: 0" },
        { 0.0, 1024 * 1024 * 3 / 2, 256, "CPU: 0%, RAM: 1.5MB , Voices: 256" },
        { std::numeric_limits<double>::quiet_NaN(), 0, 1, "CPU: 0%, RAM: 0.0MB , Voices: 1" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PerformanceLabelPanel::createStatisticsText (c.cpu, c.bytes, c.voices), c.text);
}

TEST (PerformanceLabel, CountsTheProjectPoolAndEveryLoadedExpansionsPool)
{
    TreeTestController mc;
    const auto folder = makeTemporaryFolder ("performance");

    // With 3000 frames the files are longer than the 2048 frames that get preloaded, so the
    // expected memory is that of the preload and not of the whole file.
    for (const auto* name : { "a.wav", "b.wav" })
        writeAudioFile (folder.getChildFile (name), makeRampAudio (2, 3000));

    // One preloaded stereo float sample: 2048 frames.
    constexpr juce::int64 perSample = 2048 * 2 * 4;

    auto& projectPool = mc.getSampleManager().getProjectHandler().getPoolCollection()->getSamplePool();
    const auto projectSounds = buildSounds (projectPool, makeFileMap (folder, { "a.wav" }));
    // 2048 frames * 2 channels * 4 bytes are 16384 bytes for one sample.
    EXPECT_EQ (PerformanceLabelPanel::getSampleMemory (mc), perSample);

    auto& expansions = mc.getExpansionHandler();
    ASSERT_TRUE (expansions.isEnabled());
    // Holds references to the sounds of both expansions until the test ends. Without it they could
    // go after each pass of the loop, and their samples with them, before the memory is counted.
    std::vector<std::vector<StreamingSamplerSound::Ptr>> held;

    for (const auto* name : { "One", "Two" })
    {
        expansions.createNewExpansion (expansions.getExpansionFolder().getChildFile (name));
        auto* e = expansions.getExpansionFromName (name);
        ASSERT_NE (e, nullptr) << name;
        held.push_back (buildSounds (e->getPoolCollection()->getSamplePool(), makeFileMap (folder, { "a.wav", "b.wav" })));
    }

    ASSERT_EQ (expansions.getNumExpansions(), 2);
    // One sample in the project and two in each of two expansions make 1 + 2 * 2 = 5, or 81920
    // bytes. "a.wav" lies in three pools and counts three times, as the sum is taken pool by pool.
    EXPECT_EQ (PerformanceLabelPanel::getSampleMemory (mc), 5 * perSample);

    // The label shows it on its 200 ms timer.
    FloatingTile tile (&mc, nullptr, juce::JSON::parse (R"({"Type": "PerformanceLabel", "ColourData": {"textColour": "ff00ff00"}})"));
    auto* p = panelOf<PerformanceLabelPanel> (tile);
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getTimerInterval(), 200);
    EXPECT_FALSE (p->wantsTitleBar());
    EXPECT_EQ (p->getStatisticsLabel().findColour (juce::Label::textColourId).getARGB(), 0xff00ff00u);
    EXPECT_FALSE (p->getStatisticsLabel().isEditableOnSingleClick() || p->getStatisticsLabel().isEditableOnDoubleClick());

    // The label stays empty until the first tick, and the tick needs the message loop to run. The
    // 5000 ms are an upper limit, not a fixed wait.
    EXPECT_TRUE (pumpUntil ([p] { return p->getStatisticsLabel().getText().isNotEmpty(); }, 5000)) << "waited for the label's timer";
    // The CPU value is read a second time here, so the comparison needs it to be unchanged since
    // the tick; the test processes no audio block that could move it.
    EXPECT_EQ (p->getStatisticsLabel().getText(), PerformanceLabelPanel::createStatisticsText (mc.getCpuUsage(), 5 * perSample, 0));
}

TEST (PerformanceLabel, KeepsTheVoiceCountWhileAnotherThreadChangesTheTree)
{
    auto processor = createProcessorWithoutInterface();
    addTestTone (*processor);
    processor->prepareToPlay (44100.0, 512);

    FloatingTile tile (processor.get(), nullptr, juce::JSON::parse (R"({"Type": "PerformanceLabel"})"));
    auto* p = panelOf<PerformanceLabelPanel> (tile);
    ASSERT_NE (p, nullptr);
    // From here on the text changes through the direct calls of timerCallback() alone, so each
    // step knows which tick it looks at.
    p->stopTimer();
    p->timerCallback();
    EXPECT_TRUE (p->getStatisticsLabel().getText().endsWith ("Voices: 0")) << p->getStatisticsLabel().getText();

    HostBlock withNote (512);
    withNote.noteOn (0, 69);
    processor->processBlock (withNote.audio, withNote.midi);
    // The processor now has one voice while the label still reads 0. That difference lets the next
    // steps tell a kept count from a fresh one.
    ASSERT_EQ (processor->getNumActiveVoices(), 1);

    // The generator list may be changing (and its generators going) while
    // that lock is held: the last count stays.
    {
        // The lock is held until this scope ends, and that end is reached on the test's own
        // thread. A callback that waited for the lock would therefore hang here; it has to give up
        // and go on with the old count.
        IteratorLockHeldElsewhere loading (processor.get());
        ASSERT_TRUE (loading.isHeld()) << "waited for the other thread to take the iterator lock";
        p->timerCallback();
        EXPECT_TRUE (p->getStatisticsLabel().getText().endsWith ("Voices: 0")) << p->getStatisticsLabel().getText();
    }

    // The same call with the lock free picks up the voice, which shows that the 0 above was the
    // kept count.
    p->timerCallback();
    EXPECT_TRUE (p->getStatisticsLabel().getText().endsWith ("Voices: 1")) << p->getStatisticsLabel().getText();
}

TEST (Note, TheTextRoundTripsAndIsLeftOutWhileEmpty)
{
    // The plain juce::String constructor takes ASCII, so the bytes beyond it have to go through
    // fromUTF8.
    const auto text = juce::String::fromUTF8 ("First line\nZweite Zeile: \xc3\xa4\xc3\xb6\xc3\xbc\n\xe2\x99\xab \xe2\x82\xac");

    auto object = juce::JSON::parse (R"({"Type": "Note"})");
    // The text is set on the parsed object instead of inside the JSON literal, so this first half
    // does not depend on how the parser treats line breaks and escapes.
    object.getDynamicObject()->setProperty ("Text", text);

    FloatingTile tile (nullptr, nullptr, object);
    auto* note = panelOf<Note> (tile);
    ASSERT_NE (note, nullptr);
    EXPECT_EQ (note->getEditor().getText(), text);

    // Written, read again through the layout's JSON text.
    FloatingTile again (nullptr, nullptr, juce::JSON::parse (juce::JSON::toString (note->toDynamicObject())));
    EXPECT_EQ (panelOf<Note> (again)->getEditor().getText(), text);

    // A character beyond U+FFFF (JUCE writes it as two escapes) through the
    // layout's own writer and reader.
    const auto withEmoji = text + juce::String::charToString ((juce::juce_wchar) 0x1f3b5) + "!";
    note->getEditor().setText (withEmoji);
    // The tile starts with another panel type, so the note found after loading must come from the
    // exported layout.
    FloatingTile restored (nullptr, nullptr, juce::JSON::parse (R"({"Type": "Empty"})"));
    ASSERT_TRUE (restored.loadFromJSON (tile.exportAsJSON()));
    ASSERT_NE (panelOf<Note> (restored), nullptr);
    EXPECT_EQ (panelOf<Note> (restored)->getEditor().getText(), withEmoji);

    FloatingTile empty (nullptr, nullptr, juce::JSON::parse (R"({"Type": "Note"})"));
    auto* emptyNote = panelOf<Note> (empty);
    EXPECT_TRUE (emptyNote->getEditor().getText().isEmpty());
    // An empty note leaves the key out instead of writing an empty string.
    EXPECT_FALSE (emptyNote->toDynamicObject().hasProperty ("Text"));

    // The editor: multi-line, Return starts a line; the top 16 pixels stay
    // free and a panel 10 pixels high leaves it no height.
    auto& editor = emptyNote->getEditor();
    EXPECT_TRUE (editor.isMultiLine());
    EXPECT_TRUE (editor.getReturnKeyStartsNewLine());
    EXPECT_TRUE (emptyNote->wantsTitleBar());

    // A height of 100 leaves 100 - 16 = 84 pixels for the editor. A height of 10 would leave -6,
    // which must become 0 while the top stays at 16.
    for (const auto& [height, editorBounds] : { std::pair { 100, juce::Rectangle<int> (0, 16, 200, 84) },
                                                { 10, juce::Rectangle<int> (0, 16, 200, 0) } })
    {
        emptyNote->setSize (200, height);
        EXPECT_EQ (editor.getBounds(), editorBounds) << height;
    }
}

} // namespace
} // namespace vantor::test
