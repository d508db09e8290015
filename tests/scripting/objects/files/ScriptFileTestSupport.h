#pragma once

// A scripted module whose scripts see two File objects made from C++ (as
// the objects that hand them out will): "Root", a fresh folder of its own,
// and "Empty", a File with an empty path. The module records the desktop
// shell's requests while it lives.

#include "tests/support/TestSupport.h"
#include "platform/shell/DesktopShell.h"
#include "scripting/objects/files/ScriptFile.h"
#include "tests/scripting/content/ContentTestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace vantor::test
{

class FileTestModule : public ContentTestModule
{
public:
    explicit FileTestModule (MainController* mc)
        : ContentTestModule (mc),
          root (testHome().getChildFile ("tmp").getNonexistentChildFile ("file-test", {}, false))
    {
        root.createDirectory();

        platform::shell::setRecorder ([this] (platform::shell::Action action, const juce::StringArray& arguments)
        {
            const std::lock_guard<std::mutex> sl (requestLock);
            requests.push_back ({ action, arguments });
            return true;
        });
    }

    ~FileTestModule() override
    {
        platform::shell::setRecorder ({});
        root.setReadOnly (false, true);
        root.deleteRecursively();
    }

    void registerApiObjects() override
    {
        ContentTestModule::registerApiObjects();
        getEngine()->registerNativeObject ("Root", juce::var (new ScriptingObjects::ScriptFile (this, root)));
        getEngine()->registerNativeObject ("Empty", juce::var (new ScriptingObjects::ScriptFile (this, {})));
    }

    // The value of a script expression, evaluated after onInit.
    juce::var eval (const juce::String& expression)
    {
        const auto r = run ("var evalResult = " + expression + ";");
        EXPECT_TRUE (r.wasOk()) << expression << ": " << r.getErrorMessage();
        return global ("evalResult");
    }

    struct Request
    {
        platform::shell::Action action;
        juce::StringArray arguments;
    };

    std::vector<Request> getRequests()
    {
        const std::lock_guard<std::mutex> sl (requestLock);
        return requests;
    }

    const juce::File root;

private:
    std::mutex requestLock;
    std::vector<Request> requests;
};

// The module compiled with onInit on a controller whose engine does not run
// (jobs for the loading thread run at once).
struct FileFixture
{
    explicit FileFixture (const juce::String& onInit = "const var R = Root;")
    {
        module.doc ("onInit").setTextNow (onInit);
        const auto r = compileAndWait (module);
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    juce::var eval (const juce::String& expression) { return module.eval (expression); }
    juce::File file (const juce::String& relativePath) const { return module.root.getChildFile (relativePath); }

    ScriptTestController mc;
    FileTestModule module { &mc };
};

} // namespace vantor::test
