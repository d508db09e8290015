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
    auto h = key.fileHash != 0 ? key.fileHash : VlacMonolithInfo::hashOfFileIdentity (key.file);

    for (const auto v : { key.span.entryOffset, key.span.entryLength, key.span.position, (juce::int64) key.span.count,
                          (juce::int64) key.span.numChannels, (juce::int64) key.span.floatingPoint, (juce::int64) key.bufferLength })
        h = h * 1000003u ^ std::hash<juce::int64>() (v);

    return h;
}

SharedPreloads& SharedPreloads::get()
{
    static auto* instance = new SharedPreloads();
    return *instance;
}

size_t SharedPreloads::sizeInBytes (const vlac::VlacSampleBuffer& b) noexcept
{
    return (size_t) juce::jmax (0, b.getNumSamples()) * (size_t) juce::jmax (0, b.getNumChannels()) * (b.isFloatingPoint() ? 4u : 2u);
}

void SharedPreloads::GiveBack::operator() (const vlac::VlacSampleBuffer*) noexcept
{
    SharedPreloads::get().takeBack (key, std::move (samples), keep);
}

std::shared_ptr<const vlac::VlacSampleBuffer> SharedPreloads::find (const Key& key)
{
    Buffer revived;

    {
        const std::lock_guard<std::mutex> sl (lock);
        const auto it = entries.find (key);

        if (it == entries.end())
            return nullptr;

        if (auto live = it->second.live.lock())
            return live;

        if (it->second.kept == nullptr)
            return nullptr;

        // Moved out, so the entry is as a freed one until handOut below.
        std::vector<Buffer> none;
        revived = it->second.kept;
        unkeep (it->second, none);
    }

    return handOut (key, std::move (revived));
}

std::shared_ptr<const vlac::VlacSampleBuffer> SharedPreloads::publish (const Key& key, std::shared_ptr<const vlac::VlacSampleBuffer> samples)
{
    if (samples == nullptr)
        return nullptr;

    return handOut (key, std::move (samples));
}

std::shared_ptr<const vlac::VlacSampleBuffer> SharedPreloads::handOut (const Key& key, Buffer samples)
{
    // Declared before the lock: a pointer not registered gives its buffer
    // back after the lock is let go, and what is freed is freed then.
    auto* raw = samples.get();
    Buffer pointer (raw, GiveBack { key, std::move (samples) });
    std::vector<Buffer> freed;

    const std::lock_guard<std::mutex> sl (lock);
    auto& e = entries[key];

    if (auto existing = e.live.lock())
        return existing;

    // A buffer kept for the key meanwhile (another thread's sound let it go)
    // is the same samples: the newer one is shared.
    if (e.kept != nullptr)
        unkeep (e, freed);

    e.live = pointer;

    if (entries.size() >= sweepAt)
        sweep();

    return pointer;
}

void SharedPreloads::takeBack (const Key& key, Buffer samples, const bool& keep) noexcept
{
    if (samples == nullptr)
        return;

    std::vector<Buffer> freed;

    try
    {
        freed.reserve (4);
        const std::lock_guard<std::mutex> sl (lock);
        const auto it = entries.find (key);

        // A newer pointer of the key is live, or one is kept already, or the
        // bound keeps nothing, or a holder asked for it to be freed: this
        // one goes.
        if (! keep || it == entries.end() || ! it->second.live.expired() || it->second.kept != nullptr || sizeInBytes (*samples) > keptBytesLimit)
        {
            freed.push_back (std::move (samples));
            return;
        }

        auto& e = it->second;
        e.keptPosition = keptOrder.insert (keptOrder.end(), key);
        keptBytes += sizeInBytes (*samples);
        e.kept = std::move (samples);
        trim (freed);
    }
    catch (...)
    {
        // No memory or no lock: the buffer is freed instead of kept (or,
        // kept already, stays over the bound until the next trim).
    }
}

void SharedPreloads::unkeep (Entry& e, std::vector<Buffer>& freed)
{
    // Moved out first: a push that finds no memory leaves the entry, the
    // order and the count as they were.
    freed.push_back (std::move (e.kept));
    keptBytes -= sizeInBytes (*freed.back());
    keptOrder.erase (e.keptPosition);
    e.kept = nullptr;
}

void SharedPreloads::trim (std::vector<Buffer>& freed)
{
    while (keptBytes > keptBytesLimit && ! keptOrder.empty())
    {
        const auto it = entries.find (keptOrder.front());
        jassert (it != entries.end() && it->second.kept != nullptr);

        if (it == entries.end() || it->second.kept == nullptr)
        {
            keptOrder.pop_front();
            continue;
        }

        unkeep (it->second, freed);
    }
}

void SharedPreloads::freeWhenLetGo (const Buffer& handedOut)
{
    if (auto* d = std::get_deleter<GiveBack> (handedOut))
    {
        const std::lock_guard<std::mutex> sl (lock);
        d->keep = false;
    }
}

int SharedPreloads::getNumLive() const
{
    const std::lock_guard<std::mutex> sl (lock);
    int n = 0;

    for (const auto& e : entries)
        n += e.second.live.expired() ? 0 : 1;

    return n;
}

size_t SharedPreloads::getKeptBytes() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return keptBytes;
}

size_t SharedPreloads::getKeptBytesLimit() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return keptBytesLimit;
}

size_t SharedPreloads::setKeptBytesLimit (size_t newLimit)
{
    std::vector<Buffer> freed;
    const std::lock_guard<std::mutex> sl (lock);
    const auto previous = keptBytesLimit;
    keptBytesLimit = newLimit;
    trim (freed);
    return previous;
}

void SharedPreloads::sweep()
{
    for (auto it = entries.begin(); it != entries.end();)
        it = it->second.live.expired() && it->second.kept == nullptr ? entries.erase (it) : std::next (it);

    sweepAt = std::max ((size_t) 64, entries.size() * 2);
}

} // namespace vantor
