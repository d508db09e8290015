// CSS transitions driven by a root's animator, with a test clock and 15 ms
// ticks: what starts an item, how it runs, is interrupted, waits and ends,
// and the values numbers, fills, transforms and shadows take on the way.

#include "dialogs/css/drawing/CSSRootComponent.h"
#include "dialogs/css/components/FlexboxComponent.h"
#include "tests/dialogs/css/StyleSheetSupport.h"
#include "tests/support/counting/HeapCounting.h"

#include <memory>
#include <string>

namespace vantor::simple_css
{
namespace
{

// One object serves as the top component and as the owner of the sheet collection, animator and
// state watcher that the fixture reaches through it.
struct Root : public juce::Component, public CSSRootComponent
{
};

// A box ".b" inside a container (so its sheet is a merged one), painted on
// demand in the state its "manualPseudoState" gives.
struct TransitionFixture
{
    // The order matters for a reader of the set-up: the component tree first, then the sheets with
    // their animator, then setCSS, and the test clock last. The given css follows the two layout
    // rules, which let the box fill the container.
    explicit TransitionFixture (const juce::String& css)
    {
        root.setBounds (0, 0, 200, 100);
        root.addAndMakeVisible (container);
        container.setBounds (0, 0, 200, 100);
        container.addFlexItem (*box);
        root.getCollection() = test::buildSheets ("#c { display: flex; align-items: stretch; } .b { flex-grow: 1; } " + css);
        root.getCollection().setAnimator (&root.getAnimator());
        container.setCSS (root.getCollection());
        // The lambda holds this, so the fixture must stay where it was built. Time stands still
        // unless a test or tick() changes now.
        animator().setClock ([this] { return now; });
    }

    Animator& animator() { return root.getAnimator(); }
    // Dereferences the box, as paint and read do, so none of them may be called once a test has
    // reset it.
    StyleSheet::Ptr sheet() const { return box->getOwnSheet(); }

    // The state is written first because the paint is what notices a change of state and starts or
    // turns round an item. The image is thrown away; only that side effect counts.
    void paint (int state)
    {
        FlexboxComponent::writeManualPseudoState (*box, state);
        juce::Image image (juce::Image::ARGB, 200, 100, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        box->paint (g);
    }

    // The clock moves before the animator ticks, so each tick sees 15 ms gone by.
    void tick (int n = 1)
    {
        for (int i = 0; i < n; ++i)
        {
            now += 15.0;
            animator().tick();
        }
    }

    // A value as a paint of the box in that state reads it.
    template <typename F>
    auto read (F&& f)
    {
        // Put back afterwards, so a read does not disturb a target that the test has set itself.
        // The result is returned by value and does not depend on the target any more.
        const auto previous = animator().getCurrentTarget();
        animator().setCurrentTarget (box.get(), -1);
        auto result = f (*sheet());
        animator().setCurrentTarget (previous);
        return result;
    }

    // Goes through read, so a running item shapes the answer; without one it is the plain value of
    // the rule for that state.
    float pixels (const char* name, int state)
    {
        return read ([&] (const StyleSheet& s) { return s.resolvePixels ({ 0.0f, 0.0f, 200.0f, 100.0f }, { name, state }, 0.0f); });
    }

    // In milliseconds. Declared before root, whose animator holds the clock that reads it, so it
    // is destroyed after it.
    double now = 1000.0;
    Root root;
    FlexboxComponent container { Selector ("#c") };
    // Owned through a pointer so that a test can delete the box while its item runs.
    std::unique_ptr<FlexboxComponent> box = std::make_unique<FlexboxComponent> (Selector (".b"));
};

// 200 ms are 13.3 ticks: an item still runs after 13 ticks (195 ms) and is gone after 14 (210 ms).
// With no curve named, the 8 px are covered linearly.
const char* const hoverBorder = ".b { border-width: 2px; transition: border-width 0.2s; } .b:hover { border-width: 10px; }";

TEST (CssTransitions, AHoverRuleRunsItsTransition)
{
    TransitionFixture f (hoverBorder);

    // The very first paint records its state only.
    f.paint (PseudoClassHover);
    EXPECT_TRUE (f.animator().getItems().empty());

    f.paint (0);
    // The second paint has a recorded state to compare with, so leaving the hover starts an item.
    ASSERT_EQ (f.animator().getItems().size(), 1u);

    // Plain again after the transition back ended.
    f.tick (14);
    EXPECT_TRUE (f.animator().getItems().empty());

    f.paint (PseudoClassHover);
    ASSERT_EQ (f.animator().getItems().size(), 1u);
    EXPECT_EQ (f.animator().getItems()[0]->to.name, "border-width");

    auto last = f.pixels ("border-width", PseudoClassHover);
    // At progress 0 the hover state still reads as the value it comes from, so nothing jumps when
    // the item starts.
    EXPECT_FLOAT_EQ (last, 2.0f);

    for (int i = 1; i <= 13; ++i)
    {
        f.tick();
        ASSERT_EQ (f.animator().getItems().size(), 1u) << i;
        // Strictly rising: a stalled or repeated value fails as well as a falling one.
        const auto v = f.pixels ("border-width", PseudoClassHover);
        EXPECT_GT (v, last) << i;
        last = v;
    }

    // 14 ticks: 0.21 s of a 0.2 s transition.
    f.tick();
    EXPECT_TRUE (f.animator().getItems().empty());
    // With the item gone, the read falls back to the rule's own value, which is also the end of
    // the transition.
    EXPECT_FLOAT_EQ (f.pixels ("border-width", PseudoClassHover), 10.0f);
}

TEST (CssTransitions, LeavingMidwayContinuesFromTheInterruptedValue)
{
    TransitionFixture f (hoverBorder);
    f.paint (0);
    f.paint (PseudoClassHover);
    // Kept to prove below that the interruption reuses this very item. It stays valid only while
    // the item is in the animator's list.
    const auto* item = f.animator().getItems().front().get();
    // 7 ticks are 105 ms of 200 ms, a progress of 0.525.
    f.tick (7);

    // The state change alone, as a paint reports it.
    f.animator().setCurrentTarget (f.box.get(), -1);
    FlexboxComponent::writeManualPseudoState (*f.box, 0);
    // Called directly because a full paint would also read the border width, and a read turns the
    // composite start text into a plain number before the test could see it.
    f.root.getStateWatcher().checkChanges (f.box.get(), f.sheet(), 0);
    f.animator().setCurrentTarget (nullptr, -1);

    ASSERT_EQ (f.animator().getItems().size(), 1u);
    EXPECT_EQ (f.animator().getItems().front().get(), item);
    // The interrupted run is stored as text: its start, its end and the progress reached, joined
    // by "~". No value is worked out until something reads it.
    EXPECT_EQ (item->startValue, "2px~10px~0.525");
    EXPECT_EQ (item->progress, 0.0);

    // Read once: 2 + 8 * 0.525, then a plain number.
    EXPECT_NEAR (f.pixels ("border-width", 0), 6.2f, 1e-4);
    EXPECT_EQ (item->startValue, "6.2px");
    // The second read starts from the rewritten text and must give the same value, so collapsing
    // it loses nothing.
    EXPECT_NEAR (f.pixels ("border-width", 0), 6.2f, 1e-4);

    auto last = 6.2f;

    // The way back is only 4.2 px but takes the whole 0.2 s again, hence the same 13 ticks and one
    // more.
    for (int i = 0; i < 13; ++i)
    {
        f.tick();
        const auto v = f.pixels ("border-width", 0);
        EXPECT_LT (v, last) << i;
        last = v;
    }

    f.tick();
    EXPECT_TRUE (f.animator().getItems().empty());
    EXPECT_FLOAT_EQ (f.pixels ("border-width", 0), 2.0f);
}

TEST (CssTransitions, InterruptionsNotYetDrawnNest)
{
    TransitionFixture f (hoverBorder);
    f.paint (0);
    f.paint (PseudoClassHover);
    const auto* item = f.animator().getItems().front().get();

    // Reports a state without painting, so the start text is not read, and thus not collapsed,
    // between two interruptions.
    auto report = [&f] (int state)
    {
        f.animator().setCurrentTarget (f.box.get(), -1);
        FlexboxComponent::writeManualPseudoState (*f.box, state);
        f.root.getStateWatcher().checkChanges (f.box.get(), f.sheet(), state);
        f.animator().setCurrentTarget (nullptr, -1);
    };

    // 7 ticks give 0.525; after the turn the progress starts at 0 again, and 2 ticks (30 ms of 200
    // ms) give 0.15.
    f.tick (7);
    report (0);
    f.tick (2);
    report (PseudoClassHover);

    // 2 -> 10 stopped at 0.525 (6.2), then towards 2 stopped at 0.15.
    EXPECT_EQ (item->startValue, "2px~10px~0.525~2px~0.150");
    // The nested text is evaluated from the left: 6.2 first, then 15% of the way to 2, which is
    // 5.57. That one read also replaces the whole chain, so it cannot grow while the box is drawn.
    EXPECT_NEAR (f.pixels ("border-width", PseudoClassHover), 6.2f + (2.0f - 6.2f) * 0.15f, 1e-4);
    EXPECT_FALSE (item->startValue.contains ("~"));
}

TEST (CssTransitions, WhatStartsAnItemAndHowLongItRuns)
{
    struct Case
    {
        const char* css;
        // The item must be there after this many ticks and gone after one more.
        int ticksStillRunning; // -1: nothing starts
        const char* note;
    };

    // For the delay case, 0.5 s plus 1 s are 1500 ms or 100 ticks, so 99 leave it running. One
    // second alone is 66.7 ticks, so 66 do.
    const Case cases[] = {
        { ".b { color: red; transition: color 1s; } .b:hover { color: red; }", -1, "equal texts" },
        { ".b { border-width: 2px; } .b:hover { border-width: 10px; }", -1, "no transition" },
        { ".b { border-width: 2px; transition: border-width 0.2s; } .b:hover { border-width: 10px; }", 13, "0.2 s" },
        // Half a second of delay before one second of progress.
        { ".b { border-width: 2px; transition: border-width 1s linear 0.5s; } .b:hover { border-width: 10px; }", 99, "delay" },
        // A zero duration with a delay runs for one second at once.
        { ".b { border-width: 2px; transition: border-width 0s linear 0.5s; } .b:hover { border-width: 10px; }", 66, "zero duration" },
    };

    for (const auto& c : cases)
    {
        TransitionFixture f (c.css);
        // The first paint only records the plain state; the second can then start an item.
        f.paint (0);
        f.paint (PseudoClassHover);

        if (c.ticksStillRunning < 0)
        {
            EXPECT_TRUE (f.animator().getItems().empty()) << c.note;
            continue;
        }

        ASSERT_EQ (f.animator().getItems().size(), 1u) << c.note;
        // Checking both sides of the last tick catches an item that ends early as well as one that
        // ends late.
        f.tick (c.ticksStillRunning);
        EXPECT_EQ (f.animator().getItems().size(), 1u) << c.note;
        f.tick();
        EXPECT_TRUE (f.animator().getItems().empty()) << c.note;
    }

    {
        // The delay holds the progress at 0 for half the duration.
        TransitionFixture f (cases[3].css);
        f.paint (0);
        f.paint (PseudoClassHover);
        const auto& item = *f.animator().getItems().front();
        EXPECT_DOUBLE_EQ (item.delayRemaining, 0.5);
        // 33 ticks are 495 ms, just short of the 500 ms delay; the 34th passes it, and what is
        // left over becomes progress.
        f.tick (33);
        EXPECT_EQ (item.progress, 0.0);
        f.tick();
        EXPECT_GT (item.progress, 0.0);
    }

    {
        // A duration far below a tick after the longest delay: the delay
        // over the duration is past any double, and the item still waits
        // out its hour and ends.
        TransitionFixture f (".b { border-width: 2px; transition: border-width 0." + std::string (304, '0')
                             + "1s linear 3600s; } .b:hover { border-width: 10px; }");
        // The duration is 1e-305 s, and 3600 / 1e-305 is 3.6e308, above the largest double of
        // about 1.8e308.
        f.paint (0);
        f.paint (PseudoClassHover);
        ASSERT_EQ (f.animator().getItems().size(), 1u);
        // The hour is 240000 ticks: this stops 10 short of it, and the 20 below go 10 past it.
        f.tick (239990);
        EXPECT_EQ (f.animator().getItems().size(), 1u);
        f.tick (20);
        EXPECT_TRUE (f.animator().getItems().empty());
    }

    {
        // Started before the first tick: the first step is the time since,
        // not since the clock's start.
        TransitionFixture f (hoverBorder);
        // A start far from zero makes a wrong reference time show: counted from 0 or from the
        // earlier 1000, the first step would be longer than the whole transition and end it.
        f.now = 50000.0;
        f.animator().setClock ([&f] { return f.now; });
        f.paint (0);
        f.paint (PseudoClassHover);
        f.tick();
        // One tick of 15 ms out of 200 ms.
        EXPECT_NEAR (f.animator().getItems().front()->progress, 0.075, 1e-9);
    }
}

TEST (CssTransitions, ADeletedComponentsItemsGoAtTheNextTick)
{
    TransitionFixture f (hoverBorder);
    f.paint (0);
    f.paint (PseudoClassHover);
    ASSERT_EQ (f.animator().getItems().size(), 1u);

    f.box.reset();
    // Deleting the box does not remove its item at once, so until the next tick the animator holds
    // an item whose component no longer exists.
    EXPECT_EQ (f.animator().getItems().size(), 1u);
    f.tick();
    EXPECT_TRUE (f.animator().getItems().empty());
}

TEST (CssTransitions, ValuesHalfWay)
{
    struct Case
    {
        const char* css;
        // Called through the fixture's read, so the box is the current target while it runs.
        std::function<juce::String (const StyleSheet&)> read;
        const char* expected;
    };

    const juce::Rectangle<float> area (0.0f, 0.0f, 200.0f, 100.0f);
    auto shadowText = [area] (const StyleSheet& s)
    {
        juce::StringArray parts;

        for (auto& p : s.getShadow (area, { "box-shadow", PseudoClassHover }, false))
            parts.add (juce::String (p.offset.x) + "," + juce::String (p.offset.y) + "," + juce::String (p.radius));

        // An empty list becomes a visible word, so that a missing shadow is compared like any
        // other result.
        return parts.isEmpty() ? juce::String ("none") : parts.joinIntoString (" ");
    };

    // Shadows blend only where the lists match: one against one gives 3,3,6, but one against two
    // gives none at half way. The row with "ease" shows that a sheet hands out the eased progress,
    // 0.8024, although the item itself stores the linear 0.5.
    const Case cases[] = {
        { ".b { background-color: red; transition: background-color 1s; } .b:hover { background-color: blue; }",
          [area] (const StyleSheet& s)
          {
              auto a = area;
              const auto c = s.getColourOrGradient (a, { "background-color", PseudoClassHover }, {}).first;
              // Half of 255 is 127.5, so either rounding is accepted.
              const auto near = [] (int v) { return v == 127 || v == 128; };
              return juce::String (near (c.getRed()) && c.getGreen() == 0 && near (c.getBlue()) ? "purple" : c.toString());
          },
          "purple" },
        { ".b { transform: scale(1); transition: transform 1s; } .b:hover { transform: scale(2); }",
          [area] (const StyleSheet& s) { return juce::String (s.getTransform (area, PseudoState (PseudoClassHover)).mat00); },
          "1.5" },
        { ".b { box-shadow: 2px 2px 4px black; transition: box-shadow 1s; } .b:hover { box-shadow: 4px 4px 8px black; }",
          shadowText, "3,3,6" },
        { ".b { box-shadow: 2px 2px 4px black; transition: box-shadow 1s; } "
          ".b:hover { box-shadow: 4px 4px 8px black, 1px 1px 1px red; }",
          shadowText, "none" },
        { ".b { border-width: 0px; transition: border-width 1s ease; } .b:hover { border-width: 10000px; }",
          [] (const StyleSheet& s) { return juce::String (s.getActiveTransition ({ "border-width", PseudoClassHover }).progress, 4); },
          "0.8024" },
        { ".b { opacity: 1; transition: opacity 1s; } .b:hover { opacity: 0.5; }",
          [] (const StyleSheet& s) { return juce::String (s.getOpacity (PseudoClassHover)); },
          "0.75" },
    };

    for (const auto& c : cases)
    {
        TransitionFixture f (c.css);
        f.paint (0);
        f.paint (PseudoClassHover);
        ASSERT_EQ (f.animator().getItems().size(), 1u) << c.css;
        // Set directly, as whole ticks of a 1 s transition miss the middle: 33 give 0.495 and 34
        // give 0.51.
        f.animator().getItems().front()->progress = 0.5;
        EXPECT_EQ (f.read (c.read), c.expected) << c.css;
    }
}

TEST (CssTransitions, InterruptedFillsTransformsAndShadowsContinue)
{
    struct Case
    {
        const char* css;
        const char* plainStart; // the start text after the first read
    };

    // Each start text is the half-way value: red 255 becomes 127 (7f), the translation (5, 10),
    // and the shadow 2px 4px with radius 1px.
    const Case cases[] = {
        { ".b { background-color: #000000; transition: background-color 1s; } .b:hover { background-color: #ff0000; }",
          "0xff7f0000" },
        { ".b { transform: translate(0px, 0px); transition: transform 1s; } .b:hover { transform: translate(10px, 20px); }",
          "translate(5, 10)" },
        { ".b { box-shadow: 0px 0px 0px black; transition: box-shadow 1s; } .b:hover { box-shadow: 4px 8px 2px black; }",
          "t:outer;c:ff000000;p:[ 2px 4px 1px 0px ]|" },
    };

    const juce::Rectangle<float> area (0.0f, 0.0f, 200.0f, 100.0f);

    for (const auto& c : cases)
    {
        TransitionFixture f (c.css);
        f.paint (0);
        f.paint (PseudoClassHover);
        // This reference may be used after the interruption because the item is turned round in
        // place, not replaced.
        auto& item = *f.animator().getItems().front();
        item.progress = 0.5;

        f.animator().setCurrentTarget (f.box.get(), -1);
        // Must come after the progress is set, since the interruption freezes that 0.5 into the
        // start text. The target has to be set around both this call and the reads below.
        f.root.getStateWatcher().checkChanges (f.box.get(), f.sheet(), 0);
        EXPECT_TRUE (item.startValue.contains ("~")) << c.css;

        // Any paint reads every property; the start becomes plain.
        juce::Image image (juce::Image::ARGB, 200, 100, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        auto a = area;
        // The three reads stand for a paint; whichever property the item belongs to, the other two
        // must leave its start text alone.
        f.sheet()->getColourOrGradient (a, { "background-color", 0 }, {});
        f.sheet()->getTransform (area, PseudoState (0));
        f.sheet()->getShadow (area, { "box-shadow", 0 }, false);
        f.animator().setCurrentTarget (nullptr, -1);

        EXPECT_EQ (item.startValue, c.plainStart) << c.css;
    }
}

TEST (CssTransitions, AnIdleTickAllocatesNothing)
{
#if ! CORVANE_COUNTING_HOOKS
    GTEST_SKIP() << "the heap hooks are left out under a sanitizer";
#else
    TransitionFixture f (hoverBorder);

    // Also after items ran and ended.
    f.paint (0);
    f.paint (PseudoClassHover);
    // 20 ticks are 300 ms, well past the 0.2 s, so the list is empty again and the measured ticks
    // are idle ones.
    f.tick (20);
    ASSERT_TRUE (f.animator().getItems().empty());

    const auto before = vantor::test::getHeapOperationCount();
    {
        // Lives in its own block, so that counting stops before the comparison, where the test
        // framework may allocate.
        vantor::test::ScopedCounting counting;

        // A hundred ticks, so that an allocation made only now and then shows up too.
        for (int i = 0; i < 100; ++i)
            f.tick();
    }
    EXPECT_EQ (vantor::test::getHeapOperationCount(), before);
#endif
}

} // namespace
} // namespace vantor::simple_css
