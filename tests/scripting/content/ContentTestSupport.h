#pragma once

// A scripted MIDI processor with a real script content for the tests of the
// content, its components and the control handling: the six callbacks of
// the script MIDI processor (onControl with "number value"), and one API
// object "TestContent" through which its scripts add components
// ("addButton", "addKnob", "addLabel" with (name, x, y), "add" with (type,
// name, x, y)) and note on which thread they run ("noteThread"), and the
// "Colours" object of an interface script; the content itself is the
// scripts' "Content". The controller has a root chain (with
// the macros), the global settings and a scripts folder
// (ScriptModuleTestSupport.h). RunningContentFixture compiles such a module
// on a controller whose engine runs, so that what the message thread hands
// to the script thread pool runs on the script thread.

#include "scripting/api/ScriptingApiColours.h"
#include "core/compression/ValueTreeReader.h"
#include "scripting/content/ScriptingContent.h"
#include "scripting/processors/ScriptBaseMidiProcessor.h"
#include "tests/scripting/processors/ScriptModuleTestSupport.h"
#include "tests/scripting/processors/ScriptCallbackDocuments.h"
#include "tests/scripting/processors/ScriptThreadPoolSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace vantor::test
{

using ScriptComponent = ScriptingApi::Content::ScriptComponent;

class ContentTestModule : public ScriptBaseMidiProcessor,
                          public JavascriptProcessor
{
public:
    ContentTestModule (MainController* mc, const juce::String& id = "Interface")
        : ScriptBaseMidiProcessor (mc, id),
          JavascriptProcessor (mc)
    {
        addScriptMidiCallbackDocuments (documents);
        makeContent();
    }

    ~ContentTestModule() override { releaseEngine(); }

    juce::Identifier getType() const override { return "ContentTestModule"; }
    juce::String getDescription() const override { return "A module with script content for tests."; }
    void processEvent (VantorEvent&) override {}

    struct Api : public ApiClass
    {
        explicit Api (ContentTestModule& m) : ApiClass (0), module (&m)
        {
            addFunction3 ("addButton", [] (juce::var& r, ApiClass* o, juce::var n, juce::var x, juce::var y)
                          { r = static_cast<Api*> (o)->add ("ScriptButton", n, x, y); });
            addFunction3 ("addKnob", [] (juce::var& r, ApiClass* o, juce::var n, juce::var x, juce::var y)
                          { r = static_cast<Api*> (o)->add ("ScriptSlider", n, x, y); });
            addFunction3 ("addLabel", [] (juce::var& r, ApiClass* o, juce::var n, juce::var x, juce::var y)
                          { r = static_cast<Api*> (o)->add ("ScriptLabel", n, x, y); });
            addFunction4 ("add", [] (juce::var& r, ApiClass* o, juce::var t, juce::var n, juce::var x, juce::var y)
                          { r = static_cast<Api*> (o)->add (t.toString(), n, x, y); });
            addFunction0 ("noteThread", [] (juce::var&, ApiClass* o)
            {
                if (auto* owner = dynamic_cast<ContentTestModule*> (static_cast<Api*> (o)->module.get()))
                    owner->scriptThread.store (juce::Thread::getCurrentThreadId());
            });
        }

        juce::Identifier getObjectName() const override { return "TestContent"; }

        juce::var add (const juce::String& type, const juce::var& n, const juce::var& x, const juce::var& y)
        {
            auto* owner = dynamic_cast<ContentTestModule*> (module.get());
            auto* content = owner != nullptr ? owner->getScriptingContent() : nullptr;

            if (content == nullptr || type.isEmpty() || n.toString().isEmpty())
                return {};

            return juce::var (content->addComponent (type, n.toString(), ValueTreeReader::toInt (x, 0), ValueTreeReader::toInt (y, 0)));
        }

        juce::WeakReference<JavascriptProcessor> module;
    };

    void registerApiObjects() override
    {
        getEngine()->registerApiObject (new Api (*this));

        // The named colours, as an interface script has them.
        getEngine()->registerApiObject (new ScriptingApi::Colours());
    }

    const SnippetDocument* getCallbackDocument (int index) const override { return documents[index]; }
    SnippetDocument* getCallbackDocument (int index) override { return documents[index]; }
    int getNumCallbackDocuments() const override { return documents.size(); }

    // The document of a callback by name.
    SnippetDocument& doc (const juce::String& name)
    {
        for (auto* d : documents)
            if (d->getCallbackId().toString() == name)
                return *d;

        return *documents[0];
    }

    ScriptingApi::Content& content() { return *getScriptingContent(); }

    // A global of the script, read under the script lock.
    juce::var global (const char* name)
    {
        const LockHelpers::ScopedCheckedLock sl (getMainController(), LockHelpers::Type::ScriptLock);
        auto* engine = getEngine();
        return engine != nullptr ? engine->getRootObject()->getProperty (name) : juce::var();
    }

    // The number of elements of a global array, counted under the script
    // lock (the script thread may be adding to it meanwhile).
    int globalSize (const char* name)
    {
        const LockHelpers::ScopedCheckedLock sl (getMainController(), LockHelpers::Type::ScriptLock);
        auto* engine = getEngine();
        return engine != nullptr ? engine->getRootObject()->getProperty (name).size() : 0;
    }

    // Runs code at the top level of the compiled script (after onInit),
    // under the script lock on the calling thread.
    juce::Result run (const juce::String& code)
    {
        const LockHelpers::ScopedCheckedLock sl (getMainController(), LockHelpers::Type::ScriptLock);
        auto* engine = getEngine();
        return engine != nullptr ? engine->executeCode (code, false) : juce::Result::fail ("not compiled");
    }

    // The value of an expression, evaluated like run (a thrown text fails
    // the test and gives void).
    juce::var evaluate (const juce::String& expression)
    {
        const LockHelpers::ScopedCheckedLock sl (getMainController(), LockHelpers::Type::ScriptLock);

        try
        {
            if (auto* engine = getEngine())
                return engine->evaluate (expression);
        }
        catch (const juce::String& error)
        {
            ADD_FAILURE() << error;
        }

        return {};
    }

    // The component of that name (the test fails without one).
    ScriptComponent& component (const juce::String& name)
    {
        auto* c = content().getComponentWithName (name);
        EXPECT_NE (c, nullptr) << name;
        return *c;
    }

    // One tick of the content's update dispatcher (stopped: the module is
    // no front interface).
    void tickUpdates() { content().getUpdateDispatcher()->timerCallback(); }

    std::atomic<juce::Thread::ThreadID> scriptThread { nullptr };

private:
    juce::OwnedArray<SnippetDocument> documents;

    JUCE_DECLARE_NON_COPYABLE (ContentTestModule)
};

// A callable and value listener (a stand-in for the broadcasters that
// follow components) that records its calls: the component's name, the
// value and the thread. As a value listener it is held by a std::shared_ptr.
struct RecordingCallable : public WeakCallbackHolder::CallableObject,
                           public ScriptComponent::ValueListener
{
    struct Call
    {
        juce::String component;
        juce::var value;
        juce::Thread::ThreadID thread = nullptr;
    };

    juce::Result call (VantorJavascriptEngine*, const juce::var::NativeFunctionArgs& args, juce::var*) override
    {
        auto* c = args.numArguments > 0 ? dynamic_cast<ScriptComponent*> (args.arguments[0].getObject()) : nullptr;
        record (c, args.numArguments > 1 ? args.arguments[1] : juce::var());
        return juce::Result::ok();
    }

    void componentValueChanged (ScriptComponent& component, const juce::var& value) override { record (&component, value); }

    void record (ScriptComponent* c, const juce::var& value)
    {
        const juce::ScopedLock sl (lock);
        calls.add ({ c != nullptr ? c->getName().toString() : juce::String(), value, juce::Thread::getCurrentThreadId() });
    }

    bool isRealtimeSafe() const override { return true; }
    juce::Identifier getCallableName() const override { return "recorder"; }

    int count() const
    {
        const juce::ScopedLock sl (lock);
        return calls.size();
    }

    Call last() const
    {
        const juce::ScopedLock sl (lock);
        return calls.getLast();
    }

    juce::CriticalSection lock;
    juce::Array<Call> calls;
};

// Counts the change messages of a broadcaster (a component's widgets).
struct CountingChangeListener : public SafeChangeListener
{
    void changeListenerCallback (SafeChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// Compiles and waits (at most timeoutMs) for the completion callback (which
// runs on the message thread after the post-compile step).
inline JavascriptProcessor::SnippetResult compileAndWait (JavascriptProcessor& m, int timeoutMs = 5000)
{
    std::optional<JavascriptProcessor::SnippetResult> result;
    m.compileScript ([&] (const JavascriptProcessor::SnippetResult& r) { result.emplace (r); });
    EXPECT_TRUE (pumpUntil ([&] { return result.has_value(); }, timeoutMs));
    return result.value_or (JavascriptProcessor::SnippetResult (juce::Result::fail ("no result"), -1));
}

// A paint routine for the panel "p" that fills it green, counts its calls
// in the global "paints" and keeps in "deepest" how deeply it ever ran
// inside itself (the globals "depth" and "deepest" are declared here);
// repaint is the statement after the fill that asks for the next paint.
inline juce::String selfRepaintingRoutine (const juce::String& repaint)
{
    return "var depth = 0; var deepest = 0;\n"
           "p.setPaintRoutine(function(g)\n"
           "{\n"
           "    depth++;\n"
           "    if (depth > deepest) deepest = depth;\n"
           "    paints++;\n"
           "    g.fillAll(0xFF00FF00);\n"
           "    " + repaint + "\n"
           "    depth--;\n"
           "});\n";
}

// The text of a callback document for onControl with a body.
inline juce::String onControlWith (const juce::String& body)
{
    return "function onControl(number, value)\n{\n" + body + "\n}\n";
}

// The content test module compiled with onInit on a controller whose engine
// does not run: expressions evaluated and code run in the compiled script,
// components found by name.
struct CompiledContentFixture
{
    explicit CompiledContentFixture (const juce::String& onInit)
    {
        module.doc ("onInit").setTextNow (onInit);
        const auto r = compileAndWait (module);
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    juce::var eval (const juce::String& expression) { return module.evaluate (expression); }

    void run (const juce::String& code)
    {
        const auto r = module.run (code);
        EXPECT_TRUE (r.wasOk()) << code << ": " << r.getErrorMessage();
    }

    template <typename T>
    T& component (const char* name)
    {
        auto* c = dynamic_cast<T*> (&module.component (name));
        EXPECT_NE (c, nullptr) << name;
        return *c;
    }

    ScriptTestController mc;
    ContentTestModule module { &mc };
};

// A module compiled with onInit (and onControl, when given) on a controller
// whose engine runs (blocks pass the thread guard on a host audio thread).
// Module: the content test module or one derived from it.
template <typename Module>
struct BasicRunningContentFixture
{
    explicit BasicRunningContentFixture (const juce::String& onInit, const juce::String& onControl = {})
    {
        guard.setRootVoices (&voices);
        module.doc ("onInit").setTextNow (onInit);

        if (onControl.isNotEmpty())
            module.doc ("onControl").setTextNow (onControl);

        const auto r = compileAndWait (module);
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
        audio.runBlocks (1);
        audio.startContinuous();
    }

    ~BasicRunningContentFixture()
    {
        audio.stopContinuous();
        pool.stopThreadAndDiscardTasks();
        guard.setRootVoices (nullptr);
    }

    TestMainController mc;
    MainController::KillStateHandler& guard { mc.getKillStateHandler() };
    Pool& pool { mc.getJavascriptThreadPool() };
    FadingVoices voices { 2 };
    HostAudioThread audio { guard, &voices };
    Module module { &mc };
};

using RunningContentFixture = BasicRunningContentFixture<ContentTestModule>;

// Another thread that holds the script lock as a script does that waits for
// the message thread (a call that takes the message-manager lock): it waits
// for a call it is handed through the message loop, for three seconds at
// most (or `holdMs`: a test that does much while it holds, which the
// sanitizer builds slow down many times). The test thread is the message
// thread.
struct ScriptLockHolder
{
    explicit ScriptLockHolder (MainController& mc, double holdMs = 3000.0)
        : thread ([this, &mc, holdMs]
          {
              const LockHelpers::ScopedCheckedLock sl (&mc, LockHelpers::Type::ScriptLock);
              locked = true;
              const auto deadline = juce::Time::getMillisecondCounterHiRes() + holdMs;

              while (! markerRan && juce::Time::getMillisecondCounterHiRes() < deadline)
                  juce::Thread::sleep (2);

              waitedInVain = ! markerRan;
          })
    {
    }

    ~ScriptLockHolder()
    {
        markerRan = true;

        if (thread.joinable())
            thread.join();
    }

    // Whether the thread took the lock (pumping for five seconds at most).
    bool waitUntilHeld() const
    {
        return pumpUntil ([this] { return locked.load(); }, 5000);
    }

    // Posts the call the thread waits for, pumps until it ran (five seconds
    // at most) and lets the thread end with the lock: true when the message
    // loop ran it before the thread's deadline, i.e. the message thread
    // never waited for the lock meanwhile.
    bool releaseThroughMessageLoop()
    {
        juce::MessageManager::callAsync ([this] { markerRan = true; });
        pumpUntil ([this] { return markerRan.load(); }, 5000);

        if (thread.joinable())
            thread.join();

        return ! waitedInVain;
    }

    std::atomic<bool> locked { false }, markerRan { false }, waitedInVain { false };
    std::thread thread;
};

} // namespace vantor::test
