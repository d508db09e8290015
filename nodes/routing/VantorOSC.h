#pragma once

// The OSC bridge of the routing manager (JUCE's OSC module does the
// transport).
//
// VantorOSCReceiver: binds the source port (the system picks one for port
// 0) on the loopback interface when the source address is this machine
// ("127.x.x.x" or "localhost"), on every interface otherwise, and handles
// every message on its thread ("OSC Receive: " + domain): each argument
// (float32, int32, blob as 0) sets the "/"-cables that its sub-address
// names, through the settings' range for that id.
//
// VantorOSCSender: sends to the target host and port. It owns the output
// targets of the "/"-cables (OSCCableTarget): a cable change only stores the
// value and marks the target (any thread, the audio thread included: no
// allocation, no socket call); the sender's pooled timer (30 ms, message
// thread) sends the latest value of every marked target, one float32 message
// to domain + cable id, the value through the range's convertFrom0to1.
//
// Threads: construction and destruction under the manager's connection
// lock (script threads). The receiver's destruction joins its thread; the
// sender's waits for a running tick. Sends are serialised by the sender's
// lock (JUCE's socket keeps the resolved target address).

#include "nodes/routing/GlobalRoutingManager.h"
#include "ui/infrastructure/messaging/PooledUIUpdater.h"

#include <juce_osc/juce_osc.h>

#include <atomic>
#include <memory>

namespace nodalis::routing
{

class VantorOSCReceiver : public GlobalRoutingManager::OSCBase,
                          public juce::OSCReceiver
{
public:
    VantorOSCReceiver (const juce::String& domain, int port, const juce::String& sourceURL, GlobalRoutingManager* manager);
    ~VantorOSCReceiver() override;

    bool matches (const juce::String& address, int portToMatch) const override { return portToMatch == port && address == domain; }

    // Ends the receive thread (waiting for it) and removes the listener.
    void stop();

    // The bound port; -1 when binding failed.
    int getBoundPort() const { return connected ? socket.getBoundPort() : -1; }

    const juce::String domain;
    const int port;

private:
    struct InternalListener : public juce::OSCReceiver::Listener<juce::OSCReceiver::RealtimeCallback>
    {
        explicit InternalListener (VantorOSCReceiver& r) : parent (r) {}

        void oscMessageReceived (const juce::OSCMessage& message) override;
        void oscBundleReceived (const juce::OSCBundle& bundle) override;

        VantorOSCReceiver& parent;
    };

    juce::DatagramSocket socket { false };
    std::unique_ptr<InternalListener> listener;
};

class VantorOSCSender : public juce::OSCSender,
                        public GlobalRoutingManager::OSCBase,
                        private vantor::PooledUIUpdater::SimpleTimer
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VantorOSCSender>;

    struct OSCCableTarget : public GlobalRoutingManager::CableTargetBase
    {
        // Throws juce::OSCFormatError when domain + cable id is no address.
        OSCCableTarget (VantorOSCSender& sender, const juce::String& cableId, const ParameterRange& range);

        // Stores the value and marks the target; the sender's tick sends it.
        void sendValue (double v) override;

        juce::Path getTargetIcon() const override { return {}; }
        juce::String getTargetId() const override { return "OSC Output"; }

        juce::WeakReference<VantorOSCSender> sender;
        const juce::String fullAddress;
        const juce::OSCAddressPattern pattern;
        const ParameterRange range;

        std::atomic<double> latestValue { 0.0 };
        std::atomic<bool> pending { false };
    };

    VantorOSCSender (GlobalRoutingManager* manager, vantor::PooledUIUpdater* updater,
                     const juce::String& domain, const juce::String& targetURL, int targetPort);
    ~VantorOSCSender() override;

    bool matches (const juce::String& address, int portToMatch) const override { return address == targetURL && portToMatch == targetPort; }

    // Makes an output target that this sender owns (throws what the
    // target's constructor throws).
    OSCCableTarget* createTarget (const juce::String& cableId, const ParameterRange& range);

    juce::Array<OSCCableTarget*> getTargets() const;

    // Sends the message under the send lock; false when not connected or
    // when sending failed.
    bool sendMessage (const juce::OSCMessage& message);

    // Sends the latest value of every marked target (the tick).
    void sendPendingValues();

    const juce::String domain;
    const juce::String targetURL;
    const int targetPort;

private:
    void timerCallback() override { sendPendingValues(); }

    juce::CriticalSection sendLock;
    juce::OwnedArray<OSCCableTarget> targets;

    JUCE_DECLARE_WEAK_REFERENCEABLE (VantorOSCSender)
};

} // namespace nodalis::routing
