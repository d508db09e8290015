// The modal text input on a live message loop with a running scripted
// interface: how it ends (Return, Escape, focus loss, a newer request), the
// callback on the script thread after the editor went, and the editor's
// place, size, font and colours.

#include "scripting/content/TextInputData.h"
#include "tests/scripting/content/ContentTestSupport.h"
#include "tests/support/TestSupport.h"
#include "ui/interface/ScriptContentComponent.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{
// "K" a panel at 50, 60 (120 x 40); f (ok, text) appends both to "result"
// and notes the thread it runs on.
struct InputFixture : public RunningContentFixture
{
    InputFixture()
        : RunningContentFixture ("var result = [];\n"
                                 "const var K = Content.addPanel(\"K\", 50, 60);\n"
                                 "K.set(\"width\", 120); K.set(\"height\", 40);\n"
                                 "function f(ok, text) { TestContent.noteThread(); result.push(ok); result.push(text); }\n")
    {
        cc = std::make_unique<ScriptContentComponent> (module);
        cc->setSize (400, 300);
    }

    TextInputData* request() const { return dynamic_cast<TextInputData*> (cc->getCurrentTextInput()); }

    // Asks for an input and waits until its editor shows.
    juce::TextEditor* ask (const juce::String& properties)
    {
        auto* before = request();
        const auto r = module.run ("Content.showModalTextInput(" + properties + ", f);");
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();

        // The interface still holds the one before until the new one
        // arrives: a new request is another object.
        TextInputData* shown = nullptr;
        EXPECT_TRUE (pumpUntil ([&] { shown = request(); return shown != nullptr && shown != before && shown->getEditor() != nullptr; }))
            << "the editor of " << properties;
        return shown != nullptr ? shown->getEditor() : nullptr;
    }

    static int editorsIn (const juce::Component& c)
    {
        int n = 0;

        for (auto* child : c.getChildren())
            n += dynamic_cast<juce::TextEditor*> (child) != nullptr ? 1 : 0;

        return n;
    }

    juce::Component& panelWidget() { return *cc->getComponentFor (&module.component ("K")); }

    // The calls of f as "ok:text" lines.
    juce::String results()
    {
        juce::StringArray lines;
        const auto all = module.global ("result");

        for (int i = 0; i + 1 < all.size(); i += 2)
            lines.add (juce::String ((bool) all[i] ? "true" : "false") + ":" + all[i + 1].toString());

        return lines.joinIntoString ("|");
    }

    bool waitForCalls (int calls)
    {
        return pumpUntil ([&] { return module.globalSize ("result") >= 2 * calls; });
    }

    std::unique_ptr<ScriptContentComponent> cc;
};
} // namespace

// How an input ends: each once, the callback later than the editor's
// removal, on the script thread.
TEST (ScriptTextInput, ReturnEscapeAndFocusLossEndTheInputOnce)
{
    const struct
    {
        const char* name;
        std::function<void (juce::TextEditor&)> end;
        const char* result;
    } cases[] = {
        { "Return", [] (juce::TextEditor& e) { e.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); }, "true:x" },
        { "Escape", [] (juce::TextEditor& e) { e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); }, "false:x" },
        { "focus loss", [] (juce::TextEditor& e) { e.focusLost (juce::Component::focusChangedByMouseClick); }, "false:x" },
        { "Return, then Escape",
          [] (juce::TextEditor& e)
          {
              e.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
              e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
              e.focusLost (juce::Component::focusChangedByMouseClick);
          },
          "true:x" },
    };

    for (const auto& c : cases)
    {
        InputFixture f;
        auto* editor = f.ask ("{\"text\": \"abc\"}");
        ASSERT_NE (editor, nullptr) << c.name;
        EXPECT_EQ (editor->getText(), "abc");
        EXPECT_EQ (editor->getHighlightedText(), "abc") << "shown fully selected";

        // Typing replaces the selection.
        editor->insertTextAtCaret ("x");
        auto* request = f.request();
        c.end (*editor);

        ASSERT_TRUE (pumpUntil ([&] { return request->isDone(); })) << c.name << ": the input ended";
        EXPECT_EQ (request->getEditor(), nullptr) << c.name;
        EXPECT_EQ (InputFixture::editorsIn (*f.cc), 0) << c.name << ": the editor was removed";

        ASSERT_TRUE (f.waitForCalls (1)) << c.name << ": the callback";
        pumpFor (50);
        EXPECT_EQ (f.results(), c.result) << c.name;
        EXPECT_NE (f.module.scriptThread.load(), juce::Thread::getCurrentThreadId()) << c.name << ": on the script thread";
    }
}

TEST (ScriptTextInput, ANewerRequestReplacesTheShownOneWithoutItsCallback)
{
    InputFixture f;
    auto* first = f.ask ("{\"text\": \"one\"}");
    ASSERT_NE (first, nullptr);

    auto* second = f.ask ("{\"text\": \"two\"}");
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (InputFixture::editorsIn (*f.cc), 1) << "the first editor went with its request";
    EXPECT_EQ (second->getText(), "two");

    second->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (f.waitForCalls (1)) << "the second callback";
    pumpFor (50);
    EXPECT_EQ (f.results(), "true:two") << "the first callback never ran";
}

// The interface that showed it goes (the editor is built anew): the next
// one shows the running input again; one that is done is not shown again.
TEST (ScriptTextInput, ARunningInputShowsAgainOnTheInterfaceThatReplacesItsOwn)
{
    InputFixture f;
    ASSERT_NE (f.ask ("{\"text\": \"abc\"}"), nullptr);
    auto* request = f.request();

    f.cc.reset();
    f.cc = std::make_unique<ScriptContentComponent> (f.module);
    f.cc->setSize (400, 300);
    ASSERT_EQ (f.request(), request);
    ASSERT_NE (request->getEditor(), nullptr);
    EXPECT_EQ (request->getEditor()->getParentComponent(), f.cc.get());

    request->getEditor()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpUntil ([&] { return request->isDone(); })) << "the input ended";

    f.cc.reset();
    f.cc = std::make_unique<ScriptContentComponent> (f.module);
    EXPECT_EQ (InputFixture::editorsIn (*f.cc), 0);
    ASSERT_TRUE (f.waitForCalls (1));
    EXPECT_EQ (f.results(), "true:abc");
}

// Place, size, font and colours of the editor.
TEST (ScriptTextInput, TheEditorTakesItsPlaceFontAndColours)
{
    InputFixture f;

    // No "fontName": height 14 whatever "fontSize"; "width" 0 with "height"
    // 30: the full-width 20-pixel editor.
    auto* editor = f.ask ("{\"fontSize\": 30, \"width\": 0, \"height\": 30}");
    ASSERT_NE (editor, nullptr);
    EXPECT_FLOAT_EQ (editor->getFont().getHeight(), 14.0f);
    EXPECT_EQ (editor->getParentComponent(), f.cc.get());
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 400, 20));

    // Colours: the defaults, the highlight the text colour at alpha 0x80.
    EXPECT_EQ (editor->findColour (juce::TextEditor::backgroundColourId), juce::Colour (0x88000000));
    EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId), juce::Colour (0xAAFFFFFF));
    EXPECT_EQ (editor->findColour (juce::TextEditor::highlightColourId), juce::Colour (0x80FFFFFF));
    EXPECT_EQ (editor->findColour (juce::TextEditor::highlightedTextColourId), juce::Colour (0xFF000000));
    EXPECT_EQ (editor->findColour (juce::TextEditor::focusedOutlineColourId), juce::Colour (0x00000000));
    EXPECT_EQ (editor->getJustificationType().getFlags(), juce::Justification::centred);

    // Over K: its bounds are the parent's.
    editor = f.ask ("{\"parentComponent\": \"K\", \"x\": 5, \"y\": 6, \"width\": 100, \"height\": 24, "
                    "\"textColour\": \"0x40102030\", \"bgColour\": 4278190335, \"alignment\": \"left\", "
                    "\"fontName\": \"Sans\", \"fontSize\": 18}");
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getParentComponent(), &f.panelWidget());
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (5, 6, 100, 24));
    EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId), juce::Colour (0x40102030));
    EXPECT_EQ (editor->findColour (juce::TextEditor::highlightColourId), juce::Colour (0x80102030));
    EXPECT_EQ (editor->findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xFF0000FF));
    EXPECT_EQ (editor->getJustificationType().getFlags(), juce::Justification::left);
    EXPECT_FLOAT_EQ (editor->getFont().getHeight(), 18.0f);

    editor = f.ask ("{\"parentComponent\": \"K\"}");
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 120, 20)) << "the full width of K";

    // An unknown parent and an unknown alignment: the whole interface,
    // centred.
    editor = f.ask ("{\"parentComponent\": \"Nothing\", \"alignment\": \"sideways\"}");
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getParentComponent(), f.cc.get());
    EXPECT_EQ (editor->getJustificationType().getFlags(), juce::Justification::centred);
}

} // namespace vantor::test
