#pragma once

// Run-time sources and targets: engine objects that compiled or built-in
// node objects bind to while they live (the global routing manager's
// cables and neural networks), without knowing their classes. A source
// describes itself by a hash of its name and a type, and hands out a
// connection record: functions that add or remove an external target and
// that send a value into the source. The main controller hands every
// source's record to a node object's connection callback
// (MainController::connectToRuntimeTargets), which then calls the record's
// functions.
//
// Threads: records are plain values. Connect and disconnect where networks
// are built (message or script thread), never on the audio thread; a
// target's onValue on whatever thread the source sends from (the audio
// thread included: it must not allocate or block); sendValue from the
// thread that drives the source.

namespace vantor::runtime_target
{

// The types a source answers in getType.
enum class RuntimeTarget : int
{
    Undefined = 0,
    GlobalCable = 2,
    NeuralNetwork = 3
};

// What a source delivers values to.
struct target_base
{
    virtual ~target_base() = default;

    virtual void onValue (double value) = 0;
};

struct source_base;

// A source's functions for one external target; an empty record (no
// source) connects nothing and reports hash -1 and type 0.
struct connection
{
    virtual ~connection() = default;

    bool (*connectFunction) (source_base*, target_base*) = nullptr;
    bool (*disconnectFunction) (source_base*, target_base*) = nullptr;
    void (*sendValueFunction) (source_base*, double) = nullptr;
    source_base* source = nullptr;

    // The source's hash, -1 without a source.
    int getRuntimeHash() const;

    // The source's type, 0 without a source.
    int getType() const;

    // Forgets the source and its connect and disconnect functions; returns 0.
    int clear()
    {
        connectFunction = nullptr;
        disconnectFunction = nullptr;
        source = nullptr;
        return 0;
    }

    // Adds the target unless it is there; true when it was added.
    bool connect (target_base* t) const { return source != nullptr && connectFunction != nullptr && connectFunction (source, t); }

    // Removes every entry of the target; true when one was removed.
    bool disconnect (target_base* t) const { return source != nullptr && disconnectFunction != nullptr && disconnectFunction (source, t); }

    // Sends the value into the source (as a sender without identity).
    void sendValue (double v) const
    {
        if (source != nullptr && sendValueFunction != nullptr)
            sendValueFunction (source, v);
    }
};

// What a node object's connection callback looks like: its object, the
// connect flag (false: disconnect) and the source's record.
using ConnectionCallback = void (*) (void* object, bool shouldConnect, const connection& c);

struct source_base
{
    virtual ~source_base() = default;

    virtual int getRuntimeHash() const = 0;
    virtual int getType() const = 0;

    // A record whose source is this object and whose functions are empty;
    // sources that take targets fill them.
    virtual connection createConnection()
    {
        connection c;
        c.source = this;
        return c;
    }
};

inline int connection::getRuntimeHash() const { return source != nullptr ? source->getRuntimeHash() : -1; }
inline int connection::getType() const { return source != nullptr ? source->getType() : 0; }

} // namespace vantor::runtime_target

namespace vantor
{

// An owner of objects that bind to run-time targets: connects all of them
// (connectRuntimeTargets) or releases them (disconnectRuntimeTargets). Where
// networks are built (message or script thread).
class RuntimeTargetHolder
{
public:
    virtual ~RuntimeTargetHolder() = default;

    virtual void connectRuntimeTargets() = 0;
    virtual void disconnectRuntimeTargets() = 0;
};

} // namespace vantor
