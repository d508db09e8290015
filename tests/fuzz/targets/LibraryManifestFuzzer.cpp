// libFuzzer target: the input is a library's manifest (".Vsiexp", JSON), as
// the user picks it in "add library". One plug-in instance built from the
// embedded project (loopback maker settings) reads it as its interface
// script does (Engine.loadFromJSON) and checks it with the product's own
// manifest check (utilities.manifestProblem), which refuses a manifest
// before anything is fetched. A manifest the check accepts is then written
// as the download's record is (Engine.dumpAsJSON into the application-data
// folder) and read back. Whatever the bytes, this must end without a crash,
// a leak or undefined behaviour, and:
// - the check gives a reason or "", never a script error;
// - an accepted manifest names only what the installer may unpack: every
//   address below the maker's download host, every archive a plain file
//   name in the download folder, every folder a plain name directly in
//   "Expansions", every location one the installer unpacks into;
// - its record reads back as the manifest.
//
// Run with scripts/fuzz library_manifest_fuzzer <seconds>.

#include "core/files/ChildFiles.h"
#include "core/files/FrontendHandler.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/fuzz/FuzzProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{

using namespace vantor;

void fail (const juce::String& message)
{
    std::fprintf (stderr, "library_manifest_fuzzer: %s\n", message.toRawUTF8());
    std::abort();
}

struct Engine : public fuzz::FuzzProcessor
{
    Engine() : FuzzProcessor ("corvane-library-manifest-fuzzer")
    {
        front = processor->findInterfaceScriptProcessor();
        fuzz::require (front != nullptr, "the product has no interface script");

        manifest = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("corvane-library-manifest-fuzzer.Vsiexp");
        record = FrontendHandler::getAppDataDirectory().getChildFile ("fuzzManifest.json");
        downloads = FrontendHandler::getAppDataDirectory().getChildFile ("Downloads");
        expansions = FrontendHandler::getAppDataDirectory().getChildFile ("Expansions");
        prefix = evaluate ("utilities.DOWNLOAD_HOST_PREFIX").toString();
        fuzz::require (prefix == "localhost/", "the loopback maker settings are not in the project");
    }

    ~Engine() { manifest.deleteFile(); }

    // The value of an expression in the interface script; a script error
    // stops the run.
    juce::var evaluate (const juce::String& code)
    {
        try
        {
            return front->getEngine()->evaluate (code);
        }
        catch (const juce::String& error)
        {
            fail ("the script raised an error: " + error + " in " + code.substring (0, 200));
        }

        return {};
    }

    bool isPlainChild (const juce::File& folder, const juce::var& name) const
    {
        const auto child = ChildFiles::getChildFileInside (folder, name.toString(), false);
        return name.isString() && child != juce::File() && child.getParentDirectory() == folder;
    }

    // The rules of an accepted manifest (see the header comment).
    void checkAccepted (const juce::var& m)
    {
        const auto* steps = m["setupSteps"].getArray();

        if (steps == nullptr || steps->isEmpty())
            fail ("an accepted manifest has no steps");

        for (const auto& step : *steps)
        {
            const auto address = step["downloadFileName"].toString();

            if (! address.toLowerCase().startsWith (prefix) || address.length() <= prefix.length() || address.contains (".."))
                fail ("an accepted address outside the download host: " + address);

            if (! isPlainChild (downloads, step["downloadFileDestination"])
                || ! step["downloadFileDestination"].toString().endsWithIgnoreCase (".vdx"))
                fail ("an accepted archive name that is no plain .vdx name: " + step["downloadFileDestination"].toString());

            const auto location = step["installDestination"];
            const auto code = (double) location;

            if (! (location.isInt() || location.isInt64() || location.isDouble()) || code != std::floor (code)
                || ! (code == 0 || (code >= 2 && code <= 6) || code == 8))
                fail ("an accepted install location the installer does not unpack into: " + location.toString());

            if (step.hasProperty ("ExpansionFolder") && ! isPlainChild (expansions, step["ExpansionFolder"]))
                fail ("an accepted folder that is no plain name: " + step["ExpansionFolder"].toString());
        }

        if (m.hasProperty ("ExpansionName") && ! isPlainChild (expansions, m["ExpansionName"]))
            fail ("an accepted library name that is no plain name: " + m["ExpansionName"].toString());

        if (const auto* instruments = m["InstrumentSet"].getArray())
            for (const auto& i : *instruments)
                if (! isPlainChild (expansions, i))
                    fail ("an accepted instrument folder that is no plain name: " + i.toString());
    }

    JavascriptMidiProcessor* front = nullptr;
    juce::File manifest, record, downloads, expansions;
    juce::String prefix;
};

Engine& engine()
{
    static Engine e;
    return e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& e = engine();

    if (! e.manifest.replaceWithData (data, size))
        fail ("the manifest could not be written");

    const auto path = e.manifest.getFullPathName().quoted();
    const auto problem = e.evaluate ("utilities.manifestProblem(Engine.loadFromJSON(" + path + "))");

    if (! problem.isString())
        fail ("the manifest check gave no text: " + problem.toString());

    if (problem.toString().isNotEmpty())
    {
        e.settle();
        return 0;
    }

    const auto manifest = e.evaluate ("Engine.loadFromJSON(" + path + ")");
    e.checkAccepted (manifest);

    // The record, as the download writes it.
    e.record.deleteFile();
    e.evaluate ("Engine.dumpAsJSON(Engine.loadFromJSON(" + path + "), " + e.record.getFullPathName().quoted() + ")");
    const auto written = e.evaluate ("JSON.stringify(Engine.loadFromJSON(" + path + "))").toString();
    const auto back = e.evaluate ("JSON.stringify(Engine.loadFromJSON(" + e.record.getFullPathName().quoted() + "))").toString();

    if (back != written)
        fail ("the record reads back as another manifest: " + back.substring (0, 200));

    // What the script posted (console and log lines).
    e.settle();
    return 0;
}
