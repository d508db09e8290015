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
// for the build; anything thrown there reaches it.

#include "frontend/FrontendProcessor.h"
#include "project/EmbeddedProject.h"

#include <exception>

namespace
{

struct Creation
{
    juce::AudioProcessor* processor = nullptr;
    std::exception_ptr failure;
};

void* create (void* data)
{
    auto& c = *static_cast<Creation*> (data);

    try
    {
        c.processor = vantor::FrontendProcessor::create (vantor::EmbeddedProject::open());
    }
    catch (...)
    {
        c.failure = std::current_exception();
    }

    return nullptr;
}

} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    Creation c;
    auto* mm = juce::MessageManager::getInstance();

    if (mm->isThisTheMessageThread() || mm->currentThreadHasLockedMessageManager())
        create (&c);
    else
        mm->callFunctionOnMessageThread (create, &c);

    if (c.failure != nullptr)
        std::rethrow_exception (c.failure);

    return c.processor;
}
