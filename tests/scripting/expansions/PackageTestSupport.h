#pragma once

// Library packages ("info.vxi") for the tests of full-instrument
// expansions: the payload text form of every part, module trees of the
// product's sine generator, a small PNG, and a fresh machine with the
// product's instance whose expansion folder the test fills.

#include "core/compression/ZCompressor.h"
#include "core/files/ExpansionHandler.h"
#include "core/tree/synth/ModulatorSynthChain.h"
#include "frontend/processor/FrontendProcessor.h"
#include "project/DictionaryProviders.h"
#include "project/EmbeddedProject.h"
#include "scripting/expansions/FullInstrumentExpansion.h"
#include "tests/core/files/ExpansionTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace vantor::test
{

using PlainZCompressor = zstd::ZCompressor<zstd::NoDictionaryProvider<void>>;

// The "Data" text of a payload compressed with the provider's dictionary.
template <typename Provider, typename Source>
juce::String packedText (const Source& source)
{
    juce::MemoryBlock compressed;
    EXPECT_TRUE (zstd::ZCompressor<Provider>().compress (source, compressed).wasOk());
    return compressed.toBase64Encoding();
}

inline juce::ValueTree dataNode (const juce::Identifier& type, const juce::String& data)
{
    juce::ValueTree node (type);
    node.setProperty ("Data", data, nullptr);
    return node;
}

// A preset collection with Factory/Pads/Soft.preset holding the tree.
inline juce::ValueTree presetCollection (const juce::ValueTree& preset)
{
    juce::ValueTree file ("PresetFile");
    file.setProperty ("FileName", "Soft", nullptr).setProperty ("isDirectory", false, nullptr);
    file.appendChild (preset, nullptr);
    juce::ValueTree category ("Category");
    category.setProperty ("FileName", "Pads", nullptr).setProperty ("isDirectory", true, nullptr);
    category.appendChild (file, nullptr);
    juce::ValueTree bank ("Bank");
    bank.setProperty ("FileName", "Factory", nullptr).setProperty ("isDirectory", true, nullptr);
    bank.appendChild (category, nullptr);
    juce::ValueTree collection ("UserPresets");
    collection.appendChild (bank, nullptr);
    return collection;
}

// A root "SynthChain" with one sine generator of that gain (each with the
// four chains every generator holds, in their order).
inline juce::ValueTree sinePreset (const juce::String& chainId, const juce::String& sineId, double gain = 0.5)
{
    const auto processor = [] (const juce::String& type, const juce::String& id)
    {
        juce::ValueTree p ("Processor");
        p.setProperty ("Type", type, nullptr).setProperty ("ID", id, nullptr).setProperty ("Bypassed", false, nullptr);
        p.appendChild (juce::ValueTree ("EditorStates"), nullptr);
        p.appendChild (juce::ValueTree ("ChildProcessors"), nullptr);
        return p;
    };

    const auto generator = [&] (const juce::String& type, const juce::String& id, double g)
    {
        auto p = processor (type, id);
        p.setProperty ("Gain", g, nullptr).setProperty ("Balance", 0.0, nullptr);
        p.setProperty ("VoiceLimit", 64.0, nullptr).setProperty ("KillFadeTime", 20.0, nullptr);

        auto children = p.getChildWithName ("ChildProcessors");
        children.appendChild (processor ("MidiProcessorChain", "Midi Processor"), nullptr);
        children.appendChild (processor ("ModulatorChain", "GainModulation").setProperty ("Intensity", 1.0, nullptr), nullptr);
        children.appendChild (processor ("ModulatorChain", "PitchModulation").setProperty ("Intensity", 0.0, nullptr), nullptr);
        children.appendChild (processor ("EffectChain", "FX"), nullptr);
        return p;
    };

    auto root = generator ("SynthChain", chainId, 1.0);
    root.getChildWithName ("ChildProcessors").appendChild (generator ("SineSynth", sineId, gain), nullptr);
    return root;
}

// Writes the bytes into the file, making its folder.
inline void writeFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize())) << file.getFullPathName();
}

// The ids of the root chain and of its direct children ("Root: A, B").
inline juce::String describeModuleTree (FrontendProcessor& p)
{
    auto* root = p.getRootChain();
    juce::StringArray children;

    for (int i = 0; i < root->getNumChildProcessors(); ++i)
        if (auto* c = root->getChildProcessor (i); c != nullptr && c->getType().toString() != "MidiProcessorChain"
                                                     && c->getType().toString() != "ModulatorChain" && c->getType().toString() != "EffectChain")
            children.add (c->getId());

    return root->getId() + ": " + children.joinIntoString (", ");
}

inline juce::MemoryBlock pngBytes (juce::Colour colour, int size = 4)
{
    juce::Image image (juce::Image::RGB, size, size, true);
    image.clear (image.getBounds(), colour);

    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// A package tree with the metadata's Name and the module tree as "Preset".
inline juce::ValueTree packageWithPreset (const juce::String& name, const juce::ValueTree& preset)
{
    juce::ValueTree package ("FullData");
    package.appendChild (juce::ValueTree ("ExpansionInfo").setProperty ("Name", name, nullptr), nullptr);

    if (preset.isValid())
        package.appendChild (dataNode ("Preset", packedText<PresetDictionaryProvider> (preset)), nullptr);

    return package;
}

// folder/"info.vxi" with the package, as a binary tree or as XML.
inline juce::File writePackageFile (const juce::File& folder, const juce::ValueTree& package, bool asXml = false)
{
    folder.createDirectory();
    const auto file = folder.getChildFile ("info.vxi");

    if (asXml)
    {
        file.replaceWithText (package.toXmlString());
    }
    else
    {
        juce::MemoryOutputStream out;
        package.writeToStream (out);
        file.replaceWithData (out.getData(), out.getDataSize());
    }

    return folder;
}

// A fresh machine whose product instance starts with the embedded preset;
// libraries are written into its expansion folder and found by scan().
struct LibraryMachine
{
    FreshMachine machine;
    std::unique_ptr<FrontendProcessor> processor { FrontendProcessor::create (EmbeddedProject::open()) };

    ExpansionHandler& handler() { return processor->getExpansionHandler(); }
    juce::File expansions() { return expansionFolderOf (machine); }

    void scan() { handler().scanExpansionFolder(); }

    FullInstrumentExpansion* library (const juce::String& name)
    {
        return dynamic_cast<FullInstrumentExpansion*> (handler().getExpansionFromName (name));
    }

    // Writes the package as a library folder and finds it.
    FullInstrumentExpansion* install (const juce::String& folder, const juce::ValueTree& package, bool asXml = false)
    {
        writePackageFile (expansions().getChildFile (folder), package, asXml);
        scan();
        return library (package.getChildWithName ("ExpansionInfo")["Name"].toString());
    }
};

} // namespace vantor::test
