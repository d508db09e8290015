/*
 * Checks how a location inside a script text is turned into a character index, a line and column,
 * a raised error and a callback name. The tests build their locations mostly through one helper,
 * which takes a text and a byte offset. Offsets count UTF-8 bytes while columns count characters,
 * so the two drift apart after non-ASCII text.
 */
#include "scripting/engine/parser/CodeLocation.h"

#include <gtest/gtest.h>

namespace vantor
{
namespace
{

using RootObject = VantorJavascriptEngine::RootObject;
using CodeLocation = RootObject::CodeLocation;

CodeLocation at (const char* text, int byteOffset, const juce::String& file = {})
{
    CodeLocation l (juce::String (juce::CharPointer_UTF8 (text)), file);
    // The position must point into the location's own program text, not into the argument, because
    // index and line are worked out relative to that text. The offset has to fall on the first
    // byte of a character.
    l.position = juce::String::CharPointerType (l.program.toRawUTF8() + byteOffset);
    return l;
}

TEST (CodeLocation, LinesAndColumnsCountCharacters)
{
    struct Case
    {
        const char* text;
        int offset, line, column;
    };

    // In the sixth case two characters take 2 + 3 bytes, so byte 5 is column 3.
    for (const auto& c : { Case { "abc", 0, 1, 1 }, Case { "abc", 2, 1, 3 }, Case { "a\nb", 2, 2, 1 },
                           Case { "a\r\nb", 3, 2, 1 }, Case { "ab\n\ncd", 5, 3, 2 },
                           Case { "\xc3\xa9\xe2\x82\xac" "x", 5, 1, 3 }, Case { "\n\xf0\x9f\x8e\xb5y", 5, 2, 2 } })
    {
        const auto lc = at (c.text, c.offset).getLineAndColumn();
        EXPECT_EQ (lc.line, c.line) << c.text << " @" << c.offset;
        EXPECT_EQ (lc.column, c.column) << c.text << " @" << c.offset;
        EXPECT_EQ (at (c.text, c.offset).getCharIndex(), c.offset);
    }

    // A default location is at the start of an empty text.
    const CodeLocation empty;
    EXPECT_EQ (empty.getCharIndex(), 0);
    EXPECT_EQ (empty.getLineAndColumn().line, 1);
    EXPECT_EQ (empty.getLineAndColumn().column, 1);
}

TEST (CodeLocation, RaisedErrorsCarryTheLocation)
{
    try
    {
        at ("var x;\n  y = 1;", 9, "Scripts/lib.js").raiseError ("Something failed");
        FAIL() << "no error";
    }
    catch (const RootObject::Error& e)
    {
        EXPECT_EQ (e.errorMessage, "Something failed");
        EXPECT_EQ (e.charIndex, 9);
        EXPECT_EQ (e.lineNumber, 2);
        EXPECT_EQ (e.columnNumber, 3);
        EXPECT_EQ (e.externalLocation, "Scripts/lib.js");
    }

    // A copy shares the text and keeps the position.
    const auto original = at ("abc", 2);
    const auto copy = original;
    EXPECT_EQ (copy.getCharIndex(), 2);
    // Compares addresses, not contents: the copied position is a raw pointer and stays valid only
    // while this buffer lives.
    EXPECT_EQ (copy.program.getCharPointer(), original.program.getCharPointer());
}

TEST (CodeLocation, CallbackNames)
{
    struct Case
    {
        const char* code;
        const char* file;
        const char* name;
    };

    // Just one space after the keyword is skipped, so a second one stays in the name. A function
    // name wins over the file name, and onInit needs both to be absent.
    for (const auto& c : { Case { "function  foo(a) { return a; }", "", " foo" },
                           Case { "function onNoteOn()\n{\n}", "", "onNoteOn" },
                           Case { "function bar", "", "bar" },
                           Case { "functionx()", "", "" },
                           Case { "var f = function(x) { return x; };", "", "onInit" },
                           Case { "Console.print(1);", "", "onInit" },
                           Case { "x = 1;", "C:\\Scripts\\lib\\Helper.js", "Helper.js" },
                           Case { "x = 1;", "/home/user/Scripts/Other.js", "Other.js" },
                           Case { "x = 1;", "Plain.js", "Plain.js" },
                           Case { "function f() {}", "C:\\Scripts\\F.js", "f" } })
    {
        EXPECT_EQ (at (c.code, 0, c.file).getCallbackName(), c.name) << c.code << " / " << c.file;
    }

    // An array, so that sizeof gives the byte count. The lone 0x80 is invalid UTF-8 and comes out
    // as U+FFFD.
    const char malformed[] = "function f\x80(a) {}";
    EXPECT_EQ (CodeLocation (juce::String::fromUTF8 (malformed, (int) sizeof (malformed) - 1), {}).getCallbackName(),
               juce::String (juce::CharPointer_UTF8 ("f\xef\xbf\xbd")));
}

} // namespace
} // namespace vantor
