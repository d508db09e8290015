// Menus built from marked-up item lists, read back with the menu iterator,
// and the combo box that rebuilds its menu with them.

#include "ui/controls/SubmenuComboBox.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>


namespace vantor::test
{
namespace
{

// A menu as text: entries "text id", sub-menus "name (entries)", headers
// "[text]", separators "---", disabled entries with "~", ticked ones with
// "*", column breaks "|".
juce::String describe (const juce::PopupMenu& menu)
{
    juce::StringArray parts;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        juce::String s;

        if (item.isSectionHeader)
            s = "[" + item.text + "]";
        else if (item.isSeparator)
            s = "---";
        else if (item.subMenu != nullptr)
            s = item.text + " (" + describe (*item.subMenu) + ")";
        else
            s = item.text + " " + juce::String (item.itemID);

        if (! item.isEnabled)
            s = "~" + s;

        if (item.isTicked)
            s += "*";

        if (item.shouldBreakAfter)
            s += " |";

        parts.add (s);
    }

    return parts.joinIntoString (", ");
}

juce::String build (const juce::StringArray& texts, juce::Array<int> ticked = {})
{
    return describe (SubmenuComboBox::buildPopupMenu (texts, ticked));
}

} // namespace

TEST (SubmenuComboBox, MarkedUpTextsBuildTheMenu)
{
    struct Case
    {
        juce::StringArray texts;
        const char* expected;
    };

    const Case cases[] = {
        // Ids follow the order in which entries are added, not the texts.
        { { "A::a1", "A::a2", "B::b1", "c" }, "A (a1 1, a2 2), B (b1 3), c 4" },
        { { "A::a1", "c", "A::a2" }, "A (a1 1, a2 2), c 3" },
        // Nothing before or after the marker: no entry in either pass.
        { { "::x", "y", "x::" }, "y 1" },
        // One level only.
        { { "A::B::C" }, "A (B::C 1)" },
        { { "first", "%SKIP%", "third" }, "first 1, third 3" },
        { { "**Head**", "___", "~~x", "col|", "z" }, "[Head], ---, ~x 1, col 2 |, z 3" },
        // A header wins over a separator, which wins over a disabled entry.
        { { "**___**", "~~___" }, "[___], ---" },
        { {}, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (build (c.texts), c.expected) << c.texts.joinIntoString (" / ");
}

TEST (SubmenuComboBox, TicksMarkEntriesAndTheirSubmenus)
{
    // Index n ticks the entry of id n + 1; the tick list is used up.
    juce::Array<int> ticked { 1 };
    const auto menu = SubmenuComboBox::buildPopupMenu ({ "A::a1", "A::a2", "b" }, ticked);
    EXPECT_EQ (describe (menu), "A (a1 1, a2 2*)*, b 3");
    EXPECT_TRUE (ticked.isEmpty());

    EXPECT_EQ (build ({ "A::a1", "b" }, { 1 }), "A (a1 1), b 2*");
}

TEST (SubmenuComboBox, TheCustomPopupRebuildsTheMenuWithItsStructure)
{
    SubmenuComboBox box;
    const juce::StringArray texts { "Oscillators::Sine", "Oscillators::Saw", "Noise", "~~Off" };

    for (int i = 0; i < texts.size(); ++i)
        box.addItem (texts[i], i + 1);

    box.setSelectedId (2, juce::dontSendNotification);

    // Without the custom popup the items stay flat.
    box.rebuildPopupMenu();
    EXPECT_EQ (describe (*box.getRootMenu()), "Oscillators::Sine 1, Oscillators::Saw 2, Noise 3, ~~Off 4");

    box.setUseCustomPopup (true);
    EXPECT_EQ (describe (*box.getRootMenu()), "Oscillators (Sine 1, Saw 2*)*, Noise 3, ~Off 4");
    EXPECT_EQ (box.getText(), "Saw");

    // A rebuild of the built menu keeps it.
    box.rebuildPopupMenu();
    EXPECT_EQ (describe (*box.getRootMenu()), "Oscillators (Sine 1, Saw 2*)*, Noise 3, ~Off 4");

    // A selection moves the sub-menu's tick (the updater runs at once on the
    // message thread).
    box.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_TRUE (describe (*box.getRootMenu()).startsWith ("Oscillators (Sine 1, Saw 2*), Noise 3")) << describe (*box.getRootMenu());

    // Headers and column breaks survive a rebuild too (a script adding an
    // item rebuilds the menu that was built before).
    SubmenuComboBox marked;
    const juce::StringArray markedTexts { "**Group**", "A::a|", "b|", "c" };

    for (int i = 0; i < markedTexts.size(); ++i)
        marked.addItem (markedTexts[i], i + 1);

    marked.setUseCustomPopup (true);
    const auto built = describe (*marked.getRootMenu());
    EXPECT_EQ (built, "[Group], A (a 1 |), b 2 |, c 3");
    marked.rebuildPopupMenu();
    EXPECT_EQ (describe (*marked.getRootMenu()), built);

    // Switching it off leaves the menu as it stands.
    box.setUseCustomPopup (false);
    EXPECT_TRUE (describe (*box.getRootMenu()).startsWith ("Oscillators ("));
}

} // namespace vantor::test
