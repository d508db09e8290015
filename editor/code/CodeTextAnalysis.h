#pragma once

// CodeTextAnalysis: what the script code editor reads from the characters
// of a juce::CodeDocument: the expression at a position, the brace balance
// and leading whitespace of a line, the indentation a new line takes, the
// namespace that encloses a position, the range of a JSON block and what to
// select after an autocomplete insertion. They know braces, quotes and line
// comments of the script language and nothing else of its grammar, and
// never change the document.
//
// Positions are juce::CodeDocument::Position values; ranges are character
// ranges (start included, end excluded). A position moves by its own
// character-wise step, which steps over a CR LF pair as one character.
//
// Every function is a linear scan over what it visits (findEnclosingNamespace
// scans from the declaration line to the position; findJsonBlockRange the
// whole text) and keeps no cache. Lines are read as whole texts: a
// character reached through its position walks its line from the start, so
// a scan by positions along a long line would be quadratic in its length
// (bench/ui/CodeTextAnalysisBench.cpp).
//
// Threads: the thread that owns the document (the message thread for an
// editor's document); findEnclosingNamespace allocates (its regular
// expression), so none of these is for the audio thread.

#include <juce_gui_extra/juce_gui_extra.h>

#include <utility>

namespace vantor::CodeTextAnalysis
{

using Position = juce::CodeDocument::Position;

// A letter or a digit (Unicode classification), or one of " . [ ] _.
bool isExpressionCharacter (juce::juce_wchar c) noexcept;

// The space and the control characters 9 to 13.
bool isBlankCharacter (juce::juce_wchar c) noexcept;

// The start and end of the run of expression characters at the position:
// the end moves forward over expression characters, the start moves back
// from there while the character before it is one, never past the line's
// start. A position right after an expression (on a blank, a parenthesis
// or an operator) gives that expression; one between two other characters
// an empty run.
std::pair<Position, Position> expandToExpression (const Position& position);

// The text of expandToExpression.
juce::String getTokenAt (const juce::CodeDocument& document, const Position& position);

// The character range (start, max (start, end)) of the expression at the
// editor's caret.
juce::Range<int> getTokenRangeAtCaret (const juce::CodeEditorComponent& editor);

// The number of '{' minus the number of '}' outside quotes and line
// comments, from the left: a quote (double or single) skips to the next
// same quote (no escapes; an unterminated one ends the scan), "//" ends the
// scan, a single '/' is an ordinary character.
int countBraceBalance (const juce::String& line);

// The blank characters that begin the line, once every CR and LF was
// removed from it.
juce::String getLeadingWhitespace (const juce::String& line);

// Looks at the lines above the position, nearest first, adding up their
// brace balances. The first line that brings the sum above 0 opens the
// innermost block around the position: openerIndentation becomes its
// leading whitespace and, when no non-blank line came before it,
// newLineIndentation becomes that followed by indentUnit; the answer is
// true. Otherwise newLineIndentation takes the leading whitespace of the
// nearest non-blank line above (if there is one), openerIndentation stays
// as it was and the answer is false (at once on the first line).
bool findBlockIndentation (const Position& position, const juce::String& indentUnit,
                           juce::String& openerIndentation, juce::String& newLineIndentation);

// The name of the namespace whose braces enclose the position: the nearest
// line at or above it that begins with "namespace" and matches
// "namespace\s+(\S*)" names it, and the braces from that line's start up to
// the position (those in strings and comments too) must still be open.
// Empty when there is none or its block closed before the position.
juce::String findEnclosingNamespace (const Position& position);

// The range of the block "// [JSON name]" ... "// [/JSON name]", both tags
// included, without the line break after the end tag; (0, 0) when a tag is
// missing. Both tags are the first occurrences in the whole text, so an end
// tag before the start tag gives an empty range.
juce::Range<int> findJsonBlockRange (const juce::CodeDocument& document, const juce::String& blockName);

// What to select after an insertion that left the caret at the position:
// after "()" (0, 0); after another ')' the argument text back to the '(' (or
// to the line's start); after a line feed the empty range just after the
// last tab before it (or after the document's first character); after
// anything else (0, 0).
juce::Range<int> getInsertionSelection (const Position& caret);

} // namespace vantor::CodeTextAnalysis
