#pragma once

// TopLevelWindowWithOptionalOpenGL: the base of the plug-in editor, which
// owns a GlContextHolder while OpenGL drawing is switched on (the "OPEN_GL"
// setting) and lets any component below it find it (findRoot).
//
// RegisteredClient: the registration of a component as OpenGL client of a
// window's holder, undone when it goes (nothing when the window or its
// holder went meanwhile). A client holds one as its last member, so that it
// leaves the holder before any of its own parts is destroyed.
//
// Threads: message thread.

#include "ui/infrastructure/GlContextHolder.h"

namespace vantor
{

class TopLevelWindowWithOptionalOpenGL
{
public:
    virtual ~TopLevelWindowWithOptionalOpenGL();

    // A new holder attached to the component (replacing any earlier one).
    void setEnableOpenGL (juce::Component* topLevelComponent,
                          std::unique_ptr<GlContextHolder::Context> context = GlContextHolder::makeOpenGLContext());

    void detachOpenGl();

    // Detaches the holder from every component it serves, then deletes it
    // (a window that closes does this first: the clients that leave after
    // it find no holder).
    void closeOpenGl();

    // Null while OpenGL is off.
    GlContextHolder* getGlContextHolder() const noexcept { return contextHolder.get(); }

    // The first ancestor of the component (its parent upwards) that is such
    // a window, or null.
    static TopLevelWindowWithOptionalOpenGL* findRoot (juce::Component* c);

    class RegisteredClient
    {
    public:
        // Registers the component with the window's holder (when it has one).
        RegisteredClient (TopLevelWindowWithOptionalOpenGL* window, juce::Component* component);
        ~RegisteredClient();

    private:
        juce::WeakReference<TopLevelWindowWithOptionalOpenGL> window;
        juce::Component::SafePointer<juce::Component> component;

        JUCE_DECLARE_NON_COPYABLE (RegisteredClient)
    };

private:
    std::unique_ptr<GlContextHolder> contextHolder;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TopLevelWindowWithOptionalOpenGL)
};

} // namespace vantor
