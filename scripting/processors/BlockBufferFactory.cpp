#include "scripting/processors/BlockBufferFactory.h"

#include "core/compression/ValueTreeReader.h"

#include <cstdint>

namespace vantor
{

BlockBufferFactory::BlockBufferFactory()
{
    setMethod ("referTo", [] (const juce::var::NativeFunctionArgs& a) -> juce::var
    {
        auto* factory = dynamic_cast<BlockBufferFactory*> (a.thisObject.getDynamicObject());

        if (factory == nullptr)
            throw juce::String ("Factory Object is wrong");

        auto* other = a.numArguments > 0 ? VariantBuffer::getBuffer (a.arguments[0]) : nullptr;

        if (other == nullptr)
            throw juce::String ("Referenced object is not a buffer");

        const auto argument = [&a] (int index, int fallback)
        {
            return index < a.numArguments ? ValueTreeReader::toInt (a.arguments[index], fallback) : fallback;
        };

        auto view = factory->referTo (other, argument (1, 0), argument (2, -1), a.numArguments);
        factory->remember (view.get());
        return juce::var (view.get());
    });
}

void BlockBufferFactory::releaseViewsOf (const float* values, int numValues) noexcept
{
    if (values == nullptr || numValues <= 0)
        return;

    const auto begin = reinterpret_cast<std::uintptr_t> (values);
    const auto end = reinterpret_cast<std::uintptr_t> (values + numValues);

    for (int i = 0; i < numViews; ++i)
    {
        auto* v = views[(size_t) i];
        const auto start = reinterpret_cast<std::uintptr_t> (v->getReadPointer());

        if (v->getNumSamples() > 0 && start >= begin && start < end)
            v->referToData (nullptr, 0);
    }
}

void BlockBufferFactory::remember (VariantBuffer* view) noexcept
{
    for (int i = 0; i < numViews; ++i)
        if (views[(size_t) i] == view)
            return;

    if (numViews < PoolSize)
        views[(size_t) numViews++] = view;
}

} // namespace vantor
