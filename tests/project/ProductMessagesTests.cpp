// The product's long messages in its pop-up, as the window paints them: the
// export's completion with its four steps, the completion of two updates
// and an import that could not copy everything (with its backup's path),
// each made by the product's own scripts in a home with a library folder.
// Every line of the text stands in a row of its own inside the body's area
// (a list item's wrapped line under its text), no text pixel lies outside
// the title, the body, the logo and the button, and no word is lost; the
// pictures are compared with stored PNGs (the import's path rows masked:
// they hold the run's temporary folder and time).

#include "tests/project/ProductEditorSupport.h"
#include "tests/scripting/expansions/PackageTestSupport.h"
#include "tests/support/files/FileSizeLimit.h"

namespace vantor::test
{
namespace
{

// The pop-up's areas in the interface (box at 222, 97, 700 x 400).
const juce::Rectangle<int> boxArea (222, 97, 700, 400);
const juce::Rectangle<int> titleArea (252, 197, 640, 30);
const juce::Rectangle<int> bodyArea (262, 237, 620, 176);
const juce::Rectangle<int> logoArea (522, 123, 100, 60);
const juce::Rectangle<int> okArea (502, 429, 140, 40);

class ProductMessages : public ProductEditor
{
protected:
    ProductMessages()
    {
        machine.appData().createDirectory();
        libraryFolder.createDirectory();
        machine.appData().getChildFile ("LinkWindows").replaceWithText (libraryFolder.getFullPathName());
    }

    // A control set to the value and its control callback run, as a change
    // in the interface does.
    void press (const char* name)
    {
        eval (juce::String ("Content.getComponent(\"") + name + "\").setValue(1)");
        eval (juce::String ("Content.getComponent(\"") + name + "\").changed()");
        front->getScriptingContent()->getUpdateDispatcher()->timerCallback();
    }

    bool popUpShows() { return (bool) component ("VSDialogPanel")->getPropertyByName ("visible"); }

    juce::String popUpText() { return eval ("Content.getComponent(\"VSDialogPanel\").data.text").toString(); }

    // The rows the pop-up laid the body out in, their texts joined.
    juce::StringArray rowTexts()
    {
        juce::StringArray texts;

        for (const auto& row : *eval ("Content.getComponent(\"VSDialogPanel\").data.layout.rows").getArray())
            texts.add (row["text"].toString());

        return texts;
    }

    // The interface once the pop-up's box and its OK button stand, and the
    // Yes and No of a question before are gone (OK's top edge between
    // them, No's left edge).
    juce::Image poppedUp()
    {
        return settledSnapshot (interfaceRoot(), [] (const juce::Image& image)
        {
            return colourDistance (image.getPixelAt (240, 110), juce::Colour (0xFF1D1D21)) <= 2
                   && image.getPixelAt (572, 429).getBrightness() > 0.6f
                   && colourDistance (image.getPixelAt (582, 449), juce::Colour (0xFF1D1D21)) <= 8;
        });
    }

    // The box's text pixels (light ones: the box is 0xFF1D1D21, its
    // outline a dim white) outside the title, the body, the logo and OK.
    static juce::Array<juce::Point<int>> strayTextPixels (const juce::Image& image)
    {
        juce::Array<juce::Point<int>> stray;
        const auto inside = boxArea.reduced (3);

        for (int y = inside.getY(); y < inside.getBottom(); ++y)
            for (int x = inside.getX(); x < inside.getRight(); ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.3f)
                    if (! titleArea.contains (x, y) && ! bodyArea.contains (x, y) && ! logoArea.contains (x, y) && ! okArea.contains (x, y))
                        stray.add ({ x, y });

        return stray;
    }

    // The rows of the body that hold text pixels (first and last).
    static juce::Range<int> bodyTextRows (const juce::Image& image)
    {
        juce::Range<int> rows;

        for (int y = bodyArea.getY(); y < bodyArea.getBottom(); ++y)
            for (int x = bodyArea.getX(); x < bodyArea.getRight(); ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.3f)
                {
                    rows = rows.isEmpty() ? juce::Range<int> (y, y + 1) : rows.getUnionWith ({ y, y + 1 });
                    break;
                }

        return rows;
    }

    // Every word of the text stands in the rows, in order, none cut.
    void expectEveryWordShown (const juce::String& text)
    {
        const auto rows = rowTexts();
        juce::StringArray shown, expected;
        shown.addTokens (rows.joinIntoString (" ").replace ("/", "/ "), " \n", "");
        expected.addTokens (text.replace ("/", "/ "), " \n", "");
        shown.removeEmptyStrings();
        expected.removeEmptyStrings();
        EXPECT_EQ (shown, expected) << rows.joinIntoString ("|");

        for (const auto& row : rows)
            EXPECT_FALSE (row.endsWith ("...")) << row;
    }

    // The picture's text inside its areas, and like the stored one.
    void checkPicture (const juce::Image& image, const juce::String& name, juce::Rectangle<int> masked = {})
    {
        ASSERT_TRUE (image.isValid()) << "the pop-up drawn";

        const auto stray = strayTextPixels (image);
        EXPECT_TRUE (stray.isEmpty()) << stray.size() << " text pixels outside the areas, the first at "
                                      << (stray.isEmpty() ? juce::String() : stray[0].toString());

        const auto rows = bodyTextRows (image);
        EXPECT_FALSE (rows.isEmpty()) << "the body drawn";
        EXPECT_GE (rows.getStart(), bodyArea.getY());
        EXPECT_LE (rows.getEnd(), bodyArea.getBottom());

        auto compared = image.createCopy();

        if (! masked.isEmpty())
        {
            juce::Graphics g (compared);
            g.setColour (juce::Colour (0xFF1D1D21));
            g.fillRect (masked);
        }

        EXPECT_EQ (checkAgainstReference (compared, referenceImages(), renderedImages(), name), juce::String());

        // The picture as drawn, for a look.
        juce::MemoryOutputStream bytes;
        juce::PNGImageFormat().writeImageToStream (image, bytes);
        renderedImages().getChildFile (name + "-unmasked.png").replaceWithData (bytes.getData(), bytes.getDataSize());
    }

    FreshMachine machine;
    juce::File libraryFolder { machine.home.getChildFile ("Library Folder") };
};

} // namespace

TEST_F (ProductMessages, TheExportsCompletionListsItsFourStepsInsideTheBody)
{
    press ("ExportSettingsButton");
    ASSERT_TRUE (pumpUntil ([this] { return popUpShows(); })) << "the export's message";

    const auto text = popUpText();
    ASSERT_TRUE (text.startsWith ("Export completed. To migrate Corvane:\n\n- copy the entire contents")) << text;
    expectEveryWordShown (text);

    // The steps left-aligned 40 pixels in: each row of an item starts at
    // the list's edge (a wrapped line past its "- ").
    for (const auto& row : *eval ("Content.getComponent(\"VSDialogPanel\").data.layout.rows").getArray())
        if (row["text"].toString().startsWith ("- "))
            EXPECT_EQ ((int) row["area"][0], bodyArea.getX() + 40) << row["text"].toString();

    checkPicture (poppedUp(), "message-export");
}

TEST_F (ProductMessages, TwoUpdatesCompletedNameBothInsideTheBody)
{
    // The end of a run of two updates, as the installer reports the second.
    eval ("UpdateNotice.runNames = [\"Alto Keys\"]");
    eval ("UpdateNotice.current = { \"name\": \"BassKeys\", \"display\": \"Bass Keys\", \"url\": \"\", \"fetched\": true }");
    eval ("UpdateNotice.onUpdateInstalled()");
    ASSERT_TRUE (pumpUntil ([this] { return popUpShows(); })) << "the update's message";

    const auto text = popUpText();
    ASSERT_TRUE (text.startsWith ("Alto Keys, Bass Keys have been updated.\n\nPlease restart your DAW")) << text;
    expectEveryWordShown (text);
    checkPicture (poppedUp(), "message-updates");
}

TEST_F (ProductMessages, AnImportThatCouldNotCopyEverythingNamesTheBackupInsideTheBody)
{
    // An export with a file larger than the disk takes (a file-size
    // limit): the backup goes through, that one file does not.
    const auto migration = libraryFolder.getChildFile ("Corvane Migration");
    juce::MemoryBlock big (400000);
    juce::Random random (3);

    for (size_t i = 0; i < big.getSize(); ++i)
        big[i] = (char) random.nextInt (256);

    writeFile (migration.getChildFile ("Corvane Data/AudioFiles/big.wav"), big);
    writeFile (migration.getChildFile ("Corvane Data/User Presets/Warm.preset"), juce::MemoryBlock ("preset", 6));
    migration.getChildFile ("migration.json").replaceWithText (R"({ "format": 1, "product": "Corvane", "exported": "2026-12-24 10:00" })");

    press ("KeySwitchSettingsButton");
    press ("ImportSettingsButton");
    ASSERT_TRUE (pumpUntil ([this] { return popUpShows(); })) << "the import's question";
    withFileSizeLimit (256 * 1024, [this] { press ("VSDialogYes"); return 0; });
    ASSERT_TRUE (pumpUntil ([this] { return popUpShows() && popUpText().contains ("could not be imported"); })) << popUpText();

    const auto text = popUpText();
    ASSERT_TRUE (text.startsWith ("1 file(s) could not be imported. The export was left in your Default Library Folder")) << text;
    ASSERT_TRUE (text.contains ("Corvane Backup ")) << text;
    expectEveryWordShown (text);

    // The rows below the blank one hold the path (the run's folder and
    // time): masked for the comparison.
    const auto rows = *eval ("Content.getComponent(\"VSDialogPanel\").data.layout.rows").getArray();
    int pathTop = bodyArea.getBottom();

    for (int i = 0; i < rows.size(); ++i)
        if (rows[i]["text"].toString().isEmpty() && i + 1 < rows.size())
            pathTop = (int) rows[i + 1]["area"][1];

    ASSERT_LT (pathTop, bodyArea.getBottom()) << "the path's rows";
    checkPicture (poppedUp(), "message-import-failed", { bodyArea.getX(), pathTop, bodyArea.getWidth(), bodyArea.getBottom() - pathTop });
}

} // namespace vantor::test
