#pragma once

// The thread checks and the hand-over to the message thread that the global
// script objects share: a script method runs on the thread of the calling
// callback (the script thread, the message thread, or the audio thread for
// the MIDI callbacks of a script MIDI processor) and passes what belongs to
// the message thread there.
//
// Threads: any.

#include <functional>

namespace vantor
{

class MainController;
class Processor;

namespace ScriptingApi::ApiThreadCalls
{

// Whether the calling thread is one of the controller's audio threads (false
// without a controller or before its thread guard exists).
bool isOnAudioThread (MainController* mc) noexcept;

// Whether the calling thread is the message thread (also true while no
// message manager exists).
bool isOnMessageThread() noexcept;

// Runs f at once on the message thread, else hands it there through the
// controller's dispatcher, bound to the owner: dropped when the owner goes
// first. Nothing without a controller, or off the message thread without an
// owner.
void callOnMessageThread (MainController* mc, Processor* owner, std::function<void (MainController&)> f);

} // namespace ScriptingApi::ApiThreadCalls
} // namespace vantor
