#pragma once

// A sampler with a small test map for the tests of the "Sampler" script
// object: three sounds in three round-robin groups, each with two mic
// positions ("Close" and "Far"), named so that file-name patterns pick
// them apart (drum_wood, drum_metal, bell_metal), and an object bound to
// it. The sampler is not live and the engine has not run a block, so the
// object's jobs run at once on the calling thread.

#include "sampler/sound/SampleIds.h"
#include "scripting/api/ScriptingApiSampler.h"
#include "scripting/objects/modules/ScriptingSamplerSound.h"
#include "tests/sampler/module/SamplerTestSupport.h"
#include "tests/scripting/objects/ApiCallTestSupport.h"

#include <gtest/gtest.h>

namespace juce
{
// Failures show a value as its JSON text.
static inline void PrintTo (const var& v, std::ostream* os)
{
    *os << JSON::toString (v, true).toStdString();
}
} // namespace juce

namespace vantor::test
{

struct SamplerObjectFixture : public SamplerFixture
{
    static constexpr const char* names[] = { "drum_wood", "drum_metal", "bell_metal" };

    SamplerObjectFixture()
    {
        sampler->getSampleMap()->load (testMap());
        object = new ScriptingApi::Sampler (nullptr, sampler.get());
    }

    // The test map: sound i covers keys 40 i ... 40 i + 39 in group i + 1.
    juce::ValueTree testMap()
    {
        auto map = mapOf ({}, 3);
        map.setProperty ("MicPositions", "Close;Far;", nullptr);

        for (int i = 0; i < 3; ++i)
        {
            auto sample = sampleTree ({}, i * 40, i * 40 + 39, i + 1);

            for (auto* mic : { "close", "far" })
            {
                const auto name = juce::String (names[i]) + "_" + mic + ".wav";

                if (! folder.getChildFile (name).existsAsFile())
                    writeAudioFile (folder.getChildFile (name), makeRampAudio (2, 3000));

                juce::ValueTree file ("file");
                file.setProperty ("FileName", path (name), nullptr);
                sample.appendChild (file, nullptr);
            }

            map.appendChild (sample, nullptr);
        }

        return map;
    }

    juce::String getCurrentId() { return call ("getCurrentSampleMapId").toString(); }

    juce::var call (const char* name, std::initializer_list<juce::var> args = {}) { return callApiMethod (*object, name, args); }

    // The FileName texts of the sounds that a list of Sample objects holds.
    static juce::StringArray fileNamesOf (const juce::var& list)
    {
        juce::StringArray result;

        if (auto* a = list.getArray())
            for (const auto& v : *a)
                if (auto* ref = dynamic_cast<ScriptingObjects::ScriptingSamplerSound*> (v.getObject()))
                    result.add (ref->getSound() != nullptr ? juce::File (ref->getSound()->getSamplePropertyAsText (SampleIds::FileName)).getFileNameWithoutExtension() : "-");

        return result;
    }

    // The file names (without folder and extension) of the selected sounds.
    juce::StringArray selectedNames() { return fileNamesOf (call ("createListFromScriptSelection")); }

    ScriptingApi::Sampler::Ptr object;
};

// A second sampler on a controller of its own (a fixture used as a plain
// object).
struct SecondSampler : public SamplerFixture
{
    void TestBody() override {}
};

inline juce::var arrayOf (std::initializer_list<juce::var> values)
{
    return juce::Array<juce::var> (values);
}

inline juce::var objectOf (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    auto* o = new juce::DynamicObject();

    for (const auto& m : members)
        o->setProperty (m.first, m.second);

    return juce::var (o);
}

} // namespace vantor::test
