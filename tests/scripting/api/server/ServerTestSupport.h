#pragma once

// Scripts that talk to a loopback HTTP server through "Server": a scripted
// module whose scripts see the Server object and File objects made from
// C++ under names the test chooses ("Target", ...). ServerFixture runs it
// in the product's instance (its module tree built, so the server thread
// works); the base address the scripts set is the test server's (BASE).
// NotInitialisedServerFixture runs it on a controller whose engine runs but
// whose front end never built a module tree.

#include "scripting/api/server/GlobalServer.h"
#include "scripting/api/server/ScriptingApiServer.h"
#include "scripting/objects/files/ScriptFile.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "tests/scripting/objects/files/ScriptExpansionTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vantor::test
{

class ServerScriptModule : public ContentTestModule
{
public:
    using ContentTestModule::ContentTestModule;

    void registerApiObjects() override
    {
        ContentTestModule::registerApiObjects();
        getEngine()->registerApiObject (new ScriptingApi::Server (this));

        for (const auto& [name, file] : files)
            getEngine()->registerNativeObject (name, juce::var (new ScriptingObjects::ScriptFile (this, file)));

        getEngine()->registerNativeObject ("BASE", baseUrl);
    }

    std::vector<std::pair<juce::Identifier, juce::File>> files;
    juce::String baseUrl;
};

// What ServerFixture and NotInitialisedServerFixture share.
template <typename Owner>
struct ServerScriptCalls
{
    Owner& owner() { return *static_cast<Owner*> (this); }

    bool compile (const juce::String& onInit)
    {
        auto& module = owner().getModule();
        module.baseUrl = owner().http.getBaseUrl();
        module.doc ("onInit").setTextNow (onInit);
        const auto r = compileAndWait (module);
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
        return r.r.wasOk();
    }

    juce::var eval (const juce::String& expression)
    {
        const auto r = owner().getModule().run ("var evalResult = " + expression + ";");
        EXPECT_TRUE (r.wasOk()) << expression << ": " << r.getErrorMessage();
        return owner().getModule().global ("evalResult");
    }

    juce::Result run (const juce::String& code) { return owner().getModule().run (code); }

    juce::var copyOf (const char* name) { return copyOfGlobal (owner().getModule(), name); }
    int sizeOf (const char* arrayName) { return sizeOfGlobal (owner().getModule(), arrayName); }

    bool waitForEntries (const char* arrayName, int n, int timeoutMs = 20000)
    {
        return waitForGlobalEntries (owner().getModule(), arrayName, n, timeoutMs);
    }

    // Waits until the script expression is true.
    bool waitUntilTrue (const juce::String& expression, int timeoutMs = 20000)
    {
        return pumpUntil ([&] { return (bool) eval (expression); }, timeoutMs);
    }

    GlobalServer& globalServer()
    {
        return owner().getModule().getMainController()->getJavascriptThreadPool().getGlobalServer();
    }

    juce::File file (const juce::String& name) { return folder.getChildFile (name); }

    // Makes a File object of folder/name known to the scripts as id.
    void addFile (const juce::Identifier& id, const juce::String& name)
    {
        owner().getModule().files.emplace_back (id, file (name));
    }

    const juce::File folder { testHome().getChildFile ("tmp").getNonexistentChildFile ("server-test", {}, false) };
};

struct ServerFixture : public ServerScriptCalls<ServerFixture>
{
    ServerFixture() { folder.createDirectory(); }
    ~ServerFixture() { module.reset(); }

    ServerScriptModule& getModule() { return *module; }

    LoopbackHttpServer http;
    LibraryMachine m;
    std::unique_ptr<ServerScriptModule> module { std::make_unique<ServerScriptModule> (m.processor.get()) };
};

struct NotInitialisedServerFixture : public ServerScriptCalls<NotInitialisedServerFixture>
{
    NotInitialisedServerFixture() { folder.createDirectory(); }

    ServerScriptModule& getModule() { return running.module; }

    LoopbackHttpServer http;
    struct Running : public BasicRunningContentFixture<ServerScriptModule>
    {
        Running() : BasicRunningContentFixture<ServerScriptModule> ("") {}
    };
    Running running;
};

} // namespace vantor::test
