// The JSON editor's three forms: a panel's layout object applied by F5 or
// "Apply", refused texts (also deeply nested ones), read-only previews and
// values, the edit hint, the close-after-apply flag and the layout.

#include "core/compression/ValueTreeReader.h"
#include "tests/support/display/RecordingDialogs.h"
#include "tests/support/TestSupport.h"
#include "ui/dialogs/MessageWindows.h"
#include "ui/editors/JSONEditor.h"
#include "ui/floating/tiles/FloatingTileContainer.h"
#include "ui/floating/tiles/FloatingTilePopup.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantor::test
{
namespace
{

// A text that does not parse comes back as a void var without an error, so callers pass literals
// that are valid JSON.
juce::var json (const juce::String& text)
{
    return juce::JSON::parse (text);
}

// A column of two Spacer tiles; dialogs recorded with the message of each
// message window.
struct PanelFixture
{
    PanelFixture()
        : root (nullptr, nullptr,
                json (R"({"Type": "VerticalTile", "Content": [{"Type": "Spacer", "ColourData": {"bgColour": "ff336699"}}, {"Type": "Spacer"}]})"))
    {
        root.setSize (400, 300);
        // The message text is held by a MessageWithIcon child, not by the alert window itself, so
        // the children are searched. The callback captures this, which ties it to the fixture's
        // address.
        dialogs.onAlertWindow = [this] (juce::AlertWindow& w)
        {
            for (auto* c : w.getChildren())
                if (auto* m = dynamic_cast<MessageWithIcon*> (c))
                    messages.add (w.getName() + ": " + m->getMessage());
        };
    }

    // The body runs before any member is destroyed, so running animations are ended while the
    // components under root still exist.
    ~PanelFixture() { juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true); }

    // Looks the first tile up on each call. Once that tile is removed, the same call gives the
    // tile that moved up to index 0.
    FloatingTile& tile() { return *root.getContentAsContainer()->getComponent (0); }
    FloatingTileContent& panel() { return *tile().getCurrentFloatingPanel(); }

    // The order of these members matters: scope refers to dialogs and so follows it, and root
    // comes last so that it is destroyed first, while dialogs are still being recorded.
    RecordingDialogs dialogs;
    platform::ScopedDialogHandler scope { dialogs };
    juce::StringArray messages;
    FloatingTile root;
};

// Writes to the document directly, so it works whether or not the code editor accepts typing.
void replaceText (JSONEditor& editor, const juce::String& text)
{
    editor.getDocument().replaceAllContent (text);
}

const juce::KeyPress f5 (juce::KeyPress::F5Key);

TEST (JSONEditor, PanelFormShowsAndAppliesTheLayoutObject)
{
    PanelFixture f;
    JSONEditor editor (f.panel());
    editor.setSize (300, 400);

    EXPECT_EQ (editor.getName(), "JSON Editor");
    // The expected text is built with the same settings: several lines rather than one, and at
    // most 8 decimals.
    EXPECT_EQ (editor.getText(), juce::JSON::toString (f.panel().toDynamicObject(), false, 8));
    EXPECT_GE (juce::StringArray::fromLines (editor.getText()).size(), 4); // one property per line
    EXPECT_TRUE (editor.isEditable());

    // F5 with a modifier is passed on and applies nothing.
    replaceText (editor, R"({"Type": "Spacer", "ColourData": {"bgColour": "ff112233"}})");
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress (juce::KeyPress::F5Key, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress (juce::KeyPress::F5Key, juce::ModifierKeys::ctrlModifier, 0)));
    // The text already says ff112233, but the panel keeps the fixture's ff336699: editing alone
    // does not reach the panel.
    EXPECT_EQ (f.panel().getColour (0).getARGB(), 0xff336699u);

    EXPECT_TRUE (editor.keyPressed (f5));
    EXPECT_EQ (f.panel().getColour (0).getARGB(), 0xff112233u);

    // "Apply" does the same.
    replaceText (editor, R"({"Type": "Spacer", "ColourData": {"bgColour": "ff445566"}})");
    editor.buttonClicked (&editor.getApplyButton());
    // panel() asks the tile for its current panel each time, so this check holds whether applying
    // changes the panel object or replaces it.
    EXPECT_EQ (f.panel().getColour (0).getARGB(), 0xff445566u);
    EXPECT_TRUE (f.messages.isEmpty());
}

TEST (JSONEditor, RefusedTextsLeaveThePanel)
{
    struct Case
    {
        const char* name;
        juce::String text;
        juce::String messagePart;
    };

    // The first text lacks its last closing brace. A parser that calls itself for each array would
    // go 100,000 calls deep on the second, so that case also expects the specific refusal message.
    // The third is well-formed JSON but no object, and a layout has to be one.
    const Case cases[] = {
        { "a missing brace", R"({"Type": "Spacer", "ColourData": {"bgColour": "ff112233"})", "JSON Parser Error: " },
        { "100,000 nested arrays", juce::String::repeatedString ("[", 100000), juce::String ("JSON Parser Error: ") + ValueTreeReader::refusedJsonMessage },
        { "an array", "[1, 2, 3]", "JSON Parser Error: " },
    };

    for (const auto& c : cases)
    {
        // A new fixture for each case starts with an empty message list and the original colour,
        // so one refusal can't hide behind another.
        PanelFixture f;
        JSONEditor editor (f.panel());
        replaceText (editor, c.text);

        // The return value tells that the key was handled, not that the text was applied: it is
        // true for a refused text too.
        EXPECT_TRUE (editor.keyPressed (f5)) << c.name;
        EXPECT_EQ (f.panel().getColour (0).getARGB(), 0xff336699u) << c.name;
        ASSERT_EQ (f.messages.size(), 1) << c.name;
        EXPECT_TRUE (f.messages[0].startsWith (c.messagePart)) << c.name << ": " << f.messages[0];
        EXPECT_EQ (editor.getText(), c.text) << c.name; // kept for correcting
    }
}

// The editor outlives the panel it was made for. With the target gone, F5 returns false and is
// passed on, unlike a refused text, which is handled and reported.
TEST (JSONEditor, ApplyingAfterThePanelWentDoesNothing)
{
    PanelFixture f;
    JSONEditor editor (f.panel());
    f.root.getContentAsContainer()->removeFloatingTile (&f.tile());

    EXPECT_FALSE (editor.applyChanges());
    EXPECT_FALSE (editor.keyPressed (f5));
    // The alerts are checked rather than messages, because messages gets an entry only from
    // windows with a MessageWithIcon child.
    EXPECT_TRUE (f.dialogs.alerts.empty());
}

TEST (JSONEditor, EditHintAppearsOnlyAfterTheFirstSecond)
{
    PanelFixture f;
    JSONEditor editor (f.panel());

    editor.getCodeEditor().insertTextAtCaret ("x");
    EXPECT_TRUE (editor.getStatusLabel().getText().isEmpty());

    // The sleep dispatches no messages and the label is read straight after the next edit, so the
    // hint has to be set by the edit itself and not by a timer. The extra 20 ms keep the edit
    // clear of the limit.
    juce::Thread::sleep (JSONEditor::hintDelayMs + 20);
    editor.getCodeEditor().insertTextAtCaret ("y");
    EXPECT_EQ (editor.getStatusLabel().getText(), "Press F5 or Apply to apply the changes");
    EXPECT_EQ (editor.getStatusLabel().findColour (juce::Label::backgroundColourId).getARGB(), 0x22ff0000u);

    // Read-only forms change nothing and show no hint.
    JSONEditor preview ("var data = {};", nullptr);
    JSONEditor value (json (R"({"a": 1})"));

    for (auto* e : { &preview, &value })
    {
        const auto before = e->getText();
        EXPECT_FALSE (e->isEditable());
        e->getCodeEditor().insertTextAtCaret ("z");
        EXPECT_EQ (e->getText(), before);
        EXPECT_TRUE (e->getStatusLabel().getText().isEmpty());
    }

    EXPECT_EQ (preview.getName(), "External Script Preview");
}

TEST (JSONEditor, ValueFormShowsEightDecimalsAndClosesItsPopupAfterApplying)
{
    PanelFixture f;
    auto editor = std::make_unique<JSONEditor> (json (R"({"x": 1.123456789})"));
    // The ninth decimal, 9, rounds the eighth up: 1.12345678|9 becomes 1.12345679.
    EXPECT_TRUE (editor->getText().contains ("1.12345679"));
    EXPECT_FALSE (editor->getText().contains ("1.123456789"));
    EXPECT_TRUE (editor->getName().isEmpty());

    // Without an apply callback the value form applies nothing.
    EXPECT_FALSE (editor->applyChanges());

    juce::var applied;
    // The value form starts read-only, so editing has to be switched on.
    editor->setEditable (true);
    editor->setApplyCallback ([&applied] (const juce::var& v) { applied = v; });
    editor->setCloseAfterApply (true);
    editor->setSize (300, 400);
    // Taken before the move gives the editor to the popup. It is valid only as long as the popup
    // keeps the editor, so it is not used after the popup has closed.
    auto* raw = editor.get();

    f.root.showComponentInRootPopup (std::move (editor), &f.tile(), { 10, 10 });
    ASSERT_NE (f.root.getCurrentFloatingTilePopup(), nullptr);

    // A refused text keeps the popup.
    replaceText (*raw, "{");
    EXPECT_TRUE (raw->applyChanges());
    // Waits longer than the close delay, so a close started by the refused text would show here.
    pumpFor (JSONEditor::closeDelayMs + 100);
    EXPECT_NE (f.root.getCurrentFloatingTilePopup(), nullptr);

    replaceText (*raw, R"({"x": 2})");
    EXPECT_TRUE (raw->keyPressed (f5));
    EXPECT_EQ ((int) applied["x"], 2);
    // The delay lets keyPressed return before the editor that is running it is destroyed along
    // with its popup.
    EXPECT_NE (f.root.getCurrentFloatingTilePopup(), nullptr); // not at once
    EXPECT_TRUE (pumpUntil ([&f] { return f.root.getCurrentFloatingTilePopup() == nullptr; }, 2000))
        << "the popup did not close after the apply";

    // A custom parse function decides alone.
    JSONEditor custom ("var data = 1;", nullptr);
    // The text is no JSON, so only the parse function can give a value: the length of "var data =
    // 1;", which is 13. The form was not made editable either, and applyChanges still runs.
    custom.setParseFunction ([] (const juce::String& text, juce::var& v)
    {
        v = text.length();
        return juce::Result::ok();
    });
    custom.setApplyCallback ([&applied] (const juce::var& v) { applied = v; });
    EXPECT_TRUE (custom.applyChanges());
    EXPECT_EQ ((int) applied, 13);
}

TEST (JSONEditor, LayoutGivesTheBottomRowToStatusAndApply)
{
    using Rect = juce::Rectangle<int>;

    struct Case
    {
        int w, h;
        Rect code, status, apply;
    };

    // The bottom row is 24 px high and Apply 50 px wide, with the status label taking the rest:
    // 300 - 50 = 250 and 400 - 24 = 376. In 40 px Apply shrinks to 40 and the label to 0; in 20 px
    // of height the row takes all 20 and the code editor gets none.
    const Case cases[] = {
        { 300, 400, { 0, 0, 300, 376 }, { 0, 376, 250, 24 }, { 250, 376, 50, 24 } },
        { 40, 400, { 0, 0, 40, 376 }, { 0, 376, 0, 24 }, { 0, 376, 40, 24 } },
        { 300, 20, { 0, 0, 300, 0 }, { 0, 0, 250, 20 }, { 250, 0, 50, 20 } },
    };

    JSONEditor editor (json ("{}"));

    for (const auto& c : cases)
    {
        editor.setSize (c.w, c.h);
        EXPECT_EQ (editor.getCodeEditor().getBounds(), c.code) << c.w << " x " << c.h;
        EXPECT_EQ (editor.getStatusLabel().getBounds(), c.status) << c.w << " x " << c.h;
        EXPECT_EQ (editor.getApplyButton().getBounds(), c.apply) << c.w << " x " << c.h;
        // The corner overlaps the end of the Apply button: at 300 x 400 it starts at 288, 388.
        EXPECT_EQ (editor.getResizeCorner().getBounds(), Rect (c.w - 12, c.h - 12, 12, 12));
    }

    // The code editor's scroll bars draw their thumbs in the editor's faint
    // white, not the look-and-feel's colour.
    auto bars = 0;

    for (auto* child : editor.getCodeEditor().getChildren())
    {
        if (auto* bar = dynamic_cast<juce::ScrollBar*> (child))
        {
            ++bars;
            EXPECT_EQ (bar->findColour (juce::ScrollBar::thumbColourId).getARGB(), 0x3dffffffu);
        }
    }

    // Without this count the loop above would pass even if it found no scroll bar at all.
    EXPECT_EQ (bars, 2);

    // The limits belong to the constrainer and do not bind setSize, which is why the sizes of 40
    // and 20 px above could be set.
    EXPECT_EQ (editor.getConstrainer().getMinimumWidth(), 200);
    EXPECT_EQ (editor.getConstrainer().getMinimumHeight(), 300);
}

} // namespace
} // namespace vantor::test
