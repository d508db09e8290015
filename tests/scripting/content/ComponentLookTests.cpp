// A component's look: the colour ids, the local look-and-feel (which only a
// script look-and-feel object sets), the style-sheet class, variables and
// pseudo state, and the repaint and fade messages on the message thread.

#include "tests/scripting/content/ContentTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

namespace vantor::test
{
namespace
{

struct Fixture
{
    Fixture()
    {
        module.doc ("onInit").setTextNow ("const var b = TestContent.addButton(\"B\", 0, 0);\n"
                                          "const var k = TestContent.addKnob(\"K\", 0, 0);");
        const auto r = compileAndWait (module);
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    void run (const juce::String& code) { EXPECT_TRUE (module.run (code).wasOk()) << code; }
    juce::ValueTree node (const char* name) { return module.content().findDesignNode (name); }

    ScriptTestController mc;
    ContentTestModule module { &mc };
};

// Counts what a broadcaster delivers (on the message thread).
template <typename... Args>
struct Deliveries
{
    explicit Deliveries (LambdaBroadcaster<Args...>& b) : broadcaster (b)
    {
        broadcaster.addListener (*this, [] (Deliveries& d, Args... values)
        {
            EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
            d.received.push_back (std::make_tuple (values...));
        }, false);
    }

    ~Deliveries() { broadcaster.removeListener (*this); }

    LambdaBroadcaster<Args...>& broadcaster;
    std::vector<std::tuple<Args...>> received;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Deliveries)
};

} // namespace

// Colour ids 0 to 3 write the four colours as sign-extended 32-bit
// numbers; any other id writes nothing.
TEST (ComponentLook, SetColourStoresTheSignExtendedValue)
{
    struct Case
    {
        const char* call;
        const char* property;
        juce::int64 stored;
    };

    const Case cases[] = {
        { "b.setColour(1, 0xFF00FF00);", "itemColour", -16711936 },
        { "b.setColour(0, 0x11223344);", "bgColour", 0x11223344 },
        { "b.setColour(2, \"0x80000000\");", "itemColour2", -2147483648LL },
        { "b.setColour(3, 4278190080.0);", "textColour", -16777216 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.call);
        Fixture f;
        f.run (c.call);
        EXPECT_TRUE (f.node ("B")[c.property].isInt64());
        EXPECT_EQ ((juce::int64) f.node ("B")[c.property], c.stored);
    }

    Fixture f;
    const auto before = f.node ("B").createCopy();
    f.run ("b.setColour(7, 0xFF00FF00);\nb.setColour(-1, 0xFF00FF00);");
    EXPECT_TRUE (f.node ("B").isEquivalentTo (before));
}

TEST (ComponentLook, TheStyleSheetClassBeginsWithTheTypesClass)
{
    Fixture f;
    EXPECT_FALSE (f.module.component ("B").getStyleSheetProperties().isValid());

    f.run ("b.setStyleSheetClass(\"a b\");\nk.setStyleSheetClass(\"\");");
    const auto button = f.module.component ("B").getStyleSheetProperties();
    EXPECT_TRUE (button.hasType ("ComponentStyleSheetProperties"));
    EXPECT_EQ (button["class"].toString(), ".scriptbutton a b");
    EXPECT_EQ (f.module.component ("K").getStyleSheetProperties()["class"].toString(), ".scriptslider ");

    // Variables: a colour as "#" and eight hexadecimal digits; other types
    // keep the value.
    f.run ("b.setStyleSheetProperty(\"tint\", 0xFF00FF00, \"color\");\nb.setStyleSheetProperty(\"gap\", 12, \"px\");");
    const auto withVariables = f.module.component ("B").getStyleSheetProperties();
    EXPECT_EQ (withVariables["tint"].toString(), "#FF00FF00");
    EXPECT_EQ ((int) withVariables["gap"], 12);
}

// The flags of every name in the text; each setting asks for one repaint.
TEST (ComponentLook, PseudoStatesSumTheirFlagsAndAskForOneRepaint)
{
    Fixture f;
    Deliveries<bool> repaints (f.module.component ("B").getRepaintBroadcaster());

    struct Case
    {
        const char* state;
        int flags;
    };

    for (const auto c : { Case { ":hover :active", 24 }, Case { ":checked", 256 }, Case { "", 0 },
                          Case { ":first-child:last-child:root:focus:disabled:hidden", 1 + 2 + 4 + 32 + 64 + 128 } })
    {
        SCOPED_TRACE (c.state);
        repaints.received.clear();
        f.run ("b.setStyleSheetPseudoState(\"" + juce::String (c.state) + "\");");
        EXPECT_EQ (f.module.component ("B").getPseudoState(), c.flags);

        ASSERT_TRUE (pumpUntil ([&] { return repaints.received.size() == 1; }));
        pumpFor (60);
        EXPECT_EQ (repaints.received.size(), 1u);
    }
}

// Fading sets "visible" and sends the pair once; the same call again, with
// "visible" as asked already, does nothing.
TEST (ComponentLook, FadingSendsOnceWhenTheVisibilityChanges)
{
    Fixture f;
    Deliveries<bool, int> fades (f.module.component ("B").getFadeBroadcaster());

    f.run ("b.fadeComponent(false, 300);\nb.fadeComponent(false, 300);");
    EXPECT_FALSE ((bool) f.module.component ("B").getPropertyByName ("visible"));

    ASSERT_TRUE (pumpUntil ([&] { return fades.received.size() == 1; }));
    pumpFor (60);
    ASSERT_EQ (fades.received.size(), 1u);
    EXPECT_EQ (fades.received[0], std::make_tuple (false, 300));

    f.run ("b.fadeComponent(true, 50);");
    ASSERT_TRUE (pumpUntil ([&] { return fades.received.size() == 2; }));
    EXPECT_EQ (fades.received[1], std::make_tuple (true, 50));
}

// No value is a script look-and-feel yet: every argument clears the local
// one, and no widget gets one.
TEST (ComponentLook, WithoutScriptLookAndFeelsEveryArgumentClears)
{
    Fixture f;
    auto& b = f.module.component ("B");

    for (const auto* argument : { "0", "{}", "Content", "undefined" })
    {
        SCOPED_TRACE (argument);
        f.run ("b.setLocalLookAndFeel(" + juce::String (argument) + ");");
        EXPECT_TRUE (b.getLocalLookAndFeel().isVoid());
    }

    juce::Component content, widget;
    EXPECT_EQ (b.createLookAndFeelForWidget (&content, &widget), nullptr);
}

// A component that no widget shows keeps no pooled timers for its
// broadcasters; the widget's listener makes the timer of the broadcaster it
// listens to, and a fade asked for before is the last value it is handed.
TEST (ComponentLook, TheBroadcastersOfAComponentNobodyShowsHaveNoPooledTimer)
{
    Fixture f;
    auto& b = f.module.component ("B");
    f.run ("b.fadeComponent(false, 300);");

    EXPECT_FALSE (b.getRepaintBroadcaster().hasLockFreeTimer());
    EXPECT_FALSE (b.getFadeBroadcaster().hasLockFreeTimer());
    EXPECT_EQ (b.getFadeBroadcaster().getLastValue(), std::make_tuple (false, 300));

    Deliveries<bool, int> fades (b.getFadeBroadcaster());
    EXPECT_TRUE (b.getFadeBroadcaster().hasLockFreeTimer());
    EXPECT_FALSE (b.getRepaintBroadcaster().hasLockFreeTimer());

    f.run ("b.fadeComponent(true, 50);");
    ASSERT_TRUE (pumpUntil ([&] { return fades.received.size() == 1; }));
    EXPECT_EQ (fades.received[0], std::make_tuple (true, 50));
}

} // namespace vantor::test

namespace vantor::test
{

// The broadcasters are made when first asked for: a component nobody asks
// makes none, whatever the script sends; one asked for after the sends
// starts with their last values, and a listener that wants the initial value
// gets it.
TEST (ComponentLook, BroadcastersMadeAfterTheSendsStartWithTheirLastValues)
{
    Fixture f;
    auto& b = f.module.component ("B");
    auto& k = f.module.component ("K");
    f.run ("b.sendRepaintMessage();\nb.fadeComponent(false, 300);\nb.fadeComponent(true, 70);\nk.sendRepaintMessage();");

    EXPECT_FALSE (b.hasBroadcasters());
    EXPECT_FALSE (k.hasBroadcasters());

    std::vector<std::tuple<bool, int>> initialFades;
    struct Target
    {
        JUCE_DECLARE_WEAK_REFERENCEABLE (Target)
    } target;

    b.getFadeBroadcaster().addListener (target, [&] (Target&, bool v, int ms) { initialFades.emplace_back (v, ms); });
    ASSERT_EQ (initialFades.size(), 1u);
    EXPECT_EQ (initialFades[0], std::make_tuple (true, 70));
    EXPECT_TRUE (b.hasBroadcasters());
    EXPECT_EQ (b.getRepaintBroadcaster().getLastValue(), std::make_tuple (true));

    // Asked for once, the same broadcaster; a fade never sent: the default.
    EXPECT_EQ (&b.getFadeBroadcaster(), &b.getFadeBroadcaster());
    EXPECT_EQ (k.getFadeBroadcaster().getLastValue(), std::make_tuple (false, 0));
    EXPECT_EQ (k.getRepaintBroadcaster().getLastValue(), std::make_tuple (true));
    b.getFadeBroadcaster().removeListener (target);
}

// Threads asking at once for a broadcaster nobody made yet all get the same
// one, and each one's listener is told of the next send; sends from the
// script meanwhile are not lost for the last value.
TEST (ComponentLook, BroadcastersAskedForFromSeveralThreadsAtOnceAreOne)
{
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        Fixture f;
        auto& b = f.module.component ("B");

        constexpr int numThreads = 4;
        std::atomic<int> ready { 0 };
        std::array<LambdaBroadcaster<bool, int>*, numThreads> seen {};
        std::array<std::unique_ptr<Deliveries<bool, int>>, numThreads> listeners;
        std::vector<std::thread> threads;

        for (int i = 0; i < numThreads; ++i)
            threads.emplace_back ([&, i]
            {
                ready.fetch_add (1);
                while (ready.load() < numThreads)
                    std::this_thread::yield();

                seen[(size_t) i] = &b.getFadeBroadcaster();
                listeners[(size_t) i] = std::make_unique<Deliveries<bool, int>> (*seen[(size_t) i]);
            });

        f.run ("b.fadeComponent(false, 40);");

        for (auto& t : threads)
            t.join();

        for (auto* s : seen)
            EXPECT_EQ (s, seen[0]);

        EXPECT_EQ (seen[0]->getNumListeners(), numThreads);
        EXPECT_EQ (seen[0]->getLastValue(), std::make_tuple (false, 40));

        f.run ("b.fadeComponent(true, 60);");
        ASSERT_TRUE (pumpUntil ([&]
        {
            for (auto& l : listeners)
                if (l->received.empty() || l->received.back() != std::make_tuple (true, 60))
                    return false;
            return true;
        })) << "every listener told of the fade after they were added";
    }
}

// A listener may remove itself (and add another) in its own callback: the
// change takes effect after the delivery, the next send reaches only the one
// added.
TEST (ComponentLook, ABroadcastListenerRemovesItselfInItsCallback)
{
    Fixture f;
    auto& b = f.module.component ("B");
    auto& repaints = b.getRepaintBroadcaster();

    struct Target
    {
        JUCE_DECLARE_WEAK_REFERENCEABLE (Target)
    } first, second;

    int firstCalls = 0, secondCalls = 0;
    repaints.addListener (first, [&] (Target& t, bool)
    {
        ++firstCalls;
        repaints.removeListener (t);
        repaints.addListener (second, [&] (Target&, bool) { ++secondCalls; }, false);
    }, false);

    f.run ("b.sendRepaintMessage();");
    ASSERT_TRUE (pumpUntil ([&] { return firstCalls == 1; })) << "the first repaint delivered";
    EXPECT_EQ (secondCalls, 0);
    EXPECT_EQ (repaints.getNumListeners(), 1);

    f.run ("b.sendRepaintMessage();");
    ASSERT_TRUE (pumpUntil ([&] { return secondCalls == 1; })) << "the second repaint delivered";
    EXPECT_EQ (firstCalls, 1);
}

} // namespace vantor::test
