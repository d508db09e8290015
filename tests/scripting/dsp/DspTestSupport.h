#pragma once

// Script DSP modules for the tests: an in-process library "testlib" with
// modules that note what reaches them, the fixture library files built by
// the tests (tests/support/dsplibrary) placed into the test home's library
// folder, and a script engine with a "Libraries" object of a script
// processor that runs one text at a time.

#include "scripting/dsp/DspFactory.h"
#include "scripting/dsp/DspInstance.h"
#include "scripting/engine/VantorJavascriptEngine.h"
#include "tests/scripting/processors/ScriptProcessorTestSupport.h"
#include "ui/data/VariantBuffer.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace vantor::test
{

// "probe": Gain (index 0, 1) and Offset (index 1, 0) applied to every
// channel; it keeps the first channel's input of the last block, the text
// bytes it was given, and counts its destructions. Constants: "Gain",
// "Offset" (the indexes), "Table" (a buffer of block size floats taken anew
// at each prepare) and "Label" (a text).
struct ProbeModule : public DspBaseObject
{
    static inline std::atomic<int> destroyed { 0 };

    ~ProbeModule() override { ++destroyed; }

    void prepareToPlay (double, int32_t blockSize) override
    {
        table.assign ((size_t) blockSize, 0.5f);
        input.assign ((size_t) blockSize, 0.0f);
    }

    void processBlock (float** data, int32_t numChannels, int32_t numSamples) override
    {
        lastChannels = numChannels;
        lastSamples = numSamples;

        for (int i = 0; i < numSamples && i < (int) input.size(); ++i)
            input[(size_t) i] = data[0][i];

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                data[c][i] = data[c][i] * gain + offset;
    }

    int32_t getNumParameters() const override { return 2; }
    float getParameter (int32_t index) const override { return index == 0 ? gain : (index == 1 ? offset : -1.0f); }

    void setParameter (int32_t index, float v) override
    {
        if (index == 0)
            gain = v;
        else if (index == 1)
            offset = v;
    }

    const char* getStringParameter (int32_t, uint64_t& length) override
    {
        length = text.size();
        return text.data();
    }

    void setStringParameter (int32_t, const char* bytes, uint64_t length) override { text.assign (bytes, bytes + length); }

    int32_t getNumConstants() const override { return 4; }

    void getConstantId (int32_t index, char* name, int32_t& length) const override
    {
        static const char* names[] = { "Gain", "Offset", "Table", "Label" };
        std::strcpy (name, names[index]);
        length = (int32_t) std::strlen (names[index]);
    }

    bool getBufferConstant (int32_t index, float*& data, int32_t& size) override
    {
        if (index != 2)
            return false;

        data = table.empty() ? nullptr : table.data();
        size = (int32_t) table.size();
        return true;
    }

    bool getTextConstant (int32_t index, char* buffer, uint64_t& length) const override
    {
        if (index != 3)
            return false;

        std::strcpy (buffer, "probe");
        length = 5;
        return true;
    }

    float gain = 1.0f, offset = 0.0f;
    int lastChannels = 0, lastSamples = 0;
    std::vector<float> table, input;
    std::vector<char> text;
};

// "quirks": constants whose names misbehave: bytes 128..255 ("A", 0xC4,
// 0xFF), a name said to be 300 bytes long that fills all 64 bytes, and a
// name whose first byte is zero (its number constant 2.5 is dropped into
// the next free slot's place).
struct QuirksModule : public DspBaseObject
{
    void prepareToPlay (double, int32_t) override {}
    void processBlock (float**, int32_t, int32_t) override {}
    int32_t getNumParameters() const override { return 0; }
    float getParameter (int32_t) const override { return 0.0f; }
    void setParameter (int32_t, float) override {}

    int32_t getNumConstants() const override { return 3; }

    void getConstantId (int32_t index, char* name, int32_t& length) const override
    {
        if (index == 0)
        {
            const unsigned char bytes[] = { 'A', 0xC4, 0xFF, 0 };
            std::memcpy (name, bytes, sizeof (bytes));
            length = 3;
        }
        else if (index == 1)
        {
            std::memset (name, 'x', DspBaseObject::constantIdBytes);
            length = 300;
        }
        else
        {
            name[0] = 0;
            length = 4;
        }
    }

    bool getIntegerConstant (int32_t index, int32_t& value) const override
    {
        if (index > 1)
            return false;

        value = 7 + index;
        return true;
    }

    bool getNumberConstant (int32_t index, float& value) const override
    {
        value = 2.5f;
        return index == 2;
    }
};

// "gapped": a nameless integer constant before the buffer constant "Data"
// (block size floats taken anew at each prepare), so the buffer sits in
// constant slot 0 while it is the module's constant 1.
struct GappedModule : public DspBaseObject
{
    void prepareToPlay (double, int32_t blockSize) override { data.assign ((size_t) blockSize, 0.25f); }
    void processBlock (float**, int32_t, int32_t) override {}
    int32_t getNumParameters() const override { return 0; }
    float getParameter (int32_t) const override { return 0.0f; }
    void setParameter (int32_t, float) override {}

    int32_t getNumConstants() const override { return 2; }

    void getConstantId (int32_t index, char* name, int32_t& length) const override
    {
        name[0] = 0;
        length = 0;

        if (index == 1)
        {
            std::strcpy (name, "Data");
            length = 4;
        }
    }

    bool getIntegerConstant (int32_t index, int32_t& value) const override
    {
        value = 3;
        return index == 0;
    }

    bool getBufferConstant (int32_t index, float*& buffer, int32_t& size) override
    {
        if (index != 1)
            return false;

        buffer = data.empty() ? nullptr : data.data();
        size = (int32_t) data.size();
        return true;
    }

    std::vector<float> data;
};

struct TestDspLibrary : public StaticDspFactory
{
    TestDspLibrary() { registerModules(); }

    juce::Identifier getId() const override { return "testlib"; }

    void registerModules() override
    {
        registerModule ("probe", [] () -> DspBaseObject* { return new ProbeModule(); });
        registerModule ("quirks", [] () -> DspBaseObject* { return new QuirksModule(); });
        registerModule ("gapped", [] () -> DspBaseObject* { return new GappedModule(); });
    }
};

// The module of an instance (the test knows its class).
template <typename Module>
Module& moduleOf (DspInstance& instance)
{
    return *static_cast<Module*> (instance.getModuleForTests());
}

// A new instance of the test library's module, initialised.
inline DspInstance::Ptr createTestInstance (DspFactory& library, const juce::String& name, ProcessorWithScriptingContent* p = nullptr)
{
    DspInstance::Ptr instance (new DspInstance (&library, name));

    if (p != nullptr)
        instance->setProcessor (p);

    instance->setDebugId (name);
    instance->initialise();
    return instance;
}

// A buffer of n samples holding the value.
inline juce::var bufferOf (int n, float value = 0.0f)
{
    VariantBuffer::Ptr b (new VariantBuffer (n));
    b->fillUnsanitised (value);
    return juce::var (b.get());
}

inline VariantBuffer& samplesOf (const juce::var& v) { return *VariantBuffer::getBuffer (v); }

// The fixture library files.
inline juce::File fixtureLibraryFile() { return juce::File (CORVANE_FIXTURE_DSP_LIBRARY); }
inline juce::File brokenLibraryFile() { return juce::File (CORVANE_BROKEN_DSP_LIBRARY); }

// The product's library folder of the test home, emptied (or removed).
inline juce::File freshLibraryFolder (bool create)
{
    auto folder = DynamicDspFactory::getLibraryFolder();
    folder.deleteRecursively();

    if (create)
        folder.createDirectory();

    return folder;
}

// A copy of a library file in the folder under the name the loader gives
// that library name ("<name>_x64.so"), so that each test's file is opened
// afresh.
inline juce::File placeLibrary (const juce::File& source, const juce::File& folder, const juce::String& name)
{
    const auto target = folder.getChildFile (name + "_x64.so");
    folder.createDirectory();
    source.copyFileTo (target);
    return target;
}

// A script engine of the fixture's script processor with its own
// "Libraries" object; run() executes a text, value() evaluates one.
struct LibraryScripts : public ScriptProcessorFixture
{
    LibraryScripts() : engine (script, &mc)
    {
        engine.registerNativeObject ("Libraries", juce::var (new DspFactory::LibraryLoader (script)));
        engine.registerNativeObject ("Buffer", juce::var (new VariantBuffer::Factory()));
    }

    // The error message of the text (empty when it ran).
    juce::String run (const juce::String& code)
    {
        const auto r = engine.executeCode (code, true);
        return r.wasOk() ? juce::String() : r.getErrorMessage();
    }

    juce::var value (const juce::String& expression) { return engine.evaluate (expression); }

    VantorJavascriptEngine engine;
};

} // namespace vantor::test
