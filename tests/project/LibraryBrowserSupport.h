#pragma once

// The library list's test machine: a fresh home whose application-data
// folder the test fills with metadata files ("*.cvl", "*.cvi"), banners in
// "Images" and file-based libraries in "Expansions" (each a package whose
// instrument is a sine generator), and the product's processor made as the
// plug-in makes it, started once the files are in place.

#include "core/files/ExpansionHandler.h"
#include "frontend/processor/FrontendProcessor.h"
#include "project/EmbeddedProject.h"
#include "scripting/content/ScriptingContent.h"
#include "scripting/content/components/ScriptPanel.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/scripting/expansions/PackageTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantor::test
{

struct LibraryHome
{
    LibraryHome()
    {
        images().createDirectory();
        expansions().createDirectory();
    }

    ~LibraryHome() { processor.reset(); }

    juce::File appData() const { return machine.appData(); }
    juce::File images() const { return appData().getChildFile ("Images"); }
    juce::File expansions() const { return appData().getChildFile ("Expansions"); }
    juce::File logFile() const { return appData().getChildFile ("Log.txt"); }

    // A metadata file of the application-data folder.
    void write (const juce::String& fileName, const juce::String& text) const
    {
        EXPECT_TRUE (appData().getChildFile (fileName).replaceWithText (text)) << fileName;
    }

    juce::var read (const juce::String& fileName) const { return juce::JSON::parse (appData().getChildFile (fileName)); }

    // A banner of one colour, with a lighter band across its middle so that
    // a scaled or misplaced drawing shows.
    void writeBanner (const juce::String& fileName, juce::Colour colour, int width, int height) const
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        g.fillAll (colour);
        g.setColour (colour.brighter (0.6f));
        g.fillRect (0, height / 3, width, height / 3);

        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        writeFile (images().getChildFile (fileName), out.getMemoryBlock());
    }

    // A library in "Expansions" whose instrument is a sine generator.
    void installLibrary (const juce::String& name, double gain = 0.5) const
    {
        writePackageFile (expansions().getChildFile (name), packageWithPreset (name, sinePreset ("Lib " + name, "Sine " + name, gain)));
    }

    void start() { processor.reset (FrontendProcessor::create (EmbeddedProject::open())); }

    JavascriptMidiProcessor& interface() const
    {
        auto* script = processor->findInterfaceScriptProcessor();
        EXPECT_NE (script, nullptr);
        return *script;
    }

    ScriptingApi::Content& content() const { return *interface().getScriptingContent(); }

    // The value of an expression in the interface script ("error: ..." when
    // it throws).
    juce::var eval (const juce::String& expression) const
    {
        try
        {
            return interface().getEngine()->evaluate (expression);
        }
        catch (const juce::String& s)
        {
            return "error: " + s;
        }
    }

    juce::String json (const juce::String& expression) const { return juce::JSON::toString (eval (expression), true); }

    ScriptingApi::Content::ScriptComponent* component (const juce::String& name) const
    {
        return content().getComponentWithName (juce::Identifier (name));
    }

    juce::var property (const juce::String& name, const char* id) const
    {
        auto* c = component (name);
        return c != nullptr ? c->getPropertyByName (id) : juce::var();
    }

    bool visible (const juce::String& name) const { return (bool) property (name, "visible"); }
    int y (const juce::String& name) const { return (int) property (name, "y"); }

    // The list laid out as a paint of the list does it.
    void layout() const { eval ("LibraryManagement.repaintList()"); }

    juce::String log() const { return logFile().loadFileAsString(); }

    FreshMachine machine;
    std::unique_ptr<FrontendProcessor> processor;
};

} // namespace vantor::test
