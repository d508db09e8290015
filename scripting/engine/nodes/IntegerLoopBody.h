#pragma once

// The body of a counting loop ("for (i = 0; i < 64; i++) s = (s + t[i % 16]) % 256;")
// whose statements are all integer assignments to variables, compiled into
// a short list of register steps: each statement's integer way (what
// Assignment and SelfAssignment store in place when every operand is an
// integer) without a call per node and without a name's look-up per read.
//
// What it covers: statements "x = e" where e is an arithmetic operator with
// an integer way (Assignment's integer value) and "x op= e" (a compound
// assignment that steps an integer in place), x a scope variable, callback
// local or register; inside e the operators +, -, * and % with integer ways,
// integer literals, reads of scope variables, callback locals and
// parameters, registers and namespace constants, and subscripts of such a
// variable by such an expression. The result of every statement is what its
// node's integer way gives (the same 64-bit integer, wrapping, the same
// remainders), stored where that way stores it.
//
// A run first finds the places its reads and stores use (findPlaces: the
// values of the variables, the arrays read by subscripts); they stay valid
// while only the compiled steps run, as these store integers over numbers in
// place and change no property list or array. The loop finds them again
// after every check point that may have let another thread run, and stops
// using them once a statement ran its node's way. A step that meets what its
// node's integer way would refuse (an operand that is not an integer now, an
// element outside its array, a remainder by 0, a target that holds no
// number) stops the run before that statement changed anything (runLoop
// tells how many statements of that step ran): the loop runs that statement
// and the rest of the body through their nodes, and the rest of the loop.
//
// runLoop runs the whole loop from its first check on: the work count and
// check point of every step as the loop node's own way has them, the
// condition on the counter, the statements' steps (each step's code jumps
// straight to the next one's, the list ending with the counter's step) and
// the counter stepped in place.
//
// Threads: compiled on the compiling thread (when the loop is read or its
// children were rewritten) and afterwards only read; a run's places live on
// the running thread's stack. Nothing here allocates while a loop runs.

#include "scripting/engine/nodes/OperatorNodes.h"
#include "scripting/engine/nodes/ScriptValues.h"
#include "scripting/engine/nodes/Statement.h"

#include <array>
#include <cstdint>
#include <memory>

namespace vantor
{

class IntegerLoopBody
{
public:
    using RootObject = VantorJavascriptEngine::RootObject;

    static constexpr int maxPlaces = 16;
    static constexpr int maxStatements = 8;
    static constexpr int maxSteps = 64; // the last one ends the list
    static constexpr int maxRegisters = 32;

    // The body's compiled form, with the loop's counter (the target of its
    // step, e.g. "i" of "i++") as place 0; null where a statement, an
    // operator or an operand is of any other kind, or the body is larger
    // than the limits above.
    static std::unique_ptr<IntegerLoopBody> compile (const RootObject::Statement& body, const RootObject::Expression& counter);

    // The addresses one run reads and stores through.
    struct Places
    {
        std::array<juce::var*, maxPlaces> values;
        std::array<juce::Array<juce::var>*, maxPlaces> arrays;
    };

    // Finds the places in this scope: false where a variable is not there
    // (the nodes' ways then run).
    bool findPlaces (const RootObject::Scope& scope, Places& places) const noexcept;

    // How runLoop ended.
    enum class LoopEnd
    {
        conditionFailed, // the loop is done
        timedOut,        // the run's deadline passed at a step's check
        refused,         // a step's check point passed; its condition not read
        refusedInBody,   // statements done ran of a step; the rest did not
        refusedAtStep    // the body ran; the counter's step did not
    };

    // The counting loop "for (...; counter <op> bound; counter += delta)"
    // from its first check on: each step counts one unit of work (a passed
    // deadline ends it), passes its check point (and finds the places again
    // after one that was due), reads the counter and compares it as the
    // comparison's holdsAgainst tells, runs the statements in order and
    // steps the counter in place, until the condition fails or a value is
    // refused (done: the statements that ran of that step).
    LoopEnd runLoop (const RootObject::Scope& scope, const RootObject::BinaryOperator& comparison, juce::int64 bound,
                     juce::int64 delta, int& done) const;

    int getNumStatements() const noexcept { return numStatements; }

    // The statements of the body in order (the body itself when it is a
    // single statement).
    const RootObject::Statement* getStatement (int index) const noexcept { return statementNodes[(size_t) index]; }

    // Whether the body is a block whose statements are the compiled ones.
    bool isBlock() const noexcept { return bodyIsBlock; }

    enum class Op : std::uint8_t
    {
        load,             // r[dst] = the integer at values[a]
        constant,         // r[dst] = value
        add,              // r[dst] = r[a] + r[b], wrapping
        subtract,
        multiply,
        addPlace,         // r[dst] = r[a] + the integer at values[b], wrapping
        subtractPlace,
        multiplyPlace,
        addConstant,      // r[dst] = r[a] + value, wrapping
        multiplyConstant,
        modulo,           // r[dst] = r[a] % r[b] as the operator gives it (0: refused)
        moduloLowBits,    // r[dst] = r[a] % (value + 1) for a power of two
        element,          // r[dst] = the integer at arrays[a][r[b]]
        assign,           // the number at values[a] = r[b]; a statement done
        assignAdd,        // the integer at values[a] op= r[b]; a statement done
        assignSubtract,
        assignMultiply,
        assignModulo,
        end               // the list's end
    };

    struct Step
    {
        Op op;
        std::uint8_t dst, a, b;
        juce::int64 value;
    };

private:
    class Compiler;

    enum class PlaceKind : std::uint8_t
    {
        assigned, // findAssignedValue
        stored,   // findStoredValue
        array     // findStoredValue, holding an array
    };

    struct Place
    {
        const RootObject::Expression* node = nullptr;
        PlaceKind kind = PlaceKind::assigned;
    };

    std::array<Place, maxPlaces> places {};
    int numPlaces = 0;

    // The statements' steps in order, each statement's ending with its
    // store.
    std::array<Step, maxSteps> steps {};
    int numSteps = 0;

    std::array<const RootObject::Statement*, maxStatements> statementNodes {};
    int numStatements = 0;
    bool bodyIsBlock = false;
    bool counterStored = false;
};

} // namespace vantor
