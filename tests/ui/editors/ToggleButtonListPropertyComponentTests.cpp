// The multiple-choice property row: stored words shown as switches, clicks
// written back as words, and a refresh that tells nobody.

#include "ui/editors/ToggleButtonListPropertyComponent.h"

#include "core/compression/ValueTreeReader.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantor
{
namespace
{

// Gathers the texts of the switched-on buttons in index order with one space between them, so a
// word with bits 0 and 2 set reads "A C" and a row with nothing on reads as an empty string.
juce::String onButtons (ToggleButtonListPropertyComponent& row)
{
    juce::StringArray on;

    for (int i = 0; i < row.getList().getNumButtons(); ++i)
        if (row.getList().getButton (i)->getToggleState())
            on.add (row.getList().getButton (i)->getButtonText());

    return on.joinIntoString (" ");
}

// Numbering starts at 0, so an item's number is its button's index and also the bit it stands for:
// "Item 62" is button 62.
juce::StringArray numberedItems (int n)
{
    juce::StringArray names;

    for (int i = 0; i < n; ++i)
        names.add ("Item " + juce::String (i));

    return names;
}

// Counts the clicks the buttons report to anyone.
struct ClickCounter : public juce::Button::Listener
{
    void buttonClicked (juce::Button*) override { ++clicks; }
    int clicks = 0;
};

TEST (ToggleButtonListPropertyComponent, StoredWordsClicksAndTheWordWrittenBack)
{
    struct Case
    {
        juce::int64 stored;
        int items;
        const char* shown;
        int clicked;
        juce::int64 written;
    };

    // 5 is binary 101, so A and C are on; B adds 2 and gives 7, while A off leaves 4. For -1 the
    // magnitude 1 gains 2 and gets its sign back: -3. The int64 minimum has only bit 63 in its
    // magnitude; a click on item 0 sets bit 0, drops bit 63 and keeps the sign: -1.
    const Case cases[] = {
        { 5, 3, "A C", 1, 7 },          // B switched on
        { 5, 3, "A C", 0, 4 },          // A switched off
        { -1, 3, "A", 1, -3 },          // the magnitude's bits, the sign kept
        { 0, 3, "", 2, 4 },
        { 0, 64, "", 63, 0 },           // bit 63 is never written
        { (juce::int64) 1 << 62, 64, "Item 62", 62, 0 },
        { std::numeric_limits<juce::int64>::min(), 64, "Item 63", 0, -1 },
    };

    for (const auto& c : cases)
    {
        const auto names = c.items == 3 ? juce::StringArray ({ "A", "B", "C" }) : numberedItems (c.items);
        juce::Value value (juce::var (c.stored));
        ToggleButtonListPropertyComponent row ("Midi Input", value, names);
        const auto label = juce::String (c.stored) + " click " + juce::String (c.clicked);

        EXPECT_EQ (row.getPreferredHeight(), ToggleButtonList::RowHeight * c.items) << label;
        EXPECT_EQ (onButtons (row), c.shown) << label;

        auto* button = row.getList().getButton (c.clicked);
        // The synchronous notification runs the button's listeners before the call returns, so the
        // word can be read on the next line without a message loop.
        button->setToggleState (! button->getToggleState(), juce::sendNotificationSync);
        EXPECT_EQ ((juce::int64) value.getValue(), c.written) << label;
    }
}

TEST (ToggleButtonListPropertyComponent, RefreshShowsAWordChangedElsewhereWithoutSending)
{
    juce::Value value (juce::var ((juce::int64) 1));
    ToggleButtonListPropertyComponent row ("Midi Input", value, { "A", "B", "C" });

    ClickCounter counter;

    for (int i = 0; i < row.getList().getNumButtons(); ++i)
        row.getList().getButton (i)->addListener (&counter);

    value.setValue ((juce::int64) 6);
    EXPECT_EQ (onButtons (row), "A") << "the row reads the word only when refreshed";

    row.refresh();
    // 6 is binary 110, hence B and C without A.
    EXPECT_EQ (onButtons (row), "B C");
    EXPECT_EQ (counter.clicks, 0);
    EXPECT_EQ ((juce::int64) value.getValue(), 6);

    // Stored values of any kind go through the checked conversion: a
    // fraction is cut toward zero, and what is no number of int64's range
    // reads as 0. A click then writes the word of what is shown.
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    struct Stored
    {
        juce::var value;
        const char* label;
        const char* shown;
        juce::int64 writtenByClickOnB;
    };

    // The last column is the converted word with bit 1 toggled. "12 apples" reads as 12, binary
    // 1100: only C has a button, yet the hidden bit 3 survives the click, giving 14. The text of
    // int64's minimum shows nothing on three buttons and becomes -2, as the top bit is dropped and
    // the sign kept.
    const Stored storedCases[] = {
        { 1.0e300, "1e300", "", 2 },
        { -1.0e300, "-1e300", "", 2 },
        { nan, "NaN", "", 2 },
        { inf, "inf", "", 2 },
        { -inf, "-inf", "", 2 },
        { "abc", "abc", "", 2 },
        { juce::var(), "void", "", 2 },
        { 5.7, "5.7", "A C", 7 },
        { -5.7, "-5.7", "A C", -7 },
        { "5.7", "text 5.7", "A C", 7 },
        { "12 apples", "text 12 apples", "C", 14 },
        { "99999999999999999999", "text 1e20", "", 2 },
        { "-9223372036854775808", "text int64 min", "", -2 },
        { "1e400", "text 1e400", "", 2 },
        { true, "true", "A", 3 },
    };

    for (const auto& c : storedCases)
    {
        value.setValue (c.value);
        row.refresh();
        EXPECT_EQ (onButtons (row), c.shown) << c.label;
        // Checked before the click on B, which the counter hears too; that is why it is set back
        // to 0 after the click.
        EXPECT_EQ (counter.clicks, 0) << c.label;

        auto* b = row.getList().getButton (1);
        b->setToggleState (! b->getToggleState(), juce::sendNotificationSync);
        counter.clicks = 0;
        EXPECT_EQ (ValueTreeReader::toInt64 (value.getValue(), 99), c.writtenByClickOnB) << c.label;
    }

    // The counter is declared after the row and destroyed before it, so it is taken off the
    // buttons while both still exist.
    for (int i = 0; i < row.getList().getNumButtons(); ++i)
        row.getList().getButton (i)->removeListener (&counter);
}

} // namespace
} // namespace vantor
