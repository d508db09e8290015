// libFuzzer target: the input is the text of a script (any bytes, UTF-8 or
// not). It is read token by token to its end, with the type annotations a
// parser would skip at every ":". Whatever the bytes, this must end without
// a crash or undefined behaviour, every token must start after the previous
// one, the end must keep answering "$eof", and every error must be a located
// error that lies inside the text (a character index from 0 to the text's
// length, a line and column that the text has; malformed UTF-8 counts as the
// U+FFFD it is read as).
//
// Run with scripts/fuzz script_tokenizer_fuzzer <seconds>.

#include "scripting/engine/parser/ScriptCharacters.h"
#include "tests/fuzz/ScriptErrorCheck.h"
#include "scripting/engine/parser/TokenIterator.h"

#include <cstdint>
#include <limits>

namespace
{

using RootObject = vantor::VantorJavascriptEngine::RootObject;
using TokenIterator = RootObject::TokenIterator;
using TokenTypes = RootObject::TokenTypes;

using vantor::fuzz::check;

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto code = juce::String::fromUTF8 (reinterpret_cast<const char*> (data),
                                              (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));

    try
    {
        TokenIterator it (code, "fuzz.js");
        int lastStart = -1;

        while (it.currentType != TokenTypes::eof)
        {
            const auto start = it.location.getCharIndex();
            check (start > lastStart);
            lastStart = start;

            check (TokenIterator::getTokenName (it.currentType).isNotEmpty());

            if (it.currentType == TokenTypes::colon)
                it.skipTypeAnnotation();
            else
                it.skip();
        }

        it.skip();
        check (it.currentType == TokenTypes::eof);
    }
    catch (const RootObject::Error& e)
    {
        // Positions count in the text as the tokenizer reads it.
        vantor::fuzz::checkErrorLiesInside (e, vantor::ScriptCharacters::makeWellFormed (code), "fuzz.js");
    }

    RootObject::CodeLocation (code, "C:\\Scripts\\fuzz.js").getCallbackName();
    return 0;
}
