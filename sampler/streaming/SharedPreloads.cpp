#include "sampler/streaming/SharedPreloads.h"

#include <functional>

namespace vantor
{

bool SharedPreloads::Key::operator== (const Key& other) const noexcept
{
    auto a = span, b = other.span;
    a.fileIndex = b.fileIndex = 0;
    return a == b && bufferLength == other.bufferLength && file == other.file;
}

size_t SharedPreloads::Hash::operator() (const Key& key) const noexcept
{
    auto h = (size_t) key.file.hash();

    for (const auto v : { key.span.entryOffset, key.span.entryLength, key.span.position, (juce::int64) key.span.count,
                          (juce::int64) key.span.numChannels, (juce::int64) key.span.floatingPoint, (juce::int64) key.bufferLength })
        h = h * 1000003u ^ std::hash<juce::int64>() (v);

    return h;
}

SharedPreloads& SharedPreloads::get()
{
    // Holds weak references only, so its end at exit frees nothing a sound
    // still uses.
    static SharedPreloads instance;
    return instance;
}

std::shared_ptr<const vlac::VlacSampleBuffer> SharedPreloads::find (const Key& key) const
{
    const std::lock_guard<std::mutex> sl (lock);
    const auto it = entries.find (key);
    return it != entries.end() ? it->second.lock() : nullptr;
}

std::shared_ptr<const vlac::VlacSampleBuffer> SharedPreloads::publish (const Key& key, std::shared_ptr<const vlac::VlacSampleBuffer> samples)
{
    if (samples == nullptr)
        return nullptr;

    const std::lock_guard<std::mutex> sl (lock);
    auto& entry = entries[key];

    if (auto existing = entry.lock())
        return existing;

    entry = samples;

    if (entries.size() >= sweepAt)
        sweep();

    return samples;
}

int SharedPreloads::getNumLive() const
{
    const std::lock_guard<std::mutex> sl (lock);
    int n = 0;

    for (const auto& e : entries)
        n += e.second.expired() ? 0 : 1;

    return n;
}

void SharedPreloads::sweep()
{
    for (auto it = entries.begin(); it != entries.end();)
        it = it->second.expired() ? entries.erase (it) : std::next (it);

    sweepAt = std::max ((size_t) 64, entries.size() * 2);
}

} // namespace vantor
