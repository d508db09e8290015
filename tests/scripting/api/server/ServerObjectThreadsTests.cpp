// Calls answered on the server thread while the script that queued them is
// compiled again on another thread: the answers of the old compilation are
// dropped, those of the new one arrive.

#include "tests/scripting/api/server/ServerTestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{

TEST (ServerObjectThreads, CallsAreAnsweredWhileTheScriptIsCompiledAgain)
{
    ServerFixture f;
    auto route = LoopbackHttpServer::text ("{\"a\": 1}", 200, "application/json");
    route.delayMsBeforeAnswer = 2;
    f.http.setRoute ("a", route);

    const juce::String script = "Server.setBaseURL(BASE);\n"
                                "var answers = [];\n"
                                "for (i = 0; i < 4; i++) Server.callWithGET(\"a\", {}, function(s, r) { answers.push(r.a); });\n";

    for (int round = 0; round < 12; ++round)
    {
        ASSERT_TRUE (f.compile (script));
        ASSERT_TRUE (pumpUntil ([&] { return f.http.getNumRequests() > round * 4; }, 20000)) << "a request of round " << round;
    }

    ASSERT_TRUE (f.waitForEntries ("answers", 4));
    EXPECT_EQ ((int) f.copyOf ("answers")[3], 1);
}

} // namespace vantor::test
