#include "editor/mcl/editor/TextEditor.h"
#include "tests/editor/mcl/editor/EditorTestSupport.h"
#include <gtest/gtest.h>
namespace mcl { namespace {
juce::KeyPress kc (int code, int mods = 0, juce::juce_wchar t = 0) { return juce::KeyPress (code, juce::ModifierKeys (mods), t); }
// Every editing and moving key, pressed twice at the start and the end of
// small documents (empty, CR LF, braces, blanks), with one caret and with
// four (two pairs on the same place): no caret leaves the document.
TEST (TextEditorKeys, KeysAtTheDocumentEndsKeepCaretsInside)
{
    const int cmd = juce::ModifierKeys::commandModifier, sh = juce::ModifierKeys::shiftModifier, alt = juce::ModifierKeys::altModifier;
    const juce::KeyPress keys[] = { kc (juce::KeyPress::backspaceKey, 0, 8), kc (juce::KeyPress::deleteKey), kc (juce::KeyPress::backspaceKey, cmd, 8),
        kc (juce::KeyPress::deleteKey, cmd), kc (juce::KeyPress::returnKey, 0, '\r'), kc (juce::KeyPress::returnKey, sh, '\r'), kc (juce::KeyPress::returnKey, cmd, '\r'),
        kc (juce::KeyPress::tabKey, sh, '\t'), kc (juce::KeyPress::tabKey, 0, '\t'), kc (juce::KeyPress::upKey, cmd | alt), kc (juce::KeyPress::downKey, cmd | alt),
        kc (juce::KeyPress::downKey, cmd | sh), kc (juce::KeyPress::upKey, cmd | sh), kc ('d', cmd), kc ('(', 0, '('), kc (')', 0, ')'), kc ('"', 0, '"'),
        kc (juce::KeyPress::leftKey), kc (juce::KeyPress::rightKey), kc (juce::KeyPress::upKey), kc (juce::KeyPress::downKey), kc (juce::KeyPress::homeKey), kc (juce::KeyPress::endKey),
        kc (juce::KeyPress::leftKey, cmd), kc (juce::KeyPress::rightKey, cmd), kc ('z', cmd), kc ('z', cmd | sh), kc ('e', cmd), kc ('+', cmd, '+'), kc ('-', cmd, '-') };
    const char* texts[] = { "", "a", "\r\n", "x\r\n", "{\n}", "\t\n\t", "ab\r\ncd\r\n" };
    for (auto* text : texts)
        for (int mode = 0; mode < 3; ++mode)
            for (const auto& k : keys)
            {
                test::EditorFixture f (text);
                auto& d = f.document();
                const auto last = juce::jmax (0, d.getNumLines() - 1);
                const Selection end (last, d.getLineText (last).length(), last, d.getLineText (last).length());
                if (mode == 0) f.select ({ Selection (0, 0, 0, 0) });
                if (mode == 1) f.select ({ end });
                if (mode == 2) f.select ({ Selection (0, 0, 0, 0), end, Selection (0, 0, 0, 0), end });
                f.editor->keyPressed (k);
                f.editor->keyPressed (k);
                for (const auto& s : d.getSelections())
                {
                    const auto c = d.clamped (s.head);
                    EXPECT_EQ (c, s.head) << juce::String (text).replace ("\r", "\\r").replace ("\n", "\\n") << " mode " << mode << " key " << k.getTextDescription() << " head " << s.head.toString() << " -> " << f.code().getAllContent().replace ("\r", "\\r").replace ("\n", "\\n");
                }
            }
}
}}
