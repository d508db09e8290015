// The routing manager's OSC bridge over the loopback interface: a peer in
// the test (two UDP sockets bound to 127.0.0.1 on ports the system picks)
// sends messages to the manager's receiver (bound to a port the system
// picks) and reads what the manager's sender sends it.

#include "tests/frontend/controller/TestMainController.h"
#include "tests/nodes/routing/RoutingTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace nodalis::routing
{
namespace
{

using test::asCable;
using test::CollectingErrorHandler;
using SlotType = GlobalRoutingManager::SlotType;

// What the peer received from the manager's sender.
struct ReceivedLog : public juce::OSCReceiver::Listener<juce::OSCReceiver::RealtimeCallback>
{
    // A RealtimeCallback listener is called on the receiver's own thread, not on the test's, so
    // the lock is needed here and in each reader.
    void oscMessageReceived (const juce::OSCMessage& m) override
    {
        const juce::ScopedLock sl (lock);
        messages.push_back (m);
    }

    // Leaves an empty list behind in the same locked step, so no message is lost or seen twice
    // between two calls.
    std::vector<juce::OSCMessage> take()
    {
        const juce::ScopedLock sl (lock);
        return std::exchange (messages, {});
    }

    size_t count()
    {
        const juce::ScopedLock sl (lock);
        return messages.size();
    }

    // Compares the whole address text, domain included; it does no OSC pattern matching.
    bool hasAddress (const juce::String& address)
    {
        const juce::ScopedLock sl (lock);

        for (auto& m : messages)
            if (m.getAddressPattern().toString() == address)
                return true;

        return false;
    }

    juce::CriticalSection lock;
    std::vector<juce::OSCMessage> messages;
};

// Each test gets its own manager and peer. SetUp only prepares the peer and the slots; a test
// calls connect itself, because some need the state before it or other settings.
struct OSCBridge : public ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (inSocket.bindToPort (0, "127.0.0.1"));
        ASSERT_TRUE (outSocket.bindToPort (0, "127.0.0.1"));
        // Added before the receiver starts, so the first message already finds its listener.
        peerReceiver.addListener (&received);
        ASSERT_TRUE (peerReceiver.connectToSocket (inSocket));

        manager->setErrorHandler (&errors);

        // The ids with a slash can be addressed by OSC: /xy[0] and /xy[1] are the two arguments of
        // one message to /xy. "plain" has no slash and serves as the cable that gets no OSC
        // output.
        for (auto id : { "/gain", "/xy[0]", "/xy[1]", "/freq", "/done", "plain" })
            manager->getOrCreateSlot (id, SlotType::Cable);
    }

    void TearDown() override
    {
        // Stops the receive thread first. The log is the last member and so is destroyed before
        // the receiver, which must not call it any more by then.
        peerReceiver.disconnect();
        peerReceiver.removeListener (&received);
    }

    // Parses new JSON on each call, so a test may change the returned object without touching
    // another's. TargetPort is present only with a target and names the peer's receiving socket.
    juce::var settings (bool withTarget) const
    {
        auto json = juce::String (R"({"Domain": "/d", "SourcePort": 0, "SourceURL": "127.0.0.1", "TargetURL": "127.0.0.1",)")
                  + R"("Parameters": {"/freq": {"MinValue": 20, "MaxValue": 20000}})"
                  + (withTarget ? ", \"TargetPort\": " + juce::String (inSocket.getBoundPort()) : juce::String())
                  + "}";
        return juce::JSON::parse (json);
    }

    bool connect (bool withTarget)
    {
        const auto ok = manager->connectToOSC (new OSCConnectionData (settings (withTarget)));

        // The manager's port is known only after it has bound, so the peer can be aimed no earlier
        // than this.
        if (ok)
            peerSender.connectToSocket (outSocket, "127.0.0.1", manager->getOSCReceiverPort());

        return ok;
    }

    // Creates the cable when the id is new; asking for "/new" in a test is therefore what makes
    // it.
    GlobalRoutingManager::Cable& cable (const char* id) { return asCable (manager->getOrCreateSlot (id, SlotType::Cable)); }

    // The comparison is exact, so tests wait for values that a float holds without rounding, such
    // as 0.25, 0.5 and 0.75, or for the clamped 1.0.
    bool waitForValue (const char* id, double v)
    {
        auto& c = cable (id);
        return vantor::test::waitFor ([&] { return c.getValue() == v; }, 10000);
    }

    // Messages are handled in the order they arrive: once a later message
    // has applied, the earlier ones were handled.
    bool sync()
    {
        // Picks the value /done does not have: at 0 it sends 1, at the next call 0. Sending the
        // present value would end the wait before the message had arrived.
        const auto next = cable ("/done").getValue() == 1.0 ? 0.0 : 1.0;
        peerSender.send ("/d/done", (float) next);
        return waitForValue ("/done", next);
    }

    // Writes the bytes as they are, without OSC encoding. True means that they were sent, not that
    // the manager has read them.
    bool sendRaw (const juce::String& text)
    {
        return outSocket.write ("127.0.0.1", manager->getOSCReceiverPort(), text.toRawUTF8(), (int) text.getNumBytesAsUTF8()) > 0;
    }

    // The handler outlives the manager, whose receive thread reports to it.
    CollectingErrorHandler errors;
    vantor::test::TestMainController mc;
    // Members are built in the order of declaration, so the controller has to stand above the
    // manager made from it.
    GlobalRoutingManager::Ptr manager { GlobalRoutingManager::getOrCreate (&mc) };

    // The receiver and the sender below use these sockets without owning them; declared first, the
    // sockets are destroyed after them.
    juce::DatagramSocket inSocket { false }, outSocket { false };
    juce::OSCReceiver peerReceiver { "OSC test peer" };
    juce::OSCSender peerSender;
    ReceivedLog received;
};

TEST_F (OSCBridge, MessagesUnderTheDomainSetTheirCables)
{
    ASSERT_TRUE (connect (false));
    EXPECT_GT (manager->getOSCReceiverPort(), 0);

    peerSender.send ("/d/gain", 0.5f);
    ASSERT_TRUE (waitForValue ("/gain", 0.5));

    // Outside the domain, or a sub-address that names no cable.
    peerSender.send ("/dx/gain", 0.9f);
    peerSender.send ("/e/gain", 0.9f);
    // An ignored message leaves nothing to wait for, hence the later one. /dx/gain begins with the
    // characters of /d, so a bare text prefix test would wrongly let it through and set 0.9.
    ASSERT_TRUE (sync());
    EXPECT_EQ (cable ("/gain").getValue(), 0.5);

    // Two arguments address /xy[0] and /xy[1].
    peerSender.send ("/d/xy", 0.25f, 0.75f);
    // Waits for the second argument's cable, as the arguments are applied in order and the first
    // is set by then.
    ASSERT_TRUE (waitForValue ("/xy[1]", 0.75));
    EXPECT_EQ (cable ("/xy[0]").getValue(), 0.25);

    // Slightly above 1 is clamped, far above is reported and ignored.
    peerSender.send ("/d/gain", 1.05f);
    ASSERT_TRUE (waitForValue ("/gain", 1.0));
    peerSender.send ("/d/gain", 1.2f);
    ASSERT_TRUE (sync());
    EXPECT_EQ (cable ("/gain").getValue(), 1.0);
    // Clamping 1.2 would leave the cable at 1.0 as well; only the report shows that the value was
    // refused.
    EXPECT_TRUE (errors.contains ("OSC value outside the 0...1 range"));

    // An int32 counts as its value.
    peerSender.send ("/d/gain", (juce::int32) 0);
    ASSERT_TRUE (waitForValue ("/gain", 0.0));

    // A string is reported; the later argument still applies.
    peerSender.send ("/d/xy", juce::String ("s"), 0.5f);
    ASSERT_TRUE (waitForValue ("/xy[1]", 0.5));
    // 115 is the character code of 's', the OSC type tag of a string.
    EXPECT_TRUE (errors.contains ("Illegal OSC type: 115"));

    // The range of the settings maps the input to 0 ... 1.
    peerSender.send ("/d/freq", 10010.0f);
    // (10010 - 20) / (20000 - 20) = 9990 / 19980 = 0.5.
    ASSERT_TRUE (waitForValue ("/freq", 0.5));

    // A packet that is no OSC is reported as text.
    ASSERT_TRUE (sendRaw ("hello world!"));
    ASSERT_TRUE (vantor::test::waitFor ([&] { return errors.contains ("OSC parsing error: hello world!"); }, 10000))
        << errors.getErrors().joinIntoString ("\n");
}

TEST_F (OSCBridge, CableChangesGoOutOnTheTickThroughTheirRange)
{
    ASSERT_TRUE (connect (true));

    // The list holds weak references, so a target that has gone reads as null and is skipped.
    auto hasOSCOutput = [] (GlobalRoutingManager::Cable& c)
    {
        for (auto& t : c.getTargetList())
            if (t.get() != nullptr && t->getTargetId() == "OSC Output")
                return true;

        return false;
    };

    EXPECT_TRUE (hasOSCOutput (cable ("/gain")));
    EXPECT_FALSE (hasOSCOutput (cable ("plain")));
    EXPECT_TRUE (hasOSCOutput (cable ("/new"))) << "a cable made after connecting gets one too";

    // Registration sent the current values: let them go out first.
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return received.hasAddress ("/d/new"); }, 10000));
    // Gives the remaining start values time to arrive before the log is emptied; a late one would
    // spoil the count of one below.
    vantor::test::pumpFor (100);
    received.take();

    cable ("/freq").setValue (nullptr, 0.25);
    cable ("/freq").setValue (nullptr, 0.5); // the latest value of the tick goes out
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return received.count() > 0; }, 10000));
    // Waits on after the first message, so that a second one for the overwritten 0.25 would be
    // seen.
    vantor::test::pumpFor (100);

    auto messages = received.take();
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0].getAddressPattern().toString(), "/d/freq");
    ASSERT_EQ (messages[0].size(), 1);
    ASSERT_TRUE (messages[0][0].isFloat32());
    // The range is applied the other way round on output: 20 + 0.5 * 19980 = 10010.
    EXPECT_EQ (messages[0][0].getFloat32(), 10010.0f);

    // An input equal to the cable's value sends nothing; /done's change does.
    cable ("/gain").setValue (nullptr, 0.5);
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return received.hasAddress ("/d/gain"); }, 10000));
    received.take();

    peerSender.send ("/d/gain", 0.5f);
    peerSender.send ("/d/done", 1.0f);
    ASSERT_TRUE (waitForValue ("/done", 1.0));
    // A change that came in by OSC goes out again like any other. /done was sent after /gain, so
    // its return shows that the /gain message has been handled.
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return received.hasAddress ("/d/done"); }, 10000));
    vantor::test::pumpFor (100);
    EXPECT_FALSE (received.hasAddress ("/d/gain"));
}

TEST_F (OSCBridge, ScriptMessagesCarryTheirArgumentsAndRefuseWhatOSCCannotHold)
{
    EXPECT_FALSE (manager->sendOSCMessage ("/a", 1)) << "no sender yet";

    ASSERT_TRUE (connect (true));
    ASSERT_TRUE (vantor::test::pumpUntil ([&] { return received.hasAddress ("/d/done"); }, 10000));
    received.take();

    juce::Array<juce::var> values { 1, 2.5, "x" };
    ASSERT_TRUE (manager->sendOSCMessage ("/a", values));

    // Sent as "/a", received as "/d/a": the manager puts the domain in front.
    ASSERT_TRUE (vantor::test::waitFor ([&] { return received.hasAddress ("/d/a"); }, 10000));
    auto messages = received.take();
    ASSERT_EQ (messages.size(), 1u);

    auto& m = messages[0];
    ASSERT_EQ (m.size(), 3);
    // An array becomes one argument per element, with the type taken from each: int to int32,
    // double to float32, text to string.
    ASSERT_TRUE (m[0].isInt32());
    EXPECT_EQ (m[0].getInt32(), 1);
    ASSERT_TRUE (m[1].isFloat32());
    EXPECT_EQ (m[1].getFloat32(), 2.5f);
    ASSERT_TRUE (m[2].isString());
    EXPECT_EQ (m[2].getString(), "x");

    EXPECT_THROW (manager->sendOSCMessage ("/a", juce::var (new juce::DynamicObject())), juce::String);
    // A space is not allowed in an OSC address.
    EXPECT_THROW (manager->sendOSCMessage ("/a b", 1), juce::String);

    try
    {
        // That it throws is checked above; here the text is read.
        manager->sendOSCMessage ("/a", juce::var (new juce::DynamicObject()));
    }
    catch (const juce::String& e)
    {
        EXPECT_EQ (e, "illegal var type for OSC data");
    }
}

TEST_F (OSCBridge, EqualSettingsKeepTheReceiverAndNewOnesReplaceIt)
{
    ASSERT_TRUE (connect (false));
    const auto port = manager->getOSCReceiverPort();

    // Port 0 again: a new bind would most likely get another port.
    EXPECT_TRUE (manager->connectToOSC (new OSCConnectionData (settings (false))));
    // The settings are a new object with equal content, so they are compared by content. The peer
    // is not aimed again below and still gets through.
    EXPECT_EQ (manager->getOSCReceiverPort(), port);

    peerSender.send ("/d/gain", 0.5f);
    ASSERT_TRUE (waitForValue ("/gain", 0.5));

    // Other settings: the old receiver stops, the new one takes messages.
    auto other = settings (false);
    other.getDynamicObject()->setProperty ("Domain", "/other");
    ASSERT_TRUE (manager->connectToOSC (new OSCConnectionData (other)));
    // The new receiver has bound a port of its own, so the peer must follow it.
    peerSender.connectToSocket (outSocket, "127.0.0.1", manager->getOSCReceiverPort());

    peerSender.send ("/other/gain", 0.25f);
    ASSERT_TRUE (waitForValue ("/gain", 0.25));
    EXPECT_EQ (manager->getOSCConnectionData()->domain, "/other");
}

TEST_F (OSCBridge, AReceiverToldToReceiveFromThisMachineListensOnTheLoopbackInterfaceOnly)
{
    juce::IPAddress lan;

    // Passing false leaves out IPv6; of several suitable addresses the last one is used.
    for (auto& a : juce::IPAddress::getAllAddresses (false))
        if (! a.isNull() && a.toString() != "127.0.0.1" && ! a.toString().startsWith ("127."))
            lan = a;

    if (lan.isNull())
        GTEST_SKIP() << "this machine has no address outside the loopback interface";

    // Each case has its own value, so one left over from an earlier case cannot pass for the
    // expected one.
    struct Case { juce::String sourceURL; bool reachableFromLan; float value; };

    for (const auto& c : { Case { "127.0.0.1", false, 0.25f }, Case { "localhost", false, 0.5f }, Case { lan.toString(), true, 0.75f } })
    {
        auto s = settings (false);
        s.getDynamicObject()->setProperty ("SourceURL", c.sourceURL);
        ASSERT_TRUE (manager->connectToOSC (new OSCConnectionData (s))) << c.sourceURL;
        ASSERT_TRUE (peerSender.connectToSocket (outSocket, "127.0.0.1", manager->getOSCReceiverPort()));

        juce::OSCSender fromLan;
        ASSERT_TRUE (fromLan.connect (lan.toString(), manager->getOSCReceiverPort()));
        // Back to 0, the value expected to stay when the message from the LAN address is not
        // heard.
        cable ("/gain").setValue (nullptr, 0.0);
        fromLan.send ("/d/gain", c.value);

        // The sync message takes the loopback path, so it arrives in all three cases, also when
        // SourceURL is the LAN address.
        ASSERT_TRUE (sync()) << c.sourceURL << ": the loopback interface is always heard";
        EXPECT_EQ (cable ("/gain").getValue(), c.reachableFromLan ? (double) c.value : 0.0) << c.sourceURL;
    }
}

TEST (OSCAddressList, NamesOneIdPerArgument)
{
    juce::OSCMessage m (juce::OSCAddressPattern ("/root/fader"));
    EXPECT_TRUE (GlobalRoutingManager::getOSCAddressList (m, "/root").isEmpty());

    m.addFloat32 (0.5f);
    // A single argument keeps the plain address; from two on, each id gets its index, as with the
    // three below.
    EXPECT_EQ (GlobalRoutingManager::getOSCAddressList (m, "/root"), juce::StringArray ({ "/fader" }));
    EXPECT_EQ (GlobalRoutingManager::getOSCAddressList (m, ""), juce::StringArray ({ "/root/fader" }));
    EXPECT_EQ (GlobalRoutingManager::getOSCAddressList (m, "/elsewhere"), juce::StringArray ({ "" }));

    m.addFloat32 (0.5f);
    m.addFloat32 (0.5f);
    EXPECT_EQ (GlobalRoutingManager::getOSCAddressList (m, "/root"), juce::StringArray ({ "/fader[0]", "/fader[1]", "/fader[2]" }));

    juce::OSCMessage b (juce::OSCAddressPattern ("/b"));
    GlobalRoutingManager::addVarToOSCMessage (b, true);
    ASSERT_TRUE (b[0].isInt32());
    EXPECT_EQ (b[0].getInt32(), 1);
    // One call adds one argument, so an array is refused here, while sendOSCMessage spreads it
    // over several.
    EXPECT_THROW (GlobalRoutingManager::addVarToOSCMessage (b, juce::Array<juce::var> { 1 }), juce::String);
}

} // namespace
} // namespace nodalis::routing
