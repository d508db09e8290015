/*
 * Turns a command name and its JSON arguments into one run of the core install routines and one
 * CommandOutcome. The options pass through read_install_options and then check_install_folders,
 * and the first juce::Result that fails becomes the text of the answer. handle() runs short
 * commands on its caller's thread and gives an installation to the worker thread. The two threads
 * share the installing flag, which is atomic, and the worker object, which threadLock guards; the
 * payload, appData and attribRunner are read without a lock.
 */
#include "installer/program/InstallerCommands.h"

#include "installer/core/AaxIcon.h"
#include "installer/core/LinkFile.h"
#include "installer/core/ProductInfo.h"

#include <exception>

namespace vantor::installer
{

namespace
{

juce::Result invalid (const juce::String& why)
{
    return juce::Result::fail ("Invalid options: " + why);
}

// A folder of the options: a string, or null / absent for none.
juce::Result readFolder (const juce::var& v, const char* name, std::optional<juce::String>& result)
{
    // Cleared first, so null, an absent key and a wrong type all leave no folder behind. An empty
    // string does count as a folder, and checkAbsolute then refuses it because it does not start
    // with "/".
    result.reset();

    if (v.isVoid() || v.isUndefined())
        return juce::Result::ok();

    if (! v.isString())
        return invalid ("\"" + juce::String (name) + "\" must be a string or null");

    result = v.toString();
    return juce::Result::ok();
}

// A folder given as text names the same place whatever folder the program
// was started in: it begins at the root. A relative text (a Windows path, a
// "~" the shell would have expanded, a bare name) is refused rather than
// joined to the working folder, where the files would land unseen.
juce::Result checkAbsolute (const std::optional<juce::String>& folder, const char* name)
{
    if (! folder.has_value() || folder->startsWithChar ('/'))
        return juce::Result::ok();

    // JSON::toString quotes and escapes the refused text, so C:\VST3 appears in the message as
    // "C:\\VST3".
    return invalid ("\"" + juce::String (name) + "\" must be an absolute folder (starting with \"/\"), not "
                    + juce::JSON::toString (*folder, true));
}

} // namespace

juce::Result check_install_folders (const InstallOptions& options)
{
    // An empty library folder is allowed: it makes no folder.
    if (options.libraryPath.isNotEmpty())
        if (auto r = checkAbsolute (options.libraryPath, "libraryPath"); r.failed())
            return r;

    if (auto r = checkAbsolute (options.vst3Path, "vst3Path"); r.failed())
        return r;

    if (auto r = checkAbsolute (options.auPath, "auPath"); r.failed())
        return r;

    return checkAbsolute (options.aaxPath, "aaxPath");
}

juce::Result read_install_options (const juce::var& value, InstallOptions& result)
{
    // Starts from empty options, but a failure further down can leave some fields filled: use the
    // result only when the call succeeds.
    result = {};
    static const char* const names[] = { "libraryPath", "vst3Path", "auPath", "aaxPath" };

    if (const auto* array = value.getArray())
    {
        if (array->size() != 4)
            return invalid ("an array of 4 elements was expected, it has " + juce::String (array->size()));

        if (! (*array)[0].isString())
            return invalid ("\"libraryPath\" must be a string");

        result.libraryPath = (*array)[0].toString();
        // Element i of the array goes to folders[i - 1], because element 0 is the library folder
        // read above. For example, i = 2 is reported as "auPath" and stored through folders[1].
        std::optional<juce::String>* folders[] = { &result.vst3Path, &result.auPath, &result.aaxPath };

        for (int i = 1; i < 4; ++i)
            if (auto r = readFolder ((*array)[i], names[i], *folders[i - 1]); r.failed())
                return r;

        return check_install_folders (result);
    }

    auto* object = value.getDynamicObject();

    if (object == nullptr || value.isArray())
        return invalid ("an object or an array of 4 elements was expected");

    const auto& props = object->getProperties();

    // Tells an absent key from a null one: the first is "missing", the second fails the string
    // test below.
    if (! props.contains ("libraryPath"))
        return invalid ("\"libraryPath\" is missing");

    if (! props["libraryPath"].isString())
        return invalid ("\"libraryPath\" must be a string");

    result.libraryPath = props["libraryPath"].toString();

    // Looking up an absent key gives a void value, which readFolder takes as no folder, just like
    // null.
    if (auto r = readFolder (props["vst3Path"], "vst3Path", result.vst3Path); r.failed())
        return r;

    if (auto r = readFolder (props["auPath"], "auPath", result.auPath); r.failed())
        return r;

    if (auto r = readFolder (props["aaxPath"], "aaxPath", result.aaxPath); r.failed())
        return r;

    return check_install_folders (result);
}

//==============================================================================
CommandDispatcher::CommandDispatcher (const void* payloadData, size_t payloadSize, juce::File applicationDataFolder)
    : payload (payloadData), payloadBytes (payloadSize), appData (std::move (applicationDataFolder)),
      attribRunner (platform::run_attrib)
{
}

CommandDispatcher::~CommandDispatcher()
{
    // The worker uses this object's members, and destroying a std::thread that is still joinable
    // would end the program.
    waitForInstallation();
}

void CommandDispatcher::setAttribRunner (platform::AttribRunner runner)
{
    attribRunner = std::move (runner);
}

void CommandDispatcher::waitForInstallation()
{
    // Holding the lock while joining cannot block the worker, which never takes it. The worker
    // calls its reply before it ends, so the reply must not itself wait for or start an
    // installation.
    std::lock_guard<std::mutex> sl (threadLock);

    if (worker.joinable())
        worker.join();
}

bool CommandDispatcher::handle (const juce::String& command, const juce::var& args, Reply reply)
{
    const auto readOptions = [&args] (InstallOptions& options)
    {
        // Only the presence of the key is tested here; a null "options" gets through and is
        // refused by read_install_options.
        if (args.getDynamicObject() == nullptr || ! args.getDynamicObject()->hasProperty ("options"))
            return invalid ("the argument \"options\" is missing");

        return read_install_options (args["options"], options);
    };

    if (command == "install_plugins")
    {
        InstallOptions options;

        // Read before the flag is touched, so bad options get their own message even during an
        // installation and never block the next one.
        if (auto r = readOptions (options); r.failed())
        {
            reply (CommandOutcome::failure (r.getErrorMessage()));
            return true;
        }

        std::lock_guard<std::mutex> sl (threadLock);

        // One installation at a time: two would write the same files.
        if (installing.exchange (true))
        {
            reply (CommandOutcome::failure (installationRunningText));
            return true;
        }

        // An ended thread stays joinable until joined, and assigning a new one over it would end
        // the program. The join may still wait for the last reply to return, as the flag is
        // cleared before that reply.
        if (worker.joinable())
            worker.join(); // the last one has ended (it cleared the flag)

        // The thread gets a copy of the reply: one that could not start
        // still answers, and leaves the next installation free to run.
        try
        {
            worker = std::thread ([this, options, reply]
                                  {
                                      const auto outcome = installPlugins (options);
                                      // Cleared before the answer goes out, so a caller that asks
                                      // for another installation as soon as it hears the result is
                                      // not refused.
                                      installing = false;
                                      reply (outcome);
                                  });
        }
        catch (const std::exception& e) // no thread, or no memory for its state or its copies
        {
            // No worker exists to clear the flag set above.
            installing = false;
            reply (CommandOutcome::failure (juce::String ("Could not start the installation: ") + e.what()));
        }

        return true;
    }

    if (command == "check_existing_plugins")
    {
        InstallOptions options;

        if (auto r = readOptions (options); r.failed())
            reply (CommandOutcome::failure (r.getErrorMessage()));
        else
            reply (checkExistingPlugins (options));

        return true;
    }

    if (command == "get_default_library_path")
    {
        reply (getDefaultLibraryPath());
        return true;
    }

    if (command == "fix_aax_icon")
    {
        const auto folder = args.getDynamicObject() != nullptr ? args["folderPath"] : juce::var();

        if (! folder.isString())
            reply (CommandOutcome::failure ("Invalid arguments: \"folderPath\" must be a string"));
        else if (auto r = fixAaxIcon (folder.toString()); r.failed())
            reply (CommandOutcome::failure (r.getErrorMessage()));
        else
            reply (CommandOutcome::success());

        return true;
    }

    return false;
}

juce::Result CommandDispatcher::fixAaxIcon (const juce::String& folder) const
{
    return fix_aax_icon (folder, attribRunner);
}

// The steps run in a fixed order and the first failure ends the run; nothing done earlier is
// undone here. The link file comes last, so it is written only after every other step succeeded.
CommandOutcome CommandDispatcher::installPlugins (const InstallOptions& options) const
{
    // Checked again because this method can be called directly, without handle() having read the
    // options.
    if (auto r = check_install_folders (options); r.failed())
        return CommandOutcome::failure (r.getErrorMessage());

    // Read in place: the stream only points at the embedded bytes.
    juce::MemoryInputStream archive (payload, payloadBytes, false);

    if (auto r = extract_payload (archive, options); r.failed())
        return CommandOutcome::failure (r.getErrorMessage());

    if (options.libraryPath.isNotEmpty())
    {
        if (const auto error = create_folders (juce::File (options.libraryPath)); error != 0)
            return CommandOutcome::failure ("Could not create library directory: " + io_error_text (error));
    }

    ProductInfo info;

    // Read even when no AAX folder was given, so a failure here stops any installation before the
    // link file is written.
    if (auto r = read_product_info (info); r.failed())
        return CommandOutcome::failure (r.getErrorMessage());

    if (options.aaxPath.has_value())
        if (auto r = fixAaxIcon (*options.aaxPath + "/" + info.product + ".aaxplugin"); r.failed())
            return CommandOutcome::failure (r.getErrorMessage());

    // The library path is handed over even when it is empty and no folder was made for it.
    const auto written = appData == juce::File() ? write_link_file (options.libraryPath)
                                                 : write_link_file (options.libraryPath, appData);

    if (written.failed())
        return CommandOutcome::failure (written.getErrorMessage());

    return CommandOutcome::success();
}

CommandOutcome CommandDispatcher::checkExistingPlugins (const InstallOptions& options) const
{
    if (auto r = check_install_folders (options); r.failed())
        return CommandOutcome::failure (r.getErrorMessage());

    juce::MemoryInputStream archive (payload, payloadBytes, false);
    bool found = false;

    if (auto r = check_existing_plugins (archive, options, found); r.failed())
        return CommandOutcome::failure (r.getErrorMessage());

    // Finding nothing is a success with the value false; a failure means the check itself could
    // not be done.
    return CommandOutcome::success (found);
}

CommandOutcome CommandDispatcher::getDefaultLibraryPath() const
{
    std::optional<juce::String> path;
    const auto r = appData == juce::File() ? get_default_library_path (path) : get_default_library_path (path, appData);

    if (r.failed())
        return CommandOutcome::failure (r.getErrorMessage());

    // Having no default path is not an error: the answer is then a success holding null.
    return CommandOutcome::success (path.has_value() ? juce::var (*path) : juce::var());
}

} // namespace vantor::installer
