/*
 * Presses each key of one table twice in a fresh editor, for every pairing of seven short texts
 * with three caret sets, and looks only at where the carets end up, not at the resulting text. A
 * head passes when clamping it to the document gives it back unchanged. Since each combination
 * builds its own fixture, a failure belongs to the text, caret set and key printed with it.
 */
#include "editor/mcl/editor/TextEditor.h"

#include "tests/editor/mcl/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace mcl
{
namespace
{

juce::KeyPress key (int code, int mods = 0, juce::juce_wchar text = 0)
{
    return juce::KeyPress (code, juce::ModifierKeys (mods), text);
}

juce::String escaped (const juce::String& s)
{
    // Breaks become visible escapes, so a failure message stays on one line and CR LF can be told
    // from a lone LF.
    return s.replace ("\r", "\\r").replace ("\n", "\\n");
}

// Every editing and moving key, pressed twice at the start and the end of
// small documents (empty, CR LF, braces, blanks), with one caret and with
// four (two pairs on the same place): no caret leaves the document.
TEST (TextEditorKeys, KeysAtTheDocumentEndsKeepCaretsInside)
{
    using KP = juce::KeyPress;
    // JUCE maps commandModifier to Ctrl on Windows and Linux and to Cmd on macOS.
    const int cmd = juce::ModifierKeys::commandModifier;
    const int shift = juce::ModifierKeys::shiftModifier;
    const int alt = juce::ModifierKeys::altModifier;

    const juce::KeyPress keys[] = {
        key (KP::backspaceKey, 0, 8), key (KP::deleteKey), key (KP::backspaceKey, cmd, 8), key (KP::deleteKey, cmd),
        key (KP::returnKey, 0, '\r'), key (KP::returnKey, shift, '\r'), key (KP::returnKey, cmd, '\r'),
        key (KP::tabKey, shift, '\t'), key (KP::tabKey, 0, '\t'), key (KP::upKey, cmd | alt), key (KP::downKey, cmd | alt),
        key (KP::downKey, cmd | shift), key (KP::upKey, cmd | shift), key ('d', cmd), key ('(', 0, '('), key (')', 0, ')'),
        key ('"', 0, '"'), key (KP::leftKey), key (KP::rightKey), key (KP::upKey), key (KP::downKey), key (KP::homeKey),
        key (KP::endKey), key (KP::leftKey, cmd), key (KP::rightKey, cmd), key ('z', cmd), key ('z', cmd | shift),
        key ('e', cmd), key ('+', cmd, '+'), key ('-', cmd, '-'),
    };

    const char* texts[] = { "", "a", "\r\n", "x\r\n", "{\n}", "\t\n\t", "ab\r\ncd\r\n" };

    for (const auto* text : texts)
    {
        for (int carets = 0; carets < 3; ++carets)
        {
            for (const auto& k : keys)
            {
                test::EditorFixture f (text);
                auto& d = f.document();
                // If an empty text counts no lines, jmax keeps the row at 0 instead of -1.
                const auto last = juce::jmax (0, d.getNumLines() - 1);
                const Selection end (last, d.getLineText (last).length(), last, d.getLineText (last).length());
                const Selection start (0, 0, 0, 0);

                if (carets == 0)
                    f.select ({ start });
                else if (carets == 1)
                    f.select ({ end });
                else
                    f.select ({ start, end, start, end });

                f.editor->keyPressed (k);
                // The second press starts from what the first one left, such as a removed line
                // break or an added caret.
                f.editor->keyPressed (k);

                for (const auto& s : d.getSelections())
                    EXPECT_EQ (d.clamped (s.head), s.head)
                        << escaped (text) << ", caret set " << carets << ", key " << k.getTextDescription() << ": head "
                        << s.head.toString() << " in " << escaped (f.code().getAllContent());
            }
        }
    }
}

} // namespace
} // namespace mcl
