// Code completion: when the editor opens its popup and where, the popup's
// list (window, order, size), keys, wheel and help panel, the insertion of
// a chosen token with its placeholders and their undo steps, and closes
// that are deferred to the message loop.

#include "editor/mcl/editor/Autocomplete.h"

#include "tests/editor/mcl/editor/AutocompleteTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace mcl
{
namespace
{

using test::collectionOf;
using test::EditorFixture;
using test::keyOf;

// Lets the posted closes and dismissals run.
void runPostedCalls()
{
    // Closes asked for with the deferred flag, and the insertions that go with them, run from the
    // message loop, so a test must pump it before it looks at the popup or the text. A check made
    // right after the call would still see the old state.
    vantor::test::pumpFor (50);
}

//==============================================================================
TEST (TextEditorAutocomplete, OpeningRules)
{
    // One settled collection serves every row. The fixtures only take a pointer to it, or nullptr
    // for the row that tests an editor without a collection.
    auto tokens = collectionOf (juce::StringArray { "Console", "count", "print", "value" });

    struct Case
    {
        const char* what;
        juce::String text;
        juce::Array<Selection> carets;
        bool focused;
        bool withCollection;
        // The expected outcome. The input below is compared only where this is true, so the rows
        // without a popup leave it empty.
        bool shown;
        // The popup's input with the previous token in front.
        juce::String input;
    };

    const Case cases[] = {
        { "a word after a blank", "x = co", { Selection (0, 6, 0, 6) }, true, true, true, "co" },
        { "\"//\" before the caret", "x = 1; // co", { Selection (0, 12, 0, 12) }, true, true, false, {} },
        { "\"//\" after the caret does not count", "x = co // c", { Selection (0, 6, 0, 6) }, true, true, true, "co" },
        { "\"/*\" at the start of the indented text", "    /* co", { Selection (0, 9, 0, 9) }, true, true, false, {} },
        { "\"/*\" later in the line", "a /* co", { Selection (0, 7, 0, 7) }, true, true, true, "co" },
        { "an object and a dot: empty input", "obj.", { Selection (0, 4, 0, 4) }, true, true, true, "obj." },
        { "a number and a dot", "1.", { Selection (0, 2, 0, 2) }, true, true, false, {} },
        { "no token matches", "x = zq", { Selection (0, 6, 0, 6) }, true, true, false, {} },
        { "two carets", "co\nco", { Selection (0, 2, 0, 2), Selection (1, 2, 1, 2) }, true, true, false, {} },
        { "the caret at the document start", "co", { Selection (0, 0, 0, 0) }, true, true, false, {} },
        { "no keyboard focus", "x = co", { Selection (0, 6, 0, 6) }, false, true, false, {} },
        { "no collection", "x = co", { Selection (0, 6, 0, 6) }, true, false, false, {} },
    };

    // Each row gets an editor of its own, so a popup left open by one row can't make the next one
    // pass.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorFixture f (c.text, 600, 400, c.withCollection ? tokens : nullptr);
        auto& e = *f.editor;
        // With this set, getInput() returns the previous token as well. The typed part after
        // "obj." is empty, so without the flag the dot row could not be told from an empty input.
        e.prependPreviousToken = true;
        e.focused = c.focused;
        f.select (c.carets);

        // The argument false asks for a popup under the normal opening rules. The forced form,
        // update (true), is used by the rebuild test and the snippet fixture.
        e.update (false);
        runPostedCalls();

        // An ASSERT, because the next check dereferences the popup. It leaves the whole test, so
        // later rows don't run after a mismatch here.
        ASSERT_EQ (e.getCurrentAutocomplete() != nullptr, c.shown);

        if (c.shown)
            EXPECT_EQ (e.getCurrentAutocomplete()->getInput(), c.input);
    }
}

// The two closes differ in timing: with two carets the test pumps the message loop before it
// looks, while without focus the popup has to be gone as soon as update() returns.
TEST (TextEditorAutocomplete, AnOpenPopupClosesForTwoCaretsAndGoesWithoutFocus)
{
    auto tokens = collectionOf (juce::StringArray { "Console", "count" });

    {
        EditorFixture f ("co\nco", 600, 400, tokens);
        auto& e = *f.editor;
        f.caretAt (0, 2);
        e.update (false);
        ASSERT_NE (e.getCurrentAutocomplete(), nullptr);

        // Both carets stand behind a "co", a place where a single caret does open the popup, so
        // the number of carets is the only reason for it to close.
        f.select ({ Selection (0, 2, 0, 2), Selection (1, 2, 1, 2) });
        e.update (false);
        runPostedCalls();
        EXPECT_EQ (e.getCurrentAutocomplete(), nullptr);
    }

    {
        EditorFixture f ("co", 600, 400, tokens);
        auto& e = *f.editor;
        f.caretAt (0, 2);
        e.update (false);
        ASSERT_NE (e.getCurrentAutocomplete(), nullptr);

        // Deleted at once, not faded out.
        e.focused = false;
        // No pumping after this call on purpose: it would hide a deletion that was merely posted.
        e.update (false);
        EXPECT_EQ (e.getCurrentAutocomplete(), nullptr);
        // A popup that is fading out could remain a child component although the editor no longer
        // reports it as current. The count of children rules that out.
        EXPECT_EQ (e.getNumChildComponents(), 6) << "the editor's own layers and bars only";
    }
}

// A provider whose collection, after the first one, holds the rebuild (and
// with it the collection's write lock) until it is let go or 5 s pass.
struct HoldingProvider : public TokenCollection::Provider
{
    // The first call passes straight through so that the collection can settle. Later calls report
    // that they have arrived and then block until the test lets go.
    void collectTokens (TokenCollection::List& tokens) override
    {
        // fetch_add returns the value before the addition: 0 on the first call, which skips the
        // block, and 1 on the second, which enters it.
        if (calls.fetch_add (1) > 0)
        {
            entered.signal();
            // wait() returns false on a timeout, so the flag becomes true only if nobody signalled
            // within 5 s. The limit turns a popup that waits for the rebuild into a failed check
            // instead of a test that hangs forever.
            timedOut = ! letGo.wait (5000);
        }

        tokens.add (new TokenCollection::Token ("Console"));
        tokens.add (new TokenCollection::Token ("count"));
    }

    // Atomic, since the rebuild and the test's thread run at the same time and share this object.
    std::atomic<int> calls { 0 };
    std::atomic<bool> timedOut { false };
    // These events reset themselves when a wait succeeds and keep a signal until then, so it
    // doesn't matter whether the signal or the wait comes first.
    juce::WaitableEvent entered, letGo;
};

// The order matters: settle once, start a second rebuild, wait until it is inside the provider,
// ask for the popup, and only then release the rebuild. In any other order the popup could open
// without meeting a held list.
TEST (TextEditorAutocompleteThreads, AForcedPopupDuringARebuildOpensWithoutWaitingForIt)
{
    TokenCollection::Ptr tokens = new TokenCollection ("Test");
    // The raw pointer is kept to reach the events and the flag. The test doesn't delete it, as it
    // is handed to the collection on the next line.
    auto* provider = new HoldingProvider();
    tokens->addProvider (provider);
    // This uses up the provider's call that doesn't block. Without it the held call would be the
    // first rebuild.
    ASSERT_TRUE (test::settle (*tokens)) << "the first rebuild";

    // "counter" stands only in the document, not in the provider's tokens, so finding it in the
    // popup shows where the list came from.
    EditorFixture f ("x = co\ncounter = 1;\n", 600, 400, tokens);
    auto& e = *f.editor;
    f.caretAt (0, 6);

    tokens->requestRebuild();
    // Without this wait update() could run before the rebuild holds the lock, and the test would
    // pass without testing anything.
    ASSERT_TRUE (provider->entered.wait (10000)) << "the rebuild reaching the provider";

    // The message thread asks for the popup while the rebuild holds the
    // list: it opens at once with the document's words.
    e.update (true);
    // Read before the release, so that it tells only what happened during update(). Had update()
    // waited for the lock, the provider's 5 s would have run out first and the flag would already
    // be set.
    const bool waitedForTheRebuild = provider->timedOut.load();
    // Released before the first ASSERT below, which could leave the test with the rebuild still
    // held.
    provider->letGo.signal();
    EXPECT_FALSE (waitedForTheRebuild);

    ASSERT_NE (e.getCurrentAutocomplete(), nullptr);
    EXPECT_EQ (e.getCurrentAutocomplete()->getCurrentText(), "counter");

    ASSERT_TRUE (test::settle (*tokens)) << "the held rebuild";

    // Opened again, it lists the collection's tokens too.
    juce::Array<juce::Range<int>> none;
    // The first argument false closes at once rather than through the message loop, and the empty
    // text means that nothing is inserted. The popup has to go, because the second update() is
    // meant to build a new one.
    e.closeAutocomplete (false, {}, none);
    e.update (true);
    ASSERT_NE (e.getCurrentAutocomplete(), nullptr);
    juce::StringArray listed;

    for (int i = 0; i < e.getCurrentAutocomplete()->getNumItems(); ++i)
        listed.add (e.getCurrentAutocomplete()->getItem (i)->token->text);

    // "count" and "counter" contain the typed "co" as it is written. "Console" matches only
    // without regard to case and comes after them.
    EXPECT_EQ (listed.joinIntoString (","), "count,counter,Console");
}

TEST (TextEditorAutocomplete, TheDelayWaits400msWithoutAPopupAnd30msWithOne)
{
    auto tokens = collectionOf (juce::StringArray { "Console", "count" });
    EditorFixture f ("x = co", 600, 400, tokens);
    auto& e = *f.editor;
    f.caretAt (0, 6);
    auto& delay = e.getAutocompleteDelay();

    // Only the interval is read. The callback is then called by hand, so the test doesn't have to
    // wait for the real 400 ms.
    delay.startAutocompleteDelay();
    EXPECT_EQ (delay.getTimerInterval(), 400);

    // The timer's call shows the popup once and stops.
    delay.timerCallback();
    ASSERT_NE (e.getCurrentAutocomplete(), nullptr);
    EXPECT_FALSE (delay.isTimerRunning());

    // The popup from the callback is still open, which is what selects the shorter interval.
    delay.startAutocompleteDelay();
    EXPECT_EQ (delay.getTimerInterval(), 30);
    // Stopped by hand, so that the last check can't see this timer still running.
    delay.stopTimer();

    // Without the user setting and without a popup nothing starts.
    juce::Array<juce::Range<int>> none;
    // Both conditions are set up here: the popup is closed first, since an open one is a reason of
    // its own for the delay to start.
    e.closeAutocomplete (false, {}, none);
    e.setAutoshowAutocomplete (false);
    delay.startAutocompleteDelay();
    EXPECT_FALSE (delay.isTimerRunning());
}

TEST (TextEditorAutocomplete, ThePopupSitsBelowTheWordOrAboveItNearTheRootsBottom)
{
    auto tokens = collectionOf (juce::StringArray { "Console", "count", "print" });

    // At a scale of 1 a forgotten scale factor would go unnoticed. The second value makes scaled
    // and unscaled sizes differ.
    for (const float scale : { 1.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        test::TestWindow window;
        // The window is 300 high and the editor 480, so some visible rows lie near or below the
        // window's bottom and force the popup above the word.
        window.setSize (700, 300);
        auto f = std::make_unique<EditorFixture> (test::numberedLines (40, "co "), 600, 480, tokens);
        auto& e = *f->editor;
        window.addAndMakeVisible (e);
        // The offset makes editor and window coordinates differ, so a position that wasn't
        // converted to the window fails the test.
        e.setTopLeftPosition (30, 10);
        e.setScaleFactor (scale);
        e.setFirstLineOnScreen (0);
        runPostedCalls();

        // The box of a single character in document coordinates, before scale and scroll position.
        // It reads the document through the fixture and so can't be used after the reset at the
        // end of the loop.
        const auto wordBox = [&] (int line, int column)
        {
            return f->document().characterBounds (line, { column, column + 1 }, 1).getRectangle (0);
        };

        // The lower left corner of the character in window coordinates. It is rounded once in
        // document units, before the view transform, and again at the end. With a scale of 1.5 a
        // different order of rounding can be off by a pixel.
        const auto expectedPoint = [&] (int line, int column)
        {
            const auto box = wordBox (line, column);
            const auto p = juce::Point<float> ((float) juce::roundToInt (box.getX()), (float) juce::roundToInt (box.getBottom()))
                               .transformedBy (e.getViewTransform());
            return window.getLocalPoint (&e, p).roundToInt();
        };

        // Line 1 "co 1": the word starts at column 0.
        f->select ({ Selection (1, 2, 1, 2) });
        e.update (false);
        auto* popup = e.getCurrentAutocomplete();
        ASSERT_NE (popup, nullptr);
        // The popup is a child of the window, not of the editor, so its position below is in
        // window coordinates and it may reach past the editor's edges.
        EXPECT_EQ (popup->getParentComponent(), &window);
        EXPECT_EQ (popup->getPosition(), expectedPoint (1, 0));
        // Two rows of 28 at scale 1 make 56; at 1.5 a row is 42 and the popup 84. "print" doesn't
        // contain "co" and is not listed.
        EXPECT_EQ (popup->getHeight(), 2 * juce::roundToInt (28.0f * scale)) << "Console and count";

        // A word near the window's bottom: above it by the popup's height
        // and the scaled row box.
        const auto popupHeight = popup->getHeight();
        juce::Array<juce::Range<int>> none;
        e.closeAutocomplete (false, {}, none);
        // The first row whose popup would pass the window's bottom.
        int row = 1;

        // The search stops at row 39, the last of the 40 lines. If no row passed the window's
        // bottom, the ASSERT_GT below would report it rather than let the placement check run on a
        // row that proves nothing.
        while (row < 39 && expectedPoint (row, 0).y + popupHeight <= window.getHeight())
            ++row;

        f->select ({ Selection (row, 2, row, 2) });
        e.update (false);
        // Fetched again, since the popup that the old pointer referred to has been closed.
        popup = e.getCurrentAutocomplete();
        ASSERT_NE (popup, nullptr);
        const auto below = expectedPoint (row, 0);
        ASSERT_GT (below.y + popup->getHeight(), window.getHeight()) << "the word is not near the bottom";
        EXPECT_EQ (popup->getX(), below.x);
        // The reference point is the bottom of the word. Going up by the popup's height and the
        // scaled row height puts the popup's lower edge on the word's upper edge, so the word
        // stays readable.
        EXPECT_EQ (popup->getY(),
                   below.y - popup->getHeight() - juce::roundToInt (wordBox (row, 0).getHeight() * scale));

        e.closeAutocomplete (false, {}, none);
        window.removeChildComponent (&e);
        f.reset();
    }
}

//==============================================================================
// The popup on its own, over an editor whose document gives no words of its
// own (words running to the end of the text are not taken).
struct PopupFixture
{
    // The popup is built directly, without the editor's opening rules, so a test can give it any
    // input, even an empty one. The editor it is given doesn't report it as its current popup.
    explicit PopupFixture (TokenCollection::Ptr c, const juce::String& input = {}, const juce::String& text = "x")
        : f (text, 600, 400, c), popup (c, input, {}, 0, f.editor.get())
    {
        f.caretAt (0, text.length());
    }

    juce::StringArray texts() const
    {
        juce::StringArray result;

        for (int i = 0; i < popup.getNumItems(); ++i)
            result.add (popup.getItem (i)->token->text);

        return result;
    }

    // Declared before the popup, which takes a pointer to its editor: members are built in this
    // order and destroyed in reverse, so the editor outlives the popup.
    EditorFixture f;
    Autocomplete popup;
};

// Padding to four digits makes the order by text equal the order by number. Without it "t10" would
// sort before "t2", and an index would no longer name the expected token.
juce::StringArray numbered (int count)
{
    juce::StringArray texts;

    for (int i = 0; i < count; ++i)
        texts.add ("t" + juce::String (i).paddedLeft ('0', 4));

    return texts;
}

TEST (AutocompletePopup, ListWindowScrollBarAndSize)
{
    // The window is half open: { 13, 20 } shows the items 13 to 19.
    struct Case
    {
        const char* what;
        int numTokens;
        int previousChoice;
        juce::Range<int> window;
        int selected;
        int numItems;
    };

    // At most seven rows show. The window starts at the previous choice if it can: 3 gives 3 to
    // 10. From 17 it would run to 24, past the end of twenty items, so it is moved back to 13 to
    // 20 and the choice sits in its fifth row. The last row has more matches than the popup takes,
    // and the list is cut at maxItems.
    const Case cases[] = {
        { "five matches", 5, 0, { 0, 5 }, 0, 5 },
        { "seven fit", 7, 0, { 0, 7 }, 0, 7 },
        { "eight: a window of seven", 8, 0, { 0, 7 }, 0, 8 },
        { "twenty, the previous choice at 17", 20, 17, { 13, 20 }, 17, 20 },
        { "twenty, the previous choice at 3", 20, 3, { 3, 10 }, 3, 20 },
        { "9000 matching tokens", 9000, 0, { 0, 7 }, 0, Autocomplete::maxItems },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PopupFixture p (collectionOf (numbered (c.numTokens)));
        auto& popup = p.popup;

        // The choice is made first, then the list is built again by setting the same empty input.
        // The rebuilt list has to find the choice and put it into view.
        if (c.previousChoice > 0)
        {
            popup.selectNextItem (true, c.previousChoice);
            popup.setInput ("", {}, 0);
        }

        EXPECT_EQ (popup.getNumItems(), c.numItems);
        EXPECT_EQ (popup.getDisplayedRange(), c.window);
        EXPECT_EQ (popup.getSelectedIndex(), c.selected);
        // The bar shows only if some item is outside the window, so seven items have none and
        // eight do.
        EXPECT_EQ (popup.getScrollBar().isVisible(), c.numItems > c.window.getLength());
        EXPECT_EQ (popup.getHeight(), c.window.getLength() * 28);
        EXPECT_EQ (popup.getWidth(), 500);

        // The selected item lies in the popup, the others of the window
        // below it.
        const auto* selected = popup.getSelectedItem();
        ASSERT_NE (selected, nullptr);
        EXPECT_TRUE (popup.getLocalBounds().contains (selected->getBounds()));
        // Rows are 28 high and counted from the window's start: choice 17 in a window from 13 lies
        // at 4 * 28 = 112.
        EXPECT_EQ (selected->getY(), (c.selected - c.window.getStart()) * 28);
    }

    // A long text widens it: its width + 30.
    const juce::String longText ("aVeryLongNameOfAFunctionThatDoesMuchMoreThanItsNameSaysItDoes");
    PopupFixture p (collectionOf (juce::StringArray { longText, "b" }));
    const auto expected = (int) std::ceil (p.popup.getItemFont().getStringWidthFloat (longText)) + 30;
    // Guards the case itself: with a font in which the text fits into the normal 500, the width
    // check would not show any widening.
    ASSERT_GT (expected, 500);
    EXPECT_EQ (p.popup.getWidth(), expected);
}

TEST (AutocompletePopup, OrderOfMatches)
{
    struct Case
    {
        const char* what;
        std::vector<test::TokenSpec> tokens;
        juce::String input;
        juce::StringArray expected;
    };

    // In the first row "abs" and "fabs" contain the input at priority 0 and sort by text,
    // "absolute" follows with -100, and "Abstract" is last in spite of its 5, as it matches only
    // without regard to case. In the second all contain "set": 2 and 1 lead, then "setA" and
    // "setb" tie at 0. With no input, 9 comes first and the tie goes by text.
    const Case cases[] = {
        { "containing the input, document words after, prefixes first",
          { { "fabs", 0 }, { "abs", 0 }, { "absolute", -100 }, { "Abstract", 5 } },
          "abs",
          { "abs", "fabs", "absolute", "Abstract" } },
        { "priority, then text without regard to case",
          { { "setb", 0 }, { "setA", 0 }, { "setC", 2 }, { "set", 1 } },
          "set",
          { "setC", "set", "setA", "setb" } },
        // Without an input the collection's own order stays.
        { "no input", { { "b", 0 }, { "a", 0 }, { "c", 9 } }, "", { "c", "a", "b" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PopupFixture p (collectionOf (c.tokens), c.input);
        EXPECT_EQ (p.texts(), c.expected);
    }
}

TEST (AutocompletePopup, TheMatchIsBoldInTheItemText)
{
    auto tokens = collectionOf (juce::StringArray { "getValue" });

    // The parts are the text's stretches of one style, in order. A boldPart of -1 means that none
    // of them is bold.
    struct Case
    {
        juce::String input;
        juce::StringArray parts;
        int boldPart;
    };

    // "val" finds "Val", and the item shows the token's own spelling, not the typed one. A match
    // at the start leaves no empty part before it, so "get" gives two parts and not three.
    const Case cases[] = {
        { "val", { "get", "Val", "ue" }, 1 },
        { "get", { "get", "Value" }, 0 },
        { "", { "getValue" }, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input);
        PopupFixture p (tokens, c.input);
        ASSERT_EQ (p.popup.getNumItems(), 1);
        const auto text = p.popup.getItem (0)->createDisplayText();
        // The loop below indexes the attributes by the number of expected parts, so a different
        // count has to end the test here.
        ASSERT_EQ (text.getNumAttributes(), c.parts.size());

        for (int i = 0; i < c.parts.size(); ++i)
        {
            const auto& a = text.getAttribute (i);
            EXPECT_EQ (text.getText().substring (a.range.getStart(), a.range.getEnd()), c.parts[i]);
            EXPECT_EQ (a.font.isBold(), i == c.boldPart);
            // The match is opaque white, the rest the same white with an alpha of 0xB2. The colour
            // thus marks the match as well as the bold font does.
            EXPECT_EQ (a.colour, juce::Colour (i == c.boldPart ? 0xFFFFFFFF : 0xB2FFFFFF));
        }
    }

    // A token that matches by a rule of its own without containing the
    // input shows it all plain.
    Autocomplete::Item own (tokens->getTokens()[0], "xyz");
    const auto text = own.createDisplayText();
    ASSERT_EQ (text.getNumAttributes(), 1);
    EXPECT_FALSE (text.getAttribute (0).font.isBold());
    EXPECT_EQ (text.getText(), "getValue");
}

TEST (AutocompletePopup, TypingTheOnlyRemainingWordClosesWithoutInserting)
{
    auto tokens = collectionOf (juce::StringArray { "Console", "Constant" });
    EditorFixture f ("x = Cons", 600, 400, tokens);
    auto& e = *f.editor;
    f.caretAt (0, 8);
    e.update (false);
    ASSERT_NE (e.getCurrentAutocomplete(), nullptr);
    EXPECT_EQ (e.getCurrentAutocomplete()->getNumItems(), 2);

    // After this the word reads "Console". "Constant" no longer matches, and the one item left
    // equals what has been typed, so there is nothing to complete.
    e.insert ("ole");
    e.update (false);
    runPostedCalls();
    EXPECT_EQ (e.getCurrentAutocomplete(), nullptr);
    // The text holds just what was typed. An insertion at the close would show up here as a
    // changed or doubled word.
    EXPECT_EQ (f.code().getAllContent(), "x = Console");
}

// The return value of keyPressed tells whether the popup keeps the key (true) or lets the editor
// handle it too (false), so each check covers both the effect and the routing.
TEST (AutocompletePopup, KeysWheelAndScrollBar)
{
    PopupFixture p (collectionOf (numbered (10)));
    auto& popup = p.popup;
    auto* editor = p.f.editor.get();

    // Down and up are the popup's own.
    EXPECT_TRUE (popup.keyPressed (keyOf (juce::KeyPress::downKey), editor));
    EXPECT_EQ (popup.getSelectedIndex(), 1);
    EXPECT_TRUE (popup.keyPressed (keyOf (juce::KeyPress::upKey), editor));
    // The selection is already at 0 here. It stays there instead of wrapping to the last item, and
    // the key is still consumed.
    EXPECT_TRUE (popup.keyPressed (keyOf (juce::KeyPress::upKey), editor));
    EXPECT_EQ (popup.getSelectedIndex(), 0);

    // Page down from 5 goes to the last item, and the key goes on.
    popup.selectNextItem (true, 5);
    // A page is seven items: 5 + 7 would be 12 and is limited to the last index, 9. Page up from
    // there gives 9 - 7 = 2.
    EXPECT_FALSE (popup.keyPressed (keyOf (juce::KeyPress::pageDownKey), editor));
    EXPECT_EQ (popup.getSelectedIndex(), 9);
    EXPECT_EQ (popup.getDisplayedRange(), juce::Range<int> (3, 10));
    EXPECT_FALSE (popup.keyPressed (keyOf (juce::KeyPress::pageUpKey), editor));
    EXPECT_EQ (popup.getSelectedIndex(), 2);

    // With a modifier the arrows are not the popup's.
    EXPECT_FALSE (popup.keyPressed (keyOf (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier), editor));
    EXPECT_EQ (popup.getSelectedIndex(), 2);

    // The wheel moves the window, never past either end, and leaves the
    // selection.
    const auto wheel = [&popup] (float deltaY)
    {
        juce::MouseWheelDetails d {};
        d.deltaY = deltaY;
        const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
        const juce::MouseEvent e (mouse, {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &popup, &popup, juce::Time(), {},
                                  juce::Time(), 1, false);
        popup.mouseWheelMove (e, d);
    };

    // Ten items with seven rows allow window starts from 0 to 3. A large movement therefore ends
    // at 0 to 7 or at 3 to 10, however far it would go.
    wheel (-0.25f);
    EXPECT_EQ (popup.getDisplayedRange(), juce::Range<int> (3, 10));
    wheel (10.0f);
    EXPECT_EQ (popup.getDisplayedRange(), juce::Range<int> (0, 7));
    wheel (-100.0f);
    EXPECT_EQ (popup.getDisplayedRange(), juce::Range<int> (3, 10));
    // Item 2 is now above the window: scrolling may leave the selected item out of view.
    EXPECT_EQ (popup.getSelectedIndex(), 2);
    EXPECT_EQ (popup.getScrollBar().getCurrentRange(), juce::Range<double> (3.0, 10.0));

    // The scroll bar moves the window.
    popup.scrollBarMoved (&popup.getScrollBar(), 1.0);
    // Here the window follows the bar, while the check before it had the bar follow the wheel.
    // Item 1 then becomes the top row, at y 0.
    EXPECT_EQ (popup.getDisplayedRange(), juce::Range<int> (1, 8));
    EXPECT_EQ (popup.getItem (1)->getY(), 0);
}

TEST (AutocompletePopup, LeftRightAndEscapeCloseWithoutInserting)
{
    auto tokens = collectionOf (juce::StringArray { "Console", "count" });

    struct Case
    {
        int key;
        bool consumed;
    };

    // The arrows close the popup but are passed on, so the editor can still move its caret. Escape
    // is used up by the close.
    for (const auto& c : { Case { juce::KeyPress::leftKey, false }, Case { juce::KeyPress::rightKey, false },
                           Case { juce::KeyPress::escapeKey, true } })
    {
        SCOPED_TRACE (c.key);
        EditorFixture f ("x = co", 600, 400, tokens);
        auto& e = *f.editor;
        f.caretAt (0, 6);
        e.update (false);
        ASSERT_NE (e.getCurrentAutocomplete(), nullptr);

        EXPECT_EQ (e.getCurrentAutocomplete()->keyPressed (keyOf (c.key), &e), c.consumed);
        // The popup closes these keys' way through the message loop, so it is looked at only after
        // pumping.
        runPostedCalls();
        EXPECT_EQ (e.getCurrentAutocomplete(), nullptr);
        EXPECT_EQ (f.code().getAllContent(), "x = co");
    }
}

TEST (AutocompletePopup, TheHelpPanelFollowsTheSelectionAfterTheFirstKey)
{
    // Repeated 40 times so that the laid out text is sure to pass the panel's height limit.
    const juce::String longText = juce::String::repeatedString ("A long description that takes many lines. ", 40);
    auto tokens = collectionOf ({ { "alpha", 0, "Short *help* for alpha." },
                                  { "beta", 0, "" },
                                  { "gamma", 0, longText } });
    test::TestWindow window;
    window.setSize (800, 600);
    EditorFixture f ("x", 600, 400, tokens);
    window.addAndMakeVisible (*f.editor);
    Autocomplete popup (tokens, "", {}, 0, f.editor.get());
    window.addAndMakeVisible (popup);
    popup.setTopLeftPosition (20, 30);
    // The selection is updated once before any key, to show that this alone doesn't bring up the
    // panel.
    popup.updateSelection();

    EXPECT_EQ (popup.getHelpPopup(), nullptr) << "before the first key";

    // Any key allows it; it shows from the next selection change on.
    popup.keyPressed (keyOf ('q', 0, 'q'), f.editor.get());
    popup.updateSelection();
    // The same pointer is used to the end of the test: for an item without a description the panel
    // is hidden, not deleted.
    auto* help = popup.getHelpPopup();
    ASSERT_NE (help, nullptr);
    EXPECT_EQ (help->getParentComponent(), &window);
    EXPECT_TRUE (help->isVisible());
    EXPECT_EQ (help->getPosition(), juce::Point<int> (popup.getX(), popup.getBottom()));
    EXPECT_EQ (help->getWidth(), juce::jmax (popup.getWidth(), 300));
    const auto textHeight = juce::roundToInt (help->display.totalHeight);
    EXPECT_GT (textHeight, 0);
    // The text's height plus 20, limited to 250.
    EXPECT_EQ (help->getHeight(), juce::jmin (textHeight + 20, 250));
    // Makes sure that the short text stays under the limit, so that the check above tested the
    // text's height and not the cap.
    EXPECT_LT (help->getHeight(), 250);

    // No description: hidden; the next one with a description shows again,
    // here no higher than 250.
    popup.keyPressed (keyOf (juce::KeyPress::downKey), f.editor.get());
    EXPECT_FALSE (help->isVisible());
    popup.keyPressed (keyOf (juce::KeyPress::downKey), f.editor.get());
    EXPECT_TRUE (help->isVisible());
    EXPECT_EQ (help->getHeight(), 250);

    // It follows the popup.
    popup.setTopLeftPosition (40, 60);
    // Only the popup was moved; the panel has to come along without a key or a change of
    // selection.
    EXPECT_EQ (help->getPosition(), juce::Point<int> (40, popup.getBottom()));

    window.removeChildComponent (f.editor.get());
}

//==============================================================================
// An editor with one token of a snippet: "x = f" completed by the popup.
struct SnippetFixture
{
    // The forced update opens the popup for the word at the caret. The undo history is cleared
    // afterwards, so a test that counts undo steps starts from exactly this text. The editor's
    // timer callback is called by hand, as the tests also do before each later step that is to be
    // undone by itself.
    SnippetFixture (const juce::String& text, Point caret, const juce::StringArray& snippets)
        : tokens (collectionOf (snippets)), f (text, 600, 400, tokens)
    {
        f.caretAt (caret.x, caret.y);
        f.editor->update (true);
        f.code().getUndoManager().clearUndoHistory();
        f.editor->timerCallback();
    }

    // Dereferences without a check, so it may be called only while the popup is open.
    Autocomplete& popup() { return *f.editor->getCurrentAutocomplete(); }

    // Return in the popup: the close (and insertion) runs on the message
    // loop.
    void pressReturn()
    {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_NE (f.editor->getCurrentAutocomplete(), nullptr);
        EXPECT_TRUE (popup().keyPressed (keyOf (juce::KeyPress::returnKey, 0, '\r'), f.editor.get()));
        runPostedCalls();
        ASSERT_EQ (f.editor->getCurrentAutocomplete(), nullptr);
    }

    // Reads the texts through the placeholders' current selections, so it also checks that their
    // ranges still cover the right characters of the document.
    juce::StringArray placeholderTexts()
    {
        juce::StringArray texts;

        for (auto* p : f.editor->getParameterSelections())
            texts.add (f.document().textOf (p->getSelection()));

        return texts;
    }

    // Gives -1 when no placeholder is current, because the list then doesn't contain the pointer
    // searched for.
    int currentIndex() { return f.editor->getParameterSelections().indexOf (f.editor->getCurrentParameter().get()); }

    // Declared before the fixture, whose constructor call already uses it.
    TokenCollection::Ptr tokens;
    EditorFixture f;
};

TEST (TextEditorAutocomplete, SnippetPlaceholdersStepAndUndoStepByStep)
{
    SnippetFixture s ("x = f", { 0, 5 }, { "f(a, b)" });
    auto& e = *s.f.editor;
    auto& undo = s.f.code().getUndoManager();

    struct State
    {
        juce::String text;
        int numPlaceholders;
        int current;
        juce::Array<Selection> selections;
    };

    // In "x = f(a, b)" the "a" is at column 6 and the "b" at 9. Stepping past the last placeholder
    // puts the caret at 11, behind the bracket; both placeholders are still listed, but none is
    // current any more.
    const State states[] = {
        { "x = f", 0, -1, { Selection (0, 5, 0, 5) } },
        { "x = f(a, b)", 2, 0, { Selection (0, 6, 0, 7) } },
        { "x = f(a, b)", 2, 1, { Selection (0, 9, 0, 10) } },
        { "x = f(a, b)", 2, -1, { Selection (0, 11, 0, 11) } },
    };

    // The selections are compared only on the way forward. After undo and redo the checks cover
    // the text, the number of placeholders and the current one.
    const auto expectState = [&] (int i, bool withSelections)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (s.f.code().getAllContent(), states[i].text);
        EXPECT_EQ (e.getParameterSelections().size(), states[i].numPlaceholders);
        EXPECT_EQ (s.currentIndex(), states[i].current);

        if (withSelections)
            EXPECT_EQ (s.f.document().getSelections(), states[i].selections);
    };

    expectState (0, true);
    s.pressReturn();
    expectState (1, true);
    EXPECT_EQ (s.placeholderTexts(), juce::StringArray ({ "a", "b" }));

    // What Return in a popup and Tab in the editor step with.
    e.timerCallback();
    // The result says whether a placeholder was current before the call. Leaving the last one is
    // still true, and only the call after that returns false.
    EXPECT_TRUE (e.selectNextParameter());
    expectState (2, true);
    e.timerCallback();
    EXPECT_TRUE (e.selectNextParameter());
    expectState (3, true);
    EXPECT_FALSE (e.selectNextParameter()) << "none current";

    // Each state is one undo step back, and one redo step forward.
    for (int i = 2; i >= 0; --i)
    {
        e.timerCallback();
        // Three undos lead from the last state back to the first: two take back a step between
        // placeholders, the third the insertion itself.
        ASSERT_TRUE (undo.undo());
        expectState (i, false);
    }

    for (int i = 1; i <= 3; ++i)
    {
        e.timerCallback();
        ASSERT_TRUE (undo.redo());
        expectState (i, false);
    }

    // Tab steps as well.
    SnippetFixture t ("x = f", { 0, 5 }, { "f(a, b)" });
    t.pressReturn();
    // The key goes to the editor, as the popup has been closed by the insertion. It must step on
    // and not insert a tab, which the unchanged text below proves.
    EXPECT_TRUE (t.f.editor->keyPressed (keyOf (juce::KeyPress::tabKey, 0, '\t')));
    EXPECT_EQ (t.currentIndex(), 1);
    EXPECT_EQ (t.f.code().getAllContent(), "x = f(a, b)");
}

TEST (TextEditorAutocomplete, ReturnInAPlaceholderInsertsAndStepsOn)
{
    // The popup opened inside the first placeholder: Return completes the
    // word there and makes the second one current.
    SnippetFixture s ("x = f", { 0, 5 }, { "f(value, b)", "value" });
    // Goes back by more steps than there are items, so the first one ends up selected whatever was
    // selected before. The ASSERT below confirms which it is.
    s.popup().selectNextItem (false, 10);
    ASSERT_EQ (s.popup().getCurrentText(), "f(value, b)");
    s.pressReturn();
    ASSERT_EQ (s.currentIndex(), 0);

    auto& e = *s.f.editor;
    // The first placeholder is selected, so the typed text replaces it: "x = f(va, b)".
    e.insert ("va");
    e.update (true);
    ASSERT_NE (e.getCurrentAutocomplete(), nullptr);
    ASSERT_EQ (e.getCurrentAutocomplete()->getCurrentText(), "value");

    EXPECT_TRUE (e.getCurrentAutocomplete()->keyPressed (keyOf (juce::KeyPress::returnKey, 0, '\r'), &e));
    // No pumping before this check, unlike in pressReturn(): inside a placeholder the close and
    // the insertion happen within the key press.
    EXPECT_EQ (e.getCurrentAutocomplete(), nullptr) << "closed at once";
    EXPECT_EQ (s.f.code().getAllContent(), "x = f(value, b)");
    EXPECT_EQ (s.currentIndex(), 1);
    // "value" is four characters longer than "va" would need to be a single letter, so "b" has
    // moved from column 9 to 13, and its range has moved with it.
    EXPECT_EQ (s.f.document().getSelections(), juce::Array<Selection> ({ Selection (0, 13, 0, 14) }));
}

TEST (TextEditorAutocomplete, InsertionIndentsAndDropsTheNamespacePrefix)
{
    struct Case
    {
        const char* what;
        juce::String text;
        Point caret;
        juce::String snippet;
        juce::String expectedText;
        juce::StringArray placeholders;
    };

    const Case cases[] = {
        { "a one-line snippet", "x = f", { 0, 5 }, "f(a, b)", "x = f(a, b)", { "a", "b" } },
        { "a multi-line snippet on a tab-indented line", "\tfo", { 0, 3 }, "for(i)\n{\n}", "\tfor(i)\n\t{\n\t}", {} },
        { "a multi-line snippet without indentation keeps its placeholders", "fo", { 0, 2 }, "for(i)\n{\n}",
          "for(i)\n{\n}", { "i" } },
        { "inside the namespace's fold range", "namespace ns\n{\n    ns\n}", { 2, 6 }, "ns.f(a, b)",
          "namespace ns\n{\n    f(a, b)\n}", { "a", "b" } },
        { "outside it the name stays whole", "namespace ns\n{\n}\nns", { 3, 2 }, "ns.f(a, b)",
          "namespace ns\n{\n}\nns.f(a, b)", { "a", "b" } },
        { "a multi-line snippet after code on an indented line", "  x = fo", { 0, 8 }, "for(i)\n{\n}",
          "  x = for(i)\n  {\n  }", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SnippetFixture s (c.text, c.caret, { c.snippet });

        // The namespace's block: its first line to its closing brace.
        if (c.text.startsWith ("namespace"))
        {
            FoldableLineRange::List roots;
            roots.add (new FoldableLineRange (s.f.code(), { 0, c.text.contains ("}\nns") ? 2 : 3 }));
            s.f.document().getFoldRanges().setRanges (roots);
        }

        s.pressReturn();
        EXPECT_EQ (s.f.code().getAllContent(), c.expectedText);
        EXPECT_EQ (s.placeholderTexts(), c.placeholders);
    }
}

TEST (TextEditorAutocomplete, DeferredClosesInsertOnlyOverTheTypedWord)
{
    auto tokens = collectionOf (juce::StringArray { "Console", "count" });

    struct Case
    {
        const char* what;
        juce::String code;
        juce::String typedMeanwhile;
        juce::String expected;
    };

    // The insertion is meant for the word as it was when the close was asked for. If "ns" arrives
    // first, the word has become "Cons", and the typed text is kept instead of being replaced by
    // "Console".
    const Case cases[] = {
        { "nothing typed meanwhile", "Console", {}, "x = Console" },
        { "two characters typed meanwhile", "Console", "ns", "x = Cons" },
        { "nothing to insert (Escape)", {}, {}, "x = Co" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorFixture f ("x = Co", 600, 400, tokens);
        auto& e = *f.editor;
        f.caretAt (0, 6);
        e.update (false);
        ASSERT_NE (e.getCurrentAutocomplete(), nullptr);

        juce::Array<juce::Range<int>> ranges;
        // The argument true defers the close to the message loop. The popup's text has been chosen
        // but not yet inserted when the keys below arrive.
        e.closeAutocomplete (true, c.code, ranges);

        for (auto ch : c.typedMeanwhile)
            e.keyPressed (keyOf ((int) ch, 0, ch));

        runPostedCalls();
        EXPECT_EQ (e.getCurrentAutocomplete(), nullptr);
        EXPECT_EQ (f.code().getAllContent(), c.expected);
    }

    // The editor goes before the loop runs the close: nothing of it is
    // touched.
    EditorFixture f ("x = Co", 600, 400, tokens);
    f.caretAt (0, 6);
    f.editor->update (false);
    ASSERT_NE (f.editor->getCurrentAutocomplete(), nullptr);
    juce::Array<juce::Range<int>> ranges;
    f.editor->closeAutocomplete (true, "Console", ranges);
    // The close is still waiting in the message loop and now has no editor to act on. The code
    // document belongs to the fixture and remains, so its text can still be read afterwards.
    f.editor.reset();
    runPostedCalls();
    EXPECT_EQ (f.code().getAllContent(), "x = Co");
}

TEST (TextEditorAutocomplete, AClickOnAnItemInsertsIt)
{
    auto tokens = collectionOf (juce::StringArray { "Console", "count" });
    EditorFixture f ("x = co", 600, 400, tokens);
    auto& e = *f.editor;
    f.caretAt (0, 6);
    e.update (false);
    auto* popup = e.getCurrentAutocomplete();
    ASSERT_NE (popup, nullptr);
    ASSERT_EQ (popup->getNumItems(), 2);

    // The second item, so that a click which merely took the first one would be noticed.
    auto* item = popup->getItem (1);
    // Copied before the click, since the item goes away with its popup. Taking the text from the
    // item also keeps the test independent of the order of the list.
    const auto expected = item->token->text;
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    const juce::MouseEvent up (mouse, {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, item, item, juce::Time(), {}, juce::Time(), 1,
                               false);
    item->mouseUp (up);
    runPostedCalls();
    EXPECT_EQ (f.code().getAllContent(), "x = " + expected);
}

} // namespace
} // namespace mcl
