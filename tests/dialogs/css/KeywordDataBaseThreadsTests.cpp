#include "dialogs/css/parser/KeywordDataBase.h"
#include "dialogs/css/parser/StyleSheetParser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace vantor::simple_css
{
namespace
{

// Four threads take and release the shared tables while a fifth parses (and
// so holds them too): at every moment there is one instance or none, and
// none is left at the end.
TEST (KeywordDataBaseThreads, RacingHoldersLeaveOneInstanceOrNone)
{
    ASSERT_EQ (KeywordDataBase::getNumLiveInstances(), 0);

    std::atomic<bool> tooMany { false };
    std::atomic<int> finished { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back ([&]
        {
            for (int i = 0; i < 10000; ++i)
            {
                KeywordDataBase::Ptr db;

                if (KeywordDataBase::getNumLiveInstances() != 1 || db->getKeywordType ("hover") != KeywordType::PseudoClass)
                    tooMany = true;
            }

            ++finished;
        });
    }

    std::atomic<int> parses { 0 };

    threads.emplace_back ([&]
    {
        while (finished.load() < 4)
        {
            StyleSheet::Parser parser ("foo:hover { color: red; bar: 1; }");

            if (parser.parse().isNotEmpty() || parser.getWarnings().size() != 2)
                tooMany = true;

            ++parses;
        }
    });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);

    while (finished.load() < 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    const bool allFinished = finished.load() == 4;

    for (auto& t : threads)
        t.join();

    ASSERT_TRUE (allFinished) << "waited 120 s for the four holder threads";
    EXPECT_FALSE (tooMany.load());
    EXPECT_GT (parses.load(), 0);
    EXPECT_EQ (KeywordDataBase::getNumLiveInstances(), 0);
}

} // namespace
} // namespace vantor::simple_css
