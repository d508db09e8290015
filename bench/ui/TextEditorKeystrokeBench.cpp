// One keystroke in the code editor, painting included: '(' (the automatic
// closing pair, which counts brackets over the whole document) and Return
// (the new line keeps its indent), typed through `keyPressed` at line 5,000
// of a 10,000-line script in an 800 x 600 mcl::TextEditor, each followed by
// a paint of the whole editor with its layers into an image. Beside it
// JUCE's juce::CodeEditorComponent of the same size takes the same key
// presses over the same text and paints the same way. Reports microseconds
// per keystroke ("ours_us", "juce_us") and "ours_over_juce".

#include "editor/mcl/editor/TextEditor.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{

using Clock = std::chrono::steady_clock;
constexpr int numLines = 10000;
constexpr int numKeystrokes = 50;
constexpr int width = 800, height = 600;

juce::String scriptLines()
{
    juce::MemoryOutputStream text;

    for (int i = 0; i < numLines; ++i)
        text << "    value = compute (value[" << i << "], { " << i << " });\n";

    return text.toString();
}

juce::KeyPress keyFor (int which)
{
    return which == 0 ? juce::KeyPress ('(', 0, '(') : juce::KeyPress (juce::KeyPress::returnKey, 0, '\r');
}

template <typename Editor>
double typeAndPaint (Editor& editor, const juce::KeyPress& key)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    const auto start = Clock::now();

    for (int i = 0; i < numKeystrokes; ++i)
    {
        editor.keyPressed (key);
        juce::Graphics g (image);
        editor.paintEntireComponent (g, false);
    }

    return std::chrono::duration<double> (Clock::now() - start).count();
}

double ours (const juce::String& text, const juce::KeyPress& key)
{
    juce::CodeDocument code;
    code.replaceAllContent (text);
    code.getUndoManager().clearUndoHistory();
    const juce::Font font (juce::Font::getDefaultMonospacedFontName(), 15.0f, juce::Font::plain);
    mcl::TextDocument doc (code, font, 1.33f);
    mcl::TextEditor editor (doc);
    editor.setSize (width, height);
    doc.setSelections ({ mcl::Selection (5000, 4, 5000, 4) }, false);
    return typeAndPaint (editor, key);
}

double theirs (const juce::String& text, const juce::KeyPress& key)
{
    juce::CodeDocument code;
    code.replaceAllContent (text);
    code.getUndoManager().clearUndoHistory();
    juce::CPlusPlusCodeTokeniser tokeniser;
    juce::CodeEditorComponent editor (code, &tokeniser);
    editor.setSize (width, height);
    editor.moveCaretTo (juce::CodeDocument::Position (code, 5000, 4), false);
    return typeAndPaint (editor, key);
}

void codeEditorKeystroke (benchmark::State& state)
{
    static const auto text = scriptLines();
    const auto key = keyFor ((int) state.range (0));
    double oursTime = 0.0, juceTime = 0.0;

    for (auto _ : state)
    {
        const auto seconds = ours (text, key);
        oursTime += seconds;
        state.SetIterationTime (seconds);
        juceTime += theirs (text, key);
    }

    const auto n = (double) state.iterations() * numKeystrokes;
    state.counters["ours_us"] = 1.0e6 * oursTime / n;
    state.counters["juce_us"] = 1.0e6 * juceTime / n;
    state.counters["ours_over_juce"] = oursTime / juceTime;
}

} // namespace

// key 0: '(' with its closing pair; key 1: Return.
BENCHMARK (codeEditorKeystroke)->Arg (0)->Arg (1)->ArgNames ({ "key" })->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);
