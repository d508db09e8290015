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
#include "scripting/content/components/displays/ScriptPanel.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/scripting/expansions/PackageTestSupport.h"
#include "tests/support/TestSupport.h"
#include "ui/controls/BorderPanel.h"
#include "ui/interface/ScriptContentComponent.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantor::test
{

// An instrument: a sine generator that sounds while a key is held (a simple
// envelope in its gain chain).
inline juce::ValueTree envelopedSinePreset (const juce::String& chainId, const juce::String& sineId, double gain = 0.5)
{
    auto preset = sinePreset (chainId, sineId, gain);
    auto sine = preset.getChildWithName ("ChildProcessors").getChildWithProperty ("Type", "SineSynth");
    auto gainChain = sine.getChildWithName ("ChildProcessors").getChildWithProperty ("ID", "GainModulation");

    juce::ValueTree envelope ("Processor");
    envelope.setProperty ("Type", "SimpleEnvelope", nullptr).setProperty ("ID", "Envelope", nullptr).setProperty ("Bypassed", false, nullptr);
    envelope.setProperty ("Intensity", 1.0, nullptr).setProperty ("Monophonic", 0.0, nullptr).setProperty ("Retrigger", 1.0, nullptr);
    envelope.setProperty ("Attack", 0.0, nullptr).setProperty ("Release", 10.0, nullptr).setProperty ("LinearMode", 1.0, nullptr);
    envelope.appendChild (juce::ValueTree ("EditorStates"), nullptr);
    envelope.appendChild (juce::ValueTree ("ChildProcessors"), nullptr);
    gainChain.getChildWithName ("ChildProcessors").appendChild (envelope, nullptr);
    return preset;
}

// The peak of a block of the processor.
inline float renderBlock (FrontendProcessor& p, juce::MidiBuffer midi = {})
{
    juce::AudioBuffer<float> audio (2, 512);
    audio.clear();
    p.processBlock (audio, midi);
    return audio.getMagnitude (0, 0, 512);
}

// The peak of note 69 played through the processor, once the host has
// played its first blocks (the engine takes notes once it runs).
inline float playNote (FrontendProcessor& p)
{
    p.prepareToPlay (44100.0, 512);
    renderBlock (p);
    pumpFor (100);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
    float peak = renderBlock (p, midi);

    for (int block = 0; block < 20; ++block)
        peak = juce::jmax (peak, renderBlock (p));

    return peak;
}

struct LibraryHome
{
    // The link file names a library folder of the home, so that the check
    // of the library folder at start finds one.
    LibraryHome()
    {
        images().createDirectory();
        expansions().createDirectory();
        libraryFolder.createDirectory();
        linkTo (libraryFolder.getFullPathName());
    }

    ~LibraryHome() { processor.reset(); }

    juce::File appData() const { return machine.appData(); }
    juce::File images() const { return appData().getChildFile ("Images"); }
    juce::File expansions() const { return appData().getChildFile ("Expansions"); }
    juce::File logFile() const { return appData().getChildFile ("Log.txt"); }
    juce::File linkFile() const { return appData().getChildFile ("LinkWindows"); }

    // The link file holding exactly the value.
    void linkTo (const juce::String& value) const { EXPECT_TRUE (linkFile().replaceWithText (value, false, false, "\n")); }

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

    // A library in "Expansions" whose instrument is a sine generator that
    // sounds while a key is held (a simple envelope in its gain chain).
    void installLibrary (const juce::String& name, double gain = 0.5) const
    {
        writePackageFile (expansions().getChildFile (name), packageWithPreset (name, envelopedSinePreset ("Lib " + name, "Sine " + name, gain)));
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

    // A control's changed() from the message thread reaches its callback
    // at the next tick of the content's update dispatcher.
    void deliverControlChanges() const { content().getUpdateDispatcher()->timerCallback(); }

    juce::String log() const { return logFile().loadFileAsString(); }

    // A control set to the value (a momentary button pressed: 1) and its
    // control callback run, as a change in the interface does.
    void press (const juce::String& name, double value = 1) const
    {
        eval ("Content.getComponent(" + name.quoted() + ").setValue(" + juce::String (value, 17) + ")");
        eval ("Content.getComponent(" + name.quoted() + ").changed()");
        deliverControlChanges();
    }

    juce::String text (const juce::String& name) const { return property (name, "text").toString(); }

    // The pop-up's title and text ("" while it is hidden).
    juce::String message() const
    {
        if (! visible ("VSDialogPanel"))
            return {};

        return eval ("Content.getComponent(\"VSDialogPanel\").data.title").toString() + " / "
               + eval ("Content.getComponent(\"VSDialogPanel\").data.text").toString();
    }

    FreshMachine machine;
    juce::File libraryFolder { machine.home.getChildFile ("Library Folder") };
    std::unique_ptr<FrontendProcessor> processor;
};

// The standard library collection of the tests. Installed: Velvet, Glass,
// Ember, Horns, Flute.
// - "A_Strings.cvl": "Velmora Strings" (Sequence 0, open), categories "Pad"
//   (open: Velvet with the tag "Warm", Glass with "Bright") and "Keys"
//   (closed: Ember with "warm").
// - "B_Brass.cvl": "Brass" (Sequence 1, open), directly Horns and Tuba (not
//   installed).
// - "C_Ghost.cvl": "Ghost" (Sequence 2), only Phantom (not installed).
// - "Solo1.cvi" Flute, "Solo2.cvi" Horns (listed by Brass), "Solo3.cvi" Oboe
//   (not installed).
// Banners: every library and instrument has one except Glass.
inline void writeStandardLibraries (LibraryHome& home)
{
    for (const auto* name : { "Velvet", "Glass", "Ember", "Horns", "Flute" })
        home.installLibrary (name);

    home.write ("A_Strings.cvl", R"({ "Name": "Velmora Strings", "LibImage": "lib_strings.png", "SourceFile": "A_Strings.cvl",
        "Sequence": 0, "DisplayState": 1, "Instruments": [],
        "Categories": [
          { "CatUniqueName": "strings_pad", "CatDisplayName": "Pad", "DisplayState": 1, "Instruments": [
            { "InstName": "Velvet", "ExpName": "Velvet", "LoadImage": "velvet.png", "TextColour": "0xFFFFFFFF", "TextXPosition": 12, "InstTags": [ "Warm", "Soft" ] },
            { "InstName": "Glass", "ExpName": "Glass", "LoadImage": "glass.png", "TextColour": "0xFFFFE0A0", "TextXPosition": 12, "InstTags": [ "Bright" ] } ] },
          { "CatUniqueName": "strings_keys", "CatDisplayName": "Keys", "DisplayState": 0, "Instruments": [
            { "InstName": "Ember", "ExpName": "Ember", "LoadImage": "ember.png", "TextColour": "0xFFFFFFFF", "TextXPosition": 12, "InstTags": [ "warm" ] } ] } ] })");

    home.write ("B_Brass.cvl", R"({ "Name": "Brass", "LibImage": "lib_brass.png", "SourceFile": "B_Brass.cvl", "Sequence": 1,
        "DisplayState": 1, "Categories": [], "Instruments": [
          { "InstName": "Horns", "ExpName": "Horns", "LoadImage": "horns.png", "TextColour": "0xFFFFFFFF", "TextXPosition": 20 },
          { "InstName": "Tuba", "ExpName": "Tuba", "LoadImage": "tuba.png", "TextColour": "0xFFFFFFFF", "TextXPosition": 20 } ] })");

    home.write ("C_Ghost.cvl", R"({ "Name": "Ghost", "LibImage": "lib_ghost.png", "SourceFile": "C_Ghost.cvl", "Sequence": 2,
        "DisplayState": 0, "Categories": [], "Instruments": [
          { "InstName": "Phantom", "ExpName": "Phantom", "LoadImage": "phantom.png", "TextColour": "0xFFFFFFFF", "TextXPosition": 20 } ] })");

    home.write ("Solo1.cvi", R"({ "InstName": "Flute", "ExpName": "Flute", "LoadImage": "flute.png", "TextColour": "0xFFB0E0FF", "TextXPosition": 30, "InstTags": [ "Air" ] })");
    home.write ("Solo2.cvi", R"({ "InstName": "Horns", "ExpName": "Horns", "LoadImage": "horns.png", "TextColour": "0xFFFFFFFF", "TextXPosition": 20 })");
    home.write ("Solo3.cvi", R"({ "InstName": "Oboe", "ExpName": "Oboe", "LoadImage": "oboe.png", "TextColour": "0xFFFFFFFF", "TextXPosition": 20 })");

    home.writeBanner ("lib_strings.png", juce::Colour (0xFF3A5A8C), 424, 216);
    home.writeBanner ("lib_brass.png", juce::Colour (0xFF8C6A2A), 424, 216);
    home.writeBanner ("LibrarySingleInstruments.png", juce::Colour (0xFF2A7A5A), 424, 216);
    home.writeBanner ("velvet.png", juce::Colour (0xFF6A2A6A), 424, 80);
    home.writeBanner ("ember.png", juce::Colour (0xFF8A3A1A), 424, 80);
    home.writeBanner ("horns.png", juce::Colour (0xFF5A4A1A), 424, 80);
    home.writeBanner ("flute.png", juce::Colour (0xFF1A4A6A), 424, 80);
    home.writeBanner ("ImageNotFound.png", juce::Colour (0xFF404040), 424, 80);
}

// Mouse events for a row's widget, as the widget gets them from JUCE.
inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position, juce::Point<float> down, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, down, now, clicks, position != down);
}

// The interface's widgets (without a window): the rows' widgets take the
// mouse events the tests send.
struct LibraryWidgets
{
    explicit LibraryWidgets (LibraryHome& h) : home (h)
    {
        cc = std::make_unique<ScriptContentComponent> (h.interface());
        cc->setSize (1145, 594);
    }

    BorderPanel& row (const juce::String& name) const
    {
        auto* widget = dynamic_cast<BorderPanel*> (cc->getComponentFor (home.component (name)));
        EXPECT_NE (widget, nullptr) << name;
        return *widget;
    }

    // A press at (x, y), moves by (dx, dy) in steps, a release there.
    void drag (const juce::String& name, juce::Point<float> from, juce::Point<float> by) const
    {
        auto& w = row (name);
        w.mouseDown (mouseEvent (w, from, from));

        for (int step = 1; step <= 4; ++step)
            w.mouseDrag (mouseEvent (w, from + by * ((float) step / 4.0f), from));

        w.mouseUp (mouseEvent (w, from + by, from));
    }

    void doubleClick (const juce::String& name, juce::Point<float> at) const
    {
        auto& w = row (name);
        w.mouseDown (mouseEvent (w, at, at));
        w.mouseUp (mouseEvent (w, at, at));
        w.mouseDown (mouseEvent (w, at, at, 2));
        w.mouseDoubleClick (mouseEvent (w, at, at, 2));
        w.mouseUp (mouseEvent (w, at, at, 2));
    }

    LibraryHome& home;
    std::unique_ptr<ScriptContentComponent> cc;
};


} // namespace vantor::test
