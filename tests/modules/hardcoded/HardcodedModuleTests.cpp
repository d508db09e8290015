// The three network hosts without a factory (as the product runs them) and,
// through a test factory of recording networks, their network paths.

#include "modules/hardcoded/HardcodedModules.h"

#include "core/tree/chains/ModuleTypeLists.h"
#include "nodes/routing/GlobalRoutingManager.h"
#include "tests/core/tree/TreeTestSupport.h"
#include "tests/modules/effects/MasterEffectRig.h"
#include "tests/modules/hardcoded/RecordingNetworkFactory.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace vantor::test
{
namespace
{

// The expected numbers below follow from these two values: an eighth of them is 5512.5 Hz and 64
// samples, which is what the modulator's network must be prepared with, and half a second is 22050
// samples or about 43.07 blocks, which sets the silence limit.
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

// The three module kinds under test. A kind serves as the key for typeIdOf and, through allKinds,
// as the loop variable of the tests that must hold for each host.
enum class Kind
{
    Master,
    Poly,
    Modulator
};

// The text is the key that make looks up in ModuleTypeLists, so it has to match the registered
// type character for character. The loops also use it as trace text, so that a failure names the
// kind.
const char* typeIdOf (Kind k)
{
    // The switch covers each enumerator, and the empty text after it is reached only with a value
    // outside the enum.
    switch (k)
    {
        case Kind::Master:    return "Hardcoded Master FX";
        case Kind::Poly:      return "HardcodedPolyphonicFX";
        case Kind::Modulator: return "Hardcoded Timevariant Modulator";
    }

    return "";
}

// Tests that loop over this array cover a new kind only once it is added here as well as to
// typeIdOf.
constexpr Kind allKinds[] = { Kind::Master, Kind::Poly, Kind::Modulator };

// Googletest builds a new fixture for each test, so the controller and the log start fresh there.
// Inside a loop over the kinds they are shared by the modules of all rounds. The modules are
// locals of the test bodies and therefore go before the controller and the log they use.
struct Hosts : public ::testing::Test
{
    // A module of the kind made by its row (as presets make them), prepared.
    std::unique_ptr<Processor> make (Kind k, const juce::String& id = "Net", Modulation::Mode mode = Modulation::GainMode)
    {
        // Eight voices are enough for the voice indices used below, which run from 0 to 3. The
        // mode is passed as an int and matters only to the modulator tests, which set it per case.
        ModuleCreationArgs args;
        args.controller = &mc;
        args.id = id;
        args.numVoices = 8;
        args.modulationMode = (int) mode;

        const auto* row = ModuleTypeLists::findType (typeIdOf (k));
        EXPECT_NE (row, nullptr);
        EXPECT_NE (row->create, nullptr);
        std::unique_ptr<Processor> p (row->create (args));
        // Preparing here, before a test loads a network, means that setEffect already knows a rate
        // and a block size. That is why tests can expect exactly one entry in log.prepares right
        // after loading.
        p->prepareToPlay (rate, blockSize);
        return p;
    }

    // Gives the host side of the same object, so that a test can mix Processor calls on p with
    // network calls on h. A module that is no HardcodedSwappableEffect would fail in the cast.
    static HardcodedSwappableEffect& host (Processor& p) { return *dynamic_cast<HardcodedSwappableEffect*> (&p); }

    // The host with the test factory's networks.
    HardcodedSwappableEffect& withNetworks (Processor& p, std::vector<RecordingNetworkDescription> networkList)
    {
        // Must come before setEffect, which finds networks through this factory. The order of
        // networkList is the order that getModuleList reports. Each call makes a separate factory,
        // but they all record into the fixture's one log.
        auto& h = host (p);
        h.setFactory (std::make_unique<RecordingNetworkFactory> (log, std::move (networkList)));
        return h;
    }

    static juce::MemoryBlock binaryOf (const juce::ValueTree& v)
    {
        // Comparing bytes is stricter than isEquivalentTo: the stream holds the properties in
        // their stored order, while isEquivalentTo also accepts the same properties in another
        // order.
        juce::MemoryOutputStream out;
        v.writeToStream (out);
        return out.getMemoryBlock();
    }

    TreeTestController mc;
    NetworkLog log;
};

// One block of n values of the modulator applied to a target of value
// `level` whose chain scratch holds `stale`, after enough blocks for the
// intensity ramp that the preparation starts to end.
std::vector<float> renderModulator (Processor& p, int n, float level, float stale)
{
    // Precondition: n is at least 1, because it divides 4096, and at most 4096, or no settling
    // block would run. With n = 64 the loop runs 64 blocks, with n = 12 it runs 341 blocks or 4092
    // values.
    auto& mod = *dynamic_cast<HardcodedTimeVariantModulator*> (&p);
    std::vector<float> target ((size_t) n, level), scratch ((size_t) n);

    // These blocks are rendered into a temporary target that is thrown away, so that only the last
    // render below touches the returned values.
    for (int block = 0; block < 4096 / n; ++block)
        mod.render (std::vector<float> ((size_t) n, 1.0f).data(), scratch.data(), 0, n);

    // The stale value goes in after the settling blocks and right before the measured one. A
    // modulator that left its scratch unwritten would then apply this value, and the returned
    // target would differ from what the test expects.
    std::fill (scratch.begin(), scratch.end(), stale);
    mod.render (target.data(), scratch.data(), 0, n);
    return target;
}

// Only the id is set, the rest stays at the description's defaults. Tests below count on those
// defaults: two channels, one parameter, and an output of half the input.
RecordingNetworkDescription stereo (const char* id)
{
    RecordingNetworkDescription s;
    s.id = id;
    return s;
}

//==============================================================================
// Without a factory.

TEST_F (Hosts, WithoutAFactoryNoNameIsKnownAndTheCurrentNameChangesNothing)
{
    for (auto k : allKinds)
    {
        SCOPED_TRACE (typeIdOf (k));
        auto p = make (k);
        auto& h = host (*p);

        // A new host reports the name "No network", which differs from the empty name it takes
        // after a failed load further down. Its current effect is the module itself, not a nested
        // processor.
        EXPECT_EQ (h.getFactory(), nullptr);
        EXPECT_TRUE (h.getModuleList().isEmpty());
        EXPECT_EQ (h.getCurrentEffectId(), "No network");
        EXPECT_EQ (h.getCurrentEffect(), p.get());

        // Both variables are written by the listener through references, so the listener has to be
        // removed before this round of the loop ends.
        int messages = 0;
        std::tuple<juce::String, bool, bool> last;
        h.effectUpdater.addListener (*p, [&] (Processor&, juce::String n, bool changed, bool hasParameters)
        {
            ++messages;
            last = { n, changed, hasParameters };
        }, false);

        // Asking for the name that is already current succeeds without a message. The updater
        // delivers later through the message loop, so the loop is pumped for a while before the
        // count of 0 means anything.
        EXPECT_TRUE (h.setEffect ("No network", false));
        pumpFor (60);
        EXPECT_EQ (messages, 0);

        // An unknown name makes setEffect return false, yet it is no silent refusal: the current
        // name becomes empty and one message reports an empty name, a change, and no parameters.
        EXPECT_FALSE (h.setEffect ("x", false));
        EXPECT_EQ (h.getCurrentEffectId(), "");
        ASSERT_TRUE (pumpUntil ([&] { return messages == 1; }));
        EXPECT_EQ (last, std::make_tuple (juce::String(), true, false));

        // No network, no parameters.
        EXPECT_FALSE (h.hasNetwork());
        // A var that is no array also has size 0, so the separate isArray check is what proves
        // that an empty list is returned and not an undefined value. Reading a parameter that does
        // not exist gives 0.
        EXPECT_EQ (p->getNumParameters(), 0);
        EXPECT_EQ (h.getParameterProperties().size(), 0);
        EXPECT_TRUE (h.getParameterProperties().isArray());
        EXPECT_EQ (p->getAttribute (0), 0.0f);

        h.effectUpdater.removeListener (*p);
    }
}

TEST_F (Hosts, ARestoreNamingAnAbsentNetworkExportsExactlyTheRestoredTree)
{
    for (auto k : allKinds)
    {
        SCOPED_TRACE (typeIdOf (k));
        auto p = make (k);
        // Starting from the module's own export keeps its regular properties in the tree. The
        // changes then add what a network would have stored: its name, a parameter value, a
        // property nobody knows, and a child with table data.
        auto stored = p->exportAsValueTree();

        stored.setProperty ("Network", "x", nullptr);
        stored.setProperty ("Gain", 0.25, nullptr);
        stored.setProperty ("Whatever", "kept as it is", nullptr);
        juce::ValueTree tables ("Tables");
        tables.appendChild (juce::ValueTree ("Table", { { "EmbeddedData", "24...." } }), nullptr);
        stored.appendChild (tables, nullptr);

        p->restoreFromValueTree (stored);
        // False means that the module exports the kept tree in place of its live state. This is
        // the outcome for a tree that names a network the module cannot load.
        EXPECT_FALSE (host (*p).isWritingFromState());
        EXPECT_EQ (binaryOf (p->exportAsValueTree()), binaryOf (stored));
        EXPECT_EQ (p->getNumParameters(), 0);

        // Exporting again gives it once more (the stored tree is a copy).
        EXPECT_EQ (binaryOf (p->exportAsValueTree()), binaryOf (stored));
    }
}

TEST_F (Hosts, ARestoreWithoutANetworkExportsAnEmptyNameAndNoParameters)
{
    for (auto k : allKinds)
    {
        SCOPED_TRACE (typeIdOf (k));
        auto p = make (k);
        auto plain = p->exportAsValueTree();
        // Without this property the tree names no network at all, which is a different case from
        // naming an absent one: nothing has to be kept, and the module goes on writing its own
        // state.
        plain.removeProperty ("Network", nullptr);

        auto restored = make (k);
        restored->restoreFromValueTree (plain);
        EXPECT_TRUE (host (*restored).isWritingFromState());

        auto exported = restored->exportAsValueTree();
        EXPECT_TRUE (exported.hasProperty ("Network"));
        EXPECT_EQ (exported["Network"].toString(), "");

        // The export adds the property with an empty text. Taking it out again leaves what has to
        // match the tree that was restored.
        exported.removeProperty ("Network", nullptr);
        EXPECT_TRUE (exported.isEquivalentTo (plain)) << exported.toXmlString() << plain.toXmlString();
    }
}

TEST_F (Hosts, ARequestBeyondTheListAddsOneObjectAndFilterDataIsNeverCounted)
{
    auto p = make (Kind::Master);
    auto& h = host (*p);
    using T = ostrin::ExternalData::DataType;

    // The list is still empty, so index 5 lies beyond it. The request adds one table and not six,
    // and the new table ends up at index 0.
    auto* table = h.getTable (5);
    ASSERT_NE (table, nullptr);
    EXPECT_EQ (h.getNumDataObjects (T::Table), 1);
    EXPECT_EQ (h.getTable (0), table);

    // A negative index also counts as outside the list: it gives a further object at the end, here
    // index 1, and not the table that exists already.
    auto* second = h.getTable (-1);
    EXPECT_NE (second, table);
    EXPECT_EQ (h.getNumDataObjects (T::Table), 2);
    EXPECT_EQ (h.getTable (1), second);

    // Filter data can be requested at any index used here without the count changing, unlike the
    // other types, for which one request beyond the list raises the count to 1.
    EXPECT_NE (h.getFilterData (3), nullptr);
    EXPECT_NE (h.getFilterData (3), nullptr);
    EXPECT_EQ (h.getNumDataObjects (T::Filter), 0);

    EXPECT_NE (h.getAudioFile (2), nullptr);
    EXPECT_NE (h.getSliderPack (0), nullptr);
    EXPECT_NE (h.getDisplayBuffer (9), nullptr);

    for (auto t : { T::AudioFile, T::SliderPack, T::DisplayBuffer })
        EXPECT_EQ (h.getNumDataObjects (t), 1);
}

TEST_F (Hosts, ModulesOfDifferentPolyphonyRefuseToSwap)
{
    auto master = make (Kind::Master, "A");
    auto poly = make (Kind::Poly, "B");
    // Only the master gets a network, so that a swap refused too late would show: either the name
    // and network would be missing there or they would have turned up in the polyphonic module.
    withNetworks (*master, { stereo ("Stereo") });
    ASSERT_TRUE (host (*master).setEffect ("Stereo", false));

    // Refusal is checked from both sides, since either module may be the one that is asked.
    EXPECT_FALSE (host (*master).swap (&host (*poly)));
    EXPECT_FALSE (host (*poly).swap (&host (*master)));
    EXPECT_EQ (host (*master).getCurrentEffectId(), "Stereo");
    EXPECT_TRUE (host (*master).hasNetwork());
    EXPECT_FALSE (host (*poly).hasNetwork());
}

TEST_F (Hosts, TheMasterEffectPassesAudioAndSuspendsAfterHalfASecondOfSilence)
{
    MasterEffectRig<HardcodedMasterFX> rig;
    auto& fx = *rig.effect;

    EXPECT_TRUE (fx.isSuspendedOnSilence());
    EXPECT_FALSE (fx.hasTail());

    // Eight blocks of noise must come through sample for sample. The same signal is used again at
    // the end, to show that waking up loses nothing.
    const auto input = noiseSignal (2, 8 * blockSize);
    EXPECT_TRUE (sameSamples (rig.render (input), input));

    // 500 ms at 512 samples: 43 blocks; suspension comes after more.
    const auto limit = fx.getSuspensionBlockCount();
    EXPECT_EQ (limit, EffectProcessor::calculateSuspensionBlockCount (rate, blockSize));

    juce::AudioSampleBuffer silence (2, blockSize);
    silence.clear();

    // The loop includes i = limit, so it renders limit + 1 silent blocks and none of them may
    // suspend the effect. Only the next block does: with a limit of 43 the effect still runs after
    // 44 blocks and is suspended by the 45th.
    for (int i = 0; i <= limit; ++i)
    {
        rig.render (silence);
        EXPECT_FALSE (fx.isCurrentlySuspended()) << "block " << i;
    }

    rig.render (silence);
    EXPECT_TRUE (fx.isCurrentlySuspended());

    // The first block with sound ends the suspension and is itself passed in full, so no onset is
    // swallowed.
    EXPECT_TRUE (sameSamples (rig.render (input), input));
    EXPECT_FALSE (fx.isCurrentlySuspended());
}

TEST_F (Hosts, WithoutANetworkTheModulatorLeavesItsTargetUnmodulated)
{
    auto p = make (Kind::Modulator);
    // What the chain's scratch held from another modulator before.
    const auto target = renderModulator (*p, blockSize / 8, 0.75f, 0.3f);

    for (size_t i = 0; i < target.size(); ++i)
        ASSERT_EQ (target[i], 0.75f) << i;
}

// In every chain mode: a raw 1 is neutral only for gain; a pitch or pan
// chain would turn it into its full intensity.
TEST_F (Hosts, WithoutANetworkTheModulatorLeavesItsTargetUnmodulatedInEveryMode)
{
    // One chain mode with its polarity and intensity. The intensities are different from 0, since
    // at 0 a modulator would have no effect in any case and the test would prove nothing.
    struct Case
    {
        Modulation::Mode mode;
        bool bipolar;
        float intensity;
    };

    const Case cases[] = { { Modulation::GainMode, false, 0.5f }, { Modulation::PitchMode, true, 1.0f },
                           { Modulation::PitchMode, false, -0.5f }, { Modulation::PanMode, true, 1.0f },
                           { Modulation::PanMode, false, 0.75f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.mode) + (c.bipolar ? " bipolar " : " unipolar ") + juce::String (c.intensity));
        auto p = make (Kind::Modulator, "Net", c.mode);
        auto& mod = *dynamic_cast<HardcodedTimeVariantModulator*> (p.get());
        // Polarity and intensity are set before renderModulator, so its settling blocks also cover
        // the ramp that a new intensity may start.
        mod.setBipolar (c.bipolar);
        mod.setIntensity (c.intensity);

        // A pan target starts at 0, gain and pitch targets at a factor.
        const auto level = c.mode == Modulation::PanMode ? 0.0f : 0.75f;
        const auto target = renderModulator (*p, blockSize / 8, level, 0.3f);

        for (size_t i = 0; i < target.size(); ++i)
            ASSERT_FLOAT_EQ (target[i], level) << i;
    }
}

TEST_F (Hosts, ThePolyphonicEffectPassesVoicesWithoutANetwork)
{
    auto p = make (Kind::Poly);
    auto& fx = *dynamic_cast<HardcodedPolyphonicFX*> (p.get());

    // Without a network the voice start lists no voice. That is why the tail stays inactive after
    // the rendering below, and why nothing keeps the voice alive on this effect's account.
    fx.startVoice (0, VantorEvent (VantorEvent::Type::NoteOn, 60, 100, 1));
    EXPECT_EQ (fx.getActiveVoiceList().getNumActiveVoices(), 0);

    auto input = noiseSignal (2, blockSize);
    // The rendering works in place, so the input is copied first and stays as the reference.
    auto voice = input;
    fx.renderVoice (0, voice, 0, blockSize);
    EXPECT_TRUE (sameSamples (voice, input));
    EXPECT_FALSE (fx.isTailActive());
}

//==============================================================================
// With the test factory.

TEST_F (Hosts, ANetworkIsSwappedInPreparedAndMirroredAsParameters)
{
    auto p = make (Kind::Master);
    auto network = stereo ("Stereo");
    // The expectations below show the order of the fields: name, minimum, maximum, step, skew,
    // default. The defaults 1.5 and 1000 differ from the minimum and from 1, so a value that was
    // never passed on would be noticed.
    network.parameters = { { "Gain", 0.0f, 2.0f, 0.5f, 1.0f, 1.5f }, { "Freq", 20.0f, 20000.0f, 0.0f, 0.2f, 1000.0f } };
    // The wanted network is the second in the list, so a host that took the first entry and
    // ignored the name would fail.
    auto& h = withNetworks (*p, { stereo ("Other"), network });

    EXPECT_EQ (h.getModuleList(), juce::StringArray ({ "Other", "Stereo" }));

    std::tuple<juce::String, bool, bool> last;
    h.effectUpdater.addListener (*p, [&] (Processor&, juce::String n, bool c, bool hp) { last = { n, c, hp }; }, false);

    ASSERT_TRUE (h.setEffect ("Stereo", false));
    EXPECT_EQ (h.getCurrentEffectId(), "Stereo");
    // One entry says that the factory was asked once, and false says that the master effect wants
    // a network without voices.
    EXPECT_EQ (log.polyphonyWishes, std::vector<bool> { false });

    // Prepared with the module's setup and the routed channels.
    ASSERT_EQ (log.prepares.size(), 1u);
    EXPECT_EQ (log.prepares[0].sampleRate, rate);
    EXPECT_EQ (log.prepares[0].blockSize, blockSize);
    EXPECT_EQ (log.prepares[0].numChannels, 2);
    EXPECT_EQ (log.prepares[0].voiceHandler, &h.getPolyHandler());
    EXPECT_EQ (h.getPolyHandler().tempoSyncer, &h.getTempoSyncer());

    // Defaults reached the network and the slots.
    EXPECT_EQ (log.parameterCalls, (std::vector<std::pair<int, double>> { { 0, 1.5 }, { 1, 1000.0 } }));
    ASSERT_EQ (p->getNumParameters(), 2);
    EXPECT_EQ (p->getIdentifierForParameterIndex (0).toString(), "Gain");
    EXPECT_EQ (p->getIdentifierForParameterIndex (1).toString(), "Freq");
    EXPECT_EQ (p->getAttribute (1), 1000.0f);

    const auto props = h.getParameterProperties();
    ASSERT_EQ (props.size(), 2);

    // One expected entry of the parameter list, in the order in which the properties are stored in
    // the script object.
    struct Expected
    {
        const char* text;
        double min, max, step, middle, defaultValue;
    };

    // The middle position is the value at half of the control's travel: min + range * 0.5^(1 /
    // skew). For "Freq" the skew of 0.2 gives 0.5^5 = 1/32, so 20 + 19980 / 32 = 644.375. With a
    // skew of 1, as for "Gain", it is the plain centre, 1.0.
    const Expected expected[] = { { "Gain", 0.0, 2.0, 0.5, 1.0, 1.5 },
                                  { "Freq", 20.0, 20000.0, 0.0, 20.0 + 19980.0 * std::exp (std::log (0.5) / 0.2), 1000.0 } };

    for (int i = 0; i < 2; ++i)
    {
        const auto& o = props[i];
        const auto& e = expected[i];
        auto* names = o.getDynamicObject();
        ASSERT_NE (names, nullptr);
        // The position of a property counts as well as its name, so the first and the last of the
        // six are pinned by index.
        EXPECT_EQ (names->getProperties().getName (0).toString(), "text");
        EXPECT_EQ (names->getProperties().getName (5).toString(), "defaultValue");
        EXPECT_EQ (o["text"].toString(), e.text);
        EXPECT_DOUBLE_EQ ((double) o["min"], e.min);
        EXPECT_DOUBLE_EQ ((double) o["max"], e.max);
        // Step and middle come from float ranges and the middle also from a logarithm, so these
        // two get a tolerance while the limits and defaults have to match as doubles.
        EXPECT_NEAR ((double) o["stepSize"], e.step, 1.0e-6);
        EXPECT_NEAR ((double) o["middlePosition"], e.middle, 1.0e-2);
        EXPECT_DOUBLE_EQ ((double) o["defaultValue"], e.defaultValue);
    }

    // The attribute goes to the network; the block runs through it.
    log.parameterCalls.clear();
    p->setAttribute (0, 0.5f, dispatch::dontSendNotification);
    EXPECT_EQ (log.parameterCalls, (std::vector<std::pair<int, double>> { { 0, 0.5 } }));
    EXPECT_EQ (p->getAttribute (0), 0.5f);
    // There are only two parameters, so index 7 is ignored: the log still holds the one call from
    // the line before the check above.
    p->setAttribute (7, 1.0f, dispatch::dontSendNotification);
    EXPECT_EQ (log.parameterCalls.size(), 1u);

    auto* fx = dynamic_cast<HardcodedMasterFX*> (p.get());
    auto buffer = signal (blockSize, [] (int, int) { return 0.8f; });
    fx->renderWholeBuffer (buffer);
    // The test network puts out input times the first parameter plus the second. Gain was just set
    // to 0.5 and Freq still has its default, so 0.8 becomes 0.4 + 1000.
    EXPECT_FLOAT_EQ (buffer.getSample (0, 10), 0.4f + 1000.0f);
    EXPECT_EQ (log.blockChannels, std::vector<int> { 2 });

    // The listener runs from the message loop, so its result can only be read after pumping.
    ASSERT_TRUE (pumpUntil ([&] { return std::get<0> (last) == "Stereo"; }));
    EXPECT_TRUE (std::get<2> (last));

    // Back to no network: the node is emptied by its factory.
    EXPECT_FALSE (h.setEffect ("Gone", false));
    EXPECT_EQ (log.deinitialised, 1);
    EXPECT_EQ (p->getNumParameters(), 0);
    EXPECT_EQ (h.getCurrentEffectId(), "");

    // The listener refers to the local tuple, which is destroyed before the module, so it is taken
    // off here.
    h.effectUpdater.removeListener (*p);
}

TEST_F (Hosts, ANetworkThatCannotBeBuiltLeavesTheModuleWithoutOne)
{
    auto p = make (Kind::Master);
    auto broken = stereo ("Broken");
    broken.initialises = false;
    auto& h = withNetworks (*p, { broken });

    // The factory knows the name, but the node fails to initialise. The host then ends up as after
    // an unknown name, and the empty prepare list shows that the failure is noticed before any
    // preparation.
    EXPECT_FALSE (h.setEffect ("Broken", false));
    EXPECT_FALSE (h.hasNetwork());
    EXPECT_EQ (h.getCurrentEffectId(), "");
    EXPECT_TRUE (log.prepares.empty());
}

TEST_F (Hosts, TheDataObjectsAreBoundAtOnceAndAgainOnContentEvents)
{
    auto p = make (Kind::Master);
    auto network = stereo ("Data");
    // Counts per data type: the bindings below show that the first entry is tables, the second
    // slider packs and the fourth filters. This network therefore wants two tables, one slider
    // pack and one filter object.
    network.numDataObjects = { 2, 1, 0, 1, 0 };
    auto& h = withNetworks (*p, { network });
    using T = ostrin::ExternalData::DataType;

    ASSERT_TRUE (h.setEffect ("Data", false));

    // The bindings come type by type and within a type by index. The filter object is bound like
    // the others although the host does not count it.
    ASSERT_EQ (log.bindings.size(), 4u);
    EXPECT_EQ (log.bindings[0].type, T::Table);
    EXPECT_EQ (log.bindings[1].type, T::Table);
    EXPECT_EQ (log.bindings[1].index, 1);
    EXPECT_EQ (log.bindings[2].type, T::SliderPack);
    EXPECT_EQ (log.bindings[3].type, T::Filter);
    EXPECT_EQ (h.getNumDataObjects (T::Table), 2);
    EXPECT_EQ (h.getNumDataObjects (T::Filter), 0);

    // A content change of table 1 binds it again; its owner's other objects
    // stay as they were.
    log.bindings.clear();
    auto* table = h.getTable (1);
    // Writing the table's own text back leaves its content as it was. Whether that already
    // triggers a binding is left open, so the check below accepts one or more bindings as long as
    // each is for table 1.
    table->fromBase64String (table->toBase64String());
    table->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, 0);

    ASSERT_FALSE (log.bindings.empty());
    for (const auto& b : log.bindings)
    {
        EXPECT_EQ (b.type, T::Table);
        EXPECT_EQ (b.index, 1);
    }
}

TEST_F (Hosts, TheRoutingDecidesWhetherTheNetworkRuns)
{
    auto p = make (Kind::Master);
    auto& h = withNetworks (*p, { stereo ("Stereo") });
    auto& matrix = dynamic_cast<RoutableProcessor*> (p.get())->getMatrix();

    ASSERT_TRUE (h.setEffect ("Stereo", false));
    EXPECT_TRUE (h.doesChannelCountMatch());
    EXPECT_EQ (h.getNumRoutedChannels(), 2);

    // One routed channel is left for a network of two, so the counts no longer match. Routing the
    // channel again restores the match without loading the network anew.
    matrix.removeConnection (1, 1);
    EXPECT_FALSE (h.doesChannelCountMatch());

    // Kept but not run: the buffer passes.
    auto* fx = dynamic_cast<HardcodedMasterFX*> (p.get());
    auto input = noiseSignal (2, blockSize);
    auto buffer = input;
    fx->applyEffect (buffer, 0, blockSize);
    EXPECT_TRUE (sameSamples (buffer, input));
    // The unchanged buffer alone could come from a network that ran and changed nothing. The empty
    // log proves that it was not called.
    EXPECT_TRUE (log.blockChannels.empty());

    matrix.addConnection (1, 1);
    EXPECT_TRUE (h.doesChannelCountMatch());
}

TEST_F (Hosts, AOneChannelMasterNetworkRunsWithoutTheRampAndNotWhileBypassed)
{
    auto p = make (Kind::Master);
    auto mono = stereo ("Mono");
    mono.numChannels = 1;
    auto& h = withNetworks (*p, { mono });
    auto& fx = *dynamic_cast<HardcodedMasterFX*> (p.get());

    // The connection goes before the network is loaded, so that the one routed channel already
    // fits the one-channel network when it is prepared.
    fx.getMatrix().removeConnection (1, 1);
    ASSERT_TRUE (h.setEffect ("Mono", false));
    ASSERT_TRUE (h.doesChannelCountMatch());

    // A bypass change takes no ramp: the next block is processed fully.
    fx.setBypassed (false);
    auto buffer = signal (blockSize, [] (int, int) { return 1.0f; });
    fx.renderWholeBuffer (buffer);
    // Equal values at the first and the last sample rule out a fade within the block. The second
    // channel is not routed and keeps its 1.0.
    EXPECT_EQ (buffer.getSample (0, 0), 0.5f);
    EXPECT_EQ (buffer.getSample (0, blockSize - 1), 0.5f);
    EXPECT_EQ (buffer.getSample (1, 0), 1.0f);
    EXPECT_FALSE (fx.isFadingOut());

    fx.setBypassed (true);
    EXPECT_FALSE (fx.isFadingOut());
    buffer = signal (blockSize, [] (int, int) { return 1.0f; });
    fx.renderWholeBuffer (buffer);
    // The bypass takes hold from the first sample of the next block, again without a fade.
    EXPECT_EQ (buffer.getSample (0, 0), 1.0f);
    EXPECT_EQ (buffer.getSample (0, blockSize - 1), 1.0f);
}

TEST_F (Hosts, TheModulatorsNetworkRunsAtAnEighthOfTheRateAndWritesItsValues)
{
    auto p = make (Kind::Modulator);
    auto mono = stereo ("Mono");
    mono.numChannels = 1;
    // The second parameter is added to the output, so it sets the value that the modulator
    // delivers. Gain is 1, which lets anything left in the network's input show up at full size.
    mono.parameters = { { "Gain", 0.0f, 1.0f, 0.0f, 1.0f, 1.0f }, { "Value", 0.0f, 1.0f, 0.0f, 1.0f, 0.25f } };
    auto& h = withNetworks (*p, { mono });

    ASSERT_TRUE (h.setEffect ("Mono", false));
    EXPECT_TRUE (h.doesChannelCountMatch());
    ASSERT_FALSE (log.prepares.empty());
    EXPECT_EQ (log.prepares.back().sampleRate, 5512.5);
    EXPECT_EQ (log.prepares.back().blockSize, 64);
    EXPECT_EQ (log.prepares.back().numChannels, 1);

    // Preparing again with a network loaded passes on the new setup. 48000 / 8 is 6000, and 100 /
    // 8 is rounded down to 12.
    p->prepareToPlay (48000.0, 100);
    EXPECT_EQ (log.prepares.back().sampleRate, 6000.0);
    EXPECT_EQ (log.prepares.back().blockSize, 12);

    // The result is 1.0 * 0.25. Had the network been fed the stale 0.9 from the scratch, its
    // output would have been 0.9 + 0.25 = 1.15, so this also shows that its input starts from
    // silence.
    const auto target = renderModulator (*p, 12, 1.0f, 0.9f);

    for (size_t i = 0; i < target.size(); ++i)
        ASSERT_FLOAT_EQ (target[i], 0.25f) << i;

    EXPECT_EQ (log.blockChannels.back(), 1);
}

TEST_F (Hosts, ThePolyphonicNetworkGetsVoicesAndEventsWithTheVoiceSet)
{
    auto p = make (Kind::Poly);
    auto& fx = *dynamic_cast<HardcodedPolyphonicFX*> (p.get());
    auto& h = withNetworks (*p, { stereo ("Voices") });

    // The block size is raised to 4096 before loading, so the one recorded preparation shows the
    // upper limit that the polyphonic host puts on its network.
    p->prepareToPlay (rate, 4096);
    ASSERT_TRUE (h.setEffect ("Voices", false));
    EXPECT_EQ (log.polyphonyWishes, std::vector<bool> { true });
    ASSERT_EQ (log.prepares.size(), 1u);
    EXPECT_EQ (log.prepares[0].blockSize, HardcodedPolyphonicFX::maxBlockSize);

    VantorEvent on (VantorEvent::Type::NoteOn, 60, 100, 1);
    // The id ties the note-off further down to this note. The host finds the sounding voice by it,
    // since the events themselves carry no voice index.
    on.setEventId (7);

    // A note-on as an event is ignored; the voice start brings it.
    fx.handleVantorEvent (on);
    EXPECT_TRUE (log.events.empty());

    // Resets from loading and preparing are dropped, so that the list afterwards holds only the
    // one made by the voice start.
    log.resets.clear();
    // The network gets the note-on while the handler's voice index is 3, after or together with a
    // reset of that voice only, and the voice is then listed as active.
    fx.startVoice (3, on);
    ASSERT_EQ (log.events.size(), 1u);
    EXPECT_EQ (log.events[0].voice, 3);
    EXPECT_EQ (log.resets, std::vector<int> { 3 });
    EXPECT_EQ (fx.getActiveVoiceList().getNumActiveVoices(), 1);

    VantorEvent off (VantorEvent::Type::NoteOff, 60, 0, 1);
    off.setEventId (7);
    fx.handleVantorEvent (off);
    ASSERT_EQ (log.events.size(), 2u);
    EXPECT_EQ (log.events[1].voice, 3);
    // The voice index is set only for the duration of a call. A value of 3 left behind would make
    // later calls outside a voice act on voice 3.
    EXPECT_EQ (h.getPolyHandler().voiceIndex.load(), -1);

    // The block runs with the voice set and keeps the listed voice's tail.
    auto buffer = signal (blockSize, [] (int, int) { return 1.0f; });
    fx.renderVoice (3, buffer, 0, blockSize);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 0), 0.5f);
    EXPECT_TRUE (fx.isTailActive());

    // The network ends the voice through its resetter.
    h.getPolyHandler().voiceIndex.store (3);
    h.getPolyHandler().sendVoiceResetMessage();
    h.getPolyHandler().voiceIndex.store (-1);
    EXPECT_EQ (fx.countActiveVoices(), 0);

    // Rendering goes on for a voice that is no longer listed, and this is the point at which the
    // tail is found to have ended.
    fx.renderVoice (3, buffer, 0, blockSize);
    EXPECT_FALSE (fx.isTailActive());
}

TEST_F (Hosts, AVoiceBlockLongerThanTheLimitReachesThePolyphonicNetworkInPieces)
{
    auto p = make (Kind::Poly);
    auto& fx = *dynamic_cast<HardcodedPolyphonicFX*> (p.get());
    auto& h = withNetworks (*p, { stereo ("Voices") });

    // An oversampled engine: blocks of 4096 samples.
    constexpr int longBlock = 4 * HardcodedPolyphonicFX::maxBlockSize;
    p->prepareToPlay (rate * 4.0, longBlock);
    ASSERT_TRUE (h.setEffect ("Voices", false));
    ASSERT_EQ (log.prepares.back().blockSize, HardcodedPolyphonicFX::maxBlockSize);

    fx.startVoice (1, VantorEvent (VantorEvent::Type::NoteOn, 60, 100, 1));

    struct Case
    {
        int start, count;
    };

    // The first case needs several full pieces. The second is one sample too long for a single
    // piece and starts inside the buffer, so the offset has to move along with the remainder. The
    // third fits into one piece and checks that a start of 8 is respected.
    for (const auto& c : { Case { 0, longBlock }, Case { 100, HardcodedPolyphonicFX::maxBlockSize + 1 }, Case { 8, 512 } })
    {
        SCOPED_TRACE (juce::String (c.start) + " + " + juce::String (c.count));
        log.blockSizes.clear();
        juce::AudioSampleBuffer voice (2, c.start + c.count);

        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (voice.getWritePointer (ch), 1.0f, voice.getNumSamples());

        fx.renderVoice (1, voice, c.start, c.count);

        // The sizes must add up to the requested count, which excludes a gap or an overlap that
        // the limit per piece alone would not reveal.
        int total = 0;

        for (auto n : log.blockSizes)
        {
            EXPECT_LE (n, HardcodedPolyphonicFX::maxBlockSize);
            total += n;
        }

        EXPECT_EQ (total, c.count);

        // Every sample of the range went through the network once (gain
        // 0.5), none before it.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < voice.getNumSamples(); ++i)
                ASSERT_EQ (voice.getSample (ch, i), i < c.start ? 1.0f : 0.5f) << ch << " " << i;

        EXPECT_TRUE (fx.isTailActive());
    }
}

TEST_F (Hosts, SwappingExchangesNetworksNamesAndValues)
{
    auto a = make (Kind::Master, "A");
    // The swap gives b a network that was made by a's factory. Because b is declared later it is
    // destroyed first, so that factory still exists when the network goes.
    auto b = make (Kind::Master, "B");
    auto& ha = withNetworks (*a, { stereo ("One"), stereo ("Two") });
    auto& hb = host (*b);

    ASSERT_TRUE (ha.setEffect ("One", false));
    a->setAttribute (0, 0.75f, dispatch::dontSendNotification);
    // The request creates a table in a, so that there is a data object whose move can be seen in
    // the counts below.
    ha.getTable (0);

    ASSERT_TRUE (ha.swap (&hb));
    EXPECT_FALSE (ha.hasNetwork());
    EXPECT_TRUE (hb.hasNetwork());
    // The names are exchanged and not cleared: a takes over the initial name that b had, which is
    // not the empty name of a failed load.
    EXPECT_EQ (ha.getCurrentEffectId(), "No network");
    EXPECT_EQ (hb.getCurrentEffectId(), "One");
    EXPECT_EQ (a->getNumParameters(), 0);
    EXPECT_EQ (b->getNumParameters(), 1);
    EXPECT_EQ (b->getAttribute (0), 0.75f);
    EXPECT_EQ (hb.getNumDataObjects (ostrin::ExternalData::DataType::Table), 1);
    EXPECT_EQ (ha.getNumDataObjects (ostrin::ExternalData::DataType::Table), 0);

    // Prepared again in its new module, with that module's handler.
    EXPECT_EQ (log.prepares.back().voiceHandler, &hb.getPolyHandler());

    // The factory stayed: b's network was made by a's factory, a still lists.
    EXPECT_EQ (hb.getFactory(), nullptr);
    EXPECT_EQ (ha.getModuleList().size(), 2);
}

// A kept tree (a restore naming an absent network) goes with the swap, as
// its network part: each module still writes its own properties, and none
// writes another's tree or loses the kept one.
TEST_F (Hosts, SwappingMovesAKeptTreeWithItsFlagAndEachModuleKeepsItsOwnProperties)
{
    for (auto k : allKinds)
    {
        SCOPED_TRACE (typeIdOf (k));
        auto a = make (k, "A");
        auto b = make (k, "B");

        auto stored = a->exportAsValueTree();
        stored.setProperty ("Network", "x", nullptr);
        stored.setProperty ("Gain", 0.25, nullptr);
        juce::ValueTree tables ("Tables");
        tables.appendChild (juce::ValueTree ("Table", { { "EmbeddedData", "24...." } }), nullptr);
        stored.appendChild (tables, nullptr);
        a->restoreFromValueTree (stored);

        // Exported before the swap, since afterwards b writes a's network part as well. The
        // network name is taken out because it belongs to the part that moves.
        auto bOwn = b->exportAsValueTree();
        bOwn.removeProperty ("Network", nullptr);

        // What b writes with a's network part: its own tree, then the part.
        auto expected = bOwn.createCopy();
        expected.setProperty ("Network", "x", nullptr);
        expected.setProperty ("Gain", 0.25, nullptr);
        expected.appendChild (tables.createCopy(), nullptr);

        ASSERT_TRUE (host (*a).swap (&host (*b)));
        // The flag changes sides together with the tree: a writes its live state again, and b now
        // exports from the kept part.
        EXPECT_TRUE (host (*a).isWritingFromState());
        EXPECT_FALSE (host (*b).isWritingFromState());

        const auto fromB = b->exportAsValueTree();
        EXPECT_TRUE (fromB.isEquivalentTo (expected)) << fromB.toXmlString() << expected.toXmlString();

        const auto fromA = a->exportAsValueTree();
        ASSERT_TRUE (fromA.isValid());
        // The id stays with the module, while the kept value and the table data must have left it
        // completely.
        EXPECT_EQ (fromA["ID"].toString(), "A");
        EXPECT_FALSE (fromA.hasProperty ("Gain"));
        EXPECT_FALSE (fromA.getChildWithName ("Tables").isValid());

        // And back: a writes its own tree with the part again.
        ASSERT_TRUE (host (*b).swap (&host (*a)));
        const auto back = a->exportAsValueTree();
        EXPECT_EQ (back["ID"].toString(), "A");
        EXPECT_EQ (back["Network"].toString(), "x");
        EXPECT_EQ ((double) back["Gain"], 0.25);
        EXPECT_TRUE (back.getChildWithName ("Tables").isEquivalentTo (tables));
        EXPECT_EQ (b->exportAsValueTree()["ID"].toString(), "B");
        EXPECT_FALSE (b->exportAsValueTree().hasProperty ("Gain"));
    }
}

// The module's own properties win over network parameters of the same name:
// such a parameter is not stored (the property stays the module's) and takes
// its default on restore.
// A kept tree stands for the network it names only until another network
// is loaded: then the module writes its state, also after a swap brought
// the kept tree and after a restore of a network it knows.
TEST_F (Hosts, LoadingANetworkEndsAKeptTree)
{
    for (auto k : allKinds)
    {
        SCOPED_TRACE (typeIdOf (k));
        auto kept = make (k, "Kept");
        auto stored = kept->exportAsValueTree();
        // The tree names a network that no factory here offers. The second property marks the kept
        // tree: it appears in an export only as long as that tree is still being written.
        stored.setProperty ("Network", "x", nullptr);
        stored.setProperty ("Whatever", "only the kept network had it", nullptr);

        // Chosen by the user.
        {
            auto p = make (k, "Net");
            // The restore happens while the module has no factory, so the tree is kept. Only the
            // later setEffect ends this state.
            p->restoreFromValueTree (stored);
            ASSERT_FALSE (host (*p).isWritingFromState());

            auto& h = withNetworks (*p, { stereo ("Known") });
            ASSERT_TRUE (h.setEffect ("Known", false));
            EXPECT_TRUE (h.isWritingFromState());
            const auto exported = p->exportAsValueTree();
            EXPECT_EQ (exported["Network"].toString(), "Known");
            EXPECT_FALSE (exported.hasProperty ("Whatever"));
        }

        // Chosen by the user after a swap brought the kept tree.
        {
            auto a = make (k, "A");
            auto b = make (k, "B");
            a->restoreFromValueTree (stored);
            ASSERT_TRUE (host (*a).swap (&host (*b)));

            // The factory is given to b, the module that received the kept tree. Its export must
            // then show its own id and the new network, with nothing left of the tree that arrived
            // by the swap.
            auto& h = withNetworks (*b, { stereo ("Known") });
            ASSERT_TRUE (h.setEffect ("Known", false));
            const auto exported = b->exportAsValueTree();
            EXPECT_EQ (exported["ID"].toString(), "B");
            EXPECT_EQ (exported["Network"].toString(), "Known");
            EXPECT_FALSE (exported.hasProperty ("Whatever"));
        }

        // Restored with a network the module knows.
        {
            auto p = make (k, "Net");
            p->restoreFromValueTree (stored);
            // The factory has to be in place before the second restore, otherwise "Known" would be
            // as absent as "x" and its tree would be kept in turn.
            withNetworks (*p, { stereo ("Known") });

            auto known = stored.createCopy();
            known.setProperty ("Network", "Known", nullptr);
            known.removeProperty ("Whatever", nullptr);
            p->restoreFromValueTree (known);
            EXPECT_TRUE (host (*p).isWritingFromState());
            EXPECT_EQ (p->exportAsValueTree()["Network"].toString(), "Known");
        }
    }
}

TEST_F (Hosts, ANetworkParameterNamedLikeAModulePropertyLeavesThePropertyAlone)
{
    auto network = stereo ("Clash");
    // The first three names clash with properties of all three modules, "Intensity" only with one
    // of the modulator, and "Level" with none, which makes it the control case. The common default
    // of 0.5 differs from the 0.9 set below, so the two sources can be told apart.
    network.parameters = { { "ID", 0.0f, 1.0f, 0.0f, 1.0f, 0.5f },
                           { "Bypassed", 0.0f, 1.0f, 0.0f, 1.0f, 0.5f },
                           { "Network", 0.0f, 1.0f, 0.0f, 1.0f, 0.5f },
                           { "Intensity", 0.0f, 1.0f, 0.0f, 1.0f, 0.5f },
                           { "Level", 0.0f, 1.0f, 0.0f, 1.0f, 0.5f } };

    for (auto k : allKinds)
    {
        SCOPED_TRACE (typeIdOf (k));
        auto p = make (k, "Net");
        auto& h = withNetworks (*p, { network });
        ASSERT_TRUE (h.setEffect ("Clash", false));

        for (int i = 0; i < 5; ++i)
            p->setAttribute (i, 0.9f, dispatch::dontSendNotification);

        p->setBypassed (true, dispatch::dontSendNotification);
        const auto exported = p->exportAsValueTree();

        EXPECT_EQ (exported["ID"].toString(), "Net");
        // The type is checked besides the value, because a stored parameter value of 0.9 would
        // also convert to true.
        EXPECT_TRUE (exported["Bypassed"].isBool());
        EXPECT_TRUE ((bool) exported["Bypassed"]);
        EXPECT_EQ (exported["Network"].toString(), "Clash");
        EXPECT_FLOAT_EQ ((float) (double) exported["Level"], 0.9f);

        // "Intensity" is the modulator's own property, a parameter elsewhere.
        const bool intensityIsOwn = k == Kind::Modulator;
        EXPECT_FLOAT_EQ ((float) (double) exported["Intensity"], intensityIsOwn ? 1.0f : 0.9f);

        auto q = make (k, "Net");
        withNetworks (*q, { network });
        q->restoreFromValueTree (exported);
        EXPECT_TRUE (q->isBypassed());

        // The first three values were not stored, so they come back as the default 0.5 and not as
        // the 0.9 that was set. Reading the module's property would give something else again,
        // such as 1 for "Bypassed".
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (q->getAttribute (i), 0.5f) << "parameter " << i << " took a module property's value";

        EXPECT_FLOAT_EQ (q->getAttribute (3), intensityIsOwn ? 0.5f : 0.9f);
        EXPECT_FLOAT_EQ (q->getAttribute (4), 0.9f);
        EXPECT_TRUE (q->exportAsValueTree().isEquivalentTo (exported));
    }
}

TEST_F (Hosts, ANetworksStateRoundTripsAndRestoredValuesAreChecked)
{
    auto network = stereo ("Stateful");
    network.numDataObjects = { 1, 1, 0, 0, 0 };
    network.parameters = { { "Gain", 0.0f, 1.0f, 0.0f, 1.0f, 0.5f }, { "Offset", -1.0f, 1.0f, 0.0f, 1.0f, 0.0f } };

    auto p = make (Kind::Master);
    auto& h = withNetworks (*p, { network });
    ASSERT_TRUE (h.setEffect ("Stateful", false));
    p->setAttribute (0, 0.2f, dispatch::dontSendNotification);
    // Four sliders and one changed value make the pack differ from a newly created one, so the
    // restored copy can't pass by accident.
    h.getSliderPack (0)->setNumSliders (4);
    h.getSliderPack (0)->setValue (2, 0.75f, juce::dontSendNotification);

    const auto exported = p->exportAsValueTree();
    EXPECT_EQ (exported["Network"].toString(), "Stateful");
    EXPECT_FLOAT_EQ ((float) (double) exported["Gain"], 0.2f);
    EXPECT_TRUE (exported.hasProperty ("Offset"));
    EXPECT_EQ (exported.getChildWithName ("Tables").getNumChildren(), 1);
    EXPECT_EQ (exported.getChildWithName ("SliderPacks").getNumChildren(), 1);
    // A data type without objects gets no child in the tree at all, not an empty one.
    EXPECT_FALSE (exported.getChildWithName ("AudioFiles").isValid());

    auto q = make (Kind::Master);
    auto& hq = withNetworks (*q, { network });
    q->restoreFromValueTree (exported);
    EXPECT_EQ (hq.getCurrentEffectId(), "Stateful");
    EXPECT_FLOAT_EQ (q->getAttribute (0), 0.2f);
    EXPECT_EQ (hq.getSliderPack (0)->getNumSliders(), 4);
    EXPECT_FLOAT_EQ (hq.getSliderPack (0)->getValue (2), 0.75f);
    EXPECT_TRUE (q->exportAsValueTree().isEquivalentTo (exported)) << q->exportAsValueTree().toXmlString() << exported.toXmlString();

    // Values from outside: not finite or out of range.
    struct Case
    {
        juce::var stored;
        float expected;
    };

    // Offset runs from -1 to 1 with a default of 0. Values beyond the range are cut to its nearest
    // end, so 7 gives 1 and -9 gives -1, while a NaN and a text without a number both end at 0.
    for (const auto& c : { Case { std::numeric_limits<double>::quiet_NaN(), 0.0f }, Case { 7.0, 1.0f }, Case { -9.0, -1.0f },
                           Case { "text", 0.0f }, Case { 0.5, 0.5f } })
    {
        auto v = exported.createCopy();
        v.setProperty ("Offset", c.stored, nullptr);
        q->restoreFromValueTree (v);
        EXPECT_EQ (q->getAttribute (1), c.expected) << c.stored.toString();
    }

    // A stored list longer than any instrument's stops at the bound.
    auto many = exported.createCopy();
    auto tables = many.getChildWithName ("Tables");

    // With the table that is already stored the list has MaxNumDataObjects + 11 entries, of which
    // the restore takes only the first MaxNumDataObjects.
    for (int i = 0; i < ProcessorWithExternalData::MaxNumDataObjects + 10; ++i)
        tables.appendChild (juce::ValueTree ("Table", { { "EmbeddedData", "" } }), nullptr);

    q->restoreFromValueTree (many);
    EXPECT_EQ (hq.getNumDataObjects (ostrin::ExternalData::DataType::Table), ProcessorWithExternalData::MaxNumDataObjects);
    // At the bound a request no longer adds an object but returns null, so callers can't rely on
    // getting a table for just any index.
    EXPECT_EQ (hq.getTable (ProcessorWithExternalData::MaxNumDataObjects), nullptr);
}

TEST_F (Hosts, TheNodeConnectsToTheRuntimeTargetsWhileItIsLoadedAndFindsTheEventData)
{
    using nodalis::routing::GlobalRoutingManager;
    auto manager = GlobalRoutingManager::getOrCreate (&mc);
    // The cable exists before the network is loaded, so loading finds one target to connect to.
    // Its hash identifies it in the log, where true marks a connection and false a release.
    const auto hash = dynamic_cast<GlobalRoutingManager::Cable&> (*manager->getOrCreateSlot ("cable", GlobalRoutingManager::SlotType::Cable)).getRuntimeHash();

    auto p = make (Kind::Master);
    auto& h = withNetworks (*p, { stereo ("One"), stereo ("Two") });

    ASSERT_TRUE (h.setEffect ("One", false));
    EXPECT_EQ (h.getEventData(), &manager->eventData);
    EXPECT_EQ (log.runtimeTargets, (std::vector<std::pair<bool, int>> { { true, hash } }));

    // The old node lets go before the new one connects.
    ASSERT_TRUE (h.setEffect ("Two", false));
    EXPECT_EQ (log.runtimeTargets, (std::vector<std::pair<bool, int>> { { true, hash }, { false, hash }, { true, hash } }));

    // The explicit pair adds one release and one connection to the three entries so far, which
    // makes five, with the release at index 3.
    h.disconnectRuntimeTargets();
    h.connectRuntimeTargets();
    EXPECT_EQ (log.runtimeTargets.size(), 5u);
    EXPECT_EQ (log.runtimeTargets[3], std::make_pair (false, hash));

    // Destroying the module also releases the target, so the cable is not left with a connection
    // to a node that is gone.
    p.reset();
    EXPECT_EQ (log.runtimeTargets.back(), std::make_pair (false, hash));
}

TEST_F (Hosts, ASuspendableNetworkSkipsAVoiceThatStayedSilent)
{
    auto p = make (Kind::Poly);
    auto& fx = *dynamic_cast<HardcodedPolyphonicFX*> (p.get());
    auto quiet = stereo ("Quiet");
    // Both settings matter here: the network allows being suspended, and it has no tail that would
    // have to sound on after the input falls silent.
    quiet.canBeSuspended = true;
    quiet.hasTail = false;
    withNetworks (*p, { quiet });
    ASSERT_TRUE (host (*p).setEffect ("Quiet", false));
    EXPECT_TRUE (fx.isSuspendedOnSilence());

    fx.startVoice (2, VantorEvent (VantorEvent::Type::NoteOn, 60, 100, 1));
    const auto limit = fx.getSuspensionBlockCount();

    juce::AudioSampleBuffer silence (2, blockSize);

    // This renders limit + 2 silent blocks, the same number that suspends the master effect. The
    // buffer is cleared each time because the network writes into it.
    for (int i = 0; i <= limit + 1; ++i)
    {
        silence.clear();
        fx.renderVoice (2, silence, 0, blockSize);
    }

    // Past the limit a silent block reaches the network no more.
    const auto processed = log.blockChannels.size();
    silence.clear();
    fx.renderVoice (2, silence, 0, blockSize);
    EXPECT_EQ (log.blockChannels.size(), processed);
    EXPECT_TRUE (fx.getVoiceSilenceState (2).suspended);

    // Sound comes back at once.
    auto loud = signal (blockSize, [] (int, int) { return 1.0f; });
    fx.renderVoice (2, loud, 0, blockSize);
    EXPECT_EQ (log.blockChannels.size(), processed + 1);
    EXPECT_EQ (loud.getSample (0, 0), 0.5f);
}

TEST_F (Hosts, TheTempoReachesTheNetworksNodesThroughTheHostsSyncer)
{
    // Stands in for a tempo-synced node and records each tempo it is told.
    struct TempoNode : public TempoListener
    {
        void tempoChanged (double bpm) override { tempi.push_back (bpm); }
        std::vector<double> tempi;
    };

    // Declared outside the block, so that it outlives the module and can still be checked after
    // the module has been destroyed.
    TempoNode node;

    {
        auto p = make (Kind::Master);
        auto& h = withNetworks (*p, { stereo ("Synced") });
        ASSERT_TRUE (h.setEffect ("Synced", false));

        // What a tempo-synced node of the network does with the handler it
        // was prepared with.
        ASSERT_FALSE (log.prepares.empty());
        auto* syncer = log.prepares.back().voiceHandler->tempoSyncer;
        ASSERT_EQ (syncer, &h.getTempoSyncer());
        syncer->registerItem (&node);
        // Registering reports the current tempo at once, so a node does not have to wait for the
        // next change. The later change to 96 arrives without pumping the message loop.
        EXPECT_EQ (node.tempi, std::vector<double> { 120.0 });

        mc.setHostBpm (96.0);
        EXPECT_EQ (node.tempi, (std::vector<double> { 120.0, 96.0 }));
    }

    // The syncer went with the module: nothing reaches the node any more.
    mc.setHostBpm (140.0);
    EXPECT_EQ (node.tempi.size(), 2u);
}

TEST_F (Hosts, TheProductsRowsMakeModulesWithoutAFactory)
{
    for (auto k : allKinds)
    {
        auto p = make (k);
        EXPECT_EQ (host (*p).getFactory(), nullptr) << typeIdOf (k);
        EXPECT_EQ (p->createEditor(), nullptr);
        EXPECT_EQ (p->getNumChildProcessors(), 0);
    }

    // The master effect's icon: the stored chip, 88 x 80 units.
    const auto icon = make (Kind::Master)->getSymbol();
    EXPECT_EQ (icon.getBounds(), juce::Rectangle<float> (6.0f, 10.0f, 88.0f, 80.0f));
    EXPECT_FALSE (icon.isUsingNonZeroWinding());
    // The point lies 3 units below the top edge at y = 10 and halfway across, inside the bounds
    // but outside the shape. The second point is the exact centre, 6 + 44 and 10 + 40.
    EXPECT_FALSE (icon.contains (50.0f, 13.0f)) << "the notch";
    EXPECT_TRUE (icon.contains (50.0f, 50.0f));
}

} // namespace
} // namespace vantor::test
