/*
 * Creates, swaps and drops the one OpenGL holder of a window, and ties client components to it. A
 * client registers once, in its constructor, with the holder present at that moment. Its
 * destructor looks the holder up again through the window, so it may meet a different one or none.
 */
#include "ui/infrastructure/TopLevelWindowWithOptionalOpenGL.h"

namespace vantor
{

TopLevelWindowWithOptionalOpenGL::~TopLevelWindowWithOptionalOpenGL()
{
    contextHolder.reset();
    // From here a RegisteredClient that outlives the window gets null from its weak reference and
    // skips unregistering.
    masterReference.clear();
}

void TopLevelWindowWithOptionalOpenGL::setEnableOpenGL (juce::Component* topLevelComponent,
                                                        std::unique_ptr<GlContextHolder::Context> context)
{
    // A null component leaves the current holder in place.
    if (topLevelComponent == nullptr)
        return;

    // The old holder detaches before the new one attaches to the component.
    contextHolder.reset();
    contextHolder = std::make_unique<GlContextHolder> (*topLevelComponent, std::move (context));
}

void TopLevelWindowWithOptionalOpenGL::detachOpenGl()
{
    if (contextHolder != nullptr)
        contextHolder->detach();
}

void TopLevelWindowWithOptionalOpenGL::closeOpenGl()
{
    detachOpenGl();
    contextHolder.reset();
}

TopLevelWindowWithOptionalOpenGL* TopLevelWindowWithOptionalOpenGL::findRoot (juce::Component* c)
{
    // The window type is not itself a juce::Component, so the dynamic_cast crosses to a sibling
    // base of the ancestor's class.
    for (auto* p = c != nullptr ? c->getParentComponent() : nullptr; p != nullptr; p = p->getParentComponent())
        if (auto* w = dynamic_cast<TopLevelWindowWithOptionalOpenGL*> (p))
            return w;

    return nullptr;
}

TopLevelWindowWithOptionalOpenGL::RegisteredClient::RegisteredClient (TopLevelWindowWithOptionalOpenGL* w, juce::Component* c)
    : window (w),
      component (c)
{
    if (w != nullptr && w->contextHolder != nullptr)
        w->contextHolder->registerOpenGlRenderer (c);
}

TopLevelWindowWithOptionalOpenGL::RegisteredClient::~RegisteredClient()
{
    // The safe pointer yields null if the component was destroyed before this registration.
    if (auto* w = window.get(); w != nullptr && w->contextHolder != nullptr)
        w->contextHolder->unregisterOpenGlRenderer (component.getComponent());
}

} // namespace vantor
