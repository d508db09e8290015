#include "installer/program/InstallerBridge.h"

#include "core/compression/UniqueKeyJson.h"
#include "core/compression/ValueTreeReader.h"
#include "core/files/FrontendHandler.h"
#include "project/ProjectInfo.h"

#include <cmath>

namespace vantor::installer
{

namespace
{

// The page numbers its calls from 1 upwards; an id beyond what a double
// holds exactly is no id it made.
constexpr juce::int64 maxCallId = (juce::int64) 1 << 53;

juce::String jsonText (const juce::var& v)
{
    return toStandardJson (v);
}

// The page's side: a counter, the pending promises, and the two bound
// functions behind the promise-returning services.
constexpr const char* pageScriptBody = R"js(
(function () {
  if (window.corvane) return;
  var pending = new Map();
  var next = 1;
  function call (fn, name, args) {
    return new Promise(function (resolve, reject) {
      var id = next++;
      pending.set(id, { resolve: resolve, reject: reject });
      try {
        var sent = window[fn](id, name, args === undefined ? null : args);
        if (sent && typeof sent.catch === 'function') sent.catch(function () {});
      } catch (e) {
        pending.delete(id);
        reject(String(e));
      }
    });
  }
  function shell (name) { return function () { return call('corvaneShell', name, Array.prototype.slice.call(arguments)); }; }
  window.corvane = {
    bridge: { invoke: function (command, args) { return call('corvaneInvoke', command, args === undefined ? {} : args); } },
    shell: {
      version: shell('version'), pickFolder: shell('pickFolder'), message: shell('message'),
      setResizable: shell('setResizable'), setSize: shell('setSize'), startDrag: shell('startDrag'), close: shell('close')
    },
    __settle: function (id, ok, value) {
      var p = pending.get(id);
      if (!p) return;
      pending.delete(id);
      if (ok) p.resolve(value); else p.reject(value);
    }
  };
})();
)js";

} // namespace

InstallerFolders InstallerFolders::forThisUser()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return { FrontendHandler::getDefaultSampleLocation(), home.getChildFile (".vst3"), home.getChildFile (".aax") };
}

//==============================================================================
// What a posted answer reaches: the view while the bridge lives (reset on
// the message thread when the bridge goes).
struct InstallerBridge::Target
{
    platform::webview::View* view = nullptr;
};

InstallerBridge::InstallerBridge (CommandDispatcher& dispatcher, InstallerShell& s, InstallerFolders f)
    : commands (dispatcher), shell (s), folders (std::move (f)), target (std::make_shared<Target>())
{
}

InstallerBridge::~InstallerBridge()
{
    target->view = nullptr;
}

juce::String InstallerBridge::createPageScript (const InstallerFolders& f)
{
    auto* object = new juce::DynamicObject();
    const juce::var value (object);
    object->setProperty ("library", f.library.getFullPathName());
    object->setProperty ("vst3", f.vst3.getFullPathName());
    object->setProperty ("aax", f.aax.getFullPathName());

    return "window.corvaneFolders = " + jsonText (value) + ";\n" + pageScriptBody;
}

juce::String InstallerBridge::createSettleCode (juce::int64 callId, const CommandOutcome& outcome)
{
    const auto value = outcome.ok ? jsonText (outcome.value) : jsonText (juce::var (outcome.error));
    return "window.corvane.__settle(" + juce::String (callId) + ", " + (outcome.ok ? "true" : "false") + ", " + value + ");";
}

void InstallerBridge::attach (platform::webview::View& view)
{
    target->view = &view;
    view.addInitScript (createPageScript (folders));

    view.bind ("corvaneInvoke", [this] (const juce::String& json)
               {
                   invoke (json);
                   return juce::var();
               });

    view.bind ("corvaneShell", [this] (const juce::String& json)
               {
                   callShell (json);
                   return juce::var();
               });
}

void InstallerBridge::post (const std::weak_ptr<Target>& weak, juce::int64 callId, const CommandOutcome& outcome)
{
    juce::MessageManager::callAsync ([weak, callId, outcome]
                                     {
                                         if (auto t = weak.lock(); t != nullptr && t->view != nullptr)
                                             t->view->evaluate (createSettleCode (callId, outcome));
                                     });
}

bool InstallerBridge::readCall (const juce::String& json, juce::int64& callId, juce::var& list)
{
    if (json.getNumBytesAsUTF8() > (size_t) maxCallBytes)
        return false;

    // The id first, so that a call the key check refuses is still answered
    // (JUCE's own parser would recurse as deep as the text nests).
    const auto loose = ValueTreeReader::readJson (json);

    if (! loose.isArray() || loose.size() == 0)
        return false;

    const auto id = loose[0];

    if (! (id.isInt() || id.isInt64() || id.isDouble()))
        return false;

    const auto number = (double) id;

    if (! std::isfinite (number) || number < 1 || number > (double) maxCallId || number != std::floor (number))
        return false;

    callId = (juce::int64) number;

    if (auto r = readJsonWithUniqueKeys (json, list); r.failed())
    {
        post (target, callId, CommandOutcome::failure ("Invalid request: " + r.getErrorMessage()));
        return false;
    }

    if (! list.isArray() || list.size() != 3 || ! list[1].isString())
    {
        post (target, callId, CommandOutcome::failure ("Invalid request: (id, name, arguments) is expected"));
        return false;
    }

    return true;
}

void InstallerBridge::invoke (const juce::String& json)
{
    juce::int64 callId = 0;
    juce::var list;

    if (! readCall (json, callId, list))
        return;

    const auto command = list[1].toString();
    auto args = list[2];

    if (args.isVoid())
        args = juce::var (new juce::DynamicObject());

    if (args.getDynamicObject() == nullptr || args.isArray())
        return post (target, callId, CommandOutcome::failure ("Invalid arguments: the arguments must be an object"));

    // The answer may come from the installation thread.
    std::weak_ptr<Target> weak = target;

    if (! commands.handle (command, args, [weak, callId] (const CommandOutcome& o) { post (weak, callId, o); }))
        post (target, callId, CommandOutcome::failure ("Unknown command: " + command));
}

void InstallerBridge::callShell (const juce::String& json)
{
    juce::int64 callId = 0;
    juce::var list;

    if (! readCall (json, callId, list))
        return;

    auto arguments = list[2];

    if (arguments.isVoid())
        arguments = juce::var (juce::Array<juce::var>());

    if (! arguments.isArray())
        return post (target, callId, CommandOutcome::failure ("Invalid arguments: the arguments must be a list"));

    const auto outcome = runShell (list[1].toString(), arguments, callId);

    // An asynchronous service answers by itself.
    if (! outcome.value.isUndefined())
        post (target, callId, outcome);
}

CommandOutcome InstallerBridge::runShell (const juce::String& service, const juce::var& arguments, juce::int64 callId)
{
    const auto& args = *arguments.getArray();
    const auto later = CommandOutcome::success (juce::var::undefined());
    std::weak_ptr<Target> weak = target;
    const auto answer = [weak, callId] (const CommandOutcome& o) { post (weak, callId, o); };

    if (service == "version")
        return CommandOutcome::success (ProjectInfo::getProductVersion());

    if (service == "pickFolder")
    {
        const auto options = args.isEmpty() ? juce::var() : args[0];
        const auto start = options["defaultPath"];
        shell.pickFolder (start.isString() ? start.toString() : juce::String(), answer);
        return later;
    }

    if (service == "message")
    {
        if (args.isEmpty() || ! args[0].isString())
            return CommandOutcome::failure ("Invalid arguments: message needs its text");

        const auto options = args.size() > 1 ? args[1] : juce::var();
        const auto title = options["title"].isString() ? options["title"].toString() : ProjectInfo::getProductName() + " Installer";
        const auto kind = options["kind"].isString() ? options["kind"].toString() : juce::String ("info");
        shell.showMessage (args[0].toString(), title, kind, answer);
        return later;
    }

    if (service == "setResizable")
    {
        if (args.isEmpty() || ! args[0].isBool())
            return CommandOutcome::failure ("Invalid arguments: setResizable needs true or false");

        shell.setResizableFlag ((bool) args[0]);
        return CommandOutcome::success();
    }

    if (service == "setSize")
    {
        const auto side = [&args] (int index, int& result)
        {
            if (index >= args.size() || ! (args[index].isInt() || args[index].isInt64() || args[index].isDouble()))
                return false;

            const auto v = (double) args[index];

            if (! std::isfinite (v) || v < 1 || v > maxWindowSide)
                return false;

            result = (int) std::lround (v);
            return true;
        };

        int width = 0, height = 0;

        if (! side (0, width) || ! side (1, height))
            return CommandOutcome::failure ("Invalid arguments: setSize needs a width and a height from 1 to "
                                            + juce::String (maxWindowSide));

        shell.setWindowSize (width, height);
        return CommandOutcome::success();
    }

    if (service == "startDrag")
    {
        shell.startDrag();
        return CommandOutcome::success();
    }

    if (service == "close")
    {
        shell.closeWindow();
        return CommandOutcome::success();
    }

    return CommandOutcome::failure ("Unknown shell service: " + service);
}

} // namespace vantor::installer
