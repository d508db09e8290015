// corvane-install: installs a library from its sample archive the way the
// product does (ExpansionHandler::installFromArchive), into the product's
// folders of the user running it (HOME and the XDG folders say where).
//
//   corvane-install --archive FILE.vpk1 --sample-folder DIR [--quiet]
//
// The library's folder goes into the expansion folder ("Expansions" in the
// product's application-data folder), the samples into DIR, which the
// library's "Samples" folder then links to (unless DIR is the product's own
// sample folder; a link of an earlier install is replaced without asking).
// The install is whole or nothing: the exit status is 0 only when the
// library was installed and loads; otherwise every file is as it was, the
// causes are on the error output and the status is 1.

#include "core/files/ExpansionHandler.h"
#include "frontend/processor/FrontendProcessor.h"
#include "project/EmbeddedProject.h"
#include "tools/library/ToolCommandLine.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <memory>

namespace
{

const char* const usageText =
    "usage: corvane-install --archive FILE --sample-folder DIR [--quiet]\n"
    "\n"
    "Installs the library of the sample archive FILE (its first part, .vpk1) into\n"
    "the product's expansion folder, with its samples in DIR.\n"
    "Exit status: 0 when the library was installed whole, 1 when it was not (the\n"
    "files are then as they were, the cause on the error output), 2 for a wrong\n"
    "command line.\n";

const vantor::harness::ToolCommandLine commandLine { "corvane-install", usageText, false,
                                                     { { "--archive" }, { "--sample-folder" }, { "--quiet", false } } };

// Prints what the install job tells and keeps its outcome.
struct InstallReport : public vantor::ExpansionHandler::Listener
{
    void expansionInstallStarted (const juce::File& target, const juce::File&, const juce::File& samples) override
    {
        if (! quiet)
            std::cout << "Installing into " << target.getFullPathName() << ", samples into " << samples.getFullPathName() << std::endl;
    }

    void logMessage (const juce::String& message, bool isCritical) override
    {
        if (isCritical)
        {
            std::cerr << "corvane-install: " << message << std::endl;
            failed = true;
        }
        else if (! quiet)
        {
            std::cout << message << std::endl;
        }
    }

    void expansionInstalled (vantor::Expansion* e) override
    {
        installed = e != nullptr ? e->getName() : juce::String();
        finished = true;
    }

    bool quiet = false;
    bool failed = false;
    bool finished = false;
    juce::String installed;
};

} // namespace

int main (int argc, char* argv[])
{
    juce::File archive, samples;
    InstallReport report;
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    const auto ended = commandLine.read (argc, argv, report.quiet, [&] (const juce::String& option, const juce::String& value) -> juce::String
    {
        if (option == "--archive")
            archive = cwd.getChildFile (value);
        else if (option == "--sample-folder")
            samples = cwd.getChildFile (value);
        else
            return "unknown option " + option;

        return {};
    });

    if (ended.has_value())
        return *ended;

    if (archive == juce::File() || samples == juce::File())
        return commandLine.usage ("--archive and --sample-folder are needed");

    if (archive.isDirectory())
    {
        std::cerr << "corvane-install: the archive " << archive.getFullPathName() << " is a directory" << std::endl;
        return 1;
    }

    if (! archive.existsAsFile())
    {
        std::cerr << "corvane-install: the archive " << archive.getFullPathName() << " does not exist" << std::endl;
        return 1;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    // The product's folders and expansion handler without its interface,
    // whose start-up would write the product's log and request file: a
    // failed install leaves every file as it was.
    auto project = vantor::EmbeddedProject::open();
    project.preset = juce::ValueTree();
    project.externalFiles = juce::ValueTree();
    std::unique_ptr<vantor::FrontendProcessor> processor (vantor::FrontendProcessor::create (std::move (project)));
    auto& handler = processor->getExpansionHandler();
    handler.addListener (&report);

    // The sample folder was named on the command line: a link of an earlier
    // install that names another one is replaced without asking.
    vantor::FileHandlerBase::setYesNoWindow ([] (const juce::String&, const juce::String&) { return true; });

    // A tool opens no windows: the handler's messages go to the error output.
    handler.setMessageWindow ([] (const juce::String& title, const juce::String& text, int)
                              { std::cerr << "corvane-install: " << title << ": " << text << std::endl; });

    if (! handler.installFromArchive (archive, samples))
    {
        handler.removeListener (&report);
        std::cerr << "corvane-install: " << archive.getFullPathName() << " names no library folder that can be installed" << std::endl;
        return 1;
    }

    // Without audio the job runs at once; otherwise it ends on the
    // sample-loading thread.
    for (int waited = 0; ! report.finished && waited < 600000; waited += 20)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    handler.removeListener (&report);

    if (! report.finished || report.failed || report.installed.isEmpty())
    {
        std::cerr << "corvane-install: the library was not installed" << std::endl;
        return 1;
    }

    if (! report.quiet)
        std::cout << "Installed " << report.installed.quoted() << std::endl;

    return 0;
}
