// A clone container reads no channel pointer beyond the block it is given:
// the block's pointer list ends right before a page that may not be read.

#include "nodes/containers/CloneNode.h"
#include "tests/nodes/containers/ContainerTestSupport.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

namespace nodalis::test
{
namespace
{

namespace ids = PropertyIds;

// numPointers channel pointers at the very end of a readable page, the
// next page unreadable.
struct GuardedPointerList
{
    explicit GuardedPointerList (int numPointers)
    {
        pageSize = (size_t) sysconf (_SC_PAGESIZE);
        memory = mmap (nullptr, 2 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

        if (memory == MAP_FAILED)
        {
            memory = nullptr;
            return;
        }

        mprotect (static_cast<char*> (memory) + pageSize, pageSize, PROT_NONE);
        pointers = reinterpret_cast<float**> (static_cast<char*> (memory) + pageSize - (size_t) numPointers * sizeof (float*));
    }

    ~GuardedPointerList()
    {
        if (memory != nullptr)
            munmap (memory, 2 * pageSize);
    }

    size_t pageSize = 0;
    void* memory = nullptr;
    float** pointers = nullptr;
};

TEST (CloneBlockBounds, BlocksReadOnlyTheirOwnChannelPointers)
{
    for (int mode : { 0, 1, 2 })
    {
        for (int numChannels : { 1, 2, 3 })
        {
            SCOPED_TRACE ("mode " + std::to_string (mode) + ", " + std::to_string (numChannels) + " channels");

            auto clone = node ("clone", "container.clone");
            juce::ValueTree clones (ids::Nodes);

            for (int i = 1; i <= 2; ++i)
            {
                auto chain = node ("c" + juce::String (i), "container.chain", { scaleNode ("s" + juce::String (i), 0.5) });
                clones.appendChild (chain, nullptr);
            }

            clone.appendChild (clones, nullptr);
            ContainerNetwork net (node ("root", "container.chain", { clone }));
            net["clone"]->getParameterFromName ("NumClones")->setValueSync (2.0);
            net["clone"]->getParameterFromName ("SplitSignal")->setValueSync (mode);
            net.prepare (44100.0, 32, numChannels);
            ASSERT_FALSE (net->getErrorList().hasErrors());

            juce::AudioBuffer<float> buffer (numChannels, 32);

            for (int c = 0; c < numChannels; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.8f, 32);

            GuardedPointerList list (numChannels);
            ASSERT_NE (list.pointers, nullptr);

            for (int c = 0; c < numChannels; ++c)
                list.pointers[c] = buffer.getWritePointer (c);

            ProcessData d;
            d.channels = list.pointers;
            d.numChannels = numChannels;
            d.numSamples = 32;
            net->process (d);

            // Copy: the sum of two halves; parallel: the input plus two
            // halves of silence; serial: two halvings.
            const float expected = mode == 2 ? 0.8f : (mode == 1 ? 0.8f : 0.2f);

            for (int c = 0; c < numChannels; ++c)
                EXPECT_FLOAT_EQ (buffer.getSample (c, 31), expected) << "channel " << c;
        }
    }
}

} // namespace
} // namespace nodalis::test
