// The script object "Server" against a loopback HTTP server: how calls go
// out (addresses, the trailing slash, query and form parameters, a string
// body byte for byte), how answers come back (JSON as objects, text, empty
// bodies, a closed port, a refused deep JSON text), the queue before the
// front end is ready and without a base address, the server callback, a
// resend after a recompilation, the online check and the address check.

#include "scripting/engine/CallDepth.h"
#include "tests/scripting/api/server/ServerTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace vantor::test
{

namespace
{

const char* recordAnswers = "Server.setBaseURL(BASE);\n"
                            "var answers = [];\n"
                            "function record(status, response) { answers.push([status, response]); }\n";

} // namespace

//==============================================================================
TEST (ServerObject, CallsCarryTheirAddressesParametersAndBodies)
{
    ServerFixture f;
    f.http.setRoute ("json", LoopbackHttpServer::text ("{\"a\": 1, \"list\": [1, 2]}", 200, "application/json"));
    f.http.setRoute ("text", LoopbackHttpServer::text ("hello there"));
    f.http.setRoute ("empty", LoopbackHttpServer::text (""));
    f.http.setRoute ("missing.txt", LoopbackHttpServer::text ("gone", 404));

    for (const auto* path : { "user/", "user", "file.php", "raw/", "plain" })
        f.http.setRoute (path, LoopbackHttpServer::text ("ok"));

    ASSERT_TRUE (f.compile (juce::String (recordAnswers)
                            + "Server.callWithPOST(\"user\", {name: \"ann\", n: 2}, record);\n"
                              "Server.callWithPOST(\"file.php\", {}, record);\n"
                              "Server.callWithGET(\"user\", {id: 4, q: \"x\"}, record);\n"
                              "Server.callWithPOST(\"raw\", \"k=[1, 2] \\u00fc\", record);\n"
                              "Server.callWithGET(\"json\", {}, record);\n"
                              "Server.callWithGET(\"text\", 0, record);\n"
                              "Server.callWithGET(\"empty\", {}, record);\n"
                              "Server.callWithGET(\"missing.txt\", {}, record);\n"
                              "Server.setEnforceTrailingSlash(false);\n"
                              "Server.callWithPOST(\"plain\", {}, record);\n"
                              "Server.callWithGET(\"never\", {}, 5);\n"));

    ASSERT_TRUE (f.waitForEntries ("answers", 9));

    const auto requests = f.http.getRequests();
    ASSERT_EQ (requests.size(), 9u);

    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].target, "/user/");
    EXPECT_EQ (requests[0].bodyText(), "name=ann&n=2");
    EXPECT_TRUE (requests[0].header ("Content-Type").startsWith ("application/x-www-form-urlencoded"));

    EXPECT_EQ (requests[1].target, "/file.php");
    EXPECT_EQ (requests[2].method, "GET");
    EXPECT_EQ (requests[2].target, "/user?id=4&q=x");

    EXPECT_EQ (requests[3].target, "/raw/");
    const juce::String raw = juce::CharPointer_UTF8 ("k=[1, 2] \xc3\xbc");
    EXPECT_EQ (requests[3].body, juce::MemoryBlock (raw.toRawUTF8(), raw.getNumBytesAsUTF8()));

    EXPECT_EQ (requests[8].target, "/plain");

    const auto answers = f.copyOf ("answers");
    EXPECT_EQ ((int) answers[0][0], 200);
    EXPECT_EQ (answers[0][1].toString(), "ok");
    EXPECT_EQ ((int) answers[4][1]["a"], 1);
    EXPECT_EQ (answers[4][1]["list"].size(), 2);
    EXPECT_EQ (answers[5][1].toString(), "hello there");
    EXPECT_TRUE (answers[6][1].isString());
    EXPECT_EQ (answers[6][1].toString(), "");
    EXPECT_EQ ((int) answers[7][0], 404);
    EXPECT_EQ (answers[7][1].toString(), "gone");
}

//==============================================================================
// No connection: status 0 and the timeout message, parsed when it is JSON.
// An answer nested beyond the checked reader's bound arrives as its text.
TEST (ServerObject, AClosedPortAndARefusedJsonTextAnswerSafely)
{
    ServerFixture f;
    f.http.setRoute ("deep", LoopbackHttpServer::text (juce::String::repeatedString ("[", 100000), 200, "application/json"));

    ASSERT_TRUE (f.compile (juce::String (recordAnswers)
                            + "Server.callWithGET(\"deep\", {}, record);\n"
                              "Server.setBaseURL(\"http://127.0.0.1:"
                            + juce::String (LoopbackHttpServer::findClosedPort()) + "/\");\n"
                              "Server.callWithGET(\"a\", {}, record);\n"));

    ASSERT_TRUE (f.waitForEntries ("answers", 2));
    ASSERT_TRUE (f.run ("Server.setTimeoutMessageString(\"offline\");\nServer.callWithGET(\"b\", {}, record);").wasOk());
    ASSERT_TRUE (f.waitForEntries ("answers", 3));

    const auto answers = f.copyOf ("answers");
    EXPECT_EQ ((int) answers[0][0], 200);
    EXPECT_TRUE (answers[0][1].isString());
    EXPECT_EQ (answers[0][1].toString().length(), 100000);

    EXPECT_EQ ((int) answers[1][0], 0);
    ASSERT_TRUE (answers[1][1].isObject()) << juce::JSON::toString (answers[1], true);
    EXPECT_EQ (answers[1][1].getDynamicObject()->getProperties().size(), 0);

    EXPECT_EQ ((int) answers[2][0], 0);
    EXPECT_EQ (answers[2][1].toString(), "offline");
}

//==============================================================================
// An answer is read up to the bound a real answer fits in: one byte more,
// announced or not, is read no further and fails.
TEST (ServerObject, AnAnswerLongerThanTheBoundIsReadNoFurther)
{
    // A body of unknown length (no Content-Length), counting what was read.
    struct Unannounced : public juce::InputStream
    {
        explicit Unannounced (juce::int64 n) : size (n) {}
        juce::int64 getTotalLength() override { return -1; }
        bool isExhausted() override { return position >= size; }
        juce::int64 getPosition() override { return position; }
        bool setPosition (juce::int64) override { return false; }

        int read (void* dest, int n) override
        {
            const auto k = (int) juce::jmin ((juce::int64) n, size - position);
            std::memset (dest, 'a', (size_t) juce::jmax (0, k));
            position += juce::jmax (0, k);
            return juce::jmax (0, k);
        }

        juce::int64 size, position = 0;
    };

    const juce::int64 bound = 1 << 20;
    juce::MemoryBlock fits ((size_t) bound), over ((size_t) bound + 1);
    fits.fillWith ('a');
    over.fillWith ('a');

    struct Case
    {
        const char* what;
        std::function<std::unique_ptr<juce::InputStream>()> make;
        bool accepted;
    };

    const Case cases[] = {
        { "announced, at the bound", [&] { return std::make_unique<juce::MemoryInputStream> (fits, false); }, true },
        { "announced, over", [&] { return std::make_unique<juce::MemoryInputStream> (over, false); }, false },
        { "unannounced, at the bound", [&] { return std::make_unique<Unannounced> (bound); }, true },
        { "unannounced, over", [&] { return std::make_unique<Unannounced> (bound + 1); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto stream = c.make();
        juce::String answer;
        EXPECT_EQ (GlobalServer::readAnswer (*stream, answer, bound, {}), c.accepted);

        if (c.accepted)
            EXPECT_EQ ((juce::int64) answer.getNumBytesAsUTF8(), bound);
        else
            EXPECT_LE (stream->getPosition(), bound + 65536) << "read on past the bound";
    }

    // The product's bound holds a large REST answer; a failed call names it.
    EXPECT_EQ (GlobalServer::maxAnswerBytes, 16 * 1024 * 1024);
    EXPECT_TRUE (GlobalServer::tooLargeAnswer (juce::URL ("http://127.0.0.1/x")).contains ("is longer than 16 MB"));
}

//==============================================================================
// Before the front end built its tree nothing goes out; afterwards the
// queued calls do. The server callback hears true when the first call
// enters the empty queue (not for the second) and false once it is empty.
TEST (ServerObject, CallsWaitForTheFrontEndAndTheServerCallbackFollowsTheQueue)
{
    NotInitialisedServerFixture f;
    f.http.setRoute ("a", LoopbackHttpServer::text ("1"));
    f.http.setRoute ("b", LoopbackHttpServer::text ("2"));

    ASSERT_TRUE (f.compile (juce::String (recordAnswers)
                            + "var busy = [];\n"
                              "Server.setServerCallback(function(isBusy) { busy.push(isBusy); });\n"
                              "Server.callWithGET(\"a\", {}, record);\n"
                              "Server.callWithGET(\"b\", {}, record);\n"));

    EXPECT_TRUE (f.waitForEntries ("busy", 1));

    // Longer than the waits of the thread before the tree exists.
    juce::Thread::sleep (3 * GlobalServer::startupWaitMs);
    EXPECT_EQ (f.http.getNumRequests(), 0);
    EXPECT_EQ (f.sizeOf ("answers"), 0);

    f.globalServer().setInitialised();
    ASSERT_TRUE (f.waitForEntries ("answers", 2));
    ASSERT_TRUE (f.waitForEntries ("busy", 2));

    const auto busy = f.copyOf ("busy");
    ASSERT_EQ (busy.size(), 2);
    EXPECT_TRUE ((bool) busy[0]);
    EXPECT_FALSE ((bool) busy[1]);
    EXPECT_EQ (f.copyOf ("answers")[1][1].toString(), "2");
}

TEST (ServerObject, WithoutABaseAddressNothingIsSent)
{
    NotInitialisedServerFixture f;
    f.globalServer().setInitialised();

    ASSERT_TRUE (f.compile ("var answers = [];\n"
                            "Server.callWithGET(\"a\", {}, function(s, r) { answers.push(s); });\n"));

    juce::Thread::sleep (2 * GlobalServer::idleWaitMs);
    EXPECT_FALSE (f.globalServer().isThreadRunning());
    EXPECT_EQ (f.http.getNumRequests(), 0);
    EXPECT_EQ (f.sizeOf ("answers"), 0);
    EXPECT_EQ (f.globalServer().getNumQueuedCalls(), 1);
}

//==============================================================================
// A resend puts the last call back while its script lives; after a
// recompilation it fails. The online check answers true while one check
// address answers, false when both refuse.
TEST (ServerObject, ResendAndTheOnlineCheck)
{
    ServerFixture f;
    f.http.setRoute ("a", LoopbackHttpServer::text ("x"));
    f.http.setRoute ("online", LoopbackHttpServer::text ("", 204));
    const auto closed = "http://127.0.0.1:" + juce::String (LoopbackHttpServer::findClosedPort()) + "/";

    f.globalServer().setOnlineCheckAddresses ({ closed, f.http.getBaseUrl() + "online" });
    ASSERT_TRUE (f.compile (juce::String (recordAnswers) + "Server.callWithGET(\"a\", {}, record);\n"));
    ASSERT_TRUE (f.waitForEntries ("answers", 1));

    EXPECT_TRUE ((bool) f.eval ("Server.isOnline()"));
    EXPECT_TRUE ((bool) f.eval ("Server.resendLastCall()"));
    ASSERT_TRUE (f.waitForEntries ("answers", 2));
    EXPECT_EQ (f.http.getRequests ("a").size(), 2u);

    auto last = f.globalServer().getLastCall();
    ASSERT_TRUE (f.compile ("var answers = [];"));
    EXPECT_EQ (f.globalServer().requeueCall (last).getErrorMessage(), "Callback was from previous compilation");
    EXPECT_EQ (f.globalServer().requeueCall (nullptr).getErrorMessage(), "Callback was deleted");
    EXPECT_FALSE ((bool) f.eval ("Server.resendLastCall()"));

    f.globalServer().setOnlineCheckAddresses ({ closed, closed });
    EXPECT_FALSE ((bool) f.eval ("Server.isOnline()"));
    EXPECT_FALSE ((bool) f.eval ("Server.resendLastCall()"));
}

// The tests' main keeps requests on 127.0.0.1: a call, a download and an
// online check to any other host (here "localhost", this machine by another
// name) open no connection and end as refused ones, while 127.0.0.1 is
// reached. The address check itself: a table.
TEST (ServerObject, RequestsReachOnlyTheHostTheTestsAllow)
{
    struct Case { const char* address; const char* onlyHost; bool allowed; };

    for (const auto& c : std::initializer_list<Case> {
             { "https://www.example.com/updates.json", "", true },
             { "https://www.example.com/updates.json", "127.0.0.1", false },
             { "http://127.0.0.1:8149/updates.json", "127.0.0.1", true },
             { "http://127.0.0.1/", "127.0.0.1", true },
             { "http://127.0.0.1", "127.0.0.1", true },
             { "http://127.0.0.10/", "127.0.0.1", false },
             { "http://localhost:8149/", "127.0.0.1", false },
             { "http://127.0.0.1@www.example.com/", "127.0.0.1", false },
             { "http://127.0.0.1:80@www.example.com/", "127.0.0.1", false },
             { "127.0.0.1/a", "127.0.0.1", false } })
        EXPECT_EQ (GlobalServer::mayConnectTo (juce::URL (c.address), c.onlyHost), c.allowed) << c.address << " / " << c.onlyHost;

    ASSERT_EQ (juce::SystemStats::getEnvironmentVariable (GlobalServer::hostOnlyVariable, {}), "127.0.0.1");

    ServerFixture f;
    f.addFile ("Target", "o.bin");
    f.http.setRoute ("a", LoopbackHttpServer::text ("x"));
    f.http.setRoute ("o.bin", LoopbackHttpServer::bytes (LoopbackHttpServer::makeBytes (100)));
    const auto elsewhere = "http://localhost:" + juce::String (f.http.getPort()) + "/";
    f.globalServer().setOnlineCheckAddresses ({ elsewhere + "a" });

    ASSERT_TRUE (f.compile (juce::String (recordAnswers)
                            + "Server.setBaseURL(" + elsewhere.quoted() + ");\n"
                              "Server.callWithGET(\"a\", {}, record);\n"
                              "var failed = false;\n"
                              "const var d = Server.downloadFile(\"o.bin\", {}, Target, function() { if (this.data.finished) failed = !this.data.success; });\n"));

    ASSERT_TRUE (f.waitForEntries ("answers", 1)) << "the answer of the call to localhost";
    ASSERT_TRUE (f.waitUntilTrue ("failed")) << "the failed download from localhost";
    EXPECT_EQ ((int) f.copyOf ("answers")[0][0], 0);
    EXPECT_FALSE ((bool) f.eval ("Server.isOnline()"));
    EXPECT_TRUE (f.http.getRequests().empty());

    ASSERT_TRUE (f.compile (juce::String (recordAnswers) + "Server.callWithGET(\"a\", {}, record);\n"));
    ASSERT_TRUE (f.waitForEntries ("answers", 1)) << "the answer of the call to 127.0.0.1";
    EXPECT_EQ ((int) f.copyOf ("answers")[0][0], 200);
    EXPECT_EQ (f.http.getRequests ("a").size(), 1u);
}

// The script's header lines go with every call and with both requests of a
// download (the probe and the transfer); an empty line in them does not end
// the request's head early (the client sends each line as a header of its
// own and drops what is none), so no other request slips in.
TEST (ServerObject, HeaderLinesGoWithCallsAndDownloadsAndCannotEndTheHead)
{
    ServerFixture f;
    f.addFile ("Target", "h.bin");
    f.http.setRoute ("a", LoopbackHttpServer::text ("x"));
    f.http.setRoute ("h.bin", LoopbackHttpServer::bytes (LoopbackHttpServer::makeBytes (1000)));

    ASSERT_TRUE (f.compile (juce::String (recordAnswers)
                            + "Server.setHttpHeader(\"X-A: 1\\r\\n\\r\\nGET /smuggled HTTP/1.1\\r\\nX-B: 2\");\n"
                              "Server.callWithGET(\"a\", {}, record);\n"
                              "const var d = Server.downloadFile(\"h.bin\", {}, Target, function() {});\n"));

    ASSERT_TRUE (f.waitForEntries ("answers", 1));
    ASSERT_TRUE (f.waitUntilTrue ("d.data.finished == true"));
    EXPECT_TRUE ((bool) f.eval ("d.data.success"));

    const auto requests = f.http.getRequests();
    EXPECT_EQ (f.http.getRequests ("h.bin").size(), 2u);

    for (const auto& r : requests)
    {
        EXPECT_EQ (r.header ("X-A"), "1") << r.target;
        EXPECT_EQ (r.header ("X-B"), "2") << r.target;
        EXPECT_NE (r.path(), "/smuggled");
    }
}

// The online check's wait does not count against the script's time limit:
// a probe that answers after the limit leaves it not passed.
TEST (ServerObject, TheOnlineCheckWaitExtendsTheTimeLimit)
{
    ServerFixture f;
    auto slow = LoopbackHttpServer::text ("", 204);
    slow.delayMsBeforeAnswer = 600;
    f.http.setRoute ("online", slow);
    f.globalServer().setOnlineCheckAddresses ({ f.http.getBaseUrl() + "online" });
    ASSERT_TRUE (f.compile ("Server.setBaseURL(BASE);"));

    ScriptingApi::Server server (&f.getModule());
    const ScriptDeadline::Scope limit (0.2);
    EXPECT_TRUE (server.isOnline());
    EXPECT_FALSE (ScriptDeadline::passed());
}

TEST (ServerObject, EmailAddresses)
{
    const std::pair<const char*, bool> cases[] = {
        { "ann@example.com", true }, { "a@b.co", true }, { "first.last@mail.example.org", true },
        { "@example.com", false },   { "ann@example", false }, { "ann@.com", false },
        { "ann@example.com.", false }, { "", false }, { "ann.example.com", false },
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (ScriptingApi::Server::isEmailAddress (text), expected) << text;
}

//==============================================================================
// The controller goes while a request hangs (the server never answers): the
// open request is cancelled, the thread is not waited for through its
// connection time-out.
TEST (ServerObject, DeletingTheControllerEndsAHangingRequest)
{
    ServerFixture f;
    LoopbackHttpServer::Route never;
    never.neverAnswer = true;
    f.http.setRoute ("hang", never);

    ASSERT_TRUE (f.compile (juce::String (recordAnswers) + "Server.callWithGET(\"hang\", {}, record);\n"));
    ASSERT_TRUE (pumpUntil ([&] { return f.http.getNumRequests() == 1; }, 20000));

    f.module.reset();
    const auto before = juce::Time::getMillisecondCounter();
    f.m.processor.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 2000u);
}

} // namespace vantor::test
