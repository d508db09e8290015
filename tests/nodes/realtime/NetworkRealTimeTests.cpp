// Real-time cases: interpreted nodes, the convolver's jobs, envelope
// outputs, containers, clones, oversampling, routing nodes and stored
// project networks. Each renders on a thread that counts its heap calls,
// blocking waits and sleeps (tests/support/counting/RealTimeCounting.h).

#include "tests/support/counting/RealTimeCases.h"

namespace vantor
{
namespace
{

TEST (RealTimeSafety, InterpretedNodesProcessBlocksWithoutHeapOrLocks)
{
    using namespace nodalis;
    using namespace nodalis::test;

    TestNetwork net (TestNetwork::withNodes ({ node ("gain", "interp.gain"), node ("mod", "interp.mod"),
                                               node ("target", "interp.two") }),
                     false, nullptr, interpretedLibrary);
    auto* mod = net["mod"];
    mod->addModulationConnection ({}, net["target"]->getParameterFromName ("A"));
    net["gain"]->getParameterFromName ("Gain")->setValueSync (0.5);

    const PrepareSpecs specs { 44100.0, 512, 2, nullptr };

    for (auto* id : { "gain", "mod", "target" })
        net[id]->prepare (specs);

    // Profiling on: its clock reads are part of the block.
    net->setCpuProfiling (true);

    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    ProcessData d;
    d.channels = const_cast<float**> (buffer.getArrayOfWritePointers());
    d.numChannels = 2;
    d.numSamples = 512;

    auto e = VantorEvent (VantorEvent::Type::NoteOn, 60, 127, 1);
    NodeBase* nodes[] = { net["gain"], net["mod"], net["target"] };
    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();

    {
        ScopedCounting counting;

        for (int i = 0; i < 4; ++i)
        {
            for (auto* n : nodes)
            {
                n->handleEvent (e);
                n->process (d);
            }
        }
    }

    EXPECT_DOUBLE_EQ (objectOf<TwoParams> (net["target"]).a, 10.0);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (test::getHeapOperationCount() - heap, 0);
    EXPECT_EQ (blockingLockCalls.load() - locks, 0);
}

TEST (RealTimeSafetyThreads, ConvolverJobsHandedToTheWorkerNeitherAllocateNorWait)
{
    // Every tail block of 128 samples starts a job on the worker; the audio
    // side wakes it (and takes the previous one over, completing what the
    // worker left).
    MultithreadedConvolver::BackgroundThread thread;
    MultithreadedConvolver::Ptr c (new MultithreadedConvolver());
    c->reset();
    c->setBackgroundThread (&thread);
    ASSERT_TRUE (thread.isThreadRunning());

    std::vector<float> impulse (4000);

    for (size_t i = 0; i < impulse.size(); ++i)
        impulse[i] = std::exp (-(float) i / 800.0f) * ((i % 3) == 0 ? 0.5f : -0.25f);

    ASSERT_TRUE (c->init (32, 128, impulse.data(), (int) impulse.size()));
    ASSERT_TRUE (c->hasBackgroundStage());

    std::vector<float> x (200 * 128), y (x.size());

    for (size_t i = 0; i < x.size(); i += 97)
        x[i] = 1.0f;

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();

    {
        const juce::ScopedNoDenormals noDenormals;
        ScopedCounting counting;

        for (size_t pos = 0; pos < x.size(); pos += 64)
            c->process (x.data() + pos, y.data() + pos, 64);
    }

    c->setBackgroundThread (nullptr);
    c = nullptr;

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (test::getHeapOperationCount() - heap, 0);
    EXPECT_EQ (blockingLockCalls.load() - locks, 0) << "blocking lock calls while jobs go to the worker";
}

// The engine's sizes for host blocks of 64 (a middle stage of 2048 and the
// tail of 8192 in the background) with the worker held inside a sum of the
// tail for the whole counted processing: the audio side completes every
// job itself, without a heap call, a blocking lock or a wait for the held
// worker (which is still held when the blocks are done).
TEST (RealTimeSafetyThreads, AConvolverWhoseWorkerIsHeldNeitherAllocatesNorWaits)
{
    MultithreadedConvolver::BackgroundThread thread;
    const auto impulse = test::makeDecayingImpulse (2 * 8192 + 12 * 8192, 41);
    auto c = test::makeStallingConvolver (64, 8192, impulse, &thread);
    ASSERT_TRUE (thread.isThreadRunning());
    ASSERT_TRUE (c->hasBackgroundStage());

    const auto x = test::makeNoiseAndClicks (40 * 8192, 42);
    std::vector<float> y (x.size());
    const size_t warm = 10 * 8192;
    size_t pos = 0;

    test::runWithDeadline ([&]
    {
        test::processInCalls (*c, x, y, 64, 0, warm);
        c->armStall (1, 2);

        for (pos = warm; pos < warm + 4 * 8192 && ! c->isHeld(); pos += 8192)
        {
            test::processInCalls (*c, x, y, 64, pos, pos + 8192);
            test::waitFor ([&] { return c->isHeld() || ! c->isBusy(); }, 20000);
        }
    }, "holding the worker");

    ASSERT_TRUE (c->isHeld()) << "the worker never reached the tail's sum";

    const auto heap = test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();

    test::runWithDeadline ([&]
    {
        const juce::ScopedNoDenormals noDenormals;
        ScopedCounting counting;

        for (; pos < x.size(); pos += 64)
            c->process (x.data() + pos, y.data() + pos, (int) std::min<size_t> (64, x.size() - pos));
    }, "processing while the worker is held");

    const auto counted = std::make_pair (test::getHeapOperationCount() - heap, blockingLockCalls.load() - locks);
    EXPECT_TRUE (c->isHeld()) << "the processing waited for the held worker";
    c->releaseUnordered();
    EXPECT_TRUE (c->waitUntilLetGo()) << "the worker letting go";
    EXPECT_FALSE (c->endedByItsDeadline());

    auto reference = test::makeConvolver (64, 8192, impulse);
    EXPECT_TRUE (y == test::processInCalls (*reference, x, 64));

    c->setBackgroundThread (nullptr);
    c = nullptr;

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (counted.first, 0);
    EXPECT_EQ (counted.second, 0) << "blocking lock calls while the worker is held";
}

// Envelope networks render voices and send through their outputs while the
// editing thread changes the number of outputs: the rendering thread
// neither allocates nor waits.
TEST (RealTimeSafetyThreads, EnvelopeOutputsNeitherAllocateNorWaitWhileTheirCountChanges)
{
    using namespace nodalis;
    using namespace nodalis::test;
    using Ahdsr = envelope::ahdsr<256, list>;

    EnvelopeNetwork net ({ envelopeNode ("env", "ahdsr"), envelopeNode ("ar", "simple_ar"), envelopeNode ("vm", "voice_manager"),
                           envelopeNode ("sk", "silent_killer") },
                         true, 2);
    RecordingResetter resetter;
    resetter.calls.reserve (100000);
    net->setVoiceKillerToUse (&resetter);
    auto* env = net["env"];
    env->addModulationConnection (1, net["vm"]->getParameterFromName ("Kill Voice"));
    env->addModulationConnection (0, net["ar"]->getParameterFromName ("AttackCurve"));
    net.setValue ("env", "Release", 5.0);
    auto& l = net.object<Ahdsr> ("env").getParameter();

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    int heapCalls = -1, lockCalls = -1;

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        ProcessData d;
        d.channels = const_cast<float**> (buffer.getArrayOfWritePointers());
        d.numChannels = 2;
        d.numSamples = 64;

        const auto heap = test::getHeapOperationCount();
        const auto locks = blockingLockCalls.load();

        {
            ScopedCounting counting;

            for (int b = 0; b < 4000; ++b)
            {
                const auto voice = b % 4;
                net->getVoiceHandler().voiceIndex = voice;

                if (b % 64 == voice)
                    net.event (b % 128 < 64 ? VantorEvent::Type::NoteOn : VantorEvent::Type::NoteOff, 60 + voice);

                buffer.clear();
                buffer.setSample (0, 0, 0.5f);
                net->process (d);

                {
                    const SpinReadWriteLock::ScopedTryRead sl (net->getProcessLock());

                    if (sl.holdsLock())
                        for (int o = 0; o < l.getNumOutputs(); ++o)
                            l.call (o, 0.5);
                }

                blocks.fetch_add (1);
            }

            net->getVoiceHandler().voiceIndex = -1;
        }

        heapCalls = test::getHeapOperationCount() - heap;
        lockCalls = blockingLockCalls.load() - locks;
        done = true;
    });

    // Never below two: the connected outputs stay.
    const int counts[] = { 3, 2, 4 };
    int changes = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    while (! done.load() && std::chrono::steady_clock::now() < deadline)
        env->setPropertyValue ("NumParameters", counts[changes++ % 3]);

    audio.join();
    EXPECT_TRUE (done.load()) << "waited 60 s for 4000 blocks, " << blocks.load() << " rendered";
    EXPECT_FALSE (resetter.calls.empty()) << "the envelopes' releases end their voices";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (heapCalls, 0);
    EXPECT_EQ (lockCalls, 0);
}

// Two blocks of a node network on a thread of its own under the counting
// hooks, the buffer filled with `fill` before each one (`beforeBlock` runs
// then, `afterBlock` once the block is done): the heap and blocking lock
// calls they made.
struct NetworkBlocksCount
{
    long long heap = 0, locks = 0;
};

NetworkBlocksCount processTwiceOnAnAudioThread (nodalis::DspNetwork& network, juce::AudioBuffer<float>& buffer, float fill,
                                               const std::function<void (int)>& beforeBlock,
                                               const std::function<void (int)>& afterBlock)
{
    NetworkBlocksCount count;

    std::thread audio ([&]
    {
        nodalis::ProcessData d;
        d.channels = const_cast<float**> (buffer.getArrayOfWritePointers());
        d.numChannels = buffer.getNumChannels();
        d.numSamples = buffer.getNumSamples();
        const auto heapBefore = test::getHeapOperationCount();
        const auto locksBefore = blockingLockCalls.load();

        {
            ScopedCounting counting;

            for (int round = 0; round < 2; ++round)
            {
                for (int c = 0; c < d.numChannels; ++c)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (c), fill, d.numSamples);

                beforeBlock (round);
                network.process (d);
                afterBlock (round);
            }
        }

        count.heap = (long long) (test::getHeapOperationCount() - heapBefore);
        count.locks = (long long) (blockingLockCalls.load() - locksBefore);
    });

    audio.join();
    return count;
}

// The containers' preset (tools/data/test-network-containers.json: split,
// clone in copy mode and branch built by a scripted master effect) played
// with overlapping notes in blocks of many sizes; then a clone container in
// parallel mode at 16 channels and 8192 samples, whose "SplitSignal" a
// connection inside the network changes from within a block: that block
// finishes in the old mode without a heap or a blocking lock call, and the
// message thread applies the mode later.
TEST (RealTimeSafetyThreads, ThePresetOfContainersAndSixteenChannelClonesNeitherAllocateNorWait)
{
    auto processor = processorWithDataPreset ("test-network-containers.json");
    auto* fx = dynamic_cast<JavascriptMasterEffect*> (Processor::findProcessorWithId (processor->getRootChain(), "Script FX"));
    ASSERT_NE (fx, nullptr);
    ASSERT_NE (fx->getActiveNetwork(), nullptr) << fx->getLastResult().getErrorMessage();

    auto blocks = hostBlocksOfManySizes (80, addOverlappingNotes);
    const auto played = playCounted (*processor, blocks, [] (size_t) {}, [] (size_t) {});
    EXPECT_GT (played.peak, 0.01f);

    using namespace nodalis;
    using namespace nodalis::test;

    auto clones = node ("clone", "container.clone");
    juce::ValueTree cloneNodes (PropertyIds::Nodes);

    for (int i = 1; i <= 4; ++i)
        cloneNodes.appendChild (node ("c" + juce::String (i), "container.chain", { scaleNode ("s" + juce::String (i), 1.0, 0.125) }), nullptr);

    clones.appendChild (cloneNodes, nullptr);
    ContainerNetwork net (node ("root", "container.chain", { node ("src", "probe.sender"), node ("count", "probe.sender"), clones }));
    auto& clone = net.container<CloneNode> ("clone");
    clone.getParameterFromName ("NumClones")->setValueSync (4.0);
    clone.getParameterFromName ("SplitSignal")->setValueSync (1.0);
    net.prepare (44100.0, 8192, 16);
    ASSERT_FALSE (net->getErrorList().hasErrors());
    net["src"]->getValueTree().getChildWithName (PropertyIds::ModulationTargets)
        .appendChild (connectionTree ("clone", "SplitSignal"), nullptr);
    ASSERT_EQ (clone.getSplitMode(), 0) << "the connection passed its value on";
    clone.setSplitSignal (1.0);
    ASSERT_EQ (clone.getSplitMode(), 1);
    net["count"]->getValueTree().getChildWithName (PropertyIds::ModulationTargets)
        .appendChild (connectionTree ("clone", "NumClones"), nullptr);
    clone.setNumClones (4.0);

    struct CountListener : public wrap::clone_manager::Listener
    {
        void numClonesChanged (int n) override { last = n; }
        std::atomic<int> last { 0 };
    } listener;

    clone.getCloneManager().addListener (&listener);
    ASSERT_EQ (listener.last.load(), 4);
    auto* countSender = net.as<ProbeSender> ("count");

    // Sent as 1 (normalised): copy mode, from inside the block.
    net.as<ProbeSender> ("src")->armed = 1.0;
    juce::AudioBuffer<float> buffer (16, 8192);
    float first = 0.0f, second = 0.0f;

    const auto [heap, locks] = processTwiceOnAnAudioThread (*net.network, buffer, 0.5f, [&] (int round)
    {
        // The second block also lowers the count from inside the block (sent
        // as 0, normalised: one clone).
        if (round == 1)
            countSender->armed = 0.0;
    },
    [&] (int round) { (round == 0 ? first : second) = buffer.getSample (15, 8191); });

    // Parallel mode: the input plus four clones' 0.125 each, in both blocks
    // (the count's change reaches the clones after the sender ran, inside
    // the second block: with it only the first clone still adds).
    EXPECT_FLOAT_EQ (first, 1.0f);
    EXPECT_FLOAT_EQ (second, 0.625f);
    EXPECT_EQ (clone.getNumActiveClones(), 1);
    EXPECT_TRUE (net["c2"]->isBypassed());
    EXPECT_TRUE (test::pumpUntil ([&] { return listener.last.load() == 1; }, 10000)) << "the listener heard the new count";
    clone.getCloneManager().removeListener (&listener);
    EXPECT_EQ (clone.getSplitMode(), 1);
    EXPECT_EQ (clone.getRequestedSplitMode(), 2);
    EXPECT_TRUE (test::pumpUntil ([&] { return clone.getSplitMode() == 2; }, 10000)) << "the message thread applied the mode";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the preset plays";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the preset plays";
    EXPECT_EQ (heap, 0) << "heap operations of the clone blocks";
    EXPECT_EQ (locks, 0) << "blocking lock calls of the clone blocks";
}

// The clone_pack preset (tools/data/test-node-clone-pack.json: a serial
// clone container of four math.mul clones whose "Value" a clone_pack sets
// from a slider pack) played with overlapping notes in blocks of many
// sizes; then a clone_cable whose "Value" a modulation source sets from
// inside a block: it reaches every clone without a heap or a blocking lock
// call.
TEST (RealTimeSafetyThreads, TheClonePackPresetAndAClonedCableFromTheAudioThreadNeitherAllocateNorWait)
{
    auto processor = processorWithDataPreset ("test-node-clone-pack.json");
    auto* fx = dynamic_cast<JavascriptMasterEffect*> (Processor::findProcessorWithId (processor->getRootChain(), "Script FX"));
    ASSERT_NE (fx, nullptr);
    ASSERT_NE (fx->getActiveNetwork(), nullptr) << fx->getLastResult().getErrorMessage();

    auto blocks = hostBlocksOfManySizes (80, addOverlappingNotes);
    const auto played = playCounted (*processor, blocks, [] (size_t) {}, [] (size_t) {});
    EXPECT_GT (played.peak, 0.001f);

    using namespace nodalis;
    using namespace nodalis::test;

    auto clones = node ("clone", "container.clone");
    juce::ValueTree cloneNodes (PropertyIds::Nodes);

    for (int i = 1; i <= 4; ++i)
        cloneNodes.appendChild (node ("c" + juce::String (i), "container.chain", { node ("m" + juce::String (i), "math.mul") }), nullptr);

    clones.appendChild (cloneNodes, nullptr);
    ContainerNetwork net (node ("root", "container.chain", { node ("src", "probe.sender"), node ("cable", "control.clone_cable"), clones }));
    net["clone"]->getParameterFromName ("NumClones")->setValueSync (4.0);
    net.prepare (44100.0, 512, 2);
    net["src"]->getValueTree().getChildWithName (PropertyIds::ModulationTargets)
        .appendChild (connectionTree ("cable", "Value"), nullptr);
    net["cable"]->getValueTree().getChildWithName (PropertyIds::ModulationTargets)
        .appendChild (connectionTree ("m1", "Value"), nullptr);
    ASSERT_FALSE (net->getErrorList().hasErrors()) << net->getErrorList().getErrorMessageForNode (nullptr);

    const auto cloneValue = [&] (int i)
    {
        return net["m" + juce::String (i + 1)]->getParameterFromName ("Value")->getDynamicParameter()->getDisplayValue();
    };

    net.as<ProbeSender> ("src")->armed = 1.0;
    juce::AudioBuffer<float> buffer (2, 512);
    const auto [heap, locks] = processTwiceOnAnAudioThread (*net.network, buffer, 0.5f, [] (int) {}, [] (int) {});

    // "Spread" over four clones at value 1.
    EXPECT_NEAR (cloneValue (0), 0.0, 1.0e-9);
    EXPECT_NEAR (cloneValue (1), 1.0 / 3.0, 1.0e-9);
    EXPECT_NEAR (cloneValue (2), 2.0 / 3.0, 1.0e-9);
    EXPECT_NEAR (cloneValue (3), 1.0, 1.0e-9);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the preset plays";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the preset plays";
    EXPECT_EQ (heap, 0) << "heap operations of the cloned cable's blocks";
    EXPECT_EQ (locks, 0) << "blocking lock calls of the cloned cable's blocks";
}

// The block containers' preset (tools/data/test-network-blocks.json:
// fix32_block > repitch > oscillator, built by a scripted master effect)
// played with overlapping notes in blocks of many sizes; then a network in
// which a connection bypasses a fix32_block (the second clone of a clone
// container whose count it lowers) and switches a dynamic_blocksize to
// single samples, from within a block: the blocks keep running by what the children were
// prepared for, without a heap or a blocking lock call, and the message
// thread prepares the children again later.
TEST (RealTimeSafetyThreads, TheBlockContainersAndABypassFromTheAudioThreadNeitherAllocateNorWait)
{
    auto processor = processorWithDataPreset ("test-network-blocks.json");
    auto* fx = dynamic_cast<JavascriptMasterEffect*> (Processor::findProcessorWithId (processor->getRootChain(), "Script FX"));
    ASSERT_NE (fx, nullptr);
    ASSERT_NE (fx->getActiveNetwork(), nullptr) << fx->getLastResult().getErrorMessage();

    auto blocks = hostBlocksOfManySizes (80, addOverlappingNotes);
    const auto played = playCounted (*processor, blocks, [] (size_t) {}, [] (size_t) {});
    EXPECT_GT (played.peak, 0.4f);

    using namespace nodalis;
    using namespace nodalis::test;

    // A clone container in serial mode bypasses the clones above its count:
    // a count sent from inside a block bypasses them on the audio thread.
    auto clones = node ("clone", "container.clone");
    juce::ValueTree cloneNodes (PropertyIds::Nodes);
    cloneNodes.appendChild (node ("fix1", "container.fix32_block", { scaleNode ("s1", 0.5) }), nullptr);
    cloneNodes.appendChild (node ("fix", "container.fix32_block", { scaleNode ("s2", 0.5) }), nullptr);
    clones.appendChild (cloneNodes, nullptr);

    ContainerNetwork net (node ("root", "container.chain",
                                { node ("src", "probe.sender"), clones,
                                  node ("dyn", "container.dynamic_blocksize", { scaleNode ("s3", 1.0) }) }));
    net["clone"]->getParameterFromName ("SplitSignal")->setValueSync (0.0);
    net["clone"]->getParameterFromName ("NumClones")->setValueSync (2.0);
    net.prepare (44100.0, 512, 2);
    ASSERT_FALSE (net->getErrorList().hasErrors());

    auto targets = net["src"]->getValueTree().getChildWithName (PropertyIds::ModulationTargets);
    targets.appendChild (connectionTree ("clone", "NumClones"), nullptr);
    targets.appendChild (connectionTree ("dyn", "BlockSize"), nullptr);

    auto& fix = net.container<BlockSizeContainer> ("fix");
    auto& dyn = net.container<DynamicBlockSizeNode> ("dyn");
    net.as<CloneNode> ("clone")->setNumClones (2.0);
    dyn.setBlockSize (4.0);
    ASSERT_FALSE (fix.isBypassed());

    // Sent as 0 from inside the first block: one clone (the second one
    // bypassed), single samples.
    net.as<ProbeSender> ("src")->armed = 0.0;
    juce::AudioBuffer<float> buffer (2, 512);
    float first = 0.0f, second = 0.0f;

    const auto [heap, locks] = processTwiceOnAnAudioThread (*net.network, buffer, 1.0f, [] (int) {},
                                                            [&] (int round) { (round == 0 ? first : second) = buffer.getSample (1, 511); });

    EXPECT_FLOAT_EQ (first, 0.5f);
    EXPECT_FLOAT_EQ (second, 0.5f);
    EXPECT_TRUE (fix.isBypassed());
    EXPECT_TRUE (fix.isPreparationPending());
    EXPECT_EQ (dyn.getChosenBlockSize(), 1);
    EXPECT_EQ (dyn.getAppliedBlockSize(), 64) << "applied by the message thread, not the audio thread";

    EXPECT_TRUE (test::pumpUntil ([&] { return ! fix.isPreparationPending() && dyn.getAppliedBlockSize() == 1; }, 10000))
        << "the message thread prepared the children again";

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the preset plays";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the preset plays";
    EXPECT_EQ (heap, 0) << "heap operations of the blocks that bypassed the containers";
    EXPECT_EQ (locks, 0) << "blocking lock calls of the blocks that bypassed the containers";
}

// The oversampling preset (tools/data/test-network-oversample.json: chain >
// oversample4x > oscillator, built by a scripted master effect) with an
// "oversample" container beside the oscillator's, played in blocks of many
// sizes on a rendering thread while this (the message) thread changes its
// "Oversampling" and bypass again and again: each change prepares the
// container inside the write side of the network's processing lock, which
// the blocks only try, so the rendering thread neither allocates nor waits.
TEST (RealTimeSafetyThreads, TheOversamplingPresetPlaysWithoutHeapOrWaitWhileTheFactorChanges)
{
    juce::ValueTree preset;
    const auto file = juce::File (CORVANE_TEST_SOURCE_DIR).getChildFile ("tools/data/test-network-oversample.json");
    ASSERT_TRUE (JsonTree::readFile (file, "Processor", preset).wasOk());

    std::function<bool (juce::ValueTree)> addVariableContainer = [&] (juce::ValueTree t)
    {
        if (t["ID"].toString() == "Script FX")
        {
            const auto script = t["Script"].toString();
            const auto edited = script.replace ("dsp.setParameterDataFromJSON",
                                                "const var vo = dsp.createAndAdd(\"container.oversample\", \"vo\", \"dsp\");\n"
                                                "dsp.createAndAdd(\"math.mul\", \"unity\", vo);\n"
                                                "dsp.setParameterDataFromJSON");
            t.setProperty ("Script", edited, nullptr);
            return edited != script;
        }

        for (auto child : t)
            if (addVariableContainer (child))
                return true;

        return false;
    };

    ASSERT_TRUE (addVariableContainer (preset));
    auto processor = test::createProcessorWithPreset ([&] (juce::ValueTree& p) { p = preset; });
    processor->prepareToPlay (44100.0, 512);

    auto* fx = dynamic_cast<JavascriptMasterEffect*> (Processor::findProcessorWithId (processor->getRootChain(), "Script FX"));
    ASSERT_NE (fx, nullptr);
    auto* network = fx->getActiveNetwork();
    ASSERT_NE (network, nullptr) << fx->getLastResult().getErrorMessage();
    auto* vo = dynamic_cast<nodalis::OversampleNode<-1>*> (network->getNodeForId ("vo"));
    ASSERT_NE (vo, nullptr);
    auto* oversampling = vo->getParameterFromName ("Oversampling");
    ASSERT_NE (oversampling, nullptr);
    ASSERT_FALSE (network->getErrorList().hasErrors());

    auto blocks = hostBlocksOfManySizes (200, addOverlappingNotes);
    std::atomic<bool> done { false };
    CountedPlay played;

    std::thread host ([&]
    {
        played = playCounted (*processor, blocks, [] (size_t) { std::this_thread::sleep_for (std::chrono::milliseconds (1)); },
                              [] (size_t) {});
        done = true;
    });

    const test::Deadline deadline (60000);
    int changes = 0;

    while (! done.load() && ! deadline.hasPassed())
    {
        if (changes % 7 == 6)
            vo->setBypassed (! vo->isBypassed());
        else
            oversampling->setValueSync ((double) (changes % 5));

        ++changes;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    host.join();
    ASSERT_TRUE (done.load()) << "every block was played";
    EXPECT_GT (changes, 10);
    EXPECT_GT (played.peak, 0.4f);
    EXPECT_FALSE (vo->isPreparationPending());
    EXPECT_FALSE (network->getErrorList().hasErrors());

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (played.heap, 0) << "heap operations while the preset plays";
    EXPECT_EQ (played.locks, 0) << "blocking lock calls while the preset plays";
}

// The routing nodes render blocks (and, in a network of block size 1,
// frames), and set local and global cable values on the rendering thread,
// without the heap or a blocking lock.
TEST (RealTimeSafety, RoutingNodesRenderWithoutHeapOrLocks)
{
    using namespace nodalis;
    using namespace nodalis::test;

    vantor::test::TestMainController mc;
    auto nodes = [] (bool withGlobalNodes)
    {
        std::vector<juce::ValueTree> list { routingNode ("m", "matrix"), routingNode ("enc", "ms_encode"),
                                            routingNode ("dec", "ms_decode"), routingNode ("sel", "selector"),
                                            routingNode ("tx", "send", { { "Connection", "rx" } }), routingNode ("rx", "receive"),
                                            routingNode ("lc", "local_cable", { { "LocalId", "w" } }),
                                            routingNode ("lc2", "local_cable", { { "LocalId", "w" } }) };

        if (withGlobalNodes)
            for (auto t : { routingNode ("gs", "global_send", { { "Connection", "bus" } }),
                            routingNode ("gr", "global_receive", { { "Connection", "bus" } }),
                            routingNode ("gc", "global_cable", { { "Connection", "c" } }),
                            routingNode ("gc2", "global_cable", { { "Connection", "c" } }) })
                list.push_back (t);

        return list;
    };

    RoutingNetwork blocks (nodes (true), { false, 2, 44100.0, 64, &mc });
    RoutingNetwork frames (nodes (false), { false, 2, 44100.0, 1, &mc, "frames" });

    for (auto* net : { &blocks, &frames })
    {
        (*net)->runDeferredInitFunctions();
        net->setValue ("rx", "Feedback", 0.5);
        net->setValue ("sel", "ChannelIndex", 1);
        net->object<routing::dynamic_matrix> ("m").getMatrix().setDisplayedChannels ({ 0, 1 }, true);
        ASSERT_FALSE ((*net)->getErrorList().hasErrors()) << (*net)->getId();
    }

    auto* localValue = blocks["lc"]->getParameterFromIndex (0);
    auto* globalValue = blocks["gc"]->getParameterFromIndex (0);
    juce::AudioBuffer<float> buffer (2, 64), frame (2, 1);
    const auto heap = vantor::test::getHeapOperationCount();
    const auto locks = blockingLockCalls.load();

    {
        vantor::test::ScopedCounting counting;

        for (int i = 0; i < 64; ++i)
        {
            buffer.clear();
            buffer.setSample (0, i, 0.5f);
            blocks.process (buffer);
            localValue->setValueAsync ((double) i / 64.0);
            globalValue->setValueAsync ((double) i / 64.0);

            frame.setSample (0, 0, 0.25f);
            frame.setSample (1, 0, -0.25f);
            frames.process (frame);
        }
    }

    EXPECT_EQ (blocks["lc2"]->getParameterFromIndex (0)->getValue(), 63.0 / 64.0);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (vantor::test::getHeapOperationCount() - heap, 0);
    EXPECT_EQ (blockingLockCalls.load() - locks, 0);
}

// The project network preset (tools/data/test-network-project.json: a
// stored network run as the node "project.half" of a scripted master
// effect's network), with the test bundle's project library, played with
// notes in blocks of many sizes.
TEST (RealTimeSafetyThreads, AStoredProjectNetworkInsideANetworkNeitherAllocatesNorWaits)
{
    test::installTestProjectLibrary();
    auto processor = processorWithEngineTypes ("test-network-project.json");
    auto* fx = dynamic_cast<JavascriptMasterEffect*> (Processor::findProcessorWithId (processor->getRootChain(), "Script FX"));
    ASSERT_NE (fx, nullptr);
    ASSERT_NE (fx->getActiveNetwork(), nullptr) << fx->getLastResult().getErrorMessage();
    ASSERT_NE (fx->getActiveNetwork()->getNodeForId ("half"), nullptr);

    auto blocks = hostBlocksOfManySizes (100, addOverlappingNotes);
    bool finished = false;
    const auto result = playCountedWhileTheDisplaysRefresh (*processor, blocks, finished);
    FrontendHostFactory::setHostFactory (nullptr);
    EXPECT_TRUE (finished) << "waited 60 s for the blocks to be played";
    EXPECT_GT (result.peak, 0.01f);

    if (! CORVANE_COUNTING_HOOKS)
        GTEST_SKIP() << "the sanitizer brings its own allocation and lock functions: nothing is counted";

    EXPECT_EQ (result.heap, 0) << "heap operations while the project network plays";
    EXPECT_EQ (result.locks, 0) << "blocking lock calls while the project network plays";
}

} // namespace
} // namespace vantor
