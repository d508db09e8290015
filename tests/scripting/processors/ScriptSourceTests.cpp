// The source of a scripted module: callback documents and their templates,
// splitting a script into callbacks and merging it back, include
// statements, and compressed script files.

#include "tests/scripting/processors/ScriptModuleTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vantor::test
{
namespace
{

using SnippetDocument = JavascriptProcessor::SnippetDocument;

TEST (ScriptSource, TemplatesFollowTheCallbackAndItsParameters)
{
    // onInit has no function frame around it, so its template is a single space; the other two
    // templates are an empty function followed by a newline and a space.
    EXPECT_EQ (SnippetDocument ("onInit").getTemplateText(), " ");
    EXPECT_EQ (SnippetDocument ("onNoteOn").getTemplateText(), "function onNoteOn()\n{\n\t\n}\n ");
    // The parameter string is split at whitespace and empty pieces are dropped: the two spaces in
    // "number  value" still give two parameters, joined with a comma in the head.
    EXPECT_EQ (SnippetDocument ("onControl", "number  value").getTemplateText(), "function onControl(number, value)\n{\n\t\n}\n ");

    // A new document holds its template and is inactive.
    SnippetDocument d ("onNoteOn");
    EXPECT_EQ (d.getAllContent(), d.getTemplateText());
    EXPECT_FALSE (d.isActive());
    EXPECT_EQ (d.getCurrentText(), d.getTemplateText());
    EXPECT_EQ (d.getNumParameters(), 0);
}

TEST (ScriptSource, ADocumentIsActiveOnlyWithCodeBeyondItsTemplate)
{
    struct Case
    {
        const char* callback;
        const char* parameters;
        juce::String text;
        bool active;
    };

    // Activity is judged with whitespace left out: "function onNoteOn(){}" and the template are
    // then the same text, so the document is inactive. A different name or parameter counts as
    // code, even around an empty body.
    const Case cases[] = {
        { "onNoteOn", "", "function onNoteOn()\n{\n\t\n}\n", false },
        { "onNoteOn", "", "function onNoteOn(){}", false },
        { "onNoteOn", "", "  function onNoteOn()\r\n{\r\n\r\n   }\t\n\n", false },
        { "onNoteOn", "", "function onNoteOn()\n{\n\tvar a = 1;\n}\n", true },
        { "onNoteOn", "", "function onNoteOff()\n{\n\t\n}\n", true },
        { "onControl", "number value", "function onControl(number,value)\n{\n}\n", false },
        { "onControl", "number value", "function onControl(number, other)\n{\n}\n", true },
        { "onInit", "", "", false },
        { "onInit", "", " \t\n\r\v\f ", false },
        { "onInit", "", "var x = 1;", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        SnippetDocument d (c.callback, c.parameters);
        d.setTextNow (c.text);
        EXPECT_EQ (d.isActive(), c.active);
        // An inactive document reads as its template, not as the text it was given: after
        // "function onNoteOn(){}" the current text is the full template with its line breaks.
        EXPECT_EQ (d.getCurrentText(), c.active ? c.text : d.getTemplateText());
    }
}

TEST (ScriptSource, TextSetForLaterIsReadAtOnceAndMovesIntoTheDocument)
{
    SnippetDocument d ("onInit");
    d.setTextLater ("var later = 1;");

    // The compiling thread sees the pending text before the document has it.
    EXPECT_TRUE (d.isActive());
    // getCurrentText prefers the pending text, while getAllContent changes once the message thread
    // has run, which is why the next step pumps messages.
    EXPECT_EQ (d.getCurrentText(), "var later = 1;");

    ASSERT_TRUE (pumpUntil ([&] { return d.getAllContent() == "var later = 1;"; }));
    EXPECT_EQ (d.getCurrentText(), "var later = 1;");
}

// Texts set at once and for later in turn: the last one set is the one the
// document ends with, an empty one among them.
TEST (ScriptSource, TheLastTextSetWinsAlsoWhenItIsEmpty)
{
    struct Step
    {
        bool later;
        juce::String text;
    };

    struct Case
    {
        std::vector<Step> steps;
        juce::String expected;
    };

    // The rows that mix both ways of setting matter most: after "a" for later and "now" at once,
    // the pending "a" has to be dropped, or the notifier would write it over the newer text. The
    // empty rows show that an empty pending text still counts as a text that was set.
    const Case cases[] = {
        { { { true, "var a = 1;" }, { true, "var b = 2;" } }, "var b = 2;" },
        { { { true, "var a = 1;" }, { false, "var now = 1;" } }, "var now = 1;" },
        { { { false, "var now = 1;" }, { true, "var later = 1;" } }, "var later = 1;" },
        { { { false, "var x = 1;" }, { true, "" } }, "" },
        { { { true, "var a = 1;" }, { false, "" } }, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        SnippetDocument d ("onInit");

        for (const auto& step : c.steps)
        {
            if (step.later)
                d.setTextLater (step.text);
            else
                d.setTextNow (step.text);
        }

        // Readers take the last text at once; the document holds it once
        // the notifier ran, and nothing stays pending.
        EXPECT_EQ (d.isActive(), c.expected.isNotEmpty());
        EXPECT_EQ (d.getCurrentText(), c.expected.isNotEmpty() ? c.expected : d.getTemplateText());

        // A fixed wait, not pumpUntil: where the last text was set at once the document already
        // holds the expected text, so a condition would be met immediately and a late overwrite by
        // an older pending text would go unseen.
        pumpFor (30);
        // For an empty last text the document itself is empty, although getCurrentText reads as
        // the template.
        EXPECT_EQ (d.getAllContent(), c.expected);
        EXPECT_EQ (d.isActive(), c.expected.isNotEmpty());
    }
}

//==============================================================================
TEST (ScriptSource, SplittingCutsAtTheLastHeadOfEachCallback)
{
    // Declared before the module, so that it is destroyed after it: the module is built with a
    // pointer to the controller.
    ScriptTestController mc;
    TestScriptModule m (&mc);

    // The text of an onTimer head inside onInit must not attract the cut. It stays in onInit
    // because a later onTimer head exists.
    const juce::String init = "var x = 1;\n// function onTimer( in a comment\n";
    const juce::String noteOn = "function onNoteOn()\n{\n\tx = 2;\n}\n";
    const juce::String firstTimer = "function onTimer()\n{\n\tx = 3;\n}\n";
    const juce::String timer = "function onTimer()\n{\n\tx = 4;\n}\n";
    const juce::String control = "function onControl(number, value)\n{\n}\n";

    // The callbacks stand in document order, which the cutting relies on: it works from the end
    // backwards. onControl's part goes first, then the text from the last onTimer head, which
    // leaves firstTimer at the end of what onController takes.
    const auto script = init + noteOn + "function onNoteOff()\n{\n}\nfunction onController()\n{\n}\n"
                        + firstTimer + timer + control;

    ASSERT_TRUE (m.splitIntoCallbacks (script));
    EXPECT_EQ (m.doc ("onInit").getAllContent(), init);
    EXPECT_EQ (m.doc ("onNoteOn").getAllContent(), noteOn);
    EXPECT_EQ (m.doc ("onTimer").getAllContent(), timer);

    // The earlier onTimer head stays with the callback before it.
    EXPECT_EQ (m.doc ("onController").getAllContent(), "function onController()\n{\n}\n" + firstTimer);
    EXPECT_EQ (m.doc ("onControl").getAllContent(), control);
}

TEST (ScriptSource, AScriptWithoutACallbackHeadIsRejected)
{
    ScriptTestController mc;
    TestScriptModule m (&mc);

    juce::StringArray windows;
    // The window function is static and shared by all processors; this one notes each call as
    // "title|text|icon" so that both the wording and the number of windows can be checked.
    JavascriptProcessor::setMessageWindow ([&] (const juce::String& title, const juce::String& text, int icon)
    {
        windows.add (title + "|" + text + "|" + juce::String (icon));
    });

    // Real code rather than the template, so that an untouched document can be told from one that
    // was reset.
    m.doc ("onNoteOn").setTextNow ("function onNoteOn()\n{\n\tvar kept = 1;\n}\n");

    // onControl and onTimer are there, onController is not.
    const juce::String script = "var x = 1;\nfunction onTimer()\n{\n\tx = 4;\n}\nfunction onControl(number, value)\n{\n}\n";
    // The heads of onNoteOn and onNoteOff are missing too, but the split stops at the first gap it
    // meets from the end, onController, so one window names that callback alone.
    EXPECT_FALSE (m.splitIntoCallbacks (script));

    ASSERT_EQ (windows.size(), 1);
    EXPECT_EQ (windows[0], "Invalid script|The script you are trying to load is not a valid Vantor script file.\n"
                           "The callback function onController( is not defined.|3");

    // The later callbacks already took their parts; the others are untouched.
    EXPECT_EQ (m.doc ("onControl").getAllContent(), "function onControl(number, value)\n{\n}\n");
    EXPECT_EQ (m.doc ("onTimer").getAllContent(), "function onTimer()\n{\n\tx = 4;\n}\n");
    EXPECT_EQ (m.doc ("onNoteOn").getAllContent(), "function onNoteOn()\n{\n\tvar kept = 1;\n}\n");

    // Off the message thread no window is shown.
    // (A joined thread: a self-deleting juce::Thread::launch thread may still
    // be tearing itself down while its starter unlocks it.)
    std::atomic<int> result { -1 };
    // The result starts at -1, so a 0 shows that the split ran on the thread and was refused.
    std::thread splitter ([&] { result = m.splitIntoCallbacks ("var x = 1;") ? 1 : 0; });
    splitter.join();
    EXPECT_EQ (result.load(), 0);
    EXPECT_EQ (windows.size(), 1);

    // The function holds a reference to the local list of windows, so it is taken out before that
    // list goes.
    JavascriptProcessor::setMessageWindow ({});
}

// Off the message thread the documents are left to the message thread:
// the compiling thread reads the parts at once, the documents take them
// later.
TEST (ScriptSource, SplittingOffTheMessageThreadLeavesTheDocumentsToIt)
{
    ScriptTestController mc;
    TestScriptModule m (&mc);

    const juce::String script = "var x = 1;\nfunction onNoteOn()\n{\n\tx = 2;\n}\n"
                                "function onNoteOff()\n{\n}\nfunction onController()\n{\n}\n"
                                "function onTimer()\n{\n}\nfunction onControl(number, value)\n{\n}\n";

    std::atomic<int> result { -1 };
    // A plain string is enough here: the thread writes it and the test reads it after the join,
    // which orders the two.
    juce::String seenOnThread;

    std::thread loader ([&]
    {
        result = m.splitIntoCallbacks (script) ? 1 : 0;
        seenOnThread = m.doc ("onNoteOn").getCurrentText();
    });
    // Joining blocks the message thread without pumping messages, so the documents cannot have
    // taken their parts yet. The template check below depends on that.
    loader.join();

    EXPECT_EQ (result.load(), 1);
    EXPECT_EQ (seenOnThread, "function onNoteOn()\n{\n\tx = 2;\n}\n");
    EXPECT_EQ (m.doc ("onNoteOn").getAllContent(), m.doc ("onNoteOn").getTemplateText());

    // A compilation before the documents took their parts compiles them.
    ASSERT_TRUE (m.runCompilation().r.wasOk());
    // Index 1 is onNoteOn. Its document still holds the template at this point, so the compiled
    // code can only come from the pending text.
    EXPECT_TRUE (m.isCompiled (1));

    ASSERT_TRUE (pumpUntil ([&] { return m.doc ("onInit").getAllContent() == "var x = 1;\n"; }));
    EXPECT_EQ (m.doc ("onNoteOn").getAllContent(), "function onNoteOn()\n{\n\tx = 2;\n}\n");

    // The same as a split on the message thread.
    TestScriptModule reference (&mc);
    ASSERT_TRUE (reference.splitIntoCallbacks (script));

    for (int i = 0; i < m.getNumCallbackDocuments(); ++i)
    {
        EXPECT_EQ (m.getCallbackDocument (i)->getAllContent(), reference.getCallbackDocument (i)->getAllContent()) << i;
        EXPECT_EQ (m.getCallbackDocument (i)->isActive(), reference.getCallbackDocument (i)->isActive()) << i;
    }
}

TEST (ScriptSource, MergingAndSplittingGiveTheSameCallbacks)
{
    ScriptTestController mc;
    TestScriptModule a (&mc), b (&mc);
    // Three callbacks get code and three stay as templates. The templates are merged as well,
    // which gives the split the head it needs for each callback.
    a.doc ("onInit").setTextNow ("var x = 1;\n");
    a.doc ("onNoteOn").setTextNow ("function onNoteOn()\n{\n\tx = 2;\n}\n");
    a.doc ("onControl").setTextNow ("function onControl(number, value)\n{\n\tx = value;\n}\n");

    juce::String merged;
    a.joinCallbacks (merged, {});
    ASSERT_TRUE (b.splitIntoCallbacks (merged));

    for (int i = 0; i < a.getNumCallbackDocuments(); ++i)
    {
        // The current text is compared rather than the stored content: an inactive callback reads
        // as its template, whatever whitespace its part was cut with.
        EXPECT_EQ (b.getCallbackDocument (i)->getCurrentText(), a.getCallbackDocument (i)->getCurrentText()) << i;
        EXPECT_EQ (b.getCallbackDocument (i)->isActive(), a.getCallbackDocument (i)->isActive()) << i;
    }

    // A separator follows every callback; preprocessors change what is merged.
    a.addPreprocessor ([] (const juce::Identifier& id, juce::String& code) { code = id.toString(); });
    juce::String joined;
    // The preprocessor replaces each callback's code with its name, so the result shows the order
    // of the callbacks, that inactive ones are processed too, and that the last one also gets a
    // separator.
    a.joinCallbacks (joined, "|");
    EXPECT_EQ (joined, "onInit|onNoteOn|onNoteOff|onController|onTimer|onControl|");
}

//==============================================================================
TEST (ScriptSource, IncludesAreInlinedOnceBetweenMarkers)
{
    ScriptTestController mc;
    TestScriptModule m (&mc);

    // The two files include each other, and onInit includes a.js twice, so both a cycle and a
    // plain repeat are covered.
    mc.writeScript ("a.js", "var a = 1;\ninclude(\"lib/b.js\");");
    mc.writeScript ("lib/b.js", "var b = 2;\ninclude(\"a.js\");");

    m.doc ("onInit").setTextNow ("include(\"a.js\");\ninclude(\"a.js\");\nvar x = 1;");

    const auto expanded = m.buildExpandedScript();
    // The include of a.js inside b.js becomes empty text because a.js is already being inlined;
    // its line break remains, hence the blank line before the end marker.
    const juce::String inner = "\n//{BEGIN}lib/b.js\nvar b = 2;\n\n//{END}lib/b.js\n";
    const juce::String outer = "\n//{BEGIN}a.js\nvar a = 1;\n" + inner + "\n//{END}a.js\n";

    // The 13 characters after the block are the line breaks of the two include lines, "var x = 1;"
    // (10) and one closing line break.
    EXPECT_EQ (expanded.substring (0, outer.length() + 13), outer + "\n\nvar x = 1;\n");
    // Equal first and last positions mean that the marker occurs once.
    EXPECT_EQ (expanded.indexOf ("//{BEGIN}a.js"), expanded.lastIndexOf ("//{BEGIN}a.js"));
    EXPECT_FALSE (expanded.contains ("include(\""));
}

TEST (ScriptSource, IncludesResolveOnlyInsideTheScriptFolders)
{
    ScriptTestController mc;
    TestScriptModule m (&mc);

    mc.writeScript ("inside.js", "var inside = 1;");
    // This file lies in the project's root folder, one level above the scripts folder: belonging
    // to the project is not enough to be included.
    const auto outside = mc.scripts.getParentDirectory().getChildFile ("outside.js");
    outside.replaceWithText ("var secret = 1;");

    const auto globalFolder = juce::File (VantorSettings::Data::readSetting (&mc, "GlobalScriptPath").toString());
    ASSERT_TRUE (globalFolder.isDirectory());
    globalFolder.getChildFile ("shared.js").replaceWithText ("var shared = 1;");

    struct Case
    {
        juce::String statement;
        juce::String expected; // empty: the statement stays as it is
    };

    // The full path of a file inside the scripts folder is accepted, but its row expects just the
    // content, not the name in the markers. The last two rows fail on form, not on place: a second
    // dot and single quotes.
    const Case cases[] = {
        { "include(\"inside.js\");", "\n//{BEGIN}inside.js\nvar inside = 1;\n//{END}inside.js\n" },
        { "include(\"" + mc.scripts.getChildFile ("inside.js").getFullPathName() + "\");", "var inside = 1;" },
        { "include(\"{GLOBAL_SCRIPT_FOLDER}shared.js\");",
          "\n//{BEGIN}{GLOBAL_SCRIPT_FOLDER}shared.js\nvar shared = 1;\n//{END}{GLOBAL_SCRIPT_FOLDER}shared.js\n" },
        { "include(\"" + outside.getFullPathName() + "\");", {} },
        { "include(\"missing.js\");", {} },
        { "include(\"/etc/hostname.txt\");", {} },
        { "include(\"a.b.js\");", {} },  // not an include statement of the form
        { "include('inside.js');", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.statement);
        // A fresh list for each case, since a file already listed would be inlined as nothing.
        juce::StringArray included;
        const auto text = m.resolveIncludes ("x;" + c.statement + "y;", included);

        // A refused statement has to stay exactly as written, and the text around it is kept in
        // both outcomes.
        if (c.expected.isEmpty())
            EXPECT_EQ (text, "x;" + c.statement + "y;");
        else
            EXPECT_TRUE (text.contains (c.expected) && ! text.contains ("include(")) << text;

        EXPECT_FALSE (text.contains ("secret"));
    }

    // The global script folder is not inside the temporary project folder that
    // ScriptTestController's destructor deletes, so the file is removed here.
    globalFolder.getChildFile ("shared.js").deleteFile();
    outside.deleteFile();
}

TEST (ScriptSource, ManyStatementBeginningsAreReadInOnePass)
{
    ScriptTestController mc;
    TestScriptModule m (&mc);
    mc.writeScript ("a.js", "var a = 1;");

    // 100000 beginnings of 9 characters plus a 7-character ending give 900007 characters, of which
    // the last 16 form a statement. Searching from each beginning to the end of the text would
    // take billions of steps.
    const auto text = juce::String::repeatedString ("include(\"", 100000) + "a.js\");";

    juce::StringArray included;
    const auto resolved = m.resolveIncludes (text, included);

    EXPECT_EQ (included.size(), 1);
    EXPECT_TRUE (resolved.endsWith ("include(\"\n//{BEGIN}a.js\nvar a = 1;\n//{END}a.js\n"));
    // The 16 characters of the statement are replaced by 38 of markers and content: 900007 - 16 +
    // 38 = 900029. All the other beginnings are kept.
    EXPECT_EQ (resolved.length(), text.length() - 16 + 38);
}

//==============================================================================
juce::String compress (const juce::String& text)
{
    juce::MemoryOutputStream out;

    {
        // The inner scope matters: the compressor writes out its remaining data when it is
        // destroyed, so the block must be read after that.
        juce::GZIPCompressorOutputStream zip (out, 9);
        zip.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    return out.getMemoryBlock().toBase64Encoding();
}

TEST (ScriptSource, CompressedScriptsDecodeWithinBounds)
{
    const juce::String script = "var x = 1;\nfunction onNoteOn()\n{\n}\n";
    EXPECT_EQ (JavascriptProcessor::decodeCompressedScript (compress (script)), script);

    EXPECT_TRUE (JavascriptProcessor::decodeCompressedScript ("").isEmpty());
    EXPECT_TRUE (JavascriptProcessor::decodeCompressedScript ("not base64").isEmpty());
    // In JUCE's Base64 form the number before the dot is the decoded size, so this text claims
    // 4000000000 bytes with three characters of data.
    EXPECT_TRUE (JavascriptProcessor::decodeCompressedScript ("4000000000.abc").isEmpty());

    // The text ends at a zero byte; bytes that are no UTF-8 text (a
    // multi-byte sequence cut short, a stray continuation byte) give nothing.
    const auto compressBytes = [] (const void* data, size_t size)
    {
        // Works like compress, but on raw bytes, so that zero bytes and broken UTF-8 can be
        // packed, which a juce::String could not carry.
        juce::MemoryOutputStream out;

        {
            juce::GZIPCompressorOutputStream zip (out, 9);
            zip.write (data, size);
        }

        return out.getMemoryBlock().toBase64Encoding();
    };

    const char withZero[] = { 'v', 'a', 'r', 0, 'x' };
    EXPECT_EQ (JavascriptProcessor::decodeCompressedScript (compressBytes (withZero, sizeof (withZero))), "var");

    // 0xf0 opens a four-byte sequence, but a single continuation byte follows before the data
    // ends.
    const unsigned char cutShort[] = { 'v', 'a', 'r', 0xf0, 0x9f };
    EXPECT_TRUE (JavascriptProcessor::decodeCompressedScript (compressBytes (cutShort, sizeof (cutShort))).isEmpty());

    const unsigned char stray[] = { 'v', 0x80, 'r' };
    EXPECT_TRUE (JavascriptProcessor::decodeCompressedScript (compressBytes (stray, sizeof (stray))).isEmpty());

    // The counterpart to the broken sequences: complete two-byte characters pass unchanged.
    // CharPointer_UTF8 is needed because a plain char literal is taken as ASCII by juce::String.
    const juce::String accented = juce::CharPointer_UTF8 ("var s = \"\xc3\xa9t\xc3\xa9\";");
    EXPECT_EQ (JavascriptProcessor::decodeCompressedScript (compress (accented)), accented);

    // A stream that inflates beyond the bound gives nothing.
    juce::MemoryOutputStream out;

    {
        juce::GZIPCompressorOutputStream zip (out, 9);
        juce::HeapBlock<char> zeros ((size_t) 1 << 20, true);

        // The loop includes its upper limit, so it writes one MiB more than the whole MiBs in the
        // bound; the total exceeds it even if the bound is not a multiple of one MiB.
        for (int i = 0; i <= JavascriptProcessor::maxScriptBytes >> 20; ++i)
            zip.write (zeros.get(), (size_t) 1 << 20);
    }

    EXPECT_TRUE (JavascriptProcessor::decodeCompressedScript (out.getMemoryBlock().toBase64Encoding()).isEmpty());
}

TEST (ScriptSource, AConnectedFileFillsTheCallbacksFromTheProject)
{
    ScriptTestController mc;
    TestScriptModule m (&mc);

    const juce::String script = "var x = 1;\nfunction onNoteOn()\n{\n\tx = 2;\n}\n"
                                "function onNoteOff()\n{\n}\nfunction onController()\n{\n}\n"
                                "function onTimer()\n{\n}\nfunction onControl(number, value)\n{\n}\n";

    mc.addEmbeddedScript ("Plain.js", script);
    // The .cjs file carries the same script in compressed form, so both names must lead to
    // identical callbacks.
    mc.addEmbeddedScript ("Packed.cjs", compress (script));

    for (const auto* name : { "Plain.js", "Packed.cjs" })
    {
        SCOPED_TRACE (name);
        // Replaces what the previous pass loaded; without it the second pass would find the
        // expected onInit text even if nothing was loaded.
        m.doc ("onInit").setTextNow ("var stale = 1;");
        m.connectScriptFile (name, false);

        EXPECT_EQ (m.getConnectedFileReference(), name);
        // Read without pumping messages: on the message thread the documents have their parts when
        // connectScriptFile returns.
        EXPECT_EQ (m.doc ("onInit").getAllContent(), "var x = 1;\n");
        EXPECT_EQ (m.doc ("onNoteOn").getAllContent(), "function onNoteOn()\n{\n\tx = 2;\n}\n");
        EXPECT_EQ (m.numCompilations, 0);
    }

    // With compileAfterLoad the compilation follows.
    m.connectScriptFile ("Plain.js", true);
    EXPECT_EQ (m.numCompilations, 1);

    // A file the project does not hold gives empty callbacks.
    m.connectScriptFile ("Missing.js", false);
    // The callbacks loaded from Plain.js must not survive a failed lookup, or the module would go
    // on running code that its connected file does not hold.
    EXPECT_FALSE (m.doc ("onInit").isActive());
    EXPECT_FALSE (m.doc ("onNoteOn").isActive());
}

} // namespace
} // namespace vantor::test
