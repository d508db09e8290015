// The "PresetBrowser" panel: its stored options read through the checked
// conversions, written in full and in order, its colours, its tile's title
// bar and its deletion while shown.

#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/ui/presets/PresetBrowserTestSupport.h"
#include "ui/floating/tiles/FloatingTile.h"
#include "ui/floating/tiles/FloatingTileContainer.h"
#include "ui/presets/PresetBrowserPanel.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

juce::var json (const juce::String& text)
{
    return juce::JSON::parse (text);
}

class PresetBrowserPanelTest : public test::PresetBrowserTest
{
protected:
    PresetBrowserPanelTest() : tile (p.get(), nullptr, {}) {}

    ~PresetBrowserPanelTest() override
    {
        if (tile.isOnDesktop())
            tile.removeFromDesktop();
    }

    // A panel that read the object, laid out at 810 x 500.
    PresetBrowserPanel& panel (const juce::String& object)
    {
        tile.setContent (json (R"({"Type": "PresetBrowser")" + juce::String (object.isEmpty() ? "" : ", ") + object + "}"));
        auto* panel = dynamic_cast<PresetBrowserPanel*> (tile.getCurrentFloatingPanel());
        EXPECT_NE (panel, nullptr);
        tile.setSize (810, 500);
        panel->setBounds (0, 0, 810, 500);
        return *panel;
    }

    PresetBrowserColumn& columnOf (PresetBrowserPanel& panel, int index) { return *panel.getPresetBrowser()->getColumn (index); }

    FloatingTile tile;
};

TEST_F (PresetBrowserPanelTest, StoredOptionsAreReadChecked)
{
    // Columns held to 1 ... 3.
    for (const auto& [stored, expected] : { std::pair { "5", 3 }, { "0", 1 }, { "2", 2 }, { "\"two\"", 3 }, { "1e300", 3 } })
    {
        auto& pb = panel (juce::String (R"("NumColumns": )") + stored);
        EXPECT_EQ (pb.getOptions().numColumns, expected) << stored;
        EXPECT_EQ (pb.getPresetBrowser()->getNumColumns(), expected) << stored;
    }

    // Two ratios: ignored with three columns, halves with two.
    // (Each column is 4 pixels narrower than its share; the last one takes
    // what is left of the width.)
    auto& three = panel (R"("ColumnWidthRatio": [0.5, 0.5])");
    EXPECT_EQ (columnOf (three, 0).getWidth(), 270 - 4);
    EXPECT_EQ (columnOf (three, 1).getWidth(), 270 - 4);

    auto& two = panel (R"("ColumnWidthRatio": [0.5, 0.5], "NumColumns": 2)");
    EXPECT_EQ (columnOf (two, 0).getWidth(), 405 - 4);
    EXPECT_FALSE (columnOf (two, 1).isVisible());

    // Three numbers are no bounds: the default place.
    const auto defaultSave = panel ("").getPresetBrowser()->getSaveButton().getBounds();
    EXPECT_EQ (panel (R"("SaveButtonBounds": [10, 10, 80])").getPresetBrowser()->getSaveButton().getBounds(), defaultSave);
    EXPECT_EQ (panel (R"("SaveButtonBounds": [10, 10, 80, 20])").getPresetBrowser()->getSaveButton().getBounds(),
               juce::Rectangle<int> (10, 10, 80, 20));

    // A list option stored as no list keeps the list it had.
    auto& pb = panel (R"("ListAreaOffset": [1, 2, 3, 4])");
    EXPECT_EQ (juce::var (pb.getOptions().listAreaOffset), json ("[1, 2, 3, 4]"));
    pb.fromDynamicObject (json (R"({"Type": "PresetBrowser", "ListAreaOffset": 5, "ShowSaveButton": false})"));
    EXPECT_EQ (juce::var (pb.getOptions().listAreaOffset), json ("[1, 2, 3, 4]"));
    EXPECT_FALSE (pb.getOptions().showSaveButton);
    EXPECT_FALSE (pb.getPresetBrowser()->getSaveButton().isVisible());
}

TEST_F (PresetBrowserPanelTest, EveryOptionIsWrittenInOrder)
{
    auto& pb = panel ("");
    EXPECT_EQ (pb.getNumDefaultableProperties(), 28);
    EXPECT_EQ (pb.getTypeId(), juce::Identifier ("PresetBrowser"));

    const auto written = pb.toDynamicObject();
    auto* object = written.getDynamicObject();
    ASSERT_NE (object, nullptr);

    const juce::StringArray order { "ShowSaveButton", "ShowExpansionsAsColumn", "ShowFolderButton", "ShowNotes", "ShowEditButtons",
                                    "EditButtonOffset", "ShowAddButton", "ShowRenameButton", "ShowDeleteButton", "ShowSearchBar",
                                    "ShowFavoriteIcon", "FullPathFavorites", "ButtonsInsideBorder", "NumColumns", "ColumnWidthRatio",
                                    "ListAreaOffset", "ColumnRowPadding", "SearchBarBounds", "MoreButtonBounds", "SaveButtonBounds",
                                    "FavoriteButtonBounds" };
    juce::StringArray names;

    for (const auto& nv : object->getProperties())
        names.add (nv.name.toString());

    ASSERT_GE (names.size(), order.size());
    EXPECT_EQ (names[0], "Type");
    names.removeRange (0, names.size() - order.size());
    EXPECT_EQ (names, order);

    EXPECT_EQ (written["NumColumns"], juce::var (3));
    EXPECT_EQ (written["EditButtonOffset"], juce::var (10));
    EXPECT_EQ (written["ShowExpansionsAsColumn"], juce::var (false));
    EXPECT_EQ (written["ShowNotes"], juce::var (true));
    EXPECT_EQ (written["ListAreaOffset"], json ("[0, 0, 0, 0]"));
    EXPECT_EQ (written["SaveButtonBounds"], json ("[]"));
    EXPECT_EQ (written["ColumnWidthRatio"].size(), 3);

    // Written and read again, a changed option comes back.
    pb.fromDynamicObject (json (R"({"Type": "PresetBrowser", "NumColumns": 2, "ShowNotes": false, "MoreButtonBounds": [1, 2, 3, 4]})"));
    const auto again = pb.toDynamicObject();
    tile.setContent (again);
    auto* read = dynamic_cast<PresetBrowserPanel*> (tile.getCurrentFloatingPanel());
    ASSERT_NE (read, nullptr);
    auto& other = *read;
    EXPECT_EQ (other.getOptions().numColumns, 2);
    EXPECT_FALSE (other.getOptions().showNotes);
    EXPECT_EQ (juce::var (other.getOptions().moreButtonBounds), json ("[1, 2, 3, 4]"));
}

TEST_F (PresetBrowserPanelTest, ColoursAndTheTitleBar)
{
    auto& pb = panel ("");
    auto& laf = pb.getPresetBrowser()->getPresetBrowserLookAndFeel();
    EXPECT_EQ (laf.backgroundColour.getARGB(), 0xf7000000u);
    EXPECT_EQ (laf.textColour.getARGB(), 0xffffffffu);
    EXPECT_EQ (laf.highlightColour.getARGB(), 0xff90ffb1u);

    // Default colours are not written; a stored one reaches the browser.
    EXPECT_FALSE (pb.toDynamicObject()["ColourData"].getDynamicObject()->hasProperty ("bgColour"));
    auto& red = panel (R"("ColourData": {"itemColour1": "ffff0000"})");
    EXPECT_EQ (red.getPresetBrowser()->getPresetBrowserLookAndFeel().highlightColour.getARGB(), 0xffff0000u);

    // In a container: no title bar unless the layout data forces one (an
    // Empty panel beside it has one).
    FloatingTile root (p.get(), nullptr,
                       json (R"({"Type": "VerticalTile", "Content": [{"Type": "Empty"}, {"Type": "PresetBrowser"},
                                 {"Type": "PresetBrowser", "LayoutData": {"ForceShowTitle": 2}}]})"));
    auto* container = root.getContentAsContainer();
    ASSERT_NE (container, nullptr);
    ASSERT_EQ (container->getNumComponents(), 3);
    EXPECT_TRUE (container->getComponent (0)->isTitleBarDisplayed());
    EXPECT_FALSE (container->getComponent (1)->isTitleBarDisplayed());
    EXPECT_TRUE (container->getComponent (2)->isTitleBarDisplayed());
}

TEST_F (PresetBrowserPanelTest, DeletedWhileShown)
{
    tile.addToDesktop (0);
    tile.setVisible (true);

    // With the browser's own look-and-feel, then with the script-drawn one
    // the panel makes while the product script installed a global one.
    ScriptingObjects::ScriptedLookAndFeel::Ptr scriptLaf;

    for (const bool scripted : { false, true })
    {
        if (scripted)
            scriptLaf = new ScriptingObjects::ScriptedLookAndFeel (p->findInterfaceScriptProcessor(), true);

        auto& pb = panel ("");
        ASSERT_TRUE (pb.getPresetBrowser()->isShowing());
        EXPECT_EQ (pb.getBrowserLookAndFeel() != nullptr, scripted);

        if (scripted)
        {
            EXPECT_EQ (&pb.getPresetBrowser()->getLookAndFeel(), pb.getBrowserLookAndFeel());
        }

        juce::Component::SafePointer<PresetBrowser> shown (pb.getPresetBrowser());
        pb.getPresetBrowser()->openModalAction (1, "Night Sky", preset ("Pads/Warm/Night Sky"), 2, 0);
        pb.getPresetBrowser()->repaint();

        // Replacing the content deletes the panel: the browser goes first.
        tile.setContent (json (R"({"Type": "Empty"})"));
        EXPECT_EQ (shown.getComponent(), nullptr);
    }

    p->setScriptLookAndFeel (nullptr);
}

} // namespace
} // namespace vantor
