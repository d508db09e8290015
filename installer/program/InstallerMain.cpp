// corvane-installer: puts the built plug-in into the user's plug-in folders
// and records the library folder.
//
//   corvane-installer --version    prints "Corvane Installer Linux <version>"
//   corvane-installer --headless   the commands over standard input and
//                                  output, one JSON request and answer per
//                                  line (installer/program/HeadlessRunner.h)
//   corvane-installer              the window (installer/program/
//                                  InstallerWindow.h) in a build with
//                                  CORVANE_INSTALLER_WINDOW; else the same
//                                  as --headless
//
// Exits 0 after the input ended or the window closed (and a running
// installation finished), 1 when the headless answers could not be written
// or the window has no display to show on (or misses its web view program),
// 2 for an unknown option.

#include "installer/program/EmbeddedPayload.h"
#include "installer/program/HeadlessRunner.h"
#include "installer/program/InstallerWindow.h"
#include "project/ProjectInfo.h"

#include <csignal>
#include <iostream>

int main (int argc, char** argv)
{
    using namespace vantor;

    const juce::String option = argc > 1 ? juce::String (argv[1]) : juce::String();

    // An empty argument is no option either.
    if (argc > 2 || (argc == 2 && option != "--version" && option != "--headless"))
    {
        std::cerr << "usage: corvane-installer [--headless | --version]\n";
        return 2;
    }

    if (option == "--version")
    {
        std::cout << ProjectInfo::getProductName() << " Installer Linux " << ProjectInfo::getProductVersion() << "\n";
        return 0;
    }

    const auto payload = installer::getEmbeddedPayload();
    installer::CommandDispatcher dispatcher (payload.data, payload.size);

#if CORVANE_INSTALLER_WINDOW
    if (option.isEmpty())
        return installer::runInstallerWindow (dispatcher, installer::InstallerFolders::forThisUser());
#endif

    // A reader that went away makes the next answer fail (the run then ends
    // with 1) instead of killing the program in the middle of an
    // installation.
    std::signal (SIGPIPE, SIG_IGN);
    std::ios::sync_with_stdio (false);
    return installer::HeadlessRunner::run (dispatcher, std::cin, std::cout);
}
