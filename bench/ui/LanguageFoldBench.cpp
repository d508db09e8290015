// The fold-range rebuilds the code editor runs after every edit over several
// rows, each over a whole document of 10,000 lines: the C-like builder over
// a script of nested braces, comments and strings, the XML builder over a
// preset-like document of nested elements and over one of unclosed tags
// (tags are paired through a stack of open tags per name), and one rebuild
// of the Faust completion table.

#include "editor/mcl/tokens/FaustLibraryTokenProvider.h"
#include "editor/mcl/tokens/Languages.h"

#include <benchmark/benchmark.h>

namespace
{

struct CLike : public mcl::LanguageManager
{
    juce::CodeTokeniser* createTokeniser() override { return nullptr; }
    juce::Identifier getLanguageIdentifier() const override { return "BenchCLike"; }
    void rewriteBookmarkTitle (juce::String&) override {}
    void registerTokenProviders (mcl::TokenCollection*) override {}
};

juce::String cLikeText()
{
    juce::String text;

    for (int block = 0; block < 1000; ++block)
    {
        text << "function f" << block << "(a, b) // a comment {\n{\n";
        text << "    if (a > b)\n    {\n        var s = \"text { } \";\n    }\n";
        text << "    /* a block\n       comment */\n    return a;\n}\n";
    }

    return text; // 10 lines per block
}

juce::String xmlText()
{
    juce::String text ("<?xml version=\"1.0\"?>\n<Preset>\n");

    for (int group = 0; group < 1250; ++group)
    {
        text << "  <Group name=\"g" << group << "\" ID=\"" << group << "\">\n";
        text << "    <Sample FileName=\"a.wav\"\n            Root=\"60\"/>\n";
        text << "    <Child>\n      <Value x=\"1\"/>\n    </Child>\n";
        text << "    <Sample FileName=\"b.wav\"/>\n  </Group>\n";
    }

    return text + "</Preset>\n"; // about 10,000 lines
}

// 10,000 lines of tags that are never closed, as HTML-like text writes
// them: a walk over the later tags of each would be quadratic.
juce::String unclosedXmlText()
{
    juce::String text;

    for (int line = 0; line < 10000; ++line)
        text << "<p>paragraph " << line << "<br>\n";

    return text;
}

template <typename Language>
void foldRebuild (benchmark::State& state, juce::String (*makeText)())
{
    juce::CodeDocument doc;
    doc.replaceAllContent (makeText());
    Language language;
    state.counters["lines"] = doc.getNumLines();

    for (auto _ : state)
    {
        auto roots = language.createFoldRanges (doc);
        benchmark::DoNotOptimize (roots.size());
    }
}

void cLikeFoldRebuild10000Lines (benchmark::State& state)
{
    foldRebuild<CLike> (state, cLikeText);
}

void xmlFoldRebuild10000Lines (benchmark::State& state)
{
    foldRebuild<mcl::XmlLanguage> (state, xmlText);
}

void xmlUnclosedFoldRebuild10000Lines (benchmark::State& state)
{
    foldRebuild<mcl::XmlLanguage> (state, unclosedXmlText);
}

void faustTokenRebuild (benchmark::State& state)
{
    for (auto _ : state)
    {
        mcl::TokenCollection::List tokens;
        mcl::FaustLibraryTokenProvider().collectTokens (tokens);
        benchmark::DoNotOptimize (tokens.size());
    }
}

} // namespace

BENCHMARK (cLikeFoldRebuild10000Lines)->Unit (benchmark::kMillisecond);
BENCHMARK (xmlFoldRebuild10000Lines)->Unit (benchmark::kMillisecond);
BENCHMARK (xmlUnclosedFoldRebuild10000Lines)->Unit (benchmark::kMillisecond);
BENCHMARK (faustTokenRebuild)->Unit (benchmark::kMillisecond);
