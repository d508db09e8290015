// Shortcut lookups through the window above a component, the saved key
// map, and the copy-and-paste target's outline.

#include "ui/infrastructure/TopLevelWindowWithKeyMappings.h"

#include <gtest/gtest.h>

namespace vantor::test
{

namespace
{
// A window with a fixed set of shortcuts whose key map goes to the file each test passes in, so
// saving stays within scratch files.
struct ShortcutWindow : public juce::Component,
                        public TopLevelWindowWithKeyMappings
{
    explicit ShortcutWindow (juce::File f) : file (std::move (f))
    {
        addShortcut ("save", "Save", { juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0) });
        // Two keys under one id: a match accepts either of them, while a lookup by "$find" gives
        // the first, so their order matters.
        addShortcut ("find", "Find", { juce::KeyPress ('f', juce::ModifierKeys::commandModifier, 0), juce::KeyPress (juce::KeyPress::F3Key) });
        // An id without keys looks up like an unknown one, as an empty key press, and adds no
        // element to the saved map.
        addShortcut ("none", "Nothing mapped", {});
    }

    juce::File getKeyPressSettingFile() const override { return file; }

    juce::File file;
};

struct Target : public juce::Component,
                public CopyPasteTarget
{
    juce::String getObjectTypeName() override { return "Test Data"; }
    void copyAction() override {}
    void pasteAction() override {}
    void paint (juce::Graphics& g) override { paintOutline (g); }
};
} // namespace

TEST (TopLevelWindowKeyMappings, ComponentsFindTheShortcutsOfTheirWindowOrNone)
{
    juce::TemporaryFile scratch ("keys");
    ShortcutWindow window (scratch.getFile());
    juce::Component inner, child, outside;
    window.addAndMakeVisible (inner);
    inner.addAndMakeVisible (child);

    EXPECT_EQ (TopLevelWindowWithKeyMappings::getFromComponent (&child), &window);
    // The search starts at the component itself, so a window finds its own shortcuts.
    EXPECT_EQ (TopLevelWindowWithKeyMappings::getFromComponent (&window), &window);
    EXPECT_EQ (TopLevelWindowWithKeyMappings::getFromComponent (&outside), nullptr);

    const juce::KeyPress cmdS ('s', juce::ModifierKeys::commandModifier, 0);
    const juce::KeyPress f3 (juce::KeyPress::F3Key);

    EXPECT_TRUE (TopLevelWindowWithKeyMappings::matches (&child, cmdS, "save"));
    EXPECT_TRUE (TopLevelWindowWithKeyMappings::matches (&child, f3, "find"));
    EXPECT_FALSE (TopLevelWindowWithKeyMappings::matches (&child, f3, "save"));
    EXPECT_FALSE (TopLevelWindowWithKeyMappings::matches (&child, cmdS, "unknown"));
    EXPECT_FALSE (TopLevelWindowWithKeyMappings::matches (&outside, cmdS, "save"));

    struct Case
    {
        juce::Component* component;
        const char* text;
        juce::KeyPress expected;
    };

    // A leading "$" asks for a shortcut id of the window above the component; other text is read
    // as a key description. That is why "shift + A" works for a component outside any such window,
    // while "$save" gives an empty key press there.
    for (const auto& c : { Case { &child, "", {} },
                           Case { &child, "$save", cmdS },
                           Case { &child, "$find", juce::KeyPress ('f', juce::ModifierKeys::commandModifier, 0) },
                           Case { &child, "$none", {} },
                           Case { &child, "$unknown", {} },
                           Case { &child, "$", {} },
                           Case { &outside, "$save", {} },
                           Case { &outside, "shift + A", juce::KeyPress::createFromDescription ("shift + A") } })
        EXPECT_EQ (TopLevelWindowWithKeyMappings::getKeyPressFromString (c.component, c.text), c.expected) << c.text;
}

TEST (TopLevelWindowKeyMappings, TheMapIsSavedAsXmlWithLineFeedsOnlyOrNotAtAll)
{
    juce::TemporaryFile scratch ("keys");
    ShortcutWindow window (scratch.getFile());
    ASSERT_TRUE (window.saveKeyPressMap());
    EXPECT_TRUE (window.wasMapWritten());

    // Line endings are checked on the raw text, since the XML parser accepts a carriage return
    // without complaint.
    const auto text = scratch.getFile().loadFileAsString();
    EXPECT_FALSE (text.containsChar ('\r'));
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 3); // save, and the two keys of find

    // A folder in the file's place: nothing written, reported.
    const auto folder = scratch.getFile().getSiblingFile (scratch.getFile().getFileName() + "_folder");
    // A directory cannot be opened as a file for writing, which makes the save fail.
    ASSERT_TRUE (folder.createDirectory());
    ShortcutWindow blocked (folder);
    EXPECT_FALSE (blocked.saveKeyPressMap());
    EXPECT_FALSE (blocked.wasMapWritten());
    EXPECT_TRUE (folder.isDirectory());
    // The temporary file object deletes only its own file, so this sibling folder has to be
    // removed here.
    folder.deleteRecursively();
}

TEST (CopyPasteTarget, NoHandlerSelectsATargetAndAnUnselectedOneDrawsNoOutline)
{
    Target t;
    // Without a size there would be nothing to paint, and the pixel check below would pass
    // whatever the outline did.
    t.setSize (20, 20);
    t.grabCopyAndPasteFocus();
    EXPECT_FALSE (t.isSelected());

    // The image starts out cleared to transparent, so one drawn pixel is enough to give a non-zero
    // value below.
    juce::Image image (juce::Image::ARGB, 20, 20, true);
    {
        // The graphics context ends with this block, so its drawing is complete before the pixels
        // are read.
        juce::Graphics g (image);
        t.paintEntireComponent (g, false);
    }

    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getARGB(), 0u) << x << ", " << y;
}

} // namespace vantor::test
