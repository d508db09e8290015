// libFuzzer target: the input is a binary value tree, read through the
// checked reader and, when it is a "Processor" tree, restored into a test
// root chain whose factory builds test sine generators (with their
// modulators), as a preset is. The restored instrument is prepared, plays a
// note and is exported and restored again. Whatever the bytes, this must end
// without a crash, a leak or undefined behaviour.
//
// Run with scripts/fuzz processor_tree_fuzzer <seconds>.

#include "core/compression/ValueTreeReader.h"
#include "tests/fuzz/FuzzRoot.h"

#include <cstdint>

namespace
{

using namespace vantor;

fuzz::FuzzRoot& engine()
{
    static fuzz::FuzzRoot e ("corvane-processor-tree-fuzzer");
    return e;
}

void restoreAndPlay (fuzz::FuzzRoot& e, const juce::ValueTree& tree)
{
    e.controller->getRoot().restoreFromValueTree (tree);
    e.play();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& e = engine();
    const auto tree = ValueTreeReader::read (data, size);

    if (! tree.hasType ("Processor"))
        return 0;

    restoreAndPlay (e, tree);
    restoreAndPlay (e, e.controller->getRoot().exportAsValueTree());
    return 0;
}
