// The completion tokens' work on the message thread.
//
// `localTokens`: the words of a code document of 10,000 lines holding
// 20,000 distinct words (two per line, each line also repeating a word of
// an earlier line), as the autocomplete popup scans them at every opening.
// Beside it the same scan with the words already taken kept in a list
// searched from its start (the quadratic form). Reports milliseconds per
// scan of both ("hash_ms", "list_ms") and "list_over_hash"; the two token
// lists are compared and "identical" is 1 when they are equal.
//
// `hasMatchesWhileLocked`: the editor's look-up while a rebuild holds the
// collection's write lock (a provider waits inside it): microseconds per
// answer ("answer_us"), which must stay far below a millisecond.

#include "editor/mcl/document/CharacterClasses.h"
#include "editor/mcl/tokens/TokenProviders.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{

using Clock = std::chrono::steady_clock;

juce::String wordFor (int i)
{
    // Distinct words of letters alone (digits would end no word, but keep
    // them readable).
    juce::String w ("w");

    for (int n = i; n > 0; n /= 26)
        w << juce::String::charToString ((juce::juce_wchar) ('a' + n % 26));

    return w + "_x";
}

juce::String documentText()
{
    juce::MemoryOutputStream text;

    for (int line = 0; line < 10000; ++line)
        text << "    " << wordFor (2 * line) << " = " << wordFor (2 * line + 1) << " + " << wordFor (line) << ";\n";

    return text.toString();
}

// The scan with a list of the words taken, searched linearly.
void addLocalTokensWithList (mcl::TokenCollection::List& tokens, const juce::String& text)
{
    juce::StringArray taken;
    int line = 1;
    auto wordStart = text.getCharPointer();
    int wordLength = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto here = p;
        const auto c = p.getAndAdvance();

        if (c == '_' || mcl::CharacterClasses::isLetter (c) || (wordLength > 0 && mcl::CharacterClasses::isAlphaNumeric (c)))
        {
            if (wordLength++ == 0)
                wordStart = here;

            continue;
        }

        if (wordLength >= 3 && wordLength <= 59)
        {
            juce::String word (wordStart, here);

            if (! taken.contains (word))
            {
                taken.add (word);
                auto* t = new mcl::TokenCollection::Token (word);
                t->priority = -100;
                t->colour = juce::Colour (0xFF808080);
                t->description = "local token, first occurrence at `Line " + juce::String (line) + "`";
                tokens.add (t);
            }
        }

        wordLength = 0;

        if (c == '\n' || (c == '\r' && *p != '\n'))
            ++line;
    }
}

bool sameTokens (const mcl::TokenCollection::List& a, const mcl::TokenCollection::List& b)
{
    if (a.size() != b.size())
        return false;

    for (int i = 0; i < a.size(); ++i)
        if (a[i]->text != b[i]->text || a[i]->description != b[i]->description || a[i]->priority != b[i]->priority
            || a[i]->colour != b[i]->colour)
            return false;

    return true;
}

void localTokens (benchmark::State& state)
{
    juce::CodeDocument doc;
    doc.replaceAllContent (documentText());

    double hashTime = 0.0, listTime = 0.0;
    bool identical = true;

    for (auto _ : state)
    {
        mcl::TokenCollection::List hashed, listed;

        auto start = Clock::now();
        mcl::SimpleDocumentTokenProvider::addLocalTokens (hashed, doc);
        const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();
        hashTime += seconds;
        state.SetIterationTime (seconds);

        start = Clock::now();
        addLocalTokensWithList (listed, doc.getAllContent());
        listTime += std::chrono::duration<double> (Clock::now() - start).count();

        identical = identical && sameTokens (hashed, listed) && hashed.size() == 20000;
    }

    const auto n = (double) state.iterations();
    state.counters["hash_ms"] = 1.0e3 * hashTime / n;
    state.counters["list_ms"] = 1.0e3 * listTime / n;
    state.counters["list_over_hash"] = listTime / hashTime;
    state.counters["identical"] = identical ? 1.0 : 0.0;
}

struct WaitingProvider : public mcl::TokenCollection::Provider
{
    void collectTokens (mcl::TokenCollection::List&) override
    {
        inside = true;

        while (! release.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    std::atomic<bool> inside { false }, release { false };
};

void hasMatchesWhileLocked (benchmark::State& state)
{
    mcl::TokenCollection collection ("Bench");
    auto* provider = new WaitingProvider();
    collection.addProvider (provider);

    // Bounded: a rebuild that never begins leaves the figure out.
    const auto deadline = Clock::now() + std::chrono::seconds (10);

    while (! provider->inside.load() && Clock::now() < deadline)
        std::this_thread::yield();

    if (! provider->inside.load())
    {
        provider->release = true;
        state.SkipWithError ("the rebuild did not begin");
        return;
    }

    int trueAnswers = 0;
    const auto start = Clock::now();

    for (auto _ : state)
        trueAnswers += collection.hasMatches ("ab", {}, 0) ? 1 : 0;

    const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();
    provider->release = true;

    state.counters["answer_us"] = 1.0e6 * seconds / (double) state.iterations();
    state.counters["true_answers"] = trueAnswers;
}

} // namespace

BENCHMARK (localTokens)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (hasMatchesWhileLocked)->Unit (benchmark::kMicrosecond);
