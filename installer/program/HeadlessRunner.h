#pragma once

// The installer without a window (corvane-installer --headless): the
// shell that reads one request per line, {"id": 7, "command": "...",
// "args": {...}} ("args" may be left out), hands it to the command
// dispatcher and writes one answer per line, {"id": 7, "result": <JSON>} or
// {"id": 7, "error": "<text>"}, in the order the calls finish. A line that
// is no such request is answered with {"id": null, "error": "line N: ..."}
// and the runner goes on; a blank line is skipped. The request goes through
// the checked JSON reader with its key check (core/compression/UniqueKeyJson.h) (a key given twice anywhere
// refuses the request before the command runs). An unknown command is
// refused by the runner: "Unknown command: <name>".
//
// Threads: handleLine and finish from one reading thread; answers are
// written from that thread or the installation thread, one whole line at a
// time under the runner's lock.

#include "installer/program/InstallerCommands.h"

#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>

namespace vantor::installer
{

class HeadlessRunner
{
public:
    // writeLine gets each answer without its line end.
    HeadlessRunner (CommandDispatcher& dispatcher, std::function<void (const std::string&)> writeLine);

    // Waits for a running installation, which answers through the runner.
    ~HeadlessRunner();

    // One line of input (without its line end); lineNumber counts from 1.
    void handleLine (const std::string& line, int lineNumber);

    // The end of the input: waits for a running installation.
    void finish();

    // Reads the stream to its end, answering into out (flushed per line).
    // Returns the exit status: 0, or 1 (with a message on standard error)
    // when out failed, so that answers were lost.
    static int run (CommandDispatcher& dispatcher, std::istream& in, std::ostream& out);

private:
    void answer (const juce::var& id, const CommandOutcome& outcome);

    CommandDispatcher& commands;
    std::function<void (const std::string&)> write;
    std::mutex writeLock;
};

} // namespace vantor::installer
