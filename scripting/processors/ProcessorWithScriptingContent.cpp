#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace vantor
{

ProcessorWithScriptingContent::~ProcessorWithScriptingContent()
{
    masterReference.clear();
}

} // namespace vantor
