// The OpenGL context holder with a stand-in context: a rendering thread of
// its own that, like JUCE's, creates, renders frames (optionally while it
// holds the message-manager lock, as JUCE does while it paints components)
// and runs the jobs it is handed between frames, then closes.

#include "tests/support/TestSupport.h"
#include "ui/infrastructure/TopLevelWindowWithOptionalOpenGL.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vantor::test
{

namespace
{
class FakeGlContext : public GlContextHolder::Context
{
public:
    explicit FakeGlContext (double renderingScale = 1.0, bool lockMessageThread = true)
        : scale (renderingScale), holdMessageLock (lockMessageThread) {}

    ~FakeGlContext() override { stop(); }

    void setRenderer (juce::OpenGLRenderer* r) override { renderer = r; }
    void setContinuousRepainting (bool) override {}
    void setComponentPaintingEnabled (bool) override {}
    void attachTo (juce::Component&) override
    {
        ++attachments;
        attached = true;
    }

    void detach() override { stop(); }
    double getRenderingScale() const override { return scale; }

    void executeOnGLThread (std::function<void()> f, bool block) override
    {
        if (std::this_thread::get_id() == glThread.load())
        {
            f();
            return;
        }

        auto done = std::make_shared<std::atomic<bool>> (false);

        {
            // Like JUCE's, an attached context takes work before its thread
            // has come up.
            std::lock_guard<std::mutex> sl (jobLock);

            if (! attached.load() || stopped)
                return;

            jobs.push_back ([f = std::move (f), done] { f(); done->store (true); });
        }

        messageLock.abort();
        jobsWaiting.notify_all();

        if (block)
        {
            std::unique_lock<std::mutex> sl (jobLock);

            if (! jobsDone.wait_for (sl, std::chrono::seconds (2), [&] { return done->load(); }))
                blockedWithoutThread = true;
        }
    }

    void setViewport (juce::Rectangle<int> area) override
    {
        std::lock_guard<std::mutex> sl (viewportLock);
        viewports.add (area);
    }

    void clear (juce::Colour) override {}

    // Starts the rendering thread: creation, then frames until stopped.
    void start()
    {
        running = true;
        thread = std::thread ([this]
        {
            glThread = std::this_thread::get_id();
            renderer->newOpenGLContextCreated();

            while (running.load())
            {
                runJobs();

                if (holdMessageLock)
                {
                    const juce::MessageManager::Lock::ScopedTryLockType sl (messageLock);

                    if (sl.isLocked())
                        renderFrame();
                }
                else
                {
                    renderFrame();
                }

                std::unique_lock<std::mutex> sl (jobLock);
                jobsWaiting.wait_for (sl, std::chrono::milliseconds (1), [this] { return ! jobs.empty() || ! running.load(); });
            }

            runJobs();
            renderer->openGLContextClosing();
        });
    }

    void stop()
    {
        {
            std::lock_guard<std::mutex> sl (jobLock);
            running = false;
            stopped = true;
        }

        messageLock.abort();
        jobsWaiting.notify_all();

        if (thread.joinable())
            thread.join();
    }

    juce::Array<juce::Rectangle<int>> getViewports()
    {
        std::lock_guard<std::mutex> sl (viewportLock);
        return viewports;
    }

    std::atomic<int> frames { 0 };
    int attachments = 0;
    std::atomic<bool> blockedWithoutThread { false };

private:
    void renderFrame()
    {
        renderer->renderOpenGL();
        ++frames;
    }

    void runJobs()
    {
        std::deque<std::function<void()>> toRun;

        {
            std::lock_guard<std::mutex> sl (jobLock);
            toRun.swap (jobs);
        }

        for (auto& j : toRun)
            j();

        std::lock_guard<std::mutex> sl (jobLock);
        jobsDone.notify_all();
    }

    const double scale;
    const bool holdMessageLock;
    juce::OpenGLRenderer* renderer = nullptr;
    std::thread thread;
    std::atomic<std::thread::id> glThread;
    std::atomic<bool> running { false }, attached { false };
    bool stopped = false;
    juce::MessageManager::Lock messageLock;

    std::mutex jobLock;
    std::condition_variable jobsWaiting, jobsDone;
    std::deque<std::function<void()>> jobs;

    std::mutex viewportLock;
    juce::Array<juce::Rectangle<int>> viewports;
};

// A client that counts its callbacks; a render may be made to last.
struct CountingClient : public juce::Component,
                        public juce::OpenGLRenderer
{
    void newOpenGLContextCreated() override
    {
        if (rendered.load() == 0)
            createdBeforeFirstRender = true;

        ++created;
    }

    void renderOpenGL() override
    {
        if (closed.load() > 0 && created.load() <= closed.load())
            renderedWhileClosed = true;

        inRender = true;

        if (renderMilliseconds > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (renderMilliseconds));

        ++rendered;
        inRender = false;
    }

    void openGLContextClosing() override { ++closed; }

    std::atomic<int> created { 0 }, rendered { 0 }, closed { 0 };
    std::atomic<bool> createdBeforeFirstRender { false }, renderedWhileClosed { false }, inRender { false };
    int renderMilliseconds = 0;
};

struct TopLevel : public juce::Component,
                  public TopLevelWindowWithOptionalOpenGL
{
    TopLevel() { setSize (200, 200); }
    ~TopLevel() override { detachOpenGl(); }
};

// Waits on the message thread (its loop keeps running) for a condition of
// the rendering thread.
bool waitFor (std::function<bool()> condition)
{
    return pumpUntil (std::move (condition), 5000);
}
} // namespace

//==============================================================================
TEST (GlContextHolderThreads, ClientsStartBeforeTheirFirstFrameAndCloseOnceWhenHiddenOrClosed)
{
    TopLevel top;
    CountingClient a, b, hidden;

    for (auto* c : { &a, &b, &hidden })
    {
        top.addChildComponent (*c);
        c->setBounds (0, 0, 50, 50);
    }

    a.setVisible (true);
    b.setVisible (true);

    auto fake = std::make_unique<FakeGlContext>();
    auto* context = fake.get();
    top.setEnableOpenGL (&top, std::move (fake));
    auto& holder = *top.getGlContextHolder();
    EXPECT_EQ (context->attachments, 1);

    for (auto* c : { &a, &b, &hidden, &a })
        holder.registerOpenGlRenderer (c);

    EXPECT_EQ (holder.getNumClients(), 3);

    context->start();
    ASSERT_TRUE (waitFor ([&] { return a.rendered.load() > 0 && b.rendered.load() > 0; })) << "the first frames";
    EXPECT_TRUE (a.createdBeforeFirstRender.load());
    EXPECT_EQ (a.created.load(), 1);

    // Hidden: closed once, never rendered again.
    a.setVisible (false);
    ASSERT_TRUE (waitFor ([&] { return a.closed.load() == 1; })) << "the hidden client's closing";
    const auto rendersWhenClosed = a.rendered.load();
    const auto framesWhenClosed = context->frames.load();
    ASSERT_TRUE (waitFor ([&] { return context->frames.load() > framesWhenClosed + 10; })) << "further frames";
    EXPECT_EQ (a.rendered.load(), rendersWhenClosed);
    EXPECT_EQ (a.closed.load(), 1);
    EXPECT_FALSE (a.renderedWhileClosed.load());

    // Shown again, it starts again before it renders.
    a.setVisible (true);
    ASSERT_TRUE (waitFor ([&] { return a.created.load() == 2 && a.rendered.load() > rendersWhenClosed; })) << "the restart";

    // Closing the context closes every running client, and only those.
    top.detachOpenGl();
    EXPECT_EQ (a.closed.load(), 2);
    EXPECT_EQ (b.closed.load(), 1);
    EXPECT_EQ (hidden.created.load(), 0);
    EXPECT_EQ (hidden.closed.load(), 0);
}

TEST (GlContextHolderThreads, TheViewportIsTheClientsAreaScaledAndCountedFromTheBottom)
{
    struct Case
    {
        double scale;
        juce::Point<int> parentOffset;
        juce::Rectangle<int> expected;
    };

    // Scale 2: (10, 20) 30 x 40 in a top level 200 high gives (20, 280, 60,
    // 80); at 1.5 inside a parent at (5, 5) the area is widened outwards to
    // whole pixels.
    for (const auto& c : { Case { 2.0, {}, { 20, 280, 60, 80 } }, Case { 1.5, { 5, 5 }, { 22, 202, 46, 61 } } })
    {
        TopLevel top;
        juce::Component parent;
        CountingClient client;
        top.addAndMakeVisible (parent);
        parent.setBounds (c.parentOffset.x, c.parentOffset.y, 150, 150);
        parent.addAndMakeVisible (client);
        client.setBounds (10, 20, 30, 40);

        auto fake = std::make_unique<FakeGlContext> (c.scale);
        auto* context = fake.get();
        top.setEnableOpenGL (&top, std::move (fake));
        top.getGlContextHolder()->registerOpenGlRenderer (&client);
        context->start();

        ASSERT_TRUE (waitFor ([&] { return client.rendered.load() > 0; })) << "a frame at scale " << c.scale;
        top.detachOpenGl();

        const auto viewports = context->getViewports();
        ASSERT_FALSE (viewports.isEmpty());
        EXPECT_EQ (viewports.getFirst(), c.expected) << c.scale;
        EXPECT_EQ (GlContextHolder::getViewport ({ 20.0f, 40.0f, 60.0f, 80.0f }, 400), (juce::Rectangle<int> { 20, 280, 60, 80 }));
    }
}

TEST (GlContextHolderThreads, AClientUnregisteredDuringItsRenderIsClosedOnceAndNeverRenderedAgain)
{
    TopLevel top;
    CountingClient client, other;

    for (auto* c : { &client, &other })
    {
        top.addAndMakeVisible (*c);
        c->setBounds (10, 10, 40, 40);
    }

    client.renderMilliseconds = 5;

    // Renders run without the message lock here, so that the message thread
    // unregisters while one runs.
    auto fake = std::make_unique<FakeGlContext> (1.0, false);
    auto* context = fake.get();
    top.setEnableOpenGL (&top, std::move (fake));
    auto& holder = *top.getGlContextHolder();
    holder.registerOpenGlRenderer (&client);
    holder.registerOpenGlRenderer (&other);

    // Before the context came up nothing runs: unregistering waits for no
    // job that no thread would run.
    CountingClient early;
    top.addAndMakeVisible (early);
    holder.registerOpenGlRenderer (&early);
    holder.unregisterOpenGlRenderer (&early);
    EXPECT_FALSE (context->blockedWithoutThread.load());
    EXPECT_EQ (holder.getComponentIndex (&early), -1);

    context->start();
    ASSERT_TRUE (waitFor ([&] { return client.inRender.load(); })) << "a render of the client";
    holder.unregisterOpenGlRenderer (&client);

    // Returned: the render has ended and the client is closed, once.
    EXPECT_FALSE (client.inRender.load());
    EXPECT_EQ (client.closed.load(), 1);
    EXPECT_EQ (holder.getComponentIndex (&client), -1);

    const auto renders = client.rendered.load();
    const auto frames = context->frames.load();
    ASSERT_TRUE (waitFor ([&] { return context->frames.load() > frames + 10; })) << "further frames";
    EXPECT_EQ (client.rendered.load(), renders);

    top.detachOpenGl();
    EXPECT_EQ (client.closed.load(), 1);
    EXPECT_EQ (other.closed.load(), 1);
}

TEST (GlContextHolderThreads, ARegisteredClientLeavesTheHolderWhenItGoes)
{
    struct Client : public CountingClient
    {
        explicit Client (TopLevelWindowWithOptionalOpenGL* w) : registration (w, this) {}

        // The last member: the client leaves before its parts go.
        TopLevelWindowWithOptionalOpenGL::RegisteredClient registration;
    };

    TopLevel top;
    juce::Component inner;
    top.addAndMakeVisible (inner);
    EXPECT_EQ (TopLevelWindowWithOptionalOpenGL::findRoot (&inner), &top);
    EXPECT_EQ (TopLevelWindowWithOptionalOpenGL::findRoot (&top), nullptr);

    // Without a holder the record does nothing.
    {
        Client c (&top);
    }

    auto fake = std::make_unique<FakeGlContext> (1.0, false);
    auto* context = fake.get();
    top.setEnableOpenGL (&top, std::move (fake));
    auto client = std::make_unique<Client> (&top);
    inner.addAndMakeVisible (*client);
    client->setBounds (0, 0, 20, 20);
    ASSERT_EQ (top.getGlContextHolder()->getNumClients(), 1);

    context->start();
    ASSERT_TRUE (waitFor ([&] { return client->rendered.load() > 0; })) << "a frame";

    client.reset();
    EXPECT_EQ (top.getGlContextHolder()->getNumClients(), 0);

    // A running client deleted without unregistering first: when the
    // component base goes its renderer part is gone, so it is dropped
    // without a call, after the render of it that runs now.
    auto bare = std::make_unique<CountingClient>();
    inner.addAndMakeVisible (*bare);
    bare->setBounds (0, 0, 20, 20);
    top.getGlContextHolder()->registerOpenGlRenderer (bare.get());
    ASSERT_TRUE (waitFor ([&] { return bare->rendered.load() > 0; })) << "a frame of the bare client";
    bare.reset();
    EXPECT_EQ (top.getGlContextHolder()->getNumClients(), 0);

    const auto frames = context->frames.load();
    ASSERT_TRUE (waitFor ([&] { return context->frames.load() > frames + 10; })) << "frames after the deletion";
    top.detachOpenGl();
}

} // namespace vantor::test
