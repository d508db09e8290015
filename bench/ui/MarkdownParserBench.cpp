// The markdown parser on a large page of mixed blocks (a header, headlines,
// paragraphs with bold, italic, code spans and links, bullet and numbered
// lists, comments, tables, code fences, images and rulers), built by
// repeating one section to 1 MB and to 2 MB, beside Debian's md4c parsing
// the same texts (its callbacks doing nothing). Each benchmark times both
// parsers in turns and reports ms per parse of each ("ours_ms", "md4c_ms"),
// "ours_over_md4c", and, for the 2 MB page, "ours_growth": its time over
// that of the 1 MB page (linear time: about 2). A second pair parses a
// hostile 1 MB page: one paragraph of 250,000 emphasis switches ("*a").

#include "docs/parser/MarkdownParser.h"

#include <benchmark/benchmark.h>

#include <chrono>

#if CORVANE_HAVE_MD4C
 #include <md4c.h>
#endif

namespace
{

using namespace vantor;
using Clock = std::chrono::steady_clock;

juce::String mixedPage (int targetBytes)
{
    const juce::String section =
        "# Getting started\n\n"
        "Some **bold** text with *italic* words, `code spans` and a [link to a page](/manual/page#anchor).  \n"
        "The paragraph goes on on a second line with more words to wrap and [another link](https://example.com).\n\n"
        "- a bullet item with `code`\n"
        "- another item with a [link](/x)\n"
        "- third item\n\n"
        "1. first step\n"
        "2. second step that goes on\n"
        "3. third step\n\n"
        "> A comment that explains something **important**.\n\n"
        "| Name | Value | Notes |\n"
        "| --- | --- | :120 |\n"
        "| Attack | 10 ms | the *start* |\n"
        "| Release | 200 ms | the `end` |\n\n"
        "```javascript\nconst var x = 12;\nfunction onNoteOn() { Console.print(x); }\n```\n\n"
        "![An image](/images/picture.png)\n\n"
        "---\n\n"
        "## Details\n\n"
        "More text without any formatting at all, just words, words and words, to make paragraphs of a "
        "typical length in the documentation.\n\n";

    juce::MemoryOutputStream out;
    out << "---\nkeywords: Benchmark\nsummary: A large page\n---\n";

    while ((int) out.getDataSize() < targetBytes)
        out << section;

    return out.toString();
}

juce::String hostilePage (int targetBytes)
{
    juce::MemoryOutputStream out;

    while ((int) out.getDataSize() < targetBytes)
        out << "*a";

    return out.toString();
}

#if CORVANE_HAVE_MD4C
int md4cParse (const std::string& text)
{
    MD_PARSER parser {};
    parser.flags = MD_FLAG_TABLES;
    parser.enter_block = [] (MD_BLOCKTYPE, void*, void*) { return 0; };
    parser.leave_block = [] (MD_BLOCKTYPE, void*, void*) { return 0; };
    parser.enter_span = [] (MD_SPANTYPE, void*, void*) { return 0; };
    parser.leave_span = [] (MD_SPANTYPE, void*, void*) { return 0; };
    parser.text = [] (MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) { return 0; };
    return md_parse (text.data(), (MD_SIZE) text.size(), &parser, nullptr);
}
#endif

// The time of one parse of the text (the previous page's elements are
// deleted before the clock starts).
double parseOnce (MarkdownParser& parser, const juce::String& text, int& elements)
{
    parser.setNewText ({});
    const auto start = Clock::now();
    parser.setNewText (text);
    const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();
    elements = parser.getElements().size();
    return seconds;
}

void run (benchmark::State& state, juce::String (*makePage) (int))
{
    const int megabytes = (int) state.range (0);
    const auto text = makePage (megabytes << 20);
    const auto half = makePage ((megabytes << 20) / 2);
    const auto utf8 = text.toStdString();

    MarkdownParser parser ("");
    double ours = 0.0, oursHalf = 0.0, md4c = 0.0;
    int elements = 0, halfElements = 0;

    for (auto _ : state)
    {
        const auto seconds = parseOnce (parser, text, elements);
        ours += seconds;
        state.SetIterationTime (seconds);

        oursHalf += parseOnce (parser, half, halfElements);

#if CORVANE_HAVE_MD4C
        const auto start = Clock::now();
        benchmark::DoNotOptimize (md4cParse (utf8));
        md4c += std::chrono::duration<double> (Clock::now() - start).count();
#endif
    }

    const auto n = (double) state.iterations();
    state.counters["ours_ms"] = 1000.0 * ours / n;
    state.counters["ours_growth"] = ours / oursHalf; // twice the text over the text
    state.counters["elements"] = elements;
    state.counters["ok"] = parser.getParseResult().wasOk() ? 1 : 0;

#if CORVANE_HAVE_MD4C
    state.counters["md4c_ms"] = 1000.0 * md4c / n;
    state.counters["ours_over_md4c"] = ours / md4c;
#endif
}

void markdownMixedPage (benchmark::State& state) { run (state, mixedPage); }
void markdownEmphasisPage (benchmark::State& state) { run (state, hostilePage); }

} // namespace

// 1 MB and 2 MB; ours_growth compares each with the page of half its size.
BENCHMARK (markdownMixedPage)->Arg (1)->Arg (2)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (markdownEmphasisPage)->Arg (1)->Arg (2)->UseManualTime()->Unit (benchmark::kMillisecond);
