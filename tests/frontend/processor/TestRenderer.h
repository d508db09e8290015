#pragma once

// A renderer of the offline renderer's tests: it renders the events it is
// given and keeps its reports and, when the render completes, the result.
//
// Threads: construction, the events, start and finish on the test's thread;
// the reports arrive on the render thread.

#include "frontend/processor/AudioRendererBase.h"

#include <functional>
#include <mutex>
#include <vector>

namespace vantor::test
{

class TestRenderer : public AudioRendererBase
{
public:
    explicit TestRenderer (MainController* mc) : AudioRendererBase (mc) {}

    ~TestRenderer() override { stopThread (1000); }

    // One event buffer per call.
    void addEvents (std::initializer_list<VantorEvent> events)
    {
        auto* b = eventBuffers.add (new VantorEventBuffer());

        for (const auto& e : events)
            b->addEvent (e);
    }

    void start() { initAfterFillingEventBuffer(); }

    bool finish() { return waitForThreadToExit (20000); }

    struct Report
    {
        bool finished;
        double progress;
    };

    std::vector<Report> getReports() const
    {
        std::lock_guard<std::mutex> sl (mutex);
        return reports;
    }

    std::vector<std::vector<float>> result;

    std::function<void (const Report&)> onReport;

protected:
    void callUpdateCallback (bool finished, double progress) override
    {
        {
            std::lock_guard<std::mutex> sl (mutex);
            reports.push_back ({ finished, progress });
        }

        if (finished)
            for (auto& c : channels)
                result.emplace_back (c->getReadPointer(), c->getReadPointer() + c->getNumSamples());

        if (onReport)
            onReport ({ finished, progress });
    }

private:
    mutable std::mutex mutex;
    std::vector<Report> reports;
};

} // namespace vantor::test
