// libFuzzer target: the input is a module state. It is restored into a test
// sine generator inside a test root chain twice: as the text itself (a state
// text as scripts hand it over) and as the binary tree form packed the way
// exportStateAsBase64 packs it (zlib, Base64), so that the fuzzer works on
// the tree and not only on the packing. After each restore a note is played
// through the root; at the end the state is exported again. Whatever the
// bytes, this must end without a crash, a leak or undefined behaviour.
//
// Run with scripts/fuzz module_state_fuzzer <seconds>.

#include "core/tree/Processor.h"
#include "tests/fuzz/FuzzRoot.h"

#include <cstdint>
#include <limits>

namespace
{

using namespace vantor;

struct Engine : public fuzz::FuzzRoot
{
    Engine() : FuzzRoot ("corvane-module-state-fuzzer")
    {
        sine = &controller->addSine ("Sine");
    }

    Processor* sine = nullptr;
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

    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    // The bytes as a state text (only well-formed UTF-8 makes a text).
    if (juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (data), (int) size))
    {
        Processor::restoreStateFromBase64 (e.sine, juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size), false);
        e.play();
    }

    // The bytes as the tree inside a state text.
    juce::MemoryOutputStream packed;

    {
        juce::GZIPCompressorOutputStream zipper (packed, 1);
        zipper.write (data, size);
    }

    Processor::restoreStateFromBase64 (e.sine, packed.getMemoryBlock().toBase64Encoding(), false);
    e.play();

    Processor::exportStateAsBase64 (e.sine, false);
    return 0;
}
