// The script code editor on a test holder (it counts its hook calls and
// answers hover texts for "Knob1" only), with the message loop run by the
// test: hover boxes, gutter clicks, the active editor, the font, copy and
// paste, aliases, code bookmarks in the recorded context menu, JSON blocks
// by drag and drop, destruction with a popup or a running hover timer, and
// a snapshot compared with tests/ui/editors/images.

#include "editor/code/JavascriptCodeEditor.h"
#include "editor/tokenisers/JavascriptTokeniser.h"
#include "tests/support/TestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "tests/support/display/RecordingDialogs.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

// Stands in for the real provider. The public counter lets a test see when the editor asks for a
// hover text, and not just what it ends up showing.
struct TestProvider : public ApiProviderBase
{
    int getNumDebugObjects() const override { return 0; }
    DebugInformationBase::Ptr getDebugInformation (int) override { return nullptr; }

    juce::String getHoverString (const juce::String& token) override
    {
        // Counted before the token is compared, so a question answered with an empty string counts
        // too. The hover test relies on this when the mouse rests on "x".
        ++hoverCalls;
        return token == "Knob1" ? "int Knob1" : "";
    }

    int hoverCalls = 0;
};

// The tests change its public fields while an editor is alive, to switch the provider, the font
// size or the consumed menu id, and read the counters to see which calls arrived.
struct TestHolder : public ApiProviderBase::Holder
{
    // With withProvider off the holder exists but has no provider, a different case from an editor
    // built with a null holder.
    ApiProviderBase* getProviderBase() override { return withProvider ? &provider : nullptr; }
    int getCodeFontSize() const override { return fontSize; }
    // Keeps the pointer of the latest call, so a test can also check which component was passed
    // when the focus was lost.
    void setActiveEditor (juce::Component* e, juce::CodeDocument::Position) override { ++activeEditorCalls; lastActive = e; }
    juce::Component* getActiveEditor() override { return active; }
    void addPopupMenuItems (juce::PopupMenu&, juce::Component*, const juce::MouseEvent&) override { ++menuAdds; }
    // Returning true marks the id as handled. The call is counted either way, so a test can tell
    // "asked and declined" from "not asked".
    bool performPopupMenuAction (int id, juce::Component*) override { ++menuActions; return id == consumedId; }
    void paintEditorOverlay (const juce::Identifier&, juce::Graphics&, juce::Component*) override { ++overlayPaints; }
    void handleGutterClick (const juce::Identifier&, juce::Component*, const juce::MouseEvent&) override { ++gutterClicks; }

    TestProvider provider;
    bool withProvider = true;
    int fontSize = 15;
    juce::Component* active = nullptr;
    juce::Component* lastActive = nullptr;
    int activeEditorCalls = 0, menuAdds = 0, menuActions = 0, overlayPaints = 0, gutterClicks = 0;
    // -1 matches none of the ids these tests answer with, so by default every chosen item is left
    // to the base editor.
    int consumedId = -1;
};

// Builds an event for calling a component's mouse handlers directly, with no window or real
// pointer. Position and time double as those of the mouse-down: a single click without a drag.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, p, now, 1, false);
}

const char* hoverScript = "var x = 1;\nvar y = Knob1;\n";

// Builds an editor with all it refers to. Members are destroyed in reverse order, so the editor,
// declared last, goes before the document, tokeniser, holder and broadcaster whose addresses it
// was given. Keep it last.
struct EditorFixture
{
    explicit EditorFixture (const juce::String& text = hoverScript, bool withHolder = true)
    {
        document.replaceAllContent (text);
        editor = std::make_unique<JavascriptCodeEditor> (document, &tokeniser, withHolder ? &holder : nullptr,
                                                         juce::Identifier ("onInit"), &fonts);
        // The editor is not put in a window, so it needs a size here before character positions,
        // mouse points and snapshots mean anything.
        editor->setSize (600, 300);
    }

    // The centre of the character at that index of the line.
    juce::Point<float> pointOf (int line, int index) const
    {
        return editor->getCharacterBounds ({ document, line, index }).toFloat().getCentre();
    }

    void moveTo (juce::Point<float> p) { editor->mouseMove (mouseAt (*editor, p)); }

    juce::CodeDocument document;
    JavascriptTokeniser tokeniser;
    TestHolder holder;
    SafeChangeBroadcaster fonts;
    std::unique_ptr<JavascriptCodeEditor> editor;
};

TEST (JavascriptCodeEditor, TheHoverBoxComesAfterARestAndGoesWithTheExpression)
{
    EditorFixture f;
    // Index 9 is the "n" of "Knob1", inside the token and not on its edge.
    const auto onKnob = f.pointOf (1, 9);
    auto& provider = f.holder.provider;

    // The move itself asks nothing: the text comes from the rest timer.
    f.moveTo (onKnob);
    EXPECT_TRUE (f.editor->getHoverText().isEmpty());
    EXPECT_EQ (provider.hoverCalls, 0) << "asked at the move, not after the rest";

    // The hover timer fires through the message loop, so the test has to run it. The wait ends at
    // the first non-empty text, which is why exactly one provider call is expected next.
    ASSERT_TRUE (test::pumpUntil ([&] { return f.editor->getHoverText().isNotEmpty(); }, 10000)) << "the hover box";
    EXPECT_EQ (f.editor->getHoverText(), "int Knob1");
    EXPECT_EQ (provider.hoverCalls, 1);

    // The box: the font's height + 15 high, the text's width + 20 wide,
    // centred on the mouse, its top 5 px below the hovered row.
    const auto box = f.editor->getHoverBoxBounds();
    const auto font = JavascriptCodeEditor::getHoverFont();
    const auto lineHeight = f.editor->getLineHeight();
    // 29 is the 15 px of padding plus a hover font 14 px high. A change of that font's height must
    // change this number too.
    EXPECT_FLOAT_EQ (box.getHeight(), 29.0f);
    EXPECT_FLOAT_EQ (box.getWidth(), font.getStringWidthFloat ("int Knob1") + 20.0f);
    EXPECT_EQ ((int) box.getY(), 2 * lineHeight + 5);
    // The editor keeps the mouse position in whole pixels, so the expected centre is rounded the
    // same way.
    EXPECT_FLOAT_EQ (box.getCentreX(), (float) juce::roundToInt (onKnob.x));

    // Refreshed while the mouse rests, without a further move.
    ASSERT_TRUE (test::pumpUntil ([&] { return provider.hoverCalls >= 3; }, 10000)) << "two refreshes";
    EXPECT_EQ (f.editor->getHoverText(), "int Knob1");

    // Within the expression the box stays; onto "x" it goes at once and no
    // box comes for it.
    f.moveTo (f.pointOf (1, 11));
    EXPECT_EQ (f.editor->getHoverText(), "int Knob1");
    f.moveTo (f.pointOf (0, 4));
    EXPECT_TRUE (f.editor->getHoverText().isEmpty());
    EXPECT_EQ (f.editor->getHoverPosition(), juce::Point<int>());

    // Taken after the move, which asks nothing itself. The next call must therefore come from the
    // timer.
    const auto calls = provider.hoverCalls;
    // An empty hover text alone would also pass before the timer had fired. Waiting for the call
    // proves that the provider was asked and its empty answer showed no box.
    ASSERT_TRUE (test::pumpUntil ([&] { return provider.hoverCalls > calls; }, 10000)) << "the provider asked for x";
    EXPECT_TRUE (f.editor->getHoverText().isEmpty());
    test::pumpFor (400);
    EXPECT_EQ (provider.hoverCalls, calls + 1) << "an empty answer stops the timer";
}

TEST (JavascriptCodeEditor, NoHolderOrNoProviderShowsNoBox)
{
    EditorFixture withoutHolder (hoverScript, false);
    withoutHolder.moveTo (withoutHolder.pointOf (1, 9));

    EditorFixture withoutProvider;
    // Switched off after the editor was built. An editor that had kept the provider from its
    // construction would show up in hoverCalls below.
    withoutProvider.holder.withProvider = false;
    withoutProvider.moveTo (withoutProvider.pointOf (1, 9));

    // Nothing is expected to happen, so there is no condition to wait for: one fixed wait, longer
    // than the hover rest, serves both editors.
    test::pumpFor (1000);
    EXPECT_TRUE (withoutHolder.editor->getHoverText().isEmpty());
    EXPECT_TRUE (withoutProvider.editor->getHoverText().isEmpty());
    EXPECT_EQ (withoutProvider.holder.provider.hoverCalls, 0);
}

TEST (JavascriptCodeEditor, GutterFocusActiveEditorAndFontReachTheHolder)
{
    EditorFixture f;
    auto& h = f.holder;

    // x = 34 is the last pixel column of the gutter and x = 35 the first one of the text, so the
    // two clicks pin the border from both sides.
    f.editor->mouseDown (mouseAt (*f.editor, { 34.0f, 5.0f }));
    EXPECT_EQ (h.gutterClicks, 1);
    f.editor->mouseDown (mouseAt (*f.editor, { 35.0f, 5.0f }));
    EXPECT_EQ (h.gutterClicks, 1) << "x = 35 is outside the gutter";

    f.editor->focusGained (juce::Component::focusChangedDirectly);
    EXPECT_EQ (h.activeEditorCalls, 1);
    f.editor->focusLost (juce::Component::focusChangedDirectly);
    EXPECT_EQ (h.activeEditorCalls, 2);
    // lastActive is overwritten by each call, so the call made on losing the focus passed this
    // editor as well, not null.
    EXPECT_EQ (h.lastActive, f.editor.get());

    const auto squareColour = [&]
    {
        // At scale 1 an image pixel is a component pixel: (1, 1) lies inside the 4 x 4 marker in
        // the corner and (5, 5) just outside it.
        const auto image = f.editor->createComponentSnapshot ({ 0, 0, 8, 8 }, true, 1.0f);
        return std::make_pair (image.getPixelAt (1, 1), image.getPixelAt (5, 5));
    };

    // The marker depends on what the holder returns at paint time, so changing this field and
    // taking a new snapshot is enough. No focus change is involved.
    h.active = nullptr;
    EXPECT_NE (squareColour().first, juce::Colour (0xff90ffb1));
    h.active = f.editor.get();
    const auto [inside, outside] = squareColour();
    EXPECT_EQ (inside, juce::Colour (0xff90ffb1)) << "the 4 x 4 square of the active editor";
    EXPECT_NE (outside, juce::Colour (0xff90ffb1));
    EXPECT_GT (h.overlayPaints, 0);

    h.fontSize = 18;
    // The new size takes effect through this message, on which the editor reads the holder's font
    // size again. It is sent synchronously so that the font can be checked without running the
    // message loop.
    f.fonts.sendSynchronousChangeMessage();
    EXPECT_EQ (f.editor->getFont().getTypefaceName(), "Consolas");
    EXPECT_FLOAT_EQ (f.editor->getFont().getHeight(), 18.0f);

    // Columns and linked ranges are placed by one character width: the font
    // must be monospaced whatever the system has under that name.
    const auto font = f.editor->getFont();
    EXPECT_FLOAT_EQ (font.getStringWidthFloat ("i"), font.getStringWidthFloat ("W"));
    // "Knob1.x" has seven characters, so its width must be seven times that of one. This also
    // rules out kerning between neighbours, which comparing "i" with "W" would not show.
    EXPECT_FLOAT_EQ (font.getStringWidthFloat ("Knob1.x"), 7.0f * font.getStringWidthFloat ("m"));
}

TEST (JavascriptCodeEditor, CopyPasteAndAliases)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "the system clipboard needs a display";

    EditorFixture f ("xyz");
    auto& e = *f.editor;
    EXPECT_EQ (e.getObjectTypeName(), "Script Editor");

    juce::SystemClipboard::copyTextToClipboard ("abc");
    // The selection covers the whole text, so the paste has to remove "xyz" and insert "abc".
    e.setHighlightedRegion ({ 0, 3 });
    e.pasteAction();
    EXPECT_EQ (f.document.getAllContent(), "abc");
    // Were the removal and the insertion separate steps, a single undo would leave an empty
    // document and not "xyz".
    f.document.undo();
    EXPECT_EQ (f.document.getAllContent(), "xyz") << "one undo step";

    // The false moves the caret without extending a selection, so this paste has nothing to
    // replace and inserts at offset 1.
    e.moveCaretTo ({ f.document, 1 }, false);
    e.pasteAction();
    EXPECT_EQ (f.document.getAllContent(), "xabcyz") << "inserted at the caret";

    e.setHighlightedRegion ({ 1, 4 });
    e.copyAction();
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "abc");

    e.getAliases().add ({ "Synth", "ScriptSynth" });
    // The type is found for a name followed by a dot. The bare name and a different case both give
    // an empty string, as the next two checks show.
    EXPECT_EQ (e.getAliasType ("Synth.addNote"), "ScriptSynth");
    EXPECT_EQ (e.getAliasType ("Synth"), "");
    EXPECT_EQ (e.getAliasType ("synth.addNote"), "");
}

TEST (JavascriptCodeEditor, BookmarksInTheRecordedContextMenu)
{
    test::RecordingDialogs dialogs;
    // While this object lives, context menus go to the recorder and not to the screen. The
    // recorder is declared first because it has to outlive the scope.
    const platform::ScopedDialogHandler scope (dialogs);
    // On the last (empty) line: the base editor's right click selects the
    // token under the mouse, and there is none.
    const auto rightClick = [] (JavascriptCodeEditor& e)
    {
        const auto last = e.getDocument().getNumLines() - 1;
        const auto y = (float) (last * e.getLineHeight() + 2);
        e.mouseDown (mouseAt (e, { 100.0f, y }, juce::ModifierKeys::rightButtonModifier));
    };

    // The titles lose "//!", "=" and "_" but keep their spaces, hence "  Voicehandling ". The
    // indent of the second one stays: four spaces plus the one after "//!" make five. The last
    // line has code before its "//!" and gives no bookmark.
    EditorFixture f ("var a;\nvar b;\nvar c;\n//! ==== Voice_handling ====\n    //! Setup\nx = 1; //! no\n");
    rightClick (*f.editor);
    ASSERT_EQ (dialogs.menus.size(), 1u);
    auto menu = dialogs.menus[0];
    EXPECT_EQ (menu.itemTexts[0], "Code Bookmarks");
    EXPECT_EQ (menu.itemTexts[1], "  Voicehandling ");
    EXPECT_EQ (menu.itemIds[1], JavascriptCodeEditor::firstBookmarkId);
    EXPECT_EQ (menu.itemTexts[2], "     Setup");
    EXPECT_EQ (menu.itemIds[2], JavascriptCodeEditor::firstBookmarkId + 1);
    EXPECT_EQ (menu.itemIds[3], 0) << "a separator after the bookmarks";
    EXPECT_EQ (menu.itemTexts[4], "Cut");
    ASSERT_EQ (f.editor->getBookmarks().size(), 2);
    EXPECT_EQ (f.editor->getBookmarks()[0].line, 3);
    EXPECT_EQ (f.editor->getBookmarks()[1].line, 4);
    EXPECT_EQ (f.holder.menuAdds, 1);

    EditorFixture none ("var a;\n");
    rightClick (*none.editor);
    // Both editors report to the same recorder, so the second editor's first menu is at index 1.
    menu = dialogs.menus[1];
    EXPECT_EQ (menu.itemTexts[0], "Code Bookmarks");
    EXPECT_EQ (menu.itemTexts[1], "Cut") << "the base editor's items follow the header directly";

    // The holder is asked first: an id it consumes never reaches the base
    // editor ("Select All" selects nothing), one it leaves does.
    none.holder.consumedId = juce::StandardApplicationCommandIDs::selectAll;
    // The answer has to be queued before the click, because the menu is opened and answered within
    // mouseDown.
    dialogs.menuAnswers.push_back (juce::StandardApplicationCommandIDs::selectAll);
    // Starts from an empty selection, so that any selection found after the click would have to
    // come from "Select All".
    none.editor->setHighlightedRegion ({});
    rightClick (*none.editor);
    EXPECT_TRUE (none.editor->getHighlightedRegion().isEmpty());

    none.holder.consumedId = -1;
    dialogs.menuAnswers.push_back (juce::StandardApplicationCommandIDs::selectAll);
    rightClick (*none.editor);
    EXPECT_EQ (none.editor->getHighlightedRegion(), juce::Range<int> (0, none.document.getNumCharacters()));
    // Two calls for three right clicks: the first menu had no answer queued, and the holder is not
    // asked when nothing was chosen.
    EXPECT_EQ (none.holder.menuActions, 2);
}

TEST (JavascriptCodeEditor, JsonBlocksAreSelectedAndReplacedByDragAndDrop)
{
    using Details = juce::DragAndDropTarget::SourceDetails;
    // The block starts at offset 7 and is 39 characters long (14 + 1 + 8 + 1 + 15), so the
    // selection expected below is 7 to 46, including both tag lines.
    const juce::String before ("var a;\n"), block ("// [JSON Data]\n{\"x\": 1}\n// [/JSON Data]"), after ("\nvar b;\n");

    EditorFixture f (before + block + after);
    auto& e = *f.editor;

    // A drag is accepted when its description is an array of exactly two items, the text to insert
    // and the block's name. A plain string and arrays of one or three items are refused.
    for (const auto& refused : { juce::var ("text"), juce::var (juce::Array<juce::var> { "a" }),
                                 juce::var (juce::Array<juce::var> { "a", "b", "c" }) })
        EXPECT_FALSE (e.isInterestedInDragSource (Details (refused, nullptr, {})));

    const juce::var data (juce::Array<juce::var> { "{\"x\": 2}", "Data" });
    ASSERT_TRUE (e.isInterestedInDragSource (Details (data, nullptr, {})));
    e.itemDragEnter (Details (data, nullptr, {}));
    // Mode 1 means that a block of that name was found and selected on entering. Mode 2, further
    // down, means that there is none and the text goes in at the caret.
    EXPECT_EQ (e.getDragMode(), 1);
    EXPECT_EQ (e.getHighlightedRegion(), juce::Range<int> (before.length(), before.length() + block.length()));
    // The drop replaces the selection made on entering, so itemDragEnter has to come first. The
    // dropped text brings no tags of its own, and none are added.
    e.itemDropped (Details (data, nullptr, {}));
    EXPECT_EQ (f.document.getAllContent(), before + "{\"x\": 2}" + after) << "both tags replaced";

    // A name without a block: the caret follows the drag, the drop inserts
    // there.
    EditorFixture g ("abc\ndef\n");
    const juce::var other (juce::Array<juce::var> { "XY", "Other" });
    // A point just inside the left edge of the "e" in "def", so that the nearest caret position is
    // the one before it: 4 characters for "abc\n" plus 1 gives offset 5.
    const auto drop = g.editor->getCharacterBounds ({ g.document, 1, 1 }).getTopLeft() + juce::Point<int> (1, 2);
    g.editor->itemDragEnter (Details (other, nullptr, {}));
    EXPECT_EQ (g.editor->getDragMode(), 2);
    g.editor->itemDragMove (Details (other, nullptr, drop));
    EXPECT_EQ (g.editor->getCaretPos().getPosition(), 5);
    g.editor->itemDropped (Details (other, nullptr, drop));
    EXPECT_EQ (g.document.getAllContent(), "abc\ndXYef\n");

    // selectJsonBlock: an unknown name leaves the selection.
    EditorFixture h (before + block + after);
    // A small selection away from the block, so that a failed search which cleared or moved it
    // would be noticed.
    h.editor->setHighlightedRegion ({ 1, 2 });
    EXPECT_FALSE (h.editor->selectJsonBlock ("Unknown"));
    EXPECT_EQ (h.editor->getHighlightedRegion(), juce::Range<int> (1, 2));
    EXPECT_TRUE (h.editor->selectJsonBlock ("Data"));
    EXPECT_EQ (h.editor->getHighlightedRegion(), juce::Range<int> (before.length(), before.length() + block.length()));
}

TEST (JavascriptCodeEditor, DestroyedWithAPopupOrARunningHoverTimer)
{
    {
        EditorFixture f;
        // The editor takes ownership of the popup and must delete it when it is destroyed itself.
        f.editor->setCurrentPopup (std::make_unique<juce::Component>());
        ASSERT_NE (f.editor->getCurrentPopup(), nullptr);
        f.editor.reset();
    }

    {
        EditorFixture f;
        // Starts the hover rest. The editor is deleted before the message loop runs again, so the
        // timer has had no chance to fire.
        f.moveTo (f.pointOf (1, 9));
        f.editor.reset();
        test::pumpFor (900);
        EXPECT_EQ (f.holder.provider.hoverCalls, 0) << "the timer went with the editor";
    }

    // The holder goes first: the editor keeps working without it.
    auto holder = std::make_unique<TestHolder>();
    juce::CodeDocument document;
    document.replaceAllContent (hoverScript);
    JavascriptTokeniser tokeniser;
    JavascriptCodeEditor editor (document, &tokeniser, holder.get());
    editor.setSize (300, 100);
    // The editor adds itself to the holder's repaint targets when it is constructed.
    EXPECT_EQ (holder->repaintUpdater.targets.size(), 1);
    holder.reset();
    // x = 10 is in the gutter. The click, the focus change and the painting all call the holder
    // when there is one, so each has to notice that it is gone.
    editor.mouseDown (mouseAt (editor, { 10.0f, 5.0f }));
    editor.focusGained (juce::Component::focusChangedDirectly);
    (void) editor.createComponentSnapshot (editor.getLocalBounds());
}

TEST (JavascriptCodeEditor, TheDestructorLeavesTheHoldersRepaintTargets)
{
    EditorFixture f;
    EXPECT_EQ (f.holder.repaintUpdater.targets.size(), 1);
    // The holder outlives the editor here, so a target left in its list would refer to a deleted
    // component.
    f.editor.reset();
    EXPECT_EQ (f.holder.repaintUpdater.targets.size(), 0);
}

TEST (JavascriptCodeEditor, Snapshot)
{
    EditorFixture f ("// A script of ten lines\n"
                     "const var Knob1 = Content.addKnob(\"Knob1\", 0, 0);\n"
                     "var linked = 10;\n"
                     "\n"
                     "var y = Knob1 + 1;\n"
                     "function onNoteOn()\n"
                     "{\n"
                     "\tConsole.print(linked);\n"
                     "}\n"
                     "//! Bookmark\n");

    auto& e = *f.editor;
    f.holder.fontSize = 16;
    f.fonts.sendSynchronousChangeMessage();
    e.setLineNumbersShown (true);
    // The first "linked" is the one in its declaration, and the 6 is the length of that word. The
    // later use in Console.print is not marked.
    e.getLinkedRanges().add ({ f.document.getAllContent().indexOf ("linked"), f.document.getAllContent().indexOf ("linked") + 6 });
    f.holder.active = &e;

    f.moveTo (f.pointOf (4, 10));
    ASSERT_TRUE (test::pumpUntil ([&] { return e.getHoverText().isNotEmpty(); }, 10000)) << "the hover box";

    const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
    // The comparison returns an empty string when the image matches. Any other text appears in the
    // failure message.
    EXPECT_EQ (test::checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/ui/editors/images"),
                                            test::testHome().getChildFile ("images"), "javascript-code-editor"),
               "");
}

} // namespace
} // namespace vantor
