#include "editor/mcl/document/CodeDocumentListeners.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace mcl
{
namespace
{

using Change = std::tuple<bool, int, int>;

struct Recorder : LambdaCodeDocumentListener
{
    Recorder (juce::CodeDocument& doc, std::vector<Change>& changes) : LambdaCodeDocumentListener (doc)
    {
        callback = [&changes] (bool inserted, int start, int end) { changes.emplace_back (inserted, start, end); };
    }
};

TEST (CodeDocumentChangeHook, EachEditIsOneChangeWithItsCharacterRange)
{
    juce::CodeDocument doc;
    doc.replaceAllContent ("0123456789abcdef");
    std::vector<Change> changes;
    Recorder recorder (doc, changes);

    const auto threeCodePoints = juce::String::fromUTF8 ("a\xc3\xa9\xe2\x82\xac");
    ASSERT_EQ (std::strlen (threeCodePoints.toRawUTF8()), 6u);

    doc.insertText (10, threeCodePoints);
    doc.deleteSection (5, 9);
    doc.insertText (0, "x\ny");
    // JUCE skips an empty insertion, so the hook is called as JUCE would.
    recorder.codeDocumentTextInserted ({}, 4);

    const std::vector<Change> expected { { true, 10, 13 }, { false, 5, 9 }, { true, 0, 3 }, { true, 4, 4 } };
    EXPECT_EQ (changes, expected);
}

TEST (CodeDocumentChangeHook, MalformedBytesCountAsTheDocumentCountsThem)
{
    // Text from a file or the clipboard may hold bytes that are not UTF-8;
    // the range must still be where the document put the new characters,
    // or a caret or a layout entry placed from it lands off the text.
    struct Case
    {
        const char* bytes;
        int numBytes;
    };

    const Case cases[] = {
        { "a\xa9z", 3 },             // a stray continuation byte
        { "\xc3\xa9\xa9", 3 },        // one continuation byte too many
        { "\xc3z", 2 },               // a lead byte cut short
        { "\xed\xa0\x80q", 4 },       // an encoded surrogate
        { "\xf0\x9f\x8e\xb9\n\xbf", 6 }, // a line break between them
    };

    for (const auto& c : cases)
    {
        juce::CodeDocument doc;
        doc.replaceAllContent ("0123456789");
        std::vector<Change> changes;
        Recorder recorder (doc, changes);

        const auto before = doc.getNumCharacters();
        doc.insertText (4, juce::String::fromUTF8 (c.bytes, c.numBytes));

        ASSERT_EQ (changes.size(), 1u) << c.bytes;
        EXPECT_EQ (std::get<1> (changes[0]), 4) << c.bytes;
        EXPECT_EQ (std::get<2> (changes[0]) - 4, doc.getNumCharacters() - before) << c.bytes;
    }
}

TEST (CodeDocumentChangeHook, LambdaListenerWithoutCallbackAndAfterDestruction)
{
    juce::CodeDocument doc;
    doc.replaceAllContent ("some text");

    {
        LambdaCodeDocumentListener silent (doc);
        doc.insertText (0, "a"); // no callback: nothing happens
        doc.deleteSection (0, 1);
    }

    std::vector<Change> changes;
    auto recorder = std::make_unique<Recorder> (doc, changes);
    doc.insertText (4, "!");
    recorder.reset();
    doc.insertText (0, "later");
    doc.deleteSection (0, 5);

    EXPECT_EQ (changes, (std::vector<Change> { { true, 4, 5 } }));
}

TEST (CodeDocumentChangeHook, CallbackMayDestroyItsOwnListener)
{
    // The callback ends its listener (a panel closing on an edit) and then
    // still uses what it captured.
    juce::CodeDocument doc;
    doc.replaceAllContent ("text");
    auto seen = std::make_shared<std::vector<Change>>();
    auto listener = std::make_unique<LambdaCodeDocumentListener> (doc);
    std::vector<Change> after;
    Recorder later (doc, after);

    listener->callback = [&listener, seen] (bool inserted, int start, int end)
    {
        listener.reset();
        seen->emplace_back (inserted, start, end);
    };

    doc.insertText (0, "a");
    doc.insertText (0, "b");

    EXPECT_EQ (listener, nullptr);
    EXPECT_EQ (*seen, (std::vector<Change> { { true, 0, 1 } }));
    EXPECT_EQ (after, (std::vector<Change> { { true, 0, 1 }, { true, 0, 1 } }));
}

} // namespace
} // namespace mcl
