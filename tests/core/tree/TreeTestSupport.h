#pragma once

// A small module tree for the tests of the module base: a test module with
// parameters, a test chain (a module with a handler and a factory of test
// types, optionally with fixed internal children), a test sound generator and
// a test root container, and a controller that owns the root.

#include "core/tree/chains/Chain.h"
#include "core/tree/chains/FactoryType.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/threads/LockHelpers.h"
#include "frontend/controller/MainController.h"

#include <memory>
#include <thread>
#include <vector>

namespace vantor::test
{

// Whether another thread finds the controller's iterator lock free at this
// moment (it tries the lock once and lets it go again).
inline bool iteratorLockIsFreeForAnotherThread (MainController* mc)
{
    bool free = false;

    std::thread other ([&]
    {
        auto& lock = LockHelpers::getLock (mc, LockHelpers::Type::IteratorLock);
        free = lock.tryEnter();

        if (free)
            lock.exit();
    });

    other.join();
    return free;
}

// A module with `numParameters` parameters "P0", "P1", ... (values default
// to 0) and no children.
class TestModule : public Processor
{
public:
    TestModule (MainController* mc, const juce::String& id, int numParameters = 4)
        : Processor (mc, id, 1), values ((size_t) numParameters, 0.0f)
    {
        for (int i = 0; i < numParameters; ++i)
            addParameterName (juce::Identifier ("P" + juce::String (i)));

        updateParameterSlots();
    }

    static juce::Identifier getClassType() { return juce::Identifier ("TestModule"); }

    juce::Component* createEditor() override { return nullptr; }
    juce::Identifier getType() const override { return getClassType(); }
    juce::String getDescription() const override { return "A module for tests."; }

    float getAttribute (int index) const override
    {
        return juce::isPositiveAndBelow (index, (int) values.size()) ? values[(size_t) index] : 0.0f;
    }

    void setInternalAttribute (int index, float v) override
    {
        if (juce::isPositiveAndBelow (index, (int) values.size()))
            values[(size_t) index] = v;
    }

    Processor* getChildProcessor (int) override { return nullptr; }
    const Processor* getChildProcessor (int) const override { return nullptr; }
    int getNumChildProcessors() const override { return 0; }

    // Writes its first parameter into the tree, as module kinds do.
    juce::ValueTree exportAsValueTree() const override
    {
        auto v = Processor::exportAsValueTree();
        v.setProperty ("P0", getAttribute (0), nullptr);
        return v;
    }

    void restoreFromValueTree (const juce::ValueTree& v) override
    {
        Processor::restoreFromValueTree (v);
        setInternalAttribute (0, (float) v.getProperty ("P0", 0.0f));
    }

private:
    std::vector<float> values;
};

// The handler of the test containers: a list of modules, changed as the
// engine's chain handlers change theirs. Removed and cleared modules go to
// the controller, which deletes them on the message thread.
class TestHandler : public Chain::Handler
{
public:
    explicit TestHandler (Processor& o) : owner (o) {}

    ~TestHandler() override
    {
        for (auto* p : modules)
            delete p;
    }

    void add (Processor* p, Processor* sibling) override
    {
        const auto index = sibling != nullptr ? modules.indexOf (sibling) : -1;
        modules.insert (index, p);
        p->setParentProcessor (&owner);
        notifyListeners (ProcessorAdded, p);
        owner.getMainController()->notifyModuleTreeChange (p, true);
    }

    void remove (Processor* p, bool removeAndDelete) override
    {
        if (! modules.contains (p))
            return;

        modules.removeFirstMatchingValue (p);
        notifyListeners (ProcessorRemoved, p);

        if (removeAndDelete)
            owner.getMainController()->notifyModuleTreeChange (p, false);
    }

    Processor* getProcessor (int index) override { return modules[index]; }
    const Processor* getProcessor (int index) const override { return modules[index]; }
    int getNumProcessors() const override { return modules.size(); }

    void clear() override
    {
        {
            auto* mc = owner.getMainController();
            const auto wasLive = owner.isOnAir();
            LockHelpers::ScopedCheckedLock iteratorLock (mc, LockHelpers::Type::IteratorLock, wasLive);
            LockHelpers::ScopedCheckedLock audioLock (mc, LockHelpers::Type::AudioLock, wasLive);
            owner.setLiveRecursive (false);
        }

        while (! modules.isEmpty())
        {
            auto* p = modules.removeAndReturn (0);
            owner.getMainController()->notifyModuleTreeChange (p, false);
        }

        notifyListeners (Cleared, nullptr);
    }

private:
    Processor& owner;
    juce::Array<Processor*> modules;
};

// Creates "TestModule" (index 0) and "TestChain" (index 1); lists
// "Unbuildable" (index 2), which it cannot create.
class TestFactoryType : public FactoryType
{
public:
    explicit TestFactoryType (Processor* owner);

    Processor* createProcessor (int typeIndex, const juce::String& id) override;
    const juce::Array<TypeEntry>& getTypeList() const override { return types; }

private:
    juce::Array<TypeEntry> types;
};

// A module base that is a chain, without a type of its own, so
// TestContainer can sit on it as it sits on a container of generators.
class PlainChain : public Processor,
                   public Chain
{
public:
    PlainChain (MainController* mc, const juce::String& id) : Processor (mc, id, 1) {}
    juce::Identifier getType() const override { return juce::Identifier ("TestChain"); }

    Processor* getParentProcessor() override { return this; }
    const Processor* getParentProcessor() const override { return this; }
    using Processor::getParentProcessor;
};

// A chain (Base is a Processor and a Chain) whose fixed internal children
// (test modules "<id>:internal<i>") come first, then the handler's modules.
template <class Base>
class TestContainer : public Base
{
public:
    using Base::getParentProcessor;

    template <class... Args>
    TestContainer (MainController* mc, const juce::String& id, int numInternal, Args... args)
        : Base (mc, id, args...), handler (*this)
    {
        for (int i = 0; i < numInternal; ++i)
        {
            internal.push_back (std::make_unique<TestModule> (mc, id + ":internal" + juce::String (i)));
            internal.back()->setParentProcessor (this);
        }

        this->setFactoryType (new TestFactoryType (this));
    }

    juce::Component* createEditor() override { return nullptr; }
    juce::String getDescription() const override { return "A container for tests."; }
    float getAttribute (int) const override { return 0.0f; }
    void setInternalAttribute (int, float) override {}
    int getNumInternalChains() const override { return (int) internal.size(); }

    Processor* getChildProcessor (int index) override
    {
        if (juce::isPositiveAndBelow (index, (int) internal.size()))
            return internal[(size_t) index].get();

        return handler.getProcessor (index - (int) internal.size());
    }

    const Processor* getChildProcessor (int index) const override
    {
        return const_cast<TestContainer*> (this)->getChildProcessor (index);
    }

    int getNumChildProcessors() const override { return (int) internal.size() + handler.getNumProcessors(); }

    Chain::Handler* getHandler() override { return &handler; }
    const Chain::Handler* getHandler() const override { return &handler; }

    TestHandler& getTestHandler() noexcept { return handler; }

private:
    std::vector<std::unique_ptr<TestModule>> internal;
    TestHandler handler;
};

using TestChain = TestContainer<PlainChain>;

// A sound generator with a test chain as its only child (its "gain chain").
class TestSynth : public ModulatorSynth
{
public:
    TestSynth (MainController* mc, const juce::String& id)
        : ModulatorSynth (mc, id, 8), gainChain (std::make_unique<TestChain> (mc, id + " Gain", 0))
    {
        gainChain->setParentProcessor (this);
    }

    juce::Component* createEditor() override { return nullptr; }
    juce::Identifier getType() const override { return juce::Identifier ("TestSynth"); }
    juce::String getDescription() const override { return "A sound generator for tests."; }
    float getAttribute (int) const override { return 0.0f; }
    void setInternalAttribute (int, float) override {}

    Processor* getChildProcessor (int index) override { return index == 0 ? gainChain.get() : nullptr; }
    const Processor* getChildProcessor (int index) const override { return index == 0 ? gainChain.get() : nullptr; }
    int getNumChildProcessors() const override { return 1; }
    int getNumInternalChains() const override { return 1; }

    TestChain& getGainChain() noexcept { return *gainChain; }

private:
    std::unique_ptr<TestChain> gainChain;
};

class TestRootChain : public TestContainer<ModulatorSynthChain>
{
public:
    explicit TestRootChain (MainController* mc)
        : TestContainer<ModulatorSynthChain> (mc, "Master Chain", 0, 256)
    {
    }

    juce::Identifier getType() const override { return juce::Identifier ("SynthChain"); }
};

// A controller that owns a test root chain (destroyed before the
// controller's services).
class TreeTestController : public MainController
{
public:
    TreeTestController() : root (std::make_unique<TestRootChain> (this)) { setMacroChain (root.get()); }

    ModulatorSynthChain* getRootChain() override { return root.get(); }
    const ModulatorSynthChain* getRootChain() const override { return root.get(); }

    TestRootChain& getRoot() noexcept { return *root; }

private:
    std::unique_ptr<TestRootChain> root;
};

inline TestFactoryType::TestFactoryType (Processor* owner)
    : FactoryType (owner)
{
    types.add ({ juce::Identifier ("TestModule"), "Test Module" });
    types.add ({ juce::Identifier ("TestChain"), "Test Chain" });
    types.add ({ juce::Identifier ("Unbuildable"), "Unbuildable" });
}

inline Processor* TestFactoryType::createProcessor (int typeIndex, const juce::String& id)
{
    auto* mc = getOwner() != nullptr ? getOwner()->getMainController() : nullptr;

    switch (typeIndex)
    {
        case 0: return new TestModule (mc, id);
        case 1: return new TestChain (mc, id, 0);
        default:
            setLastCreationResult (juce::Result::fail ("cannot create index " + juce::String (typeIndex)));
            return nullptr;
    }
}

// A dispatch listener that keeps every event it is delivered (connect it to
// the slots it should hear).
struct RecordingSlotListener : public dispatch::Listener
{
    using Listener::Listener;
    ~RecordingSlotListener() override { removeAllConnections(); }
    void slotChanged (const dispatch::ListenerQueue::EventData& e) override { events.push_back (e); }
    std::vector<dispatch::ListenerQueue::EventData> events;
};

} // namespace vantor::test
