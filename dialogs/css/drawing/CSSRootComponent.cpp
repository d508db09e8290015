/*
 * Wires the animator into the watcher and the collection on construction, and routes a component's
 * cache clearing to its nearest root.
 */
#include "dialogs/css/drawing/CSSRootComponent.h"

namespace vantor::simple_css
{

CSSRootComponent::CSSRootComponent()
    : stateWatcher (this, &animator)
{
    collection.setAnimator (&animator);
}

CSSRootComponent::~CSSRootComponent() = default;

bool clearCacheForComponent (juce::Component* c)
{
    if (auto* root = CSSRootComponent::findRoot (c))
        return root->getCollection().clearCache (c);

    return false;
}

} // namespace vantor::simple_css
