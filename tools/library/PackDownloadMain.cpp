// corvane-pack-download: the maker's side of a library download: packs an
// installed library as the three download archives (".vdx", zip) that the
// product's "add library" fetches, and writes their manifest (".Vsiexp"):
//   <name>_Instrument.vdx  the library's folder (its "info.vxi"), unpacked
//                          into "Expansions/<name>" (location 5)
//   <name>_Samples.vdx     its monoliths, unpacked into the default library
//                          folder (location 0)
//   <name>_Library.vdx     its library file "<name>.cvl" for the library
//                          list and its banners "Images/<name>.png" and
//                          "Images/<name>_Instrument.png", unpacked into the
//                          application-data folder (location 2)
// The manifest names each archive as "<host><file>" and the library in
// "ExpansionName" and "InstrumentSet", so that its samples link to the
// library folder.
//
//   corvane-pack-download --library DIR --samples DIR --host PREFIX --out DIR
//                         --manifest FILE [--quiet]
//
// Exit status 0 when every file was written whole, 1 when one could not be
// (nothing of the run is left then), 2 for a wrong command line.

#include "tools/library/PendingFiles.h"
#include "tools/library/ToolCommandLine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{

const char* const usageText =
    "usage: corvane-pack-download --library DIR --samples DIR --host PREFIX --out DIR\n"
    "                             --manifest FILE [--quiet]\n"
    "\n"
    "Packs the installed library DIR (a folder holding its info.vxi; its name is the\n"
    "library's) with the monoliths of the sample folder as the download archives\n"
    "OUT/<name>_Instrument.vdx, _Samples.vdx and _Library.vdx (the library file and\n"
    "its banner), and writes their manifest FILE (.Vsiexp) with the addresses\n"
    "PREFIX<file> (PREFIX: the download host and \"/\").\n"
    "Exit status: 0 when everything was written, 1 when it was not, 2 for a wrong\n"
    "command line.\n";

const vantor::harness::ToolCommandLine commandLine { "corvane-pack-download", usageText, false,
                                                     { { "--library" }, { "--samples" }, { "--host" }, { "--out" },
                                                       { "--manifest" }, { "--quiet", false } } };

bool isPlainName (const juce::String& name)
{
    return name.isNotEmpty() && name != "." && ! name.contains ("..")
           && name.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-");
}

struct Entry
{
    juce::String path;
    juce::MemoryBlock bytes;
};

juce::MemoryBlock zipOf (const juce::Array<Entry>& entries)
{
    juce::ZipFile::Builder builder;

    for (const auto& e : entries)
        builder.addEntry (new juce::MemoryInputStream (e.bytes, true), 9, e.path, juce::Time (2026, 0, 1, 12, 0));

    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

juce::MemoryBlock textBytes (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); }

// A banner of the library list (424 x 216 for the library, 424 x 80 for
// its instrument): the colour with a lighter band across.
juce::MemoryBlock banner (juce::Colour colour, int height)
{
    juce::Image image (juce::Image::ARGB, 424, height, true);
    juce::Graphics g (image);
    g.fillAll (colour);
    g.setColour (colour.brighter (0.6f));
    g.fillRect (0, height / 3, 424, height / 3);

    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

} // namespace

int main (int argc, char* argv[])
{
    juce::File library, samples, out, manifestFile;
    juce::String host;
    bool quiet = false;
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    const auto ended = commandLine.read (argc, argv, quiet, [&] (const juce::String& option, const juce::String& value) -> juce::String
    {
        if (option == "--library")
            library = cwd.getChildFile (value);
        else if (option == "--samples")
            samples = cwd.getChildFile (value);
        else if (option == "--host")
            host = value;
        else if (option == "--out")
            out = cwd.getChildFile (value);
        else if (option == "--manifest")
            manifestFile = cwd.getChildFile (value);
        else
            return "unknown option " + option;

        return {};
    });

    if (ended.has_value())
        return *ended;

    if (library == juce::File() || samples == juce::File() || out == juce::File() || manifestFile == juce::File() || host.isEmpty())
        return commandLine.usage ("--library, --samples, --host, --out and --manifest are needed");

    if (! host.endsWithChar ('/') || ! isPlainName (host.dropLastCharacters (1)))
        return commandLine.usage ("--host needs a host name followed by \"/\", not " + host.quoted());

    const auto name = library.getFileName();
    const auto package = library.getChildFile ("info.vxi");

    if (! isPlainName (name))
    {
        std::cerr << "corvane-pack-download: the library's folder name " << name.quoted() << " is no plain folder name (letters, digits, \".\", \"_\", \"-\")" << std::endl;
        return 1;
    }

    if (! package.existsAsFile() || ! samples.isDirectory())
    {
        std::cerr << "corvane-pack-download: " << (package.existsAsFile() ? samples : package).getFullPathName() << " does not exist" << std::endl;
        return 1;
    }

    const juce::ScopedJuceInitialiser_GUI juce;

    juce::Array<Entry> instrument, monoliths, metadata;
    juce::MemoryBlock packageBytes;

    // A file that does not read whole would be packed short.
    const auto unreadable = [] (const juce::File& f)
    {
        std::cerr << "corvane-pack-download: " << f.getFullPathName() << " could not be read" << std::endl;
        return 1;
    };

    if (! package.loadFileAsData (packageBytes))
        return unreadable (package);

    instrument.add ({ "info.vxi", packageBytes });

    for (const auto& f : samples.findChildFiles (juce::File::findFiles, false))
    {
        if (f.getFileName().startsWithChar ('.') || f.getFileName() == "LinkWindows")
            continue;

        juce::MemoryBlock bytes;

        if (! f.loadFileAsData (bytes))
            return unreadable (f);

        monoliths.add ({ f.getFileName(), bytes });
    }

    if (monoliths.isEmpty())
    {
        std::cerr << "corvane-pack-download: the sample folder " << samples.getFullPathName() << " holds no monoliths" << std::endl;
        return 1;
    }

    // The library list's entry: one library with its one instrument.
    auto* instrumentEntry = new juce::DynamicObject();
    instrumentEntry->setProperty ("InstName", name);
    instrumentEntry->setProperty ("ExpName", name);
    instrumentEntry->setProperty ("LoadImage", name + "_Instrument.png");
    instrumentEntry->setProperty ("TextColour", "0xFFFFFFFF");
    instrumentEntry->setProperty ("TextXPosition", 20);

    auto* libraryEntry = new juce::DynamicObject();
    libraryEntry->setProperty ("Name", name);
    libraryEntry->setProperty ("LibImage", name + ".png");
    libraryEntry->setProperty ("SourceFile", name + ".cvl");
    libraryEntry->setProperty ("Sequence", 0);
    libraryEntry->setProperty ("DisplayState", 1);
    libraryEntry->setProperty ("Categories", juce::Array<juce::var>());
    libraryEntry->setProperty ("Instruments", juce::Array<juce::var> { juce::var (instrumentEntry) });

    metadata.add ({ name + ".cvl", textBytes (juce::JSON::toString (juce::var (libraryEntry))) });
    metadata.add ({ "Images/" + name + ".png", banner (juce::Colour (0xFF3A5A8C), 216) });
    metadata.add ({ "Images/" + name + "_Instrument.png", banner (juce::Colour (0xFF6A2A6A), 80) });

    struct Archive
    {
        juce::String file;
        juce::MemoryBlock bytes;
        int location;
        juce::String contents;
    };

    const Archive archives[] = { { name + "_Instrument.vdx", zipOf (instrument), 5, "the instrument" },
                                 { name + "_Samples.vdx", zipOf (monoliths), 0, "the samples" },
                                 { name + "_Library.vdx", zipOf (metadata), 2, "the library list entry" } };

    auto* manifest = new juce::DynamicObject();
    manifest->setProperty ("Type", "Expansion");
    manifest->setProperty ("ExpansionName", name);
    manifest->setProperty ("InstrumentSet", juce::Array<juce::var> { name });

    juce::int64 total = 0;
    juce::Array<juce::var> steps;
    vantor::harness::PendingFiles pending;
    juce::String error;

    for (const auto& a : archives)
    {
        auto* step = new juce::DynamicObject();
        step->setProperty ("downloadFileName", host + a.file);
        step->setProperty ("downloadFileDestination", a.file);
        step->setProperty ("downloadFileContents", a.contents);
        step->setProperty ("installDestination", a.location);
        steps.add (juce::var (step));
        total += (juce::int64) a.bytes.getSize();

        if (! pending.add (out.getChildFile (a.file), a.bytes, error))
        {
            std::cerr << "corvane-pack-download: " << error << std::endl;
            return 1;
        }
    }

    // Megabytes, at least one: what the download and the install need.
    const auto megabytes = (int) juce::jmax ((juce::int64) 1, (total * 2) / (1024 * 1024) + 1);
    manifest->setProperty ("downloadSpace", megabytes);
    manifest->setProperty ("samplerSpace", megabytes);
    manifest->setProperty ("setupSteps", steps);

    if (! pending.add (manifestFile, textBytes (juce::JSON::toString (juce::var (manifest))), error) || ! pending.commit (error))
    {
        std::cerr << "corvane-pack-download: " << error << std::endl;
        return 1;
    }

    if (! quiet)
        for (const auto& a : archives)
            std::cout << out.getChildFile (a.file).getFullPathName() << " (" << a.bytes.getSize() << " bytes, location " << a.location << ")" << std::endl;

    return 0;
}
