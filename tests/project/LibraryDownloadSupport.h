#pragma once

// The download-and-install test machine: a library home (its link file
// names a library folder of its own), a loopback server that the product's
// downloads are pointed at (the manifests carry the download host's prefix,
// the base address is the server's), the chooser seam answered from a
// queue, and the archives of a small library: its package ("info.vxi", a
// sine instrument) for the expansion folder, a monolith for the library
// folder, and its library file with its banner for the application-data
// folder.

#include "tests/project/LibraryBrowserSupport.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/display/RecordingDialogs.h"
#include "scripting/api/server/GlobalServer.h"
#include "scripting/processors/JavascriptThreadPool.h"

namespace vantor::test
{

// A zip archive of the entries (path inside the archive, bytes).
inline juce::MemoryBlock zipOf (const std::vector<std::pair<juce::String, juce::MemoryBlock>>& entries)
{
    juce::ZipFile::Builder builder;

    for (const auto& [path, bytes] : entries)
        builder.addEntry (new juce::MemoryInputStream (bytes, true), 0, path, juce::Time (2026, 0, 1, 12, 0));

    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

inline juce::MemoryBlock bytesOf (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); }

// Bytes that no two archives share and a partial download cannot fake.
inline juce::MemoryBlock noise (int size, int seed)
{
    juce::MemoryBlock block ((size_t) size);
    juce::Random random (seed);

    for (int i = 0; i < size; ++i)
        static_cast<juce::uint8*> (block.getData())[i] = (juce::uint8) random.nextInt (256);

    return block;
}

struct DownloadHome : LibraryHome
{
    static constexpr const char* libraryName = "CorvaneDemo";

    DownloadHome() { http.setRoute ("/online", LoopbackHttpServer::text ("online")); }

    // The processor goes before the server and the dialog handler.
    ~DownloadHome() { processor.reset(); }

    // The product started, its downloads pointed at the server and its
    // online check at the server's page.
    void startPointed()
    {
        start();
        eval ("download.setBaseAddress(" + http.getBaseUrl().quoted() + ")");
        globalServer().setOnlineCheckAddresses ({ http.getBaseUrl() + "online" });
    }

    GlobalServer& globalServer() const { return processor->getJavascriptThreadPool().getGlobalServer(); }

    juce::File downloads() const { return libraryFolder.getChildFile ("Corvane Downloads"); }

    // The archives: served under "/lib/<name>" and listed in this order.
    struct Archive
    {
        juce::String name;
        juce::MemoryBlock bytes;
        int code;
        juce::String folder;
    };

    // The library's three archives: the package for the expansion folder
    // (5), its monolith for the library folder (0) and its library file
    // with the banner for the application-data folder (2).
    std::vector<Archive> libraryArchives() const
    {
        const auto preset = envelopedSinePreset ("Lib Demo", "Sine Demo");
        juce::MemoryOutputStream package;
        packageWithPreset (libraryName, preset).writeToStream (package);

        const auto cvl = juce::String (R"({ "Name": "Corvane Demo", "LibImage": "demo_banner.png", "SourceFile": "CorvaneDemo.cvl",
            "Sequence": 0, "DisplayState": 1, "Categories": [], "Instruments": [
              { "InstName": "Demo Tones", "ExpName": "CorvaneDemo", "LoadImage": "demo_banner.png", "TextColour": "0xFFFFFFFF", "TextXPosition": 20 } ] })");

        return { { "Demo_Instrument.vdx", zipOf ({ { "info.vxi", package.getMemoryBlock() } }), 5, "" },
                 { "Demo_Samples.vdx", zipOf ({ { "DemoTones.ch1", noise (300000, 1) } }), 0, "" },
                 { "Demo_Library.vdx", zipOf ({ { "CorvaneDemo.cvl", bytesOf (cvl) },
                                                { "Images/demo_banner.png", pngOf (juce::Colour (0xFF3A5A8C), 424, 216) } }), 2, "" } };
    }

    static juce::MemoryBlock pngOf (juce::Colour colour, int width, int height)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics (image).fillAll (colour);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        return out.getMemoryBlock();
    }

    // Started and pointed, the library's archives served.
    std::vector<Archive> startServingTheLibrary()
    {
        startPointed();
        auto archives = libraryArchives();
        serve (archives);
        return archives;
    }

    // The archive in the download folder, as an earlier download left it.
    void placeDownloaded (const Archive& a) const
    {
        downloads().createDirectory();
        writeFile (downloads().getChildFile (a.name), a.bytes);
    }

    // Serves the archives under "/lib/".
    void serve (const std::vector<Archive>& archives)
    {
        for (const auto& a : archives)
            http.setRoute ("/lib/" + a.name, LoopbackHttpServer::bytes (a.bytes));
    }

    // The manifest of the archives, as the product's host names them.
    static juce::var manifestOf (const std::vector<Archive>& archives, double downloadSpace = 10, double samplerSpace = 10)
    {
        auto* root = new juce::DynamicObject();
        root->setProperty ("Type", "Expansion");
        root->setProperty ("ExpansionName", libraryName);
        root->setProperty ("InstrumentSet", juce::Array<juce::var> { libraryName });
        root->setProperty ("downloadSpace", downloadSpace);
        root->setProperty ("samplerSpace", samplerSpace);

        juce::Array<juce::var> steps;

        for (const auto& a : archives)
        {
            auto* step = new juce::DynamicObject();
            step->setProperty ("downloadFileName", "localhost/lib/" + a.name);
            step->setProperty ("downloadFileDestination", a.name);
            step->setProperty ("downloadFileContents", "Contents of " + a.name);
            step->setProperty ("installDestination", a.code);

            if (a.folder.isNotEmpty())
                step->setProperty ("ExpansionFolder", a.folder);

            steps.add (juce::var (step));
        }

        root->setProperty ("setupSteps", steps);
        return juce::var (root);
    }

    // The manifest file the user picks.
    juce::File writeManifest (const juce::var& manifest, const juce::String& name = "Demo.Vsiexp") const
    {
        const auto file = machine.home.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText (juce::JSON::toString (manifest)));
        return file;
    }

    // "add library", BROWSE answered with the file, ACCEPT.
    void addLibrary (const juce::File& manifestFile)
    {
        press ("AddLibraryButton");
        dialogs.fileAnswers.push_back ({ manifestFile });
        press ("BrowseForExpFileButton");
        EXPECT_TRUE (pumpUntil ([&] { return text ("ExpFileResult") == manifestFile.getFullPathName(); }))
            << "the chosen file in ExpFileResult, not " << text ("ExpFileResult");
        press ("AcceptExpFileButton");
    }

    bool waitForLabel2 (const juce::String& expected, int timeoutMs = 20000) const
    {
        return pumpUntil ([&] { return text ("DownloadInstallProgressLabel2") == expected; }, timeoutMs);
    }

    // The install's end: the last texts, the downloads removed, the record
    // written.
    bool waitForCompletion (int timeoutMs = 30000) const
    {
        return pumpUntil ([&] { return text ("DownloadInstallProgressLabel2") == completeText() && log().contains ("Install completed......"); },
                          timeoutMs);
    }

    // Label 3 shows at least this much of the running download.
    bool waitForPercent (int percent, int timeoutMs = 20000) const
    {
        return pumpUntil ([&] {
            const auto t = text ("DownloadInstallProgressLabel3");
            return t.startsWith ("Complete:") && t.fromFirstOccurrenceOf (":", false, false).getIntValue() >= percent;
        }, timeoutMs);
    }

    juce::var record() const { return read ("expansionManifest.json"); }

    juce::String statesOfRecord() const
    {
        juce::StringArray states;

        const auto r = record();

        if (auto* steps = r["setupSteps"].getArray())
            for (const auto& s : *steps)
                states.add (s["status"].toString());

        return states.joinIntoString (",");
    }

    static const juce::String completeText() { return " Download and install of all data is now complete."; }

    LoopbackHttpServer http;
    RecordingDialogs dialogs;
    platform::ScopedDialogHandler dialogScope { dialogs };
};

} // namespace vantor::test
