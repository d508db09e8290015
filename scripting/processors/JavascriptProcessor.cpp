#include "scripting/processors/JavascriptProcessor.h"

#include "scripting/engine/VantorJavascriptEngine.h"

namespace vantor
{

JavascriptProcessor::JavascriptProcessor (MainController*)
{
}

JavascriptProcessor::~JavascriptProcessor()
{
    // Tasks and holders that still refer to the module read null from here
    // on, before the engine goes.
    masterReference.clear();
    scriptEngine.reset();
}

} // namespace vantor
