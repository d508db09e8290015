#pragma once

// ApiHelpers: free conversions between script values and engine types that
// many script objects share: the notification argument of script methods (a
// script passes SyncNotification (911), AsyncNotification (912),
// AsyncHiPriorityNotification (913) or a plain truth value, and the method
// needs a dispatch type, dispatch::DispatchType); the checked number
// conversions of script arguments (arguments come from scripts and are
// untrusted); and the geometry, colour and input types that the interface
// objects take: rectangles, points, justifications, colours, shadows, key
// presses, mouse cursors and style-sheet values; the stroke styles and path
// data of the script graphics objects.
//
// The conversions never throw and never report by themselves: those that
// can fail take an optional error result (null: none) and give a usable
// default when the input is wrong; the caller decides whether to report.
// Only the rectangle and point readers set the result to ok on success; the
// others leave it as it was. Every number on its way to an integer or a
// float goes through toIntArgument or toDoubleArgument (NaN, infinities and
// numbers beyond the target's range are clamped, never cast).
//
// Threads: no state but the two name lists, built once on first use and
// read-only afterwards; any thread. The number and dispatch conversions, the
// rectangles, points and colours from numbers allocate nothing; the others
// (texts, arrays, key presses, names) allocate: not on the audio thread.

#include "platform/blur/ShadowKit.h"
#include "ui/infrastructure/dispatch/DispatchIds.h"
#include "scripting/objects/ScriptingBaseObjects.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantor::ApiHelpers
{

// In this order: 911 gives sendNotificationSync, 912 sendNotificationAsync,
// 913 sendNotificationAsyncHiPriority; a value that reads as false (false,
// 0, an empty text, undefined, void) gives dontSendNotification when
// allowNoNotification is set, else sendNotificationAsync; anything else
// (true, other numbers, texts, objects) gives sendNotificationSync.
dispatch::DispatchType getDispatchType (const juce::var& value, bool allowNoNotification) noexcept;

// Whether getDispatchType without the no-notification result is the
// synchronous type.
bool isSyncNotification (const juce::var& value) noexcept;

// A script argument as a whole number: a double is cut toward zero and
// clamped to the range of int (NaN gives 0), a 64-bit integer is clamped, any
// other value goes through the checked reader's integer conversion (0 when it
// reads as no number).
int toIntArgument (const juce::var& value) noexcept;

// A script argument as a finite double (NaN gives 0, the infinities the
// largest finite values); other values through the checked reader.
double toDoubleArgument (const juce::var& value) noexcept;

// toDoubleArgument clamped to the range of float.
float toFloatArgument (const juce::var& value) noexcept;

// A script argument as a truth value: a double is true when it is not 0 (NaN
// is 0), anything else through the variant's own conversion.
bool toBoolArgument (const juce::var& value) noexcept;

// A script number "made finite" on its way to a float: NaN, the
// infinities, numbers beyond the range of float, zero and denormals all
// become 0; other values through toDoubleArgument.
float toSanitizedFloat (const juce::var& value) noexcept;

// Element index of an array value: as toFloatArgument / toBoolArgument, or
// 0 / false when the value is no array or the array is shorter (the one
// checked read of script arrays of fixed shape: corner flags, points).
float getFloatElement (const juce::var& value, int index) noexcept;
bool getBoolElement (const juce::var& value, int index) noexcept;

//==============================================================================
// Geometry.

// An array of exactly four numbers [x, y, w, h]: each as toIntArgument (a
// fraction is cut off). Not an array: "Rectangle data is not an array";
// another length: "Rectangle array needs 4 elements"; both give (0, 0, 0, 0).
juce::Rectangle<int> getIntRectangleFromVar (const juce::var& value, juce::Result* error = nullptr);

// The same array as floats: each element as toDoubleArgument, clamped to the
// range of float.
juce::Rectangle<float> getRectangleFromVar (const juce::var& value, juce::Result* error = nullptr);

// A new script array [x, y, w, h] of four doubles.
juce::var getVarRectangle (juce::Rectangle<float> r);

// An array of exactly two numbers [x, y] as floats. Not an array: "Point is
// not an array"; another length: "Point array needs 2 elements"; both give
// (0, 0).
juce::Point<float> getPointFromVar (const juce::var& value, juce::Result* error = nullptr);

// A new script array [x, y] of two doubles.
juce::var pointToArray (juce::Point<float> p);

//==============================================================================
// Paths.

// A stroke style: a plain object (a juce::DynamicObject) gives "Thickness"
// (a number), "JointStyle" ("mitered", "curved", "beveled") and
// "EndCapStyle" ("butt", "square", "rounded"; names compared with case); a
// missing or unknown name gives the mitered joint and the butt cap. Any other
// value is the thickness itself, with the mitered joint and the butt cap. A
// thickness that is no normal float (0, denormal, infinite, NaN) becomes 0.
juce::PathStrokeType parseStrokeStyle (const juce::var& value);

// Replaces target by the path that data holds:
// - a text: JUCE's memory-block base-64 form (ValueTreeReader::fromBase64, at
//   most maxPathDataBytes) of juce::Path's binary stream; the path is cleared
//   and read from the bytes. An empty text clears the path; a text that the
//   reader refuses leaves it as it was.
// - an array: the path is cleared; each element's whole number
//   (toIntArgument) gives one byte, its low eight bits, and the bytes are
//   read as the binary stream.
// - a path object (ScriptingObjects::PathObject): target becomes a copy of
//   its path.
// - anything else: target stays as it was.
void readPathData (juce::Path& target, const juce::var& data);

constexpr size_t maxPathDataBytes = 1 << 20;

//==============================================================================
// Justification: "left" 1, "right" 2, "top" 8, "bottom" 16, "centred" 36,
// "centredTop" 12, "centredBottom" 20, "topLeft" 9, "topRight" 10,
// "bottomLeft" 17, "bottomRight" 18 (names compared with case). Any other
// name gives 36 with "Justification not found: " + name.
int getJustification (const juce::String& name, juce::Result* error = nullptr);

// The eleven names in that order.
const juce::StringArray& getJustificationNames();

//==============================================================================
// A colour (32-bit ARGB): an integer (32 or 64 bits) gives its low 32 bits;
// a text beginning with "0x" is read as hexadecimal (JUCE's reading), any
// other text as a signed decimal number (C's reading; a 32-bit long, as on
// the product's platform, so a number beyond that range is clamped to it),
// in both cases its low 32 bits; any other value (bool, double, undefined,
// object, array) gives 0.
juce::uint32 getColourFromVar (const juce::var& value);

//==============================================================================
// The twenty mouse cursor names; a name's position is JUCE's standard cursor
// type (juce::MouseCursor::StandardCursorType).
const juce::StringArray& getMouseCursorNames();

//==============================================================================
// What the shadow kit (platform/blur/ShadowKit.h) takes.
using ShadowParameters = platform::blur::ShadowParameters;

// An object with "Colour" (default 0xFF000000), "Offset" ([0, 0]; a wrong
// one gives (0, 0) silently; truncated), "Inner" (false), "Radius" (0) and
// "Spread" (0). Anything else: "shadowData needs to be a JSON object with
// the shadow parameters" and colour 0, radius 1, offset (0, 0), spread 0,
// inner false.
ShadowParameters getShadowParameters (const juce::var& value, juce::Result* error = nullptr);

//==============================================================================
// A key press from a text in JUCE's description syntax ("shift + A"; one
// that describes the empty key press gives "not a valid key press") or from
// an object with "keyCode" (0 gives "not a valid key code" and is still
// used), "shift" (flag 1), "cmd" or "ctrl" (flag 2), "alt" (flag 4) and
// "character" (its first character; none when empty or missing). Anything
// else: "invalid keypress information, use a JSON or a string" and the
// empty key press.
juce::KeyPress getKeyPress (const juce::var& value, juce::Result* error = nullptr);

//==============================================================================
// A script value for the style-sheet engine: for "color" the text "#" and
// the colour (getColourFromVar) as eight uppercase hexadecimal digits, alpha
// first; every other property, "path" among them (a path object's text form
// joins with the path objects), keeps the value.
juce::var convertStyleSheetPropertyValue (const juce::var& value, const juce::String& propertyName);

// The callback an error location names: "" for a text that begins with
// "Line", else the part before the first "-" (all of it without one), with
// trailing blanks removed ("onNoteOn - Line 3" gives "onNoteOn").
juce::String getNameFromLocation (const juce::String& location);

//==============================================================================
// Notifications, cursors, names and file arguments.

// The script value of a dispatch type: sendNotification gives true,
// sendNotificationSync 911, sendNotificationAsync 912,
// sendNotificationAsyncHiPriority 913 (the inverse of getDispatchType for
// these three), any other type (dontSendNotification included) false.
juce::var notificationValueFromDispatchType (int dispatchType);

// The position of the name in getMouseCursorNames (exact match). An unknown
// name gives 2 ("NormalCursor") and, when a result is given, the failure
// "Unknown Cursor name. Use the JUCE enum as string".
int cursorTypeFromName (const juce::String& name, juce::Result* error = nullptr);

// The names of the script API's global objects for code completion, in this
// order: "Engine", "Console", "Content", "Colours", "Sampler", "Synth",
// "Math", "Settings", "Server", "FileSystem", "Message", "Date".
juce::StringArray listGlobalApiObjects();

// A file-name argument: a text as it is, a File object (ScriptFile) as its
// full path (also when nothing is there), anything else "".
juce::String getTextOrFilePath (const juce::var& value);

// Adds the constant "ScriptParameters" to object: a property object with
// one integer per component of the module's script interface, named after
// the component, valued with its index (a later component of the same name
// overwrites an earlier one). A module without a script interface (or none)
// gives an object without properties. Nothing is stored when the object's
// constant records are full. The thread that builds object (the component
// list is read without a lock).
void addScriptParametersConstant (ApiClass& object, Processor* module);

//==============================================================================
// Lists of names and values (the broadcaster's arguments, targets and
// sources).

// A value as identifiers: an array gives one per element (its text form), in
// order; any other value one from its text form. An empty text gives the
// null identifier.
juce::Array<juce::Identifier> getIdListFromVar (const juce::var& value);

// A new script array of the identifiers' texts, in order.
juce::var idListToVar (const juce::Array<juce::Identifier>& ids);

// Calls f with each element of an array value in order, stopping after the
// first call that answers false; any other value is passed once.
void callForEachInVar (const juce::var& value, const std::function<bool (const juce::var&)>& f);

// True for an array none of whose elements is an object (a buffer counts as
// one) or an array; an empty array qualifies, every other value does not.
bool isPrimitiveArray (const juce::var& value);

// "%PARENT%[n]": the debugger's name of element n of an array-like script
// object (the debug view puts the parent's name in place of "%PARENT%").
juce::Identifier getChildNameForIndex (int index);

// Whether the tree is a "ControlData" tree (a host or user-preset state).
bool isControlDataTree (const juce::ValueTree& tree);

} // namespace vantor::ApiHelpers
