#include "editor/mcl/editor/FullEditor.h"

#include "core/files/FrontendHandler.h"
#include "ui/infrastructure/TopLevelWindowWithKeyMappings.h"

#include "tests/editor/mcl/editor/EditorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/display/ImageComparison.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace mcl
{
namespace
{

// A fresh folder below the test home for one frame's settings file.
juce::File freshSettingsFile()
{
    const auto folder = vantor::test::testHome().getChildFile ("frame-settings").getNonexistentSibling();
    folder.createDirectory();
    return folder.getChildFile ("CodeEditorSettings.json");
}

struct FrameFixture
{
    explicit FrameFixture (const juce::String& storedText = {}, int width = 400, int height = 300,
                           juce::File file = freshSettingsFile())
        : FrameFixture (juce::MemoryBlock (storedText.toRawUTF8(), storedText.getNumBytesAsUTF8()), width, height, file)
    {
    }

    // The file holds these bytes (none: no file) when the frame is made.
    FrameFixture (const juce::MemoryBlock& storedBytes, int width, int height, juce::File file)
        : doc (test::numberedLines (20)), settings (file)
    {
        if (storedBytes.getSize() > 0)
            settings.replaceWithData (storedBytes.getData(), storedBytes.getSize());

        frame = std::make_unique<FullEditor> (*doc.doc, settings);
        frame->setSize (width, height);
    }

    juce::var stored() const { return juce::JSON::parse (settings.loadFileAsString()); }

    // A click as the button's own click handling makes it: the toggle
    // flipped with a synchronous click message.
    static void click (juce::Button& b) { b.setToggleState (! b.getToggleState(), juce::sendNotificationSync); }

    test::EditedDocument doc;
    juce::File settings;
    std::unique_ptr<FullEditor> frame;
};

// A window with the named key commands, as the host's windows have.
struct KeyWindow : public juce::Component, public vantor::TopLevelWindowWithKeyMappings
{
    juce::File getKeyPressSettingFile() const override
    {
        return vantor::test::testHome().getChildFile ("frame-keys.xml");
    }
};

TEST (FullEditor, SettingsFileLivesInTheProductsApplicationDataFolder)
{
    const auto f = FullEditor::getDefaultSettingsFile();
    EXPECT_EQ (f.getFileName(), "CodeEditorSettings.json");
    EXPECT_EQ (f.getParentDirectory(), vantor::FrontendHandler::getAppDataDirectory());
    EXPECT_TRUE (f.isAChildOf (vantor::test::testHome()));
}

TEST (FullEditor, DefaultsApplyWhenTheFileIsMissing)
{
    FrameFixture f;
    auto& frame = *f.frame;
    EXPECT_FALSE (f.settings.exists());
    EXPECT_EQ (frame.getMapWidth(), 150);
    EXPECT_FALSE (frame.mapButton.getToggleState());
    EXPECT_TRUE (frame.codeMap.isHoverPreviewEnabled());
    EXPECT_TRUE (frame.editor.isAutoshowAutocomplete());
    EXPECT_TRUE (frame.editor.isShowingStickyLines());
    EXPECT_FALSE (frame.editor.isLineBreakEnabled());

    // Both panels off: the editor fills the frame, the buttons sit 18
    // pixels from the right edge, inset by 4.
    EXPECT_EQ (frame.editor.getBounds(), juce::Rectangle<int> (0, 0, 400, 300));
    EXPECT_FALSE (frame.codeMap.isVisible());
    EXPECT_FALSE (frame.foldMap.isVisible());
    EXPECT_TRUE (frame.editor.getVerticalScrollBar().isVisible());
    EXPECT_EQ (frame.mapButton.getBounds(), juce::Rectangle<int> (354, 4, 24, 24));
    EXPECT_EQ (frame.foldMapButton.getBounds(), juce::Rectangle<int> (322, 4, 24, 24));
    // Drawn above the editor.
    EXPECT_GT (frame.getIndexOfChildComponent (&frame.mapButton), frame.getIndexOfChildComponent (&frame.editor));
}

// What a frame made over a stored settings file shows.
struct SettingsCase
{
    const char* what;
    juce::String text;
    int mapWidth;
    bool map, hover, autoshow, sticky, lineBreaks;
    // Whether the file held an object (whose other keys a save keeps).
    bool isObject;
};

void checkSettings (FrameFixture& f, const SettingsCase& c)
{
    auto& frame = *f.frame;
    EXPECT_EQ (frame.getMapWidth(), c.mapWidth);
    EXPECT_EQ (frame.mapButton.getToggleState(), c.map);
    EXPECT_EQ (frame.codeMap.isHoverPreviewEnabled(), c.hover);
    EXPECT_EQ (frame.editor.isAutoshowAutocomplete(), c.autoshow);
    EXPECT_EQ (frame.editor.isShowingStickyLines(), c.sticky);
    EXPECT_EQ (frame.editor.isLineBreakEnabled(), c.lineBreaks);

    // Widths stay within the frame whatever was stored.
    for (auto* child : frame.getChildren())
        EXPECT_TRUE (frame.getLocalBounds().contains (child->getBounds())) << child->getName();

    // The next save keeps the other keys of an object and replaces
    // anything else by an object of the one key.
    FullEditor::saveSetting (frame.editor, "ShowStickyLines", true);
    const auto stored = f.stored();
    ASSERT_NE (stored.getDynamicObject(), nullptr);
    EXPECT_EQ (stored["ShowStickyLines"], juce::var (true));
    EXPECT_EQ (stored.getDynamicObject()->getProperties().size() == 1, ! c.isObject);
    EXPECT_TRUE (frame.editor.isShowingStickyLines());
}

TEST (FullEditor, StoredSettingsAreReadThroughTheCheckedReader)
{
    const auto nested = juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000);

    const SettingsCase cases[] = {
        { "all keys", R"({"MapWidth": 75, "EnableMap": true, "EnableHover": false, "AutoAutocomplete": false,
                          "ShowStickyLines": false, "LineBreaks": true})", 75, true, false, false, false, true, true },
        { "an array", "[1, 2]", 150, false, true, true, true, false, false },
        { "100,000 nested arrays", nested, 150, false, true, true, true, false, false },
        { "damaged text", R"({"MapWidth": 12, )", 150, false, true, true, true, false, false },
        { "a negative width", R"({"MapWidth": -5})", 0, false, true, true, true, false, true },
        { "a huge width", R"({"MapWidth": 1e12})", 10000, false, true, true, true, false, true },
        { "a text width and text flags", R"({"MapWidth": "abc", "EnableMap": "yes", "LineBreaks": 7})", 150, false, true,
          true, true, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FrameFixture f (c.text, 400, 300);
        checkSettings (f, c);
    }

    // Bytes that are no UTF-8 count as no object too.
    SCOPED_TRACE ("bytes that are no UTF-8");
    const char invalid[] = "{\"MapWidth\": 75, \"x\": \"\xc3\x28\"}";
    FrameFixture f (juce::MemoryBlock (invalid, sizeof (invalid) - 1), 400, 300, freshSettingsFile());
    checkSettings (f, { "bytes that are no UTF-8", {}, 150, false, true, true, true, false, false });
}

#if ! JUCE_WINDOWS
TEST (FullEditor, APipeAtTheSettingsFilesPlaceIsNotWaitedFor)
{
    const auto pipe = freshSettingsFile();
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    // Should the frame open the pipe, a writer comes after 5 seconds and
    // lets each read end (for 10 seconds at most); the test then fails
    // instead of hanging.
    std::atomic<bool> done { false };
    std::atomic<int> writerOpens { 0 };
    std::thread writer ([&]
    {
        const auto start = juce::Time::getMillisecondCounter();

        while (! done && juce::Time::getMillisecondCounter() - start < 15000)
        {
            juce::Thread::sleep (10);

            if (juce::Time::getMillisecondCounter() - start < 5000)
                continue;

            // Opens only while a reader waits.
            const int fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);

            if (fd >= 0)
            {
                ++writerOpens;
                ::close (fd);
            }
        }
    });

    {
        test::EditedDocument doc ("x");
        FullEditor frame (*doc.doc, pipe);
        EXPECT_EQ (frame.getMapWidth(), 150);

        // A save puts a plain file in the pipe's place.
        FullEditor::saveSetting (frame.editor, "MapWidth", 75);
        done = true;
        EXPECT_EQ (juce::JSON::parse (pipe.loadFileAsString())["MapWidth"], juce::var (75));
    }

    writer.join();
    EXPECT_EQ (writerOpens, 0) << "the frame waited for a writer of the pipe";
}
#endif

TEST (FullEditor, TheCodeMapTakesItsWidthFromTheRightEdge)
{
    {
        FrameFixture f (R"({"EnableMap": true})", 100, 300);
        EXPECT_EQ (f.frame->codeMap.getBounds(), juce::Rectangle<int> (0, 32, 100, 268));
        EXPECT_EQ (f.frame->editor.getWidth(), 0);
        EXPECT_FALSE (f.frame->editor.getVerticalScrollBar().isVisible());
    }

    FrameFixture f (R"({"EnableMap": true})", 400, 300);
    auto& frame = *f.frame;
    EXPECT_EQ (frame.codeMap.getBounds(), juce::Rectangle<int> (250, 32, 150, 268));
    EXPECT_EQ (frame.editor.getBounds(), juce::Rectangle<int> (0, 0, 250, 300));

    FullEditor::saveSetting (frame.codeMap, "MapWidth", 75);
    EXPECT_EQ (f.stored()["MapWidth"], juce::var (75));
    EXPECT_EQ (frame.getMapWidth(), 75);
    EXPECT_EQ (frame.codeMap.getBounds(), juce::Rectangle<int> (325, 32, 75, 268));
    EXPECT_EQ (frame.editor.getWidth(), 325);

    // A stored width is clamped as a read one is.
    FullEditor::saveSetting (frame.codeMap, "MapWidth", -40);
    EXPECT_EQ (frame.getMapWidth(), 0);

    // No number, or none that fits: the default, and a file that a new
    // frame still reads with its other keys.
    for (const double width : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1.0e300 })
    {
        SCOPED_TRACE (width);
        FullEditor::saveSetting (frame.codeMap, "MapWidth", width);
        EXPECT_EQ (frame.getMapWidth(), std::isfinite (width) ? 10000 : 150);
        FullEditor again (*f.doc.doc, f.settings);
        EXPECT_TRUE (again.mapButton.getToggleState());
        EXPECT_EQ (again.getMapWidth(), frame.getMapWidth());
    }
}

TEST (FullEditor, ButtonsSwitchOnePanelAndOnlyTheMapButtonWrites)
{
    FrameFixture f;
    auto& frame = *f.frame;

    FrameFixture::click (frame.foldMapButton);
    EXPECT_FALSE (f.settings.exists());
    EXPECT_TRUE (frame.foldMap.isVisible());
    EXPECT_EQ (frame.foldMap.getBounds(), juce::Rectangle<int> (390, 32, 10, 268));
    EXPECT_EQ (frame.editor.getWidth(), 390);

    // The map button switches the fold map off and stores its state.
    FrameFixture::click (frame.mapButton);
    EXPECT_EQ (f.stored()["EnableMap"], juce::var (true));
    EXPECT_FALSE (frame.foldMapButton.getToggleState());
    EXPECT_FALSE (frame.foldMap.isVisible());
    EXPECT_TRUE (frame.codeMap.isVisible());
    EXPECT_EQ (frame.editor.getWidth(), 250);

    // And the fold-map button switches the code map off, writing nothing.
    const auto before = f.settings.loadFileAsString();
    FrameFixture::click (frame.foldMapButton);
    EXPECT_FALSE (frame.mapButton.getToggleState());
    EXPECT_FALSE (frame.codeMap.isVisible());
    EXPECT_EQ (f.settings.loadFileAsString(), before);

    FrameFixture::click (frame.mapButton);
    FrameFixture::click (frame.mapButton);
    EXPECT_EQ (f.stored()["EnableMap"], juce::var (false));
}

TEST (FullEditor, TheKeyCommandOpensTheFoldMapOverTheEditor)
{
    FrameFixture f (R"({"EnableMap": true})");
    auto& frame = *f.frame;
    const auto key = FullEditor::getDefaultFoldMapKey();

    // Without a window that maps the command the key is not taken.
    EXPECT_FALSE (frame.keyPressed (key));

    KeyWindow window;
    window.setSize (400, 300);
    window.addAndMakeVisible (frame);
    EXPECT_TRUE (vantor::TopLevelWindowWithKeyMappings::matches (&frame, key, FullEditor::showFoldMapCommand));

    // The editor lets the key go on to its frame, typing nothing.
    const auto text = f.doc.code.getAllContent();
    EXPECT_FALSE (frame.editor.keyPressed (key));
    EXPECT_EQ (f.doc.code.getAllContent(), text);

    EXPECT_TRUE (frame.keyPressed (key));
    EXPECT_FALSE (frame.isFoldMapOverlay());
    EXPECT_TRUE (frame.codeMap.isVisible());
    EXPECT_TRUE (frame.foldMap.isVisible());
    // Left of the code map, over the editor.
    EXPECT_EQ (frame.foldMap.getBounds(), juce::Rectangle<int> (240, 32, 10, 268));
    EXPECT_EQ (frame.editor.getWidth(), 250);

    frame.resized();
    EXPECT_EQ (frame.editor.getWidth(), 240);
    EXPECT_FALSE (frame.keyPressed (juce::KeyPress ('q')));

    window.removeChildComponent (&frame);
}

TEST (FullEditor, SaveSettingOutsideAFrameDoesNothing)
{
    test::EditedDocument doc ("x");
    TextEditor editor (*doc.doc);
    juce::Component parent;
    parent.addAndMakeVisible (editor);

    FullEditor::saveSetting (editor, "LineBreaks", true);
    EXPECT_FALSE (editor.isLineBreakEnabled());

    // The frame itself is not its own frame either: only what lies inside.
    FrameFixture f;
    FullEditor::saveSetting (*f.frame, "MapWidth", 10);
    EXPECT_EQ (f.frame->getMapWidth(), 150);
    EXPECT_FALSE (f.settings.exists());
    parent.removeChildComponent (&editor);
}

TEST (FullEditor, AnUnwritableFolderLeavesAWorkingFrame)
{
    // The settings folder's place holds a file: nothing can be written.
    const auto blocker = vantor::test::testHome().getChildFile ("frame-blocked").getNonexistentSibling();
    blocker.replaceWithText ("not a folder");
    FrameFixture f (juce::String(), 400, 300, blocker.getChildFile ("CodeEditorSettings.json"));

    FullEditor::saveSetting (f.frame->editor, "MapWidth", 75);
    FrameFixture::click (f.frame->mapButton);
    EXPECT_EQ (f.frame->getMapWidth(), 75);
    EXPECT_TRUE (f.frame->codeMap.isVisible());
    EXPECT_EQ (f.frame->editor.getWidth(), 325);
    EXPECT_EQ (blocker.loadFileAsString(), "not a folder");
}

TEST (FullEditor, IconsComeFromTheFrameAndAreListed)
{
    FrameFixture f;
    EXPECT_FALSE (f.frame->createPath ("goggles").isEmpty());
    EXPECT_FALSE (f.frame->createPath ("toc").isEmpty());
    EXPECT_TRUE (f.frame->createPath ("other").isEmpty());
    EXPECT_EQ (f.frame->getIdList(), juce::StringArray ({ "goggles", "toc" }));
}

TEST (FullEditor, TheFrameWithBothButtonsMatchesItsPicture)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    // The map off, then on: its button in the on colour and the (still
    // empty) code map at the right.
    for (const bool mapOn : { false, true })
    {
        SCOPED_TRACE (mapOn ? "map on" : "map off");
        FrameFixture f (mapOn ? R"({"EnableMap": true, "MapWidth": 100})" : R"({"EnableMap": false})", 360, 160);
        f.frame->editor.tokenColouringEnabled = false;
        f.doc.doc->setSelections ({ Selection (2, 4, 2, 4) }, false);
        f.frame->editor.caret.setVisible (false);

        juce::Image image (juce::Image::ARGB, f.frame->getWidth(), f.frame->getHeight(), true);
        {
            juce::Graphics g (image);
            f.frame->paintEntireComponent (g, false);
        }

        const auto name = juce::String ("full-editor-frame") + (mapOn ? "-map" : "");
        EXPECT_EQ (vantor::test::checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/editor/mcl/data"),
                                                       vantor::test::testHome().getChildFile ("full-editor"), name),
                   juce::String());
    }
}

} // namespace
} // namespace mcl
