// corvane-add-library: adds a library as a user does from within the
// product: the product's interface (its own scripts, in an instance made as
// the plug-in makes it) is given the manifest through "add library",
// BROWSE and ACCEPT, downloads every archive the manifest names, unpacks
// them and removes the downloads. The archives come from a server on this
// machine that the tool starts for the run, serving the files of a folder;
// the run points the interface's download base at it (the product itself
// keeps the maker's server). Runs in the product's folders of the user
// who runs it (HOME and the XDG folders say where); the link file must name
// the default library folder.
//
//   corvane-add-library --manifest FILE.Vsiexp --serve DIR [--quiet]
//
// An address "<download host>/<path>" of the manifest is fetched as
// "<path>" below DIR. Exit status 0 once the interface reports the install
// complete, 1 when it stopped with a message or an error (printed), 2 for a
// wrong command line.

#include "frontend/processor/FrontendProcessor.h"
#include "platform/dialogs/DialogSeam.h"
#include "project/EmbeddedProject.h"
#include "scripting/api/server/GlobalServer.h"
#include "scripting/content/ScriptingContent.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tools/library/ToolCommandLine.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <memory>

namespace
{

const char* const usageText =
    "usage: corvane-add-library --manifest FILE --serve DIR [--quiet]\n"
    "\n"
    "Adds the library of the manifest FILE (.Vsiexp) through the product's own\n"
    "\"add library\": its archives are downloaded from a server on this machine\n"
    "that serves the files of DIR, then unpacked into the product's folders.\n"
    "Exit status: 0 when the install completed, 1 when it did not (the product's\n"
    "message on the error output), 2 for a wrong command line.\n";

const vantor::harness::ToolCommandLine commandLine { "corvane-add-library", usageText, false,
                                                     { { "--manifest" }, { "--serve" }, { "--quiet", false } } };

// The chooser answers the manifest; messages are answered OK.
struct ToolDialogs : public vantor::platform::DialogHandler
{
    int showPopupMenu (const juce::PopupMenu&, const juce::PopupMenu::Options&) override { return 0; }
    int showMessageBox (MessageBoxKind, juce::MessageBoxIconType, const juce::String& title, const juce::String& text) override
    {
        std::cerr << "corvane-add-library: " << title << ": " << text << std::endl;
        return 1;
    }
    juce::Array<juce::File> chooseFiles (const juce::String&, const juce::File&, const juce::String&, int) override { return { manifest }; }
    juce::String getTextFromClipboard() override { return {}; }
    int runAlertWindow (juce::AlertWindow&) override { return 0; }

    juce::File manifest;
};

} // namespace

int main (int argc, char* argv[])
{
    juce::File manifest, served;
    bool quiet = false;
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    const auto ended = commandLine.read (argc, argv, quiet, [&] (const juce::String& option, const juce::String& value) -> juce::String
    {
        if (option == "--manifest")
            manifest = cwd.getChildFile (value);
        else if (option == "--serve")
            served = cwd.getChildFile (value);
        else
            return "unknown option " + option;

        return {};
    });

    if (ended.has_value())
        return *ended;

    if (manifest == juce::File() || served == juce::File())
        return commandLine.usage ("--manifest and --serve are needed");

    if (! manifest.existsAsFile() || ! served.isDirectory())
    {
        std::cerr << "corvane-add-library: " << (manifest.existsAsFile() ? served : manifest).getFullPathName() << " does not exist" << std::endl;
        return 1;
    }

    const juce::ScopedJuceInitialiser_GUI juce;

    vantor::test::LoopbackHttpServer http;

    if (! http.isListening())
    {
        std::cerr << "corvane-add-library: no server could be started on 127.0.0.1" << std::endl;
        return 1;
    }

    for (const auto& f : served.findChildFiles (juce::File::findFiles, true))
        http.setRoute ("/" + f.getRelativePathFrom (served).replaceCharacter ('\\', '/'),
                       vantor::test::LoopbackHttpServer::bytes ([&] { juce::MemoryBlock b; f.loadFileAsData (b); return b; }()));

    http.setRoute ("/online", vantor::test::LoopbackHttpServer::text ("online"));

    ToolDialogs dialogs;
    dialogs.manifest = manifest;
    const vantor::platform::ScopedDialogHandler dialogScope (dialogs);

    std::unique_ptr<vantor::FrontendProcessor> processor (vantor::FrontendProcessor::create (vantor::EmbeddedProject::open()));
    auto* script = processor->findInterfaceScriptProcessor();

    if (script == nullptr)
    {
        std::cerr << "corvane-add-library: the product's interface did not start" << std::endl;
        return 1;
    }

    auto& content = *script->getScriptingContent();
    const auto eval = [&] (const juce::String& expression) -> juce::var
    {
        try
        {
            return script->getEngine()->evaluate (expression);
        }
        catch (const juce::String& s)
        {
            std::cerr << "corvane-add-library: " << s << std::endl;
            return {};
        }
    };

    const auto text = [&] (const char* name)
    {
        auto* c = content.getComponentWithName (juce::Identifier (name));
        return c != nullptr ? c->getPropertyByName ("text").toString() : juce::String();
    };

    const auto visible = [&] (const char* name)
    {
        auto* c = content.getComponentWithName (juce::Identifier (name));
        return c != nullptr && (bool) c->getPropertyByName ("visible");
    };

    const auto press = [&] (const char* name)
    {
        eval (juce::String ("Content.getComponent(\"") + name + "\").setValue(1)");
        eval (juce::String ("Content.getComponent(\"") + name + "\").changed()");
        content.getUpdateDispatcher()->timerCallback();
    };

    const auto pumpUntil = [&] (std::function<bool()> condition, int timeoutMs)
    {
        juce::String lastShown;

        for (int waited = 0; waited < timeoutMs; waited += 20)
        {
            if (condition())
                return true;

            // What the window's second line says, as it changes.
            const auto shown = text ("DownloadInstallProgressLabel2").trim();

            if (! quiet && shown != lastShown && shown.isNotEmpty() && visible ("DownLoadInstallPanel"))
                std::cout << shown << std::endl;

            lastShown = shown;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }

        return condition();
    };

    eval ("download.setBaseAddress(" + http.getBaseUrl().quoted() + ")");
    processor->getJavascriptThreadPool().getGlobalServer().setOnlineCheckAddresses ({ http.getBaseUrl() + "online" });

    press ("AddLibraryButton");
    press ("BrowseForExpFileButton");

    const auto stoppedWithMessage = [&] { return visible ("VSDialogPanel"); };

    // The product's pop-up, when it shows one.
    const auto reportMessage = [&]
    {
        if (stoppedWithMessage())
            std::cerr << "corvane-add-library: " << eval ("Content.getComponent(\"VSDialogPanel\").data.title").toString() << ": "
                      << eval ("Content.getComponent(\"VSDialogPanel\").data.text").toString() << std::endl;
    };

    if (! pumpUntil ([&] { return text ("ExpFileResult") == manifest.getFullPathName() || stoppedWithMessage(); }, 10000)
        || stoppedWithMessage())
    {
        reportMessage();
        std::cerr << "corvane-add-library: the library-file window did not take the manifest" << std::endl;
        return 1;
    }

    press ("AcceptExpFileButton");

    const juce::String complete (" Download and install of all data is now complete.");
    const auto done = [&] { return text ("DownloadInstallProgressLabel2") == complete; };
    const auto failed = [&] {
        return stoppedWithMessage() || visible ("ShowMissingArchivesPanel") || visible ("GetLinkPanel")
               || text ("DownloadInstallProgressLabel2").startsWith ("Download problem")
               || text ("DownloadInstallErrorLabel1").startsWith ("ERROR:");
    };

    pumpUntil ([&] { return done() || failed(); }, 600000);

    if (! done())
    {
        reportMessage();
        std::cerr << "corvane-add-library: the install did not complete: " << text ("DownloadInstallProgressLabel2").trim() << " "
                  << text ("DownloadInstallProgressLabel3").trim() << " " << text ("DownloadInstallErrorLabel1").trim() << " "
                  << text ("DownloadInstallErrorLabel2").trim() << std::endl;
        return 1;
    }

    if (! quiet)
        std::cout << complete.trim() << " " << text ("DownloadInstallProgressLabel3").trim() << std::endl;

    processor.reset();
    return 0;
}
