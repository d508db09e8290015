/*
 * Connects the routing manager's cables to OSC in both directions. Incoming messages arrive on the
 * receiver's thread, are split into one cable name per argument, scaled to 0...1 and set on the
 * matching cables. Outgoing cable changes are parked in the targets and sent by the sender's
 * timer, while script messages are sent directly. The manager swaps receiver and sender as a pair:
 * connectLock is taken before managerLock, and managerLock must be free while the old receive
 * thread is being joined.
 */
#include "nodes/routing/VantorOSC.h"

namespace nodalis::routing
{

namespace
{
// The receive side listens on the loopback interface only when told to
// receive from this machine.
juce::String getBindAddress (const juce::String& sourceURL)
{
    // The address is trimmed first, so " localhost " still selects the loopback interface.
    const auto url = sourceURL.trim();

    if (url.startsWith ("127.") || url.equalsIgnoreCase ("localhost"))
        return "127.0.0.1";

    return {};
}
} // namespace

//==============================================================================
VantorOSCReceiver::VantorOSCReceiver (const juce::String& domain_, int port_, const juce::String& sourceURL, GlobalRoutingManager* m)
    : OSCBase (m),
      juce::OSCReceiver ("OSC Receive: " + domain_),
      domain (domain_),
      port (port_)
{
    // The handler holds the manager weakly, so an error that is reported after the manager has
    // gone is dropped.
    juce::WeakReference<GlobalRoutingManager> weakManager (m);

    // Set before the thread starts: the receiver's lists have no lock.
    registerFormatErrorHandler ([weakManager] (const char* data, int size)
    {
        if (auto* manager = weakManager.get())
            manager->handleOSCFormatError (data, size);
    });

    // A negative port skips the binding, the listener and the thread altogether. connectToSocket
    // comes last because it starts the thread, which must find the listener in place.
    if (port >= 0 && socket.bindToPort (port, getBindAddress (sourceURL)))
    {
        listener = std::make_unique<InternalListener> (*this);
        addListener (listener.get());
        connected = connectToSocket (socket);
    }
}

VantorOSCReceiver::~VantorOSCReceiver()
{
    stop();
}

void VantorOSCReceiver::stop()
{
    // The thread has to end first, since it may be inside the listener that is deleted below. A
    // second call, as from the destructor after closeOSCConnection, finds no listener and does no
    // harm.
    disconnect();
    socket.shutdown();

    if (listener != nullptr)
    {
        removeListener (listener.get());
        listener.reset();
    }

    connected = false;
}

void VantorOSCReceiver::InternalListener::oscMessageReceived (const juce::OSCMessage& message)
{
    // The flag gets its value only after connectToSocket has returned, so a message the new thread
    // picks up before that may be passed over.
    if (! parent.connected)
        return;

    // The manager stops this thread before it goes.
    if (auto* m = parent.manager.get())
    {
        // Cables are set before the script listeners hear of the message. The domain is checked
        // only inside handleOSCMessage, so the script listeners are handed messages of other
        // domains too.
        m->handleOSCMessage (message, parent.domain);
        m->sendToOSCScriptListeners (message);
    }
}

void VantorOSCReceiver::InternalListener::oscBundleReceived (const juce::OSCBundle& bundle)
{
    // Nested bundles are unpacked depth first, in their order. Their time tags are not looked at,
    // so everything takes effect on arrival.
    for (const auto& element : bundle)
    {
        if (element.isMessage())
            oscMessageReceived (element.getMessage());
        else if (element.isBundle())
            oscBundleReceived (element.getBundle());
    }
}

//==============================================================================
VantorOSCSender::OSCCableTarget::OSCCableTarget (VantorOSCSender& s, const juce::String& cableId, const ParameterRange& r)
    : sender (&s),
      fullAddress (s.domain + cableId),
      pattern (fullAddress),
      range (r)
{
}

void VantorOSCSender::OSCCableTarget::sendValue (double v)
{
    // The value is stored before the flag is released, so a tick that sees the flag also sees this
    // value or a newer one. Values overwrite each other between ticks: after 0.2 and then 0.5,
    // only 0.5 is sent.
    latestValue.store (v, std::memory_order_relaxed);
    pending.store (true, std::memory_order_release);
}

VantorOSCSender::VantorOSCSender (GlobalRoutingManager* m, vantor::PooledUIUpdater* updater,
                                  const juce::String& domain_, const juce::String& targetURL_, int targetPort_)
    : OSCBase (m),
      SimpleTimer (updater, false),
      domain (domain_),
      targetURL (targetURL_),
      targetPort (targetPort_)
{
    connected = connect (targetURL, targetPort);
    start();
}

VantorOSCSender::~VantorOSCSender()
{
    // No tick may run while the socket closes and the targets are destroyed, so the timer goes
    // first.
    detachFromUpdater();

    if (connected)
        disconnect();

    // From here the weak sender reference in each target reads null, which is how addOSCTarget
    // recognises an output left over from an old sender.
    masterReference.clear();
}

VantorOSCSender::OSCCableTarget* VantorOSCSender::createTarget (const juce::String& cableId, const ParameterRange& range)
{
    // The target is built before the lock is taken and before the list changes, so a malformed
    // address throws without leaving anything behind.
    auto t = std::make_unique<OSCCableTarget> (*this, cableId, range);
    const juce::ScopedLock sl (sendLock);
    return targets.add (t.release());
}

juce::Array<VantorOSCSender::OSCCableTarget*> VantorOSCSender::getTargets() const
{
    // Callers get a copy of the pointers and can walk it without the lock. The sender keeps
    // ownership, so the pointers are good only while it lives.
    const juce::ScopedLock sl (sendLock);
    juce::Array<OSCCableTarget*> list;

    for (auto* t : targets)
        list.add (t);

    return list;
}

bool VantorOSCSender::sendMessage (const juce::OSCMessage& message)
{
    const juce::ScopedLock sl (sendLock);
    return connected && send (message);
}

void VantorOSCSender::sendPendingValues()
{
    const juce::ScopedLock sl (sendLock);

    if (! connected)
        return;

    for (auto* t : targets)
    {
        // The flag is cleared before the value is read. A value stored in between marks the target
        // again and goes out on the next tick, so the last change is not lost; at worst it is sent
        // twice.
        if (! t->pending.exchange (false, std::memory_order_acquire))
            continue;

        const auto v = t->range.convertFrom0to1 (t->latestValue.load (std::memory_order_relaxed), true);
        send (juce::OSCMessage (t->pattern, (float) v)); // a failed send is dropped
    }
}

//==============================================================================
void GlobalRoutingManager::closeOSCConnection()
{
    // These references keep the old pair alive past the locked block, so that letting go of them
    // here does not run their destructors, which wait for a thread or a tick, under the manager
    // lock.
    juce::ReferenceCountedObjectPtr<VantorOSCReceiver> oldReceiver;
    VantorOSCSender::Ptr oldSender;

    {
        const juce::ScopedLock sl (managerLock);
        oldReceiver = std::move (receiver);
        oldSender = std::move (sender);

        // The cables must drop their outputs while the sender that owns those outputs still
        // exists.
        if (oldSender != nullptr)
            detachSender (*oldSender);
    }

    // Outside the manager lock: the receive thread takes it for every message.
    if (oldReceiver != nullptr)
        oldReceiver->stop();
}

bool GlobalRoutingManager::connectToOSC (OSCConnectionData::Ptr newData)
{
    // One connection change at a time; the manager lock is let go while the
    // old receive thread ends (it takes that lock for every message).
    const juce::ScopedLock connection (connectLock);

    {
        const juce::ScopedLock sl (managerLock);

        // Equal settings keep the running connection. Only cables that have no live output yet,
        // such as ones added since, are given one.
        if (lastData != nullptr && newData != nullptr && *lastData == *newData)
        {
            if (newData->targetPort != -1)
                for (auto* s : cableSlots)
                    addOSCTarget (*static_cast<Cable*> (s));

            return true;
        }
    }

    closeOSCConnection();

    {
        // The settings are stored before the new objects exist, because both incoming messages and
        // addOSCTarget look up their ranges here. Null settings end here, with the old connection
        // closed.
        const juce::ScopedLock sl (managerLock);
        lastData = newData;
    }

    if (newData == nullptr)
        return false;

    // The receiver is built without the manager lock, since its thread starts in the constructor
    // and may need that lock at once.
    juce::ReferenceCountedObjectPtr<VantorOSCReceiver> newReceiver (new VantorOSCReceiver (newData->domain, newData->sourcePort, newData->sourceURL, this));
    VantorOSCSender::Ptr newSender;

    if (newData->targetPort != -1)
        newSender = new VantorOSCSender (this, updater, newData->domain, newData->targetURL, newData->targetPort);

    {
        const juce::ScopedLock sl (managerLock);
        receiver = newReceiver;
        sender = newSender;

        for (auto* s : cableSlots)
            addOSCTarget (*static_cast<Cable*> (s));
    }

    oscBroadcaster.sendMessage (juce::sendNotificationAsync, newData);

    // A false result undoes nothing: the new receiver and sender stay installed, and so do the
    // settings.
    return newReceiver->connected && (newSender == nullptr || newSender->connected);
}

OSCConnectionData::Ptr GlobalRoutingManager::getOSCConnectionData() const
{
    const juce::ScopedLock sl (managerLock);
    return lastData;
}

int GlobalRoutingManager::getOSCReceiverPort() const
{
    const juce::ScopedLock sl (managerLock);
    return receiver != nullptr ? receiver->getBoundPort() : -1;
}

void GlobalRoutingManager::detachSender (VantorOSCSender& oldSender)
{
    // The caller holds the manager lock, which guards cableSlots during this walk.
    const auto outputs = oldSender.getTargets();

    for (auto* s : cableSlots)
    {
        auto* cable = static_cast<Cable*> (s);

        for (auto* t : outputs)
            if (cable->hasTarget (t))
                cable->unregisterTarget (t);
    }
}

// Gives a cable its OSC output if it should have one. It reads sender and lastData without
// locking, so the caller must hold the manager lock.
void GlobalRoutingManager::addOSCTarget (Cable& cable)
{
    if (sender == nullptr || ! cable.id.startsWithChar ('/'))
        return;

    for (const auto& t : cable.getTargetList())
    {
        // A cable keeps one live output, as a second would send every change twice. An output
        // whose sender is gone is removed and replaced below.
        if (auto* output = dynamic_cast<VantorOSCSender::OSCCableTarget*> (t.get()))
        {
            if (output->sender.get() != nullptr)
                return;

            cable.unregisterTarget (output);
        }
    }

    const auto range = lastData != nullptr ? lastData->getRangeFor (cable.id) : ParameterRange();

    try
    {
        cable.registerTarget (sender->createTarget (cable.id, range));
    }
    catch (const juce::OSCFormatError& e)
    {
        // A cable id that makes no valid address is reported and leaves only this cable without an
        // output; the caller's loop goes on.
        sendOSCError (e.description);
    }
}

bool GlobalRoutingManager::sendOSCMessage (const juce::String& subAddress, const juce::var& value)
{
    // The lock is held until the message is sent, so the sender cannot be swapped midway. A
    // missing sender or a failed send returns false, while a bad address or value throws a
    // juce::String.
    const juce::ScopedLock sl (managerLock);

    if (sender == nullptr)
        return false;

    std::unique_ptr<juce::OSCMessage> message;

    try
    {
        message = std::make_unique<juce::OSCMessage> (juce::OSCAddressPattern (sender->domain + subAddress));
    }
    catch (const juce::OSCFormatError& e)
    {
        throw juce::String (e.description);
    }

    // Each element becomes one argument: [0.5, 2] sends a float32 and an int32. An array inside
    // the array throws, and then nothing is sent.
    if (auto* elements = value.getArray())
    {
        for (const auto& v : *elements)
            addVarToOSCMessage (*message, v);
    }
    else
    {
        addVarToOSCMessage (*message, value);
    }

    return sender->sendMessage (*message);
}

juce::StringArray GlobalRoutingManager::getOSCAddressList (const juce::OSCMessage& message, const juce::String& rootAddress)
{
    // With the root "/synth", the message "/synth/gain" gives "/gain" for one argument, and
    // "/gain[0]" and "/gain[1]" for two. There is one name per argument, in order, and
    // handleOSCMessage relies on that when it indexes both together.
    const auto address = message.getAddressPattern().toString();
    juce::String sub;

    if (rootAddress.isEmpty())
        sub = address;
    else if (address.contains (rootAddress))
        sub = address.fromFirstOccurrenceOf (rootAddress, false, false);

    juce::StringArray ids;

    if (message.size() == 1)
        ids.add (sub);
    else
        for (int i = 0; i < message.size(); ++i)
            ids.add (sub + "[" + juce::String (i) + "]");

    return ids;
}

void GlobalRoutingManager::addVarToOSCMessage (juce::OSCMessage& message, const juce::var& value)
{
    // Booleans travel as int32 0 or 1, and 64-bit integers are narrowed to 32 bits. Objects,
    // arrays and undefined values throw.
    if (value.isDouble())
        message.addFloat32 ((float) (double) value);
    else if (value.isInt() || value.isInt64() || value.isBool())
        message.addInt32 ((juce::int32) (int) value);
    else if (value.isString())
        message.addString (value.toString());
    else
        throw juce::String ("illegal var type for OSC data");
}

void GlobalRoutingManager::handleOSCFormatError (const char* data, int dataSize)
{
    juce::String text ("OSC parsing error: ");

    // Bytes that are not valid UTF-8 cannot be shown as text, so they are reported in Base64.
    if (juce::CharPointer_UTF8::isValidString (data, dataSize))
        text << juce::String::fromUTF8 (data, dataSize);
    else
        text << juce::MemoryBlock (data, (size_t) juce::jmax (0, dataSize)).toBase64Encoding() << "(converted to Base64)";

    sendOSCError (text);
}

void GlobalRoutingManager::handleOSCMessage (const juce::OSCMessage& message, const juce::String& domain)
{
    if (! message.getAddressPattern().toString().startsWith (domain))
        return;

    const auto names = getOSCAddressList (message, domain);

    for (int i = 0; i < message.size(); ++i)
    {
        const auto& argument = message[i];
        const auto name = names[i];
        double v = 0.0;

        if (argument.isFloat32())
            v = argument.getFloat32();
        else if (argument.isInt32())
            v = argument.getInt32();
        else if (argument.isBlob())
            v = 0.0;
        else
        {
            sendOSCError ("Illegal OSC type: " + juce::String ((int) (juce::uint8) argument.getType()));
            // Only this argument is skipped; the remaining ones still reach their cables.
            continue;
        }

        // The counted references keep the matching cables alive after the lock is released.
        juce::ReferenceCountedArray<Cable> matches;

        {
            const juce::ScopedLock sl (managerLock);

            // A linear range of 0 to 200 turns an incoming 50 into 0.25. Without an entry for the
            // name, the value is taken as already lying in 0...1.
            if (lastData != nullptr)
                for (const auto& p : lastData->parameters)
                    if (p.id == name)
                        v = p.range.convertTo0to1 (v, true);

            // A tolerance of 0.1 lets slight overshoot pass: 1.05 is accepted, 1.2 is reported and
            // skipped. NaN needs its own test because both comparisons are false for it.
            if (v < -0.1 || v > 1.1 || std::isnan (v))
            {
                sendOSCError ("OSC value outside the 0...1 range");
                continue;
            }

            for (auto* s : cableSlots)
                if (s->id.startsWithChar ('/') && s->id == name)
                    matches.add (static_cast<Cable*> (s));
        }

        // Values go out after the lock: targets may take their own locks.
        const auto clamped = juce::jlimit (0.0, 1.0, v);

        for (auto* c : matches)
            if (c->getValue() != clamped)
                c->setValue (nullptr, v);
    }
}

} // namespace nodalis::routing
