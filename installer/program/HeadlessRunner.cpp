#include "installer/program/HeadlessRunner.h"

#include "core/compression/UniqueKeyJson.h"
#include "core/compression/ValueTreeReader.h"

#include <iostream>
#include <istream>
#include <ostream>

namespace vantor::installer
{

namespace
{

// A request line is bounded: options are four folder paths.
constexpr size_t maxLineBytes = 1 << 20;

} // namespace

HeadlessRunner::HeadlessRunner (CommandDispatcher& dispatcher, std::function<void (const std::string&)> writeLine)
    : commands (dispatcher), write (std::move (writeLine))
{
}

HeadlessRunner::~HeadlessRunner()
{
    commands.waitForInstallation();
}

void HeadlessRunner::answer (const juce::var& id, const CommandOutcome& outcome)
{
    auto* object = new juce::DynamicObject();
    const juce::var message (object);
    object->setProperty ("id", id);

    if (outcome.ok)
        object->setProperty ("result", outcome.value);
    else
        object->setProperty ("error", outcome.error);

    const auto text = toStandardJson (message).toStdString();
    std::lock_guard<std::mutex> sl (writeLock);
    write (text);
}

void HeadlessRunner::handleLine (const std::string& line, int lineNumber)
{
    const auto refuse = [this, lineNumber] (const juce::var& id, const juce::String& why)
    { answer (id, CommandOutcome::failure ("line " + juce::String (lineNumber) + ": " + why)); };

    if (line.size() > maxLineBytes)
        return refuse ({}, "the line is longer than " + juce::String ((int) maxLineBytes) + " bytes");

    if (! juce::CharPointer_UTF8::isValidString (line.data(), (int) line.size()))
        return refuse ({}, "the line is no UTF-8 text");

    const auto text = juce::String::fromUTF8 (line.data(), (int) line.size());

    if (text.trim().isEmpty())
        return;

    juce::var request;
    const auto read = readJsonWithUniqueKeys (text, request);

    // The id of a request that a duplicated key refuses is still known.
    const auto id = read.wasOk() ? request["id"] : ValueTreeReader::readJson (text)["id"];

    if (read.failed())
    {
        // A request refused by the key check: before its command runs.
        if (id.isInt() || id.isInt64() || id.isDouble() || id.isString())
            return answer (id, CommandOutcome::failure ("Invalid request: " + read.getErrorMessage()));

        return refuse ({}, read.getErrorMessage());
    }

    if (! request.isObject() || ! request["command"].isString()
        || ! (id.isInt() || id.isInt64() || id.isDouble() || id.isString()))
        return refuse ({}, "no request: an object with an \"id\" (a number or a string) and a \"command\" (a string) is expected");

    const auto command = request["command"].toString();
    const auto args = request.getDynamicObject()->hasProperty ("args") ? request["args"] : juce::var (new juce::DynamicObject());

    if (args.getDynamicObject() == nullptr || args.isArray())
        return answer (id, CommandOutcome::failure ("Invalid arguments: \"args\" must be an object"));

    if (! commands.handle (command, args, [this, id] (const CommandOutcome& o) { answer (id, o); }))
        answer (id, CommandOutcome::failure ("Unknown command: " + command));
}

void HeadlessRunner::finish()
{
    commands.waitForInstallation();
}

int HeadlessRunner::run (CommandDispatcher& dispatcher, std::istream& in, std::ostream& out)
{
    HeadlessRunner runner (dispatcher, [&out] (const std::string& text) { out << text << '\n' << std::flush; });
    std::string line;
    int number = 0;

    // Lines are read up to the bound; the rest of a longer line is skipped
    // (the line is refused), so no input makes the runner hold more.
    for (;;)
    {
        line.clear();
        bool tooLong = false, ended = false;

        for (;;)
        {
            const auto c = in.get();

            if (c == std::char_traits<char>::eof())
            {
                ended = true;
                break;
            }

            if (c == '\n')
                break;

            if (line.size() <= maxLineBytes)
                line.push_back ((char) c);
            else
                tooLong = true;
        }

        if (ended && line.empty() && ! tooLong)
            break;

        // A longer line stays longer than the bound whatever it ends with.
        if (! tooLong && ! line.empty() && line.back() == '\r')
            line.pop_back();

        runner.handleLine (line, ++number);

        if (ended)
            break;
    }

    runner.finish();

    // Answers that could not be written are lost to the caller.
    if (! out.good())
    {
        std::cerr << "corvane-installer: the answers could not be written to the output\n";
        return 1;
    }

    return 0;
}

} // namespace vantor::installer
