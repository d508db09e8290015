/*
 * Passes the dispatch root to the SourceManager base under the hashed id "automation".
 */
#include "frontend/controller/CustomAutomationSourceManager.h"

namespace vantor::dispatch::library
{

CustomAutomationSourceManager::CustomAutomationSourceManager (RootObject& root)
    : SourceManager (root, HashedId ("automation"))
{
}

} // namespace vantor::dispatch::library
