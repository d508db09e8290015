#pragma once

// resetAllSoundGenerators: what the controller runs once the voices were
// killed after a preset load, and what the status display's panic button
// asks for: every sound generator of the module's controller renders again
// according to its own bypass flag (which kills its voices) and its master
// effects return to their bypass states, under the iterator lock; the next
// block ends every note. Done (also without a controller).
//
// Threads: the sample-loading thread, through
// KillStateHandler::killVoicesAndCall.

#include "frontend/threads/Dispatchable.h"

namespace vantor
{

class Processor;

Dispatchable::Status resetAllSoundGenerators (Processor* p);

} // namespace vantor
