// corvane-host: the command-line face of the host harness.
//
//   corvane-host info     --plugin P [--all-parameters]
//   corvane-host render   --plugin P (--midi F | --events LIST) --out W
//                         [--rate 44100] [--block 512 | --blocks 1,7,1000] [--tail 1.0]
//                         [--state-in F] [--state-out F] [--realtime]
//                         [--library NAME] [--notes] [--settle MS]
//   corvane-host state    --plugin P (--save F | --restore F [--save F])
//   corvane-host snapshot --plugin P --out PNG [--settle 500]
//   corvane-host cycles   --plugin P [--count 20]

#include "tools/host/PluginHost.h"
#include "tools/host/StateChunk.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

using namespace vantor::harness;

namespace
{
int usage()
{
    std::cerr << "usage:\n"
                 "  corvane-host info     --plugin P [--all-parameters]\n"
                 "  corvane-host render   --plugin P (--midi F | --events LIST) --out W [--rate R] [--block N | --blocks A,B,..] [--tail S]\n"
                 "                        [--state-in F] [--state-out F] [--realtime]\n"
                 "                        [--library NAME] [--notes] [--settle MS]\n"
                 "      --library NAME: the installed library NAME made current through the state chunk\n"
                 "      (\"CurrentExpansion\") before rendering; --notes: the pitch heard for every note;\n"
                 "      --settle MS: the plug-in lives MS milliseconds longer after the render (its own\n"
                 "      message thread finishes what the render left, e.g. console lines)\n"
                 "  corvane-host state    --plugin P (--save F | --restore F [--save F])\n"
                 "  corvane-host snapshot --plugin P --out PNG [--settle MS]\n"
                 "  corvane-host cycles   --plugin P [--count N]\n";
    return 2;
}

int fail (const juce::String& message)
{
    std::cerr << "corvane-host: " << message << std::endl;
    return 1;
}

// "--name value" and "--name=value" options, and "--flag" switches.
class Options
{
public:
    Options (int argc, char* argv[])
    {
        for (int i = 1; i < argc; ++i)
        {
            const juce::String a = juce::CharPointer_UTF8 (argv[i]);
            if (! a.startsWith ("--"))
            {
                positional.add (a);
                continue;
            }
            if (a.contains ("="))
                values.set (a.upToFirstOccurrenceOf ("=", false, false), a.fromFirstOccurrenceOf ("=", false, false));
            else if (i + 1 < argc && ! juce::String (argv[i + 1]).startsWith ("--"))
                values.set (a, juce::CharPointer_UTF8 (argv[++i]));
            else
                values.set (a, "1");
        }
    }

    int size() const { return positional.size(); }
    juce::String command() const { return positional[0]; }
    bool containsOption (const char* name) const { return values.containsKey (name); }
    juce::String getValueForOption (const char* name) const { return values[name]; }

private:
    juce::StringArray positional;
    juce::StringPairArray values;
};

juce::File argFile (const Options& args, const char* option)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (args.getValueForOption (option));
}

int run (const Options& args)
{
    if (args.size() == 0)
        return usage();

    const auto command = args.command();
    if (! args.containsOption ("--plugin"))
        return usage();

    const auto bundle = argFile (args, "--plugin");
    const double rate = args.containsOption ("--rate") ? args.getValueForOption ("--rate").getDoubleValue() : 44100.0;

    std::vector<int> blocks;
    if (args.containsOption ("--blocks"))
        for (auto& s : juce::StringArray::fromTokens (args.getValueForOption ("--blocks"), ",", {}))
            blocks.push_back (s.getIntValue());
    else if (args.containsOption ("--block"))
        blocks.push_back (args.getValueForOption ("--block").getIntValue());
    else
        blocks.push_back (512);

    for (auto b : blocks)
        if (b < 1 || b > 65536)
            return fail ("block sizes must lie between 1 and 65536");
    if (rate < 8000.0 || rate > 768000.0)
        return fail ("the sample rate must lie between 8000 and 768000");

    int maxBlock = 1;
    for (auto b : blocks)
        maxBlock = juce::jmax (maxBlock, b);

    if (command == "cycles")
    {
        const int count = args.containsOption ("--count") ? args.getValueForOption ("--count").getIntValue() : 20;
        juce::MidiMessageSequence events;
        juce::String error;
        parseEventList ("0:on:1:60:100,300:off:1:60", events, error);
        for (int i = 0; i < count; ++i)
        {
            auto plugin = HostedPlugin::load (bundle, rate, maxBlock, error);
            if (plugin == nullptr)
                return fail ("cycle " + juce::String (i + 1) + ": " + error);
            RenderOptions o;
            o.sampleRate = rate;
            o.blockSizes = blocks;
            o.tailSeconds = 0.0;
            o.minimumSamples = 2048;
            plugin->render (events, o);
        }
        std::cout << "created and deleted " << count << " instances" << std::endl;
        return 0;
    }

    juce::String error;
    auto plugin = HostedPlugin::load (bundle, rate, maxBlock, error);
    if (plugin == nullptr)
        return fail (error);

    if (command == "info")
    {
        std::cout << plugin->report().toText (args.containsOption ("--all-parameters"));
        return 0;
    }

    if (command == "state")
    {
        if (args.containsOption ("--restore") && ! plugin->restoreState (argFile (args, "--restore"), error))
            return fail (error);
        if (args.containsOption ("--save"))
        {
            const auto f = argFile (args, "--save");
            if (! plugin->saveState (f, error))
                return fail (error);
            std::cout << "saved " << f.getSize() << " bytes of state to " << f.getFullPathName() << std::endl;
        }
        else if (! args.containsOption ("--restore"))
            return usage();
        else
            std::cout << "restored state" << std::endl;
        return 0;
    }

    if (command == "snapshot")
    {
        if (! args.containsOption ("--out"))
            return usage();
        const auto png = argFile (args, "--out");
        const int settle = args.containsOption ("--settle") ? args.getValueForOption ("--settle").getIntValue() : 500;
        if (! plugin->snapshotEditor (png, settle, error))
            return fail (error);
        std::cout << "wrote " << png.getFullPathName() << std::endl;
        return 0;
    }

    if (command == "render")
    {
        if (! args.containsOption ("--out"))
            return usage();

        RenderOptions o;
        o.sampleRate = rate;
        o.blockSizes = blocks;
        o.nonRealtime = ! args.containsOption ("--realtime");
        if (args.containsOption ("--tail"))
            o.tailSeconds = args.getValueForOption ("--tail").getDoubleValue();

        juce::MidiMessageSequence events;
        juce::String source;
        if (args.containsOption ("--midi"))
        {
            const auto midiFile = argFile (args, "--midi");
            if (! readMidiFile (midiFile, rate, events, o.bpm, error))
                return fail (error);
            source = midiFile.getFileName();
        }
        else if (args.containsOption ("--events"))
        {
            if (! parseEventList (args.getValueForOption ("--events"), events, error))
                return fail (error);
            source = juce::String (events.getNumEvents()) + " events";
        }
        else
            return usage();

        if (args.containsOption ("--state-in") && ! plugin->restoreState (argFile (args, "--state-in"), error))
            return fail (error);

        if (args.containsOption ("--library"))
        {
            const auto library = args.getValueForOption ("--library");
            plugin->setState (withCurrentLibrary (plugin->getState(), library));

            if (controlDataOf (plugin->getState())["CurrentExpansion"].toString() != library)
                return fail ("the library " + library.quoted() + " is not installed (the state chunk does not keep it)");

            // A restored chunk ends every note in the next block, which a
            // host plays before its song starts.
            RenderOptions settle = o;
            settle.tailSeconds = 0.0;
            settle.minimumSamples = 512;
            plugin->render ({}, settle);
        }

        RenderStats stats;
        const auto audio = plugin->render (events, o, &stats);

        const auto wav = argFile (args, "--out");
        if (! writeWav (audio, rate, wav, error))
            return fail (error);

        if (args.containsOption ("--state-out") && ! plugin->saveState (argFile (args, "--state-out"), error))
            return fail (error);

        const auto r = plugin->report();
        std::cout << "rendered " << source << " (" << events.getNumEvents() << " MIDI events, " << o.bpm
                  << " BPM) through " << r.name << " " << r.version << " by " << r.manufacturer << "\n"
                  << "output: " << wav.getFullPathName() << "\n"
                  << stats.toText();

        if (args.containsOption ("--notes"))
            std::cout << notesToText (analyseNotes (audio, events, rate));

        std::cout.flush();

        // Without a run loop of the host attached, a plug-in serves its
        // messages on a thread of its own, which goes on meanwhile.
        if (args.containsOption ("--settle"))
            juce::Thread::sleep (juce::jlimit (0, 60000, args.getValueForOption ("--settle").getIntValue()));

        return stats.nonFiniteSamples > 0 ? 1 : 0;
    }

    return usage();
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = run (Options (argc, argv));
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
