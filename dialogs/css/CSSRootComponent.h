#pragma once

// simple_css::CSSRootComponent: the root of a component tree that style
// sheets draw. This first version keeps what the scripted interface asks of
// a root: the per-component state records (pseudo states of the components
// a sheet styles) and the running animations, each list cleared when the
// components it refers to go, the search for the nearest root above a
// component, and the root's style-sheet collection. The state watcher and
// animator come with the styled drawing.
//
// Threads: message thread only.

#include "dialogs/css/StyleSheetCollection.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor::simple_css
{

class CSSRootComponent
{
public:
    virtual ~CSSRootComponent() = default;

    // The remembered pseudo state of one component.
    struct ComponentState
    {
        juce::Component::SafePointer<juce::Component> component;
        int state = 0;
    };

    // One running transition of a component's property.
    struct Animation
    {
        juce::Component::SafePointer<juce::Component> component;
        juce::Identifier property;
    };

    // Forgets every component's state record.
    void clearPerComponentStates() { componentStates.clearQuick(); }

    // Stops and forgets every running animation.
    void clearAnimations() { animations.clearQuick(); }

    // The style sheets of the tree below this root (empty until set).
    StyleSheet::Collection& getCollection() noexcept { return collection; }

    juce::Array<ComponentState>& getComponentStates() noexcept { return componentStates; }
    juce::Array<Animation>& getAnimations() noexcept { return animations; }

    // The component itself, or the nearest of its parents, that is a root;
    // null when none is.
    static CSSRootComponent* findRoot (juce::Component* c)
    {
        for (; c != nullptr; c = c->getParentComponent())
            if (auto* root = dynamic_cast<CSSRootComponent*> (c))
                return root;

        return nullptr;
    }

private:
    StyleSheet::Collection collection;
    juce::Array<ComponentState> componentStates;
    juce::Array<Animation> animations;
};

} // namespace vantor::simple_css
