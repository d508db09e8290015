// libFuzzer target: the input is a binary value tree, read through the
// checked reader and, when it is a "Processor" tree, restored into a test
// root chain whose factory builds test sine generators (with their
// modulators), as a preset is. The restored instrument is prepared, plays a
// note and is exported and restored again. Whatever the bytes, this must end
// without a crash, a leak or undefined behaviour.
//
// Run with scripts/fuzz processor_tree_fuzzer <seconds>.

#include "core/compression/ValueTreeReader.h"
#include "frontend/LockFreeDispatcher.h"
#include "tests/core/tree/synth/RootChainTestSupport.h"
#include "tests/fuzz/FuzzEnvironment.h"

#include <cstdint>
#include <memory>

namespace
{

using namespace vantor;

struct Engine
{
    Engine()
    {
        fuzz::prepareEnvironment ("corvane-processor-tree-fuzzer");

        controller = std::make_unique<test::RootTestController>();
        test::startEngine (*controller);
    }

    void restoreAndPlay (const juce::ValueTree& tree)
    {
        auto& root = controller->getRoot();
        root.restoreFromValueTree (tree);
        root.prepareToPlay (44100.0, 256);

        controller->renderRoot (256, { test::noteOnAt (60, 1, 0), test::noteOffAt (60, 1, 128) });
        controller->renderRoot (256);

        // Removed modules are deleted here, on the message thread.
        controller->getLockFreeDispatcher().timerCallback();
    }

    std::unique_ptr<test::RootTestController> controller;
};

Engine& engine()
{
    static Engine e;
    return e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& e = engine();
    const auto tree = ValueTreeReader::read (data, size);

    if (! tree.hasType ("Processor"))
        return 0;

    e.restoreAndPlay (tree);
    e.restoreAndPlay (e.controller->getRoot().exportAsValueTree());
    return 0;
}
