#pragma once

// An audio thread that renders a note per block through a test controller's
// root while the thread guard lets it, until stop() or the destructor (at
// the latest after 60 s). As the controller's own callback does, it only
// tries the audio lock (a busy lock skips the block) and renders into a
// buffer made before it starts. watch runs for every block the guard lets
// through and calls the render it is given once. Outside the sanitizer
// builds the thread counts its heap calls (heapCalls: the guard's check
// and the renders together).

#include "frontend/events/VantorEventBuffer.h"
#include "frontend/threads/KillStateHandler.h"
#include "frontend/threads/LockHelpers.h"
#include "tests/core/tree/synth/RootChainTestSupport.h"
#include "tests/support/counting/HeapCounting.h"
#include "tests/support/ThreadTestHelpers.h"

#include <atomic>
#include <functional>
#include <thread>

namespace vantor::test
{

struct RenderingAudioThread
{
    using Render = std::function<void()>;
    using Watch = std::function<void (const Render&)>;

    static void renderAll (const Render& render) { render(); }

    RenderingAudioThread (RootTestController& mc, int blockSize, Watch watch = renderAll)
        : output (2, blockSize),
          thread ([this, &mc, blockSize, watch]
          {
              auto& guard = mc.getKillStateHandler();
              guard.registerAudioThread();
              const Deadline deadline (60000);
              std::uint16_t id = 1;
              VantorEventBuffer events;

              const Render render = [&]
              {
                  const LockHelpers::ScopedCheckedLock sl (&mc, LockHelpers::Type::AudioLock, true,
                                                           LockHelpers::ScopedCheckedLock::onlyTry);

                  if (! sl.holdsLock())
                      return;

                  const auto note = 60 + (id % 12);
                  events.clear();
                  events.addEvent (noteOnAt (note, id, 0));
                  events.addEvent (noteOffAt (note, id, blockSize / 2));
                  output.clear();
                  mc.getRoot().renderNextBlockWithModulators (output, events);
                  ++id;
                  rendered.fetch_add (1);
              };

              while (! done.load() && ! deadline.hasPassed())
              {
                  const auto before = getHeapOperationCount();

                  {
                      const ScopedCounting counting;

                      if (guard.checkBeforeBlock())
                          watch (render);
                  }

                  heapCalls.fetch_add (getHeapOperationCount() - before);
                  blocks.fetch_add (1);
                  std::this_thread::yield();
              }
          })
    {
    }

    ~RenderingAudioThread() { stop(); }

    void stop()
    {
        done.store (true);

        if (thread.joinable())
            thread.join();
    }

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    std::atomic<int> rendered { 0 };
    std::atomic<int> heapCalls { 0 };
    juce::AudioSampleBuffer output;
    std::thread thread; // last: it starts once the flags and the buffer exist
};

// Makes the controller's tree live, as in a running instance: tree changes
// then lock the audio lock.
inline void setTreeLive (RootTestController& mc)
{
    const LockHelpers::ScopedCheckedLock iteratorLock (&mc, LockHelpers::Type::IteratorLock);
    const LockHelpers::ScopedCheckedLock audioLock (&mc, LockHelpers::Type::AudioLock);
    mc.getRoot().setLiveRecursive (true);
}

} // namespace vantor::test
