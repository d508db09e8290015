/*
 * Describes script-engine behaviour as data: a case is a title, an ordered list of steps and, for
 * some, a trailing flag, and a step pairs script text with a hand-built syntax tree and the
 * outcome that tree must give. Nothing here evaluates a tree; a caller fetches a table by
 * reference and does that. Steps of one case share state, so a later step reads what an earlier
 * one stored and their order matters. Separate cases must not share it, since names and constant
 * indexes start afresh in each. Every table is built once, on the first call of its function.
 */
#include "tests/scripting/engine/nodes/ValueNodeCases.h"

#include <limits>

namespace vantor::test
{

namespace
{

using Tokens = RootObject::TokenTypes;

// Expected when a script assigns to a name that no scope holds. The storage cases want it both at
// the root and inside a function, and then read the name as undefined, so the refused write must
// not create it. The literal cases borrow the same failure to make an element or an initialiser
// throw halfway. Being a namespace-scope String, it is constructed during static initialisation
// and read when a table is first built, so that first call has to come after this file's globals
// exist.
const juce::String unqualified = "Unqualified assignments are not supported anymore. Use `var` or `const var` or `reg` for definitions";
// Expected where the target can never take a value: a callback parameter, or a member or element
// of a plain number or a text. Assigning to a constant is expected to raise a differently worded
// text, "Can't assign to this expression!", which is spelled out in its own case. The two wordings
// are distinct expectations, so do not fold one into the other.
const juce::String cannotAssign = "Cannot assign to this expression!";

// Serves as an expected result and as an operand. Division and modulo by zero are expected to give
// it even for two integers, and 0 / 0 gives it as well, where IEEE arithmetic would give NaN. As
// an operand it must not reach a buffer's samples: writing it to an element leaves 0 there, and
// adding it to a buffer of 3s leaves 3s because it counts as 0. The assignment itself still yields
// infinity, since an assignment returns its right-hand value and not what was stored.
const double infinity = std::numeric_limits<double>::infinity();

// Gives the trailing true of a case a readable name. The flag belongs to a whole case and not to
// one step, which is why reads and writes of something that already exists have small cases of
// their own. For example, o.x = 2 on {x: 1} sits in a flagged case, while o.y = 2, which adds a
// member to the same object, sits in one without the flag. When adding a step to a flagged case,
// check that the step may carry the flag too; otherwise give it a separate case.
constexpr bool allocationFree = true;

} // namespace

//==============================================================================
const std::vector<NodeCase>& storageCases()
{
    // A plain step works at the root and inFunction works in a function scope that lasts from one
    // such step to the next: x is 1 at the root and 2 in the function, x = 3 changes the inner
    // one, and the root still reads 1. Constants are checked by index as well as by name. After c,
    // d and c again, index 0 must hold 3 and index 1 must hold 2; had the second c been appended,
    // index 0 would still hold 1. The case that reads index 0 of an empty list works only if no
    // constants remain from earlier cases.
    static const std::vector<NodeCase> cases {
        { "a scope variable is declared, read and replaced",
          { step ("var v = 1", varStatement ("v", integer (1)), Outcome::none()),
            step ("v", name ("v"), Outcome::is (i64 (1))),
            step ("v = 2", assignment (name ("v"), integer (2)), Outcome::is (i64 (2))),
            step ("v", name ("v"), Outcome::is (i64 (2))) } },

        { "an undeclared name reads undefined; assigning to it raises and creates nothing",
          { step ("missing", name ("missing"), Outcome::is (juce::var::undefined())),
            step ("missing = 1", assignment (name ("missing"), integer (1)), Outcome::error (unqualified)),
            inFunction ("missing = 1", assignment (name ("missing"), integer (1)), Outcome::error (unqualified)),
            step ("missing", name ("missing"), Outcome::is (juce::var::undefined())),
            inFunction ("missing", name ("missing"), Outcome::is (juce::var::undefined())) } },

        { "where the parser allows it, an assignment creates a root property that later reads find",
          { step ("created = 5", assignment (nameOnRoot ("created"), integer (5)), Outcome::is (i64 (5))),
            step ("created", name ("created"), Outcome::is (i64 (5))),
            inFunction ("created", name ("created"), Outcome::is (i64 (5))) } },

        { "a name held by a function scope and by the root: assigning changes the innermost only",
          { step ("var x = 1", varStatement ("x", integer (1)), Outcome::none()),
            inFunction ("var x = 2", varStatement ("x", integer (2)), Outcome::none()),
            inFunction ("x = 3", assignment (name ("x"), integer (3)), Outcome::is (i64 (3))),
            inFunction ("x", name ("x"), Outcome::is (i64 (3))),
            step ("x", name ("x"), Outcome::is (i64 (1))) } },

        { "a function assigns to a name that only the root holds",
          { step ("var y = 1", varStatement ("y", integer (1)), Outcome::none()),
            inFunction ("y = 2", assignment (name ("y"), integer (2)), Outcome::is (i64 (2))),
            step ("y", name ("y"), Outcome::is (i64 (2))) } },

        { "a constant declared twice is replaced in place and keeps its index",
          { step ("const var c = 1", constStatement ("c", integer (1)), Outcome::none()),
            step ("const var d = 2", constStatement ("d", integer (2)), Outcome::none()),
            step ("const var c = 3", constStatement ("c", integer (3)), Outcome::none()),
            step ("c", constAt (0), Outcome::is (i64 (3))),
            step ("d", constAt (1), Outcome::is (i64 (2))),
            step ("c", constReference ("c"), Outcome::is (i64 (3))) } },

        { "assigning to a constant raises and changes nothing",
          { step ("const var c = 1", constStatement ("c", integer (1)), Outcome::none()),
            step ("c = 2", assignment (constReference ("c"), integer (2)), Outcome::error ("Can't assign to this expression!")),
            step ("c", constReference ("c"), Outcome::is (i64 (1))) } },

        { "with an empty constant list a constant reads void",
          { step ("c", constAt (0), Outcome::is (juce::var())) } },

        { "a register is declared and read",
          { step ("reg r = 1", registerStatement ("r", integer (1)), Outcome::none()),
            step ("r", registerName ("r"), Outcome::is (i64 (1))) },
          allocationFree },

        { "a register is written",
          { step ("reg r = 1", registerStatement ("r", integer (1)), Outcome::none()),
            step ("r = 2.5", assignment (registerName ("r"), number (2.5)), Outcome::is (2.5)),
            step ("r", registerName ("r"), Outcome::is (2.5)),
            step ("r = 3", assignment (registerName ("r"), integer (3)), Outcome::is (i64 (3))) },
          allocationFree },

        { "a register declaration reports a text thrown below it",
          { step ("reg r = Buffer.create(0)[0]", registerStatement ("r", subscript (floatBuffer (0), integer (0))),
                  Outcome::error ("Buffer (size: 0) Error: Invalid get sample index: 0")) } },

        { "globals are declared, read and written; an unknown global reads void",
          { step ("global g = 1", globalStatement ("g", integer (1)), Outcome::none()),
            step ("g", globalName ("g"), Outcome::is (i64 (1))),
            step ("g = 2", assignment (globalName ("g"), integer (2)), Outcome::is (i64 (2))),
            inFunction ("g", globalName ("g"), Outcome::is (i64 (2))),
            step ("h", globalName ("h"), Outcome::is (juce::var())) } },

        { "callback locals are declared, read and written; an absent local reads void",
          { step ("absent", localName ("absent"), Outcome::is (juce::var())),
            step ("local l = 1", localStatement ("l", integer (1)), Outcome::none()),
            step ("l", localName ("l"), Outcome::is (i64 (1))),
            step ("l = 2", assignment (localName ("l"), integer (2)), Outcome::is (i64 (2))),
            step ("l", localName ("l"), Outcome::is (i64 (2))) } },

        { "a callback parameter reads its slot and cannot be assigned",
          { step ("number = 5", assignment (parameter ("number"), integer (5)), Outcome::error (cannotAssign)),
            step ("number", parameter ("number"), Outcome::is (60)) },
          allocationFree },
    };

    // Absent names differ by kind, and the table keeps them apart: an undeclared plain name reads
    // undefined, whereas an unknown global or an absent callback local reads void. In the
    // parameter case the refused assignment comes before the read, so the value 60 also shows that
    // the refusal left the slot alone. The reference stays valid until the program ends, and every
    // caller gets the same const table.
    return cases;
}

//==============================================================================
const std::vector<NodeCase>& literalCases()
{
    // Cases made with single hold one expression and so cannot lean on an earlier step. With a key
    // given twice the last value wins and one entry remains: {a: 1, b: 2, a: 3} gives a = 3 and b
    // = 2. In the throwing cases the literal sits inside a var declaration, and the follow-up read
    // shows that no half-filled [1, 2] or {a: 1} was stored. The parenthesised pair needs its last
    // step for the same reason: x would read 3 if both sides ran and 2 if only the first did, but
    // it must still be 1.
    static const std::vector<NodeCase> cases {
        single ("{}", objectLiteral ({}), Outcome::is (objectOf ({}))),

        single ("{a: 1, b: 2, a: 3}",
                objectLiteral ({ { "a", integer (1) }, { "b", integer (2) }, { "a", integer (3) } }),
                Outcome::is (objectOf ({ { "a", i64 (3) }, { "b", i64 (2) } }))),

        single ("[1, 2.5, \"x\", [true]]",
                arrayLiteral ({ integer (1), number (2.5), text ("x"), arrayLiteral ({ literal (true) }) }),
                Outcome::is (arrayOf ({ i64 (1), 2.5, "x", arrayOf ({ true }) }))),

        { "an array literal whose third element throws leaves no array",
          { step ("var a = [1, 2, missing = 3]",
                  varStatement ("a", arrayLiteral ({ integer (1), integer (2), assignment (name ("missing"), integer (3)) })),
                  Outcome::error (unqualified)),
            step ("a", name ("a"), Outcome::is (juce::var::undefined())) } },

        { "an object literal whose initialiser throws leaves no object",
          { step ("var o = {a: 1, b: missing = 2}",
                  varStatement ("o", objectLiteral ({ { "a", integer (1) }, { "b", assignment (name ("missing"), integer (2)) } })),
                  Outcome::error (unqualified)),
            step ("o", name ("o"), Outcome::is (juce::var::undefined())) } },

        { "a parenthesised pair yields void and runs neither side",
          { step ("var x = 1", varStatement ("x", integer (1)), Outcome::none()),
            step ("(x = 2, x = 3)",
                  expressionList ({ assignment (name ("x"), integer (2)), assignment (name ("x"), integer (3)) }),
                  Outcome::is (juce::var())),
            step ("x", name ("x"), Outcome::is (i64 (1))) } },
    };

    // Initialisation of a function-local static happens once even when several threads make the
    // first call, so the table needs no lock of its own. Returning a reference avoids copying the
    // cases and their steps.
    return cases;
}

//==============================================================================
const std::vector<NodeCase>& memberCases()
{
    // Indexes outside 32 bits are expected to be clamped, not wrapped. 4294967296 would wrap to 0
    // and overwrite the first element; it is refused instead and reported as 2147483647, as is
    // 1e300, while 1e9 fits and is reported unchanged. Likewise -4294967295 would wrap to 1, yet
    // it must read void and write nothing. An array holds at most 4194304 elements, so index
    // 4194304 is the first one refused. Negative writes raise no error: the assignment still
    // yields its value, and only the final read of the array shows that nothing changed.
    static const std::vector<NodeCase> cases {
        { "length of an array, a buffer, a text and a plain object",
          { step ("[1, 2, 3].length", dot (arrayLiteral ({ integer (1), integer (2), integer (3) }), "length"), Outcome::is (3)),
            step ("Buffer.create(10).length", dot (floatBuffer (10), "length"), Outcome::is (10)),
            step ("\"abc\".length", dot (text ("abc"), "length"), Outcome::is (3)),
            step ("({}).length", dot (objectLiteral ({}), "length"), Outcome::is (juce::var())),
            step ("({length: 4}).length", dot (objectLiteral ({ { "length", integer (4) } }), "length"), Outcome::is (i64 (4))) } },

        { "members of a plain object",
          { step ("var o = {x: 1}", varStatement ("o", objectLiteral ({ { "x", integer (1) } })), Outcome::none()),
            step ("o.y", dot (name ("o"), "y"), Outcome::is (juce::var())),
            step ("o.y = 2", assignment (dot (name ("o"), "y"), integer (2)), Outcome::is (i64 (2))),
            step ("o", name ("o"), Outcome::is (objectOf ({ { "x", i64 (1) }, { "y", i64 (2) } }))) } },

        { "an existing member is read",
          { step ("var o = {x: 1}", varStatement ("o", objectLiteral ({ { "x", integer (1) } })), Outcome::none()),
            step ("o.x", dot (name ("o"), "x"), Outcome::is (i64 (1))) },
          allocationFree },

        { "an existing member is written",
          { step ("var o = {x: 1}", varStatement ("o", objectLiteral ({ { "x", integer (1) } })), Outcome::none()),
            step ("o.x = 2", assignment (dot (name ("o"), "x"), integer (2)), Outcome::is (i64 (2))) },
          allocationFree },

        { "an engine object: its constants, its named properties and its indexed values",
          { step ("Api.Answer", dot (apiObject(), "Answer"), Outcome::is (42)),
            step ("Api.level", dot (apiObject(), "level"), Outcome::is (1)),
            step ("Api.gain = 0.5", assignment (dot (apiObject(), "gain"), number (0.5)), Outcome::is (0.5)),
            step ("Api.gain", dot (apiObject(), "gain"), Outcome::is (0.5)),
            step ("Api.level = 2", assignment (dot (apiObject(), "level"), integer (2)), Outcome::error ("Cannot assign to level property")),
            step ("Api[2] = 7", assignment (subscript (apiObject(), integer (2)), integer (7)), Outcome::is (i64 (7))),
            step ("Api[2]", subscript (apiObject(), integer (2)), Outcome::is (i64 (7))),
            step ("Api[9]", subscript (apiObject(), integer (9)), Outcome::is (juce::var())),
            step ("Api[1] = 'refused'", assignment (subscript (apiObject(), integer (1)), text ("refused")),
                  Outcome::error ("refused at 1").atColumn (1)),
            step ("Api[1]", subscript (apiObject(), integer (1)), Outcome::is (0)) } },

        { "assigning element 5 of an empty array gives six elements",
          { step ("var a = []", varStatement ("a", arrayLiteral ({})), Outcome::none()),
            step ("a[5] = 7", assignment (subscript (name ("a"), integer (5)), integer (7)), Outcome::is (i64 (7))),
            step ("a", name ("a"),
                  Outcome::is (arrayOf ({ juce::var::undefined(), juce::var::undefined(), juce::var::undefined(),
                                          juce::var::undefined(), juce::var::undefined(), i64 (7) }))) } },

        { "elements outside an array read void; a negative index writes nothing",
          { step ("var a = [1, 2]", varStatement ("a", arrayLiteral ({ integer (1), integer (2) })), Outcome::none()),
            step ("a[3]", subscript (name ("a"), integer (3)), Outcome::is (juce::var())),
            step ("a[2]", subscript (name ("a"), integer (2)), Outcome::is (juce::var())),
            step ("a[-1]", subscript (name ("a"), integer (-1)), Outcome::is (juce::var())),
            step ("a[-1] = 5", assignment (subscript (name ("a"), integer (-1)), integer (5)), Outcome::is (i64 (5))),
            step ("a[2] = 3", assignment (subscript (name ("a"), integer (2)), integer (3)), Outcome::is (i64 (3))),
            step ("a", name ("a"), Outcome::is (arrayOf ({ i64 (1), i64 (2), i64 (3) }))) } },

        { "an element far beyond the end is refused and the array stays as it was",
          { step ("var a = [1]", varStatement ("a", arrayLiteral ({ integer (1) })), Outcome::none()),
            step ("a[4194304] = 2", assignment (subscript (name ("a"), integer (4194304)), integer (2)),
                  Outcome::error ("Array index 4194304 is too large: an array holds at most 4194304 elements")),
            step ("a[16000000] = 2", assignment (subscript (name ("a"), integer (16000000)), integer (2)),
                  Outcome::error ("Array index 16000000 is too large: an array holds at most 4194304 elements")),
            step ("a[1e9] = 2", assignment (subscript (name ("a"), number (1.0e9)), integer (2)),
                  Outcome::error ("Array index 1000000000 is too large: an array holds at most 4194304 elements")),
            step ("a[1e300] = 2", assignment (subscript (name ("a"), number (1.0e300)), integer (2)),
                  Outcome::error ("Array index 2147483647 is too large: an array holds at most 4194304 elements")),
            step ("a[4294967296] = 2", assignment (subscript (name ("a"), integer (4294967296LL)), integer (2)),
                  Outcome::error ("Array index 2147483647 is too large: an array holds at most 4194304 elements")),
            step ("a[0] = 3", assignment (subscript (name ("a"), integer (0)), integer (3)), Outcome::is (i64 (3))),
            step ("a", name ("a"), Outcome::is (arrayOf ({ i64 (3) }))) } },

        { "indexes that are texts, or numbers outside the 32-bit range",
          { step ("var a = [1, 2]", varStatement ("a", arrayLiteral ({ integer (1), integer (2) })), Outcome::none()),
            step ("a[\"1\"]", subscript (name ("a"), text ("1")), Outcome::is (i64 (2))),
            step ("a[\" 1x\"]", subscript (name ("a"), text (" 1x")), Outcome::is (i64 (2))),
            step ("a[\"-2147483648\"]", subscript (name ("a"), text ("-2147483648")), Outcome::is (juce::var())),
            step ("a[\"-2147483648\"] = 5", assignment (subscript (name ("a"), text ("-2147483648")), integer (5)), Outcome::is (i64 (5))),
            step ("a[-1e300]", subscript (name ("a"), number (-1.0e300)), Outcome::is (juce::var())),
            step ("a[-4294967295]", subscript (name ("a"), integer (-4294967295LL)), Outcome::is (juce::var())),
            step ("a[-4294967295] = 5", assignment (subscript (name ("a"), integer (-4294967295LL)), integer (5)), Outcome::is (i64 (5))),
            step ("a[0 / 0 * 0]", subscript (name ("a"), number (std::numeric_limits<double>::quiet_NaN())), Outcome::is (i64 (1))),
            step ("a", name ("a"), Outcome::is (arrayOf ({ i64 (1), i64 (2) }))) } },

        { "an existing element is read",
          { step ("var a = [1, 2]", varStatement ("a", arrayLiteral ({ integer (1), integer (2) })), Outcome::none()),
            step ("a[1]", subscript (name ("a"), integer (1)), Outcome::is (i64 (2))) },
          allocationFree },

        { "an existing element is written",
          { step ("var a = [1, 2]", varStatement ("a", arrayLiteral ({ integer (1), integer (2) })), Outcome::none()),
            step ("a[1] = 2.5", assignment (subscript (name ("a"), integer (1)), number (2.5)), Outcome::is (2.5)) },
          allocationFree },

        { "a subnormal or infinite sample is stored as 0",
          { step ("var b = Buffer.create(3)", varStatement ("b", floatBuffer (3)), Outcome::none()),
            step ("b << 1", binary<RootObject::LeftShiftOp> (name ("b"), integer (1)), Outcome::samples ({ 1, 1, 1 })),
            step ("b[0] = 1.0e-40", assignment (subscript (name ("b"), integer (0)), number (1.0e-40)), Outcome::is (1.0e-40)),
            step ("b[1] = 1.0 / 0", assignment (subscript (name ("b"), integer (1)), number (infinity)), Outcome::is (infinity)),
            step ("b[2] = 0.5", assignment (subscript (name ("b"), integer (2)), number (0.5)), Outcome::is (0.5)),
            step ("b", name ("b"), Outcome::samples ({ 0, 0, 0.5f })),
            step ("b[2]", subscript (name ("b"), integer (2)), Outcome::is (0.5)) } },

        { "a sample is read",
          { step ("var b = Buffer.create(2)", varStatement ("b", floatBuffer (2)), Outcome::none()),
            step ("b[1]", subscript (name ("b"), integer (1)), Outcome::is (0.0)) },
          allocationFree },

        { "a sample is written",
          { step ("var b = Buffer.create(2)", varStatement ("b", floatBuffer (2)), Outcome::none()),
            step ("b[1] = 0.25", assignment (subscript (name ("b"), integer (1)), number (0.25)), Outcome::is (0.25)) },
          allocationFree },

        { "a sample index outside the buffer is the buffer's error",
          { step ("Buffer.create(0)[0]", subscript (floatBuffer (0), integer (0)),
                  Outcome::error ("Buffer (size: 0) Error: Invalid get sample index: 0")),
            step ("Buffer.create(0)[0] = 1", assignment (subscript (floatBuffer (0), integer (0)), integer (1)),
                  Outcome::error ("Buffer (size: 0) Error: Invalid set sample index: 0")),
            step ("Buffer.create(1)[4294967296] = 1", assignment (subscript (floatBuffer (1), integer (4294967296LL)), integer (1)),
                  Outcome::error ("Buffer (size: 1), Max: 0.000, RMS: 0.000 Error: Invalid set sample index: 2147483647")) } },

        { "a plain object by subscript",
          { step ("var o = {}", varStatement ("o", objectLiteral ({})), Outcome::none()),
            step ("o[\"k\"] = 1", assignment (subscript (name ("o"), text ("k")), integer (1)), Outcome::is (i64 (1))),
            step ("o.k", dot (name ("o"), "k"), Outcome::is (i64 (1))),
            step ("o[\"k\"]", subscript (name ("o"), text ("k")), Outcome::is (i64 (1))),
            step ("o[2] = 3", assignment (subscript (name ("o"), integer (2)), integer (3)), Outcome::is (i64 (3))),
            step ("o[\"2\"]", subscript (name ("o"), text ("2")), Outcome::is (i64 (3))),
            step ("o[\"missing\"]", subscript (name ("o"), text ("missing")), Outcome::is (juce::var())) } },

        { "an existing property is read by a constant subscript",
          { step ("var o = {k: 1}", varStatement ("o", objectLiteral ({ { "k", integer (1) } })), Outcome::none()),
            step ("o[\"k\"]", subscript (name ("o"), text ("k")), Outcome::is (i64 (1))) },
          allocationFree },

        { "an existing property is written by a constant subscript",
          { step ("var o = {k: 1}", varStatement ("o", objectLiteral ({ { "k", integer (1) } })), Outcome::none()),
            step ("o[\"k\"] = 2", assignment (subscript (name ("o"), text ("k")), integer (2)), Outcome::is (i64 (2))) },
          allocationFree },

        { "values of no supported kind: reading gives undefined, writing raises",
          { step ("\"abc\"[1]", subscript (text ("abc"), integer (1)), Outcome::is (juce::var::undefined())),
            step ("(5).x", dot (integer (5), "x"), Outcome::is (juce::var::undefined())),
            step ("5[0]", subscript (integer (5), integer (0)), Outcome::is (juce::var::undefined())),
            step ("(5).x = 1", assignment (dot (integer (5), "x"), integer (1)), Outcome::error (cannotAssign)),
            step ("5[0] = 1", assignment (subscript (integer (5), integer (0)), integer (1)), Outcome::error (cannotAssign)),
            step ("\"abc\"[0] = 1", assignment (subscript (text ("abc"), integer (0)), integer (1)), Outcome::error (cannotAssign)) } },
    };

    // Some expectations above need a closer look. Writing past the end fills the gap with
    // undefined, so a[5] = 7 on an empty array gives five undefined elements and then 7, although
    // reading outside an array gives void. A text index uses its leading integer, so " 1x" means
    // 1. In a[0 / 0 * 0] the division gives infinity and infinity times 0 is NaN, which the tree
    // passes directly and which must select element 0. The buffer is filled with 1s before 1.0e-40
    // and infinity are written, so the zeros read back can come only from those writes.
    return cases;
}

//==============================================================================
const std::vector<NodeCase>& operatorCases()
{
    using namespace juce;
    using R = RootObject;

    // Adding 1 to this value is expected to give int64Min, so integer addition wraps. Signed
    // overflow is undefined in C++, which means an evaluator cannot get this result reliably from
    // a plain signed addition. The value also serves as a modulo operand far beyond 32 bits: its
    // last three decimal digits are 807, hence the expected result of % 1000.
    const auto int64Max = std::numeric_limits<int64>::max();
    // The modulo of this value by -1 is expected to be 0. The quotient would be
    // 9223372036854775808, one more than an int64 can hold, so the plain C++ operation is
    // undefined and can trap on common processors; the divisor -1 therefore needs its own
    // handling. The case of -2147483648.0 % -1 asks the same question at the 32-bit limit. The
    // script text spells the value as (-9223372036854775807 - 1) because its digits without the
    // sign do not fit in an int64.
    const auto int64Min = std::numeric_limits<int64>::min();

    // Modulo with a floating-point operand rounds to the nearest integer first: 7.4 becomes 7 and
    // 7 % 2 is 1, 5.5 becomes 6 and 6 % 2 is 0, and a divisor of 0.4 becomes 0, which gives
    // infinity. A nonzero remainder takes the sign of the left operand, so -7 % -3 is -1 and 7 %
    // -3 is 1. Shifts work on 32 bits and use the low five bits of the count: 33 acts as 1, so 1
    // << 33 is 2, and -1 acts as 31, which sets the sign bit. Dividing two integers still gives a
    // double, as in 7 / 2.
    static const std::vector<NodeCase> cases {
        // Numbers: the type of the result follows the operands.
        single ("1 + 1.5", binary<R::AdditionOp> (integer (1), number (1.5)), Outcome::is (2.5), allocationFree),
        single ("1 + true", binary<R::AdditionOp> (integer (1), literal (true)), Outcome::is (i64 (2)), allocationFree),
        single ("undefined + 1", binary<R::AdditionOp> (undefinedLiteral(), integer (1)), Outcome::is (i64 (1)), allocationFree),
        single ("9223372036854775807 + 1", binary<R::AdditionOp> (integer (int64Max), integer (1)), Outcome::is (i64 (int64Min))),
        single ("2 - 3.5", binary<R::SubtractionOp> (integer (2), number (3.5)), Outcome::is (-1.5)),
        single ("6 * 7", binary<R::MultiplyOp> (integer (6), integer (7)), Outcome::is (i64 (42)), allocationFree),
        single ("7 / 2", binary<R::DivideOp> (integer (7), integer (2)), Outcome::is (3.5), allocationFree),
        single ("5 / 0", binary<R::DivideOp> (integer (5), integer (0)), Outcome::is (infinity)),
        single ("0 / 0", binary<R::DivideOp> (integer (0), integer (0)), Outcome::is (infinity)),
        single ("1.0 / 0", binary<R::DivideOp> (number (1.0), integer (0)), Outcome::is (infinity)),
        single ("7.4 % 2", binary<R::ModuloOp> (number (7.4), integer (2)), Outcome::is (1), allocationFree),
        single ("5.5 % 2", binary<R::ModuloOp> (number (5.5), integer (2)), Outcome::is (0)),
        single ("-7 % 2", binary<R::ModuloOp> (integer (-7), integer (2)), Outcome::is (i64 (-1))),
        single ("5 % 0", binary<R::ModuloOp> (integer (5), integer (0)), Outcome::is (infinity)),
        single ("5.0 % 0.4", binary<R::ModuloOp> (number (5.0), number (0.4)), Outcome::is (infinity)),
        single ("(-9223372036854775807 - 1) % -1", binary<R::ModuloOp> (integer (int64Min), integer (-1)), Outcome::is (i64 (0))),
        // Operands inside and just outside the 32-bit range (a division in
        // 32 bits where both fit), with either sign.
        single ("-7 % -3", binary<R::ModuloOp> (integer (-7), integer (-3)), Outcome::is (i64 (-1))),
        single ("7 % -3", binary<R::ModuloOp> (integer (7), integer (-3)), Outcome::is (i64 (1))),
        single ("-2147483648 % 7", binary<R::ModuloOp> (integer (-2147483648LL), integer (7)), Outcome::is (i64 (-2))),
        single ("-2147483648 % -2147483648", binary<R::ModuloOp> (integer (-2147483648LL), integer (-2147483648LL)), Outcome::is (i64 (0))),
        single ("2147483647 % 65536", binary<R::ModuloOp> (integer (2147483647), integer (65536)), Outcome::is (i64 (65535))),
        single ("2147483648 % 7", binary<R::ModuloOp> (integer (2147483648LL), integer (7)), Outcome::is (i64 (2))),
        single ("-2147483649 % 16", binary<R::ModuloOp> (integer (-2147483649LL), integer (16)), Outcome::is (i64 (-1))),
        single ("5 % 2147483648", binary<R::ModuloOp> (integer (5), integer (2147483648LL)), Outcome::is (i64 (5))),
        single ("9223372036854775807 % 1000", binary<R::ModuloOp> (integer (int64Max), integer (1000)), Outcome::is (i64 (807))),
        single ("-2147483648.0 % -1", binary<R::ModuloOp> (number (-2147483648.0), integer (-1)), Outcome::is (0)),
        single ("6 & 3", binary<R::BitwiseAndOp> (integer (6), integer (3)), Outcome::is (i64 (2))),
        single ("6 | 3", binary<R::BitwiseOrOp> (integer (6), integer (3)), Outcome::is (i64 (7)), allocationFree),
        single ("6 ^ 3", binary<R::BitwiseXorOp> (integer (6), integer (3)), Outcome::is (i64 (5))),
        single ("1.0 | 0", binary<R::BitwiseOrOp> (number (1.0), integer (0)), Outcome::error ("'|' is not allowed on the Double type")),
        single ("1 << 33", binary<R::LeftShiftOp> (integer (1), integer (33)), Outcome::is (2), allocationFree),
        single ("1 << -1", binary<R::LeftShiftOp> (integer (1), integer (-1)), Outcome::is (std::numeric_limits<int>::min())),
        single ("-8 >> 1", binary<R::RightShiftOp> (integer (-8), integer (1)), Outcome::is (-4)),
        single ("-1 >>> 0", binary<R::RightShiftUnsignedOp> (integer (-1), integer (0)), Outcome::is (-1)),
        single ("-1 >>> 28", binary<R::RightShiftUnsignedOp> (integer (-1), integer (28)), Outcome::is (15)),
        single ("1.5 << 1", binary<R::LeftShiftOp> (number (1.5), integer (1)), Outcome::error ("'<<' is not allowed on the Double type")),

        // Comparisons.
        single ("undefined == 0", binary<R::EqualsOp> (undefinedLiteral(), integer (0)), Outcome::is (true), allocationFree),
        single ("undefined == [][0]", binary<R::EqualsOp> (undefinedLiteral(), voidValue()), Outcome::is (true)),
        single ("undefined === [][0]", binary<R::TypeEqualsOp> (undefinedLiteral(), voidValue()), Outcome::is (false)),
        single ("\"5\" == 5", binary<R::EqualsOp> (text ("5"), integer (5)), Outcome::is (true)),
        single ("\"5\" === 5", binary<R::TypeEqualsOp> (text ("5"), integer (5)), Outcome::is (false)),
        single ("1 == 1.0", binary<R::EqualsOp> (integer (1), number (1.0)), Outcome::is (true), allocationFree),
        single ("1 === 1.0", binary<R::TypeEqualsOp> (integer (1), number (1.0)), Outcome::is (false)),
        single ("1 !== 1.0", binary<R::TypeNotEqualsOp> (integer (1), number (1.0)), Outcome::is (true)),
        single ("1 === 1", binary<R::TypeEqualsOp> (integer (1), integer (1)), Outcome::is (true)),
        single ("1 != 2", binary<R::NotEqualsOp> (integer (1), integer (2)), Outcome::is (true)),
        single ("2 < 10", binary<R::LessThanOp> (integer (2), integer (10)), Outcome::is (true), allocationFree),
        single ("2.5 >= 2.5", binary<R::GreaterThanOrEqualOp> (number (2.5), number (2.5)), Outcome::is (true)),
        single ("\"2\" < \"10\"", binary<R::LessThanOp> (text ("2"), text ("10")), Outcome::is (false)),
        single ("\"B\" < \"a\"", binary<R::LessThanOp> (text ("B"), text ("a")), Outcome::is (true)),
        single ("\"b\" > \"a\"", binary<R::GreaterThanOp> (text ("b"), text ("a")), Outcome::is (true)),
        single ("\"a\" <= \"a\"", binary<R::LessThanOrEqualOp> (text ("a"), text ("a")), Outcome::is (true)),
        single ("[1, 2] == [1, 2]", binary<R::EqualsOp> (arrayLiteral ({ integer (1), integer (2) }), arrayLiteral ({ integer (1), integer (2) })),
                Outcome::is (true)),
        single ("[1, 2] == [1, 3]", binary<R::EqualsOp> (arrayLiteral ({ integer (1), integer (2) }), arrayLiteral ({ integer (1), integer (3) })),
                Outcome::is (false)),
        single ("[1, 2] != [1, 2, 3]",
                binary<R::NotEqualsOp> (arrayLiteral ({ integer (1), integer (2) }), arrayLiteral ({ integer (1), integer (2), integer (3) })),
                Outcome::is (true)),
        single ("[[1]] === [[1]]", binary<R::TypeEqualsOp> (arrayLiteral ({ arrayLiteral ({ integer (1) }) }), arrayLiteral ({ arrayLiteral ({ integer (1) }) })),
                Outcome::is (true)),
        single ("({}) == ({})", binary<R::EqualsOp> (objectLiteral ({}), objectLiteral ({})), Outcome::is (false)),
        single ("[1] < [2]", binary<R::LessThanOp> (arrayLiteral ({ integer (1) }), arrayLiteral ({ integer (2) })),
                Outcome::error ("'<' is not allowed on the Array type")),

        { "an object equals itself only",
          { step ("var o = {}", varStatement ("o", objectLiteral ({})), Outcome::none()),
            step ("o == o", binary<R::EqualsOp> (name ("o"), name ("o")), Outcome::is (true)),
            step ("o === o", binary<R::TypeEqualsOp> (name ("o"), name ("o")), Outcome::is (true)),
            step ("o == {}", binary<R::EqualsOp> (name ("o"), objectLiteral ({})), Outcome::is (false)) } },

        { "arrays that hold themselves compare without end",
          { step ("var a = []", varStatement ("a", arrayLiteral ({})), Outcome::none()),
            step ("a[0] = a", assignment (subscript (name ("a"), integer (0)), name ("a")), Outcome::none()),
            step ("var b = []", varStatement ("b", arrayLiteral ({})), Outcome::none()),
            step ("b[0] = b", assignment (subscript (name ("b"), integer (0)), name ("b")), Outcome::none()),
            step ("a == a", binary<R::EqualsOp> (name ("a"), name ("a")), Outcome::is (true)),
            step ("a == b", binary<R::EqualsOp> (name ("a"), name ("b")), Outcome::is (false)),
            step ("a === b", binary<R::TypeEqualsOp> (name ("a"), name ("b")), Outcome::is (false)),
            // Breaks the cycles again, so that the arrays are released.
            step ("a[0] = 0", assignment (subscript (name ("a"), integer (0)), integer (0)), Outcome::none()),
            step ("b[0] = 0", assignment (subscript (name ("b"), integer (0)), integer (0)), Outcome::none()) } },

        // Texts and objects.
        single ("\"a\" + 1", binary<R::AdditionOp> (text ("a"), integer (1)), Outcome::is ("a1")),
        single ("1 + \"a\"", binary<R::AdditionOp> (integer (1), text ("a")), Outcome::is ("1a")),
        single ("\"a\" - 1", binary<R::SubtractionOp> (text ("a"), integer (1)), Outcome::error ("'-' is not allowed on the String type")),
        single ("({}) / 1", binary<R::DivideOp> (objectLiteral ({}), integer (1)), Outcome::error ("'/' is not allowed on the Object type")),
        single ("[1] + 1", binary<R::AdditionOp> (arrayLiteral ({ integer (1) }), integer (1)), Outcome::error ("'+' is not allowed on the Array type")),
        single ("1 + Buffer.create(2)", binary<R::AdditionOp> (integer (1), floatBuffer (2)), Outcome::error ("'+' is not allowed on the Object type")),

        { "text plus object concatenates; object plus text raises",
          { step ("var o = {}", varStatement ("o", objectLiteral ({})), Outcome::none()),
            step ("\"x\" + o", binary<R::AdditionOp> (text ("x"), name ("o")), Outcome::textStartingWith ("xObject")),
            step ("o + \"x\"", binary<R::AdditionOp> (name ("o"), text ("x")), Outcome::error ("'+' is not allowed on the Object type")) } },

        // Logical, strict and conditional operators.
        { "&& and || evaluate their right side only when needed; a text is true by its leading integer or as true or yes",
          { step ("var x = 0", varStatement ("x", integer (0)), Outcome::none()),
            step ("0 && (x = 1)", binary<R::LogicalAndOp> (integer (0), assignment (name ("x"), integer (1))), Outcome::is (false)),
            step ("1 || (x = 2)", binary<R::LogicalOrOp> (integer (1), assignment (name ("x"), integer (2))), Outcome::is (true)),
            step ("x", name ("x"), Outcome::is (i64 (0))),
            step ("1 && 2", binary<R::LogicalAndOp> (integer (1), integer (2)), Outcome::is (true)),
            step ("0 || \"\"", binary<R::LogicalOrOp> (integer (0), text ("")), Outcome::is (false)),
            step ("\"-2147483648\" && \" yes \"", binary<R::LogicalAndOp> (text ("-2147483648"), text (" yes ")), Outcome::is (true)),
            step ("\"0x1\" || \"False\"", binary<R::LogicalOrOp> (text ("0x1"), text ("False")), Outcome::is (false)),
            step ("\"-2147483648\" ? 1 : 2", conditional (text ("-2147483648"), integer (1), integer (2)), Outcome::is (i64 (1))) } },

        { "=== evaluates its right side first",
          { step ("var x = 0", varStatement ("x", integer (0)), Outcome::none()),
            step ("(x = 1) === (x = 2)", binary<R::TypeEqualsOp> (assignment (name ("x"), integer (1)), assignment (name ("x"), integer (2))),
                  Outcome::is (false)),
            step ("x", name ("x"), Outcome::is (i64 (1))) } },

        { "the conditional operator reads and assigns the chosen branch",
          { step ("var p = 0", varStatement ("p", integer (0)), Outcome::none()),
            step ("var q = 0", varStatement ("q", integer (0)), Outcome::none()),
            step ("1 ? 2 : 3", conditional (integer (1), integer (2), integer (3)), Outcome::is (i64 (2))),
            step ("0 ? p = 1 : 3", conditional (integer (0), assignment (name ("p"), integer (1)), integer (3)), Outcome::is (i64 (3))),
            step ("(0 ? p : q) = 5", assignment (conditional (integer (0), name ("p"), name ("q")), integer (5)), Outcome::is (i64 (5))),
            step ("p", name ("p"), Outcome::is (i64 (0))),
            step ("q", name ("q"), Outcome::is (i64 (5))) } },

        { "compound and postfix assignments",
          { step ("var x = 1", varStatement ("x", integer (1)), Outcome::none()),
            step ("x += 2", selfAssignment<R::AdditionOp> (name ("x"), integer (2), Tokens::plusEquals), Outcome::is (i64 (3))),
            step ("x *= 1.5", selfAssignment<R::MultiplyOp> (name ("x"), number (1.5), Tokens::timesEquals), Outcome::is (4.5)),
            step ("x = 3", assignment (name ("x"), integer (3)), Outcome::is (i64 (3))),
            step ("x++", postAssignment<R::AdditionOp> (name ("x"), Tokens::plusplus), Outcome::is (i64 (3))),
            step ("x", name ("x"), Outcome::is (i64 (4))),
            step ("x--", postAssignment<R::SubtractionOp> (name ("x"), Tokens::minusminus), Outcome::is (i64 (4))),
            step ("x", name ("x"), Outcome::is (i64 (3))) } },

        // Float buffers.
        { "buffers of different sizes do not add, and nothing changes",
          { step ("var a = Buffer.create(4)", varStatement ("a", floatBuffer (4)), Outcome::none()),
            step ("var b = Buffer.create(2)", varStatement ("b", floatBuffer (2)), Outcome::none()),
            step ("a << 1", binary<R::LeftShiftOp> (name ("a"), integer (1)), Outcome::samples ({ 1, 1, 1, 1 }).sameObjectAs (name ("a"))),
            step ("a + b", binary<R::AdditionOp> (name ("a"), name ("b")), Outcome::error ("Buffer size mismatch: 2 vs. 4")),
            step ("b * a", binary<R::MultiplyOp> (name ("b"), name ("a")), Outcome::error ("Buffer size mismatch: 4 vs. 2")),
            step ("a", name ("a"), Outcome::samples ({ 1, 1, 1, 1 })),
            step ("b", name ("b"), Outcome::samples ({ 0, 0 })) } },

        { "buffers of equal size combine in place into the left one",
          { step ("var a = Buffer.create(2)", varStatement ("a", floatBuffer (2)), Outcome::none()),
            step ("var c = Buffer.create(2)", varStatement ("c", floatBuffer (2)), Outcome::none()),
            step ("a << 1", binary<R::LeftShiftOp> (name ("a"), integer (1)), Outcome::samples ({ 1, 1 })),
            step ("c << 2", binary<R::LeftShiftOp> (name ("c"), integer (2)), Outcome::samples ({ 2, 2 })),
            step ("a - c", binary<R::SubtractionOp> (name ("a"), name ("c")), Outcome::samples ({ -1, -1 }).sameObjectAs (name ("a"))),
            step ("a * c", binary<R::MultiplyOp> (name ("a"), name ("c")), Outcome::samples ({ -2, -2 }).sameObjectAs (name ("a"))),
            step ("c", name ("c"), Outcome::samples ({ 2, 2 })),
            step ("a + c", binary<R::AdditionOp> (name ("a"), name ("c")), Outcome::samples ({ 0, 0 }).sameObjectAs (name ("a"))) },
          allocationFree },

        { "a buffer and a number: infinity counts as 0, times 0 clears",
          { step ("var a = Buffer.create(2)", varStatement ("a", floatBuffer (2)), Outcome::none()),
            step ("a << 3", binary<R::LeftShiftOp> (name ("a"), integer (3)), Outcome::samples ({ 3, 3 })),
            step ("a + 1.0 / 0", binary<R::AdditionOp> (name ("a"), number (infinity)), Outcome::samples ({ 3, 3 })),
            step ("a - 1", binary<R::SubtractionOp> (name ("a"), integer (1)), Outcome::samples ({ 2, 2 })),
            step ("a * 1.5", binary<R::MultiplyOp> (name ("a"), number (1.5)), Outcome::samples ({ 3, 3 })),
            step ("a * 0", binary<R::MultiplyOp> (name ("a"), integer (0)), Outcome::samples ({ 0, 0 }).sameObjectAs (name ("a"))) },
          allocationFree },

        { "a buffer and a text: the number the text starts with, none or one out of range as 0",
          { step ("var a = Buffer.create(2)", varStatement ("a", floatBuffer (2)), Outcome::none()),
            step ("a + \" 2.5 Hz\"", binary<R::AdditionOp> (name ("a"), text (" 2.5 Hz")), Outcome::samples ({ 2.5f, 2.5f })),
            step ("a * \"1e99999999999\"", binary<R::MultiplyOp> (name ("a"), text ("1e99999999999")), Outcome::samples ({ 0, 0 })),
            step ("a[0] = \"-1.5e-99999999999x\"", assignment (subscript (name ("a"), integer (0)), text ("-1.5e-99999999999x")),
                  Outcome::is ("-1.5e-99999999999x")),
            step ("a[1] = \"+4\"", assignment (subscript (name ("a"), integer (1)), text ("+4")), Outcome::is ("+4")),
            step ("a - \"x\"", binary<R::SubtractionOp> (name ("a"), text ("x")), Outcome::samples ({ 0, 4 })) } },

        { "<< and >> move samples between buffers and fill them",
          { step ("var a = Buffer.create(4)", varStatement ("a", floatBuffer (4)), Outcome::none()),
            step ("var b = Buffer.create(2)", varStatement ("b", floatBuffer (2)), Outcome::none()),
            step ("a[0] = 1", assignment (subscript (name ("a"), integer (0)), integer (1)), Outcome::is (i64 (1))),
            step ("a[1] = 2", assignment (subscript (name ("a"), integer (1)), integer (2)), Outcome::is (i64 (2))),
            step ("a << b", binary<R::LeftShiftOp> (name ("a"), name ("b")), Outcome::error ("second buffer too small: 4")),
            step ("a >> b", binary<R::RightShiftOp> (name ("a"), name ("b")), Outcome::error ("destination buffer too small: 4")),
            step ("b << a", binary<R::LeftShiftOp> (name ("b"), name ("a")), Outcome::samples ({ 1, 2 }).sameObjectAs (name ("b"))),
            step ("b << 5", binary<R::LeftShiftOp> (name ("b"), integer (5)), Outcome::samples ({ 5, 5 })),
            step ("b >> a", binary<R::RightShiftOp> (name ("b"), name ("a")), Outcome::samples ({ 5, 5 }).sameObjectAs (name ("b"))),
            step ("a", name ("a"), Outcome::samples ({ 5, 5, 0, 0 })),
            step ("7 >> b", binary<R::RightShiftOp> (integer (7), name ("b")), Outcome::is (i64 (7))),
            step ("b", name ("b"), Outcome::samples ({ 7, 7 })),
            step ("a << \"text\"", binary<R::LeftShiftOp> (name ("a"), text ("text")), Outcome::samples ({ 5, 5, 0, 0 })),
            step ("[1] << 2", binary<R::LeftShiftOp> (arrayLiteral ({ integer (1) }), integer (2)), Outcome::is (arrayOf ({ i64 (1) }))),
            step ("b << a", binary<R::LeftShiftOp> (name ("b"), name ("a")), Outcome::samples ({ 5, 5 })) },
          allocationFree },
    };

    // Many multi-step cases above are chains, so moving or removing a step changes later
    // expectations. Buffer operators write into the left buffer: with a at 1 and c at 2, a - c
    // leaves -1, a * c then leaves -2, and a + c leaves 0. A size mismatch must be found before
    // any sample changes, which the reads after the errors check. For ===, the right side sets x
    // to 2 and the left then sets it to 1, so the final 1 proves the order. The self-holding
    // arrays must have their cycles broken at the end, or their reference counts never reach zero.
    return cases;
}

} // namespace vantor::test
