#pragma once

// The data of one web view, shared by every script web view component of
// one name (MainController::getOrCreateWebViewData). Until the engine has a
// web view this is the plain record: the controller's web-view root it was
// made with, the folder its resources come from and its index file. The
// controller's export (exportWebViewResources) reads the folder.
//
// Threads: the fields are set where the script component is made (the
// script thread while it compiles) and read by the export on the message
// thread; the controller's list, not the record, is locked.

#include <juce_core/juce_core.h>

namespace vantor
{

class WebViewData : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<WebViewData>;

    explicit WebViewData (const juce::String& webViewRoot) : projectRoot (webViewRoot) {}

    // The controller's web-view root when the data was made.
    const juce::String projectRoot;

    // The folder the page's files are read from (an absolute path; empty
    // while none is set).
    juce::String rootDirectory;

    // The page that opens first, relative to the root directory.
    juce::String indexFile { "/" };
};

} // namespace vantor
