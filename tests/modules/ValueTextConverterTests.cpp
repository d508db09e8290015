// The value texts that the modules hand to their chains (and tables): what
// they show for the module's current parameters, what they show once the
// module is gone, and that a text called while its module is being deleted
// on another thread reads nothing of it.

#include "modules/effects/GainEffect.h"
#include "modules/effects/filters/PolyFilterEffect.h"
#include "modules/modulators/LfoModulator.h"
#include "modules/modulators/TableEnvelope.h"
#include "tests/core/tree/TreeTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vantor::test
{
namespace
{

enum class Kind
{
    Lfo,
    TableEnv,
    Filter,
    Gain
};

const char* nameOf (Kind k)
{
    switch (k)
    {
        case Kind::Lfo:      return "LFO";
        case Kind::TableEnv: return "table envelope";
        case Kind::Filter:   return "filter";
        case Kind::Gain:     return "gain";
    }

    return "?";
}

std::unique_ptr<Processor> make (Kind k, MainController& mc)
{
    switch (k)
    {
        case Kind::Lfo:      return std::make_unique<LfoModulator> (&mc, "lfo", Modulation::GainMode);
        case Kind::TableEnv: return std::make_unique<TableEnvelope> (&mc, "env", 4, Modulation::GainMode);
        case Kind::Filter:   return std::make_unique<PolyFilterEffect> (&mc, "filter", 4);
        case Kind::Gain:     return std::make_unique<GainEffect> (&mc, "gain");
    }

    return nullptr;
}

// The text of a value once the module is gone: nothing for modulators, the
// percentage for effects.
juce::String goneText (Kind k, float v)
{
    return k == Kind::Lfo || k == Kind::TableEnv ? juce::String() : Table::toPercentText (v);
}

ModulatorChain::TableValueConverter converterOf (Processor& p, int chain)
{
    return dynamic_cast<ModulatorChain&> (*p.getChildProcessor (chain)).getTableValueConverter();
}

constexpr int intensity = -1; // stands for the modulator's intensity among the attributes

struct Case
{
    Kind kind;
    int chain;
    std::vector<std::pair<int, float>> attributes; // set after the converter was taken
    float v;
    const char* text;
};

const Case cases[] = {
    // Filter gain: (v - 0.5) x 2 x Gain in dB.
    { Kind::Filter, PolyFilterEffect::GainChain, { { PolyFilterEffect::Gain, 12.0f } }, 0.5f, "0.0 dB" },
    { Kind::Filter, PolyFilterEffect::GainChain, { { PolyFilterEffect::Gain, -12.0f } }, 0.5f, "0.0 dB" },
    { Kind::Filter, PolyFilterEffect::GainChain, { { PolyFilterEffect::Gain, 12.0f } }, 1.0f, "12.0 dB" },
    { Kind::Filter, PolyFilterEffect::GainChain, { { PolyFilterEffect::Gain, 12.0f } }, 0.0f, "-12.0 dB" },
    // Filter frequency: (Frequency - 20) x v + 20, one decimal below 30 Hz.
    { Kind::Filter, PolyFilterEffect::FrequencyChain, { { PolyFilterEffect::Frequency, 20.0f } }, 0.0f, "20.0 Hz" },
    { Kind::Filter, PolyFilterEffect::FrequencyChain, { { PolyFilterEffect::Frequency, 20.0f } }, 1.0f, "20.0 Hz" },
    { Kind::Filter, PolyFilterEffect::BipolarFrequencyChain, { { PolyFilterEffect::Frequency, 20.0f } }, 0.7f, "20.0 Hz" },
    { Kind::Filter, PolyFilterEffect::FrequencyChain, { { PolyFilterEffect::Frequency, 58.0f } }, 0.25f, "29.5 Hz" },
    { Kind::Filter, PolyFilterEffect::FrequencyChain, { { PolyFilterEffect::Frequency, 40.0f } }, 0.5f, "30 Hz" },
    { Kind::Filter, PolyFilterEffect::FrequencyChain, { { PolyFilterEffect::Frequency, 1020.0f } }, 0.5f, "520 Hz" },
    { Kind::Filter, PolyFilterEffect::BipolarFrequencyChain, { { PolyFilterEffect::Frequency, 20000.0f } }, 1.0f, "20.0 kHz" },
    // Simple gain: the level of the gain factor times v.
    { Kind::Gain, GainEffect::GainChain, { { GainEffect::Gain, -100.0f } }, 1.0f, "-100.0 dB" },
    { Kind::Gain, GainEffect::GainChain, { { GainEffect::Gain, -130.0f } }, 0.5f, "-100.0 dB" },
    { Kind::Gain, GainEffect::GainChain, { { GainEffect::Gain, 0.0f } }, 0.5f, "-6.0 dB" },
    { Kind::Gain, GainEffect::GainChain, { { GainEffect::Gain, 0.0f } }, 0.0f, "-100.0 dB" },
    { Kind::Gain, GainEffect::GainChain, { { GainEffect::Gain, 12.0f } }, 1.0f, "12.0 dB" },
    // Width: from 100 % at v 0 to Width at v 1.
    { Kind::Gain, GainEffect::WidthChain, { { GainEffect::Width, 200.0f } }, 0.0f, "100%" },
    { Kind::Gain, GainEffect::WidthChain, { { GainEffect::Width, 200.0f } }, 1.0f, "200%" },
    { Kind::Gain, GainEffect::WidthChain, { { GainEffect::Width, 0.0f } }, 1.0f, "0%" },
    // Balance: round (Balance x v) as centre, left or right.
    { Kind::Gain, GainEffect::BalanceChain, { { GainEffect::Balance, -30.0f } }, 1.0f, "30 L" },
    { Kind::Gain, GainEffect::BalanceChain, { { GainEffect::Balance, 30.0f } }, 1.0f, "30 R" },
    { Kind::Gain, GainEffect::BalanceChain, { { GainEffect::Balance, -60.0f } }, 0.25f, "15 L" },
    { Kind::Gain, GainEffect::BalanceChain, { { GainEffect::Balance, 0.4f } }, 1.0f, "C" },
    { Kind::Gain, GainEffect::BalanceChain, { { GainEffect::Balance, -30.0f } }, 0.0f, "C" },
    // Delay: the delay time scaled by v.
    { Kind::Gain, GainEffect::DelayChain, { { GainEffect::Delay, 100.0f } }, 0.25f, "25 ms" },
    // LFO: the intensity in percent (a half to the even neighbour), the
    // period in ms or the share of the tempo.
    { Kind::Lfo, LfoModulator::IntensityChain, { { intensity, 0.5f } }, 1.0f, "50%" },
    { Kind::Lfo, LfoModulator::IntensityChain, { { intensity, 0.5f } }, 0.25f, "12%" },
    { Kind::Lfo, LfoModulator::FrequencyChain, { { LfoModulator::Frequency, 2.0f } }, 1.0f, "500 ms" },
    { Kind::Lfo, LfoModulator::FrequencyChain, { { LfoModulator::TempoSync, 1.0f }, { LfoModulator::Frequency, 10.0f } }, 0.5f,
      "50% of 1/4" },
    // Table envelope: the times scaled by v.
    { Kind::TableEnv, 0, { { TableEnvelope::Attack, 200.0f } }, 0.5f, "100 ms" },
    { Kind::TableEnv, 0, { { TableEnvelope::Attack, 25.0f } }, 0.5f, "12 ms" },
    { Kind::TableEnv, 1, { { TableEnvelope::Release, 30.0f } }, 1.0f, "30 ms" },
};

void setAll (Processor& p, const Case& c)
{
    for (const auto& [index, value] : c.attributes)
    {
        if (index == intensity)
            dynamic_cast<Modulation&> (p).setIntensity (value);
        else
            p.setAttribute (index, value, dispatch::dontSendNotification);
    }
}

juce::String describe (const Case& c)
{
    return juce::String (nameOf (c.kind)) + " chain " + juce::String (c.chain) + " at " + juce::String (c.v);
}

TEST (ModuleValueTexts, ShowTheModulatedParameterAndFollowItsChanges)
{
    TreeTestController mc;

    for (const auto& c : cases)
    {
        auto module = make (c.kind, mc);

        // Taken before the parameters change: the text reads them when it
        // is called.
        const auto text = converterOf (*module, c.chain);
        setAll (*module, c);

        EXPECT_EQ (text (c.v), juce::String (c.text)) << describe (c);
        EXPECT_EQ (converterOf (*module, c.chain) (c.v), juce::String (c.text)) << describe (c);
    }
}

TEST (ModuleValueTexts, AfterTheModuleIsGoneModulatorsShowNothingAndEffectsThePercentage)
{
    TreeTestController mc;
    const int numChains[] = { LfoModulator::numInternalChains, 2, PolyFilterEffect::numInternalChains,
                              GainEffect::numInternalChains };

    for (auto kind : { Kind::Lfo, Kind::TableEnv, Kind::Filter, Kind::Gain })
    {
        auto module = make (kind, mc);
        std::vector<ModulatorChain::TableValueConverter> texts;

        // The filter's Q chain keeps the chain's own percentage.
        for (int i = 0; i < numChains[(int) kind]; ++i)
            texts.push_back (converterOf (*module, i));

        // A table that an editor still holds keeps its horizontal texts.
        std::vector<Table::Ptr> tables;

        if (auto* holder = dynamic_cast<ProcessorWithExternalData*> (module.get()))
            for (int i = 0; i < holder->getNumDataObjects (ProcessorWithExternalData::DataType::Table); ++i)
                tables.push_back (holder->getTable (i));

        module.reset();

        for (size_t i = 0; i < texts.size(); ++i)
        {
            EXPECT_EQ (texts[i] (0.25f), goneText (kind, 0.25f)) << nameOf (kind) << " chain " << i;
            EXPECT_EQ (texts[i] (1.0f), goneText (kind, 1.0f)) << nameOf (kind) << " chain " << i;
        }

        for (size_t i = 0; i < tables.size(); ++i)
            EXPECT_EQ (tables[i]->getXText (0.5f), juce::String()) << nameOf (kind) << " table " << i;
    }
}

// One thread calls the texts as the message thread does while it draws the
// tables; the test's thread deletes their modules meanwhile. Every answer is
// either the live text or the text of a gone module (under the address
// sanitizer a text that reads a deleted module fails here).
TEST (ModuleValueTextThreads, TextsCalledWhileTheirModuleIsDeletedReadNothingOfIt)
{
    TreeTestController mc;

    struct Published
    {
        ModulatorChain::TableValueConverter text;
        float v = 0.0f;
        juce::String live, gone;
        int round = -1;
    };

    std::mutex lock;
    Published published;
    std::atomic<int> currentRound { -1 }, callsInRound { 0 }, goneSeenInRound { -1 }, wrong { 0 };
    std::atomic<bool> stop { false };
    juce::String firstWrong;

    std::thread drawer ([&]
    {
        while (! stop.load())
        {
            Published p;

            {
                const std::lock_guard<std::mutex> sl (lock);
                p = published;
            }

            if (! p.text)
            {
                std::this_thread::yield();
                continue;
            }

            const auto t = p.text (p.v);

            if (t == p.gone)
                goneSeenInRound = p.round;
            else if (t != p.live && wrong.fetch_add (1) == 0)
            {
                const std::lock_guard<std::mutex> sl (lock);
                firstWrong = t + " (expected " + p.live + " or " + p.gone + ")";
            }

            if (p.round == currentRound.load())
                callsInRound.fetch_add (1);
        }
    });

    // The drawer stops however the rounds end.
    struct Stopper
    {
        ~Stopper()
        {
            stop = true;
            drawer.join();
        }

        std::atomic<bool>& stop;
        std::thread& drawer;
    };

    {
        const Stopper stopper { stop, drawer };
        int round = 0;

        for (int repeat = 0; repeat < 10; ++repeat)
        {
            for (const auto& c : cases)
            {
                if (goneText (c.kind, c.v) == c.text)
                    continue;

                auto module = make (c.kind, mc);
                setAll (*module, c);

                {
                    const std::lock_guard<std::mutex> sl (lock);
                    published = { converterOf (*module, c.chain), c.v, c.text, goneText (c.kind, c.v), round };
                    callsInRound = 0;
                    currentRound = round;
                }

                ASSERT_TRUE (waitFor ([&] { return callsInRound.load() > 2; })) << describe (c);

                // Deleted while the drawer keeps calling its text.
                module.reset();

                ASSERT_TRUE (waitFor ([&] { return goneSeenInRound.load() == round; })) << describe (c);
                ++round;
            }
        }
    }

    EXPECT_EQ (wrong.load(), 0) << firstWrong;
}

} // namespace
} // namespace vantor::test
