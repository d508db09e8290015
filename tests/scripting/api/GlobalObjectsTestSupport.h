#pragma once

// A scripted module whose engine holds the Threads, Console and Engine
// objects and a "Probe" that records what scripts hand it, in a controller
// whose engine runs on a host audio thread (the script thread pool's
// fixture), for the tests of the global script objects that depend on the
// calling thread.

#include "scripting/api/ScriptingApiConsole.h"
#include "scripting/api/ScriptingApiThreads.h"
#include "scripting/api/engine/ScriptingApiEngine.h"
#include "scripting/engine/VantorSpecialData.h"
#include "tests/scripting/processors/ScriptThreadPoolSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace vantor::test
{

// "Probe.note(name, value)" stores the value under the name, with the
// thread that called, and counts the calls; "Probe.fail(text)" raises a
// script error with the text. Shared by every probe of the process (tests
// read and clear it).
struct ProbeRecord
{
    static ProbeRecord& get()
    {
        static ProbeRecord r;
        return r;
    }

    void clear()
    {
        const std::lock_guard<std::mutex> sl (lock);
        values.clear();
        counts.clear();
    }

    void note (const juce::String& name, const juce::var& value)
    {
        const std::lock_guard<std::mutex> sl (lock);
        values[name] = value;
        threads[name] = juce::Thread::getCurrentThreadId();
        ++counts[name];
    }

    bool has (const juce::String& name)
    {
        const std::lock_guard<std::mutex> sl (lock);
        return values.count (name) > 0;
    }

    juce::var value (const juce::String& name)
    {
        const std::lock_guard<std::mutex> sl (lock);
        auto it = values.find (name);
        return it != values.end() ? it->second : juce::var ("<not noted>");
    }

    juce::Thread::ThreadID thread (const juce::String& name)
    {
        const std::lock_guard<std::mutex> sl (lock);
        auto it = threads.find (name);
        return it != threads.end() ? it->second : nullptr;
    }

    int count (const juce::String& name)
    {
        const std::lock_guard<std::mutex> sl (lock);
        auto it = counts.find (name);
        return it != counts.end() ? it->second : 0;
    }

private:
    std::mutex lock;
    std::map<juce::String, juce::var> values;
    std::map<juce::String, juce::Thread::ThreadID> threads;
    std::map<juce::String, int> counts;
};

struct Probe : public ApiClass
{
    Probe() : ApiClass (0)
    {
        addFunction2 ("note", [] (juce::var& r, ApiClass*, juce::var name, juce::var value)
        {
            ProbeRecord::get().note (name.toString(), value);
            r = juce::var::undefined();
        });

        // A script error with that text.
        addFunction1 ("fail", [] (juce::var&, ApiClass*, juce::var text) { throw text.toString(); });
    }

    juce::Identifier getObjectName() const override { return "Probe"; }
};

// The pool fixture's module with a new engine that holds the objects.
struct GlobalObjectsFixture : public PoolFixture
{
    GlobalObjectsFixture()
    {
        ProbeRecord::get().clear();
        recompile();
    }

    ~GlobalObjectsFixture() { ProbeRecord::get().clear(); }

    // A new engine (as a recompilation makes) with the objects; under the
    // script lock, as compilations run.
    void recompile()
    {
        const juce::ScopedLock sl (pool.getLock());
        EXPECT_TRUE (module.compile ("var x = 0;").wasOk());
        auto* engine = module.getEngine();
        engine->registerApiObject (new ScriptingApi::Threads (&module));
        engine->registerApiObject (new ScriptingApi::Console (&module));
        engine->registerApiObject (new ScriptingApi::Engine (&module));
        engine->registerApiObject (new Probe());
    }

    // Runs the code on the calling thread ("error: ..." when it fails).
    juce::var eval (const juce::String& code)
    {
        try
        {
            return module.getEngine()->evaluate (code);
        }
        catch (const juce::String& s)
        {
            return "error: " + s;
        }
        catch (...)
        {
            return "error";
        }
    }

    // Runs statements on the calling thread (function definitions stay).
    juce::Result run (const juce::String& code) { return module.getEngine()->executeCode (code, false); }

    // Runs f as a callback of the script thread pool (the engine must run)
    // and waits for it; false when it did not run in time.
    bool onScriptThread (std::function<void()> f)
    {
        auto done = std::make_shared<std::atomic<bool>> (false);

        pool.addJob (TaskType::HighPriorityCallback, &module, [f, done] (JavascriptProcessor&)
        {
            f();
            done->store (true);
            return juce::Result::ok();
        });

        return pumpUntil ([&] { return done->load(); }, 20000);
    }

    // Runs statements as a callback of the script thread pool.
    juce::Result runOnScriptThread (const juce::String& code)
    {
        auto result = std::make_shared<juce::Result> (juce::Result::fail ("<not run>"));
        EXPECT_TRUE (onScriptThread ([this, result, code] { *result = run (code); })) << "the script thread's callback: " << code;
        return *result;
    }

    // Runs the code as a callback of the script thread pool and answers
    // its value.
    juce::var evalOnScriptThread (const juce::String& code)
    {
        auto result = std::make_shared<juce::var> ("<not run>");
        EXPECT_TRUE (onScriptThread ([this, result, code] { *result = eval (code); })) << "the script thread's callback: " << code;
        return *result;
    }
};

} // namespace vantor::test
