/*
 * Turns compile output into error entries and passes them to listeners, then checks the
 * broadcaster that hands out one shared file object per path, saves the edited ones, finds
 * embedded scripts by name and tells compile listeners. Edits live in a file's document until
 * saveAllExternalFiles() writes them, and the document's save point tells whether that worked.
 * Results are checked right after each set or send call, so listeners have to be called before it
 * returns. Tests that need a folder take one that is emptied first.
 */
#include "core/files/GlobalScriptCompileBroadcaster.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vantor
{
namespace
{

using Level = ExternalScriptFile::RuntimeError::ErrorLevel;

// One line of compile output and the four fields the parser has to make of it.
struct ErrorCase
{
    const char* line;
    Level level;
    const char* file;
    int lineNumber;
    const char* message;
};

// Deletes before it creates, so files of an earlier run cannot count. Two tests using the same
// name would wipe each other's folder, so each passes its own.
juce::File freshFolder (const juce::String& name)
{
    auto f = test::testHome().getChildFile ("ExternalScripts").getChildFile (name);
    f.deleteRecursively();
    f.createDirectory();
    return f;
}

} // namespace

TEST (ExternalScriptFile, ErrorLinesAreParsed)
{
    // The form is file(line): level: message. Only the lower-case "warning" gives Warning;
    // "WARNING" becomes Error. Without a message the level is Invalid, though file and line are
    // still filled in. A line number that is no number reads as 0, and a line without brackets
    // ends up whole in the file field.
    const ErrorCase cases[] = {
        { "Script.js(12): warning: shadowed name", Level::Warning, "Script.js", 12, "shadowed name" },
        { "Script.js(12): error: undefined x", Level::Error, "Script.js", 12, "undefined x" },
        { "Script.js(12): error", Level::Invalid, "Script.js", 12, "" },
        { "Script.js(3): WARNING: loud", Level::Error, "Script.js", 3, "loud" },
        { "no brackets here", Level::Invalid, "no brackets here", 0, "" },
        { "Other.js(x): error: bad line", Level::Error, "Other.js", 0, "bad line" },
    };

    for (const auto& c : cases)
    {
        const ExternalScriptFile::RuntimeError e (c.line);
        EXPECT_EQ (e.errorLevel, c.level) << c.line;
        EXPECT_EQ (e.file, juce::String (c.file)) << c.line;
        EXPECT_EQ (e.lineNumber, c.lineNumber) << c.line;
        EXPECT_EQ (e.errorMessage, juce::String (c.message)) << c.line;
    }
}

TEST (ExternalScriptFile, RuntimeErrorsReachTheListeners)
{
    const auto folder = freshFolder ("errors");
    ExternalScriptFile::Ptr f (new ExternalScriptFile (folder.getChildFile ("A.js")));

    // Can be held by a WeakReference, which turns null when the object goes. The callback gets it
    // as a parameter and captures nothing.
    struct Owner
    {
        // -1 means no call or a null list, which keeps both apart from an empty list with its 0.
        int numErrors = -1;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Owner)
    } owner;

    f->getRuntimeErrorBroadcaster().addListener (owner, [] (Owner& o, const juce::Array<ExternalScriptFile::RuntimeError>* errors)
    {
        o.numErrors = errors != nullptr ? errors->size() : -1;
    }, false);

    // The line feed at the end must not add a third, empty entry.
    f->setRuntimeErrors ("A.js(1): error: one\nA.js(2): warning: two\n");
    EXPECT_EQ (owner.numErrors, 2);
    EXPECT_EQ (f->getRuntimeErrors()[1].errorLevel, Level::Warning);
}

// Each set replaces the list and announces it, an empty text as an empty
// list; a listener that joins later hears the next set only.
TEST (ExternalScriptFile, EachOutputReplacesTheListInLineOrder)
{
    const auto folder = freshFolder ("error-list");
    const auto file = folder.getChildFile ("Shader.glsl");
    ExternalScriptFile::Ptr f (new ExternalScriptFile (file));

    EXPECT_EQ (f->getFile(), file);
    // Changes the document only; nothing is written to the file here.
    f->getFileDocument().replaceAllContent ("void main() {}");
    EXPECT_EQ (f->getFileDocument().getAllContent(), "void main() {}");
    // Two calls have to give the same document, or an edit made through one reference would be
    // missing from the next.
    EXPECT_EQ (&f->getFileDocument(), &f->getFileDocument());

    struct Owner
    {
        // One element for each call, so its size counts the announcements and back() is the latest
        // list.
        std::vector<juce::StringArray> heard;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Owner)
    };

    // Holds f by reference, so it may only be used while f is alive.
    const auto listen = [&f] (Owner& owner)
    {
        f->getRuntimeErrorBroadcaster().addListener (owner, [] (Owner& o, const juce::Array<ExternalScriptFile::RuntimeError>* errors)
        {
            juce::StringArray messages;

            if (errors != nullptr)
                for (const auto& e : *errors)
                    messages.add (juce::String (e.lineNumber) + " " + e.errorMessage);

            o.heard.push_back (messages);
        }, false);
    };

    Owner early;
    listen (early);

    // The line numbers run 3, 1, 2 to show that entries keep the order of the output and are not
    // sorted by number. The last line counts without a line feed.
    f->setRuntimeErrors ("Shader.glsl(3): error: first\nShader.glsl(1): warning: second\nShader.glsl(2): error: third");
    ASSERT_EQ (f->getRuntimeErrors().size(), 3);
    EXPECT_EQ (early.heard.back(), (juce::StringArray { "3 first", "1 second", "2 third" }));

    // Joining after the set: nothing until the next one.
    Owner late;
    listen (late);
    EXPECT_TRUE (late.heard.empty());

    f->setRuntimeErrors ({});
    EXPECT_TRUE (f->getRuntimeErrors().isEmpty());
    // The early listener heard the first set and the clearing, the late one only the clearing.
    ASSERT_EQ (early.heard.size(), 2u);
    EXPECT_TRUE (early.heard.back().isEmpty());
    ASSERT_EQ (late.heard.size(), 1u);
    EXPECT_TRUE (late.heard.back().isEmpty());
}

TEST (ScriptCompileBroadcaster, FilesRegisterOncePerPath)
{
    const auto folder = freshFolder ("register");
    GlobalScriptCompileBroadcaster b;

    auto a = b.getExternalScriptFile (folder.getChildFile ("A.js"));
    auto again = b.getExternalScriptFile (folder.getChildFile ("A.js"));
    auto other = b.getExternalScriptFile (folder.getChildFile ("B.js"));

    // The same path gives the same object, so an edit made through one pointer is seen through the
    // other.
    EXPECT_EQ (a.get(), again.get());
    EXPECT_NE (a.get(), other.get());
    EXPECT_EQ (b.getNumExternalScriptFiles(), 2);
    EXPECT_EQ (b.getExternalScriptFile (0).get(), a.get());
    // With two files, 0 and 1 are valid; an index past the end or below zero gives null.
    EXPECT_EQ (b.getExternalScriptFile (2), nullptr);
    EXPECT_EQ (b.getExternalScriptFile (-1), nullptr);

    b.clearExternalScriptFiles();
    EXPECT_EQ (b.getNumExternalScriptFiles(), 0);
}

TEST (ScriptCompileBroadcaster, SavingWritesLineFeedsWithoutByteOrderMarkAndKeepsUneditedFiles)
{
    const auto folder = freshFolder ("save");
    const auto edited = folder.getChildFile ("Edited.js");
    const auto untouched = folder.getChildFile ("Untouched.js");
    // The last argument matters: replaceWithText() writes CRLF line ends by default.
    untouched.replaceWithText ("const var x = 1;\n", false, false, "\n");

    GlobalScriptCompileBroadcaster b;
    auto e = b.getExternalScriptFile (edited);
    auto u = b.getExternalScriptFile (untouched);

    EXPECT_EQ (u->getFileDocument().getAllContent(), "const var x = 1;\n");

    // Mixes CRLF with a lone CR before "last"; each of them has to come out as one line feed.
    e->getFileDocument().replaceAllContent ("function f()\r\n{\r\n}\rlast");
    EXPECT_TRUE (e->getFileDocument().hasChangedSinceSavePoint());

    ASSERT_TRUE (b.saveAllExternalFiles().wasOk());

    juce::MemoryBlock bytes;
    // Read as raw bytes, because loading as a string would drop a byte-order mark unseen.
    ASSERT_TRUE (edited.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), "function f()\n{\n}\nlast");
    // 0xef is the first byte of the UTF-8 byte-order mark. Without the cast a signed char would
    // hold -17 and never equal 239, so the check could not fail.
    EXPECT_NE ((unsigned char) bytes[0], 0xef);

    EXPECT_EQ (untouched.loadFileAsString(), "const var x = 1;\n");
    // Saving moves the save point, so the document counts as unchanged again.
    EXPECT_FALSE (e->getFileDocument().hasChangedSinceSavePoint());
    EXPECT_GT (e->getLastModification(), 0);
}

TEST (ScriptCompileBroadcaster, AFailedSaveIsReportedAndStaysUnsaved)
{
    const auto folder = freshFolder ("failing");
    const auto blocked = folder.getChildFile ("Blocked.js");

    GlobalScriptCompileBroadcaster b;
    auto f = b.getExternalScriptFile (blocked);
    f->getFileDocument().replaceAllContent ("text");

    // A folder that holds a file where the script should be: the write fails.
    blocked.getChildFile ("keep.txt").create();

    // Creating "keep.txt" made "Blocked.js" itself a folder. The file inside matters, as an empty
    // folder could be removed by a plain delete.
    const auto result = b.saveAllExternalFiles();
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("Blocked.js"));
    // The save point must not move on failure, or the next save would take the text for written.
    EXPECT_TRUE (f->getFileDocument().hasChangedSinceSavePoint());
}

TEST (ScriptCompileBroadcaster, EmbeddedFilesAreFoundByNameWithTheDeviceWildcard)
{
    GlobalScriptCompileBroadcaster b;
    juce::ValueTree scripts ("ExternalScripts");

    // Builds one child per script, with the name and text as properties.
    const auto add = [&] (const char* name, const char* content)
    {
        juce::ValueTree f ("Script");
        f.setProperty ("FileName", name, nullptr);
        f.setProperty ("Content", content, nullptr);
        scripts.appendChild (f, nullptr);
    };

    // Stored with backslashes and a "Desktop" folder, yet found below with slashes and {DEVICE}.
    add ("Scripts\\Desktop\\Main.js", "desktop main");
    add ("Scripts/Lib.js", "lib");
    b.setExternalScriptData (scripts);

    EXPECT_EQ (b.getEmbeddedExternalFile ("Scripts/{DEVICE}/Main.js"), "desktop main");
    EXPECT_EQ (b.getEmbeddedExternalFile ("Scripts/Lib.js"), "lib");
    // Differs from the stored name only in case and is not found; a miss gives an empty string.
    EXPECT_EQ (b.getEmbeddedExternalFile ("scripts/lib.js"), "");
    EXPECT_EQ (b.getEmbeddedExternalFile ("Missing.js"), "");
}

TEST (ScriptCompileBroadcaster, CompileMessagesReachBothListsInOrderOnce)
{
    GlobalScriptCompileBroadcaster b;
    // Collects the listeners' ids in the order of the calls; it is declared before the recorders
    // that refer to it.
    std::vector<int> calls;

    struct Recorder : public GlobalScriptCompileListener
    {
        Recorder (std::vector<int>& c, int i) : calls (c), id (i) {}
        void onScriptCompiled (JavascriptProcessor*) override { calls.push_back (id); }
        std::vector<int>& calls;
        int id;
    };

    // The ids are the expected order: panel is added first but gets 2, as the list chosen by true
    // is told before the one chosen by false.
    Recorder panel (calls, 2), content (calls, 1);
    auto dead = std::make_unique<Recorder> (calls, 3);

    b.addScriptCompileListener (&panel, false);
    b.addScriptCompileListener (&content, true);
    // Adding the same listener to the same list again has no effect, so 1 appears once below.
    b.addScriptCompileListener (&content, true);
    b.addScriptCompileListener (dead.get(), true);
    // Destroyed without being removed: the send has to pass over it, and it no longer counts as a
    // listener.
    dead.reset();

    b.sendScriptCompileMessage (nullptr);
    EXPECT_EQ (calls, std::vector<int> ({ 1, 2 }));
    EXPECT_EQ (b.getNumScriptCompileListeners (true), 1);

    // One listener in both lists is told twice, first list first.
    b.addScriptCompileListener (&panel, true);
    calls.clear();
    b.sendScriptCompileMessage (nullptr);
    // content and panel from the first list, then panel again from the second.
    EXPECT_EQ (calls, std::vector<int> ({ 1, 2, 2 }));
    // Two known entries, so a size of 2 after the next send shows that nobody was called.
    calls = { 1, 2 };

    b.setEnableCompileAllScriptsOnPresetLoad (false);
    b.sendScriptCompileMessage (nullptr);
    EXPECT_EQ (calls.size(), 2u);

    // One call takes a listener out of both lists: panel was in each, and the sum still drops to
    // 0.
    b.removeScriptCompileListener (&content);
    b.removeScriptCompileListener (&panel);
    EXPECT_EQ (b.getNumScriptCompileListeners (true) + b.getNumScriptCompileListeners (false), 0);
}

TEST (ScriptCompileBroadcaster, AListenerThatRemovesItselfDoesNotSkipTheNext)
{
    GlobalScriptCompileBroadcaster b;
    std::vector<int> calls;

    struct Recorder : public GlobalScriptCompileListener
    {
        Recorder (std::vector<int>& c, int i) : calls (c), id (i) {}
        void onScriptCompiled (JavascriptProcessor*) override
        {
            calls.push_back (id);

            // Calling an empty std::function throws, and only one recorder sets this.
            if (onCall)
                onCall();
        }

        std::vector<int>& calls;
        int id;
        std::function<void()> onCall;
    };

    Recorder once (calls, 1), second (calls, 2), third (calls, 3);
    // Changes the list while the broadcaster is still going through it.
    once.onCall = [&] { b.removeScriptCompileListener (&once); };

    for (auto* r : { &once, &second, &third })
        b.addScriptCompileListener (r, true);

    b.sendScriptCompileMessage (nullptr);
    // A plain index loop would give 1, 3: with the first entry gone, the second moves to index 0
    // while the loop goes on to 1.
    EXPECT_EQ (calls, std::vector<int> ({ 1, 2, 3 }));

    calls.clear();
    b.sendScriptCompileMessage (nullptr);
    // The removal holds for the next send.
    EXPECT_EQ (calls, std::vector<int> ({ 2, 3 }));
    EXPECT_EQ (b.getNumScriptCompileListeners (true), 2);
}

} // namespace vantor
