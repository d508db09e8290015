// The update notices and the update list as the plug-in editor paints them,
// with the processor made as the plug-in makes it: the two notice lines
// under CONFIGURE SETTINGS with their buttons, and the list of nine pending
// updates (seven rows and the "more" line), against stored images.

#include "tests/project/ProductEditorSupport.h"

namespace vantor::test
{
namespace
{

class UpdateNoticeEditor : public ProductEditor
{
protected:
    // The update information of the start (the loopback maker's address,
    // which nothing answers) has been taken; then the test's own.
    void setUpdates (bool appUpdate, const juce::StringArray& names)
    {
        ASSERT_TRUE (pumpUntil ([this] { return (int) eval ("UpdateNotice.infoAnswered") == (int) eval ("UpdateNotice.infoRequest"); }, 20000))
            << "the answer to the start's question";

        juce::StringArray entries;

        for (const auto& name : names)
            entries.add ("{ \"name\": \"" + name + "\", \"url\": \"http://127.0.0.1:1/" + name + ".Vsiexp\" }");

        eval ("UpdateNotice.setUpdates(" + juce::String (appUpdate ? "true" : "false") + ", [" + entries.joinIntoString (", ") + "])");
    }

    bool isShown (const char* name) { return (bool) component (name)->getPropertyByName ("visible"); }
};

} // namespace

TEST_F (UpdateNoticeEditor, TheNoticeLinesStandCentredUnderConfigureSettings)
{
    setUpdates (true, { "StringEnsemble", "Horns" });
    ASSERT_TRUE (pumpUntil ([this] { return widget ("UpdateNoticeButton2") != nullptr && widget ("UpdateNoticeButton2")->isShowing(); }));

    // Settled once the first line's text shows left of its button.
    const auto x = (int) component ("UpdateNoticeButton1")->getPropertyByName ("x");
    const auto image = settledSnapshot (interfaceRoot(), [x] (const juce::Image& i)
    {
        for (int px = x - 40; px < x - 14; ++px)
            for (int py = 380; py < 406; ++py)
                if (i.getPixelAt (px, py).getBrightness() > 0.6f)
                    return true;

        return false;
    });

    ASSERT_TRUE (image.isValid()) << "the lines drawn";
    EXPECT_EQ (checkAgainstReference (image.getClippedImage ({ 0, 360, 903, 100 }), referenceImages(), renderedImages(), "update-notices"), juce::String());
    EXPECT_EQ (console(), juce::String()) << "no script error";
}

TEST_F (UpdateNoticeEditor, TheListShowsSevenRowsAndTheRest)
{
    juce::StringArray names;

    for (const auto* n : { "Alto", "Bass", "Cello", "Drum", "Echo", "Flute", "Gong", "Harp", "Isle" })
        names.add (juce::String (n) + "Keys");

    setUpdates (false, names);
    eval ("UpdateNotice.showList()");
    ASSERT_TRUE (pumpUntil ([this] { return widget ("UpdatesListClose") != nullptr && widget ("UpdatesListClose")->isShowing(); }));

    // Settled once the box (from y 24) is filled and the last row's button
    // outline stands.
    const auto rowY = (int) component ("UpdatesListRow7")->getPropertyByName ("y");
    const auto image = settledSnapshot (interfaceRoot(), [rowY] (const juce::Image& i)
    {
        return colourDistance (i.getPixelAt (240, 100), juce::Colour (0xFF1D1D21)) <= 2 && i.getPixelAt (752, rowY + 16).getBrightness() > 0.4f;
    });

    ASSERT_TRUE (image.isValid()) << "the list drawn";
    EXPECT_LT (image.getPixelAt (150, 300).getBrightness(), 0.12f) << "the interface darkened around the box";
    EXPECT_EQ (checkAgainstReference (image, referenceImages(), renderedImages(), "update-list"), juce::String());
    EXPECT_EQ (console(), juce::String()) << "no script error";
}

} // namespace vantor::test
