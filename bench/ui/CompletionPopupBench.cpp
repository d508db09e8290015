// The completion popup's work per keystroke: `setInput` over a collection
// of 20,000 tokens (plus the words of a 2,000-line document) for inputs of
// one to six characters, the first of which match thousands of tokens (the
// list then stops at 8193 items). Reports milliseconds per `setInput`
// ("setInput_ms"), the most items one input gave ("most_items", at most
// 8193) and the number of tokens the popup walks ("tokens").

#include "editor/mcl/editor/TextEditor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace
{

using Clock = std::chrono::steady_clock;

struct ManyTokens : public mcl::TokenCollection::Provider
{
    void collectTokens (mcl::TokenCollection::List& tokens) override
    {
        for (int i = 0; i < 20000; ++i)
        {
            auto* t = new mcl::TokenCollection::Token ("set" + juce::String::toHexString (i * 7919) + "Value");
            t->priority = i % 7;
            tokens.add (t);
        }
    }
};

void completionPopupSetInput (benchmark::State& state)
{
    mcl::TokenCollection::Ptr collection = new mcl::TokenCollection ("Bench");
    collection->addProvider (new ManyTokens());

    // The list is published by the rebuild thread before it ends.
    const auto deadline = Clock::now() + std::chrono::seconds (60);

    while ((collection->isRebuildPending() || collection->isThreadRunning()) && Clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    juce::MemoryOutputStream text;

    for (int line = 0; line < 2000; ++line)
        text << "    local value" << line << " = settings.get (" << line << ");\n";

    juce::CodeDocument code;
    code.replaceAllContent (text.toString());
    mcl::TextDocument doc (code, juce::Font (juce::Font::getDefaultMonospacedFontName(), 15.0f, juce::Font::plain), 1.33f);
    mcl::TextEditor editor (doc, collection);
    editor.setSize (800, 600);
    mcl::Autocomplete popup (collection, "s", {}, 0, &editor);

    const juce::StringArray inputs { "s", "se", "set", "set1", "set1a", "set1aB" };
    double seconds = 0.0;
    int calls = 0, mostItems = 0;

    for (auto _ : state)
    {
        double iteration = 0.0;

        for (const auto& input : inputs)
        {
            const auto start = Clock::now();
            popup.setInput (input, {}, 0);
            iteration += std::chrono::duration<double> (Clock::now() - start).count();
            ++calls;
            mostItems = juce::jmax (mostItems, popup.getNumItems());
        }

        seconds += iteration;
        state.SetIterationTime (iteration);
    }

    state.counters["setInput_ms"] = 1.0e3 * seconds / juce::jmax (1, calls);
    state.counters["most_items"] = mostItems;
    state.counters["tokens"] = (double) collection->getTokens().size();
}

} // namespace

BENCHMARK (completionPopupSetInput)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
