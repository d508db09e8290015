#include "sampler/streaming/SharedPreloads.h"

#include <cstring>
#include <functional>
#include <string_view>

namespace vantor
{

namespace
{

// A file's identity text as its bytes: compared and hashed by the C
// library a word at a time (the texts are long, a path and the file's
// identity, and every sound of a map looks one up).
std::string_view bytesOf (const juce::String& text) noexcept
{
    const auto* utf8 = text.toRawUTF8();
    return { utf8, std::strlen (utf8) };
}

} // namespace

bool SharedPreloads::Key::operator== (const Key& other) const noexcept
{
    auto a = span, b = other.span;
    a.fileIndex = b.fileIndex = 0;
    return a == b && bufferLength == other.bufferLength && bytesOf (file) == bytesOf (other.file);
}

size_t SharedPreloads::Hash::operator() (const Key& key) const noexcept
{
    auto h = std::hash<std::string_view>() (bytesOf (key.file));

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
