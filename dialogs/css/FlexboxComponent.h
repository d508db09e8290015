#pragma once

// simple_css::FlexboxComponent: the styled container of the dialogs. This
// first version holds only the reading of a component's CSS class list,
// which the style-sheet matching takes its class selectors from, and the
// pseudo state a wrapper writes for its component; the flex
// layout comes with the flexbox component itself.
//
// Threads: message thread.

#include "dialogs/css/Selector.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vantor::simple_css
{

class FlexboxComponent : public juce::Component
{
public:
    // The class selectors of a component's "class" property: a string gives
    // one (one leading "." dropped, never split at blanks), an array one per
    // element in order (each losing one leading "."), any other value or no
    // property none. The component is not changed.
    static std::vector<Selector> getClassSelectors (const juce::Component& c);

    // Sets the component's "manualPseudoState" property, which the renderer
    // adds to the component's own pseudo state; it does not repaint.
    static void writeManualPseudoState (juce::Component& c, int flags);
};

} // namespace vantor::simple_css
