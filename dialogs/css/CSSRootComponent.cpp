/*
 * Connects the root's animator to its state watcher and its style-sheet collection.
 */
#include "dialogs/css/CSSRootComponent.h"

namespace vantor::simple_css
{

CSSRootComponent::CSSRootComponent()
    : stateWatcher (this, &animator)
{
    collection.setAnimator (&animator);
}

CSSRootComponent::~CSSRootComponent() = default;

} // namespace vantor::simple_css
