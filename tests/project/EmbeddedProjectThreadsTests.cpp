#include "core/files/FrontendHandler.h"
#include "project/EmbeddedProject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace vantor
{

// Hosts make instances on several threads at once: each opening gets the
// process's one external-files tree and a whole preset of its own.
TEST (EmbeddedProjectThreads, OpeningsOnSeveralThreadsAtOnceGetTheSameTreesAndOwnPresets)
{
    constexpr int numThreads = 8;
    std::atomic<int> waiting { numThreads };
    std::vector<std::future<EmbeddedProject>> openings;

    for (int i = 0; i < numThreads; ++i)
    {
        openings.push_back (std::async (std::launch::async, [&waiting]
        {
            // All start together (as far as the scheduler lets them); a
            // thread that waited 10 s goes on alone.
            --waiting;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (10);

            while (waiting.load() > 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();

            auto project = EmbeddedProject::open();

            // Each changes its own preset at once.
            project.preset.setProperty ("ID", "Changed", nullptr);
            return project;
        }));
    }

    std::vector<EmbeddedProject> projects;

    for (auto& f : openings)
    {
        ASSERT_EQ (f.wait_for (std::chrono::seconds (60)), std::future_status::ready) << "an opening on its thread";
        projects.push_back (f.get());
    }

    const auto fresh = EmbeddedProject::open();
    ASSERT_TRUE (fresh.result.wasOk());
    ASSERT_NE (fresh.preset["ID"].toString(), "Changed");

    for (auto& p : projects)
    {
        EXPECT_TRUE (p.result.wasOk()) << p.result.getErrorMessage();
        EXPECT_EQ (p.externalFiles, fresh.externalFiles);
        EXPECT_EQ (p.preset["ID"].toString(), "Changed");

        auto restored = p.preset.createCopy();
        restored.setProperty ("ID", fresh.preset["ID"], nullptr);
        EXPECT_TRUE (restored.isEquivalentTo (fresh.preset));
    }

    FrontendHandler::getUserPresetDirectory().deleteRecursively();
}

} // namespace vantor
