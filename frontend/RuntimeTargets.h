#pragma once

// Run-time sources and targets: a compiled network connects its inputs to
// sources of the instrument (global cables, for now) without knowing their
// classes. A source describes itself by a hash of its name and a type, and
// hands out a connection record: functions that add or remove an external
// target and that send a value into the source.
//
// Threads: connect and disconnect where networks are built (message or
// script thread); a target's onValue on whatever thread the source sends
// from (the audio thread included: it must not allocate or block); sendValue
// from the thread that drives the source.

namespace vantor::runtime_target
{

// The kinds of run-time sources.
enum class RuntimeTarget : int
{
    Undefined = 0,
    GlobalCable = 2
};

// What a source delivers values to.
struct target_base
{
    virtual ~target_base() = default;

    virtual void onValue (double value) = 0;
};

struct source_base;

// A source's functions for one external target; an empty record (no
// source) connects nothing.
struct connection
{
    bool (*connectFunction) (source_base*, target_base*) = nullptr;
    bool (*disconnectFunction) (source_base*, target_base*) = nullptr;
    void (*sendValueFunction) (source_base*, double) = nullptr;
    source_base* source = nullptr;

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

struct source_base
{
    virtual ~source_base() = default;

    virtual int getRuntimeHash() const = 0;
    virtual RuntimeTarget getRuntimeType() const = 0;
    virtual connection createConnection() = 0;
};

} // namespace vantor::runtime_target
