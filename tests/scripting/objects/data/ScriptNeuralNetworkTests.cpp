// The script object "NeuralNetwork" in a compiled script: two objects of
// one name (A, B) share a network; process with numbers, Buffers and arrays
// for one and several inputs and outputs; loads without a model; the
// listing of a File object; a network rebuilt by the other object; a run
// skipped while another thread holds the object's Buffers; and runs while
// another thread rebuilds the network to another shape.

#include "scripting/objects/data/ScriptNeuralNetwork.h"
#include "tests/scripting/objects/files/ScriptFileTestSupport.h"
#include "tests/support/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantor::test
{
namespace
{

using ScriptingObjects::ScriptNeuralNetwork;

class NetworkTestModule : public FileTestModule
{
public:
    using FileTestModule::FileTestModule;

    void registerApiObjects() override
    {
        FileTestModule::registerApiObjects();
        a = new ScriptNeuralNetwork (this, "net");
        b = new ScriptNeuralNetwork (this, "net");
        getEngine()->registerNativeObject ("A", juce::var (a.get()));
        getEngine()->registerNativeObject ("B", juce::var (b.get()));
        getEngine()->registerNativeObject ("Buffer", juce::var (new VariantBuffer::Factory()));
    }

    ScriptNeuralNetwork::Ptr a, b;
};

// A dense layer of `in` inputs and `out` outputs whose output o is the sum
// of the inputs times (o + 1), plus o.
juce::String denseScript (const char* object, int in, int out)
{
    juce::StringArray rows, bias;

    for (int o = 0; o < out; ++o)
    {
        juce::StringArray row;

        for (int i = 0; i < in; ++i)
            row.add (juce::String (o + 1));

        rows.add ("[" + row.joinIntoString (",") + "]");
        bias.add (juce::String (o));
    }

    return juce::String (object) + ".build([{\"type\": \"Linear\", \"name\": \"0\", \"inputs\": " + juce::String (in) + ", \"outputs\": "
           + juce::String (out) + ", \"isActivation\": false}]);\n" + object + ".loadWeights({\"0.weight\": [" + rows.joinIntoString (",")
           + "], \"0.bias\": [" + bias.joinIntoString (",") + "]});\n";
}

struct NetworkFixture
{
    explicit NetworkFixture (const juce::String& onInit = "")
    {
        module.doc ("onInit").setTextNow (onInit);
        const auto r = compileAndWait (module);
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    juce::var eval (const juce::String& expression) { return module.eval (expression); }

    ScriptTestController mc;
    NetworkTestModule module { &mc };
};

TEST (ScriptNeuralNetwork, NoModelGivesUndefinedAndLoadsWithoutOneChangeNothing)
{
    NetworkFixture f;
    EXPECT_TRUE (f.eval ("A.process(0.5)").isUndefined());
    EXPECT_TRUE (f.eval ("A.getModelJSON()").isUndefined());

    f.module.run ("A.loadWeights({\"0.weight\": [[1]]}); A.reset(); A.clearModel();");
    EXPECT_TRUE (f.eval ("A.process(0.5)").isUndefined());
    EXPECT_EQ (f.module.a->getNetwork(), f.module.b->getNetwork()) << "one name, one network";
    EXPECT_EQ (f.module.a->getNetwork()->getNumInstances(), 1);
}

TEST (ScriptNeuralNetwork, OneInputAndOneOutputTakeNumbersAndReadBuffersAsZero)
{
    NetworkFixture f (denseScript ("A", 1, 1) + "const var buf = Buffer.create(4);\nbuf[0] = 3;\n");

    EXPECT_DOUBLE_EQ ((double) f.eval ("A.process(0.5)"), 0.5);
    EXPECT_DOUBLE_EQ ((double) f.eval ("A.process(buf)"), 0.0) << "a Buffer reads as 0";
    EXPECT_DOUBLE_EQ ((double) f.eval ("B.process(2)"), 2.0) << "the other object of the name runs the same network";

    // The model JSON, and a reset that keeps the weights.
    EXPECT_EQ (f.eval ("A.getModelJSON()")[0]["type"].toString(), "Linear");
    f.module.run ("A.reset();");
    EXPECT_DOUBLE_EQ ((double) f.eval ("A.process(-1.5)"), -1.5);
}

TEST (ScriptNeuralNetwork, SeveralInputsReadLongEnoughBuffersAndShortEnoughArrays)
{
    NetworkFixture f (denseScript ("A", 4, 1)
                      + "const var five = Buffer.create(5);\nconst var four = Buffer.create(4);\nconst var three = Buffer.create(3);\n"
                        "for (i = 0; i < 5; i++) five[i] = i + 1;\nfor (i = 0; i < 4; i++) four[i] = 10;\nfor (i = 0; i < 3; i++) three[i] = 100;\n");

    struct Case
    {
        const char* input;
        double expected;
    };

    const Case cases[] = {
        { "five", 1 + 2 + 3 + 4 },  // its first 4 samples
        { "four", 40 },             // exactly 4: used
        { "three", 0 },             // too short: nothing runs
        { "[1, 2, 3]", 6 },         // positions 0 ... 2 of the input Buffer
        { "[1, 2, 3, 4, 5]", 0 },   // longer than the input Buffer: not used
        { "7", 0 },                 // a number is no frame
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ ((double) f.eval (juce::String ("A.process(") + c.input + ")"), c.expected) << c.input;

    // An array of 2 keeps position 2 from the earlier array.
    EXPECT_DOUBLE_EQ ((double) f.eval ("A.process([5, 5])"), 5 + 5 + 3);
}

TEST (ScriptNeuralNetwork, SeveralOutputsComeInTheSameBufferAndARebuildByAnotherUserStopsIt)
{
    NetworkFixture f (denseScript ("A", 2, 2) + "var first = A.process([1, 2]);\nvar second = A.process([3, 4]);\n");

    const auto first = f.module.global ("first");
    auto* buffer = VariantBuffer::getBuffer (first);
    ASSERT_NE (buffer, nullptr);
    EXPECT_EQ (first.getObject(), f.module.global ("second").getObject()) << "the same Buffer object from every call";
    EXPECT_FLOAT_EQ (buffer->getReadPointer()[0], 7.0f);
    EXPECT_FLOAT_EQ (buffer->getReadPointer()[1], 15.0f);

    // B rebuilds the shared network to 3 inputs: A's Buffers no longer fit.
    f.module.run (denseScript ("B", 3, 2));
    EXPECT_TRUE (f.eval ("A.process([1, 2])").isUndefined());
    EXPECT_EQ (f.eval ("B.process([1, 1, 1])").getObject(), f.eval ("B.process([1, 1, 1])").getObject());

    // A's own build makes it fit again.
    f.module.run (denseScript ("A", 3, 2));
    EXPECT_FLOAT_EQ (VariantBuffer::getBuffer (f.eval ("A.process([1, 1, 1])"))->getReadPointer()[1], 7.0f);
}

TEST (ScriptNeuralNetwork, TheListingOfAFileObjectBecomesLayerDescriptions)
{
    NetworkFixture f ("const var L = Root.getChildFile(\"model.txt\");\n"
                      "L.writeString(\"Sequential(\\n  (0): Linear(in_features=1, out_features=8, bias=True)\\n  (1): Tanh()\\n"
                      "  (2): Linear(in_features=8, out_features=1, bias=True)\\n)\\n\");\n");

    const auto d = f.eval ("A.createModelJSONFromTextFile(L)");
    ASSERT_EQ (d.size(), 3);
    EXPECT_EQ (d[1]["type"].toString(), "Tanh");
    EXPECT_TRUE ((bool) d[1]["isActivation"]);
    EXPECT_TRUE (f.eval ("A.createModelJSONFromTextFile(5)").isUndefined());

    // Built from it: 1 input, 1 output.
    f.module.run ("A.build(A.createModelJSONFromTextFile(L));");
    EXPECT_TRUE (f.eval ("A.process(0.1)").isDouble());
}

TEST (ScriptNeuralNetworkThreads, ARunIsSkippedWhileAnotherThreadHoldsTheBuffers)
{
    NetworkFixture f (denseScript ("A", 1, 1) + denseScript ("B", 1, 1));

    std::atomic<bool> holding { false }, release { false };
    std::thread holder ([&]
    {
        const BusySpinLock::ScopedLockType sl (f.module.a->getBufferLock());
        holding = true;
        waitFor ([&] { return release.load(); }, 10000);
    });

    ASSERT_TRUE (waitFor ([&] { return holding.load(); }, 5000)) << "the other thread took the Buffers' lock";
    EXPECT_DOUBLE_EQ ((double) f.module.a->process (3.0), 0.0) << "skipped: 0";
    EXPECT_DOUBLE_EQ ((double) f.module.b->process (3.0), 3.0) << "the other object is not held";
    release = true;
    holder.join();
    EXPECT_DOUBLE_EQ ((double) f.module.a->process (3.0), 3.0);
}

TEST (ScriptNeuralNetworkThreads, ARebuildByAnotherUserNeverMakesARunWritePastItsOutput)
{
    // A runs a one-output model while another user of the name switches
    // the network between 1 -> 1 and 1 -> 4096 as fast as it can: a run
    // that checked the counts before the switch must not take the new
    // model (4096 values written where one fits).
    NetworkFixture f (denseScript ("A", 1, 1));
    auto* shared = f.module.b->getNetwork();

    const auto layer = [] (int outputs)
    {
        return juce::JSON::parse ("[{\"type\": \"Linear\", \"name\": \"0\", \"inputs\": 1, \"outputs\": " + juce::String (outputs)
                                  + ", \"isActivation\": false}]");
    };

    const auto small = layer (1), wide = layer (4096);
    std::atomic<bool> stop { false };
    std::atomic<int> switches { 0 };

    std::thread rebuilder ([&]
    {
        while (! stop.load())
        {
            shared->build (wide);
            shared->build (small);
            ++switches;
        }
    });

    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (800);
    int runs = 0, numbers = 0;

    while (std::chrono::steady_clock::now() < until)
    {
        const auto r = f.module.a->process (0.5);
        numbers += r.isDouble() ? 1 : 0;
        ++runs;
    }

    stop = true;
    rebuilder.join();

    EXPECT_GT (switches.load(), 0) << "the other thread rebuilt the network";
    EXPECT_GT (numbers, 0) << "runs of the one-output model gave numbers (" << runs << " runs)";
}

} // namespace
} // namespace vantor::test
