#include "nodes/core/OpaqueNode.h"
#include "nodes/core/FrameProcessing.h"
#include "frontend/controller/MainController.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace nodalis
{

OpaqueNode::OpaqueNode() = default;

OpaqueNode::~OpaqueNode()
{
    destructObject();

    // A fill without a destroy entry leaves its storage to the end.
    if (heapBlock != nullptr)
        std::free (heapBlock);
}

void OpaqueNode::allocateObjectSize (std::size_t size, std::size_t alignment)
{
    alignment = std::max (alignment, inlineAlignment);

    if (alignment > maxObjectAlignment || (alignment & (alignment - 1)) != 0)
        throw std::invalid_argument ("node objects are aligned to a power of two up to 64 bytes");

    if (size == objectSize && alignment == objectAlignment && objectPtr != nullptr)
        return;

    if (size >= heapThreshold || alignment > inlineAlignment)
    {
        // Over-allocated by the alignment, so that an aligned start with
        // the whole object behind it always lies inside the block.
        auto* block = std::calloc (size + alignment, 1);

        if (block == nullptr)
            throw std::bad_alloc();

        if (heapBlock != nullptr)
            std::free (heapBlock);

        heapBlock = block;
        const auto address = reinterpret_cast<std::uintptr_t> (block);
        objectPtr = reinterpret_cast<void*> ((address + alignment - 1) & ~(std::uintptr_t) (alignment - 1));
    }
    else
    {
        if (heapBlock != nullptr)
        {
            std::free (heapBlock);
            heapBlock = nullptr;
        }

        objectPtr = inlineBuffer;
    }

    objectSize = size;
    objectAlignment = alignment;
}

void OpaqueNode::releaseStorage() noexcept
{
    if (heapBlock != nullptr)
    {
        std::free (heapBlock);
        heapBlock = nullptr;
    }

    std::memset (inlineBuffer, 0, sizeof (inlineBuffer));
    objectPtr = nullptr;
    objectSize = 0;
    objectAlignment = 0;
}

void OpaqueNode::destructObject()
{
    if (destructFunc == nullptr || objectPtr == nullptr)
        return;

    destructFunc (objectPtr);
    motherNode = nullptr;
    releaseStorage();

    ParameterDataList none;
    parameters.swapWith (none);
    numParameters = 0;
    destructFunc = nullptr;
}

void OpaqueNode::clearCallbacks() noexcept
{
    eventFunc = nullptr;
    destructFunc = nullptr;
    prepareFunc = nullptr;
    resetFunc = nullptr;
    processFunc = nullptr;
    monoFrame = nullptr;
    stereoFrame = nullptr;
    initFunc = nullptr;
    externalDataFunc = nullptr;
    runtimeTargetFunc = nullptr;
    modFunc = nullptr;
}

void OpaqueNode::createParameters (const ParameterDataList& declarations)
{
    ParameterDataList sorted (declarations);

    if (sorted.size() >= 2)
    {
        std::stable_sort (sorted.begin(), sorted.end(), [] (const ParameterData& a, const ParameterData& b)
        {
            if (a.index != b.index)
                return a.index < b.index;

            return std::strcmp (a.id, b.id) < 0;
        });
    }

    numParameters = sorted.size();

    // The copies own their value names (juce::StringArray copies deeply).
    ParameterDataList copies;
    copies.ensureStorageAllocated (sorted.size());

    for (const auto& d : sorted)
        copies.add (d);

    parameters.swapWith (copies);
}

void OpaqueNode::fillParameterList (ParameterDataList& list) const
{
    list.ensureStorageAllocated (list.size() + parameters.size());

    for (const auto& d : parameters)
        list.add (d);
}

void OpaqueNode::prepare (PrepareSpecs specs)
{
    if (prepareFunc == nullptr)
        return;

    prepareFunc (objectPtr, &specs);

    if (resetFunc != nullptr)
        resetFunc (objectPtr);
}

void OpaqueNode::processFrame (FrameData& frame)
{
    processAsMonoOrStereoFrame (*this, frame);
}

void OpaqueNode::connectToRuntimeTargets (vantor::MainController& mc, bool shouldConnect)
{
    if (runtimeTargetFunc != nullptr)
        mc.connectToRuntimeTargets (objectPtr, runtimeTargetFunc, shouldConnect);
}

} // namespace nodalis
