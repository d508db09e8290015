// The installer's window in the test process: the test acts as its page
// through the headless view of the web-view layer (the view every build
// makes here: the real one's program is not beside the tests), so the
// window, its bridge and its shell services run in every build.

#include "installer/program/InstallerWindow.h"
#include "installer/program/PageAssets.h"
#include "project/ProjectInfo.h"
#include "tests/installer/InstallerProgramSupport.h"
#include "tests/support/display/RecordingDialogs.h"
#include "tests/support/TestSupport.h"

using namespace vantor;
using namespace vantor::installer;
using namespace vantor::test;
using platform::webview::HeadlessView;

namespace
{

struct Settled
{
    bool answered = false, ok = false;
    juce::var value;
};

// The window on a fresh machine, and the test as its page.
struct WindowFixture : public ::testing::Test
{
    FreshMachine machine;
    InstallerFolders folders { machine.home.getChildFile ("Lib/Deep/Samples"), machine.home.getChildFile (".vst3"),
                               machine.home.getChildFile (".aax") };
    CommandDispatcher dispatcher { builtPayload().getData(), builtPayload().getSize() }; // the machine's folders
    RecordingDialogs dialogs;
    platform::ScopedDialogHandler dialogScope { dialogs };
    int closes = 0;
    std::unique_ptr<InstallerWindow> window;
    juce::int64 nextId = 1000;

    void SetUp() override
    {
        // The attribute program that the installed program starts beside it.
        dispatcher.setAttribRunner (platform::makeAttribRunner (juce::File (CORVANE_ATTRIB_TOOL)));
        window = std::make_unique<InstallerWindow> (dispatcher, folders, [this] { ++closes; });
        ASSERT_NE (page(), nullptr) << "the tests' view is the headless one";
    }

    void TearDown() override
    {
        dispatcher.waitForInstallation();
        window.reset();
        pumpFor (20); // answers posted for the window that went are dropped
    }

    HeadlessView* page() const { return dynamic_cast<HeadlessView*> (&window->getView()); }

    // The settle code evaluated for the call, read back.
    Settled settledFor (juce::int64 id) const
    {
        const auto prefix = "window.corvane.__settle(" + juce::String (id) + ", ";
        Settled s;

        for (const auto& code : page()->getEvaluatedCode())
        {
            if (! code.startsWith (prefix) || ! code.endsWith (");"))
                continue;

            const auto rest = code.substring (prefix.length(), code.length() - 2);
            s.answered = true;
            s.ok = rest.startsWith ("true, ");
            s.value = juce::JSON::parse ("[" + rest.fromFirstOccurrenceOf (", ", false, false) + "]")[0];
        }

        return s;
    }

    // Calls the bound function as the page's script does and waits for its
    // answer.
    Settled call (const juce::String& function, const juce::String& name, const juce::String& argsJson, int timeoutMs = 10000)
    {
        const auto id = nextId++;
        page()->callFunction (function, "[" + juce::String (id) + ", " + juce::JSON::toString (name) + ", " + argsJson + "]");
        EXPECT_TRUE (pumpUntil ([&] { return settledFor (id).answered; }, timeoutMs))
            << "waited for the answer to " << name << " " << argsJson;
        return settledFor (id);
    }

    juce::String options() const
    {
        return "{\"options\": {\"libraryPath\": " + juce::JSON::toString (folders.library.getFullPathName())
               + ", \"vst3Path\": " + juce::JSON::toString (folders.vst3.getFullPathName())
               + ", \"aaxPath\": " + juce::JSON::toString (folders.aax.getFullPathName()) + "}}";
    }
};

juce::String describe (const Settled& s)
{
    return juce::String (s.ok ? "resolved " : "rejected ") + juce::JSON::toString (s.value, true);
}

} // namespace

TEST_F (WindowFixture, IsAFramelessPageWindow)
{
    EXPECT_EQ (window->getName(), "Corvane Installer");
    EXPECT_EQ (window->getWidth(), 500);
    EXPECT_EQ (window->getHeight(), 400);
    EXPECT_EQ (window->getTitleBarHeight(), 0);
    EXPECT_FALSE (window->isUsingNativeTitleBar());
    EXPECT_FALSE (window->isResizable());
    EXPECT_TRUE (window->isAlwaysOnTop());
    EXPECT_FALSE (window->isOpaque());
    // Transparent where the display can show it (Xvfb without a compositor
    // cannot: JUCE makes it opaque then).
    EXPECT_EQ (window->getBackgroundColour(), juce::Desktop::canUseSemiTransparentWindows()
                                                  ? juce::Colours::transparentBlack
                                                  : juce::Colours::black);

    // The view's window fills the window.
    window->setVisible (true);
    auto* content = window->getContentComponent();
    ASSERT_NE (content, nullptr);
    ASSERT_EQ (content->getNumChildComponents(), 1);
    EXPECT_EQ (content->getChildComponent (0)->getBounds(), juce::Rectangle<int> (0, 0, 500, 400));

    // The page is served from the program by path.
    for (const auto* path : { "/", "/view.mjs", "/style.css?v=2" })
    {
        const auto served = page()->requestResource (path);
        EXPECT_FALSE (served.data.empty()) << path;
        EXPECT_EQ (served.data, servePageAsset (path).data) << path;
    }

    EXPECT_TRUE (page()->requestResource ("/nothing").isEmpty());

    EXPECT_EQ (page()->getBoundNames(), juce::StringArray ({ "corvaneInvoke", "corvaneShell" }));

    // The fixed folders reach the page as JSON, whatever their names hold.
    ASSERT_EQ (page()->getInitScripts().size(), 1);
    const auto script = page()->getInitScripts()[0];
    ASSERT_TRUE (script.startsWith ("window.corvaneFolders = "));
    const auto named = juce::JSON::parse (script.fromFirstOccurrenceOf ("= ", false, false).upToFirstOccurrenceOf (";\n", false, false));
    EXPECT_EQ (named["library"].toString(), folders.library.getFullPathName());
    EXPECT_EQ (named["vst3"].toString(), folders.vst3.getFullPathName());
    EXPECT_EQ (named["aax"].toString(), folders.aax.getFullPathName());

    const InstallerFolders odd { juce::File ("/tmp/a\"b'</script>\\n"), juce::File ("/v"), juce::File ("/a") };
    const auto oddScript = InstallerBridge::createPageScript (odd);
    EXPECT_EQ (juce::JSON::parse (oddScript.fromFirstOccurrenceOf ("= ", false, false).upToFirstOccurrenceOf (";\n", false, false))["library"].toString(),
               odd.library.getFullPathName());
}

TEST_F (WindowFixture, CommandsAndServicesAnswerThroughTheBridge)
{
    struct Case
    {
        const char* function;
        juce::String name, args;
        bool ok;
        juce::String expected; // the answer's JSON, or the start of a rejection's text
    };

    const Case cases[] = {
        { "corvaneInvoke", "get_default_library_path", "{}", true, "null" },
        { "corvaneInvoke", "get_default_library_path", "null", true, "null" },
        { "corvaneInvoke", "check_existing_plugins", options(), true, "false" },
        { "corvaneInvoke", "check_existing_plugins", "{\"options\": {\"libraryPath\": \"/a\", \"aaxPath\": \"/b\", \"aaxPath\": \"/c\"}}", false,
          "Invalid request: the key \"aaxPath\" is given twice" },
        { "corvaneInvoke", "check_existing_plugins", "{\"options\": [\"L\", \"V\", null, \"A\", \"X\"]}", false, "Invalid options" },
        { "corvaneInvoke", "check_existing_plugins", "[1]", false, "Invalid arguments: the arguments must be an object" },
        { "corvaneInvoke", "format_disk", "{}", false, "Unknown command: format_disk" },
        { "corvaneInvoke", "fix_aax_icon", "{}", false, "" },
        { "corvaneShell", "version", "[]", true, juce::JSON::toString (ProjectInfo::getProductVersion()) },
        { "corvaneShell", "setResizable", "[true]", true, "null" },
        { "corvaneShell", "setResizable", "[\"yes\"]", false, "Invalid arguments: setResizable" },
        { "corvaneShell", "setSize", "[500, 525]", true, "null" },
        { "corvaneShell", "setSize", "[0, 400]", false, "Invalid arguments: setSize" },
        { "corvaneShell", "setSize", "[500, -3]", false, "Invalid arguments: setSize" },
        { "corvaneShell", "setSize", "[500]", false, "Invalid arguments: setSize" },
        { "corvaneShell", "setSize", "{}", false, "Invalid arguments: the arguments must be a list" },
        { "corvaneShell", "message", "[3]", false, "Invalid arguments: message" },
        { "corvaneShell", "eval", "[]", false, "Unknown shell service: eval" },
    };

    for (const auto& c : cases)
    {
        const auto s = call (c.function, c.name, c.args);
        SCOPED_TRACE (c.name + " " + c.args + " -> " + describe (s));
        ASSERT_TRUE (s.answered);
        EXPECT_EQ (s.ok, c.ok);

        if (c.ok)
            EXPECT_EQ (juce::JSON::toString (s.value, true), c.expected);
        else
            EXPECT_TRUE (s.value.isString() && s.value.toString().startsWith (c.expected));
    }

    EXPECT_TRUE (window->isResizableFlagSet());
    EXPECT_EQ (window->getHeight(), 525) << "the page sizes the window";
    EXPECT_EQ (window->getWidth(), 500);
    EXPECT_FALSE (folders.library.exists()) << "no command made a folder";
}

TEST_F (WindowFixture, CallsWithoutAnIdAreDropped)
{
    // Calls the page's script never makes: nobody can be answered. The good
    // call after them is answered after anything they could have caused.
    for (const auto* bad : { "[\"1\", \"version\", []]", "[0, \"version\", []]", "[1.5, \"version\", []]",
                             "[1e300, \"version\", []]", "not json", "[]", "{\"id\": 1}" })
        page()->callFunction ("corvaneShell", bad);

    // Nested deeper than the checked reader follows (JUCE's parser would
    // recurse until the stack ends): no id can be read.
    page()->callFunction ("corvaneShell", juce::String::repeatedString ("[", 300000));
    page()->callFunction ("corvaneShell", "[3, \"version\", " + juce::String::repeatedString ("[", 300000) + "]");

    page()->callFunction ("corvaneShell", "[7, 7, []]"); // an id, but no service name

    ASSERT_TRUE (call ("corvaneShell", "version", "[]").ok);

    int settles = 0;
    for (const auto& code : page()->getEvaluatedCode())
        settles += code.startsWith ("window.corvane.__settle(") ? 1 : 0;

    EXPECT_EQ (settles, 2) << page()->getEvaluatedCode().joinIntoString ("\n").substring (0, 2000);
    EXPECT_FALSE (settledFor (7).ok);
    EXPECT_TRUE (settledFor (7).value.toString().startsWith ("Invalid request"));
}

TEST_F (WindowFixture, TheDialogsGoThroughTheSeam)
{
    const auto failed = call ("corvaneShell", "message", "[\"\\nCould not create library directory: /x\", {\"title\": \"Installation failed\", \"kind\": \"error\"}]");
    EXPECT_TRUE (failed.ok);
    EXPECT_EQ (dialogs.messageBoxes, juce::StringArray ({ "Installation failed: \nCould not create library directory: /x" }));

    const auto chosen = machine.home.getChildFile ("Chosen Folder");
    dialogs.fileAnswers.push_back ({ chosen });
    const auto picked = call ("corvaneShell", "pickFolder", "[{\"defaultPath\": \"/somewhere\"}]");
    EXPECT_TRUE (picked.ok);
    EXPECT_EQ (picked.value.toString(), chosen.getFullPathName());

    const auto cancelled = call ("corvaneShell", "pickFolder", "[{}]");
    EXPECT_TRUE (cancelled.ok);
    EXPECT_TRUE (cancelled.value.isVoid()) << describe (cancelled);
    EXPECT_EQ (dialogs.fileChooserTitles.size(), 2);
}

TEST_F (WindowFixture, AnInstallThroughThePage)
{
    // What the page sends when Install is pressed with the defaults shown.
    const auto installed = call ("corvaneInvoke", "install_plugins", options(), 120000);
    ASSERT_TRUE (installed.ok) << describe (installed);
    EXPECT_TRUE (installed.value.isVoid());

    EXPECT_TRUE (folders.vst3.getChildFile ("Corvane.vst3/Contents/x86_64-linux/Corvane.so").existsAsFile());
    EXPECT_TRUE (folders.aax.getChildFile ("Corvane.aaxplugin").isDirectory());
    EXPECT_TRUE (folders.library.isDirectory());
    EXPECT_EQ (machine.appData().getChildFile ("LinkWindows").loadFileAsString(), folders.library.getFullPathName());

    // The page's next start finds both.
    EXPECT_EQ (call ("corvaneInvoke", "get_default_library_path", "{}").value.toString(), folders.library.getFullPathName());
    EXPECT_EQ (juce::JSON::toString (call ("corvaneInvoke", "check_existing_plugins", options()).value), "true");
}

TEST_F (WindowFixture, CloseAndTheWindowManagersCloseEndTheRun)
{
    window->setVisible (true);
    ASSERT_TRUE (call ("corvaneShell", "close", "[]").ok);
    EXPECT_EQ (closes, 1);
    EXPECT_FALSE (window->isVisible());

    window->closeButtonPressed();
    pumpFor (10);
    EXPECT_EQ (closes, 1) << "closed once";

    auto other = std::make_unique<InstallerWindow> (dispatcher, folders, [this] { closes += 10; });
    other->closeButtonPressed();
    ASSERT_TRUE (pumpUntil ([this] { return closes == 11; }, 5000)) << "waited for the window manager's close";
}

TEST_F (WindowFixture, ThePageScriptSettlesItsPromises)
{
    const juce::File node (CORVANE_NODE_PROGRAM);

    if (! node.existsAsFile())
        GTEST_SKIP() << "Node is not installed";

    // The script under Node with recording bound functions, settled by the
    // codes the bridge evaluates. A BEL character in a folder's name or an
    // answer reaches the page as it is.
    const auto bell = juce::String::charToString (7);
    const InstallerFolders bellFolders { machine.home.getChildFile ("a" + bell + "b"), folders.vst3, folders.aax };
    const auto harness = machine.home.getChildFile ("harness.js");
    harness.replaceWithText (
        "globalThis.window = globalThis;\n"
        "const sent = [];\n"
        "window.corvaneInvoke = (...a) => { sent.push(a); return Promise.resolve(); };\n"
        "window.corvaneShell = (...a) => { sent.push(a); };\n"
        + InstallerBridge::createPageScript (bellFolders) + "\n"
        "(async () => {\n"
        "  const out = { folders: window.corvaneFolders };\n"
        "  const p1 = window.corvane.bridge.invoke('get_default_library_path', {});\n"
        "  const p2 = window.corvane.shell.message('\\nboom', { title: 'T', kind: 'error' });\n"
        "  const p3 = window.corvane.bridge.invoke('install_plugins');\n"
        "  out.sent = sent.slice();\n"
        "  " + InstallerBridge::createSettleCode (2, CommandOutcome::failure (juce::String::fromUTF8 ("\nboom \"\xe2\x80\xa8</script>") + bell)) + "\n"
        "  " + InstallerBridge::createSettleCode (3, CommandOutcome::success()) + "\n"
        "  " + InstallerBridge::createSettleCode (1, CommandOutcome::success ("/lib")) + "\n"
        "  window.corvane.__settle(1, false, 'late');\n"
        "  out.r1 = await p1;\n"
        "  try { await p2; out.r2 = 'resolved'; } catch (e) { out.r2 = e; }\n"
        "  out.r3 = await p3;\n"
        "  console.log(JSON.stringify(out));\n"
        "})();\n");

    const auto run = runChild ({ node.getFullPathName(), harness.getFullPathName() }, 30000);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto out = juce::JSON::parse (run.output);

    EXPECT_EQ (out["folders"]["vst3"].toString(), folders.vst3.getFullPathName());
    EXPECT_EQ (juce::JSON::toString (out["sent"], true),
               "[[1, \"get_default_library_path\", {}], [2, \"message\", [\"\\nboom\", {\"title\": \"T\", \"kind\": \"error\"}]], [3, \"install_plugins\", {}]]");
    EXPECT_EQ (out["r1"].toString(), "/lib") << "a second settle of the same call changes nothing";
    EXPECT_EQ (out["r2"].toString(), juce::String::fromUTF8 ("\nboom \"\xe2\x80\xa8</script>") + bell);
    EXPECT_EQ (out["folders"]["library"].toString(), bellFolders.library.getFullPathName());
    EXPECT_TRUE (out["r3"].isVoid()) << run.output;
}

// The page's installation answers from the installation thread; when the
// window and its bridge have gone meanwhile, the posted answer finds no
// bridge and is dropped, and the installation still runs to its end. The
// installation is held in its AAX icon step by the test.
using InstallerWindowThreads = WindowFixture;

TEST_F (InstallerWindowThreads, AnAnswerAfterTheWindowWentIsDropped)
{
    juce::WaitableEvent iconStepEntered, release (true);
    dispatcher.setAttribRunner ([&] (const juce::StringArray&)
                                {
                                    iconStepEntered.signal();
                                    release.wait (60000);
                                    return platform::AttribRun {};
                                });

    // The installation is let go however the test ends.
    struct Release
    {
        juce::WaitableEvent& event;
        ~Release() { event.signal(); }
    } releaseAtEnd { release };

    page()->callFunction ("corvaneInvoke", "[1, \"install_plugins\", " + options() + "]");
    ASSERT_TRUE (iconStepEntered.wait (60000)) << "waited 60 s for the installation to reach its AAX icon step";

    window.reset();
    release.signal();
    dispatcher.waitForInstallation();
    pumpFor (50);

    EXPECT_EQ (machine.appData().getChildFile ("LinkWindows").loadFileAsString(), folders.library.getFullPathName());
}
