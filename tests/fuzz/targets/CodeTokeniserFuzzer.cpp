// libFuzzer target: the input is a document for a code view (any bytes,
// made well-formed UTF-8 first, as documentation pages and scripts are
// before they reach an editor). It is read to its end with each colouring
// tokeniser a code view uses: the script tokeniser in plain reading and
// with its scoped-statement layer, the markdown source tokeniser and the
// snippet tokeniser. Every call must advance the iterator or find it at the
// document's end (an editor would otherwise tokenise for ever), the types
// must lie in each scheme, and at the end a call reads nothing.
//
// Run with scripts/fuzz code_tokeniser_fuzzer <seconds>; the seeds are
// tests/fuzz/corpus/code_tokeniser/.

#include "docs/elements/MarkdownCodeTokeniser.h"
#include "editor/tokenisers/JavascriptTokeniser.h"
#include "scripting/engine/parser/ScriptCharacters.h"

#include <cstdint>
#include <cstdlib>

namespace
{

void check (bool condition)
{
    if (! condition)
        std::abort();
}

void readToEnd (juce::CodeTokeniser& t, juce::CodeDocument& doc, int numTypes)
{
    juce::CodeDocument::Iterator it (doc);
    const auto end = doc.getNumCharacters();

    while (it.getPosition() < end && ! it.isEOF())
    {
        const auto start = it.getPosition();
        const auto type = t.readNextToken (it);
        check (it.getPosition() > start);
        check (type >= 0 && type < numTypes);
    }

    const auto atEnd = it.getPosition();
    check (t.readNextToken (it) == 0);
    check (it.getPosition() == atEnd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // JUCE's string constructors must never see malformed bytes.
    juce::CodeDocument doc;
    doc.replaceAllContent (vantor::ScriptCharacters::fromUtf8Bytes (reinterpret_cast<const char*> (data), size));

    vantor::JavascriptTokeniser plain;
    readToEnd (plain, doc, plain.getDefaultColourScheme().types.size());

    // The scoped layer, twice over the same document (a second pass from
    // position 0 starts afresh).
    vantor::JavascriptTokeniser scoped;
    scoped.setScopedStatementReading (true);
    readToEnd (scoped, doc, scoped.getDefaultColourScheme().types.size());
    readToEnd (scoped, doc, scoped.getDefaultColourScheme().types.size());
    check (scoped.getNumOpenScopes() <= doc.getNumCharacters());

    vantor::MarkdownCodeTokeniser markdown;
    readToEnd (markdown, doc, markdown.getDefaultColourScheme().types.size());

    vantor::MarkdownParser::SnippetTokeniser snippet;
    readToEnd (snippet, doc, snippet.getDefaultColourScheme().types.size());
    return 0;
}
