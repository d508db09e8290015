#pragma once

// The installer program's four commands, as its page (through the window's
// command bridge) and the headless runner call them: "install_plugins",
// "check_existing_plugins", "get_default_library_path" and "fix_aax_icon",
// over the routines of installer/core. Every command reads the payload and
// the product information afresh; nothing is kept between commands.
//
// Arguments arrive as the call's argument object. `InstallOptions` come as an
// object ("libraryPath" a string; "vst3Path", "auPath", "aaxPath" each a
// string, null or absent; other keys ignored) or as an array of exactly four
// elements in that order. A key given twice anywhere in the call is refused
// by the caller's shell (the runner, the window's bridge) when it reads the
// call (readJsonWithUniqueKeys), before the command runs: JUCE's parser
// keeps the last of two equal keys.
//
// Threads: handle() from the thread that received the call.
// "install_plugins" runs on the dispatcher's installation thread and
// answers from there; a second one while one runs is refused at once with
// "An installation is already running". When the thread cannot be started
// (no thread, or no memory to hand the call to it)
// the call is answered at once with "Could not start the installation: ..."
// and the next one may run. The other three run to completion
// on the calling thread and answer before handle() returns.

#include "installer/core/Payload.h"
#include "platform/attrib/AttribSeam.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vantor::installer
{

// The text refused while an installation runs.
constexpr const char* installationRunningText = "An installation is already running";

// Reads InstallOptions from the value of the call's "options" key. The
// messages name the fault ("Invalid options: ..."). Every folder given must
// be absolute (check_install_folders).
juce::Result read_install_options (const juce::var& value, InstallOptions& result);

// Whether every folder of the options begins at the root ("/"); the library
// folder may also be empty (it makes none). A relative one is refused, never
// joined to the working folder of the program.
juce::Result check_install_folders (const InstallOptions& options);

// A command's answer: a JSON value (void for null) or a failure text.
struct CommandOutcome
{
    static CommandOutcome success (const juce::var& v = {}) { return { true, v, {} }; }
    static CommandOutcome failure (const juce::String& text) { return { false, {}, text }; }

    bool ok = true;
    juce::var value;
    juce::String error;
};

class CommandDispatcher
{
public:
    // The payload archive's bytes, read in place (never copied); they must
    // outlive the dispatcher. The application-data folder is where the link
    // file lives (an empty file: the system's).
    CommandDispatcher (const void* payloadData, size_t payloadSize, juce::File applicationDataFolder = {});

    // Waits for a running installation.
    ~CommandDispatcher();

    using Reply = std::function<void (const CommandOutcome&)>;

    // Runs the command, answering through reply (once). False when the name
    // is no command of the installer: the caller's shell then refuses it,
    // and reply is not called.
    bool handle (const juce::String& command, const juce::var& args, Reply reply);

    // Waits until no installation runs.
    void waitForInstallation();

    bool isInstalling() const noexcept { return installing.load(); }

    // The steps run outside a command, for the shell and tests.
    CommandOutcome installPlugins (const InstallOptions& options) const;
    CommandOutcome checkExistingPlugins (const InstallOptions& options) const;
    CommandOutcome getDefaultLibraryPath() const;

    // Runs the AAX icon step with another runner (tests: a recording one).
    // Call it before the first command.
    void setAttribRunner (platform::AttribRunner runner);

private:
    juce::Result fixAaxIcon (const juce::String& folder) const;

    const void* payload;
    size_t payloadBytes;
    juce::File appData;
    platform::AttribRunner attribRunner;

    std::mutex threadLock; // guards worker
    std::thread worker;
    std::atomic<bool> installing { false };
};

} // namespace vantor::installer
