// Style-sheet transitions: one tick of a root's animator with 100 running
// items on 100 components (each a hover transition of "border-width" in a
// flex container), and an idle tick (no items). The target is a tick
// within 1 ms (the time per iteration). A styled flex layout of the same
// 100 boxes is timed beside it (per pass).
// Message thread only; nothing here runs on the audio thread.

#include "dialogs/css/drawing/CSSRootComponent.h"
#include "dialogs/css/components/FlexboxComponent.h"
#include "dialogs/css/parser/StyleSheetParser.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

using namespace vantor::simple_css;

struct Root : public juce::Component, public CSSRootComponent
{
};

struct AnimatedBoxes
{
    explicit AnimatedBoxes (bool startItems)
    {
        root.setBounds (0, 0, 1000, 1000);
        root.addAndMakeVisible (container);
        container.setBounds (0, 0, 1000, 1000);

        for (int i = 0; i < 100; ++i)
            container.addFlexItem (*boxes.add (std::make_unique<FlexboxComponent> (Selector (".b"))));

        StyleSheet::Parser parser ("#c { display: flex; flex-wrap: wrap; gap: 4px; } "
                                   ".b { width: 90px; height: 90px; border-width: 1px; transition: border-width 3600s; } "
                                   ".b:hover { border-width: 8px; }");
        parser.parse();
        root.getCollection() = parser.expandShorthands();
        root.getCollection().setAnimator (&root.getAnimator());
        container.setCSS (root.getCollection());
        root.getAnimator().setClock ([this] { return now; });

        if (startItems)
        {
            juce::Image image (juce::Image::ARGB, 100, 100, true, juce::SoftwareImageType());

            for (auto state : { 0, (int) PseudoClassHover })
            {
                for (auto* b : boxes)
                {
                    FlexboxComponent::writeManualPseudoState (*b, state);
                    juce::Graphics g (image);
                    b->paint (g);
                }
            }
        }
    }

    double now = 0.0;
    Root root;
    FlexboxComponent container { Selector ("#c") };
    juce::OwnedArray<FlexboxComponent> boxes;
};

void tickWith (benchmark::State& state, bool items)
{
    AnimatedBoxes boxes (items);

    if (items && boxes.root.getAnimator().getItems().size() != 100)
    {
        state.SkipWithError ("the items did not start");
        return;
    }

    for (auto _ : state)
    {
        // A small step: the items must not end while the loop runs.
        boxes.now += 0.001;
        boxes.root.getAnimator().tick();
    }
}

void CssAnimatorTick100Items (benchmark::State& state) { tickWith (state, true); }
void CssAnimatorIdleTick (benchmark::State& state) { tickWith (state, false); }

void CssFlexLayout100Boxes (benchmark::State& state)
{
    AnimatedBoxes boxes (false);

    for (auto _ : state)
    {
        boxes.container.childLayoutDirty = true;
        boxes.container.resized();
    }
}

} // namespace

BENCHMARK (CssAnimatorTick100Items)->Unit (benchmark::kMicrosecond);
BENCHMARK (CssAnimatorIdleTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (CssFlexLayout100Boxes)->Unit (benchmark::kMicrosecond);
