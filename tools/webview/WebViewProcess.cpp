// corvane-webview: the browser view of one web view of the scripted interface,
// in a process of its own (a plug-in host runs no GTK main loop, and GTK and
// WebKit stay out of the plug-in). Started by the engine
// (platform/webview/WebKitProcessView.h) with one end of a socket pair as
// file descriptor 3 ("--socket 3"); it talks the frames of
// platform/webview/WebViewFrames.h over it and ends when the socket closes.
//
// The view: a WebKit view in an ephemeral context (nothing written to disk)
// whose pages come from the custom scheme "corvane://app/": every request
// goes to the engine, which answers with the web-view data's resource.
// Functions bound by name are page functions that post their call to the
// script message handler "corvane" and return a promise, which the engine's
// answer resolves. Document-creation scripts are user scripts injected at
// document start; evaluated code runs as page script; the debug flag is the
// inspector setting. The view stays on the custom scheme: navigations
// elsewhere and new windows are ignored, so no outside page reaches the
// bound functions. The view lives in a GtkPlug embedded into the host
// window that Start names (XEmbed).

#include "platform/webview/WebViewFrames.h"

#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <glib-unix.h>
#include <webkit2/webkit2.h>

#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace frames = vantor::platform::webview::frames;

namespace
{

const char* const scheme = "corvane";
const char* const origin = "corvane://app";

// The page's side of the bound functions: each call gets an id, goes to the
// message handler and waits for its answer.
const char* const bridgeScript = R"JS(
(function() {
  if (window.__corvane) return;
  var pending = {}, next = 1;
  window.__corvane = {
    call: function(name, args) {
      var id = next++;
      return new Promise(function(resolve) {
        pending[id] = resolve;
        window.webkit.messageHandlers.corvane.postMessage(id + "\n" + name + "\n" + JSON.stringify(args));
      });
    },
    resolve: function(id, value) {
      var r = pending[id];
      if (r) { delete pending[id]; r(value); }
    }
  };
})();
)JS";

struct Process
{
    int socket = -1;
    frames::Reader reader;
    WebKitWebContext* context = nullptr;
    WebKitUserContentManager* content = nullptr;
    WebKitWebView* view = nullptr;
    GtkWidget* plug = nullptr;
    std::map<unsigned long long, WebKitURISchemeRequest*> requests;
    unsigned long long nextRequest = 1;
    bool started = false;
};

void send (Process& p, std::uint8_t kind, const std::vector<std::string>& fields)
{
    const auto bytes = frames::encode (kind, fields);
    size_t done = 0;

    while (done < bytes.size() && p.socket >= 0)
    {
        const auto n = ::send (p.socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
        {
            gtk_main_quit();
            return;
        }

        done += (size_t) n;
    }
}

void addUserScript (Process& p, const std::string& code)
{
    auto* script = webkit_user_script_new (code.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script (p.content, script);
    webkit_user_script_unref (script);
}

void evaluate (Process& p, const std::string& code)
{
    webkit_web_view_evaluate_javascript (p.view, code.c_str(), (gssize) code.size(), nullptr, nullptr, nullptr, nullptr, nullptr);
}

// A JavaScript string literal of the name (the engine's names are plain,
// but nothing in one can leave the literal).
std::string toLiteral (const std::string& text)
{
    std::string out = "\"";

    for (unsigned char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\', out += (char) c;
        else if (c < 32)
        {
            char escaped[8];
            std::snprintf (escaped, sizeof (escaped), "\\u%04x", (unsigned) c);
            out += escaped;
        }
        else
            out += (char) c;
    }

    return out + "\"";
}

void bind (Process& p, const std::string& name)
{
    const auto code = "window[" + toLiteral (name) + "] = function() { return window.__corvane.call("
                      + toLiteral (name) + ", Array.prototype.slice.call(arguments)); };";
    addUserScript (p, code);

    // The current document gets it as well.
    if (p.started)
        evaluate (p, std::string (bridgeScript) + code);
}

void finishRequest (WebKitURISchemeRequest* request, const std::string& mime, const std::string& bytes)
{
    if (mime.empty() && bytes.empty())
    {
        GError* error = g_error_new_literal (G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error (request, error);
        g_error_free (error);
    }
    else
    {
        GBytes* data = g_bytes_new (bytes.data(), bytes.size());
        GInputStream* stream = g_memory_input_stream_new_from_bytes (data);
        webkit_uri_scheme_request_finish (request, stream, (gint64) bytes.size(), mime.c_str());
        g_object_unref (stream);
        g_bytes_unref (data);
    }

    g_object_unref (request);
}

void start (Process& p, const std::string& hostWindow, bool debug)
{
    if (p.started)
        return;

    p.started = true;
    webkit_settings_set_enable_developer_extras (webkit_web_view_get_settings (p.view), debug ? TRUE : FALSE);

    const auto window = (Window) std::strtoul (hostWindow.c_str(), nullptr, 10);
    p.plug = gtk_plug_new (window);

    // The host window went (the engine's view is being deleted): the plug
    // goes with it, and so does this process.
    g_signal_connect (p.plug, "destroy", G_CALLBACK (+[] (GtkWidget*, gpointer data)
    {
        static_cast<Process*> (data)->plug = nullptr;

        if (gtk_main_level() > 0)
            gtk_main_quit();
    }), &p);
    gtk_container_add (GTK_CONTAINER (p.plug), GTK_WIDGET (p.view));
    gtk_widget_show_all (p.plug);

    webkit_web_view_load_uri (p.view, (std::string (origin) + "/").c_str());
}

void handle (Process& p, const frames::Frame& f)
{
    const auto field = [&f] (size_t i) -> const std::string& {
        static const std::string none;
        return i < f.fields.size() ? f.fields[i] : none;
    };

    switch (f.kind)
    {
        case frames::Start:      start (p, field (0), field (1) == "1"); break;
        case frames::InitScript: addUserScript (p, field (0)); break;
        case frames::Bind:       bind (p, field (0)); break;
        case frames::Evaluate:   evaluate (p, field (0)); break;

        case frames::ResourceAnswer:
        {
            const auto id = std::strtoull (field (0).c_str(), nullptr, 10);

            if (auto it = p.requests.find (id); it != p.requests.end())
            {
                auto* request = it->second;
                p.requests.erase (it);
                finishRequest (request, field (1), field (2));
            }

            break;
        }

        case frames::Size:
            if (p.plug != nullptr)
            {
                const auto w = std::strtol (field (0).c_str(), nullptr, 10);
                const auto h = std::strtol (field (1).c_str(), nullptr, 10);

                if (w > 0 && h > 0 && w <= 65536 && h <= 65536)
                    gtk_window_resize (GTK_WINDOW (p.plug), (gint) w, (gint) h);
            }

            break;

        case frames::CallAnswer:
            evaluate (p, "window.__corvane && window.__corvane.resolve(" + std::to_string (std::strtoull (field (0).c_str(), nullptr, 10))
                             + ", " + field (1) + ");");
            break;

        default: break;
    }
}

gboolean onSocket (gint fd, GIOCondition, gpointer data)
{
    auto& p = *static_cast<Process*> (data);
    char buffer[65536];
    const auto n = ::recv (fd, buffer, sizeof (buffer), MSG_DONTWAIT);

    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return G_SOURCE_CONTINUE;

    if (n <= 0 || ! p.reader.append (buffer, (size_t) n))
    {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }

    frames::Frame frame;

    while (p.reader.next (frame))
        handle (p, frame);

    if (p.reader.isBroken())
    {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }

    return G_SOURCE_CONTINUE;
}

void onRequest (WebKitURISchemeRequest* request, gpointer data)
{
    auto& p = *static_cast<Process*> (data);
    const std::string uri = webkit_uri_scheme_request_get_uri (request);

    // The path with its query part: what follows the origin.
    std::string path = uri.rfind (origin, 0) == 0 ? uri.substr (std::strlen (origin)) : std::string();

    if (const auto hash = path.find ('#'); hash != std::string::npos)
        path.erase (hash);

    if (path.empty())
        path = "/";

    // The engine gets the path as a file name: its escapes decoded (one
    // that decodes to a NUL is no name at all).
    gchar* decoded = g_uri_unescape_string (path.c_str(), nullptr);

    if (decoded == nullptr)
    {
        finishRequest (static_cast<WebKitURISchemeRequest*> (g_object_ref (request)), {}, {});
        return;
    }

    path = decoded;
    g_free (decoded);

    const auto id = p.nextRequest++;
    p.requests[id] = static_cast<WebKitURISchemeRequest*> (g_object_ref (request));
    send (p, frames::Request, { std::to_string (id), path });
}

void onMessage (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
{
    auto& p = *static_cast<Process*> (data);
    auto* value = webkit_javascript_result_get_js_value (result);

    if (! jsc_value_is_string (value))
        return;

    gchar* text = jsc_value_to_string (value);
    const std::string message (text);
    g_free (text);

    const auto first = message.find ('\n');
    const auto second = first == std::string::npos ? std::string::npos : message.find ('\n', first + 1);

    if (second == std::string::npos)
        return;

    send (p, frames::Call, { message.substr (0, first), message.substr (first + 1, second - first - 1), message.substr (second + 1) });
}

// The bound functions are the page's reach into the instrument: only pages
// of the web-view data get them, so the view never leaves the custom scheme
// (a link or script that navigates elsewhere, or opens a window, is ignored).
gboolean onDecidePolicy (WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;

    auto* action = webkit_navigation_policy_decision_get_navigation_action (WEBKIT_NAVIGATION_POLICY_DECISION (decision));
    const char* uri = webkit_uri_request_get_uri (webkit_navigation_action_get_request (action));
    const std::string target = uri != nullptr ? uri : "";

    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION
        && (target.rfind (std::string (origin) + "/", 0) == 0 || target == "about:blank"))
        return FALSE;

    webkit_policy_decision_ignore (decision);
    return TRUE;
}

} // namespace

int main (int argc, char** argv)
{
    int socket = -1;

    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];

        if (a == "--socket" && i + 1 < argc)
            socket = std::atoi (argv[++i]);
        else
        {
            std::fprintf (stderr, "corvane-webview: unknown option %s\n", argv[i]);
            return 2;
        }
    }

    if (socket < 0)
    {
        std::fprintf (stderr, "corvane-webview: started without --socket\n");
        return 2;
    }

    if (! gtk_init_check (nullptr, nullptr))
    {
        std::fprintf (stderr, "corvane-webview: no display\n");
        return 1;
    }

    Process p;
    p.socket = socket;
    p.context = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme (p.context, scheme, onRequest, &p, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure (webkit_web_context_get_security_manager (p.context), scheme);

    p.content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler (p.content, "corvane");
    g_signal_connect (p.content, "script-message-received::corvane", G_CALLBACK (onMessage), &p);

    auto* script = webkit_user_script_new (bridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script (p.content, script);
    webkit_user_script_unref (script);

    p.view = WEBKIT_WEB_VIEW (g_object_new (WEBKIT_TYPE_WEB_VIEW, "web-context", p.context,
                                            "user-content-manager", p.content, nullptr));
    g_object_ref_sink (p.view);
    g_signal_connect (p.view, "decide-policy", G_CALLBACK (onDecidePolicy), nullptr);

    g_unix_fd_add (socket, (GIOCondition) (G_IO_IN | G_IO_HUP | G_IO_ERR), onSocket, &p);

    gtk_main();

    // Requests still open end as failed; then the view and its processes go.
    for (auto& r : p.requests)
        finishRequest (r.second, {}, {});

    p.requests.clear();
    ::close (socket);
    p.socket = -1;

    if (p.plug != nullptr)
        gtk_widget_destroy (p.plug);

    g_object_unref (p.view);
    g_object_unref (p.content);
    g_object_unref (p.context);
    return 0;
}
