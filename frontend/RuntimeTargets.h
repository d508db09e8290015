#pragma once

// Run-time targets: engine objects that compiled or built-in node objects
// connect to while they live (the global routing manager's cables, the
// neural networks). A target describes itself with a connection record;
// the main controller hands every target's record to a node object's
// connection callback (MainController::connectToRuntimeTargets), which then
// calls the record's functions to connect, disconnect or send values.
//
// Threads: records are plain values. Sources are registered, unregistered
// and asked for records on the thread that builds or edits networks
// (message or script thread), never on the audio thread.

#include <cstdint>

namespace vantor::runtime_target
{

// The kinds of target, in the order the controller hands them out.
enum class Kind : int
{
    none = 0,
    globalCable,
    neuralNetwork
};

struct connection
{
    Kind kind = Kind::none;

    // The target's id hash (what a node object matches its wanted target
    // against).
    int hash = 0;

    // The target object and its functions (each may be null).
    void* target = nullptr;
    bool (*connectFunction) (void* target, void* receiver) = nullptr;
    bool (*disconnectFunction) (void* target, void* receiver) = nullptr;
    void (*sendValueFunction) (void* target, double value) = nullptr;
};

// What a node object's connection callback looks like: its object, the
// connect flag (false: disconnect) and the target's record.
using ConnectionCallback = void (*) (void* object, bool shouldConnect, const connection& c);

// An engine object that offers a run-time target; it registers with its
// main controller while it lives.
struct source
{
    virtual ~source() = default;

    virtual Kind getRuntimeTargetKind() const = 0;
    virtual connection createConnection() const = 0;
};

} // namespace vantor::runtime_target
