// Typing into the code editor: 200 characters at line 5,000 of a
// 10,000-line script, one `insert` per keystroke in an 800 x 600
// mcl::TextEditor (its layout of the changed rows, view update, scroll to
// the caret and bracket matching included; the text holds brackets, so that
// most keystrokes match one). Beside it JUCE's own juce::CodeEditorComponent
// of the same size types the same characters into the same text
// (`insertTextAtCaret`). Reports microseconds per keystroke ("ours_us",
// "juce_us") and "ours_over_juce".

#include "editor/mcl/editor/TextEditor.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{

using Clock = std::chrono::steady_clock;
constexpr int numLines = 10000;
constexpr int numKeystrokes = 200;

juce::String scriptLines()
{
    juce::MemoryOutputStream text;

    for (int i = 0; i < numLines; ++i)
        text << "    value = compute (value[" << i << "], { " << i << " });\n";

    return text.toString();
}

juce::String typedText()
{
    return juce::String::repeatedString ("x = f(a[1]) + 2; ", 20).substring (0, numKeystrokes);
}

double typeIntoOurs (const juce::String& text, const juce::Font& font)
{
    juce::CodeDocument code;
    code.replaceAllContent (text);
    code.getUndoManager().clearUndoHistory();
    mcl::TextDocument doc (code, font, 1.33f);
    mcl::TextEditor editor (doc);
    editor.setSize (800, 600);
    doc.setSelections ({ mcl::Selection (5000, 4, 5000, 4) }, false);

    const auto typed = typedText();
    const auto start = Clock::now();

    for (int i = 0; i < typed.length(); ++i)
        editor.insert (juce::String::charToString (typed[i]));

    return std::chrono::duration<double> (Clock::now() - start).count();
}

double typeIntoJuce (const juce::String& text)
{
    juce::CodeDocument code;
    code.replaceAllContent (text);
    code.getUndoManager().clearUndoHistory();
    juce::CodeEditorComponent editor (code, nullptr);
    editor.setSize (800, 600);
    editor.moveCaretTo (juce::CodeDocument::Position (code, 5000, 4), false);

    const auto typed = typedText();
    const auto start = Clock::now();

    for (int i = 0; i < typed.length(); ++i)
        editor.insertTextAtCaret (juce::String::charToString (typed[i]));

    return std::chrono::duration<double> (Clock::now() - start).count();
}

void codeEditorTyping (benchmark::State& state)
{
    static const auto text = scriptLines();
    const juce::Font font (juce::Font::getDefaultMonospacedFontName(), 15.0f, juce::Font::plain);
    double oursTime = 0.0, juceTime = 0.0;

    for (auto _ : state)
    {
        const auto seconds = typeIntoOurs (text, font);
        oursTime += seconds;
        state.SetIterationTime (seconds);
        juceTime += typeIntoJuce (text);
    }

    const auto n = (double) state.iterations() * numKeystrokes;
    state.counters["ours_us"] = 1.0e6 * oursTime / n;
    state.counters["juce_us"] = 1.0e6 * juceTime / n;
    state.counters["ours_over_juce"] = oursTime / juceTime;
}

} // namespace

BENCHMARK (codeEditorTyping)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);
