#pragma once

// simple_css::CSSRootComponent: the root of a component tree that style
// sheets draw, a mix-in beside juce::Component. It owns, in this order, the
// transition animator, the state watcher (the pseudo state each drawn
// component showed at its last paint, its shadow painters, the widget
// registrations) and the style-sheet collection; they are destroyed in the
// reverse order (collection, watcher, animator), so nothing outlives what
// it points to. Descendants find their root by walking up the parents when
// they paint.
//
// Threads: message thread only.

#include "dialogs/css/drawing/Animator.h"
#include "dialogs/css/drawing/StateWatcher.h"
#include "dialogs/css/sheets/StyleSheetCollection.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantor::simple_css
{

class CSSRootComponent
{
public:
    CSSRootComponent();
    virtual ~CSSRootComponent();

    // A new provider of fonts, imported sheets and images for one batch of
    // loading, owned by the caller; null (this root loads nothing).
    virtual StyleSheet::Collection::DataProvider* createDataProvider() { return nullptr; }

    // Drops what the watcher remembers of components that were deleted.
    void clearPerComponentStates() { stateWatcher.removeDeletedComponents(); }

    // Drops the transitions of components that were deleted.
    void clearAnimations() { animator.removeDeletedComponents(); }

    Animator& getAnimator() noexcept { return animator; }
    StateWatcher& getStateWatcher() noexcept { return stateWatcher; }

    // The style sheets of the tree below this root (empty until set).
    StyleSheet::Collection& getCollection() noexcept { return collection; }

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
    Animator animator;
    StateWatcher stateWatcher;
    StyleSheet::Collection collection;

    JUCE_DECLARE_NON_COPYABLE (CSSRootComponent)
};

// The component's root drops the component's cached combined sheet (it is
// built again at the next lookup); false without a root or a cached sheet.
bool clearCacheForComponent (juce::Component* c);

} // namespace vantor::simple_css
