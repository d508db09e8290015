/*
 * Writes log lines to JUCE's debug output, directly for a null services pointer, else through the
 * virtual logMessage, which a subclass may redirect.
 */
#include "core/files/ResourceServices.h"

namespace vantor
{

void ResourceServices::logMessage (const juce::String& message)
{
    juce::Logger::outputDebugString (message);
}

void ResourceServices::log (ResourceServices* services, const juce::String& message)
{
    if (services != nullptr)
        services->logMessage (message);
    else
        juce::Logger::outputDebugString (message);
}

} // namespace vantor
