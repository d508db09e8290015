/*
 * Shares one OpenGL context among several child components by giving each its own start, render
 * and close callbacks. Registration, visibility changes and removal only edit the client records.
 * The rendering thread later compares each record's wanted state with its current one in
 * checkComponents and calls the clients from there. Two locks guard the records and are always
 * taken in the same order, listLock before stateChangeLock. Removal hides the client first, lets
 * the rendering thread close it, and erases the record last.
 */
#include "ui/infrastructure/GlContextHolder.h"

#include <cmath>

namespace vantor
{

namespace
{
class JuceGlContext : public GlContextHolder::Context
{
public:
    void setRenderer (juce::OpenGLRenderer* r) override { context.setRenderer (r); }
    void setContinuousRepainting (bool b) override { context.setContinuousRepainting (b); }
    void setComponentPaintingEnabled (bool b) override { context.setComponentPaintingEnabled (b); }

    void attachTo (juce::Component& c) override
    {
        context.attachTo (c);
        attached = true;
    }

    void detach() override
    {
        // Cleared before the context shuts down, so that executeOnGLThread refuses work queued
        // during the shutdown; calls made on the rendering thread itself still run.
        attached = false;
        context.detach();
    }

    double getRenderingScale() const override { return context.getRenderingScale(); }

    void executeOnGLThread (std::function<void()> f, bool block) override
    {
        // On the rendering thread the job runs directly, since a blocking job queued from there
        // would wait for the very thread that has to run it.
        if (juce::OpenGLContext::getCurrentContext() == &context)
        {
            f();
            return;
        }

        // JUCE refuses work for a detached context.
        if (! attached || ! context.isAttached())
            return;

        context.executeOnGLThread ([f = std::move (f)] (juce::OpenGLContext&) { f(); }, block);
    }

    void setViewport (juce::Rectangle<int> area) override
    {
        // OpenGL counts y from the bottom edge, so the area must come in already flipped, as
        // getViewport returns it.
        juce::gl::glViewport (area.getX(), area.getY(), area.getWidth(), area.getHeight());
    }

    void clear (juce::Colour colour) override
    {
        juce::OpenGLHelpers::clear (colour);
        juce::gl::glClear (juce::gl::GL_DEPTH_BUFFER_BIT | juce::gl::GL_STENCIL_BUFFER_BIT);
    }

private:
    juce::OpenGLContext context;
    bool attached = false;
};
} // namespace

std::unique_ptr<GlContextHolder::Context> GlContextHolder::makeOpenGLContext()
{
    return std::make_unique<JuceGlContext>();
}

//==============================================================================
GlContextHolder::GlContextHolder (juce::Component& topLevel, std::unique_ptr<Context> c)
    : context (std::move (c)),
      topLevelComponent (topLevel)
{
    // Attaching comes last: the rendering thread may call back as soon as the context is attached,
    // so the renderer and the painting options must be set by then.
    context->setRenderer (this);
    context->setContinuousRepainting (true);
    context->setComponentPaintingEnabled (true);
    context->attachTo (topLevelComponent);
}

GlContextHolder::~GlContextHolder()
{
    detach();
}

void GlContextHolder::registerOpenGlRenderer (juce::Component* component)
{
    // A null component, or one that is no renderer, gives null here and is ignored without an
    // error.
    auto* renderer = dynamic_cast<juce::OpenGLRenderer*> (component);

    if (renderer == nullptr || getComponentIndex (component) != -1)
        return;

    {
        const juce::ScopedLock sl (listLock);
        const juce::ScopedLock vl (stateChangeLock);
        // The visibility is worked out here because the listener reports only later changes. The
        // client is added as suspended, so the next checkComponents sees a change of state and
        // starts it.
        clients.add ({ component, renderer, suspended, topLevelComponent.isParentOf (component) && component->isVisible() });
    }

    component->addComponentListener (this);
}

void GlContextHolder::unregisterOpenGlRenderer (juce::Component* component)
{
    removeClient (component, false);
}

void GlContextHolder::removeClient (juce::Component* component, bool isBeingDeleted)
{
    if (getComponentIndex (component) == -1)
        return;

    {
        const juce::ScopedLock sl (listLock);
        const juce::ScopedLock vl (stateChangeLock);

        for (auto& c : clients)
        {
            if (c.component == component)
            {
                // Hiding the client makes the next checkComponents put it on the close list if it
                // was running.
                c.isVisible = false;

                if (isBeingDeleted)
                    c.renderer = nullptr;
            }
        }
    }

    component->removeComponentListener (this);

    // The client is closed on the rendering thread, after any render of it
    // that runs now, and only then does its record go. While no context
    // lives no client runs (and a context that never comes up would never
    // run the job): the flag is read after the visibility was cleared, so a
    // context starting meanwhile sees the client hidden.
    if (! detached && contextActive.load())
        context->executeOnGLThread ([this] { checkComponents (false, false); }, true);

    const juce::ScopedLock sl (listLock);
    const juce::ScopedLock vl (stateChangeLock);

    // Runs backwards so that removing a record does not shift those still to be looked at.
    for (int i = clients.size(); --i >= 0;)
        if (clients.getReference (i).component == component)
            clients.remove (i);
}

// Returns -1 for a component that is no client. The list lock is enough, because a record's
// component never changes once it is added.
int GlContextHolder::getComponentIndex (juce::Component* component) const
{
    const juce::ScopedLock sl (listLock);

    for (int i = 0; i < clients.size(); ++i)
        if (clients.getReference (i).component == component)
            return i;

    return -1;
}

bool GlContextHolder::getComponentClient (juce::Component* component, Client& result) const
{
    const juce::ScopedLock sl (listLock);
    const juce::ScopedLock vl (stateChangeLock);

    for (const auto& c : clients)
    {
        if (c.component == component)
        {
            result = c;
            return true;
        }
    }

    return false;
}

int GlContextHolder::getNumClients() const
{
    const juce::ScopedLock sl (listLock);
    return clients.size();
}

void GlContextHolder::detach()
{
    if (detached)
        return;

    juce::Array<juce::Component*> components;

    {
        // The components are copied so that the listeners are removed without holding the lock.
        const juce::ScopedLock sl (listLock);

        for (const auto& c : clients)
            components.add (c.component);
    }

    for (auto* c : components)
        c->removeComponentListener (this);

    // The context closes on its thread, closing every running client.
    context->detach();
    // The records stay in the list; a later unregistration still erases its own, but sends no job
    // to the closed context.
    detached = true;
}

//==============================================================================
void GlContextHolder::updateVisibility (juce::Component& component)
{
    // Evaluated before the locks are taken. isParentOf accepts any depth of nesting, so a client
    // moved out of the top-level component counts as hidden even if its own flag is still set.
    const auto visible = topLevelComponent.isParentOf (&component) && component.isVisible();
    const juce::ScopedLock sl (listLock);
    const juce::ScopedLock vl (stateChangeLock);

    for (auto& c : clients)
        if (c.component == &component)
            c.isVisible = visible;
}

void GlContextHolder::componentVisibilityChanged (juce::Component& component)
{
    updateVisibility (component);
}

void GlContextHolder::componentParentHierarchyChanged (juce::Component& component)
{
    updateVisibility (component);
}

void GlContextHolder::componentBeingDeleted (juce::Component& component)
{
    removeClient (&component, true);
}

void GlContextHolder::newOpenGLContextCreated()
{
    // Set before the clients are started: a removal that still reads false has already hidden its
    // client, so the check below cannot start it.
    contextActive.store (true);
    checkComponents (false, false);
}

void GlContextHolder::renderOpenGL()
{
    context->clear (backgroundColour);
    checkComponents (false, true);
}

void GlContextHolder::openGLContextClosing()
{
    checkComponents (true, false);
    // Cleared only after the clients were closed, so a removal that reads false here has no
    // running client left to close.
    contextActive.store (false);
}

// Rounds outwards and flips the rows. For bounds x 10.5, y 20.25, width 100, height 50 and a
// top-level height of 600, the edges become 10, 20, 111 and 71, giving (10, 529, 101, 51).
juce::Rectangle<int> GlContextHolder::getViewport (juce::Rectangle<float> b, int scaledTopLevelHeight)
{
    const auto left = (int) std::floor (b.getX());
    const auto top = (int) std::floor (b.getY());
    const auto right = (int) std::ceil (b.getRight());
    const auto bottom = (int) std::ceil (b.getBottom());
    return { left, scaledTopLevelHeight - bottom, right - left, bottom - top };
}

void GlContextHolder::checkComponents (bool isClosing, bool isDrawing)
{
    juce::Array<juce::OpenGLRenderer*> startList, closeList;
    juce::Array<std::pair<juce::Component*, juce::OpenGLRenderer*>> drawList;

    {
        const juce::ScopedLock sl (listLock);
        const juce::ScopedLock vl (stateChangeLock);

        for (auto& c : clients)
        {
            // Closing the context overrides visibility, so every client ends up suspended but
            // keeps its visible flag and can start again with a new context.
            const auto next = (! isClosing && c.isVisible) ? running : suspended;

            if (c.renderer != nullptr)
            {
                // A client shown, drawn and then hidden goes through suspended to running (start),
                // running to running (draw) and running to suspended (close); suspended to
                // suspended calls nothing.
                if (c.currentState == running && next == running)
                    drawList.add ({ c.component, c.renderer });
                else if (c.currentState == running)
                    closeList.add (c.renderer);
                else if (next == running)
                    startList.add (c.renderer);
            }

            // Stored before any callback runs, so a nested check, as when a client unregisters
            // from its callback, does not start or close the same client twice.
            c.currentState = next;
        }
    }

    // The clients are called without the locks, so one may unregister from
    // its callback.
    for (auto* r : closeList)
        r->openGLContextClosing();

    // A client started here is not on the draw list, so its first render comes with the next
    // frame.
    for (auto* r : startList)
        r->newOpenGLContextCreated();

    if (! isDrawing || drawList.isEmpty())
        return;

    const auto scale = (float) context->getRenderingScale();
    const auto height = juce::roundToInt ((float) topLevelComponent.getHeight() * scale);

    for (auto [c, r] : drawList)
    {
        // Kept in floating point until getViewport, so that fractions of a pixel widen the area
        // instead of being cut off.
        const auto area = topLevelComponent.getLocalArea (c, c->getLocalBounds().toFloat()) * scale;
        context->setViewport (getViewport (area, height));
        context->clear (backgroundColour);
        r->renderOpenGL();
    }
}

} // namespace vantor
