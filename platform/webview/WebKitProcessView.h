#pragma once

// The real browser view on Linux: a WebKit view (webkit2gtk) that lives in a
// process of its own, the program corvane-webview (tools/webview), because a
// plug-in host runs no GTK main loop and GTK must stay out of the plug-in.
// The engine starts it with one end of a socket pair and talks the frames of
// WebViewFrames.h over it: document-creation scripts, bound names and
// evaluated code go to the process in the order they were asked for; the
// page's requests come back and are answered by the resource provider, the
// page's calls of bound functions by the function, whose answer goes back
// to the page as a JavaScript value (a text as a string, a number as a
// number, JSON text as a string) and resolves the promise that the page's
// call returned. Both run on the message thread (a reader thread only
// receives the frames and posts them there); a view deleted meanwhile
// answers nothing.
//
// createWindow gives an XEmbed host (juce::XEmbedComponent) into which the
// process embeds its view; only then does the page load (from "/", the
// request standing for the index file). The window's size in screen pixels
// goes to the process whenever it changes. The view stays on the page's own
// scheme: a navigation elsewhere (or a new window) is ignored, so no page
// from outside gets the bound functions.
//
// The process is the leader of a process group of its own, which WebKit's
// helper processes join; deleting the view closes the socket (the process
// ends when it sees that), waits for the process (at most 2 s, then kills
// it) and ends whatever is still left in its group, so nothing outlives
// the view.
//
// The program is found next to the module that holds the engine (the
// plug-in's shared library inside its bundle) unless setProgram named
// another one; without it no view can be made (create gives null).
//
// A frame to the process that cannot be sent whole within 2 s (a process
// that stopped reading or reads too slowly) ends the connection, and with it
// the view's page: the message thread waits no longer than that for it.
//
// Threads: the message thread, for every call (the reader thread is the
// view's own).

#include "platform/webview/WebViewLayer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vantor::platform::webview
{

class WebKitProcessView : public View
{
public:
    // A started view, or null when the program is missing or cannot start.
    static std::unique_ptr<WebKitProcessView> create (const Options& options);

    ~WebKitProcessView() override;

    void addInitScript (const juce::String& code) override;
    void bind (const juce::String& name, BoundFunction function) override;
    void evaluate (const juce::String& code) override;
    std::unique_ptr<juce::Component> createWindow() override;

    // The process's id (its process group's as well); 0 once it ended.
    int getProcessId() const noexcept { return pid; }

    // The program started for each view (the default when it is an empty
    // file: corvane-webview next to the engine's module).
    static void setProgram (const juce::File& program);
    static juce::File getProgram();

    // The JavaScript value that an answer of a bound function gives the page.
    static juce::String toPageValue (const juce::var& answer);

    struct Link;

private:
    WebKitProcessView (int pid, int socket, const Options& options);

    void send (std::uint8_t kind, const std::vector<std::string>& fields);
    static void readFrames (const std::weak_ptr<Link>& target, int socket);

    int pid = 0;
    std::shared_ptr<Link> link;
    std::thread reader;
    bool debugMode = false;
    bool started = false;

    JUCE_DECLARE_NON_COPYABLE (WebKitProcessView)
};

} // namespace vantor::platform::webview
