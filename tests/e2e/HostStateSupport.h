#pragma once

// The plug-in's state chunk "ControlData" inside the state record that the
// harness's VST3 host keeps: the harness's own helpers (tools/host/StateChunk.h).

#include "tools/host/StateChunk.h"

namespace vantor::test
{

using harness::componentStateOf;
using harness::controlDataOf;
using harness::withComponentState;
using harness::withCurrentLibrary;

} // namespace vantor::test
