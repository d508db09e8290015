#include "scripting/processors/JavascriptProcessor.h"

#include "scripting/engine/VantorJavascriptEngine.h"

namespace vantor
{

JavascriptProcessor::JavascriptProcessor (MainController*)
{
    // The weak-reference master is made here: threads that hand tasks for
    // the module to the script thread pool at the same time would race to
    // make it on first use.
    masterReference.getSharedPointer (this);
}

JavascriptProcessor::~JavascriptProcessor()
{
    // Tasks and holders that still refer to the module read null from here
    // on, before the engine goes.
    masterReference.clear();
    scriptEngine.reset();
}

} // namespace vantor
