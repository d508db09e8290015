#pragma once

// duplilogic::dynamic::editor: the editor of "clone_cable" inside its node
// component: the value every clone receives as a curve of dots, the mode
// box ("Mode", default "Spread") and the drag handle of the node's output.
//
// - Construction: 150 x 236 (the position stays); the mode box takes the
//   top 28 px and the handle the bottom 28 px, each with a 10 px gap to the
//   display area, the full-width band between them.
// - Tick: until the mode box has its entries, an enclosing node component
//   gives the node they are bound to (tried on every tick until found);
//   every tick repaints.
// - Paint (A the display area, inner = A less 5 on every side): A filled
//   0xFF262626 and outlined 1 px in 0xFF060609; one horizontal line per
//   clone i = 0 ... n - 1 at inner.top + (1 - g(i)) x inner.height (g the
//   dupli-logic value of clone i of n for the node's value and gamma) in
//   white at alpha 0x08, one physical pixel thick; the band between the
//   lowest and highest line filled in white at alpha 0x05; with more than
//   one clone, one point per clone (the vertical line through it in white
//   at 0x08, a 4 x 4 square in the dot colour) at x = inner.left +
//   i x inner.width / (n - 1), joined by a 1 px path in the dot colour.
//   The dot colour is the enclosing node component's colour (0xFFDADADA
//   for a node without one), 0x99FFFFFF outside any node component.
//   The "Random" mode draws from a generator of the editor's own, never
//   from the node's.
//
// Threads: the message thread; the node's value, gamma, count and mode are
// relaxed atomics.

#include "nodes/control/CloneNodes.h"
#include "nodes/graph/ModulationSourceBaseComponent.h"
#include "nodes/graph/NodalisExtraComponent.h"
#include "nodes/network/NodeProperty.h"

#include <vector>

namespace nodalis::duplilogic
{

class dynamic::editor : public NodalisExtraComponent<control::clone_cable<parameter::clone_holder, duplilogic::dynamic>>
{
public:
    using ObjectType = control::clone_cable<parameter::clone_holder, duplilogic::dynamic>;

    static constexpr int DefaultWidth = 150;
    static constexpr int DefaultHeight = 236;

    static juce::Component* createExtraComponentForObject (NodeBase& n, mothernode* object, vantor::PooledUIUpdater* updater);

    editor (ObjectType* object, vantor::PooledUIUpdater* updater);
    ~editor() override;

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // What paint draws for the node's current state.
    struct Curve
    {
        std::vector<float> lineY;                 // one per clone
        std::vector<juce::Point<float>> points;   // one per clone with more than one
    };

    Curve computeCurve() const;

    // The dot colour (see the header comment).
    juce::Colour getDotColour() const;

    juce::Rectangle<float> getDisplayArea() const noexcept { return displayArea; }
    bool areModesInitialised() const noexcept { return modesInitialised; }
    ComboBoxWithModeProperty& getModeSelector() noexcept { return modeSelector; }
    ModulationSourceBaseComponent& getDragHandle() noexcept { return dragHandle; }

private:
    juce::Rectangle<float> displayArea;
    ModulationSourceBaseComponent dragHandle;
    ComboBoxWithModeProperty modeSelector;
    bool modesInitialised = false;
    mutable control::node_random random;
};

} // namespace nodalis::duplilogic
