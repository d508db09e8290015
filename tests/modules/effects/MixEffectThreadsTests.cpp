// Setters on another thread while the audio thread renders: the dynamics,
// saturator, chorus, phase and shape effects take their values without a
// race (run under the thread sanitizer) and render finite audio throughout.

#include "modules/effects/ChorusEffect.h"
#include "modules/effects/DynamicsEffect.h"
#include "modules/effects/PhaseFX.h"
#include "modules/effects/shapers/SaturatorEffect.h"
#include "modules/effects/shapers/ShapeFX.h"

#include "tests/modules/effects/MasterEffectRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <typeinfo>
#include <vector>

namespace vantor::test
{
namespace
{

// Renders blocks until the setter has run through all its values (or the
// deadline passes), while the setter cycles every parameter through values.
template <class Effect>
void renderWhileSetting (const std::vector<float>& values)
{
    MasterEffectRig<Effect> rig;
    std::atomic<bool> setterDone { false };

    std::thread setter ([&]
    {
        for (int round = 0; round < 200; ++round)
            for (int index = 0; index < Effect::numParameters; ++index)
            {
                rig.set (index, values[(size_t) (round + index) % values.size()]);

                if (index == 0)
                    std::this_thread::yield();
            }

        setterDone = true;
    });

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 20000.0;
    const auto input = noiseSignal (2, MasterEffectRig<Effect>::blockSize);
    bool finite = true;
    int blocks = 0;

    while ((! setterDone.load() || blocks < 8) && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        finite = finite && allFinite (rig.render (input));
        ++blocks;
    }

    setter.join();
    EXPECT_TRUE (setterDone.load()) << "the setter did not finish within 20 s";
    EXPECT_TRUE (finite) << typeid (Effect).name();
}

TEST (MixEffectThreads, SettersOnAnotherThreadRaceNoRenderingBlock)
{
    renderWhileSetting<DynamicsEffect> ({ 1.0f, -20.0f, 5.0f, 0.0f, 4.0f, -6.0f, 30.0f });
    renderWhileSetting<SaturatorEffect> ({ 0.5f, 1.0f, -6.0f, 0.0f, 0.25f });
    renderWhileSetting<ChorusEffect> ({ 0.3f, 0.43f, 0.7f, 0.0f, 1.0f });
    renderWhileSetting<PhaseFX> ({ 0.5f, 0.9f, 0.0f, 0.7f, 1.0f }); // feedback beyond 1 may grow
    // Oversampling factors 1, 2 and 4: each change builds its oversampler on
    // the setter's thread and swaps it in under the oversampler lock.
    renderWhileSetting<ShapeFX> ({ 1.0f, 2.0f, 0.0f, 4.0f, 6.0f, 0.5f });
}

} // namespace
} // namespace vantor::test
