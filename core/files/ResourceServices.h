#pragma once

// What file handlers, pool references and pools need of the main controller:
// the expansion handler, the project's front-end file handler, the debug
// logger and the device type. The main controller implements this interface;
// until it exists, the tools and tests do. A service that is not there yet
// is null, and log lines go to the console.
//
// Threads: the getters may be called from any thread that loads resources;
// logMessage from any thread.

#include <juce_core/juce_core.h>

namespace vantor
{

class ExpansionResolver;
class FileHandlerBase;

class ResourceServices
{
public:
    virtual ~ResourceServices() = default;

    // The expansion handler, or null while there is none.
    virtual ExpansionResolver* getExpansionResolver() { return nullptr; }

    // The project's front-end file handler, or null.
    virtual FileHandlerBase* getProjectHandler() { return nullptr; }

    // One line of the debug log. The default writes a console line.
    virtual void logMessage (const juce::String& message);

    // 0 Desktop, 1 iPad, 2 iPadAUv3, 3 iPhone, 4 iPhoneAUv3.
    virtual int getDeviceType() const { return 0; }

    // logMessage on the services, or a console line when there are none.
    static void log (ResourceServices* services, const juce::String& message);
};

} // namespace vantor
