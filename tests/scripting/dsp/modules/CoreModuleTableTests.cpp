// The core library's twelve modules as scripts see them through their DSP
// instances: the library's order, each module's parameter count, its name
// constants (each standing for its parameter's index), the values every
// index reads before anything is set (indexes outside the list included),
// and scripts that address parameters by name and by subscript.

#include "tests/scripting/dsp/modules/ModuleTestSupport.h"

#include <vector>

namespace vantor::test
{
namespace
{

struct ModuleCase
{
    const char* id;
    int numParameters;
    std::vector<const char*> names;
    std::vector<std::pair<int, float>> reads;
};

const std::vector<ModuleCase>& moduleCases()
{
    static const std::vector<ModuleCase> cases {
        { "delay", 1, {}, { { -1, 0.0f }, { 0, 0.0f }, { 7, 0.0f } } },
        { "smoother", 1, {}, { { -1, 0.0f }, { 0, 0.0f }, { 3, 0.0f } } },
        { "smoothed_gainer", 4, { "Gain", "SmoothingTime", "FastMode", "TargetValue" },
          { { -1, -1.0f }, { 0, 1.0f }, { 1, 200.0f }, { 2, 1.0f }, { 3, -1.0f }, { 4, -1.0f } } },
        { "stereo", 2, { "Width", "PseudoStereoAmount" }, { { -1, 0.0f }, { 0, 0.5f }, { 1, 0.0f }, { 2, 0.0f } } },
        { "sine", 5, { "ResetPhase", "Frequency", "Phase", "Amplitude", "GlideTime" },
          { { -1, -1.0f }, { 0, -1.0f }, { 1, -1.0f }, { 2, -1.0f }, { 3, -1.0f }, { 4, -1.0f }, { 5, -1.0f } } },
        { "noise", 1, { "Gain" }, { { -1, 1.0f }, { 0, 1.0f }, { 1, 1.0f } } },
        { "allpass", 3, { "DelayLeft", "DelayRight", "SmoothingTime" },
          { { -1, -1.0f }, { 0, 0.0f }, { 1, 0.0f }, { 2, -1.0f }, { 3, -1.0f } } },
        { "ms_encoder", 1, { "Width" }, { { -1, 0.0f }, { 0, 1.0f }, { 1, 0.0f } } },
        { "peak_meter", 9,
          { "EnablePeak", "EnableRMS", "StereoMode", "PeakDecayFactor", "RMSDecayFactor", "PeakLevelLeft", "PeakLevelRight",
            "RMSLevelLeft", "RMSLevelRight" },
          { { -1, 0.0f }, { 0, 1.0f }, { 1, 0.0f }, { 2, 1.0f }, { 3, 0.3f }, { 4, 0.5f }, { 5, 0.0f }, { 6, 0.0f }, { 7, 0.0f },
            { 8, 0.0f }, { 9, 0.0f } } },
        { "additive_synth", 6, {}, { { -1, 0.0f }, { 0, 0.0f }, { 5, 0.0f }, { 6, 0.0f } } },
        { "glitch_creator", 2, { "EnableGlitches", "SlowParameter" }, { { -1, -1.0f }, { 0, -1.0f }, { 1, -1.0f }, { 2, -1.0f } } },
        { "biquad", 4, { "Frequency", "Q", "Gain", "Mode" },
          { { -1, -1.0f }, { 0, 20000.0f }, { 1, 1.0f }, { 2, 0.0f }, { 3, 0.0f }, { 4, -1.0f } } },
    };

    return cases;
}

TEST (CoreDspModules, TheLibraryListsItsTwelveModulesInItsOrder)
{
    auto core = coreLibrary();
    juce::StringArray listed;
    const auto list = core->getModuleList();

    for (const auto& v : *list.getArray())
        listed.add (v.toString());

    juce::StringArray expected;

    for (const auto& c : moduleCases())
        expected.add (c.id);

    EXPECT_EQ (listed, expected);
}

TEST (CoreDspModules, EachModulesParametersNamesAndReadValues)
{
    auto core = coreLibrary();

    for (const auto& c : moduleCases())
    {
        SCOPED_TRACE (c.id);
        auto d = createTestInstance (*core, c.id);

        EXPECT_EQ (d->getNumParameters(), c.numParameters);
        EXPECT_EQ (d->getNumModuleConstants(), (int) c.names.size());

        for (int i = 0; i < (int) c.names.size(); ++i)
        {
            EXPECT_EQ (d->getConstantId (i), juce::String (c.names[(size_t) i])) << "constant " << i;

            // The name is a constant of the instance whose value is the
            // parameter's index.
            EXPECT_EQ ((int) d->getConstant (i), i) << c.names[(size_t) i];
            EXPECT_EQ (d->getIndexFor (i), i) << c.names[(size_t) i];
        }

        EXPECT_EQ (d->getConstantId ((int) c.names.size()), "");

        for (const auto& [index, value] : c.reads)
            EXPECT_FLOAT_EQ ((float) d->getParameter (index), value) << "index " << index;
    }
}

// Values that are read back as they were set (the indexes that read a
// stored value), through the instance's setter.
TEST (CoreDspModules, StoredValuesReadBackAsSet)
{
    struct Stored
    {
        const char* id;
        int index;
        float value;
        std::vector<int> readAt;
    };

    const Stored cases[] = {
        { "delay", 0, 300000.0f, { -1, 0, 3 } },       // beyond the lines' limit, read as set
        { "smoother", 0, 50.0f, { 0, 2 } },
        { "smoothed_gainer", 0, 0.25f, { 0 } },
        { "smoothed_gainer", 1, -3.0f, { 1 } },         // the smoother takes it as 0
        { "smoothed_gainer", 3, 0.125f, { 2 } },        // TargetValue is the smoother's state, read at 2
        { "stereo", 1, 3.0f, { 1 } },                   // limited to 1 only where it is used
        { "noise", 0, 0.5f, { 0, 4 } },
        { "allpass", 1, 2.0f, { 1 } },
        { "ms_encoder", 0, 1.5f, { 0 } },
        { "peak_meter", 3, -0.5f, { 3 } },
        { "peak_meter", 4, 2.0f, { 4 } },
        { "additive_synth", 5, 0.75f, { 5 } },
        { "biquad", 0, 0.0f, { 0 } },
        { "biquad", 0, 30000.0f, { 0 } },
        { "biquad", 1, 0.0f, { 1 } },
        { "biquad", 2, 0.0f, { 2 } },
        { "biquad", 3, 4.75f, { 3 } },                  // the whole part: 4
    };

    auto core = coreLibrary();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.index) + " = " + juce::String (c.value));
        auto d = createTestInstance (*core, c.id);
        d->setParameter (c.index, c.value);

        for (const auto at : c.readAt)
            EXPECT_FLOAT_EQ ((float) d->getParameter (at), juce::String (c.id) == "biquad" && c.index == 3 ? 4.0f : c.value) << "read at " << at;
    }
}

// A value that is no finite number changes nothing, in every module.
TEST (CoreDspModules, ValuesThatAreNoNumbersAreIgnored)
{
    auto core = coreLibrary();
    const float invalid[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };

    for (const auto& c : moduleCases())
    {
        SCOPED_TRACE (c.id);
        auto d = createTestInstance (*core, c.id);
        d->prepareToPlay (44100.0, 256);

        // The glitch creator's slow parameter takes no value at all.
        const auto n = juce::String (c.id) == "glitch_creator" ? 1 : c.numParameters;

        for (int i = 0; i < n; ++i)
            for (const auto v : invalid)
                d->setParameter (i, v);

        for (const auto& [index, value] : c.reads)
            EXPECT_FLOAT_EQ ((float) d->getParameter (index), value) << "index " << index;

        // Whatever the module makes of a block stays a number.
        auto* module = d->getModuleForTests();

        if (auto* g = dynamic_cast<ScriptingDsp::GlitchCreator*> (module))
            g->setParameter (ScriptingDsp::GlitchCreator::EnableGlitches, 0.0f);

        Block b (2, 256);
        juce::Random random (3);
        b.fillWithNoise (random, 0.5f);
        b.runThrough (*module);
        EXPECT_TRUE (allFinite (b.audio));
    }
}

// A script may prepare a module at any positive finite rate: far beyond
// what a float holds, or far below a hertz. Every module stays well defined
// (the rate reaches no float by a plain cast) and its blocks numbers.
TEST (CoreDspModules, RatesAtTheEndsOfTheDoubleRangeLeaveEveryModuleFinite)
{
    auto core = coreLibrary();

    for (const auto& c : moduleCases())
    {
        for (const auto rate : { 1.0e300, std::numeric_limits<double>::max(), 1.0e-300 })
        {
            SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (rate));
            auto d = createTestInstance (*core, c.id);
            d->prepareToPlay (rate, 64);
            ASSERT_TRUE (d->isPrepared());

            VariantBuffer::Ptr l (new VariantBuffer (64)), r (new VariantBuffer (64));
            const juce::var channels (juce::Array<juce::var> { juce::var (l.get()), juce::var (r.get()) });

            for (int k = 0; k < 8; ++k)
            {
                l->fillUnsanitised (0.25f);
                r->fillUnsanitised (-0.25f);
                d->processBlock (channels);

                for (auto* b : { l.get(), r.get() })
                    for (int i = 0; i < 64; ++i)
                        ASSERT_TRUE (std::isfinite (b->getReadPointer()[i])) << "block " << k << ", sample " << i;
            }
        }
    }
}

// Scripts create the modules from "core", set parameters by name and by
// subscript and run them on their buffers.
TEST (CoreDspModules, ScriptsAddressParametersByNameAndSubscript)
{
    LibraryScripts s;

    ASSERT_EQ (s.run ("const var core = Libraries.load(\"core\", \"\");"
                      "const var f = core.createModule(\"biquad\");"
                      "f[f.Frequency] = 1000;"
                      "f.setParameter(f.Q, 2.5);"
                      "const var g = core.createModule(\"smoothed_gainer\");"
                      "g.setParameter(g.FastMode, 0);"
                      "g.setParameter(g.SmoothingTime, 0);"
                      "g[g.Gain] = 0.5;"
                      "g.prepareToPlay(44100, 64);"
                      "const var b = Buffer.create(64);"
                      "b[10] = 1.0;"
                      "g.processBlock([b, Buffer.create(64)]);"
                      "const var names = [f.Frequency, f.Q, f.Gain, f.Mode, g.Gain];"),
               "");

    EXPECT_FLOAT_EQ ((float) s.value ("f.getParameter(0)"), 1000.0f);
    EXPECT_FLOAT_EQ ((float) s.value ("f[f.Q]"), 2.5f);
    EXPECT_FLOAT_EQ ((float) s.value ("b[10]"), 0.5f);
    EXPECT_EQ (juce::JSON::toString (s.value ("names"), true), "[0, 1, 2, 3, 0]");
}

} // namespace
} // namespace vantor::test

namespace vantor::test
{
// Every parameter of every module takes NaN, +inf, -inf, +1e30, -1e30 and
// 1000 for 50 ms each over a 440 Hz sine at 0.5 in two channels (blocks of
// 441 samples at 44.1 kHz), then the value it reads by default (write-only
// parameters: the module's own default is unknown, the last value stays):
// the module's own output (before an instance cleans it) stays finite
// throughout and 100 ms after the return; no gain or level sends the sine
// (or a generator's tone) beyond +24 dB. The glitch creator, which makes
// bad samples on purpose, is not driven.
TEST (CoreDspModules, EveryParameterTakesValuesAtTheLimitsAndStaysFinite)
{
    auto core = coreLibrary();
    const float hostile[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 1.0e30f, -1.0e30f, 1000.0f };
    constexpr int blockSize = 441;
    constexpr double rate = 44100.0;

    for (const auto& c : moduleCases())
    {
        if (juce::String (c.id) == "glitch_creator")
            continue;

        for (int index = 0; index < c.numParameters; ++index)
        {
            SCOPED_TRACE (juce::String (c.id) + " parameter " + juce::String (index));
            std::unique_ptr<DspBaseObject> module (core->createModuleObject (c.id));
            ASSERT_NE (module, nullptr);
            module->prepareToPlay (rate, blockSize);
            const auto defaultValue = module->getParameter (index);
            juce::int64 position = 0;
            bool finite = true;
            float loudest = 0.0f;

            auto run = [&] (int numBlocks)
            {
                for (int b = 0; b < numBlocks; ++b)
                {
                    Block block (2, blockSize);

                    for (int i = 0; i < blockSize; ++i)
                        block[0][i] = block[1][i] = (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * (double) (position + i) / rate));

                    position += blockSize;
                    block.runThrough (*module);
                    finite = finite && allFinite (block.audio);
                    loudest = juce::jmax (loudest, block.audio.getMagnitude (0, blockSize));
                }
            };

            run (10);

            for (auto v : hostile)
            {
                module->setParameter (index, v);
                run (5);
            }

            if (defaultValue != -1.0f)
                module->setParameter (index, defaultValue);

            run (20);
            EXPECT_TRUE (finite) << "a sample that is no finite number";
            // +24 dB is a factor of 16 on the sine at 0.5; a generator adds
            // a tone of 16 at most (the additive synthesiser six of them).
            const auto id = juce::String (c.id);
            const auto bound = id == "additive_synth" ? 6.0f * 16.0f : (id == "sine" || id == "noise" ? 0.5f + 16.0f : 0.5f * 16.0f);
            EXPECT_LE (loudest, bound * 1.01f) << "beyond +24 dB";
        }
    }
}
} // namespace vantor::test
