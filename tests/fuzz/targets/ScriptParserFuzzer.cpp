// libFuzzer target: the input is the text of a script (any bytes, UTF-8 or
// not). It is compiled as the initialisation code is, the declaration
// pre-pass first and then the whole text, and once more as an expression
// that is evaluated, in a root of its own; nothing of the compiled code is
// run (a script may loop forever). Whatever the bytes, this must end without
// a crash or undefined behaviour, and every error must be a located error
// that lies inside the text (a character index from 0 to the text's length,
// a line and column that the text has). A text nested deeper than the
// parser allows ends with its located error, never by running out of stack.
//
// Run with scripts/fuzz script_parser_fuzzer <seconds>.

#include "scripting/engine/parser/Parser.h"
#include "scripting/engine/parser/ScriptCharacters.h"
#include "tests/fuzz/ScriptErrorCheck.h"

#include <cstdint>
#include <limits>

namespace
{

using RootObject = vantor::VantorJavascriptEngine::RootObject;

void compile (const juce::String& code, bool asExpression)
{
    RootObject::Ptr root (new RootObject());
    root->getSpecialData().globals = new juce::DynamicObject();
    root->getSpecialData().callbacks.add (new RootObject::Callback ("onNoteOn", 1, 10.0));

    try
    {
        RootObject::Parser parser (code, "fuzz.js", *root);
        parser.preprocessDeclarations (code, "fuzz.js");

        if (asExpression)
        {
            auto e = parser.readExpression();
            juce::ignoreUnused (e);
        }
        else
        {
            auto block = parser.readBlock();
            parser.expect (RootObject::TokenTypes::eof);
        }
    }
    catch (const RootObject::Error& e)
    {
        // Positions count in the text as the tokenizer reads it.
        vantor::fuzz::checkErrorLiesInside (e, vantor::ScriptCharacters::makeWellFormed (code), "fuzz.js");
    }

    // What the compile registered goes with the root.
    root->getSpecialData().clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto code = juce::String::fromUTF8 (reinterpret_cast<const char*> (data),
                                              (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));

    compile (code, false);
    compile (code, true);
    return 0;
}
