// corvane-host: the command-line face of the host harness (see usageText).
//
// Every check that needs no plug-in (the command line, the input files, the
// outputs) comes before the plug-in is loaded; the outputs are written whole
// once everything else succeeded, so a command that fails leaves the files
// as they were. The plug-in's console errors and overlay messages reach
// standard error: the harness asks for them (StandardErrorEcho's variable)
// before it loads the plug-in and runs its message loop after each step.

#include "frontend/controller/StandardErrorEcho.h"
#include "tools/host/PluginHost.h"
#include "tools/host/StateChunk.h"
#include "tools/library/PendingFiles.h"
#include "tools/library/ToolCommandLine.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vantor::harness;

namespace
{

// Plain text for people: the ranges and defaults it names are written out again in Settings and in
// check(), so a changed limit has to be changed in both places. --help prints it to standard
// output, and both ToolCommandLine objects in run() take it for their wrong-usage answers.
const char* const usageText =
    "usage:\n"
    "  corvane-host info     --plugin P [--all-parameters]\n"
    "  corvane-host render   --plugin P (--midi F | --events LIST) --out W [--rate R] [--block N | --blocks A,B,..]\n"
    "                        [--tail S] [--state-in F] [--state-out F] [--realtime] [--library NAME]\n"
    "                        [--await-library NAME] [--notes [--transpose N]]\n"
    "                        [--editor [--settle MS] [ACTION ...] [--shot T:FILE ...]]\n"
    "  corvane-host state    --plugin P (--save F | --restore F [--settle MS] [--save F]) [--set NAME=VALUE ...]\n"
    "  corvane-host snapshot --plugin P (--out PNG [--still MS] | --shot T:FILE ...) [--settle MS] [--state-in F]\n"
    "                        [--library NAME] [--await-library NAME] [--set NAME=VALUE ...]\n"
    "                        [ACTION ...] [--events LIST [--rate R] [--tail S]]\n"
    "  corvane-host parameters --plugin P [--set NAME=VALUE ...]\n"
    "  corvane-host cycles   --plugin P [--count N] [--editor [--settle MS]]\n"
    "\n"
    "  --events LIST     events \"time:kind:channel:args\" separated by commas, times in\n"
    "                    samples: 0:on:1:60:100, 22050:off:1:60, 0:cc:1:64:127,\n"
    "                    100:bend:1:12000, 0:at:1:60:40, 0:pc:1:3\n"
    "  --rate R          the sample rate in Hz, a whole number from 8000 to 768000 (44100)\n"
    "  --block N         the block size, 1 to 65536 samples (512); --blocks: sizes used in turn\n"
    "  --tail S          seconds rendered after the last event, 0 to 60 (1)\n"
    "  --state-in F      a state that \"state --save\" or --state-out wrote, restored first\n"
    "  --realtime        the plug-in runs in real time: each block is rendered on an audio\n"
    "                    thread at its real-time deadline (a streaming sampler reads ahead\n"
    "                    as in a live host); the late blocks are counted\n"
    "  --library NAME    the installed library NAME made current through the state chunk\n"
    "                    (\"CurrentExpansion\") before rendering or opening the editor\n"
    "  --await-library NAME  waits (at most 20 s) until the plug-in made the library NAME\n"
    "                    current itself (as its request file \"CallRequest.json\" asks)\n"
    "  --set NAME=VALUE  the automatable parameter NAME set to the normalised VALUE (0 to 1)\n"
    "                    as a host automates it, after --state-in and --library (for state:\n"
    "                    after --restore, before --save); given again for more parameters\n"
    "  --notes           the pitch heard for every note, compared with the note's MIDI pitch\n"
    "                    only; --transpose N expects it N semitones (-127 to 127) away\n"
    "  --settle MS       how long the editor paints before its actions, 0 to 60000 (500);\n"
    "                    for state: how long the messages run after --restore before the\n"
    "                    --set values reach the plug-in, 0 to 60000 (120)\n"
    "  ACTION            once the editor settled, what a user does at its pixels (0 to\n"
    "                    8191), through the X server, in the order given; each followed by\n"
    "                    @MS milliseconds (0 to 120000, 500) before the next:\n"
    "                    --move X,Y           the pointer moved there\n"
    "                    --click X,Y          a left click\n"
    "                    --right-click X,Y    a right click (a context menu's)\n"
    "                    --press X,Y          the left button pressed there and held\n"
    "                    --release X,Y        moved there and released\n"
    "                    --drag X,Y:X2,Y2     pressed, moved in steps to X2,Y2, released\n"
    "                    --wheel X,Y,STEPS    the wheel turned STEPS notches (up: > 0)\n"
    "                    --key [MOD+...]NAME  an X key (a, Return, Left, F1) with ctrl+,\n"
    "                                         shift+ or alt+ held\n"
    "                    --wait MS            nothing, MS milliseconds\n"
    "                    --await-window MS    until a window shows that was not there\n"
    "                                         when the actions began (a popup menu, a\n"
    "                                         dialog), at most MS milliseconds (else the\n"
    "                                         session fails); the later actions come\n"
    "                                         earlier by what it did not wait\n"
    "  --still MS        (snapshot) --out taken again every 100 ms until two in a row are\n"
    "                    the same, at most MS milliseconds (1 to 60000; else it fails)\n"
    "  --shot T:FILE     a PNG of the editor T milliseconds (0 to 600000) after it settled;\n"
    "                    given again for more (the snapshot's --out is taken at the end);\n"
    "                    a shot at an action's time shows what came before the action\n"
    "  --editor          (render) the editor open while the plug-in plays in real time:\n"
    "                    sample 0 of the events comes when it settled, with its actions\n"
    "                    and shots on that clock (a click on an on-screen key is heard);\n"
    "                    render prints \"action N sent at sample S\" for each action sent\n"
    "                    snapshot plays so with --events given\n"
    "  --count N         instances made and deleted, 1 to 100000 (20)\n"
    "  --editor          (cycles) each instance's editor opened for the settle time and closed\n"
    "                    before the instance goes; no process the plug-in started may be\n"
    "                    left once the cycles ended (the host waits at most 10 s)\n"
    "\n"
    "info prints what a host sees of the plug-in once it prepared it for playing\n"
    "(at 44100 Hz in blocks of 512): its buses, programs, parameters and latency.\n"
    "\n"
    "parameters prints each automatable parameter once the plug-in settled:\n"
    "its index, name, normalised value and text.\n"
    "\n"
    "A render lasts at most 600 s. The plug-in's console errors and messages go to\n"
    "standard error. Exit status: 0 when the command did its whole job, 1 when it\n"
    "failed, 2 for a wrong command line.\n";

using Option = ToolCommandLine::Option;

// The options a command accepts, keyed by the command's name; run() also takes a name missing here
// for an unknown command. A false marks a flag that stands alone, such as --realtime, while the
// others are followed by a value. Because run() gives the reader only the chosen command's row,
// check() can leave out some questions: --count, for instance, can only have come with cycles.
const std::map<juce::String, std::vector<Option>> commandOptions {
    { "info", { { "--plugin" }, { "--all-parameters", false } } },
    { "render", { { "--plugin" }, { "--midi" }, { "--events" }, { "--out" }, { "--rate" }, { "--block" }, { "--blocks" },
                  { "--tail" }, { "--state-in" }, { "--state-out" }, { "--realtime", false }, { "--library" },
                  { "--await-library" }, { "--notes", false }, { "--transpose" }, { "--editor", false }, { "--settle" },
                  { "--shot" }, { "--move" }, { "--click" }, { "--right-click" }, { "--press" }, { "--release" }, { "--drag" }, { "--wheel" }, { "--key" }, { "--wait" }, { "--await-window" } } },
    { "state", { { "--plugin" }, { "--save" }, { "--restore" }, { "--settle" }, { "--set" } } },
    { "snapshot", { { "--plugin" }, { "--out" }, { "--still" }, { "--settle" }, { "--state-in" }, { "--library" }, { "--await-library" },
                    { "--set" }, { "--move" }, { "--click" }, { "--right-click" }, { "--press" }, { "--release" }, { "--drag" }, { "--wheel" }, { "--key" },
                    { "--wait" }, { "--await-window" }, { "--shot" }, { "--events" }, { "--rate" }, { "--tail" } } },
    { "parameters", { { "--plugin" }, { "--set" } } },
    { "cycles", { { "--plugin" }, { "--count" }, { "--editor", false }, { "--settle" } } },
};

// Returns the exit status 1 so that a command can end with "return fail (...)". A wrong command
// line goes through ToolCommandLine::usage instead.
int fail (const juce::String& message)
{
    // The message goes to standard error, which keeps standard output for the results a script may
    // read.
    std::cerr << "corvane-host: " << message << std::endl;
    return 1;
}

// How long the message loop runs after each step, so that what the plug-in
// queued for its console and overlay (a 30 ms timer) is delivered.
constexpr int settleMessagesMs = 120;

// The options as given, numbers checked.
struct Settings
{
    // Keyed by the option with its dashes. A repeated option keeps only its last value here, which
    // is why --set, the actions and --shot are also collected in the lists below.
    std::map<juce::String, juce::String> values;
    // The --set options in their order.
    std::vector<ParameterSetting> parameterSettings;
    // The editor's actions and shots in their order.
    EditorSession session;

    // Tells whether the option was given at all, whatever its value, so it also serves for flags
    // and for telling a given number from a default.
    bool has (const char* option) const { return values.count (option) != 0; }
    // An option that was not given reads as an empty string; the has() test keeps std::map::at
    // from throwing.
    juce::String operator[] (const char* option) const { return has (option) ? values.at (option) : juce::String(); }

    // A relative path counts from the working directory and an absolute one stands as it is. For
    // an option that was not given the result is the working directory itself, so callers ask
    // has() first or rely on check() having required the option.
    juce::File file (const char* option) const
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile ((*this)[option]);
    }

    // These members hold the defaults until check() replaces them with numbers it has read and
    // found in range; the commands must therefore run after check().
    double rate = 44100.0;
    // The sizes are used in turn, so a list of one means blocks of equal size.
    std::vector<int> blocks { 512 };
    double tail = 1.0;
    // The 500 ms are the editor's settle time. The state command waits settleMessagesMs instead
    // unless --settle was given, so it asks has() before it uses this value.
    int settle = 500, count = 20, transpose = 0;

    // What is wrong with the numbers and the combination of options.
    juce::String check (const juce::String& command)
    {
        // The one option that all commands share; the later tests depend on the command or on
        // other options.
        if (! has ("--plugin"))
            return "--plugin is needed";

        if (has ("--rate"))
        {
            // The result is empty both for text that is no whole number and for one outside the
            // range, so one message covers the two.
            const auto r = ToolCommandLine::readWholeNumber ((*this)["--rate"], 8000, 768000);

            if (! r.has_value())
                return "--rate needs a whole number of Hz from 8000 to 768000, not " + (*this)["--rate"].quoted();

            rate = (double) *r;
        }

        // Both options fill the same list, so given together they would leave open which one
        // counts.
        if (has ("--block") && has ("--blocks"))
            return "--block and --blocks exclude each other";

        if (has ("--block") || has ("--blocks"))
        {
            // The default 512 has to go first, or it would stay at the head of the list: --blocks
            // 64,128 must give 64, 128 and not 512, 64, 128.
            blocks.clear();

            for (const auto& text : juce::StringArray::fromTokens (has ("--block") ? (*this)["--block"] : (*this)["--blocks"], ",", {}))
            {
                // Trimmed so that a quoted list with spaces, such as "64, 128", reads like one
                // without. The limit of 65536 keeps the later cast to int within range.
                const auto b = ToolCommandLine::readWholeNumber (text.trim(), 1, 65536);

                if (! b.has_value())
                    return "block sizes must lie between 1 and 65536, not " + text.trim().quoted();

                blocks.push_back ((int) *b);
            }
        }

        if (has ("--tail"))
        {
            // Unlike the other numbers this one may have a fraction, such as 0.5 for half a
            // second.
            const auto t = ToolCommandLine::readNumber ((*this)["--tail"], 0.0, 60.0);

            if (! t.has_value())
                return "--tail needs a number of seconds from 0 to 60, not " + (*this)["--tail"].quoted();

            tail = *t;
        }

        if (has ("--settle"))
        {
            const auto s = ToolCommandLine::readWholeNumber ((*this)["--settle"], 0, 60000);

            if (! s.has_value())
                return "--settle needs a number of milliseconds from 0 to 60000, not " + (*this)["--settle"].quoted();

            settle = (int) *s;
        }

        if (has ("--count"))
        {
            const auto c = ToolCommandLine::readWholeNumber ((*this)["--count"], 1, 100000);

            if (! c.has_value())
                return "--count needs a whole number from 1 to 100000, not " + (*this)["--count"].quoted();

            count = (int) *c;
        }

        if (has ("--transpose"))
        {
            const auto t = ToolCommandLine::readWholeNumber ((*this)["--transpose"], -127, 127);

            if (! t.has_value())
                return "--transpose needs a whole number of semitones from -127 to 127, not " + (*this)["--transpose"].quoted();

            if (! has ("--notes"))
                return "--transpose belongs to --notes";

            transpose = (int) *t;
        }

        if (command == "render")
        {
            // Equal answers mean that both were given or neither was, so this one comparison
            // demands exactly one source of events.
            if (has ("--midi") == has ("--events"))
                return "render needs either --midi or --events";

            if (! has ("--out"))
                return "render needs --out";
        }

        // Both together are allowed: the state is then restored first and saved afterwards, with
        // the --set values in between.
        if (command == "state" && ! has ("--save") && ! has ("--restore"))
            return "state needs --save or --restore";

        // The shots were parsed while the options were read, before check() runs, so the list is
        // already complete here.
        if (command == "snapshot" && ! has ("--out") && session.shots.empty())
            return "snapshot needs --out or --shot";

        // The settle time is asked for with has(), since the member holds 500 even when nobody
        // gave it. Only render needs this test on actions and shots: a snapshot opens the editor
        // in any case, and the other commands do not accept them.
        if (command == "render" && ! has ("--editor") && (has ("--settle") || ! session.actions.empty() || ! session.shots.empty()))
            return "the editor's settle time, actions and shots belong to --editor";

        if (has ("--still"))
        {
            const auto s = ToolCommandLine::readWholeNumber ((*this)["--still"], 1, 60000);

            if (! s.has_value())
                return "--still needs a number of milliseconds from 1 to 60000, not " + (*this)["--still"].quoted();

            // Stored in the session itself, so it travels with the copy that the snapshot command
            // makes. The other numbers stay in Settings and are copied over by the commands.
            session.stillMs = (int) *s;

            if (! has ("--out"))
                return "--still belongs to --out";
        }

        // Without events a snapshot plays nothing that a tail could follow. --rate passes without
        // events, because load() hands the rate to the plug-in either way.
        if (command == "snapshot" && ! has ("--events") && has ("--tail"))
            return "--tail belongs to --events";

        // In the state command the settle time is used only between the restored state and the
        // --set values, so without --restore it would have no effect.
        if (command == "state" && has ("--settle") && ! has ("--restore"))
            return "--settle belongs to --restore";

        // An empty string means that nothing is wrong; run() goes on only then.
        return {};
    }
};

// A state file that the plug-in reads: a host state record whose component
// state is the plug-in's "ControlData" chunk, a tree that the checked reader
// reads (the file is outside input: a damaged or hostile chunk ends the
// command here, before the plug-in is loaded).
bool readPluginState (const juce::File& file, juce::MemoryBlock& state, juce::String& error)
{
    // On false the reason is already in `error`, so callers pass it straight to fail().
    if (! HostedPlugin::readState (file, state, error))
        return false;

    // ValueTree::hasType answers false for an invalid tree as well as for a tree of another type,
    // so both end here and the lines below find out which message fits.
    if (! controlDataOf (state).hasType ("ControlData"))
    {
        const auto component = componentStateOf (state);
        error = file.getFullPathName() + " holds no state chunk that the plug-in reads (a \"ControlData\" tree)";

        // Asked only to make the message more exact: a chunk that fails this test gets the extra
        // words, while a readable tree of another type is reported by the first sentence alone.
        if (! vantor::ValueTreeReader::isSafeToRead (component.getData(), component.getSize()))
            error << ": its chunk is no readable tree (damaged, cut short or nested more than "
                  << vantor::ValueTreeReader::maxDepth << " deep)";

        // Emptied so that a caller is not left holding the bytes of a state that was turned down.
        state.reset();
        return false;
    }

    return true;
}

// The shots' problems before anything is loaded.
juce::String checkShots (const Settings& settings)
{
    // Stops at the first target with a problem. Shots carry their own files, already resolved when
    // they were parsed, so they cannot go through checkOutputs(), which looks files up by option
    // name.
    for (const auto& shot : settings.session.shots)
        if (const auto problem = PendingFiles::checkTarget (shot.file); problem.isNotEmpty())
            return "--shot: " + problem;

    return {};
}

// The outputs' problems before anything is loaded.
juce::String checkOutputs (const Settings& settings, std::initializer_list<const char*> options)
{
    // An option that was not given is passed over, so a command can list its optional outputs
    // along with the required ones. The option's name goes in front of the problem to show which
    // file is meant.
    for (const auto* option : options)
        if (settings.has (option))
            if (const auto problem = PendingFiles::checkTarget (settings.file (option)); problem.isNotEmpty())
                return option + juce::String (": ") + problem;

    return {};
}

// Returns null with the reason in `error`. `maxBlock` has to be at least the largest block that
// the command renders later, since the plug-in is loaded for that size.
std::unique_ptr<HostedPlugin> load (const Settings& settings, int maxBlock, juce::String& error)
{
    auto plugin = HostedPlugin::load (settings.file ("--plugin"), settings.rate, maxBlock, error);

    // The messages run only for a plug-in that was loaded; on failure the caller reports the error
    // at once.
    if (plugin != nullptr)
        pumpMessages (settleMessagesMs);

    return plugin;
}

// What comes before a render or the editor: the --state-in state, the
// --library library made current, then the --set values, each with the
// messages and the block that follow it. Fails with the reason.
bool prepare (HostedPlugin& plugin, const Settings& settings, const juce::MemoryBlock& stateIn, const RenderOptions& o,
              juce::String& error)
{
    // The product opens the library its request file names as it starts,
    // on its own threads: a host's song starts once it is there.
    if (settings.has ("--await-library"))
    {
        const auto library = settings["--await-library"];

        // The name is compared before the first wait, so a library that is already current costs
        // no time here. `waited` adds up the 50 ms steps asked for rather than reading a clock:
        // after 400 steps it stands at 20000, the name is compared once more, and only then does
        // the wait fail.
        for (int waited = 0; controlDataOf (plugin.getState())["CurrentExpansion"].toString() != library; waited += 50)
        {
            if (waited >= 20000)
            {
                error = "the plug-in did not make the library " + library.quoted() + " current within 20 s";
                return false;
            }

            pumpMessages (50);
        }

        pumpMessages (settleMessagesMs);
        // A copy, so the short render runs at the caller's rate and block sizes while the caller's
        // own tail stays as it was. With no events and no tail, minimumSamples is what gives this
        // render a length; its audio is dropped.
        RenderOptions settle = o;
        settle.tailSeconds = 0.0;
        settle.minimumSamples = 512;
        plugin.render ({}, settle);
    }

    if (settings.has ("--state-in"))
    {
        // Comes before --library, because a whole state put in afterwards would bring its own
        // current library and replace the one asked for.
        plugin.setState (stateIn);
        pumpMessages (settleMessagesMs);
    }

    if (settings.has ("--library"))
    {
        const auto library = settings["--library"];
        // The plug-in's present state is taken, the library's name is changed in it, and the whole
        // is put back. Whatever --state-in restored therefore goes along instead of being lost.
        plugin.setState (withCurrentLibrary (plugin.getState(), library));
        pumpMessages (settleMessagesMs);

        // Setting a state gives no answer, so the state is read back: a name that did not stay
        // shows that the plug-in did not take the library. The comparison is exact, including
        // upper and lower case.
        if (controlDataOf (plugin.getState())["CurrentExpansion"].toString() != library)
        {
            error = "the library " + library.quoted() + " is not installed (the state chunk does not keep it)";
            return false;
        }

        // A restored chunk ends every note in the next block, which a
        // host plays before its song starts.
        RenderOptions settle = o;
        settle.tailSeconds = 0.0;
        settle.minimumSamples = 512;
        plugin.render ({}, settle);
    }

    // The parameter values come last because a state put in after them would overwrite them.
    // Without --set the list is empty.
    return plugin.applySettings (settings.parameterSettings, error);
}

// The child processes of this process that still run after at most
// `timeoutMs` (ended ones are reaped on the way).
int waitForChildProcesses (int timeoutMs)
{
    const auto self = (int) ::getpid();
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (;;)
    {
        // WNOHANG keeps the call from blocking: it returns 0 while children are left but none has
        // ended, and -1 when there are no children. The loop is needed because several may have
        // ended since the last pass, and each call reaps one.
        while (::waitpid (-1, nullptr, WNOHANG) > 0)
        {
        }

        int running = 0;

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        {
            const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
            const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");

            // After the name: state, parent.
            if (fields.size() > 1 && fields[1].getIntValue() == self && fields[0] != "Z" && fields[0] != "X")
                ++running;
        }

        if (running == 0 || juce::Time::getMillisecondCounter() >= until)
            return running;

        juce::Thread::sleep (20);
    }
}

// Ends at the first cycle that fails and names it, counted from 1; the totals are printed only
// when every cycle went through.
int cycles (const Settings& settings)
{
    juce::MidiMessageSequence events;
    juce::String error;
    // One note from sample 0 to sample 300. The result is not looked at because the text is fixed
    // here and does not come from the user.
    parseEventList ("0:on:1:60:100,300:off:1:60", events, error);

    const auto withEditor = settings.has ("--editor");

    // What the plug-in starts and what those processes start in turn stay
    // this host's children (orphans come here), so that none can slip away.
    if (withEditor)
        ::prctl (PR_SET_CHILD_SUBREAPER, 1);

    for (int i = 0; i < settings.count; ++i)
    {
        // Calls HostedPlugin::load directly rather than load(), so no message loop runs for
        // settleMessagesMs in each cycle. The pointer lives inside the loop's body, which deletes
        // the instance before the next one is made.
        auto plugin = HostedPlugin::load (settings.file ("--plugin"), settings.rate, 512, error);

        if (plugin == nullptr)
            return fail ("cycle " + juce::String (i + 1) + ": " + error);

        if (withEditor && ! plugin->showEditor (settings.settle, error))
            return fail ("cycle " + juce::String (i + 1) + ": " + error);

        RenderOptions o;
        o.sampleRate = settings.rate;
        o.tailSeconds = 0.0;
        // Longer than the note, whose last event is at sample 300, so the note ends well inside
        // the render even with a tail of 0.
        o.minimumSamples = 2048;
        plugin->render (events, o);
    }

    if (withEditor)
    {
        const auto left = waitForChildProcesses (10000);

        if (left > 0)
            return fail (juce::String (left) + " processes that the plug-in started are still running");

        std::cout << "opened and closed " << settings.count << " editors" << std::endl;
    }

    std::cout << "created and deleted " << settings.count << " instances" << std::endl;
    return 0;
}

int state (const Settings& settings)
{
    juce::String error;
    juce::MemoryBlock restored;

    // The state is read into memory before the plug-in is loaded and before anything is written,
    // so --restore and --save may name the same file.
    if (settings.has ("--restore") && ! readPluginState (settings.file ("--restore"), restored, error))
        return fail (error);

    if (const auto problem = checkOutputs (settings, { "--save" }); problem.isNotEmpty())
        return fail (problem);

    auto plugin = load (settings, 512, error);

    if (plugin == nullptr)
        return fail (error);

    if (settings.has ("--restore"))
    {
        plugin->setState (restored);
        // A given --settle is used as it is, even 0; otherwise the short message time applies and
        // not the 500 ms default that belongs to the editor.
        pumpMessages (settings.has ("--settle") ? settings.settle : settleMessagesMs);
        std::cout << "restored state from " << settings.file ("--restore").getFullPathName() << std::endl;
    }

    // The values a host's user set before the song is saved, settled.
    if (! plugin->applySettings (settings.parameterSettings, error))
        return fail (error);

    // Saving comes last, so the file holds the restored state together with the --set values.
    if (settings.has ("--save"))
    {
        const auto f = settings.file ("--save");

        if (! plugin->saveState (f, error))
            return fail (error);

        std::cout << "saved " << f.getSize() << " bytes of state to " << f.getFullPathName() << std::endl;
    }

    return 0;
}

int render (const Settings& settings)
{
    RenderOptions o;
    o.sampleRate = settings.rate;
    o.blockSizes = settings.blocks;
    o.tailSeconds = settings.tail;
    // Rendering runs offline, as fast as it can, unless --realtime was given.
    o.nonRealtime = ! settings.has ("--realtime");

    juce::String error;
    juce::MidiMessageSequence events;
    juce::String source;

    if (settings.has ("--midi"))
    {
        const auto midiFile = settings.file ("--midi");

        // The reader needs the sample rate because the harness counts event times in samples, the
        // same unit as --events; o.bpm is passed along to take the file's tempo.
        if (! readMidiFile (midiFile, o.sampleRate, events, o.bpm, error))
            return fail (error);

        source = midiFile.getFileName();
    }
    else
    {
        if (! parseEventList (settings["--events"], events, error))
            return fail (error);

        source = juce::String (events.getNumEvents()) + " events";
    }

    // Event times are samples, hence the division: a last event at 22050 with a rate of 44100 and
    // a tail of 1 s makes 0.5 + 1 = 1.5 s. An empty sequence counts as ending at 0, which leaves
    // the tail alone. Tested before loading, so too long a render fails quickly.
    if (const auto seconds = (events.getNumEvents() > 0 ? events.getEndTime() : 0.0) / o.sampleRate + o.tailSeconds;
        seconds > maxRenderSeconds)
        return fail ("the render would last " + juce::String (seconds, 1) + " s; at most " + juce::String (maxRenderSeconds, 0)
                     + " s are rendered");

    const auto withEditor = settings.has ("--editor");

    // A render without the editor gets by without an X server, so a missing display is an error
    // only here.
    if (withEditor && ! hasDisplay())
        return fail ("no display: run it under xvfb-run");

    // Xlib's default handler ends the process on a protocol error, so this is called before the
    // plug-in is loaded and can open a window.
    if (withEditor)
        tolerateXErrors();

    juce::MemoryBlock stateIn;

    if (settings.has ("--state-in") && ! readPluginState (settings.file ("--state-in"), stateIn, error))
        return fail (error);

    if (const auto problem = checkOutputs (settings, { "--out", "--state-out" }); problem.isNotEmpty())
        return fail (problem);

    if (const auto problem = checkShots (settings); problem.isNotEmpty())
        return fail (problem);

    // The plug-in is prepared for the largest block in the list, wherever it stands: --blocks
    // 64,512,128 gives 512.
    int maxBlock = 1;

    for (auto b : o.blockSizes)
        maxBlock = juce::jmax (maxBlock, b);

    auto plugin = load (settings, maxBlock, error);

    if (plugin == nullptr)
        return fail (error);

    // Gets the render's own options, so the short renders in prepare() use the same rate and block
    // sizes as the real one.
    if (! prepare (*plugin, settings, stateIn, o, error))
        return fail (error);

    RenderStats stats;
    juce::AudioBuffer<float> audio;

    if (withEditor)
    {
        // The editor open while the plug-in plays in real time, as in a live host.
        auto session = settings.session;
        // `settings` is const, so the session is completed in a copy: the settle time, the events
        // and the order to play are not known to it from the command line's parsing.
        session.settleMs = settings.settle;
        session.play = true;
        session.events = events;

        // Filled during the session through the pointer set below, so it has to outlive that call.
        // A pair holds the action's index, counted from 0, and the sample at which it was sent.
        std::vector<std::pair<int, int>> sent;
        session.sentActions = &sent;

        // The session fills `audio` and `stats` just as the plain render does in the other branch,
        // so everything after this point is the same for both.
        if (! plugin->runEditorSession (session, error, o, &audio, &stats))
            return fail (error);

        for (const auto& [index, sample] : sent)
            std::cout << "action " << (index + 1) << " sent at sample " << sample << "\n";

        for (const auto& shot : session.shots)
            std::cout << "wrote " << shot.file.getFullPathName() << "\n";
    }
    else
    {
        audio = plugin->render (events, o, &stats);
    }

    // Lets the plug-in's remaining messages reach standard error before the results are printed.
    pumpMessages (settleMessagesMs);

    // Both outputs are written whole, or neither (neither when the output
    // is not finite: what the render gave is then told, not written).
    const auto wav = settings.file ("--out");
    // An empty File stands for "no state wanted". The call below tests for it again, so the
    // plug-in's state is fetched only when it will be written.
    const auto stateFile = settings.has ("--state-out") ? settings.file ("--state-out") : juce::File();
    // Named without report(): its editor question makes and deletes an
    // editor, which JUCE's VST3 wrapper builds under the message-manager
    // lock of the plug-in's message thread, held by this thread; the
    // editor's module walks were refused there (the console's lock errors)
    // and its sample check sent its overlays.
    const auto& d = plugin->getDescription();
    const auto name = plugin->getInstance().getName();
    // The answer is kept instead of acted on at once, because the lines about the render and its
    // statistics are printed even when nothing was written; only then does the command fail.
    const auto written = writeRenderOutputs (audio, stats, wav, stateFile,
                                             stateFile != juce::File() ? plugin->getState() : juce::MemoryBlock(), error);

    std::cout << "rendered " << source << " (" << events.getNumEvents() << " MIDI events, " << o.bpm
              << " BPM) through " << name << " " << d.version << " by " << d.manufacturerName << "\n";

    if (written)
        std::cout << "output: " << wav.getFullPathName() << "\n";

    std::cout << stats.toText();
    // Flushed before a possible error message, so that the statistics stand ahead of it when both
    // streams go to one terminal.
    std::cout.flush();

    if (! written)
        return fail (error);

    // Reached only once the outputs are written. The audio is compared with the same events that
    // were played, and --transpose moves the pitch expected for each note.
    if (settings.has ("--notes"))
        std::cout << notesToText (analyseNotes (audio, events, o.sampleRate, settings.transpose));

    std::cout.flush();
    return 0;
}

int run (int argc, char* argv[])
{
    // Serves for mistakes made before a command is known, so it carries no option list; the
    // command's own reader is made further down.
    const ToolCommandLine general { "corvane-host", usageText, true };

    if (argc < 2)
        return general.usage ("no command");

    // A juce::String made from a plain char pointer expects ASCII, so the argument is marked as
    // UTF-8 to keep other characters intact.
    const juce::String command = juce::CharPointer_UTF8 (argv[1]);

    if (command == "--help" || command == "-h")
    {
        std::cout << usageText;
        return 0;
    }

    const auto options = commandOptions.find (command);

    if (options == commandOptions.end())
        return general.usage ("unknown command " + command.quoted());

    // Knows this command's options only, so an option that belongs to another command is refused
    // while reading.
    const ToolCommandLine commandLine { "corvane-host", usageText, true, options->second };
    Settings settings;
    bool quiet = false;

    // Reading starts at index 2, after the program's name and the command. The callback returns an
    // empty string for an option it accepts and otherwise the problem. A value in `ended` is the
    // exit status to leave with.
    const auto ended = commandLine.read (argc, argv, quiet, [&] (const juce::String& option, const juce::String& value)
    {
        if (isEditorActionOption (option))
        {
            EditorAction action;
            juce::String problem;

            if (! parseEditorAction (option, value, action, problem))
                return problem;

            // Actions of different kinds share one list, which keeps the order of the command
            // line: a press, a wait and a release must follow each other as given.
            settings.session.actions.push_back (action);
        }

        if (option == "--shot")
        {
            EditorShot shot;
            juce::String problem;

            // Gets the working directory so that a relative file name in T:FILE can be resolved
            // right away, as Settings::file() does for the other outputs.
            if (! parseEditorShot (value, juce::File::getCurrentWorkingDirectory(), shot, problem))
                return problem;

            settings.session.shots.push_back (shot);
        }

        if (option == "--set")
        {
            ParameterSetting setting;
            juce::String problem;

            if (! parseParameterSetting (value, setting, problem))
                return problem;

            settings.parameterSettings.push_back (setting);
        }

        // Options handled above are recorded here as well, so has() also knows about --set, --shot
        // and the actions.
        settings.values[option] = value;
        return juce::String();
    }, 2);

    if (ended.has_value())
        return *ended;

    // Runs only after all options are read, since many of its rules concern combinations and must
    // not depend on the order in which they were given.
    if (const auto problem = settings.check (command); problem.isNotEmpty())
        return commandLine.usage (problem);

    if (command == "cycles")
        return cycles (settings);

    if (command == "state")
        return state (settings);

    if (command == "render")
        return render (settings);

    juce::String error;

    if (command == "snapshot")
    {
        if (! hasDisplay())
            return fail ("no display: run it under xvfb-run");

        tolerateXErrors();
        juce::MemoryBlock stateIn;

        if (settings.has ("--state-in") && ! readPluginState (settings.file ("--state-in"), stateIn, error))
            return fail (error);

        if (const auto problem = checkOutputs (settings, { "--out" }); problem.isNotEmpty())
            return fail (problem);

        if (const auto problem = checkShots (settings); problem.isNotEmpty())
            return fail (problem);

        // As in render(), a copy is completed, and the actions, shots and still time come along
        // with it.
        auto session = settings.session;
        session.settleMs = settings.settle;

        // Without --out the member stays an empty File, which is how the report below knows that
        // there is no final picture to name.
        if (settings.has ("--out"))
            session.finalPicture = settings.file ("--out");

        // This command has no block option, so the options keep RenderOptions' own block sizes;
        // they have to fit the 512 samples the plug-in is loaded with.
        RenderOptions o;
        o.sampleRate = settings.rate;
        o.tailSeconds = settings.tail;

        // With events the plug-in plays in real time while the editor is open.
        if (settings.has ("--events"))
        {
            if (! parseEventList (settings["--events"], session.events, error))
                return fail (error);

            session.play = true;

            // The same limit and sum as in render(), taken before the plug-in is loaded, so a list
            // with one far-off event does not keep the editor open for hours.
            if (const auto seconds = (session.events.getNumEvents() > 0 ? session.events.getEndTime() : 0.0) / o.sampleRate + o.tailSeconds;
                seconds > maxRenderSeconds)
                return fail ("the events would play for " + juce::String (seconds, 1) + " s; at most " + juce::String (maxRenderSeconds, 0)
                             + " s are played");
        }

        auto plugin = load (settings, 512, error);

        if (plugin == nullptr)
            return fail (error);

        RenderStats stats;

        // The second call is made only if the first succeeded, and both leave their reason in
        // `error`. The null pointer stands where render() passes its buffer: the audio is not
        // wanted here, only the statistics.
        if (! prepare (*plugin, settings, stateIn, o, error) || ! plugin->runEditorSession (session, error, o, nullptr, &stats))
            return fail (error);

        for (const auto& shot : session.shots)
            std::cout << "wrote " << shot.file.getFullPathName() << "\n";

        if (session.finalPicture != juce::File())
            std::cout << "wrote " << session.finalPicture.getFullPathName() << "\n";

        // Without events nothing was played, so there would be no statistics worth printing.
        if (session.play)
            std::cout << "played " << session.events.getNumEvents() << " MIDI events while the editor was open\n" << stats.toText();

        std::cout.flush();
        return 0;
    }

    // Only "parameters" and "info" get here: the other commands have returned, and unknown names
    // were refused before the options were read.
    auto plugin = load (settings, 512, error);

    if (plugin == nullptr)
        return fail (error);

    if (command == "parameters")
    {
        // The values are set before the list is printed, so the list shows each parameter's value
        // and text as they are after --set.
        if (! plugin->applySettings (settings.parameterSettings, error))
            return fail (error);

        std::cout << plugin->automatableParametersText();
        return 0;
    }

    // Reported as a host sees the plug-in once it plays (the latency is
    // known from its preparation on).
    plugin->activate();
    // Gives the plug-in time to deliver the messages that its preparation queued, before the
    // report is printed.
    pumpMessages (settleMessagesMs);
    std::cout << plugin->report().toText (settings.has ("--all-parameters"));
    return 0;
}

} // namespace

// The environment variable is set before JUCE starts and before run() loads the plug-in, because a
// later change could come after the plug-in has looked for it.
int main (int argc, char* argv[])
{
    // The plug-in writes its console errors and overlay messages to standard
    // error when it finds this set as it starts.
    setenv (vantor::StandardErrorEcho::variable, "1", 1);

    // Has to live as long as anything that uses JUCE's message loop or windows, so it encloses
    // run(). The variable may share its name with the namespace: a name in front of "::" is looked
    // up among namespaces and types only.
    juce::ScopedJuceInitialiser_GUI juce;
    // The plug-in is owned by locals inside run(), so it is gone by the time this call returns and
    // before JUCE's shared objects are deleted below.
    const int result = run (argc, argv);
    // Deletes JUCE's remaining singletons while the initialiser, and with it the message manager,
    // still exists. The status was stored first so that this can come between the command and the
    // return.
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
