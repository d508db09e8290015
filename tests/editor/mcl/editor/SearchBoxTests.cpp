/*
 * Drives a search box over a document and reads the outcome in three places: the document's search
 * results, the box's counter text and its stopped flag. Calls to search() and buttonClicked() are
 * checked as soon as they return, while typed text, triggered clicks and forwarded keys need the
 * message loop pumped before their effect shows. Later tests put large and repetitive texts
 * through the same path, to hold the search to a time limit and to keep a stopped search apart
 * from one without a match. The last test compares the bar with a stored picture.
 */
#include "editor/mcl/editor/SearchBoxComponent.h"

#include "tests/editor/mcl/editor/EditorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/display/ImageComparison.h"
#include "ui/infrastructure/RegexFunctions.h"
#include "ui/infrastructure/TopLevelWindowWithKeyMappings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace mcl
{
namespace
{

using test::EditedDocument;

// Counts notifications, so that a test can tell one search from a search that reports twice or not
// at all.
struct CountingListener : public SearchBoxComponent::Listener
{
    void searchItemsChanged() override { ++calls; }
    int calls = 0;
};

struct SearchFixture
{
    // The box is constructed on the document that doc holds, so doc must stay declared before box.
    explicit SearchFixture (const juce::String& text) : doc (text), box (*doc.doc, 1.0f)
    {
        box.setSize (600, 30);
        box.addSearchListener (&listener);
    }

    TextDocument& document() { return *doc.doc; }
    juce::Array<Selection> results() { return document().getSearchResults(); }

    // Sets the three toggles without notifying anyone. No search starts from here, and a following
    // search() is the only one the listener counts.
    void toggles (bool matchCase, bool regex, bool whole)
    {
        box.caseButton.setToggleState (matchCase, juce::dontSendNotification);
        box.regexButton.setToggleState (regex, juce::dontSendNotification);
        box.wholeButton.setToggleState (whole, juce::dontSendNotification);
    }

    EditedDocument doc;
    SearchBoxComponent box;
    CountingListener listener;
};

// Each entry is start row, start column, end row, end column, with the end column exclusive: { 0,
// 4, 0, 7 } is the second word of "Foo FOO".
juce::Array<Selection> sel (std::initializer_list<std::array<int, 4>> list)
{
    juce::Array<Selection> result;

    for (const auto& s : list)
        result.add (Selection (s[0], s[1], s[2], s[3]));

    return result;
}

TEST (SearchBox, FindsPlainCaseFreeWholeWordAndRegexMatches)
{
    struct Case
    {
        const char* what;
        const char* document;
        const char* text;
        bool matchCase, regex, whole;
        juce::Array<Selection> expected;
    };

    // The whole word row shows what bounds a word: brackets and an underscore do, so "(foo)" and
    // "foo_x" match, while letters and digits do not, so "food" and "foo1" drop out. With regex
    // on, the other two toggles have no effect: "fo+" matches inside "fooD" and skips "FOO"
    // although case is off and whole word is on. Anchors see the text as one piece, so "b$|^c"
    // finds neither the b before the line break nor the c after it.
    const Case cases[] = {
        { "case off finds every spelling", "Foo FOO\nfoo", "foo", false, false, false,
          sel ({ { 0, 0, 0, 3 }, { 0, 4, 0, 7 }, { 1, 0, 1, 3 } }) },
        { "case on finds one", "Foo FOO\nfoo", "foo", true, false, false, sel ({ { 1, 0, 1, 3 } }) },
        { "overlapping occurrences", "aaaa", "aa", true, false, false,
          sel ({ { 0, 0, 0, 2 }, { 0, 1, 0, 3 }, { 0, 2, 0, 4 } }) },
        { "whole word", "a foo b\n(foo)\nfood\nfoo1\nfoo_x", "foo", true, false, true,
          sel ({ { 0, 2, 0, 5 }, { 1, 1, 1, 4 }, { 4, 0, 4, 3 } }) },
        { "regex ignores case and whole word", "fooD\nFOO food", "fo+", false, true, true,
          sel ({ { 0, 0, 0, 3 }, { 1, 4, 1, 7 } }) },
        { "regex anchors hold at the text's ends", "ab\ncd ab", "b$|^c", true, true, false, sel ({ { 1, 4, 1, 5 } }) },
        { "an invalid pattern finds nothing", "a(b", "a(", true, true, false, {} },
        { "an empty field finds nothing", "abc", "", true, false, false, {} },
        { "one character on a CR LF break takes both", "a\r\nb\r\n", "\r", true, false, false,
          sel ({ { 0, 1, 1, 0 }, { 1, 1, 2, 0 } }) },
        { "the scan steps over CR LF", "x\r\ny", "y", true, false, false, sel ({ { 1, 0, 1, 1 } }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SearchFixture f (c.document);
        f.toggles (c.matchCase, c.regex, c.whole);
        f.box.search (c.text);
        EXPECT_EQ (f.results(), c.expected);
        // An invalid pattern and an empty field count as finished searches with no match, not as
        // stopped ones.
        EXPECT_FALSE (f.box.hasSearchStopped());
        // The counter has no singular form: one match reads "1 matches".
        EXPECT_EQ (f.box.getCounterText(), juce::String (c.expected.size()) + " matches");
        // The listener hears of a search exactly once, also when nothing was found.
        EXPECT_EQ (f.listener.calls, 1);
    }
}

// A document that repeats itself: one word of a megabyte searched whole
// word, and a long text over a long run of its own letter. Walking every
// candidate out to its word's ends, or comparing the whole text at every
// place, takes hours here; the search must stay one pass.
TEST (SearchBox, RepetitiveDocumentsAreSearchedInOnePass)
{
    struct Case
    {
        const char* what;
        juce::String document, text;
        bool matchCase, whole;
        int count;
        Selection first, last;
    };

    const auto word = juce::String::repeatedString ("a", 1 << 20);
    const auto run = juce::String::repeatedString ("a", 200000);

    // In the first row the long word fills columns 0 to 1048575 and the space takes 1048576, so
    // the lone letter starts at (1 << 20) + 1. In the second, 20,000 letters fit into a run of
    // 200,000 at 200000 - 20000 + 1 = 180001 places, all moved one column right by the "x". In the
    // third, "x" and the run fill 200,001 columns and a space follows, so the separate word starts
    // at 200002; nothing inside the run stands as a whole word.
    const Case cases[] = {
        { "a one-letter word after a word of a megabyte", word + " a\r\nA", "a", false, true, 2,
          Selection (0, (1 << 20) + 1, 0, (1 << 20) + 2), Selection (1, 0, 1, 1) },
        { "a long text over a long run, case-free", "x" + run, juce::String::repeatedString ("A", 20000), false, false,
          180001, Selection (0, 1, 0, 20001), Selection (0, 180001, 0, 200001) },
        { "the same text whole word", "x" + run + " " + juce::String::repeatedString ("a", 20000), juce::String::repeatedString ("a", 20000),
          true, true, 1, Selection (0, 200002, 0, 220002), Selection (0, 200002, 0, 220002) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SearchFixture f (c.document);
        f.toggles (c.matchCase, false, c.whole);
        f.box.search (c.text);
        const auto results = f.results();
        // The count and the two end matches pin the result without listing 180,001 ranges.
        ASSERT_EQ (results.size(), c.count);
        EXPECT_EQ (results.getFirst(), c.first);
        EXPECT_EQ (results.getLast(), c.last);
    }
}

TEST (SearchBox, NextAndPreviousWrapAndSelectAllIsOneUndoStep)
{
    SearchFixture f ("foo x foo\nfoo");
    f.box.search ("foo");
    ASSERT_EQ (f.results().size(), 3);
    auto& doc = f.document();

    // Reads the selections anew at each call, so every check sees the state after the latest
    // click.
    const auto only = [&doc] { return doc.getSelections(); };

    // After the last match, next wraps to the first.
    doc.setSelections ({ Selection (1, 2, 1, 2) }, false);
    // Calling the handler directly makes the step happen at once, with no message loop. The caret
    // at (1, 2) is already past the start of the last match at (1, 0), so no later match is left.
    f.box.buttonClicked (&f.box.nextButton);
    EXPECT_EQ (only(), sel ({ { 0, 0, 0, 3 } }));
    // The step starts from the current selection: with 0 to 3 selected, the next match is the one
    // at column 6.
    f.box.buttonClicked (&f.box.nextButton);
    EXPECT_EQ (only(), sel ({ { 0, 6, 0, 9 } }));

    // Before the first, previous wraps to the last.
    doc.setSelections ({ Selection (0, 0, 0, 0) }, false);
    f.box.buttonClicked (&f.box.prevButton);
    EXPECT_EQ (only(), sel ({ { 1, 0, 1, 3 } }));
    f.box.buttonClicked (&f.box.prevButton);
    EXPECT_EQ (only(), sel ({ { 0, 6, 0, 9 } }));
    EXPECT_EQ (f.results().size(), 3) << "stepping keeps the matches";

    auto& undo = *doc.getSelectionUndoManager();
    // A new transaction separates the selection changes above from the one below. Without it,
    // undo() could take back the earlier steps too and not end at the selections saved in before.
    undo.beginNewTransaction();
    const auto before = doc.getSelections();
    f.box.selectAllMatches();
    EXPECT_EQ (doc.getSelections(), sel ({ { 0, 0, 0, 3 }, { 0, 6, 0, 9 }, { 1, 0, 1, 3 } }));
    // Selecting all turns the matches into selections and clears the result list, so the counter
    // falls back to zero as well.
    EXPECT_TRUE (f.results().isEmpty());
    EXPECT_EQ (f.box.getCounterText(), "0 matches");
    undo.undo();
    EXPECT_EQ (doc.getSelections(), before);

    // No matches: the caret at (0, 0).
    f.box.search ("nothing");
    // The caret starts away from (0, 0), so that the move made by the button can be seen.
    doc.setSelections ({ Selection (1, 1, 1, 1) }, false);
    f.box.buttonClicked (&f.box.nextButton);
    EXPECT_EQ (only(), sel ({ { 0, 0, 0, 0 } }));
}

TEST (SearchBox, TheCounterFollowsTheFieldAndKeysReachTheParent)
{
    // Stands in for the editor: it records the keys the box passes up and reports them as handled.
    struct Parent : public juce::Component
    {
        bool keyPressed (const juce::KeyPress& k) override
        {
            keys.add (k);
            return true;
        }

        juce::Array<juce::KeyPress> keys;
    };

    Parent parent;
    parent.setSize (600, 40);
    SearchFixture f ("ab abc abcd");
    // Forwarded keys go to the box's parent, so the box has to be a child before any key is sent.
    parent.addAndMakeVisible (f.box);

    EXPECT_EQ (f.box.getCounterText(), "0 matches");

    // The field tells its listeners from the message loop.
    f.box.searchField.insertTextAtCaret ("a");
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return f.box.getCounterText() == "3 matches"; }, 5000))
        << "waited for the count after one key, got " << f.box.getCounterText();
    // The field now reads "abc", which is in the second and third word but not in "ab".
    f.box.searchField.insertTextAtCaret ("bc");
    EXPECT_TRUE (vantor::test::pumpUntil ([&] { return f.box.getCounterText() == "2 matches"; }, 5000))
        << "waited for the count after three keys, got " << f.box.getCounterText();

    // The toggles search again.
    f.box.wholeButton.triggerClick();
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return f.box.wholeButton.getToggleState(); }, 5000)) << "waited for the toggle";
    // Only the middle word is exactly "abc"; in "abcd" a letter follows it.
    EXPECT_EQ (f.box.getCounterText(), "1 matches");
    f.box.wholeButton.triggerClick();
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return ! f.box.wholeButton.getToggleState(); }, 5000)) << "waited for the toggle";

    // Return steps to the next match, from the message loop.
    f.document().setSelections ({ Selection (0, 0, 0, 0) }, false);
    // The return value says only that the box took the key. The selection moves later, which is
    // why the next check waits.
    EXPECT_TRUE (f.box.keyPressed (juce::KeyPress (juce::KeyPress::returnKey), &f.box.searchField));
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return f.document().getSelection (0) == Selection (0, 3, 0, 6); }, 5000))
        << "waited for the step to the first match";

    // With Shift held, Return is not taken by the box and stays free for another handler.
    EXPECT_FALSE (f.box.keyPressed (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0),
                                    &f.box.searchField));

    // Escape and the close button reach the parent later.
    EXPECT_TRUE (f.box.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), &f.box.searchField));
    // The list must still be empty here: forwarding Escape inside the call would let a parent
    // close the box while its own key handler is still running.
    EXPECT_TRUE (parent.keys.isEmpty());
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return parent.keys.size() == 1; }, 5000)) << "waited for Escape";

    f.box.closeButton.triggerClick();
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return parent.keys.size() == 2; }, 5000)) << "waited for the close";

    // The close button sends the parent the same Escape key, so a parent needs just one way to
    // close the box.
    for (const auto& k : parent.keys)
        EXPECT_EQ (k, juce::KeyPress (juce::KeyPress::escapeKey));

    // The parent does not own the box, so this detaches it without deleting it.
    parent.removeChildComponent (&f.box);
}

struct KeyMappingWindow : public juce::Component, public vantor::TopLevelWindowWithKeyMappings
{
    // Keeps the key mapping file in the tests' home folder, away from a user's own settings.
    juce::File getKeyPressSettingFile() const override { return vantor::test::testHome().getChildFile ("keys.xml"); }
};

TEST (SearchBox, TheEditorClosesTheBoxOnEscapeAndTheHighlightsGo)
{
    KeyMappingWindow window;
    window.setSize (600, 300);
    test::EditorFixture f ("foo\nfoo\n", 600, 300);
    window.addAndMakeVisible (*f.editor);
    f.caretAt (0, 0);
    f.editor->openSearchBox();
    auto* box = f.editor->getSearchBox();
    ASSERT_NE (box, nullptr);
    box->search ("foo");
    EXPECT_EQ (f.document().getSearchResults().size(), 2);

    // Escape makes the editor let go of the box, so the box pointer must not be used after the
    // wait below; the remaining check goes through the document.
    box->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), &box->searchField);
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return f.editor->getSearchBox() == nullptr; }, 5000))
        << "waited for the editor to close the search box";
    EXPECT_TRUE (f.document().getSearchResults().isEmpty());
}

TEST (SearchBox, TheIconsAreTheSevenNames)
{
    EditedDocument doc ("x");
    SearchBoxComponent box (*doc.doc, 1.0f);
    const juce::StringArray names { "next", "prev", "close", "selectAll", "case", "regex", "whole" };

    EXPECT_TRUE (box.createPath ("other").isEmpty());
    // StringArray compares in order, so this fixes the order of the names as well as the set.
    EXPECT_EQ (box.getIdList(), names);

    for (const auto& n : names)
    {
        SCOPED_TRACE (n);
        // Each icon has to lie in the same 250-unit square, x 541 to 791 and y 191 to 441, and be
        // more than 100 units wide.
        const auto b = box.createPath (n).getBounds();
        EXPECT_GE (b.getX(), 541.0f);
        EXPECT_LE (b.getRight(), 791.0f);
        EXPECT_GE (b.getY(), 191.0f);
        EXPECT_LE (b.getBottom(), 441.0f);
        EXPECT_GT (b.getWidth(), 100.0f);
    }

    // The toggles start with case on.
    EXPECT_TRUE (box.caseButton.getToggleState());
    EXPECT_FALSE (box.regexButton.getToggleState());
    EXPECT_FALSE (box.wholeButton.getToggleState());
}

// The short texts give the ranges they gave before the search learned to
// tell a stopped search from one without a match.
TEST (SearchBox, MatchRangesOfShortTextsAreUnchanged)
{
    struct Case
    {
        const char* pattern;
        const char* text;
        std::vector<juce::Range<int>> expected;
    };

    // "a*" can match the empty string at the b, and the expected list is empty even though "aaa"
    // follows. "^x" matches both letters of "xx", since the anchor holds again where the next
    // match begins.
    const Case cases[] = {
        { "fo+", "foo x fooo fo", { { 0, 3 }, { 6, 10 }, { 11, 13 } } },
        { "a*", "baaa", {} },
        { "a(", "a(", {} },
        { "^x", "xx", { { 0, 1 }, { 1, 2 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pattern);
        // Starts as false, so a call that never sets the flag fails the check below.
        bool finished = false;
        EXPECT_EQ (vantor::RegexFunctions::getMatchRanges (c.pattern, c.text, &finished),
                   juce::Array<juce::Range<int>> (c.expected.data(), (int) c.expected.size()));
        EXPECT_TRUE (finished);
    }
}

// Runs the function on a thread with an 8 MB stack and waits for it.
void runWithLargeStack (std::function<void()> job)
{
    // Carries the job on a JUCE thread, whose constructor takes the stack size in bytes.
    struct Runner : public juce::Thread
    {
        explicit Runner (std::function<void()> j) : juce::Thread ("search test", 8 * 1024 * 1024), work (std::move (j)) {}
        void run() override { work(); }
        std::function<void()> work;
    };

    Runner runner (std::move (job));
    ASSERT_TRUE (runner.startThread()) << "the thread did not start";
    // The job writes to the caller's local variables by reference, so the caller must not read
    // them before the thread has ended.
    ASSERT_TRUE (runner.waitForThreadToExit (60000)) << "waited 60 s for the search thread";
}

// A search the guarded path gives up on reads "Search stopped", never
// "0 matches"; the linear engine answers (a|b)*c over any length.
TEST (SearchBox, LongSearchesEndInTimeAndSayWhenTheyStopped)
{
    struct Case
    {
        const char* what;
        const char* pattern;
        int length;
        // True if the pattern is expected to match the text once, from its first character to its
        // last; false if no match is expected.
        bool wholeTextMatches;
    };

    // The texts are "abab...ab" (an "a" more for an even length) and "c":
    // no "aac" or "bbc" for the back-reference.
    const Case cases[] = {
        { "alternatives over 100,001 characters", "(a|b)*c", 100001, true },
        { "alternatives over a megabyte", "(a|b)*c", 1 << 20, true },
        { "a back-reference over 100,001 characters", "(a|b)*\\1c", 100001, false },
        { "a back-reference over a megabyte", "(a|b)*\\1c", 1 << 20, false },
        { "a character class over a megabyte", "x+", 1 << 20, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::String text;
        {
            // For 100001 this gives 50,000 pairs, no extra "a" and the "c". For 1 << 20, 1048575 /
            // 2 rounds down to 524,287 pairs, which leaves room for one "a" before the "c".
            juce::String half = juce::String::repeatedString ("ab", (c.length - 1) / 2);
            text = half + juce::String::repeatedString ("a", c.length - 1 - half.length()) + "c";
        }
        ASSERT_EQ (text.length(), c.length);

        // The thread only records into these; the checks run after it has ended.
        juce::Array<Selection> matches;
        bool stopped = false;
        juce::String counter;
        double seconds = 0.0;

        EditedDocument doc (text);
        SearchBoxComponent box (*doc.doc, 1.0f);
        box.regexButton.setToggleState (true, juce::dontSendNotification);

        // The message thread waits meanwhile: nothing else touches the box.
        runWithLargeStack ([&]
        {
            const auto start = std::chrono::steady_clock::now();
            box.search (c.pattern);
            seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            matches = doc.doc->getSearchResults();
            stopped = box.hasSearchStopped();
            counter = box.getCounterText();
        });

        // 250 ms and one search step, with a wide margin for a loaded
        // machine.
        EXPECT_LT (seconds, 5.0);

        // Any row may stop, since how far the guarded search gets depends on the machine. What is
        // fixed is that a stopped search leaves no partial matches and says so.
        if (stopped)
        {
            EXPECT_TRUE (matches.isEmpty());
            EXPECT_EQ (counter, "Search stopped");
        }
        else if (! c.wholeTextMatches)
        {
            EXPECT_TRUE (matches.isEmpty());
            EXPECT_EQ (counter, "0 matches");
        }
        else
        {
            ASSERT_EQ (matches.size(), 1) << counter;
            // The text has no line break, so the whole match lies on row 0 and ends at the text's
            // length.
            EXPECT_EQ (matches[0], Selection (0, 0, 0, c.length));
            EXPECT_EQ (counter, "1 matches");
        }

        std::cout << c.what << ": " << counter << " in " << (int) (seconds * 1000.0) << " ms\n";
    }
}

// The guarded walk takes at most 99,999 matches: a regular expression with
// more must not read as a complete count.
TEST (SearchBox, ARegexWithMoreMatchesThanTheWalkTakesHasStopped)
{
    struct Case
    {
        int length;
        bool stopped;
        const char* counter;
    };

    // The two lengths lie on either side of the limit of 99,999 matches, as each letter is one
    // match.
    for (const auto& c : { Case { 1000, false, "1000 matches" }, Case { 150000, true, "Search stopped" } })
    {
        SCOPED_TRACE (c.length);
        EditedDocument doc (juce::String::repeatedString ("a", c.length));
        SearchBoxComponent box (*doc.doc, 1.0f);
        box.regexButton.setToggleState (true, juce::dontSendNotification);
        box.search ("a");
        EXPECT_EQ (box.hasSearchStopped(), c.stopped);
        EXPECT_EQ (box.getCounterText(), c.counter);
        // A stopped search drops the matches it had already found instead of showing the first
        // 99,999.
        EXPECT_EQ (doc.doc->getSearchResults().size(), c.stopped ? 0 : c.length);

        // The counter, drawn from x 8, ends before the first toggle.
        box.setSize (420, 30);
        const auto f = box.searchField.getFont();
        // Measures the counter in the field's font, bold and at 0.8 of its height. Both texts are
        // tried, "Search stopped" being the longer one in characters.
        const auto counterWidth = f.withHeight (f.getHeight() * 0.8f).boldened().getStringWidthFloat (box.getCounterText());
        EXPECT_LE (8.0f + counterWidth, (float) box.caseButton.getX()) << box.getCounterText();
    }
}

TEST (SearchBox, TheBarWithThreeMatchesMatchesItsPicture)
{
    if (! vantor::test::hasDisplay())
        GTEST_SKIP() << "no display";

    // "foo" is on the first, second and fourth line; the third shows a line without a highlight.
    test::EditorFixture f ("var foo = 1;\nfoo += 2;\n// no match here\nConsole.print(foo);\n", 420, 160);
    auto& editor = *f.editor;
    editor.openSearchBox();
    auto* box = editor.getSearchBox();
    ASSERT_NE (box, nullptr);
    box->searchField.setText ("foo", juce::sendNotificationSync);
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return f.document().getSearchResults().size() == 3; }, 5000))
        << "waited for the field's search";
    // Puts the caret at a known place, so the picture does not depend on where it was before.
    f.caretAt (0, 0);

    // The fixed factor of 1.0 keeps the image at the editor's size whatever the display's own
    // scale.
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (vantor::test::checkAgainstReference (image, juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tests/editor/mcl/data"),
                                                   vantor::test::testHome().getChildFile ("search-bar"), "search-bar-three-matches"),
               juce::String());
}

} // namespace
} // namespace mcl
