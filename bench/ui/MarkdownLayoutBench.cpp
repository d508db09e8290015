// Markdown text laid out at a width of 400: a paragraph of words with bold
// words, code spans and links every few words, and one word of as many
// characters without a blank, of 100 000 and 200 000 characters, beside
// JUCE's own juce::TextLayout laying out the same attributed text at the
// same width. Each benchmark times both in turns and reports ms per layout
// of each ("ours_ms", "juce_ms"), "ours_over_juce", and "ours_growth": the
// time over that of the text of half the size (linear time: about 2).

#include "docs/elements/MarkdownBlockText.h"
#include "docs/elements/MarkdownTextLayout.h"
#include "ui/infrastructure/InterfaceFonts.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{

using namespace vantor;
using Clock = std::chrono::steady_clock;

juce::AttributedString wordsText (int numCharacters)
{
    const auto plain = getLatoRegular (18.0f);
    const auto bold = getLatoBold (18.0f);
    const auto code = getCodeFont (18.0f);
    auto link = plain;
    link.setUnderline (true);

    // Made as the parser makes a block's text (appending to an attributed
    // text copies all of it).
    MarkdownBlockText block;

    for (int i = 0; block.getLength() < numCharacters; ++i)
    {
        const auto& font = (i % 7 == 3) ? bold : (i % 11 == 5) ? code : (i % 13 == 8) ? link : plain;
        block.append (i % 3 == 0 ? "documentation " : "word ", font, juce::Colours::white);
    }

    return block.toAttributedString();
}

juce::AttributedString oneWord (int numCharacters)
{
    juce::AttributedString s;
    s.append (juce::String::repeatedString ("x", numCharacters), getLatoRegular (18.0f));
    return s;
}

double layOutOnce (const juce::AttributedString& text)
{
    const auto start = Clock::now();
    const MarkdownTextLayout layout (text, 400.0f);
    benchmark::DoNotOptimize (layout.getHeight());
    return std::chrono::duration<double> (Clock::now() - start).count();
}

double juceLayOutOnce (const juce::AttributedString& text)
{
    const auto start = Clock::now();
    juce::TextLayout layout;
    layout.createLayout (text, 400.0f);
    benchmark::DoNotOptimize (layout.getHeight());
    return std::chrono::duration<double> (Clock::now() - start).count();
}

void run (benchmark::State& state, juce::AttributedString (*makeText) (int))
{
    const juce::SharedResourcePointer<EmbeddedTypefaces> typefaces;
    const auto text = makeText ((int) state.range (0));
    const auto half = makeText ((int) state.range (0) / 2);
    double ours = 0.0, oursHalf = 0.0, juceTime = 0.0;

    for (auto _ : state)
    {
        const auto seconds = layOutOnce (text);
        ours += seconds;
        state.SetIterationTime (seconds);
        oursHalf += layOutOnce (half);
        juceTime += juceLayOutOnce (text);
    }

    const auto n = (double) state.iterations();
    state.counters["ours_ms"] = 1000.0 * ours / n;
    state.counters["juce_ms"] = 1000.0 * juceTime / n;
    state.counters["ours_over_juce"] = ours / juceTime;
    state.counters["ours_growth"] = ours / oursHalf;
}

void markdownLayoutWords (benchmark::State& state) { run (state, wordsText); }
void markdownLayoutOneWord (benchmark::State& state) { run (state, oneWord); }

} // namespace

BENCHMARK (markdownLayoutWords)->Arg (100000)->Arg (200000)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (markdownLayoutOneWord)->Arg (100000)->Arg (200000)->UseManualTime()->Unit (benchmark::kMillisecond);
