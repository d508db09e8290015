// The plug-in's entry: JUCE's VST3 wrapper asks this function for the
// processor of every new plug-in instance. The embedded project is opened
// (preset, pools, external files; the user-preset folder is seeded on a
// first start) and the front-end processor is built from it.
//
// The processor is built on the message thread. A host may ask for it on
// another thread (on Linux the wrapper runs its own message thread until the
// host attaches a run loop): the engine's timers and asynchronous callbacks
// run on the message thread from the moment they exist, and would otherwise
// meet a processor that is still being built. The calling thread then waits
// for the build; anything thrown there reaches it. JUCE hands the wrapper
// type to a new processor through a per-thread value, so it is handed on to
// the message thread with the build (FrontendProcessor::createForWrapper).

#include "frontend/processor/FrontendProcessor.h"
#include "project/EmbeddedProject.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return vantor::FrontendProcessor::createForWrapper ([]
    {
        return vantor::FrontendProcessor::create (vantor::EmbeddedProject::open());
    });
}
