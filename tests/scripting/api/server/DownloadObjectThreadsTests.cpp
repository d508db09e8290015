// A download's `data` and methods read by scripts on another thread while
// its transfer runs and its callbacks fill `data` on the script thread.

#include "tests/scripting/api/server/ServerTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantor::test
{

// Polls a running download's script properties and methods from a second thread, while the main
// thread waits for completion and then compares the file on disk with the bytes served.
TEST (DownloadObjectThreads, ScriptsReadDataWhileATransferRuns)
{
    // The body splits into 2097152 / 32768 = 64 pieces; 63 pauses of 5 ms stretch the transfer to
    // roughly 315 ms, leaving time for overlapping reads.
    ServerFixture f;
    f.addFile ("Target", "threads.bin");
    const auto body = LoopbackHttpServer::makeBytes (2 * 1024 * 1024, 11);
    auto route = LoopbackHttpServer::bytes (body);
    route.pieceSize = 32768;
    route.pauseMsBetweenPieces = 5;
    f.http.setRoute ("threads.bin", route);

    ASSERT_TRUE (f.compile ("Server.setBaseURL(BASE);\n"
                            "var seen = 0;\n"
                            "const var d = Server.downloadFile(\"threads.bin\", {}, Target, function() {\n"
                            "  seen = this.data.numDownloaded;\n"
                            "});\n"));

    std::atomic<bool> done { false };
    std::atomic<int> reads { 0 };

    std::thread reader ([&]
    {
        const Deadline deadline (60000);

        while (! done.load() && ! deadline.hasPassed())
        {
            // The values and the run's result are discarded, since they change with timing; only
            // completed rounds are counted.
            f.run ("var r = [d.data.numDownloaded, d.data.numTotal, d.data.finished, d.getProgress(), d.isRunning(),\n"
                   "         d.getStatusText(), d.getDownloadSpeed(), d.getNumBytesDownloaded(), d.getDownloadSize()];");
            reads.fetch_add (1);
            std::this_thread::yield();
        }
    });

    const bool finished = f.waitUntilTrue ("d.data.finished == true", 60000);
    done.store (true);
    reader.join();

    // Asserted only after the join: a failed ASSERT_TRUE returns at once, and destroying a still
    // joinable std::thread calls std::terminate.
    ASSERT_TRUE (finished);
    EXPECT_TRUE ((bool) f.eval ("d.data.success"));
    EXPECT_GT (reads.load(), 0);

    juce::MemoryBlock written;
    f.file ("threads.bin").loadFileAsData (written);
    EXPECT_EQ (written, body);
}

} // namespace vantor::test
