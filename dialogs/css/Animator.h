#pragma once

// simple_css::Animator: the transition animator of a style-sheet root. This
// first version holds what a paint needs of it: the current target (the
// component and sub-index being drawn, which a renderer sets for the length
// of its paint and restores afterwards) and the entry point through which
// the state watcher offers the properties of a sheet whose component changed
// its pseudo state. It keeps no transitions and runs no timer yet, so no
// transition starts and every value is read for its state.
//
// Threads: message thread only.

#include "dialogs/css/StyleSheet.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor::simple_css
{

class Animator
{
public:
    virtual ~Animator() = default;

    // The component (and sub-index) whose values are being read.
    struct Target
    {
        juce::Component::SafePointer<juce::Component> component;
        int subIndex = -1;
    };

    const Target& getCurrentTarget() const noexcept { return currentTarget; }
    void setCurrentTarget (juce::Component* c, int subIndex)
    {
        currentTarget.component = c;
        currentTarget.subIndex = subIndex;
    }
    void setCurrentTarget (const Target& t) { currentTarget = t; }

    // A property of the sheet of a component whose state went from the old
    // to the new word (the component is the current target's). Nothing
    // starts in this version.
    virtual void offerTransition (juce::Component* c, int subIndex, const StyleSheet::Ptr& sheet,
                                  PseudoElementType element, const Property& property, int oldState, int newState)
    {
        juce::ignoreUnused (c, subIndex, sheet, element, property, oldState, newState);
    }

    // Forgets the transitions of components that were deleted (there are
    // none to forget in this version) and a target that was deleted.
    virtual void removeDeletedComponents()
    {
        if (currentTarget.component == nullptr)
            currentTarget = {};
    }

private:
    Target currentTarget;
};

} // namespace vantor::simple_css
