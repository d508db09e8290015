#pragma once

// GlContextHolder: one OpenGL context attached to the editor's top-level
// component, in which any number of child components render (script panels
// drawn with shaders). A client is a component that is also a
// juce::OpenGLRenderer; the holder calls its creation, render and closing
// callbacks at the right moments and sets the viewport to the client's area
// before the client renders.
//
// A client starts suspended, runs from the first frame after it became
// visible inside the top-level component (its creation callback first), is
// closed when it becomes invisible or when the context closes. Unregistering
// a client closes it on the rendering thread and waits for that before its
// record goes, so a client is never rendered or closed after its
// unregistration returned. A client unregisters in its own destructor: when
// the component base goes, its renderer part has gone already, so a client
// still registered then is only dropped (the rendering thread calls it no
// more and the holder waits for a render of it that runs), never closed.
//
// The viewport of a client: its bounds in the top-level component, scaled by
// the context's rendering scale s, widened to whole pixels, with rows
// counted from the bottom: (left, H - bottom, right - left, bottom - top),
// H = the top-level height x s.
//
// GlContextHolder::Context is the context it drives: the JUCE OpenGL
// context (makeOpenGLContext), or a stand-in in tests.
//
// Threads: construction, registration, unregistration, the component
// callbacks and detach on the message thread; the renderer callbacks on the
// context's rendering thread. The message thread writes the visibility flags
// and the client list, the rendering thread reads them, under the list lock
// and then the visibility lock; the clients are called after both locks are
// released.

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <functional>
#include <memory>

namespace vantor
{

class GlContextHolder : public juce::ComponentListener,
                        public juce::OpenGLRenderer
{
public:
    class Context
    {
    public:
        virtual ~Context() = default;

        virtual void setRenderer (juce::OpenGLRenderer* renderer) = 0;
        virtual void setContinuousRepainting (bool shouldRepaint) = 0;
        virtual void setComponentPaintingEnabled (bool shouldPaint) = 0;
        virtual void attachTo (juce::Component& component) = 0;
        virtual void detach() = 0;

        virtual double getRenderingScale() const = 0;

        // Runs f on the rendering thread (at once when called there); with
        // block, returns when it ran. Nothing runs while no context is
        // active.
        virtual void executeOnGLThread (std::function<void()> f, bool block) = 0;

        // The drawing calls of one frame (rendering thread).
        virtual void setViewport (juce::Rectangle<int> area) = 0;
        virtual void clear (juce::Colour colour) = 0;
    };

    // The JUCE OpenGL context with the default pixel format.
    static std::unique_ptr<Context> makeOpenGLContext();

    enum State : juce::uint32
    {
        suspended = 0,
        running = 1
    };

    struct Client
    {
        juce::Component* component = nullptr;

        // The component as a renderer, taken while it is whole; none once
        // it is being deleted (its renderer part is gone then).
        juce::OpenGLRenderer* renderer = nullptr;
        State currentState = suspended;
        bool isVisible = false;
    };

    // Sets itself as the context's renderer, switches on continuous
    // repainting and component painting and attaches the context.
    explicit GlContextHolder (juce::Component& topLevelComponent, std::unique_ptr<Context> context = makeOpenGLContext());
    ~GlContextHolder() override;

    // The component must be a juce::OpenGLRenderer; added once.
    void registerOpenGlRenderer (juce::Component* component);

    // See the header comment (nothing for a component that is no client).
    void unregisterOpenGlRenderer (juce::Component* component);

    int getComponentIndex (juce::Component* component) const;

    // A copy of the client's record (the record itself is the holder's);
    // false when the component is no client.
    bool getComponentClient (juce::Component* component, Client& result) const;
    int getNumClients() const;

    // Stops listening to every client and detaches the context.
    void detach();

    void componentVisibilityChanged (juce::Component& component) override;
    void componentParentHierarchyChanged (juce::Component& component) override;
    void componentBeingDeleted (juce::Component& component) override;

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    // The viewport of a client's bounds in the top-level component
    // (already scaled), see the header comment.
    static juce::Rectangle<int> getViewport (juce::Rectangle<float> scaledBounds, int scaledTopLevelHeight);

    Context& getContext() noexcept { return *context; }

private:
    void checkComponents (bool isClosing, bool isDrawing);
    void removeClient (juce::Component* component, bool isBeingDeleted);
    void updateVisibility (juce::Component& component);

    std::unique_ptr<Context> context;
    juce::Component& topLevelComponent;
    juce::CriticalSection stateChangeLock;
    juce::CriticalSection listLock;
    juce::Array<Client> clients;
    juce::Colour backgroundColour { 0xff000000 };
    bool detached = false;

    // Between the context's creation and its closing (rendering thread).
    std::atomic<bool> contextActive { false };

    JUCE_DECLARE_NON_COPYABLE (GlContextHolder)
};

} // namespace vantor
